// The Servers page: the player's own list of game servers ("qm.servers") with each one's live
// status from `ping_server`: players, message of the day, version, icon and latency. Everything
// a server sends reaches the page as text; its icon only as a PNG data address.
let servers = [];
// Per-server view state by id, in memory only: {st: 'loading'} | {st: 'online', players, max,
// motd, version, icon, ms} | {st: 'offline', error}.
const srvState = new Map();
// The latest ping asked per id: an older answer that arrives late is dropped.
const qmSrvAsked = new Map();
let qmSrvEditing = null;

const QM_SRV_CUBE = 'data:image/svg+xml,' + encodeURIComponent(
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64"><path d="M32 6 56 19v26L32 58 8 45V19z" fill="#4a4f5c"/>' +
  '<path d="M32 6 56 19 32 32 8 19z" fill="#6b7180"/><path d="M32 32v26L8 45V19z" fill="#3a3e49"/></svg>');

// The one rule for a server address, wherever one is typed, restored, stored or joined, row for
// row the backend's (tests/support/server_addresses.json): letters, digits, ".", "_" and "-",
// optionally ":" and a port from 1 to 65535; every name between the host's dots holds a letter or
// digit (one name alone, a LAN server, included; a final dot names the full name); at most 100
// characters and never beginning with "-" (it goes onto the game's command line). An IPv6 address
// is taken as the game reads one: bare ("::1"; the default port) or in brackets, where a port may
// follow ("[::1]:25570"). The pages' one reader of the address: {host, port, v6} with the host in
// lower case (an IPv6 address without brackets, a name without its final dot) and the port a
// number or null; null when the rule refuses the address.
function qmServerParts(a) {
  if (typeof a !== 'string' || a.length > 100 || a.startsWith('-')) return null;
  const v6 = a.startsWith('[') || /:.*:/.test(a);
  const m = v6 ? /^\[([^\]]*)\](?::([0-9]{1,5}))?$/.exec(a) || (a.startsWith('[') ? null : [a, a, undefined])
    : /^([A-Za-z0-9._-]+)(?::([0-9]{1,5}))?$/.exec(a);
  if (!m) return null;
  const port = m[2] === undefined ? null : Number(m[2]);
  if (port !== null && !(port >= 1 && port <= 65535)) return null;
  if (v6) return qmIpv6Address(m[1]) ? { host: m[1].toLowerCase(), port, v6 } : null;
  const host = m[1].endsWith('.') ? m[1].slice(0, -1) : m[1];
  if (!host.split('.').every((name) => /[A-Za-z0-9]/.test(name))) return null;
  return { host: host.toLowerCase(), port, v6 };
}

// The stored form (`qmServerAddress`): the port without leading zeros, an IPv6 address in
// brackets only when a port follows; '' when the rule refuses the address.
function qmServerStored(a) {
  const p = qmServerParts(a);
  if (!p) return '';
  if (p.port === null) return p.host;
  return (p.v6 ? '[' + p.host + ']' : p.host) + ':' + p.port;
}

// An IPv6 address as written: eight groups of 1 to 4 hexadecimal digits separated by ":", or fewer
// with one "::" for the missing zero groups (never "::" alone); the last two groups may be written
// as an IPv4 address.
function qmIpv6Address(s) {
  const groups = (side, ends) => {
    if (side === '') return 0;
    let n = 0;
    const parts = side.split(':');
    for (let i = 0; i < parts.length; i++) {
      const g = parts[i];
      if (ends && i === parts.length - 1 && g.includes('.')) {
        const q = g.split('.');
        if (q.length !== 4 || !q.every((x) => /^[0-9]{1,3}$/.test(x) && Number(x) <= 255)) return -1;
        n += 2;
      } else if (/^[0-9A-Fa-f]{1,4}$/.test(g)) {
        n += 1;
      } else {
        return -1;
      }
    }
    return n;
  };
  const gap = s.indexOf('::');
  if (gap < 0) return groups(s, true) === 8;
  if (s.indexOf('::', gap + 1) >= 0) return false;
  const a = groups(s.slice(0, gap), false);
  const b = groups(s.slice(gap + 2), true);
  return a >= 0 && b >= 0 && a + b >= 1 && a + b <= 7;
}

function qmServerAddressOk(a) {
  return qmServerStored(a) !== '';
}

// An address as the pages keep it: trimmed, in its stored form (one the rule refuses stays as
// typed, in lower case, for the rule to refuse again).
function qmServerAddress(text) {
  if (typeof text !== 'string') return '';
  const t = text.trim();
  return qmServerStored(t) || t.toLowerCase();
}

// The address a join keeps in the history and as the last server: the form every reader looks up,
// or '' when the rule refuses it (the game is then not started either).
function qmJoinedAddress(join) {
  const addr = qmServerAddress(join);
  return qmServerAddressOk(addr) ? addr : '';
}

// The records that can be shown, from stored or restored data: each with an id, an address the
// rule takes and a cleaned name (the address when it has none); repeated ids and addresses go.
function qmCleanServers(list) {
  const out = [];
  for (const r of Array.isArray(list) ? list : []) {
    if (!r || typeof r !== 'object' || typeof r.id !== 'string' || !r.id || r.id.length > 64) continue;
    const addr = qmServerAddress(r.addr);
    if (!qmServerAddressOk(addr) || out.some((s) => s.id === r.id || s.addr === addr)) continue;
    out.push({ id: r.id, name: qmCleanName(r.name, 32) || addr, addr });
  }
  return out;
}

// The saved servers for every other block: copies of {id, name, addr}.
function qmServerList() {
  return servers.map((s) => ({ ...s }));
}

// Replaces the list with restored records (checked as stored ones are), saves and repaints.
function qmRestoreServers(list) {
  servers = qmCleanServers(list);
  srvState.clear();
  qmSrvAsked.clear();
  qmSaveServers();
  renderServers();
}

function qmLoadServers() {
  servers = qmCleanServers(store.get('qm.servers', []));
}

function qmSaveServers() {
  store.set('qm.servers', servers);
}

// Removes every formatting code: the section sign and one of 0-9, a-f, k-o or r, either case.
function stripCodes(t) {
  return String(t).replace(/\u00a7[0-9a-fk-or]/gi, '');
}

// A description as plain text: a text, or an object's "text" followed by its "extra" parts.
function motdText(d, depth = 0) {
  if (d === undefined || d === null || depth > 64) return '';
  if (typeof d === 'string') return stripCodes(d);
  if (typeof d !== 'object') return '';
  const own = typeof d.text === 'string' || typeof d.text === 'number' ? stripCodes(d.text) : '';
  const extra = Array.isArray(d.extra) ? d.extra.map((x) => motdText(x, depth + 1)).join('') : '';
  return own + extra;
}

// The message of the day as one line: lines trimmed, empty ones dropped, joined by a middle dot.
function qmMotdLine(d) {
  return motdText(d).split(/\r\n|\r|\n/).map((l) => l.trim()).filter((l) => l).join('  \u00b7  ');
}

// The game counts players in a signed 32-bit number: no real count is larger.
const QM_SRV_COUNT_MAX = 2147483647;

// A whole number from 0 to QM_SRV_COUNT_MAX from whatever the server sent, else 0.
function qmCount(v) {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN;
  return Number.isFinite(n) && n > 0 ? Math.min(Math.floor(n), QM_SRV_COUNT_MAX) : 0;
}

// The server's icon when it is a PNG data address (nothing else may become a picture address).
function qmSrvIcon(v) {
  return typeof v === 'string' && /^data:image\/png;base64,[A-Za-z0-9+/=\s]+$/.test(v) ? v : '';
}

// The view state of one status text.
function qmSrvStatus(text, ms) {
  let j;
  try {
    j = JSON.parse(text);
  } catch (e) {
    // The reader's own message means nothing to a player: the backend's text for a garbled answer.
    throw 'Bad response from server';
  }
  // A status is one object; anything else is no answer of a game server.
  if (!j || typeof j !== 'object' || Array.isArray(j)) throw 'Bad response from server';
  const o = j;
  const p = o.players && typeof o.players === 'object' && !Array.isArray(o.players) ? o.players : {};
  const v = o.version && typeof o.version === 'object' ? o.version : {};
  return {
    st: 'online',
    // A count that is missing, not a number, below 0 or past the game's count is coerced: the
    // server answered, so it stays joinable.
    players: qmCount(p.online),
    max: qmCount(p.max),
    motd: qmCleanName(qmMotdLine(o.description), 1000),
    version: typeof v.name === 'string' ? qmCleanName(stripCodes(v.name), 100) : '',
    icon: qmSrvIcon(o.favicon),
    ms: qmCount(ms),
  };
}

async function pingServer(rec) {
  const ask = (qmSrvAsked.get(rec.id) || 0) + 1;
  qmSrvAsked.set(rec.id, ask);
  srvState.set(rec.id, { st: 'loading' });
  renderServers();
  let next;
  try {
    const r = await invoke('ping_server', { addr: rec.addr });
    next = qmSrvStatus(r && typeof r.json === 'string' ? r.json : '', r && r.latency_ms);
  } catch (e) {
    next = { st: 'offline', error: errText(e) };
  }
  if (qmSrvAsked.get(rec.id) !== ask || !servers.some((s) => s.id === rec.id)) return;
  srvState.set(rec.id, next);
  renderServers();
}

function refreshServers() {
  return Promise.all(servers.map((s) => pingServer(s)));
}

// The shell's navigation pings through this name.
function pingAllServers() {
  return refreshServers();
}

function qmSrvPage() {
  const pg = $('#page-servers');
  if (!pg || $('#srvList', pg)) return pg;
  const head = $('.page-head', pg);
  head.appendChild(el('div', 'grow'));
  const sort = el('select');
  sort.id = 'srvSort';
  sort.dataset.s = 'srvSort';
  sort.title = 'Order of the list';
  for (const [v, label] of [['added', 'Order added'], ['name', 'Name'], ['players', 'Most players'], ['ping', 'Lowest ping'],
    ['recent', 'Recently joined']]) {
    const o = el('option', '', label);
    o.value = v;
    sort.appendChild(o);
  }
  const auto = el('select');
  auto.id = 'srvAuto';
  auto.dataset.s = 'srvAuto';
  auto.title = 'Check the servers again on their own';
  for (const [v, label] of [['0', 'No auto refresh'], ['30', 'Every 30 s'], ['60', 'Every minute'], ['300', 'Every 5 min']]) {
    const o = el('option', '', label);
    o.value = v;
    auto.appendChild(o);
  }
  const refresh = el('button', 'btn', 'Refresh');
  refresh.id = 'srvRefresh';
  refresh.addEventListener('click', () => refreshServers());
  const add = el('button', 'btn primary', 'Add server');
  add.id = 'srvAdd';
  add.addEventListener('click', () => qmOpenServerDialog(null));
  head.append(sort, auto, refresh, add);
  // Bound to the settings first, so the list is sorted by the value just chosen.
  qmBindSettings(head);
  sort.addEventListener('change', () => renderServers());
  const list = el('div', 'srv-list');
  list.id = 'srvList';
  list.addEventListener('click', qmSrvAction);
  pg.appendChild(list);
  return pg;
}

// The rows in the order to paint them (the order block wraps `renderServers` to sort them).
function qmServerRows() {
  return servers.slice();
}

function qmServerRow(rec) {
  const s = srvState.get(rec.id) || {};
  const row = el('div', 'srv-row srv-' + (s.st || 'idle'));
  row.dataset.id = rec.id;
  const ico = el('img', 'srv-ico');
  ico.alt = '';
  ico.src = (s.st === 'online' && s.icon) || QM_SRV_CUBE;
  const mid = el('div', 'srv-mid');
  const meta = el('div', 'srv-meta muted');
  meta.appendChild(el('span', 'srv-addr', rec.addr));
  if (s.st === 'online' && s.version) {
    // Each outside text reads in its own direction, never turning the line around it.
    const ver = el('span', 'srv-ver', ' \u00b7 ');
    ver.appendChild(el('bdi', '', s.version));
    ver.dataset.notr = '';
    meta.appendChild(ver);
  }
  const line = el('div', 'srv-motd');
  if (s.st === 'online') {
    // The server's own message, shown as it sends it.
    line.textContent = s.motd;
    line.dir = 'auto';
    line.dataset.notr = '';
  } else if (s.st === 'offline') {
    line.textContent = s.error;
    line.classList.add('srv-err');
  }
  const nameEl = el('div', 'srv-name', rec.name);
  nameEl.dir = 'auto';
  nameEl.dataset.notr = '';
  mid.append(nameEl, meta, line);
  const pill = el('span', 'srv-pill');
  if (s.st === 'loading') pill.textContent = 'Checking...';
  else if (s.st === 'online') {
    pill.textContent = s.players + ' / ' + s.max + ' players \u00b7 ' + s.ms + ' ms';
    pill.classList.add('on');
  } else if (s.st === 'offline') {
    pill.textContent = 'Offline';
    pill.title = s.error;
    pill.classList.add('off');
  } else pill.textContent = '-';
  const acts = el('div', 'srv-acts');
  const btn = (act, label, title, cls) => {
    const b = el('button', 'btn small' + (cls ? ' ' + cls : ''), label);
    b.dataset.act = act;
    if (title) b.title = title;
    acts.appendChild(b);
  };
  if (s.st === 'online') btn('join', 'Join', 'Start the selected instance and join this server', 'primary');
  btn('shortcut', 'Shortcut', 'Create a shortcut that opens the game and joins this server');
  btn('copy', 'Copy IP', 'Copy address');
  btn('edit', 'Edit', 'Change the name or address');
  btn('remove', 'Remove', 'Remove from the list', 'danger');
  row.append(ico, mid, pill, acts);
  return row;
}

function renderServers() {
  const pg = qmSrvPage();
  if (!pg) return;
  const list = $('#srvList', pg);
  const rows = qmServerRows();
  if (!rows.length) {
    const empty = el('div', 'srv-empty');
    empty.append(el('b', '', 'No servers yet'),
      el('small', 'muted', 'Add a server to see whether it is online, who plays on it and how quickly it answers.'));
    const add = el('button', 'btn primary', 'Add server');
    add.addEventListener('click', () => qmOpenServerDialog(null));
    empty.appendChild(add);
    list.replaceChildren(empty);
    return;
  }
  list.replaceChildren(...rows.map(qmServerRow));
}

async function qmSrvAction(e) {
  const b = e.target.closest('button[data-act]');
  const row = b && b.closest('.srv-row');
  const rec = row && servers.find((s) => s.id === row.dataset.id);
  if (!rec) return;
  const act = b.dataset.act;
  if (act === 'join') {
    const inst = current();
    if (!inst) return toast('Select an instance first');
    go('play');
    Promise.resolve(startGame(inst, rec.addr)).catch((err) => toast(errText(err)));
  } else if (act === 'shortcut') {
    const inst = current();
    if (!inst) return toast('Select an instance first');
    openShortcutModal(inst, rec.addr);
  } else if (act === 'copy') {
    await qmCopy(rec.addr, 'Copied ' + rec.addr);
  } else if (act === 'edit') {
    qmOpenServerDialog(rec);
  } else if (act === 'remove') {
    servers = servers.filter((s) => s.id !== rec.id);
    srvState.delete(rec.id);
    qmSrvAsked.delete(rec.id);
    qmSaveServers();
    renderServers();
  }
}

// The Add server dialog (also Edit, for a record given).
function qmServerDialog() {
  let m = $('#srvModal');
  if (m) return m;
  m = el('div', 'modal');
  m.id = 'srvModal';
  m.hidden = true;
  const box = el('div', 'box srv-box');
  const title = el('h3');
  title.id = 'srvDlgTitle';
  const name = el('input');
  name.id = 'srvName';
  name.maxLength = 32;
  name.placeholder = 'My server';
  name.autocomplete = 'off';
  const addr = el('input');
  addr.id = 'srvAddr';
  addr.placeholder = 'play.example.com';
  addr.autocomplete = 'off';
  addr.spellcheck = false;
  const lab = (text, input) => {
    const l = el('label', 'srv-field');
    l.append(el('span', 'muted', text), input);
    return l;
  };
  const err = el('p', 'err');
  err.id = 'srvErr';
  const acts = el('div', 'actions');
  const cancel = el('button', 'btn', 'Cancel');
  cancel.id = 'srvCancel';
  const ok = el('button', 'btn primary', 'Add');
  ok.id = 'srvOk';
  acts.append(cancel, ok);
  box.append(title, lab('Name', name), lab('Address', addr), err, acts);
  m.appendChild(box);
  document.body.appendChild(m);
  const close = () => {
    m.hidden = true;
    qmSrvEditing = null;
  };
  cancel.addEventListener('click', close);
  m.addEventListener('click', (e) => {
    if (e.target === m) close();
  });
  m.qmCancel = close;
  ok.addEventListener('click', () => saveServer());
  for (const input of [name, addr]) {
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        saveServer();
      }
    });
  }
  return m;
}

function qmOpenServerDialog(rec) {
  const m = qmServerDialog();
  qmSrvEditing = rec ? rec.id : null;
  $('#srvDlgTitle').textContent = rec ? 'Edit server' : 'Add server';
  $('#srvOk').textContent = rec ? 'Save' : 'Add';
  $('#srvName').value = rec ? rec.name : '';
  $('#srvAddr').value = rec ? rec.addr : '';
  $('#srvErr').textContent = '';
  m.hidden = false;
  $(rec ? '#srvName' : '#srvAddr').focus();
}

function saveServer() {
  const addr = qmServerAddress($('#srvAddr').value);
  const name = qmCleanName($('#srvName').value, 32) || addr;
  const err = $('#srvErr');
  if (!qmServerAddressOk(addr)) {
    err.textContent = 'Enter an address like play.example.com or 1.2.3.4:25565';
    return false;
  }
  if (servers.some((s) => s.addr === addr && s.id !== qmSrvEditing)) {
    err.textContent = 'This server is already in your list';
    return false;
  }
  let rec = qmSrvEditing ? servers.find((s) => s.id === qmSrvEditing) : null;
  if (rec) {
    rec.name = name;
    rec.addr = addr;
  } else {
    rec = { id: qmServerId(), name, addr };
    servers.push(rec);
  }
  qmSaveServers();
  $('#srvModal').hidden = true;
  qmSrvEditing = null;
  renderServers();
  pingServer(rec);
  return true;
}

// Made like the instance ids: 8 characters of 0-9a-z, none already in the list.
function qmServerId() {
  for (;;) {
    const id = qmRandomId(8);
    if (!servers.some((s) => s.id === id)) return id;
  }
}

qmDeclareKey('srvSort', { kind: 'choice', options: ['added', 'name', 'players', 'ping', 'recent'] }, 'added');
qmDeclareKey('srvAuto', { kind: 'choice', options: ['0', '30', '60', '300'] }, '0');
qmLoadServers();
qmSrvPage();
