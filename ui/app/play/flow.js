// The Play page's launch flow: the start of a game with its progress, the running state, Stop,
// the end of a game (play time, crash) and the safety net for a missed end.
const startedAt = new Map();
let readyKeys = new Set(store.get('qm.ready', []) || []);

function qmReadyKey(inst) {
  return inst.version + '|' + inst.loader;
}
function needsDownload(inst) {
  return !readyKeys.has(qmReadyKey(inst)) || (Array.isArray(inst.pending) && inst.pending.length > 0);
}

// The account of a start: the shortcut's, else the instance's, else the active one.
function qmLaunchAccount(inst) {
  const find = (id) => (id ? accounts.find((a) => a && a.id === id) : null);
  return find(window.qmLaunchAcc) || find(inst.accId) || find(activeAcc) || null;
}

// Sign-in data; without the accounts pages an offline identity of the stored name or "Steve".
async function qmAuthOf(inst) {
  const acc = qmLaunchAccount(inst);
  if (typeof authFor === 'function') return authFor(acc);
  const name = acc && typeof acc.name === 'string' && acc.name ? acc.name : 'Steve';
  return { username: name, uuid: await invoke('offline_uuid', { name }), accessToken: null, userType: 'legacy' };
}

// The launch panel under the instance block: step row, bar, text, timer and Stop.
function qmPanel() {
  let p = $('#launchPanel');
  if (p) return p;
  const box = $('#playInst');
  if (!box) return null;
  p = el('div', 'launch-panel');
  p.id = 'launchPanel';
  p.hidden = true;
  p.innerHTML = `<div class="lp-steps"></div><div class="lp-track"><div class="lp-bar"></div></div>
    <div class="lp-line"><span class="lp-text"></span><span class="lp-timer"></span>
    <button class="btn danger small" id="stopGameBtn" hidden>Stop game</button></div><div class="lp-wait muted small" hidden></div>`;
  box.appendChild(p);
  const steps = $('.lp-steps', p);
  STEP_NAMES.forEach((n, k) => {
    const s = el('div', 'lp-step');
    s.append(el('i', '', String(k + 1)), el('span', '', n));
    steps.appendChild(s);
  });
  $('#stopGameBtn').addEventListener('click', () => {
    // A start under way is the one Stop ends, whichever instance is selected meanwhile.
    if (launching) return qmCancelStart(byId(launching) || { id: launching });
    const inst = current();
    if (!inst) return;
    qmAskStop(inst);
  });
  // The Console button beside Play.
  const con = el('button', 'btn', 'Console');
  con.id = 'consoleBtn';
  con.title = 'Game console and logs';
  con.addEventListener('click', () => openConsole(current()));
  $('#playBtn').after(con);
  // The play button: the console of a running instance, else a start.
  const old = $('#playBtn');
  const btn = old.cloneNode(true);
  old.replaceWith(btn);
  btn.innerHTML = '<span class="pb-label">START</span><span class="pb-prog"><i></i></span>';
  // Play and the buttons beside it stay together: on a narrow window they wrap as one row.
  const actions = el('div', 'pi-actions');
  btn.before(actions);
  actions.append(btn, con);
  btn.addEventListener('click', () => {
    const inst = current();
    if (inst && running.has(inst.id)) openConsole(inst);
    else play();
  });
  return p;
}

async function qmAskStop(inst) {
  const yes = await confirmBox({ title: 'Stop the game?', text: 'Unsaved progress in the world may be lost.', ok: 'Stop' });
  if (!yes) return;
  stopping.add(inst.id);
  Promise.resolve(invoke('kill_game', { instanceId: inst.id })).catch((e) => toast(errText(e)));
}

// Stop while a start is under way: the page ends its own steps, the backend its preparation. A
// cancel is a request of its own that reaches only the start this page made, never a game (one
// that another copy of the launcher runs stays untouched); it is sent only once `launch_game` was
// asked for, and again at each progress report of it until the start ends, so a cancel that came
// before the backend took the start still reaches it. Nothing counts as stopped until a game
// really ran: a start that was cancelled reports that, and a Stop that came once the backend had
// started the game asks the game's own Stop question.
const qmCancelled = new Set();
let qmCancelBackend = null;
function qmCancelStart(inst) {
  if (launching !== inst.id || qmCancelled.has(inst.id)) return;
  qmCancelled.add(inst.id);
  const b = $('#stopGameBtn');
  if (b) b.disabled = true;
  $('.lp-text').textContent = 'Stopping the start...';
  if (qmCancelBackend) qmCancelBackend();
}

function paintPanel(stage, percent, text, cls) {
  const p = qmPanel();
  if (!p) return;
  p.hidden = false;
  p.className = 'launch-panel' + (cls ? ' ' + cls : '');
  const at = STEP_OF(stage);
  $$('.lp-step', p).forEach((s, k) => {
    const done = k < at || cls === 'ok';
    s.className = 'lp-step' + (done ? ' done' : k === at ? ' cur' : '');
    $('i', s).textContent = done ? '✓' : String(k + 1);
  });
  $('.lp-bar', p).style.width = Math.max(2, percent) + '%';
  $('.lp-text', p).textContent = text || '';
  $('.lp-timer', p).textContent = '';
  // While a start is under way its Stop stays, so a start that hangs can always be ended (the
  // start screen has buttons of its own).
  const preparing = !!launching && !splashMode && stage !== 'started';
  const stop = $('#stopGameBtn');
  stop.hidden = !preparing;
  stop.disabled = preparing && qmCancelled.has(launching);
  stop.textContent = preparing ? 'Stop' : 'Stop game';
}

function paintRunning(inst) {
  paintPanel('started', 100, inst.name + ' is running', 'ok');
  $('#stopGameBtn').hidden = false;
  qmTick();
}

function hidePanel() {
  const p = qmPanel();
  if (p) p.hidden = true;
}

function qmPlayButton(percent, label, on) {
  const b = $('#playBtn');
  if (!b || !$('.pb-label', b)) return;
  $('.pb-label', b).textContent = label;
  $('.pb-prog i', b).style.width = percent + '%';
  b.classList.toggle('running', !!on);
}

function updatePlayButton() {
  if (launching || !qmPanel()) return;
  const inst = current();
  const on = !!inst && running.has(inst.id);
  qmPlayButton(on ? 100 : 0, !inst ? 'PLAY' : on ? 'RUNNING' : needsDownload(inst) ? 'DOWNLOAD' : 'START', on);
  const pend = inst && Array.isArray(inst.pending) ? inst.pending.length : 0;
  const status = !inst
    ? 'Create an instance'
    : on
      ? 'Playing now'
      : pend
        ? pend + ' mods will install on play'
        : needsDownload(inst)
          ? 'First launch downloads the game'
          : 'Ready to launch';
  const st = $('#piStatus');
  // While a game runs the playing timer owns the status line.
  const playing = qmPlayingText();
  if (st) st.textContent = playing || status;
  if (on) paintRunning(inst);
  else if (inst && qmFailed && qmFailed.id === inst.id) paintPanel('mods', 100, qmFailed.msg, qmFailed.cls);
  else hidePanel();
}

function updateTotals() {
  const sum = instances.reduce((n, r) => n + (Number(r.playtime) || 0), 0);
  let t = $('#playTotals');
  if (!t) {
    const head = $('#page-play .page-head');
    if (!head) return;
    // The hero line: what to do, the switcher key, and the total play time.
    const line = el('div', 'muted small play-hero-line');
    line.append(el('span', '', 'Pick an instance and hit play. '), el('span', 'kbd-hint', 'Ctrl+K opens the quick switcher.'), ' ');
    t = el('span');
    t.id = 'playTotals';
    line.appendChild(t);
    head.after(line);
  }
  t.textContent = sum ? 'Total playtime: ' + qmPlayTime(sum) + '.' : '';
}

function qmTick() {
  const inst = current();
  const t = $('.lp-timer');
  if (!t || !inst || launching || !running.has(inst.id) || !startedAt.has(inst.id)) return;
  t.textContent = fmtClock(Date.now() - startedAt.get(inst.id));
}
setInterval(qmTick, 1000);

function play() {
  const inst = current();
  if (!inst) return toast('Create an instance first');
  return startGame(inst);
}

// The mod-list entries of the companion mods (file, slug, title), kept here for the Play step and
// the companion block alike.
const QM_MOD_BADGE = ['quillmora-badge.jar', 'quillmora-badge', 'Quillmora Badge (logo in the TAB list)'];
const QM_MOD_LEGACY = ['quillmora-master-121.jar', 'quillmora-master-121', 'Quillmora Master (in-game client, 1.21)'];
const QM_MOD_MASTER = ['quillmora-master.jar', 'quillmora-master', 'Quillmora Master (in-game client)'];

// Adds a companion mod's list entry when none has its file; whether it was new.
function qmAddBundled(inst, [file, slug, title]) {
  if (!Array.isArray(inst.mods)) inst.mods = [];
  if (inst.mods.some((m) => m && m.file === file)) return false;
  inst.mods.push({ project: 'local:' + file, slug, title, icon: '', file, version: 'bundled', vid: '', type: 'mod', disabled: false });
  return true;
}

// Whether an install of a companion client wrote its jar: true (legacy) or null (master), or
// {written: true, skipped: [texts]} when a step after the jar (the theme, options.txt) was left out;
// false when the player switched the mod off, or {written: false, skipped: [text]} when the
// instance's mods folder, or the jar's own name, holds a link or something else of the player's
// (nothing written, the game starts without the client).
// Each skipped step goes to the log under `label` and, with `show`, to a toast (during a start of
// `inst`, to that start's one message of what it left: qmLeftAtPlay).
function qmClientWritten(reply, label, show = false, inst = null) {
  if (reply && typeof reply === 'object' && typeof reply.written === 'boolean') {
    for (const why of Array.isArray(reply.skipped) ? reply.skipped : []) {
      uiLog(label + ': ' + why);
      if (show && !qmLeftAtPlay(inst, why)) toast(String(why));
    }
    return reply.written;
  }
  return reply === true || reply === null;
}

// Whether an install reply says the client was skipped (its mods folder a link or a file).
function qmClientSkipped(reply) {
  return !!reply && typeof reply === 'object' && reply.written === false;
}

// What the mod steps of the start under way left as it is ({inst, texts}), or null: a folder or file
// the player linked, which a job adds to but never replaces or removes through (the companion
// mods, an update replacing an old jar). One start names it once, in one message.
let qmPlayLeft = null;

// Notes why a step of the start of `inst` left something as it is, for that start's one message;
// false when no start of `inst` is collecting (the caller then names it itself).
function qmLeftAtPlay(inst, why) {
  if (!inst || !qmPlayLeft || qmPlayLeft.inst.id !== inst.id) return false;
  qmPlayLeft.texts.add(String(why));
  return true;
}

// The start's one message of what its mod steps left, when there is any; collecting ends.
function qmShowLeftAtPlay() {
  const left = qmPlayLeft;
  qmPlayLeft = null;
  if (left && left.texts.size) toast(left.inst.name + ': ' + [...left.texts].join('; '));
}

// The last failed or cancelled start, shown in the launch panel until that instance starts again.
let qmFailed = null;
const QM_CANCELLED = 'The start was cancelled';

function startGame(inst, join = null) {
  return qmStartInner(inst, join);
}

// A start that does not begin: the message, and on the start screen its text and buttons (the
// start screen never opens the console).
function qmStartRefused(msg) {
  if (splashMode) qmSplashFailed(msg);
  toast(msg);
}

async function qmStartBase(inst, join = null) {
  if (running.has(inst.id)) return splashMode ? qmStartRefused('This instance is already running') : openConsole(inst);
  // Whatever brought the address (a saved server, a preset, the history, a shortcut), the game
  // gets only one the server rule takes.
  if (join !== null && join !== '') {
    join = qmServerAddress(join);
    if (!qmServerAddressOk(join)) return qmStartRefused('Invalid server address');
  }
  if (launching) return qmStartRefused('Another launch is still in progress');
  launching = inst.id;
  qmFailed = null;
  qmCancelled.delete(inst.id);
  const cancelled = () => qmCancelled.has(inst.id);
  const stopIfCancelled = () => {
    if (cancelled()) throw new Error(QM_CANCELLED);
  };
  let launchAsked = false;
  const cancelBackend = () => {
    if (launchAsked && cancelled()) Promise.resolve(invoke('cancel_launch', { instanceId: inst.id })).catch(() => {});
  };
  qmCancelBackend = cancelBackend;
  const btn = $('#playBtn');
  if (btn) btn.classList.add('busy');
  const paint = (percent, text, stage = 'mods') => {
    if (!Number.isFinite(percent)) percent = 0;
    qmPlayButton(percent, percent >= 100 ? 'RUNNING' : Math.round(percent) + '%', false);
    paintPanel(stage, percent, text, '');
    // A report of the backend's start after Stop: the start there is taken, and is told again.
    if (stage !== 'started') cancelBackend();
    // Stop while preparing; not on the start screen, which has its own buttons.
    if (!splashMode && stage !== 'started' && current() && current().id === inst.id) {
      const stop = $('#stopGameBtn');
      stop.hidden = false;
      stop.textContent = 'Stop';
      stop.disabled = cancelled();
      if (cancelled()) $('.lp-text').textContent = 'Stopping the start...';
    }
    if (splashMode) {
      const bar = $('#spBar');
      if (bar) bar.style.width = percent + '%';
      const t = $('#spText');
      if (t) t.textContent = text;
    }
  };
  progressCb = paint;
  qmPlayLeft = { inst, texts: new Set() };
  try {
    // Companion mods and pending installs, where those blocks exist. First away with the jars made
    // for another game version or loader: the mod loader would refuse to start the game. A mod the
    // player has keeps its entry and gets the build that fits, where there is one.
    if (typeof qmPruneCompanion === 'function') {
      try {
        if (await qmPruneCompanion(inst)) persist();
      } catch (e) {
        // (the start goes on; the player hears what was left)
        uiLog('companion mods: ' + errText(e));
        if (!qmLeftAtPlay(inst, errText(e))) toast(errText(e));
      }
    }
    if (typeof qmBadgeVariant === 'function') {
      const variant = qmBadgeVariant(inst);
      if (variant) {
        paint(2, 'Adding the Quillmora logo mod', 'mods');
        try {
          if ((await invoke('install_badge_mod', { instanceId: inst.id, variant })) === true)
            qmAddBundled(inst, QM_MOD_BADGE);
        } catch (e) {
          uiLog('badge mod: ' + errText(e));
        }
      }
    }
    // The legacy in-game client (1.21 Fabric builds), where the companion block names one.
    if (typeof qmLegacyVariant === 'function') {
      const lv = qmLegacyVariant(inst);
      const mods = Array.isArray(inst.mods) ? inst.mods : [];
      const have = mods.find((m) => m && (m.file === 'quillmora-master-121.jar' || m.file === 'quillmora-master-121.jar.disabled'));
      const wanted = have || (S.masterEverywhere !== false && !inst.noMaster);
      if (lv && String(inst.loader).toLowerCase() === 'fabric' && !(have && have.disabled) && wanted) {
        try {
          const theme = typeof qmMasterTheme === 'function' ? qmMasterTheme(inst) : undefined;
          const r = await invoke('install_master_legacy', { instanceId: inst.id, variant: lv, theme });
          if (qmClientWritten(r, 'master 1.21', true, inst) && !have) qmAddBundled(inst, QM_MOD_LEGACY);
        } catch (e) {
          uiLog('master 1.21: ' + errText(e));
        }
      }
    }
    // The built-in Master instance gets the client even when switched off, but only on a version it serves.
    const builtInMaster = inst.official === 'master' && (typeof qmMasterServes !== 'function' || qmMasterServes(inst.version));
    if (builtInMaster || (typeof qmWantsMaster === 'function' && qmWantsMaster(inst))) {
      stopIfCancelled();
      paint(2, 'Installing the Quillmora Master mod', 'mods');
      const theme = typeof qmMasterTheme === 'function' ? qmMasterTheme(inst) : undefined;
      // false: the player switched the client off in this instance, and no file was written. What
      // the player linked or put in the way (the mods or config folder, the client's jar) never
      // stops the start: the game starts without that step, and the player is told why.
      const r = await invoke('install_master_mod', { instanceId: inst.id, theme });
      if (r === undefined || qmClientWritten(r, 'master', true, inst)) qmAddBundled(inst, QM_MOD_MASTER);
    }
    stopIfCancelled();
    if (Array.isArray(inst.pending) && inst.pending.length) {
      paint(2, 'Installing mods', 'mods');
      // What the player asked for is added, into a linked mods folder too; a job of the start
      // replaces nothing there.
      await installPending(inst, (d, t) => paint(2 + (d / t) * 2, 'Installing mods ' + d + '/' + t, 'mods'), true);
    }
    if (S.autoUpdate && Array.isArray(inst.mods) && inst.mods.length) {
      paint(3, 'Updating mods', 'mods');
      try {
        await updateAll(inst, undefined, true);
      } catch (e) {
        /* a failed update does not stop the start */
      }
    }
    qmShowLeftAtPlay();
    stopIfCancelled();
    paint(4, 'Signing in', 'signin');
    const auth = await qmAuthOf(inst);
    stopIfCancelled();
    launchAsked = true;
    await invoke('launch_game', { params: qmLaunchParams(inst, S, auth, join) });
    // Stop came after the backend had started the game (its cancel found no start left): the game
    // runs, and ending it is the confirmed Stop.
    const startedAnyway = cancelled();
    running.add(inst.id);
    // A console open on this instance follows the new log from its start.
    if (conInst && conInst.id === inst.id) qmConRestart();
    startedAt.set(inst.id, Date.now());
    inst.last = Date.now();
    readyKeys.add(qmReadyKey(inst));
    store.set('qm.ready', [...readyKeys]);
    render();
    paint(100, 'Running', 'started');
    paintRunning(inst);
    if (startedAnyway) {
      // The question stays in view: no console over it, the window not minimised.
      qmAskStop(inst);
    } else {
      if (S.consoleOnLaunch && !splashMode) openConsole(inst);
      if (splashMode) {
        const t = $('#spText');
        if (t) t.textContent = 'Game is starting - this window will hide';
        // Hidden only while the start screen is still up, shows this start and the game still runs:
        // a game that ended in the meantime has brought the window back or ended the program, and
        // a shortcut start that waited for this one shows its own start.
        setTimeout(() => {
          if (splashMode && running.has(inst.id) && qmSplashOn === inst.id && !launching) invoke('hide_window');
        }, 4000);
      } else if (S.closeOnPlay) invoke('win_minimize');
    }
  } catch (e) {
    const stopped = cancelled();
    const msg = stopped ? QM_CANCELLED : errText(e);
    if (splashMode) qmSplashFailed(msg);
    toast(msg);
    qmFailed = { id: inst.id, msg, cls: stopped ? '' : 'bad' };
    paintPanel('mods', 100, msg, qmFailed.cls);
  } finally {
    // A start that ended before its mod steps were done still names what they left.
    if (qmPlayLeft && qmPlayLeft.inst === inst) qmShowLeftAtPlay();
    qmCancelled.delete(inst.id);
    if (qmCancelBackend === cancelBackend) qmCancelBackend = null;
    launching = null;
    progressCb = null;
    if (btn) btn.classList.remove('busy');
    updatePlayButton();
    // A shortcut start that waited for this one goes next.
    setTimeout(qmNextWaiting, 0);
  }
}

function onGameExit({ instanceId, code, seconds }) {
  if (!running.has(instanceId)) return;
  running.delete(instanceId);
  startedAt.delete(instanceId);
  const inst = byId(instanceId);
  if (inst) {
    inst.playtime = (Number(inst.playtime) || 0) + (Number(seconds) || 0);
    persist();
  }
  const killed = stopping.delete(instanceId);
  const crashed = code !== 0 && !killed;
  qmHeld.delete(instanceId);
  render();
  if (splashMode && !crashed) {
    // The start screen ends with its game, once no other shortcut start is carried and no failed
    // one waits for the player's answer.
    if (!qmCarries() && $('#spBtns').hidden) invoke('exit_app');
    else qmKeepUp();
    return;
  }
  if (S.restoreOnExit || crashed) invoke('show_window');
  if (splashMode) exitSplash();
  if (crashed) {
    toast((inst ? inst.name : 'The game') + ' stopped unexpectedly');
    if (S.crashConsole && inst) openConsole(inst);
  }
  // A window closed while shortcut starts' games ran ends the program with the last of them.
  qmKeepUp();
}

listen('launch-progress', (e) => {
  const p = (e && e.payload) || e || {};
  if (progressCb) progressCb(qmStagePercent(p.stage, p.done, p.total), p.text, p.stage);
});
listen('game-exit', (e) => onGameExit((e && e.payload) || e || {}));
// What the start left out and why (a linked logs folder that leads nowhere: no launcher log), as text.
listen('launch-notice', (e) => {
  const p = (e && e.payload) || e || {};
  if (!p.text) return;
  uiLog('launch: ' + String(p.text));
  toast(String(p.text));
});

// The innermost start, right around the base: the automatic world backup wraps this one, so
// that the questions of the outer wrappers (daily limit, memory) come before any backup.
let qmStartInner = qmStartBase;

// Safety net: a game the registry no longer lists has ended even when its event was missed.
setInterval(async () => {
  if (!running.size || launching) return;
  try {
    const live = new Set((await invoke('running_instances')) || []);
    for (const id of [...running]) {
      if (live.has(id)) continue;
      const rec = await invoke('take_exit', { instanceId: id });
      const start = startedAt.get(id);
      onGameExit({
        instanceId: id,
        code: rec && rec.code !== null && rec.code !== undefined ? rec.code : 0,
        seconds: rec ? rec.seconds : start ? Math.round((Date.now() - start) / 1000) : 0,
      });
    }
  } catch (e) {
    /* the next pass tries again */
  }
}, 2500);

// The Play page redraws with the instances.
render = (function (inner) {
  return function () {
    const r = inner.apply(this, arguments);
    qmPanel();
    updatePlayButton();
    updateTotals();
    return r;
  };
})(render);

// Memory warning: ask before a start that gives the game more than three quarters of this PC.
let qmSysMb = 0;
Promise.resolve()
  .then(() => invoke('system_info'))
  .then((r) => {
    qmSysMb = (r && Number(r.totalMb)) || 0;
  })
  .catch(() => {});
startGame = (function (inner) {
  return async function (inst, join = null) {
    if (qmSysMb > 0 && inst && !running.has(inst.id) && !splashMode && Number(inst.ram) * 1024 > qmSysMb * 0.75) {
      const rec = typeof qmRecommendRam === 'function' ? qmRecommendRam(inst, qmSysMb) : Math.max(2, Math.floor(qmSysMb / 2048));
      const yes = await confirmBox({
        title: 'Not enough memory?',
        text: inst.name + ' is set to ' + inst.ram + ' GB but this PC only has ' + Math.round(qmSysMb / 1024) +
          ' GB in total. The game may crash or slow everything down. Start anyway? (Recommended: ' + rec + ' GB)',
        ok: 'Start anyway',
      });
      if (!yes) return;
    }
    return inner.apply(this, arguments);
  };
})(startGame);
