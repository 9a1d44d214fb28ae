// Small helpers every page script uses: element lookup, escaping, storage, the page log and the
// guard that keeps one failing feature block from stopping the others.
const $ = (sel, root = document) => root.querySelector(sel);
const $$ = (sel, root = document) => Array.from(root.querySelectorAll(sel));

const ESC_MAP = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
function esc(v) {
  if (v === undefined || v === null) return '';
  return String(v).replace(/[&<>"']/g, (c) => ESC_MAP[c]);
}
const enc = encodeURIComponent;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = text;
  return e;
}

// The text of the system the pages run on: the Linux build names Linux's places (the
// applications menu, the sign-in) where the Windows build names Windows'.
function qmOnLinux() {
  return /linux/i.test(navigator.platform || '');
}
function qmOsText(windows, linux) {
  return qmOnLinux() ? linux : windows;
}

function today() {
  const d = new Date();
  const p = (n) => String(n).padStart(2, '0');
  return d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate());
}

// Local storage as JSON. A missing, empty or unreadable value gives the default; writes that
// fail (storage full or unavailable) are dropped silently.
const store = {
  get(key, def) {
    let raw;
    try {
      raw = localStorage.getItem(key);
    } catch (e) {
      return def;
    }
    if (raw === null || raw === '') return def;
    try {
      return JSON.parse(raw);
    } catch (e) {
      return def;
    }
  },
  set(key, value) {
    try {
      localStorage.setItem(key, JSON.stringify(value));
    } catch (e) {
      /* storage full or unavailable: nothing to report */
    }
  },
};

function uiLog(msg) {
  try {
    const r = invoke('ui_log', { msg: String(msg) });
    if (r && r.catch) r.catch(() => {});
  } catch (e) {
    /* the log is best effort */
  }
}

// `n` characters of 0-9a-z from the system's random source, each as likely as any other: bytes
// of 252 and over (past the last whole round of 36) are drawn again.
function qmRandomId(n = 8) {
  const digits = '0123456789abcdefghijklmnopqrstuvwxyz';
  let id = '';
  while (id.length < n) {
    for (const b of crypto.getRandomValues(new Uint8Array(n))) if (b < 252 && id.length < n) id += digits[b % 36];
  }
  return id;
}

// Puts text on the clipboard; true when it got there. The window copies through its host: WebKit
// refuses the page's own clipboard write once a click has awaited a command. A page in a browser
// (the test host) uses the browser's clipboard.
async function qmClipboard(text) {
  const t = String(text);
  try {
    if ((await invoke('copy_text', { text: t })) === true) return true;
  } catch (e) {
    /* the page's own clipboard below */
  }
  try {
    await navigator.clipboard.writeText(t);
    return true;
  } catch (e) {
    return false;
  }
}

// The one copy with its one toast: `okMsg` when the text is on the clipboard, else "Could not copy".
async function qmCopy(text, okMsg = 'Copied') {
  const ok = await qmClipboard(text);
  toast(ok ? okMsg : 'Could not copy');
  return ok;
}

function qmSafe(name, block) {
  try {
    block();
  } catch (e) {
    try {
      uiLog(name + ' failed: ' + errText(e));
    } catch (e2) {
      /* ignore */
    }
    console.error('[' + name + ']', e);
  }
}

// Shared page state; the blocks that own each piece fill it in.
let page = 'play';
// The command palette's extension point: extra entries {label, hint, run}. Each block that adds
// entries replaces it by a function that calls the one before it (a `var`, so that it is also the
// window property the palette's tests read).
var __palExtra = () => [];
const running = new Set();
const stopping = new Set();
let launching = null;
let splashMode = false;

// How this start was made, asked once: {uninstall, launch (the shortcut's instance id or null)}.
// The start-up blocks that would cover the page (the welcome, the lost-folders question, the
// companion pass) wait for it: in uninstall mode only the uninstall dialog shows.
let qmStartKindAsked = null;
function qmStartKind() {
  if (!qmStartKindAsked) {
    const ask = (cmd) => Promise.resolve().then(() => invoke(cmd)).catch(() => null);
    qmStartKindAsked = Promise.all([ask('get_uninstall_mode'), ask('get_launch_arg')])
      .then(([uninstall, launch]) => ({ uninstall: uninstall === true, launch: typeof launch === 'string' && launch ? launch : null }));
  }
  return qmStartKindAsked;
}
let progressCb = null;
