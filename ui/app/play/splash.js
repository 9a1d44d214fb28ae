// The start screen of a shortcut start ("--launch <instance id>"): a small window that starts
// one instance, shows its progress, hides once the game runs and ends the program after it.
async function qmAsk(cmd, args) {
  try {
    const v = await invoke(cmd, args);
    return v === undefined ? null : v;
  } catch (e) {
    return null;
  }
}

function qmSplashBox() {
  let s = $('#splash');
  if (s) return s;
  s = el('div', 'sp-screen');
  s.id = 'splash';
  s.hidden = true;
  s.innerHTML = `<div id="spPic"></div><div id="spName"></div><div id="spText">Starting...</div>
    <div class="sp-track"><div id="spBar"></div></div><div id="spNote" hidden></div>
    <div class="sp-btns" id="spBtns" hidden><button class="btn primary" id="spOpen">Open Quillmora</button>
    <button class="btn" id="spClose">Close</button></div>`;
  $('#titlebar').after(s);
  $('#spOpen', s).addEventListener('click', () => exitSplash());
  $('#spClose', s).addEventListener('click', () => qmQuit());
  return s;
}

// A failed start on the start screen: the error (a long one ends in an ellipsis and shows whole as
// the tooltip), the buttons and an empty bar.
function qmSplashFailed(msg) {
  const t = $('#spText');
  t.textContent = msg;
  t.title = msg;
  t.classList.add('sp-error');
  $('#spBtns').hidden = false;
  $('#spBar').style.width = '0%';
}

// The shortcut's account for this start, when the pages know it; else the message and none.
function qmShortcutAccount(acc) {
  if (typeof acc !== 'string' || !acc) return null;
  if (accounts.some((a) => a && a.id === acc)) return acc;
  toast('The account of this shortcut was removed. Using the default one');
  return null;
}

// A join address the rule refuses (here, or already where the start was read: `refused`) starts
// the game without joining, and says so.
function qmShortcutJoin(asked, refused) {
  const join = typeof asked === 'string' && asked ? qmJoinedAddress(asked) : '';
  if (refused === true || (typeof asked === 'string' && asked && !join)) {
    toast('The server address of this shortcut is not valid. Not joining');
  }
  return join;
}

// A shortcut start's window stays hidden until its page shows it: as the start screen once that
// is drawn, else as the launcher.
async function qmShowAsLauncher() {
  await qmAsk('set_window_mode', { splash: false });
  qmAsk('show_window');
}

// The start screen shows one start: its instance's picture and name, "Starting..." and an empty bar.
function qmSplashDraw(inst) {
  const s = qmSplashBox();
  s.hidden = false;
  qmSplashOn = inst.id;
  $('#spName').textContent = inst.name;
  $('#spName').title = inst.name;
  const t = $('#spText');
  t.textContent = 'Starting...';
  t.title = '';
  t.classList.remove('sp-error');
  $('#spBtns').hidden = true;
  $('#spBar').style.width = '0%';
  const pic = $('#spPic');
  if (inst.img) pic.replaceChildren(qmIcon(inst, 'big'));
  else {
    const logo = el('img', 'sp-logo');
    logo.src = 'assets/logo.svg';
    logo.alt = '';
    logo.style.filter = 'hue-rotate(' + (Number(inst.hue) || 0) + 'deg)';
    pic.replaceChildren(logo);
  }
}

async function initSplash() {
  const id = await qmAsk('get_launch_arg');
  if (id === null || id === '') return;
  const inst = byId(id);
  if (!inst) {
    toast('That instance no longer exists');
    return qmShowAsLauncher();
  }
  splashMode = true;
  document.body.classList.add('splash');
  qmSplashDraw(inst);
  qmWindowZoom(1);
  await qmAsk('set_window_mode', { splash: true });
  qmAsk('show_window');
  const join = qmShortcutJoin(await qmAsk('get_launch_join'), await qmAsk('get_join_refused'));
  if (join) $('#spText').textContent = 'Joining ' + join + '...';
  const acc = qmShortcutAccount(await qmAsk('get_launch_account'));
  if (acc) window.qmLaunchAcc = acc;
  selectedId = inst.id;
  // (the start uses blocks of the later page scripts, the accounts among them: it waits until
  // every script of the page has run)
  if (document.readyState === 'loading') await new Promise((r) => document.addEventListener('DOMContentLoaded', r, { once: true }));
  render();
  return qmCarryStart(inst, join || null, undefined, true);
}

// Later starts hand this copy their requests (it owns the data folder), and each is carried out as
// its own start would have been: a shortcut's game starts with its account and server, once the
// start under way has passed its preparation; a second start of an instance that is starting or
// running starts no second game and says so. A start screen keeps its mode for its own game, and
// shows each shortcut start in turn. The games started for shortcuts are kept to their end: the
// copy outlives a closed window until they have ended, been recorded and run their post-exit
// commands.
const qmWaiting = []; // shortcut starts waiting for the start under way: {inst, join, acc}
const qmHeld = new Set(); // instances whose game runs for a shortcut start
let qmCarrying = null; // the instance of the shortcut start under way
let qmCarryingOwn = false; // it is the start screen's own start, which a closed window ends
let qmClosed = false; // the player closed the window while shortcut starts were carried
let qmSplashOn = null; // the instance the start screen shows
let qmKeepAsked = false;

// Whether a shortcut start waits, is under way or has its game running.
function qmCarries() {
  return qmWaiting.length > 0 || (qmCarrying !== null && !qmCarryingOwn) || [...qmHeld].some((id) => running.has(id));
}

// The backend hides the window instead of closing it while shortcut starts are carried; once they
// are done, a closed window ends the program.
function qmKeepUp() {
  const on = qmCarries();
  if (on !== qmKeepAsked) {
    qmKeepAsked = on;
    qmAsk('keep_running', { on });
  }
  if (!on && qmClosed) invoke('exit_app');
}

// Ends the program (the start screen's Close, quit after a game), or, while shortcut starts are
// still carried, hides the window and ends once they are done.
function qmQuit() {
  if (!qmCarries()) return invoke('exit_app');
  qmClosed = true;
  qmAsk('hide_window');
}

// The window was shown again (a later start, an archive handed over): it no longer ends with the
// shortcut starts' games.
function qmWindowBack() {
  qmClosed = false;
}

// What waits, on the start screen or in the launch panel.
function qmPaintWaiting() {
  const text = qmWaiting.length ? 'Waiting to start: ' + qmWaiting.map((w) => w.inst.name).join(', ') : '';
  for (const box of [$('#spNote'), $('.lp-wait')]) {
    if (!box) continue;
    box.textContent = text;
    box.hidden = !text;
  }
}

// A note on the start screen that the start screen shows for a moment: hidden again after 4 s
// when it was hidden over a running game.
function qmSplashNote(msg) {
  const note = $('#spNote');
  if (!note) return;
  note.textContent = msg;
  note.hidden = false;
  setTimeout(() => {
    if (note.textContent !== msg) return;
    qmPaintWaiting();
    if (splashMode && qmSplashOn && running.has(qmSplashOn) && !launching && qmCarrying === null) invoke('hide_window');
  }, 4000);
}

// One shortcut start, carried to its game: on the start screen as its own, else in the launcher.
// `acc` is the shortcut's account for this start alone (undefined: the account already chosen).
async function qmCarryStart(inst, join, acc, own = false) {
  qmCarrying = inst.id;
  qmCarryingOwn = own;
  qmKeepUp();
  const before = window.qmLaunchAcc;
  if (acc !== undefined) {
    if (acc) window.qmLaunchAcc = acc;
    else delete window.qmLaunchAcc;
  }
  try {
    await startGame(inst, join);
  } catch (e) {
    uiLog('shortcut start failed: ' + errText(e));
  } finally {
    if (acc !== undefined) {
      if (before) window.qmLaunchAcc = before;
      else delete window.qmLaunchAcc;
    }
    qmCarrying = null;
    qmCarryingOwn = false;
  }
  if (running.has(inst.id)) qmHeld.add(inst.id);
  else if (qmClosed && !own) {
    // A start that failed while the window was closed: its own start screen would show the error.
    qmClosed = false;
    invoke('show_window');
  }
  qmKeepUp();
  setTimeout(qmNextWaiting, 0);
}

// Starts the next waiting shortcut start once nothing is being started.
function qmNextWaiting() {
  if (launching || qmCarrying !== null || !qmWaiting.length) return;
  const next = qmWaiting.shift();
  qmPaintWaiting();
  if (running.has(next.inst.id)) return qmSecondStart(next.inst);
  if (splashMode) {
    qmSplashDraw(next.inst);
    if (next.join) $('#spText').textContent = 'Joining ' + next.join + '...';
    if (!qmClosed) invoke('show_window');
  } else {
    selectedId = next.inst.id;
    go('play');
    render();
  }
  qmCarryStart(next.inst, next.join || null, next.acc);
}

// A start of an instance that is starting or running: no second game; the console of a running
// one in the launcher, and the player told.
function qmSecondStart(inst) {
  const msg = running.has(inst.id) ? 'This instance is already running' : 'This instance is already starting';
  if (splashMode) return qmSplashNote(msg);
  toast(msg);
  if (running.has(inst.id)) openConsole(inst);
}

// What a later start handed to this copy (it holds the data folder); the backend has brought the
// window forward. {} is a plain start: the launcher (a start screen becomes it, and its own game
// goes on and is kept). {instance, account, join} starts that instance as its shortcut's start
// would; {unknown: true} named an id no instance can have.
async function qmTakeStartRequest(req) {
  if (!req || typeof req !== 'object') return;
  qmWindowBack();
  if (req.unknown === true) return splashMode ? qmSplashNote('That instance no longer exists') : toast('That instance no longer exists');
  if (typeof req.instance !== 'string' || !req.instance) {
    if (splashMode) exitSplash();
    return;
  }
  const inst = byId(req.instance);
  if (!inst) return splashMode ? qmSplashNote('That instance no longer exists') : toast('That instance no longer exists');
  if (running.has(inst.id) || launching === inst.id || qmCarrying === inst.id || qmWaiting.some((w) => w.inst.id === inst.id)) {
    return qmSecondStart(inst);
  }
  const start = { inst, join: qmShortcutJoin(req.join, req.joinRefused), acc: qmShortcutAccount(req.account) || null };
  qmWaiting.push(start);
  qmKeepUp();
  if (launching || qmCarrying !== null) {
    qmPaintWaiting();
    if (!splashMode) toast('Waiting to start: ' + inst.name);
  }
  qmNextWaiting();
}

// The window was closed while shortcut starts were carried: it is hidden, and the program ends once
// they are done. A start of the launcher's own under way ends as it would with the program.
listen('window-closed', () => {
  qmClosed = true;
  if (launching && (qmCarrying === null || qmCarryingOwn)) qmCancelStart(byId(launching) || { id: launching });
  qmKeepUp();
});

function exitSplash() {
  splashMode = false;
  document.body.classList.remove('splash');
  const s = $('#splash');
  if (s) s.hidden = true;
  qmAsk('set_window_mode', { splash: false });
  applySettings();
  qmPaintWaiting();
}

// Games that still run from before a reload of the pages (or from another window of this
// program) count as running, so Play offers their console instead of a second start.
async function qmAskRunning() {
  try {
    const ids = await invoke('running_instances');
    if (!Array.isArray(ids)) return;
    for (const id of ids) if (typeof id === 'string') running.add(id);
    if (ids.length) render();
  } catch (e) {
    /* a failure leaves the set as it is */
  }
}

qmSafe('start screen', () => {
  qmAskRunning();
  initSplash().catch((e) => {
    uiLog('start screen failed: ' + errText(e));
    qmShowAsLauncher();
  });
});
