// The game console: the launcher log of one instance, live while the game runs, with levels,
// search, error jumps, copies, the crash help and the mods named in the errors.
let conInst = null;
let conOffset = null;
let conText = '';
let conTimer = null;
const qmCon = {
  lines: [],
  base: 0,
  partial: '',
  errs: 0,
  warns: 0,
  search: '',
  level: 'all',
  paused: false,
  clear: 0,
  rendered: 0,
  sig: null,
  errIdx: -1,
  // The launcher's header line of the log (the Java command), when the text read holds it: it is
  // not game output, so the crash help and the suspect search leave it out.
  head: '',
  gen: 0,
};
const QM_CON_MAX_LINES = 6000;
// The ids of the instances whose last game did not end normally: an exit code other than 0 that no
// Stop of the player's caused. Stored, so that the crash help still holds after a restart.
const QM_CON_CRASHED = 'qm.crashed';
// The line the game writes when it saved a crash report.
const QM_CRASH_REPORT = /Crash report saved to|---- Minecraft Crash Report ----/;
let qmConCfg = Object.assign({ wrap: true, auto: true, font: 12 }, store.get('qm.con', {}) || {});

function qmConsoleModal() {
  let m = $('#consoleModal');
  if (m) return m;
  m = el('div', 'modal');
  m.id = 'consoleModal';
  m.hidden = true;
  m.innerHTML = `<div class="box console-box">
    <div class="con-head"><h3 id="conTitle"></h3><span id="conState" class="muted small"></span><div class="grow"></div>
      <button class="btn small" data-con="copy">Copy</button><button class="btn small" data-con="share" id="conShare">Share log</button>
      <button class="btn small danger" data-con="stop">Stop game</button><button class="btn small" data-con="close">Close</button></div>
    <div class="con-tools"><input type="search" id="conSearch" placeholder="Search the log (Ctrl+F)" autocomplete="off">
      <span class="seg"><button class="chip on" data-lvl="all">All</button><button class="chip" data-lvl="warn">Warnings</button>
      <button class="chip" data-lvl="err">Errors</button></span>
      <button class="chip" data-con="wrap">Wrap</button><button class="chip" data-con="auto">Auto-scroll</button>
      <button class="chip" data-con="pause">Pause</button><button class="chip" data-con="font-">A-</button>
      <button class="chip" data-con="font+">A+</button><button class="chip" data-con="up">&uarr; Error</button>
      <button class="chip" data-con="down">&darr; Error</button><button class="chip" data-con="clear">Clear view</button>
      <button class="chip" data-con="copyErr">Copy errors</button><button class="chip" data-con="folder">Instance folder</button>
      <span id="conStats" class="muted small"></span></div>
    <div id="conNotice" class="con-notice" hidden></div>
    <pre id="conOut" class="con-out"></pre></div>`;
  document.body.appendChild(m);
  m.addEventListener('mousedown', (e) => {
    if (e.target === m) closeConsole();
  });
  m.addEventListener('click', (e) => {
    const lvl = e.target.closest('[data-lvl]');
    if (lvl) {
      qmCon.level = lvl.dataset.lvl;
      for (const b of $$('[data-lvl]', m)) b.classList.toggle('on', b === lvl);
      return renderConsole();
    }
    const b = e.target.closest('[data-con]');
    if (b) qmConAction(b.dataset.con);
  });
  $('#conSearch', m).addEventListener('input', (e) => {
    qmCon.search = e.target.value.trim().toLowerCase();
    renderConsole();
  });
  document.addEventListener('keydown', (e) => {
    if (m.hidden || !e.ctrlKey || e.key.toLowerCase() !== 'f') return;
    e.preventDefault();
    $('#conSearch').focus();
    $('#conSearch').select();
  });
  return m;
}

function qmConApply() {
  const out = $('#conOut');
  out.classList.toggle('wrap', !!qmConCfg.wrap);
  out.style.fontSize = qmConCfg.font + 'px';
  $('[data-con="wrap"]').classList.toggle('on', !!qmConCfg.wrap);
  $('[data-con="auto"]').classList.toggle('on', !!qmConCfg.auto);
  $('[data-con="pause"]').textContent = qmCon.paused ? 'Resume' : 'Pause';
}

// Without an argument (the sidebar entry) the current instance's console.
function openConsole(inst) {
  if (inst === undefined) inst = current();
  if (!inst) return toast('Select an instance first');
  const m = qmConsoleModal();
  conInst = inst;
  conOffset = null;
  qmCon.gen++;
  conText = '';
  Object.assign(qmCon, { lines: [], base: 0, partial: '', errs: 0, warns: 0, head: '' });
  Object.assign(qmCon, { search: '', level: 'all', paused: false, clear: 0, rendered: 0, sig: null, errIdx: -1 });
  $('#conSearch').value = '';
  for (const b of $$('[data-lvl]', m)) b.classList.toggle('on', b.dataset.lvl === 'all');
  qmConApply();
  $('#conTitle').textContent = inst.name + ' - console';
  $('#conOut').replaceChildren();
  // (where the box scrolls, a console opened again starts at its heading)
  $('.console-box', m).scrollTop = 0;
  m.hidden = false;
  // The search field takes the focus as a dialog's first field does, without scrolling the box:
  // in a short window it lies below the log, and the heading and the crash help stay in view.
  setTimeout(() => {
    if (!m.hidden && !m.contains(document.activeElement)) $('#conSearch').focus({ preventScroll: true });
  }, 0);
  clearInterval(conTimer);
  conTimer = setInterval(pollConsole, 900);
  pollConsole();
}

function closeConsole() {
  const m = $('#consoleModal');
  // (a field that kept the focus while hidden would be scrolled to when the console opens again)
  if (m && m.contains(document.activeElement)) document.activeElement.blur();
  if (m) m.hidden = true;
  clearInterval(conTimer);
  conTimer = null;
}

function qmConHold(line, cls) {
  qmCon.lines.push([line, cls]);
  if (qmCon.lines.length > QM_CON_MAX_LINES) {
    qmCon.lines.shift();
    qmCon.base++;
  }
}

function qmConPush(text) {
  conText = (conText + text).slice(-300000);
  const parts = (qmCon.partial + text).split('\n');
  qmCon.partial = parts.pop();
  for (let line of parts) {
    if (line.endsWith('\r')) line = line.slice(0, -1);
    const cls = qmLineClass(line);
    if (cls === 'err') qmCon.errs++;
    else if (cls === 'warn') qmCon.warns++;
    qmConHold(line, cls);
  }
}

// The line that stands for the part of a flood the console skipped, in the view and in Copy.
const QM_CON_SKIP_LINE = /^\.\.\. \d+ KiB of the log skipped \.\.\.$/gm;

// Far behind (the game wrote faster than the console reads), the read began near the log's end:
// the unfinished line before the gap has no end, and one line says how much was left out.
function qmConSkipped(bytes) {
  qmCon.partial = '';
  const line = '... ' + Math.max(1, Math.round(bytes / 1024)) + ' KiB of the log skipped ...';
  conText = ((conText && !conText.endsWith('\n') ? conText + '\n' : conText) + line + '\n').slice(-300000);
  qmConHold(line, 'skip');
}

// The text for Copy: what was read, with the skip lines in the language of the view.
function qmConCopyText() {
  return conText.replace(QM_CON_SKIP_LINE, (line) => (typeof qmLang !== 'undefined' && qmLang.phrase(line)) || line);
}

// A new log of the console's instance (a new launch): forget the previous run's text, counts and
// diagnosis, and read the new log from its start.
function qmConRestart() {
  qmCon.gen++;
  conOffset = 0;
  conText = '';
  Object.assign(qmCon, { lines: [], base: 0, partial: '', errs: 0, warns: 0, head: '', clear: 0, rendered: 0, sig: null, errIdx: -1 });
  const out = $('#conOut');
  if (out) out.replaceChildren();
}

async function pollConsole() {
  if (!conInst) return;
  const m = $('#consoleModal');
  if (!m || m.hidden) {
    clearInterval(conTimer);
    return;
  }
  const inst = conInst;
  const gen = qmCon.gen;
  try {
    const r = await invoke('read_log', { instanceId: inst.id, offset: conOffset });
    // (a read that began before the console restarted belongs to the old log)
    if (inst !== conInst || gen !== qmCon.gen) return;
    const text = typeof r.text === 'string' ? r.text : '';
    // Where this read began, as the backend says (0 is the start of the log).
    const from = Number(r.start);
    // Read from the start again after text had been read: the log was started afresh.
    if (from === 0 && conOffset) qmConRestart();
    else if (conOffset !== null && from > conOffset) qmConSkipped(from - conOffset);
    conOffset = r.next;
    if (from === 0 && text.startsWith('[Quillmora] ')) {
      const end = text.indexOf('\n');
      qmCon.head = end < 0 ? text : text.slice(0, end + 1);
    }
    if (text) qmConPush(text);
  } catch (e) {
    /* tried again at the next tick */
  }
  renderConsole();
}

function qmConLine(out, line, cls) {
  const span = el('span', 'ln' + (cls ? ' ' + cls : ''));
  // (a translated skip line reads in its own direction)
  if (cls === 'skip') span.dir = 'auto';
  const q = qmCon.search;
  if (q) {
    const low = line.toLowerCase();
    let at = 0;
    for (let i = low.indexOf(q); i >= 0; i = low.indexOf(q, at)) {
      span.append(line.slice(at, i), el('mark', '', line.slice(i, i + q.length)));
      at = i + q.length;
    }
    span.append(line.slice(at));
  } else span.textContent = line;
  out.append(span, '\n');
}

// The text read without the launcher's header line.
function qmConGameText() {
  return qmCon.head && conText.startsWith(qmCon.head) ? conText.slice(qmCon.head.length) : conText;
}

function renderConsole() {
  if (!conInst) return;
  const on = running.has(conInst.id);
  $('#conState').textContent = on ? 'Running' : 'Not running';
  $('[data-con="stop"]').hidden = !on;
  const notice = $('#conNotice');
  // The crash help is for a game that did not end normally: after a clean quit the log still holds
  // lines such as the graphics card's "OpenGL" facts, and no driver is broken.
  const crashed = !on && qmConCrashed(conInst.id, qmConGameText());
  const hints = crashed ? qmCrashHints(qmConGameText()) : [];
  notice.replaceChildren();
  if (hints.length) {
    notice.append(el('b', '', 'What probably went wrong:'));
    for (const h of hints) notice.append(el('br'), h);
  }
  notice.hidden = !hints.length;
  $('#conStats').textContent = qmCon.lines.length + ' lines · ' + qmCon.errs + ' errors · ' + qmCon.warns + ' warnings';
  const out = $('#conOut');
  const sig = qmCon.search + '|' + qmCon.level + '|' + qmCon.clear;
  const changed = sig !== qmCon.sig;
  if (changed) {
    qmCon.sig = sig;
    qmCon.rendered = qmCon.clear;
    qmCon.errIdx = -1;
    out.replaceChildren();
  }
  if (!qmCon.paused) {
    const near = out.scrollHeight - out.scrollTop - out.clientHeight < 80;
    let added = false;
    for (let n = Math.max(qmCon.rendered, qmCon.base); n < qmCon.base + qmCon.lines.length; n++) {
      const [line, cls] = qmCon.lines[n - qmCon.base];
      // A skip line shows at every level and search: what is missing between the lines shown.
      if (cls !== 'skip') {
        if (qmCon.level === 'warn' && !cls) continue;
        if (qmCon.level === 'err' && cls !== 'err') continue;
        if (qmCon.search && !line.toLowerCase().includes(qmCon.search)) continue;
      }
      qmConLine(out, line, cls);
      added = true;
    }
    qmCon.rendered = qmCon.base + qmCon.lines.length;
    while (out.childNodes.length > QM_CON_MAX_LINES) out.firstChild.remove();
    if (qmConCfg.auto && added && (near || changed)) out.scrollTop = out.scrollHeight;
  }
  qmConSuspects(notice, crashed);
}

// The mods that the error lines name, each with a button that switches it off: after a game that
// did not end normally only, as the crash help (mods log errors at every start, a clean quit too).
function qmConSuspects(notice, crashed) {
  if (!crashed || !conInst) return;
  const list = qmSuspects(conInst.mods, qmConGameText());
  if (!list.length) return;
  notice.hidden = false;
  const row = el('div', 'con-suspects', 'Mods named in the errors: ');
  const inst = conInst;
  for (const { mod, n } of list) {
    const name = mod.title || mod.slug;
    const b = el('button', 'btn small', 'Disable ' + name + ' (' + n + 'x)');
    b.addEventListener('click', async () => {
      try {
        const file = await invoke('toggle_mod', { instanceId: inst.id, folder: 'mods', filename: mod.file, enable: false });
        if (typeof file === 'string') mod.file = file;
        mod.disabled = true;
        persist();
        toast('Disabled ' + name + '. Start the game again to test');
        b.remove();
      } catch (e) {
        toast(errText(e));
      }
    });
    row.appendChild(b);
  }
  notice.appendChild(row);
}

function qmConAction(what) {
  const inst = conInst;
  if (what === 'close') return closeConsole();
  if (what === 'copy') {
    qmCopy(qmConCopyText(), 'Log copied');
  } else if (what === 'share') {
    if (inst) qmShareLog(inst);
  } else if (what === 'stop') {
    if (inst) qmAskStop(inst);
  } else if (what === 'wrap' || what === 'auto') {
    qmConCfg[what] = !qmConCfg[what];
    store.set('qm.con', qmConCfg);
  } else if (what === 'pause') {
    qmCon.paused = !qmCon.paused;
    if (!qmCon.paused) renderConsole();
  } else if (what === 'font-' || what === 'font+') {
    qmConCfg.font = Math.min(22, Math.max(9, qmConCfg.font + (what === 'font+' ? 1 : -1)));
    store.set('qm.con', qmConCfg);
  } else if (what === 'clear') {
    qmCon.clear = qmCon.base + qmCon.lines.length;
    renderConsole();
  } else if (what === 'up' || what === 'down') qmConJump(what === 'down');
  else if (what === 'copyErr') qmCopyErrors();
  else if (what === 'folder') {
    Promise.resolve(invoke('open_folder', { instanceId: inst.id })).catch((e) => toast(errText(e)));
  }
  qmConApply();
}

function qmConJump(down) {
  const errs = $$('#conOut .ln.err');
  if (!errs.length) return toast('No errors in the view');
  for (const e of errs) e.classList.remove('mark');
  const n = errs.length;
  qmCon.errIdx = qmCon.errIdx < 0 || qmCon.errIdx >= n ? (down ? 0 : n - 1) : (qmCon.errIdx + (down ? 1 : n - 1)) % n;
  errs[qmCon.errIdx].classList.add('mark');
  errs[qmCon.errIdx].scrollIntoView({ block: 'center' });
}

function qmCopyErrors() {
  const out = [];
  const L = qmCon.lines;
  for (let i = 0; i < L.length; i++) {
    if (L[i][1] !== 'err') continue;
    out.push(L[i][0]);
    for (let k = 1; k <= 7 && i + k < L.length && /^(\s+at |Caused by|\s*\.\.\.)/.test(L[i + k][0]); k++) out.push(L[i + k][0]);
  }
  if (!out.length) return toast('No errors to copy');
  qmCopy(out.join('\n'), 'Copied the error lines');
}

// "Share log": upload the end of the launcher log after the player agreed, copy the link.
async function qmShareLog(inst) {
  const host = qmPasteHost();
  const yes = await confirmBox({
    title: 'Share this log?',
    text: 'The end of this log is uploaded to ' + host + '. Anyone who has the link can open it. ' +
      'The log may contain your player name.',
    ok: 'Upload',
  });
  if (!yes) return;
  try {
    const link = await invoke('upload_log', { instanceId: inst.id });
    toast(((await qmClipboard(link)) ? 'Link copied: ' : 'Uploaded: ') + link);
  } catch (e) {
    toast(errText(e));
  }
}

// Whether the last game of instance `id` did not end normally: its exit was a crash, or its log
// holds a crash report.
function qmConCrashed(id, text) {
  const ids = store.get(QM_CON_CRASHED, []);
  return (Array.isArray(ids) && ids.includes(id)) || QM_CRASH_REPORT.test(text);
}

onGameExit = (function (inner) {
  return function (p) {
    const instanceId = p && p.instanceId;
    if (running.has(instanceId)) {
      const crashed = p.code !== 0 && !stopping.has(instanceId);
      const before = store.get(QM_CON_CRASHED, []);
      const ids = (Array.isArray(before) ? before : []).filter((i) => typeof i === 'string' && i !== instanceId && byId(i));
      if (crashed) ids.push(instanceId);
      store.set(QM_CON_CRASHED, ids);
    }
    return inner.apply(this, arguments);
  };
})(onGameExit);
