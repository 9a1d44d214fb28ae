// Play statistics and reminders: play time per day, launch counts, recent plays, achievements,
// the break reminder, the playing timer in the Play page and the daily limit.
const ACH = [
  ['first', 'First launch', 'Start the game once', (s) => s.launches >= 1],
  ['h1', 'Warming up', 'Play for 1 hour in total', (s) => s.secs >= 3600],
  ['h10', 'Regular', 'Play for 10 hours', (s) => s.secs >= 36000],
  ['h50', 'Dedicated', 'Play for 50 hours', (s) => s.secs >= 180000],
  ['h100', 'Veteran', 'Play for 100 hours', (s) => s.secs >= 360000],
  ['inst5', 'Collector', 'Have 5 instances', (s) => s.instances >= 5],
  ['mods25', 'Modder', 'Have 25 mods installed', (s) => s.mods >= 25],
  ['streak3', 'On a roll', 'Play 3 days in a row', (s) => s.streak >= 3],
  ['streak7', 'Week warrior', 'Play 7 days in a row', (s) => s.streak >= 7],
];

function statsNow() {
  const sum = (f) => instances.reduce((n, r) => n + (Number(f(r)) || 0), 0);
  return {
    secs: sum((r) => r.playtime),
    launches: sum((r) => r.launches),
    instances: instances.length,
    mods: sum((r) => (Array.isArray(r.mods) ? r.mods.length : 0)),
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
    if (S.quitOnExit && p && p.code === 0) setTimeout(() => invoke('exit_app'), 1500);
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
    if (join) {
      const hist = store.get('qm.serverHist', {}) || {};
      hist[join] = Date.now();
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

// The playing timer in the Play page and the daily limit warning (every second).
let qmLimitDay = null;
setInterval(() => {
  if (!running.size) return;
  const cur = current();
  const id = cur && running.has(cur.id) ? cur.id : [...running][0];
  const inst = byId(id);
  const st = $('#piStatus');
  if (st && startedAt.has(id)) {
    const t = Math.floor((Date.now() - startedAt.get(id)) / 1000);
    const p = (n) => String(n).padStart(2, '0');
    st.textContent = 'Playing ' + (inst ? inst.name : 'Minecraft') + ' - ' +
      p(Math.floor(t / 3600)) + ':' + p(Math.floor((t % 3600) / 60)) + ':' + p(t % 60);
  }
  const limit = Number(S.dailyLimitMins) || 0;
  const day = qmDayKey(Date.now());
  if (limit && qmLimitDay !== day && qmTodaySecs() >= limit * 60) {
    qmLimitDay = day;
    toast('Daily play time limit reached (' + limit + ' min). Time to stop for today!');
  }
}, 1000);

checkAch(true);
