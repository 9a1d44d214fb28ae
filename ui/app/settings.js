// The settings object S: built-in defaults overlaid with what is stored, every value checked
// against its setting's kind, range and options, so that a damaged or hand-made stored object
// (or a pasted code) cannot put the pages into states the controls could never produce.
const defaults = Object.freeze({
  zoom: 125, hc: false, bold: false, motionOff: false, tint: '#ff2d3d', bg: 'embers', bgDim: 45,
  ram: 4, java: '', jvm: '', fullscreen: false, resW: 1280, resH: 720, closeOnPlay: true,
  startPage: 'play', username: 'Steve', autoUpdate: false, accent: '#ff2d3d', compact: false,
  iconsOnly: false, anim: true, restoreOnExit: true, gcTune: false, crashConsole: true,
  font: 'default', showTips: true, onTop: false, autostart: false, autoBackup: false, breakMins: 0,
  showNews: true, showStatus: true, consoleOnLaunch: false, resumeLast: false, thinScroll: false,
  bigTargets: false, pn: false, pnTheme: 'crimson', pnGlow: 60, pnSharp: false, pnBorder: true,
  pnBadge: true, pnBadgeText: 'Pelloran', pnScan: false, pnUpper: false,
});

// Kinds: bool; num {min, max, step}; choice {options}; text {max}; colour (#rrggbb).
const qmRules = {};
// Defaults of the keys that feature blocks add with their cards (used by the reset).
const qmRowDefaults = {};

(() => {
  const bool = { kind: 'bool' };
  const num = (min, max, step) => ({ kind: 'num', min, max, step });
  const text = (max) => ({ kind: 'text', max });
  const choice = (...options) => ({ kind: 'choice', options });
  const colour = { kind: 'colour' };
  Object.assign(qmRules, {
    zoom: num(75, 200, 5), tint: colour, accent: colour, bgDim: num(0, 85), ram: num(2, 16),
    java: text(4096), jvm: text(4096), resW: num(640, 7680), resH: num(480, 4320),
    startPage: choice('play', 'instances', 'mods', 'servers', 'last'), username: text(64),
    font: choice('default', 'rounded', 'mono', 'serif'), breakMins: num(0, 180, 15),
    bg: choice('embers', 'stars', 'matrix', 'aurora', 'snow', 'grid', 'plain', 'image'),
    pnGlow: num(0, 100), pnBadgeText: text(16),
    // Settings whose cards load with later blocks, read by blocks before them: checked as they are
    // read, with the same rules and defaults as their cards.
    toastMs: num(2000, 10000, 200), uiScale: num(80, 130, 5), dailyLimitMins: num(0, 480, 30),
    sidebarW: choice('72', '84', '104'), toastPos: choice('br', 'bl', 'tr', 'tl'),
  });
  Object.assign(qmRowDefaults, { toastMs: 3600, uiScale: 100, dailyLimitMins: 0, sidebarW: '84', toastPos: 'br' });
  for (const [k, v] of Object.entries(defaults)) if (typeof v === 'boolean') qmRules[k] = bool;
})();

// The value to keep for `key`: the given one when it fits the setting's rule (numbers clamped
// into range and onto the step, text cut to length), else the default.
function qmClampSetting(key, value, def) {
  const rule = qmRules[key];
  if (!rule) return value;
  switch (rule.kind) {
    case 'bool':
      return typeof value === 'boolean' ? value : def;
    case 'num': {
      const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
      if (!Number.isFinite(n)) return def;
      let v = Math.min(rule.max, Math.max(rule.min, n));
      if (rule.step) v = Math.min(rule.max, Math.max(rule.min, rule.min + Math.round((v - rule.min) / rule.step) * rule.step));
      return Number(v.toFixed(6));
    }
    case 'choice': {
      if (typeof value !== 'string' && typeof value !== 'number') return def;
      const t = String(value);
      const hit = rule.options.find((o) => String(o) === t);
      return hit === undefined ? def : hit;
    }
    case 'text':
      return typeof value === 'string' ? value.slice(0, rule.max) : def;
    case 'colour':
      return typeof value === 'string' && /^#[0-9a-fA-F]{6}$/.test(value) ? value : def;
    default:
      return value;
  }
}

function qmDefaultOf(key) {
  return Object.prototype.hasOwnProperty.call(defaults, key) ? defaults[key] : qmRowDefaults[key];
}

// Defaults overlaid with `stored`: checked keys are clamped; keys nobody declares stay as they are.
function qmBuildSettings(stored) {
  const out = { ...defaults };
  for (const k of Object.keys(qmRowDefaults)) out[k] = qmRowDefaults[k];
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return out;
  for (const [k, v] of Object.entries(stored)) {
    if (k === '__proto__') continue;
    out[k] = qmClampSetting(k, v, qmDefaultOf(k));
  }
  return out;
}

// Data from someone else (backup codes, share codes, archives) never decides which program runs or
// with which arguments: the settings naming the Java program and its arguments, and the instance
// fields naming a Java program, its arguments or shell commands, keep this computer's values (an
// instance's own values when the same instance exists here), else stay empty. (The program's own
// safety copy in the data folder is the player's and comes back whole.)
const qmRunSettingKeys = Object.freeze(['java', 'jvm']);
const qmRunInstanceKeys = Object.freeze(['javaPath', 'args', 'preCmd', 'postCmd']);

// Settings built from `incoming` with this computer's Java program and arguments.
function qmImportedSettings(incoming, current) {
  const out = qmBuildSettings(incoming);
  for (const k of qmRunSettingKeys) out[k] = current && typeof current === 'object' ? qmClampSetting(k, current[k], defaults[k]) : defaults[k];
  return out;
}

// A copy of an incoming instance record whose run fields come from `local` (the record with the
// same id on this computer) or are left out.
function qmImportedInstance(record, local) {
  const r = { ...record };
  for (const k of qmRunInstanceKeys) {
    delete r[k];
    if (local && typeof local === 'object' && local[k] !== undefined) r[k] = local[k];
  }
  return r;
}

let S = (() => {
  const stored = store.get('qm.settings', null);
  if (stored && typeof stored === 'object' && !Array.isArray(stored) && stored.embers === false) {
    stored.bg = 'plain';
  }
  const s = qmBuildSettings(stored);
  delete s.embers;
  return s;
})();

// The zoom last given to the window: a factor is sent only when it changes, each after the one
// before has been answered, so the window ends at the last factor asked for (calls held at start
// until the page knows its start kind go out together).
let qmWindowZoomSent = null;
let qmWindowZoomQueue = Promise.resolve();
function qmWindowZoom(factor) {
  if (factor === qmWindowZoomSent) return;
  qmWindowZoomSent = factor;
  qmWindowZoomQueue = qmWindowZoomQueue.then(() => invoke('set_zoom', { factor })).catch(() => {});
}

// WCAG relative luminance of "#rrggbb", and the contrast ratio of two such colours.
function qmLuminance(hex) {
  const lin = (i) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * lin(1) + 0.7152 * lin(3) + 0.0722 * lin(5);
}
function qmContrast(a, b) {
  const [x, y] = [qmLuminance(a), qmLuminance(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}
// The darkest surface accent text stands on (a card of the clean look).
const QM_TEXT_SURFACE = '#1e1e23';

// "#rrggbb" with the share w of "#rrggbb" b mixed in (as CSS mixes and gradients do, in sRGB).
function qmMix(a, b, w) {
  const ch = (i) => Math.round(parseInt(a.slice(i, i + 2), 16) * (1 - w) + parseInt(b.slice(i, i + 2), 16) * w);
  return '#' + [1, 3, 5].map((i) => ch(i).toString(16).padStart(2, '0')).join('');
}

// The colours an accent brings: the accent itself (--red), the text on an accent fill (--on-red:
// white unless that reads below 4.5:1, then black, which then reads at 4.5:1 or more), the
// accent as text on the page (--red-text: lightened towards white until it reads at 4.5:1 on the
// brightest surface text stands on: a card, or `surface` when given) and the two ends of the glass
// look's main-button gradient (--btn-from, light, and --btn-to, dark): a fifth white and 28 %
// black, each end taken closer to the accent until the button's text reads at 4.5:1 on it, so
// the text reads along the whole gradient.
function qmAccentColors(accent, surface = QM_TEXT_SURFACE) {
  const hex = /^#[0-9a-fA-F]{6}$/.test(String(accent)) ? String(accent).toLowerCase() : '#ff2d3d';
  const on = qmContrast(hex, '#ffffff') >= 4.5 ? '#ffffff' : '#000000';
  let text = hex;
  for (let w = 0.05; w <= 1 && qmContrast(text, surface) < 4.5; w += 0.05) text = qmMix(hex, '#ffffff', w);
  const end = (other, share) => {
    let w = share;
    while (w > 0 && qmContrast(on, qmMix(hex, other, w)) < 4.5) w = Math.max(0, w - 0.02);
    return qmMix(hex, other, w);
  };
  return { accent: hex, on, text, from: end('#ffffff', 0.2), to: end('#000000', 0.28) };
}
// The brightest surface accent text stands on over a background picture (the veil keeps every
// picture at most this bright, Looks).
const QM_PICTURE_SURFACE = '#333333';
function qmSetAccent(accent) {
  const c = qmAccentColors(accent, document.body && document.body.classList.contains('has-img') ? QM_PICTURE_SURFACE : QM_TEXT_SURFACE);
  const root = document.documentElement.style;
  root.setProperty('--red', c.accent);
  root.setProperty('--on-red', c.on);
  root.setProperty('--red-text', c.text);
  root.setProperty('--btn-from', c.from);
  root.setProperty('--btn-to', c.to);
}

// The start screen and uninstall mode keep the window at zoom 1 whatever the settings say.
function qmSendZoom() {
  const body = document.body.classList;
  if (body.contains('splash') || body.contains('uninst-mode')) return;
  qmWindowZoom(S.zoom / 100);
}

// Applies S to the page and stores it. Later blocks wrap this function; callers pass nothing.
function applySettings() {
  S.zoom = qmClampSetting('zoom', S.zoom, defaults.zoom);
  qmSendZoom();

  for (const c of $$('[data-s]')) {
    const v = S[c.dataset.s];
    if (c.type === 'checkbox') c.checked = !!v;
    else {
      const t = v === undefined || v === null ? '' : String(v);
      if (c.value !== t) c.value = t;
    }
  }
  for (const o of $$('[data-out]')) {
    const v = S[o.dataset.out];
    o.textContent = (v === undefined || v === null ? '' : String(v)) + (o.dataset.suffix || '');
  }
  for (const b of $$('[data-zoom]')) b.classList.toggle('on', Number(b.dataset.zoom) === S.zoom);

  const body = document.body.classList;
  body.toggle('hc', !!S.hc);
  body.toggle('bold', !!S.bold);
  body.toggle('nomotion', !!S.motionOff);
  body.toggle('no-anim', !S.anim);
  body.toggle('compact', !!S.compact);
  body.toggle('icons-only', !!S.iconsOnly);
  const root = document.documentElement.style;
  root.setProperty('--tint', S.tint);
  qmSetAccent(S.accent);
  root.setProperty('--dim', String((Number(S.bgDim) || 0) / 100));
  for (const sw of $$('[data-accent]')) sw.classList.toggle('on', sw.dataset.accent === S.accent);
  for (const sw of $$('[data-tint]')) sw.classList.toggle('on', sw.dataset.tint === S.tint);
  // (The body carries data-bg too, for the background styles; it is no choice button.)
  for (const t of $$('[data-bg]')) if (t !== document.body) t.classList.toggle('on', t.dataset.bg === S.bg);
  document.body.dataset.bg = S.bg;

  const name = String(S.username || '');
  for (const n of $$('[data-username]')) n.textContent = name;
  const acc = $('#accName');
  if (acc) acc.textContent = name;
  const av = $('#avatar');
  if (av) av.textContent = name.charAt(0).toUpperCase();
  if (typeof renderAccounts === 'function') renderAccounts();

  store.set('qm.settings', S);
}

// Binds one settings control: switches and selects store on change, the others on input.
function qmBindControl(c) {
  if (c.dataset.bound) return;
  c.dataset.bound = '1';
  const key = c.dataset.s;
  const isCheck = c.type === 'checkbox';
  const numeric = c.type === 'range' || c.type === 'number';
  const ev = isCheck || c.tagName === 'SELECT' ? 'change' : 'input';
  c.addEventListener(ev, () => {
    if (isCheck) S[key] = c.checked;
    else if (numeric) {
      const n = c.value.trim() === '' ? NaN : Number(c.value);
      S[key] = Number.isFinite(n) ? n : qmDefaultOf(key);
    } else S[key] = c.value;
    applySettings();
  });
  // A typed number is brought into range once the field is left, not while typing.
  if (c.type === 'number') {
    c.addEventListener('change', () => {
      S[key] = qmClampSetting(key, S[key], qmDefaultOf(key));
      applySettings();
    });
  }
}

function qmBindSettings(root = document) {
  for (const c of $$('[data-s]', root)) qmBindControl(c);
  for (const b of $$('[data-zoom]', root)) {
    if (b.dataset.bound) continue;
    b.dataset.bound = '1';
    b.addEventListener('click', () => {
      S.zoom = Number(b.dataset.zoom);
      applySettings();
    });
  }
}
