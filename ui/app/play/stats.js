// Play statistics and reminders: play time per day, launch counts, recent plays, achievements,
// the break reminder, the playing timer in the Play page and the daily limit.
const ACH = [
  ['first', 'First launch', 'Start the game once', (s) => s.launches >= 1],
  ['h1', 'Warming up', 'Play for 1 hour in total', (s) => s.secs >= 3600],
  ['h10', 'Regular', 'Play for 10 hours', (s) => s.secs >= 36000],
  ['h50', 'Dedicated', 'Play for 50 hours', (s) => s.secs >= 180000],
  ['h100', 'Veteran', 'Play for 100 hours', (s) => s.secs >= 360000],
  ['inst5', 'Collector', 'Have 5 instances', (s) => s.made >= 5],
  ['mods25', 'Modder', 'Have 25 mods installed', (s) => s.madeMods >= 25],
  ['streak3', 'On a roll', 'Play 3 days in a row', (s) => s.streak >= 3],
  ['streak7', 'Week warrior', 'Play 7 days in a row', (s) => s.streak >= 7],
];

// The instances that count for achievements: the player's own, and the built-in ones once played
// (the built-in instances that come with the launcher earn nothing by being there).
function qmOwnInstances() {
  return instances.filter((r) => !r.official || Number(r.launches) > 0 || Number(r.playtime) > 0);
}

function statsNow() {
  const sum = (list, f) => list.reduce((n, r) => n + (Number(f(r)) || 0), 0);
  const modsOf = (r) => (Array.isArray(r.mods) ? r.mods.length : 0);
  const own = qmOwnInstances();
  return {
    secs: sum(instances, (r) => r.playtime),
    launches: sum(instances, (r) => r.launches),
    instances: instances.length,
    mods: sum(instances, modsOf),
    made: own.length,
    madeMods: sum(own, modsOf),
    streak: qmStreak(store.get('qm.daily', {}) || {}, Date.now()),
  };
}

const qmStats = {
  sessions: store.get('qm.sessions', []) || [],
  ach: store.get('qm.ach', {}) || {},
  ACH,
  statsNow,
  checkAch,
};

function checkAch(silent) {
  const s = statsNow();
  let any = false;
  for (const [id, name, , test] of ACH) {
    if (qmStats.ach[id] || !test(s)) continue;
    qmStats.ach[id] = Date.now();
    any = true;
    if (!silent) toast('Achievement unlocked: ' + name);
  }
  if (any) store.set('qm.ach', qmStats.ach);
}

// Today's play time in seconds, with the games that run now.
function qmTodaySecs() {
  const daily = store.get('qm.daily', {}) || {};
  let secs = Number(daily[qmDayKey(Date.now())]) || 0;
  for (const t of startedAt.values()) secs += (Date.now() - t) / 1000;
  return secs;
}

// Play time per day and the launch count; each end counted once (while still in `running`).
onGameExit = (function (inner) {
  return function (p) {
    if (p && running.has(p.instanceId)) {
      const secs = Number(p.seconds) || 0;
      store.set('qm.daily', qmAddDaily(store.get('qm.daily', {}) || {}, secs, Date.now()));
      const inst = byId(p.instanceId);
      if (inst) inst.launches = (Number(inst.launches) || 0) + 1;
      if (secs > 60) toast('Played ' + qmMinFmt(secs) + (inst ? ' in ' + inst.name : ''));
    }
    return inner.apply(this, arguments);
  };
})(onGameExit);

// Recent plays, achievements and quit-on-exit.
onGameExit = (function (inner) {
  return function (p) {
    if (p && running.has(p.instanceId)) {
      const inst = byId(p.instanceId);
      qmStats.sessions.unshift({ n: inst ? inst.name : '?', t: Date.now(), s: Number(p.seconds) || 0 });
      qmStats.sessions.length = Math.min(100, qmStats.sessions.length);
      store.set('qm.sessions', qmStats.sessions);
    }
    const r = inner.apply(this, arguments);
    setTimeout(() => checkAch(false), 400);
    if (S.quitOnExit && p && p.code === 0) setTimeout(() => qmQuit(), 1500);
    return r;
  };
})(onGameExit);

// The daily limit question and the server history.
startGame = (function (inner) {
  return async function (inst, join = null) {
    const limit = Number(S.dailyLimitMins) || 0;
    if (limit && !running.has(inst.id) && !splashMode && qmTodaySecs() >= limit * 60) {
      const yes = await confirmBox({
        title: 'Daily limit reached',
        text: 'You have played ' + Math.round(qmTodaySecs() / 60) + ' minutes today and your limit is ' + limit +
          ' minutes. Play anyway?',
        ok: 'Play anyway',
      });
      if (!yes) return;
    }
    const addr = qmJoinedAddress(join);
    if (addr) {
      const hist = qmServerHist();
      hist[addr] = Date.now();
      store.set('qm.serverHist', hist);
    }
    return inner.apply(this, arguments);
  };
})(startGame);

// The break reminder (every 30 seconds while a game runs).
const qmBreakMarks = new Map();
setInterval(() => {
  const every = Number(S.breakMins) || 0;
  if (every <= 0 || !running.size) return;
  for (const [id, t] of startedAt) {
    const mins = Math.floor((Date.now() - t) / 60000);
    const mark = Math.floor(mins / every);
    if (mark < 1 || mark <= (qmBreakMarks.get(id) || 0)) continue;
    qmBreakMarks.set(id, mark);
    const inst = byId(id);
    const time = mins >= 60 ? Math.floor(mins / 60) + ' h ' + (mins % 60) + ' min' : mins + ' min';
    toast('You have been playing ' + (inst ? inst.name : 'Minecraft') + ' for ' + time + '. Time for a short break?');
  }
}, 30000);

// The playing timer of the Play page's status line: the selected instance when it runs, else the
// first running one; "" when no running game has a known start.
function qmPlayingText() {
  if (!running.size) return '';
  const cur = current();
  const id = cur && running.has(cur.id) ? cur.id : [...running][0];
  if (!startedAt.has(id)) return '';
  const inst = byId(id);
  const t = Math.floor((Date.now() - startedAt.get(id)) / 1000);
  const p = (n) => String(n).padStart(2, '0');
  return 'Playing ' + (inst ? inst.name : 'Minecraft') + ' - ' +
    p(Math.floor(t / 3600)) + ':' + p(Math.floor((t % 3600) / 60)) + ':' + p(t % 60);
}

// The playing timer in the Play page and the daily limit warning (every second).
let qmLimitDay = null;
setInterval(() => {
  if (!running.size) return;
  const st = $('#piStatus');
  const text = qmPlayingText();
  if (st && text) st.textContent = text;
  const limit = Number(S.dailyLimitMins) || 0;
  const day = qmDayKey(Date.now());
  if (limit && qmLimitDay !== day && qmTodaySecs() >= limit * 60) {
    qmLimitDay = day;
    toast('Daily play time limit reached (' + limit + ' min). Time to stop for today!');
  }
}, 1000);

checkAch(true);

// The pre-flight check: is everything ready to play this instance?
async function qmPreflight(inst) {
  if (!inst) return toast('Select an instance first');
  const rows = [];
  // The account in use: the accounts pages' active one (the default offline account on a first start).
  const acc = typeof account === 'function' ? account() || null : null;
  if (!acc) rows.push(['bad', 'Account', 'No account selected']);
  else if (acc.type === 'microsoft') rows.push(['ok', 'Account', 'Signed in as ' + acc.name]);
  else rows.push(['warn', 'Account', acc.name + ' is an offline account - online servers will not accept it']);
  rows.push(navigator.onLine ? ['ok', 'Internet', 'Connected'] : ['warn', 'Internet', 'Offline - missing files cannot be downloaded']);
  try {
    const sys = await invoke('system_info');
    const total = Number(sys && sys.totalMb) || 0;
    if (total) {
      const mb = Number(inst.ram) * 1024;
      rows.push([mb > total * 0.75 ? 'bad' : mb > total * 0.5 ? 'warn' : 'ok', 'Memory',
        inst.ram + ' GB for the game, ' + Math.round(total / 1024) + ' GB in this PC']);
    }
  } catch (e) {
    /* no memory row */
  }
  try {
    const free = Number(await invoke('disk_free_mb'));
    rows.push([free < 2048 ? 'bad' : free < 8192 ? 'warn' : 'ok', 'Disk space', (free / 1024).toFixed(1) + ' GB free']);
  } catch (e) {
    /* no disk row */
  }
  const mods = Array.isArray(inst.mods) ? inst.mods : [];
  const pending = Array.isArray(inst.pending) ? inst.pending.length : 0;
  rows.push(pending ? ['warn', 'Mods', pending + ' mods will download before the game starts'] : ['ok', 'Mods', mods.length + ' mods installed']);
  const off = mods.filter((m) => m && m.disabled).length;
  if (off) rows.push(['warn', 'Disabled mods', off + ' mods are switched off']);
  const dupes = qmDupes(inst, true);
  rows.push(dupes.length ? ['warn', 'Duplicate mods', dupes.slice(0, 4).join(', ')] : ['ok', 'Duplicate mods', 'None']);
  rows.push(['ok', 'Java', String(inst.javaPath || S.java || '').trim() ? 'Custom Java path' : 'Quillmora picks the right Java automatically']);
  if (Array.isArray(VERSIONS) && VERSIONS.length) {
    rows.push(VERSIONS.includes(inst.version)
      ? ['ok', 'Minecraft version', inst.version]
      : ['warn', 'Minecraft version', inst.version + ' is not in the version list - it will be looked up when you play']);
  }
  const mark = { ok: 'OK', warn: '!', bad: 'X' };
  const body = el('div', 'preflight');
  for (const [lvl, label, detail] of rows) {
    // The sign is the same in every language; the label and the detail are texts of their own,
    // each in the page's language.
    const row = body.appendChild(el('div', 'pf-row ' + lvl));
    const sign = row.appendChild(el('span', '', mark[lvl]));
    sign.dataset.notr = '';
    row.append('  ', label, ' - ', detail);
  }
  const actions = [{ label: 'Close' }];
  if (!rows.some((r) => r[0] === 'bad')) {
    actions.push({ label: 'Play now', primary: true, fn: () => {
      go('play');
      startGame(inst);
    } });
  }
  sheet('Pre-flight check: ' + inst.name, body, actions);
}

// The "Check" button right after the Play page's Console button.
render = (function (inner) {
  return function () {
    const r = inner.apply(this, arguments);
    const con = $('#consoleBtn');
    if (con && !$('#checkBtn')) {
      const b = el('button', 'btn', 'Check');
      b.id = 'checkBtn';
      b.title = 'Pre-flight check: is everything ready to play?';
      b.addEventListener('click', () => qmPreflight(current()));
      con.after(b);
    }
    return r;
  };
})(render);
