// The Quillmora network: the sign-in record, the one client that sends every request through the
// relay command, connect and disconnect, the website link, heartbeat, visibility and the automatic
// connection. The sign-in token itself lives in the backend's protected store, never in page
// storage or the safety copy.
const QM_NET_EMPTY = Object.freeze({ token: '', uuid: '', name: '', admin: false, rank: null });
const QM_NET_DEFAULT_BASE = (QM && QM.endpoints && QM.endpoints.netService) || 'https://quillmora.net';
const QM_NET_NEED_MS = 'Add a Microsoft account first (Settings > Accounts). The network checks that the name is really yours';
const QM_NET_ENDED = 'Your Quillmora network sign-in ended. Press Connect again';
const QM_COLOUR = /^#[0-9a-fA-F]{6}$/;
let qmNetRec = { ...QM_NET_EMPTY };
// Settles once the token is read from the protected store.
let qmNetReady = Promise.resolve();

// A text of the service as shown: cleaned by the pages' one cleaner, control characters as blanks.
function qmNetClean(v) {
  return typeof v === 'string' ? qmCleanName(v, Infinity, true) : '';
}

// A name, status or other short text of the service, cleaned and cut to `max` characters.
function qmNetText(v, max = 200) {
  return typeof v === 'string' ? qmCleanName(v, max, true) : '';
}

// A message of the service as shown in a toast: cleaned, at most 200 characters.
function qmNetMessage(v) {
  const t = qmNetClean(v);
  return t.length > 200 ? t.slice(0, 199) + '…' : t;
}

// The sign-in of a login answer, or an Error saying why it cannot be used: a token of printable
// characters that the relay can send back (at most 5,000 bytes) and a uuid of 32 hex digits.
function qmNetLoginRecord(r) {
  const bad = (why) => new Error('The Quillmora server sent a sign-in that cannot be used (' + why + '). Try again later');
  const token = r && typeof r.token === 'string' ? r.token : '';
  if (!token) return bad('no token');
  if (/[\u0000-\u001f\u007f]/.test(token)) return bad('the token holds a control character');
  if (new TextEncoder().encode(token).length > 5000) return bad('the token is longer than 5000 bytes');
  const uuid = r && typeof r.uuid === 'string' ? r.uuid : '';
  if (!/^[0-9a-fA-F]{32}$/.test(uuid)) return bad('the player id is not 32 hexadecimal digits');
  return { token, uuid: uuid.toLowerCase(), name: qmNetText(r.name, 40), admin: false, rank: null };
}

// The accounts (their uuids, without dashes, in lower case) that connected to the network by
// hand on this computer: only those connect automatically. An older single "true" counts for the
// player of the stored sign-in.
function qmNetJoinedList() {
  const v = store.get('qm.netJoined', []);
  if (v === true) return qmNetRec.uuid ? [qmNetRec.uuid] : [];
  return Array.isArray(v) ? v.filter((u) => typeof u === 'string' && /^[0-9a-f]{32}$/.test(u)) : [];
}

function qmNetAccountKey(a) {
  return a && typeof a.uuid === 'string' ? a.uuid.replace(/-/g, '').toLowerCase() : '';
}

function qmNetRank(r) {
  const name = r && typeof r === 'object' ? qmNetText(r.name, 40) : '';
  return name ? { name } : null;
}

// The base address: the setting without blanks and trailing "/", else the service's own.
function qmNetBase() {
  const b = String(S.netBase || '').trim().replace(/\/+$/, '');
  return b || QM_NET_DEFAULT_BASE;
}

function qmNetConnected() {
  return !!qmNetRec.token;
}

// Page storage keeps the record without its token; the token goes to the protected store.
function qmNetSave() {
  const { token, ...rest } = qmNetRec;
  store.set('qm.net', { token: '', ...rest });
  qmNetReady = qmNetReady
    .then(() => invoke('save_net_token', { token: token || '' }))
    .catch((e) => uiLog('network sign-in not saved: ' + errText(e)));
  return qmNetReady;
}

function qmNetClear() {
  qmNetRec = { ...QM_NET_EMPTY };
  qmNetSave();
  qmNetPaint();
}

// True when the sign-in belongs to another player than the active Microsoft account.
function qmNetWrongAccount() {
  const a = account();
  if (!a || a.type !== 'microsoft' || !a.uuid || !qmNetRec.uuid) return false;
  return String(a.uuid).replace(/-/g, '').toLowerCase() !== qmNetRec.uuid;
}

async function qmNetCall(method, path, body, noAuth) {
  await qmNetReady;
  const token = noAuth ? null : qmNetRec.token || null;
  const r = await invoke('net_api', {
    base: qmNetBase(), method, path, body: body === undefined || body === null ? null : JSON.stringify(body), token,
  });
  const status = Number(r && r.status) || 0;
  const answer = r ? r.body : null;
  if (status === 401 && !noAuth && token) {
    if (qmNetRec.token === token) qmNetClear();
    throw new Error(QM_NET_ENDED);
  }
  // The relay follows no redirect: a 3xx answer (a moved service) did nothing, as did anything
  // else outside 2xx. Only an error answer (400 and above) carries a reason of its own.
  if (status < 200 || status >= 300) {
    const msg = status >= 400 && answer && typeof answer === 'object' ? qmNetMessage(answer.message) : '';
    throw new Error(msg || 'The server answered ' + status);
  }
  return answer;
}

// The website, signed in with a one-use code (and the admin panel when asked for).
function qmNetOpenWebsite(code, next) {
  const url = qmNetBase() + '/login#code=' + encodeURIComponent(String(code)) + (next === '/admin' ? '&next=/admin' : '');
  return Promise.resolve(invoke('open_url', { url })).catch((e) => toast(errText(e)));
}

async function qmNetBeat() {
  if (!qmNetConnected() || S.netShare === false) return;
  let status = 'In the launcher';
  if (running.size > 0) {
    const inst = (typeof instances !== 'undefined' && Array.isArray(instances) ? instances : []).find((i) => running.has(i.id));
    status = inst && inst.version ? 'Playing ' + inst.version : 'Playing';
  }
  try {
    await qmNetCall('POST', '/api/heartbeat', { status });
  } catch (e) {
    /* presence is best effort */
  }
}

let qmNetVisibleKnown = null;

function qmNetTakeMe(me) {
  if (!me || typeof me !== 'object') return;
  if (qmNetText(me.name, 40)) qmNetRec.name = qmNetText(me.name, 40);
  qmNetRec.admin = me.admin === true;
  qmNetRec.rank = qmNetRank(me.rank);
}

async function qmNetConnect(silent, openWeb, next) {
  const a = account();
  if (!a || a.type !== 'microsoft') {
    if (!silent) toast(QM_NET_NEED_MS);
    return false;
  }
  let r;
  try {
    const auth = await authFor(a);
    r = await qmNetCall('POST', '/api/login', { token: auth.accessToken, web: !!openWeb }, true);
    const rec = qmNetLoginRecord(r);
    if (rec instanceof Error) throw rec;
    const joined = qmNetJoinedList();
    qmNetRec = rec;
    // Connecting by hand lets this account connect automatically from now on.
    const key = qmNetAccountKey(a);
    if (!silent && key && /^[0-9a-f]{32}$/.test(key) && !joined.includes(key)) joined.push(key);
    store.set('qm.netJoined', joined);
    qmNetSave();
    qmNetPaint();
  } catch (e) {
    if (!silent) toast(errText(e));
    return false;
  }
  try {
    const me = await qmNetCall('GET', '/api/me');
    qmNetTakeMe(me);
    qmNetSave();
    qmNetPaint();
    if (me && typeof me.visible === 'boolean') {
      qmNetVisibleKnown = me.visible;
      S.netVisible = me.visible;
      applySettings();
    }
  } catch (e) {
    /* the record stays as the login gave it */
  }
  if (openWeb && r && (typeof r.code === 'string' || typeof r.code === 'number') && String(r.code)) {
    toast('Connected as ' + qmNetRec.name + '. Opening the website...');
    qmNetOpenWebsite(r.code, next);
  } else if (!silent) {
    toast('Connected as ' + qmNetRec.name);
  }
  qmNetBeat();
  return true;
}

async function qmNetDisconnect() {
  if (qmNetConnected()) {
    try {
      await qmNetCall('POST', '/api/logout');
    } catch (e) {
      /* signed out here either way */
    }
  }
  qmNetClear();
  toast('Disconnected from the Quillmora network');
}

async function qmNetOpenSite(next) {
  const where = next === '/admin' ? '/admin' : undefined;
  if (qmNetConnected()) {
    try {
      const r = await qmNetCall('POST', '/api/web/code');
      await qmNetOpenWebsite(r && r.code !== undefined && r.code !== null ? r.code : '', where);
      toast('Opening the website...');
      return;
    } catch (e) {
      if (qmNetConnected()) {
        toast(errText(e));
        return;
      }
    }
  }
  await qmNetConnect(false, true, where);
}

// Connects silently when the player wants it, and only the account that connected once by the
// player's own hand (its game token goes to the service).
async function qmNetAuto() {
  if (S.netAuto === false) return false;
  const a = account();
  if (!a || a.type !== 'microsoft' || !qmNetJoinedList().includes(qmNetAccountKey(a))) return false;
  if (qmNetConnected() && !qmNetWrongAccount()) return false;
  return qmNetConnect(true, false);
}

// The status line of the network card, and the admin row.
function qmNetPaint() {
  const line = $('#netStatus');
  if (line) {
    let t = 'Not connected';
    if (qmNetConnected()) {
      t = 'Connected as ' + qmNetRec.name;
      if (qmNetRec.rank) t += ' [' + qmNetRec.rank.name + ']';
      if (qmNetRec.admin) t += ' (admin)';
      const a = account();
      if (qmNetWrongAccount()) t += ' - but you play as ' + a.name + ': press Connect so the logo shows for you';
    }
    line.textContent = t;
  }
  const admin = $('#netAdmin');
  if (admin) admin.closest('.row').hidden = !(qmNetConnected() && qmNetRec.admin);
  const off = $('#netOff');
  if (off) off.disabled = !qmNetConnected();
}

window.qmNet = {
  connect: qmNetConnect,
  openSite: qmNetOpenSite,
  openTeam: () => qmNetOpenTeam(),
  disconnect: qmNetDisconnect,
  call: qmNetCall,
  connected: qmNetConnected,
};

qmSafe('network', () => {
  const stored = store.get('qm.net', null);
  if (stored && typeof stored === 'object' && !Array.isArray(stored)) {
    qmNetRec = { token: '', uuid: qmNetText(stored.uuid, 64), name: qmNetText(stored.name, 40), admin: stored.admin === true,
      rank: qmNetRank(stored.rank) };
  }
  qmNetReady = Promise.resolve(invoke('load_net_token'))
    .then((t) => {
      if (typeof t === 'string' && t && qmNetRec.uuid) qmNetRec.token = t;
      qmNetPaint();
    })
    .catch((e) => uiLog('network sign-in not read: ' + errText(e)));

  const origin = QM_NET_DEFAULT_BASE;
  const card = qmCard('Quillmora network', 'launcher', [
    ['b', 'netConnect', 'Connect and open the website',
      'Sends your selected Microsoft account to the server, gets a one-minute code, and opens the website already signed in. Nothing is shared until you connect',
      'Connect', () => qmNetConnect(false, true)],
    ['b', 'netSite', 'Open my page on the website',
      'Opens the Quillmora website already signed in, with a one-minute code that works once (no password)', 'Open', () => qmNetOpenSite()],
    ['t', 'netAuto', 'Connect automatically',
      'Joins the network with the Microsoft account you play with when the launcher starts and when you press Play, sending your Minecraft name and UUID to the Quillmora server so the logo shows and teams work. Off: only Connect connects',
      true],
    ['b', 'netTeam', 'My team', 'Create a team, join one with a code, see who is online', 'Open', () => qmNetOpenTeam()],
    ['b', 'netAdmin', 'Admin panel', 'Ranks and their colors, players, teams and the launcher download. Only the site admin sees this', 'Open',
      () => qmNetOpenSite('/admin')],
    ['t', 'netShare', 'Show that I am online',
      'Sends a small "I am here" signal once a minute while the launcher is open, so team mates and mods can see you online', true],
    ['t', 'netVisible', 'Let others see I use Quillmora', 'Turn off to hide your name, team and online status from other players and mods', true],
    ['b', 'netOff', 'Disconnect', 'Signs out of the network on this computer', 'Disconnect', () => qmNetDisconnect()],
    ['x', 'netBase', 'Server address (advanced)', 'Leave empty. Only for testing a local copy of the website', '', origin],
  ]);
  card.id = 'netCard';
  const status = el('p', 'muted net-status', 'Not connected');
  status.id = 'netStatus';
  card.insertBefore(status, $('h3', card).nextSibling);
  const host = $('#accountsHost');
  if (host) host.appendChild(card);
  qmNetVisibleKnown = S.netVisible !== false;
  qmNetPaint();

  // Visibility follows the switch: the service learns a change while connected.
  const prevApply = applySettings;
  applySettings = function () {
    prevApply();
    const now = S.netVisible !== false;
    if (qmNetVisibleKnown !== null && now !== qmNetVisibleKnown) {
      qmNetVisibleKnown = now;
      if (qmNetConnected()) qmNetCall('PATCH', '/api/me', { visible: now }).catch((e) => toast(errText(e)));
    }
  };

  const prevSync = syncAccount;
  syncAccount = function () {
    prevSync();
    qmNetPaint();
  };

  setInterval(qmNetBeat, 60000);
  setTimeout(async () => {
    await qmNetReady;
    if (!qmNetConnected()) return;
    try {
      qmNetTakeMe(await qmNetCall('GET', '/api/me'));
      qmNetSave();
      qmNetPaint();
      qmNetBeat();
    } catch (e) {
      /* refreshed at the next start */
    }
  }, 4000);
  setTimeout(() => qmNetAuto().catch(() => {}), 5000);

  // Before every start: the automatic connection (waited for at most 6 seconds), and once per
  // run a word when the sign-in belongs to another player.
  let warned = false;
  startGame = (function (inner) {
    return async function () {
      try {
        await Promise.race([qmNetAuto().catch(() => false), sleep(6000)]);
      } catch (e) {
        /* the game starts either way */
      }
      if (!warned && S.netAuto === false && qmNetRec.token && qmNetWrongAccount()) {
        warned = true;
        toast('Quillmora network: you are connected as ' + qmNetRec.name + ' but playing as ' + account().name +
          '. Press Connect in Settings so the logo shows for you');
      }
      return inner.apply(this, arguments);
    };
  })(startGame);

  const prevPal = __palExtra;
  __palExtra = () => {
    const items = [...prevPal(),
      { label: 'My team (Quillmora network)', hint: 'team', run: () => qmNetOpenTeam() },
      { label: 'Open my page on the Quillmora website', hint: 'website', run: () => qmNetOpenSite() },
      { label: 'Friends', hint: 'account', run: () => openFriends() },
      { label: 'Cosmetics (capes)', hint: 'cosmetics', run: () => qmCosmetics() }];
    if (qmNetConnected() && qmNetRec.admin) items.push({ label: 'Quillmora admin panel (website)', hint: 'admin', run: () => qmNetOpenSite('/admin') });
    return items;
  };
});
