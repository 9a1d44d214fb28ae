// The Tools page: small helpers for players (calculators, cheat sheets, a stopwatch, a timer,
// waypoints, the item browser), each opened in the sheet, and the notepad.

// Calculations the tools show.
const qmToolCalc = {
  // Overworld to Nether (divide by 8) or back (times 8), rounded down.
  nether: (v, toNether) => Math.floor(toNether ? v / 8 : v * 8),
  stacks(count, size) {
    const c = Math.max(0, Math.floor(Number(count) || 0));
    const s = Math.max(1, Number(size) || 64);
    const slots = Math.ceil(c / s);
    return { full: Math.floor(c / s), extra: c % s, slots, chests: Math.ceil(slots / 27), doubles: Math.ceil(slots / 54) };
  },
  clock(ms) {
    const t = Math.max(0, Math.floor(ms / 10));
    const p = (n) => String(n).padStart(2, '0');
    return p(Math.floor(t / 6000)) + ':' + p(Math.floor(t / 100) % 60) + '.' + p(t % 100);
  },
  chunk(x, z) {
    const fx = Math.floor(Number(x) || 0);
    const fz = Math.floor(Number(z) || 0);
    const cx = Math.floor(fx / 16);
    const cz = Math.floor(fz / 16);
    const mod = (a) => ((a % 16) + 16) % 16;
    return { cx, cz, px: mod(fx), pz: mod(fz), rx: Math.floor(cx / 32), rz: Math.floor(cz / 32) };
  },
  ticks(n) {
    const t = Math.max(0, Number(n) || 0);
    const p = (v) => String(v).padStart(2, '0');
    const hh = Math.floor((t / 1000 + 6) % 24);
    const mm = Math.floor(((t % 1000) / 1000) * 60);
    return { secs: (t / 20).toFixed(2), mins: (t / 1200).toFixed(2), days: (t / 24000).toFixed(2), clock: p(hh) + ':' + p(mm) };
  },
  // The seed number of a text: the text itself when it is a whole number, else its hash.
  seed(text) {
    const s = String(text);
    if (/^-?\d+$/.test(s)) return s;
    let h = 0;
    for (let i = 0; i < s.length; i++) h = (Math.imul(31, h) + s.charCodeAt(i)) | 0;
    return String(h);
  },
  randomSeed() {
    const a = new BigInt64Array(1);
    crypto.getRandomValues(a);
    return a[0].toString();
  },
  // The pieces of a formatted text: [{text, color, bold, italic, underline, strike}].
  format(text) {
    const parts = String(text).split(/[&§]/);
    const out = [];
    let st = { color: '#ffffff', bold: false, italic: false, underline: false, strike: false };
    parts.forEach((piece, i) => {
      let t = piece;
      if (i > 0) {
        const c = t.charAt(0).toLowerCase();
        const col = QM_FMT_COLORS.find((x) => x[0] === c);
        if (col) st = { color: col[2], bold: false, italic: false, underline: false, strike: false };
        else if (c === 'l') st = { ...st, bold: true };
        else if (c === 'o') st = { ...st, italic: true };
        else if (c === 'n') st = { ...st, underline: true };
        else if (c === 'm') st = { ...st, strike: true };
        else if (c === 'r') st = { color: '#ffffff', bold: false, italic: false, underline: false, strike: false };
        if (col || 'lonmrk'.includes(c) && c) t = t.slice(1);
        else t = '&' + t;
      }
      if (t) out.push({ text: t, ...st });
    });
    return out;
  },
};

// A fixed phrase in the current language (English when it has none).
function qmInLanguage(text) {
  const lang = typeof QM_LANGUAGES !== 'undefined' && S.lang ? QM_LANGUAGES[S.lang] : null;
  return (lang && lang.dict && lang.dict.get(text)) || text;
}

// A short value (a command, an id) copied, and named in the toast.
const qmCopyValue = (text) => qmCopy(text, 'Copied ' + text);

function qmInput(type, value, placeholder) {
  const i = document.createElement('input');
  i.type = type;
  if (value !== undefined && value !== null) i.value = String(value);
  if (placeholder) i.placeholder = placeholder;
  i.autocomplete = 'off';
  i.spellcheck = false;
  return i;
}

function qmField(label, input) {
  const f = el('label', 'tool-field');
  f.append(el('span', 'muted small', label), input);
  return f;
}

const qmNum = (input) => (input.value.trim() === '' ? 0 : Number(input.value) || 0);

function qmNetherTool() {
  const body = el('div', 'tool-body');
  const ox = qmInput('number', '0');
  const oz = qmInput('number', '0');
  const nx = qmInput('number', '0');
  const nz = qmInput('number', '0');
  const line = el('p', 'tool-out');
  const paint = () => (line.textContent = 'Overworld ' + qmNum(ox) + ', ' + qmNum(oz) + '  ↔  Nether ' + qmNum(nx) + ', ' + qmNum(nz));
  const fromOver = () => {
    nx.value = qmToolCalc.nether(qmNum(ox), true);
    nz.value = qmToolCalc.nether(qmNum(oz), true);
    paint();
  };
  const fromNether = () => {
    ox.value = qmToolCalc.nether(qmNum(nx), false);
    oz.value = qmToolCalc.nether(qmNum(nz), false);
    paint();
  };
  ox.addEventListener('input', fromOver);
  oz.addEventListener('input', fromOver);
  nx.addEventListener('input', fromNether);
  nz.addEventListener('input', fromNether);
  const grid = el('div', 'tool-grid');
  grid.append(qmField('Overworld X', ox), qmField('Overworld Z', oz), qmField('Nether X', nx), qmField('Nether Z', nz));
  body.append(grid, line);
  paint();
  return body;
}

// A count with its noun, singular for one as the pages write it ("1 slot", "2 slots").
function qmCountOf(n, one, many = one + 's') {
  return n + ' ' + (n === 1 ? one : many);
}

function qmStackTool() {
  const body = el('div', 'tool-body');
  const n = qmInput('number', '1000');
  const size = document.createElement('select');
  for (const [v, label] of [['64', 'Stacks of 64'], ['16', 'Stacks of 16 (ender pearls, signs...)'], ['1', 'Unstackable']]) {
    const o = el('option', '', label);
    o.value = v;
    size.appendChild(o);
  }
  const out = el('div', 'tool-out');
  const paint = () => {
    const r = qmToolCalc.stacks(qmNum(n), Number(size.value));
    out.replaceChildren(...[qmCountOf(r.full, 'full stack') + ' + ' + r.extra + ' extra', qmCountOf(r.slots, 'slot') + ' in total',
      qmCountOf(r.chests, 'chest or shulker box', 'chests or shulker boxes') + ' (27 slots)', qmCountOf(r.doubles, 'double chest')]
      .map((t) => el('div', '', t)));
  };
  n.addEventListener('input', paint);
  size.addEventListener('change', paint);
  const grid = el('div', 'tool-flow stack-grid');
  grid.append(qmField('Number of items', n), qmField('Stack size', size));
  body.append(grid, out);
  paint();
  return body;
}

// The stopwatch keeps running and keeps its laps while its sheet is closed.
const qmWatch = { start: 0, acc: 0, running: false, laps: [], timer: null };
const qmWatchNow = () => qmWatch.acc + (qmWatch.running ? Date.now() - qmWatch.start : 0);

function qmStopwatchTool() {
  const body = el('div', 'tool-body stopwatch');
  const disp = el('div', 'sw-display', qmToolCalc.clock(qmWatchNow()));
  const go = el('button', 'btn primary', qmWatch.running ? 'Stop' : 'Start');
  const lap = el('button', 'btn', 'Lap');
  const reset = el('button', 'btn', 'Reset');
  const laps = el('ol', 'sw-laps');
  const paintLaps = () => laps.replaceChildren(...qmWatch.laps.map((t, i) => el('li', '', 'Lap ' + (i + 1) + ': ' + qmToolCalc.clock(t))));
  go.addEventListener('click', () => {
    if (qmWatch.running) {
      qmWatch.acc += Date.now() - qmWatch.start;
      qmWatch.running = false;
    } else {
      qmWatch.start = Date.now();
      qmWatch.running = true;
    }
    go.textContent = qmWatch.running ? 'Stop' : 'Start';
  });
  lap.addEventListener('click', () => {
    qmWatch.laps.push(qmWatchNow());
    paintLaps();
  });
  reset.addEventListener('click', () => {
    qmWatch.acc = 0;
    qmWatch.start = Date.now();
    qmWatch.laps = [];
    paintLaps();
    disp.textContent = qmToolCalc.clock(qmWatchNow());
  });
  const bar = el('div', 'tool-row');
  bar.append(go, lap, reset);
  body.append(disp, bar, laps);
  paintLaps();
  clearInterval(qmWatch.timer);
  qmWatch.timer = setInterval(() => {
    // Its own display, whatever language the sheet's title is in: refreshed while it is shown,
    // left alone while its sheet is hidden, and stopped once another sheet has replaced it.
    if (!disp.isConnected) {
      clearInterval(qmWatch.timer);
      return;
    }
    if (!disp.closest('[hidden]')) disp.textContent = qmToolCalc.clock(qmWatchNow());
  }, 50);
  return body;
}

// One countdown at a time; it survives closing its sheet.
const qmCountdown = { end: 0, timer: null };

// The timer's own end signal, heard whatever the interface sounds are set to (a player who set a
// timer asked to be told): 880 Hz at gain 0.2 for 700 ms.
let qmBeepAudio = null;
function qmBeep() {
  try {
    if (!qmBeepAudio) qmBeepAudio = new (window.AudioContext || window.webkitAudioContext)();
    const osc = qmBeepAudio.createOscillator();
    const gain = qmBeepAudio.createGain();
    osc.type = 'sine';
    osc.frequency.value = 880;
    gain.gain.value = 0.2;
    osc.connect(gain).connect(qmBeepAudio.destination);
    const t0 = qmBeepAudio.currentTime;
    osc.start(t0);
    osc.stop(t0 + 0.7);
  } catch (e) {
    /* no audio: the message alone tells */
  }
}

// setTimeout holds at most 2^31 - 1 ms (about 24.8 days); a longer wait is taken in steps.
const QM_LONGEST_WAIT = 2 ** 31 - 1;
function qmArmCountdown(done) {
  const left = qmCountdown.end - Date.now();
  if (left <= 0) {
    qmCountdown.timer = null;
    done();
    return;
  }
  qmCountdown.timer = setTimeout(() => qmArmCountdown(done), Math.min(left, QM_LONGEST_WAIT));
}

// The longest countdown: 30 days (a longer entry is cut to it).
const QM_TIMER_MAX_MINUTES = 43200;

function qmTimerStatus() {
  if (!qmCountdown.timer) return 'Not running';
  const end = new Date(qmCountdown.end);
  // An end on another day names its date as well.
  const today = end.toDateString() === new Date().toDateString();
  return 'Running - ends at ' + (today ? '' : end.toLocaleDateString() + ' ') + end.toLocaleTimeString();
}

function qmTimerTool() {
  const body = el('div', 'tool-body');
  const mins = qmInput('number', '5');
  mins.min = '0';
  mins.max = String(QM_TIMER_MAX_MINUTES);
  mins.step = '0.5';
  const status = el('p', 'tool-out', qmTimerStatus());
  const start = el('button', 'btn primary', 'Start timer');
  const cancel = el('button', 'btn', 'Cancel timer');
  start.addEventListener('click', () => {
    let m = qmNum(mins);
    if (!m) m = 1;
    m = Math.min(QM_TIMER_MAX_MINUTES, Math.max(0.1, m));
    if (m === QM_TIMER_MAX_MINUTES) mins.value = String(m);
    clearTimeout(qmCountdown.timer);
    qmCountdown.end = Date.now() + m * 60000;
    qmArmCountdown(() => {
      toast('Timer finished!');
      qmBeep();
      status.textContent = qmTimerStatus();
    });
    status.textContent = qmTimerStatus();
  });
  cancel.addEventListener('click', () => {
    clearTimeout(qmCountdown.timer);
    qmCountdown.timer = null;
    status.textContent = qmTimerStatus();
  });
  const bar = el('div', 'tool-row');
  bar.append(start, cancel);
  body.append(qmField('Minutes', mins), bar, status);
  return body;
}

function qmFormatTool() {
  const body = el('div', 'tool-body');
  const sign = document.createElement('select');
  for (const [v, label] of [['&', 'Use & (plugins, MOTD)'], ['§', 'Use § (vanilla)']]) {
    const o = el('option', '', label);
    o.value = v;
    sign.appendChild(o);
  }
  const grid = el('div', 'fmt-grid');
  for (const [code, name, hex] of [...QM_FMT_COLORS, ...QM_FMT_STYLES.map(([c, n]) => [c, n, ''])]) {
    const b = el('button', 'fmt-cell');
    b.type = 'button';
    b.dataset.code = code;
    const sw = el('i', 'fmt-sw');
    if (hex) sw.style.background = hex;
    else sw.textContent = code === 'l' ? 'B' : code === 'o' ? 'I' : code === 'n' ? 'U' : code === 'm' ? 'S' : code === 'k' ? '?' : 'R';
    // Colour names are written in the page's language here: the translator leaves colour words alone.
    const label = el('span', '', qmInLanguage(name));
    label.dataset.notr = '';
    b.append(sw, el('code', '', '&' + code), label);
    b.addEventListener('click', () => qmCopyValue(sign.value + code));
    grid.appendChild(b);
  }
  const input = qmInput('text', '&6&lMy Server &r&7- &aWelcome!');
  input.dataset.notr = '';
  const prev = el('div', 'fmt-preview');
  prev.dataset.notr = '';
  const paint = () => {
    prev.replaceChildren(...qmToolCalc.format(input.value).map((p) => {
      const s = el('span', '', p.text);
      s.style.color = p.color;
      if (p.bold) s.style.fontWeight = '700';
      if (p.italic) s.style.fontStyle = 'italic';
      const deco = [p.underline ? 'underline' : '', p.strike ? 'line-through' : ''].filter(Boolean).join(' ');
      if (deco) s.style.textDecoration = deco;
      return s;
    }));
  };
  input.addEventListener('input', paint);
  body.append(sign, grid, qmField('Preview', input), prev);
  paint();
  return body;
}

function qmSearchList(placeholder, rows, make) {
  const body = el('div', 'tool-body');
  const q = qmInput('search', '', placeholder);
  const list = el('div', 'tool-list');
  const paint = () => {
    const t = q.value.trim().toLowerCase();
    const hits = rows.filter((r) => !t || r.join(' ').toLowerCase().includes(t));
    list.replaceChildren(...hits.map(make));
    if (!hits.length) list.appendChild(el('div', 'muted', 'Nothing found'));
  };
  q.addEventListener('input', paint);
  body.append(q, list);
  paint();
  setTimeout(() => q.focus(), 50);
  return body;
}

function qmCommandsTool() {
  return qmSearchList('Search commands (give, tp, fill...)', QM_COMMANDS, ([name, syntax, desc]) => {
    const b = el('button', 'tool-item');
    b.type = 'button';
    b.dataset.cmd = name;
    const code = el('code', '', syntax);
    b.append(code, el('span', 'muted small', desc));
    b.addEventListener('click', () => qmCopyValue(syntax));
    return b;
  });
}

function qmEnchantsTool() {
  return qmSearchList('Search enchantments', QM_ENCHANTS.map(([n, l]) => [n, String(l)]), ([name, level]) => {
    const b = el('button', 'tool-item');
    b.type = 'button';
    b.dataset.ench = qmEnchantId(name);
    b.append(el('b', '', name), el('span', 'muted small', 'max level ' + level));
    b.addEventListener('click', () => qmCopyValue('/enchant @s ' + qmEnchantId(name) + ' ' + level));
    return b;
  });
}

function qmSeedTool() {
  const body = el('div', 'tool-body');
  const rnd = el('button', 'btn primary', 'New random seed');
  const shown = el('code', 'seed-out');
  rnd.addEventListener('click', () => {
    const s = qmToolCalc.randomSeed();
    shown.textContent = s;
    qmCopyValue(s);
  });
  const text = qmInput('text', '', 'Text seed, for example: redstone');
  const num = el('p', 'tool-out');
  text.addEventListener('input', () => (num.textContent = text.value ? 'Seed number: ' + qmToolCalc.seed(text.value) : ''));
  body.append(rnd, shown, text, num);
  return body;
}

function qmUuidTool() {
  const body = el('div', 'tool-body');
  const name = qmInput('text', '', 'Player name');
  name.maxLength = 40;
  const get = el('button', 'btn primary', 'Get UUID');
  const out = el('p', 'tool-out');
  get.addEventListener('click', async () => {
    const n = name.value.trim();
    if (!/^[A-Za-z0-9_]{1,16}$/.test(n)) {
      out.textContent = 'Names use letters, numbers and _ (up to 16)';
      return;
    }
    try {
      const id = String(await invoke('offline_uuid', { name: n }));
      out.textContent = id;
      qmCopyValue(id);
    } catch (e) {
      out.textContent = errText(e);
    }
  });
  const row = el('div', 'tool-row');
  row.append(name, get);
  body.append(row, out);
  return body;
}

function qmChunkTool() {
  const body = el('div', 'tool-body');
  const x = qmInput('number', '0');
  const z = qmInput('number', '0');
  const out = el('div', 'tool-out');
  const paint = () => {
    const c = qmToolCalc.chunk(qmNum(x), qmNum(z));
    out.replaceChildren(...['Chunk ' + c.cx + ', ' + c.cz, 'Position in chunk ' + c.px + ', ' + c.pz, 'Region file r.' + c.rx + '.' + c.rz + '.mca',
      'Chunk starts at ' + c.cx * 16 + ', ' + c.cz * 16].map((t) => el('div', '', t)));
  };
  x.addEventListener('input', paint);
  z.addEventListener('input', paint);
  const grid = el('div', 'tool-grid');
  grid.append(qmField('X', x), qmField('Z', z));
  body.append(grid, out);
  paint();
  return body;
}

function qmTicksTool() {
  const body = el('div', 'tool-body');
  const n = qmInput('number', '24000');
  n.min = '0';
  const out = el('div', 'tool-out');
  const paint = () => {
    const r = qmToolCalc.ticks(qmNum(n));
    out.replaceChildren(...[r.secs + ' seconds', r.mins + ' minutes', r.days + ' Minecraft days', 'In-game clock at that tick: ' + r.clock]
      .map((t) => el('div', '', t)));
  };
  n.addEventListener('input', paint);
  body.append(qmField('Ticks', n), out);
  paint();
  return body;
}

// A waypoint's name as names are kept: no control or direction characters (an override would make
// it read backwards), at most 24 characters.
function qmWaypointName(text) {
  return qmCleanName(text, 24);
}

// The game's coordinates end at the world border, 30,000,000 blocks out.
const QM_WORLD_LIMIT = 30000000;
const QM_DIMENSIONS = ['Overworld', 'Nether', 'End'];

// A coordinate as waypoints keep it: a whole number inside the world, else null.
function qmWaypointCoord(v) {
  return typeof v === 'number' && Number.isFinite(v) && Math.abs(v) <= QM_WORLD_LIMIT ? Math.round(v) : null;
}

// The stored list with every waypoint made whole; one without a name, with a coordinate that is
// no number inside the world or with an unknown dimension is dropped. A waypoint without an id of
// its own (restored or hand-made data) gets a new one, stored, so that Delete removes only it.
function qmWaypoints() {
  const l = store.get('qm.waypoints', []);
  const out = [];
  const ids = new Set();
  let fresh = false;
  for (const w of Array.isArray(l) ? l : []) {
    if (!w || typeof w !== 'object') continue;
    const n = qmWaypointName(w.n);
    const [x, y, z] = [w.x, w.y, w.z].map(qmWaypointCoord);
    if (!n || x === null || y === null || z === null || !QM_DIMENSIONS.includes(w.d)) continue;
    let id = typeof w.id === 'string' || (typeof w.id === 'number' && Number.isFinite(w.id)) ? String(w.id) : '';
    if (!id || ids.has(id)) {
      do id = qmRandomId(8);
      while (ids.has(id));
      fresh = true;
    }
    ids.add(id);
    out.push({ ...w, id, n, x, y, z });
    if (out.length === 60) break;
  }
  if (fresh) store.set('qm.waypoints', out);
  return out;
}

// A new waypoint goes to the front; the list keeps 60. Typed coordinates are held to the world.
function qmAddWaypoint(list, name, x, y, z, d) {
  const c = [x, y, z].map((v) => Math.round(Math.min(QM_WORLD_LIMIT, Math.max(-QM_WORLD_LIMIT, Number(v) || 0))));
  const id = qmRandomId(8);
  return [{ id, n: qmWaypointName(name), x: c[0], y: c[1], z: c[2], d: QM_DIMENSIONS.includes(d) ? d : QM_DIMENSIONS[0] }, ...list].slice(0, 60);
}

function qmWaypointTool() {
  const body = el('div', 'tool-body');
  const name = qmInput('text', '', 'Name (Base, Village...)');
  const x = qmInput('number', '');
  const y = qmInput('number', '');
  const z = qmInput('number', '');
  // (the world's bounds, to which a saved coordinate is held)
  for (const c of [x, y, z]) [c.min, c.max] = [String(-QM_WORLD_LIMIT), String(QM_WORLD_LIMIT)];
  const dim = document.createElement('select');
  for (const d of QM_DIMENSIONS) {
    const o = el('option', '', d);
    o.value = d;
    dim.appendChild(o);
  }
  const save = el('button', 'btn primary', 'Save waypoint');
  const list = el('div', 'tool-list wp-list');
  const paint = () => {
    const all = qmWaypoints();
    list.replaceChildren();
    if (!all.length) list.appendChild(el('div', 'muted', 'No waypoints yet'));
    for (const w of all) {
      const row = el('div', 'wp-row');
      const label = el('span', 'wp-name');
      const nm = el('b', '', w.n);
      nm.dataset.notr = '';
      label.append(nm, ' - ' + w.d + ' ' + [w.x, w.y, w.z].join(', '));
      const cp = el('button', 'btn small', 'Copy /tp');
      cp.addEventListener('click', () => qmCopyValue('/tp @s ' + w.x + ' ' + w.y + ' ' + w.z));
      const del = el('button', 'btn small danger', 'Delete');
      del.addEventListener('click', () => {
        store.set('qm.waypoints', qmWaypoints().filter((v) => v.id !== w.id));
        paint();
      });
      row.append(label, cp, del);
      list.appendChild(row);
    }
  };
  save.addEventListener('click', () => {
    const n = qmWaypointName(name.value);
    if (!n) return toast('Type a name');
    const yv = y.value.trim() === '' ? 64 : qmNum(y);
    store.set('qm.waypoints', qmAddWaypoint(qmWaypoints(), n, qmNum(x), yv, qmNum(z), dim.value));
    name.value = '';
    paint();
  });
  const grid = el('div', 'tool-flow wp-grid');
  // (the three coordinates keep together when the row breaks)
  const xyz = el('div', 'wp-xyz');
  xyz.append(qmField('X', x), qmField('Y', y), qmField('Z', z));
  grid.append(qmField('Name', name), xyz, qmField('Dimension', dim));
  body.append(grid, save, list);
  paint();
  return body;
}

// The item and block browser: pages of 96 pictures from the selected instance's game files.
function qmItemBrowserTool() {
  const st = { kind: 'item', query: '', offset: 0, total: 0, busy: false, timer: null };
  const body = el('div', 'tool-body items-tool');
  const kinds = el('div', 'tool-row');
  const q = qmInput('search', '', 'Search (sword, diamond...)');
  const err = el('p', 'err');
  const count = el('div', 'muted small');
  const grid = el('div', 'item-grid');
  // Item ids are the game's own names.
  grid.dataset.notr = '';
  const more = el('button', 'btn', 'Load more');
  more.hidden = true;
  const load = async (reset) => {
    if (st.busy) return;
    st.busy = true;
    if (reset) {
      st.offset = 0;
      grid.replaceChildren();
    }
    err.textContent = '';
    try {
      const cur = current();
      const r = await invoke('item_icons', { version: cur ? cur.version : null, kind: st.kind, query: st.query, offset: st.offset, limit: 96 });
      const items = r && Array.isArray(r.items) ? r.items : [];
      for (const it of items) {
        const id = 'minecraft:' + String(it.n);
        const b = el('button', 'item-tile');
        b.type = 'button';
        b.title = id;
        const img = document.createElement('img');
        img.alt = '';
        img.src = 'data:image/png;base64,' + String(it.png).replace(/[^A-Za-z0-9+/=]/g, '');
        b.appendChild(img);
        b.addEventListener('click', () => qmCopyValue(id));
        grid.appendChild(b);
      }
      st.offset += items.length;
      st.total = Number(r && r.total) || 0;
      count.textContent = st.offset + ' / ' + st.total + ' · Minecraft ' + String((r && r.version) || '?');
      more.hidden = st.offset >= st.total;
    } catch (e) {
      err.textContent = errText(e);
      more.hidden = true;
    } finally {
      st.busy = false;
    }
  };
  for (const [k, label] of [['item', 'Items'], ['block', 'Blocks']]) {
    const b = el('button', 'chip' + (k === st.kind ? ' on' : ''), label);
    b.dataset.kind = k;
    b.addEventListener('click', () => {
      st.kind = k;
      for (const c of $$('.chip', kinds)) c.classList.toggle('on', c.dataset.kind === k);
      load(true);
    });
    kinds.appendChild(b);
  }
  q.addEventListener('input', () => {
    clearTimeout(st.timer);
    st.timer = setTimeout(() => {
      st.query = q.value.trim();
      load(true);
    }, 250);
  });
  more.addEventListener('click', () => load(false));
  body.append(kinds, q, err, count, grid, more);
  load(true);
  return body;
}

// [name, description, opener]
const QM_TOOLS = [
  ['Nether portal calculator', 'Convert coordinates between the Overworld and the Nether (1 : 8).', qmNetherTool],
  ['Stack calculator', 'How many stacks, chests and shulker boxes do you need for an amount of items?', qmStackTool],
  ['Stopwatch', 'A simple stopwatch with laps for speedruns and farm tests.', qmStopwatchTool],
  ['Countdown timer', 'Set minutes and get a message (and a beep) when time is up. Great for farms and cooking.', qmTimerTool],
  ['Color and format codes', 'Every & and § code for chat, MOTD, signs and plugins - click to copy, with a live preview.', qmFormatTool],
  ['Command cheat sheet', '51 common commands with their syntax. Click one to copy it.', qmCommandsTool],
  ['Enchantments', 'Every enchantment with its maximum level. Click to copy the /enchant command.', qmEnchantsTool],
  ['Seed tools', 'Make a random world seed, or turn text into the number Minecraft uses.', qmSeedTool],
  ['Offline UUID', 'The UUID a player gets on an offline-mode server (useful for whitelists and plugins).', qmUuidTool],
  ['Chunk and region finder', 'From coordinates to the chunk, the region file and the position inside the chunk.', qmChunkTool],
  ['Ticks and time', 'Convert game ticks to real time and to the in-game clock.', qmTicksTool],
  ['Waypoints', 'Save coordinates with a name and copy a /tp command with one click.', qmWaypointTool],
  ['Item and block browser', 'Search every item and block of your Minecraft version and copy its id.', qmItemBrowserTool],
];
window.qmToolCount = QM_TOOLS.length;

function qmOpenTool(name) {
  const t = QM_TOOLS.find((x) => x[0] === name);
  if (!t) return;
  store.set('qm.toolUsed', (Number(store.get('qm.toolUsed', 0)) || 0) + 1);
  const m = sheet(t[0], t[2](), [{ label: 'Close', primary: true }]);
  m.classList.add('tool-sheet');
}
window.qmOpenTool = qmOpenTool;

function qmNotepad() {
  const area = document.createElement('textarea');
  area.id = 'notepad';
  area.rows = 12;
  area.placeholder = 'Coordinates, server IPs, to-do lists...';
  const v = store.get('qm.notes', '');
  area.value = typeof v === 'string' ? v : '';
  area.addEventListener('input', () => store.set('qm.notes', area.value));
  sheet('Notepad (saved as you type)', area);
  setTimeout(() => area.focus(), 50);
}
window.qmNotepad = qmNotepad;

qmSafe('tools page', () => {
  // The sidebar entry before Wiki.
  const wiki = $('#sidebar .nav[data-page="wiki"]');
  if (wiki && !$('#sidebar .nav[data-page="tools"]')) {
    const b = el('button', 'nav');
    b.dataset.page = 'tools';
    b.title = 'Calculators, cheat sheets and helpers';
    b.append(el('span', 'ico', '\u2692'), el('span', 'lbl', 'Tools'));
    wiki.before(b);
    qmBindNav($('#sidebar'));
  }
  const pg = $('#page-tools');
  if (!pg) return;
  const head = $('.page-head', pg);
  const grow = el('div', 'grow');
  const q = qmInput('search', '', 'Search tools...');
  q.id = 'toolQ';
  head.append(grow, q);
  const grid = el('div', 'tools-grid');
  grid.id = 'toolsGrid';
  for (const [name, desc] of QM_TOOLS) {
    const card = el('div', 'card tool-card');
    card.dataset.tool = name;
    const open = el('button', 'btn', 'Open');
    open.dataset.open = name;
    card.append(el('h3', '', name), el('p', 'muted small', desc), open);
    grid.appendChild(card);
  }
  grid.addEventListener('click', (e) => {
    const b = e.target.closest('[data-open]');
    if (b) qmOpenTool(b.dataset.open);
  });
  q.addEventListener('input', () => {
    const t = q.value.trim().toLowerCase();
    for (const card of $$('.tool-card', grid)) {
      // The English name and text, and what the page shows in its language.
      const [name, desc] = QM_TOOLS.find((x) => x[0] === card.dataset.tool);
      const shown = typeof qmLang !== 'undefined' && qmLang.get() !== 'en' ? [qmLang.phrase(name), qmLang.phrase(desc)] : [];
      card.hidden = !!t && ![name, desc, ...shown].filter(Boolean).join('\n').toLowerCase().includes(t);
    }
  });
  pg.appendChild(grid);

  const prev = __palExtra;
  __palExtra = () => [...prev(), { label: 'Open notepad', hint: 'notes', run: qmNotepad },
    ...QM_TOOLS.map(([name]) => ({ label: 'Tool: ' + name, hint: 'tools', run: () => {
      go('tools');
      qmOpenTool(name);
    } }))];
});
