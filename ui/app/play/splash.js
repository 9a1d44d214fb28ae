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
    <div class="sp-track"><div id="spBar"></div></div>
    <div class="sp-btns" id="spBtns" hidden><button class="btn primary" id="spOpen">Open Quillmora</button>
    <button class="btn" id="spClose">Close</button></div>`;
  $('#titlebar').after(s);
  $('#spOpen', s).addEventListener('click', () => exitSplash());
  $('#spClose', s).addEventListener('click', () => invoke('exit_app'));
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

async function initSplash() {
  const id = await qmAsk('get_launch_arg');
  if (id === null || id === '') return;
  const inst = byId(id);
  if (!inst) {
    toast('That instance no longer exists');
    return qmShowAsLauncher();
  }
  const s = qmSplashBox();
  splashMode = true;
  document.body.classList.add('splash');
  s.hidden = false;
  $('#spName').textContent = inst.name;
  $('#spName').title = inst.name;
  const pic = $('#spPic');
  if (inst.img) pic.replaceChildren(qmIcon(inst, 'big'));
  else {
    const logo = el('img', 'sp-logo');
    logo.src = 'assets/logo.svg';
    logo.alt = '';
    logo.style.filter = 'hue-rotate(' + (Number(inst.hue) || 0) + 'deg)';
    pic.replaceChildren(logo);
  }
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
  return startGame(inst, join || null);
}

// What a later start handed to this copy (it holds the data folder): {} shows the window (the
// backend has brought it forward), {instance, account, join} starts that instance here as its
// shortcut's start screen would. A start screen becomes the launcher first.
async function qmTakeStartRequest(req) {
  if (!req || typeof req !== 'object') return;
  if (splashMode) exitSplash();
  if (typeof req.instance !== 'string' || !req.instance) return;
  const inst = byId(req.instance);
  if (!inst) return toast('That instance no longer exists');
  const join = qmShortcutJoin(req.join, req.joinRefused);
  // This start's account only: the launcher's later starts use the instance's own again.
  const acc = qmShortcutAccount(req.account);
  selectedId = inst.id;
  go('play');
  render();
  if (acc) window.qmLaunchAcc = acc;
  else delete window.qmLaunchAcc;
  try {
    await startGame(inst, join || null);
  } finally {
    if (window.qmLaunchAcc === acc) delete window.qmLaunchAcc;
  }
}

function exitSplash() {
  splashMode = false;
  document.body.classList.remove('splash');
  const s = $('#splash');
  if (s) s.hidden = true;
  qmAsk('set_window_mode', { splash: false });
  applySettings();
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
