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

// A text the player or a service wrote (a name, a group, a status) inside a line of ours: shown as
// written, in its own direction, never taken for a phrase to translate. In a `bdi`, or an element of
// the given kind.
function qmOwnText(text, tag = 'bdi') {
  const e = el(tag, '', text);
  e.dataset.notr = '';
  if (tag !== 'bdi') e.dir = 'auto';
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

// Local storage as JSON. A missing, empty or unreadable value gives the default.
// Every write is read back: one that does not hold (the storage refused it, or it reads back
// another value, as a web view's storage does once another process has written its database) is
// logged and told to the player ("Could not save your changes: ..."), once per burst of failing
// writes; `set` answers whether the write held. The window's engine keeps a write in the page at
// once and puts it into its database on the disk a moment later, telling the page nothing when
// that fails (a full disk): once a burst of writes has settled, the backend compares its database
// with the page, and a write the disk refused is told the same way. After a restore has written
// its keys and asked for the window's restart, `hold` keeps every later write in memory only: a
// job that ends before the restart cannot put its old list back over the restored one.
const store = (() => {
  // Failures closer together than this are one burst.
  const BURST_MS = 5000;
  let held = false;
  // The last failure of any write and the lines logged since its burst began; the last failure
  // told to the player; the message of a failure in the script's current turn (cleared when the
  // turn ends), which the flow that made the write reports in place of its success.
  let failedAt = -Infinity;
  const logged = new Set();
  let toldAt = -Infinity;
  let turnFailure = null;

  function failed(key, cause, quiet) {
    const now = Date.now();
    if (now - failedAt > BURST_MS) logged.clear();
    failedAt = now;
    const line = 'storage: could not save ' + key + ': ' + cause;
    if (!logged.has(line)) {
      logged.add(line);
      uiLog(line);
    }
    if (quiet) return;
    const text = 'Could not save your changes: ' + cause;
    if (turnFailure === null) queueMicrotask(() => (turnFailure = null));
    turnFailure = text;
    const fresh = now - toldAt > BURST_MS;
    toldAt = now;
    if (!fresh) return;
    try {
      toast(text);
    } catch (e) {
      /* (a write before the page shell is up) the log has it */
    }
  }

  // The disk check. A burst has settled once no write came for SETTLE_MS; a long one (typing) is
  // checked CHECK_WITHIN_MS after its first write at the latest. A value not on the disk yet while
  // the disk takes writes is on its way (a slow disk, never told): it is asked about again every
  // AGAIN_MS, AGAIN_TIMES times at most, and then only logged.
  const SETTLE_MS = 1500;
  const CHECK_WITHIN_MS = 4000;
  const AGAIN_MS = 3000;
  const AGAIN_TIMES = 40;
  // key -> {quiet, tries} of the writes not yet found on the disk; the time the burst began; the
  // check's timer; the number of writes the check under way asks about; the checks made and
  // their last finding.
  const unchecked = new Map();
  let burstAt = 0;
  let timer = null;
  let checking = 0;
  let running = Promise.resolve();
  const disk = { checks: 0, last: '' };
  // The system's text of the disk's refusal that the last check found (null once a check finds the
  // disk taking writes).
  let refused = null;

  function plan(at) {
    clearTimeout(timer);
    timer = setTimeout(checkDisk, Math.max(0, at - Date.now()));
  }

  function written(key, quiet) {
    const now = Date.now();
    if (!burstAt) burstAt = now;
    unchecked.set(key, { quiet, tries: 0 });
    plan(Math.min(now + SETTLE_MS, burstAt + CHECK_WITHIN_MS));
  }

  // SHA-1 of the text's UTF-16 code units, little end first: what the engine's database holds.
  async function digestOf(text) {
    const bytes = new Uint8Array(text.length * 2);
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      bytes[2 * i] = c & 0xff;
      bytes[2 * i + 1] = c >> 8;
    }
    const d = new Uint8Array(await crypto.subtle.digest('SHA-1', bytes));
    return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
  }

  // Resolves when the check under way (or the last one) has ended.
  function checkDisk() {
    timer = null;
    if (checking) return running;
    burstAt = 0;
    const batch = new Map(unchecked);
    unchecked.clear();
    checking = batch.size;
    running = checkBatch(batch)
      .catch(() => {
        /* no check could be made (no digest in this page): nothing is known to be lost */
      })
      .finally(() => {
        checking = 0;
        // (writes made meanwhile have a timer of their own)
        if (unchecked.size && !timer) plan(Date.now() + AGAIN_MS);
      });
    return running;
  }

  // Checks the writes made so far at once (after the check under way): the message of a disk that
  // refuses them, or null.
  async function checkNow() {
    await running;
    if (unchecked.size) {
      clearTimeout(timer);
      await checkDisk();
    }
    return refused === null ? null : 'Could not save your changes: ' + refused;
  }

  async function checkBatch(batch) {
    const keys = [];
    const digests = [];
    let bytes = 0;
    for (const k of batch.keys()) {
      let v;
      try {
        v = localStorage.getItem(k);
      } catch (e) {
        v = null;
      }
      if (v === null) continue;
      keys.push(k);
      digests.push(await digestOf(v));
      bytes += v.length * 2;
    }
    if (!keys.length) return;
    const r = await invoke('check_page_storage', { keys, digests, bytes });
    // (a page whose storage the backend cannot read: a browser's)
    if (!r || !Array.isArray(r.missing)) return;
    disk.checks++;
    disk.last = !r.missing.length ? 'held' : r.refused ? 'refused' : 'pending';
    refused = r.missing.length && r.refused ? String(r.refused) : null;
    for (const k of r.missing) {
      const was = batch.get(k);
      // (written again meanwhile: that write is checked on its own)
      if (!was || unchecked.has(k)) continue;
      if (r.refused) failed(k, String(r.refused), was.quiet);
      else if (was.tries + 1 < AGAIN_TIMES) unchecked.set(k, { quiet: was.quiet, tries: was.tries + 1 });
      else uiLog('storage: ' + k + ' is not on the disk yet, two minutes after it was written');
    }
  }

  // Writes `text` under `key`; true when it reads back as written (or the page is held).
  function write(key, text, quiet) {
    if (held) return true;
    try {
      localStorage.setItem(key, text);
    } catch (e) {
      failed(key, e && e.name === 'QuotaExceededError' ? "the window's storage is full" : errText(e), quiet);
      return false;
    }
    let back;
    try {
      back = localStorage.getItem(key);
    } catch (e) {
      back = null;
    }
    if (back === text) {
      written(key, quiet);
      return true;
    }
    failed(key, "the window's storage did not keep them", quiet);
    return false;
  }

  return {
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
    // `quiet`: a failure is logged but not told (the message history: its failure would add a
    // message to every message).
    set(key, value, { quiet = false } = {}) {
      return write(key, String(JSON.stringify(value)), quiet);
    },
    // A stored text written back as it was kept (a restored copy).
    setText(key, text) {
      return write(key, String(text), false);
    },
    // From now until the page is reloaded nothing is written.
    hold() {
      held = true;
    },
    // The message of a write that failed in the current turn of the script, or null.
    failure() {
      return turnFailure;
    },
    // What the disk checks found: how many were made, the last one's finding ('held', 'pending'
    // or 'refused'), and how many writes wait for a check.
    diskState() {
      return { checks: disk.checks, last: disk.last, waiting: unchecked.size + checking };
    },
    // Whether the last disk check found the disk refusing writes; `checkNow` checks the writes
    // made so far at once and resolves with the message of a refusal, or null.
    diskRefused() {
      return refused !== null;
    },
    checkNow,
  };
})();

// The success message of a flow that has just stored its change (in the same turn of the script);
// the failure in its place when a write did not hold: the player is never told "Saved" for a lost
// change, whether or not the store's own message of the burst has just been shown. While the disk
// was last found refusing writes, the message waits for the check of this change.
function qmToastStored(msg) {
  const failure = store.failure();
  if (failure || !store.diskRefused()) {
    toast(failure || msg);
    return;
  }
  store.checkNow().then((f) => toast(f || msg), () => toast(msg));
}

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
