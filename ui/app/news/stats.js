// Play statistics on the News page: the 7-day play-time chart above the release notes, the
// "Stats" tab (play time by instance, achievements, recent sessions, "Copy my stats") and the
// palette entry that opens it.

// The last seven days, oldest first: [short weekday name, seconds].
function qmWeekDays(daily, now) {
  const out = [];
  for (let i = 6; i >= 0; i--) {
    const t = qmDaysBefore(now, i);
    out.push([new Date(t).toLocaleDateString(undefined, { weekday: 'short' }), Number(daily[qmDayKey(t)]) || 0]);
  }
  return out;
}

function qmWeekChart() {
  const days = qmWeekDays(store.get('qm.daily', {}) || {}, Date.now());
  const scale = Math.max(60, ...days.map((d) => d[1]));
  const s = statsNow();
  const card = el('div', 'card week-chart');
  card.id = 'weekChart';
  card.appendChild(el('h3', '', 'Play time, last 7 days'));
  card.appendChild(el('div', 'muted small', s.launches + ' launches · ' + s.streak + ' day streak'));
  const bars = el('div', 'wc-bars');
  for (const [name, secs] of days) {
    const col = el('div', 'wc-col');
    col.title = qmMinFmt(secs);
    col.appendChild(el('span', 'wc-val', secs ? qmMinFmt(secs) : ''));
    const track = el('div', 'wc-track');
    const bar = el('i', 'wc-bar');
    bar.style.height = Math.max(3, Math.round((secs / scale) * 100)) + '%';
    track.appendChild(bar);
    col.append(track, el('span', 'wc-day', name));
    bars.appendChild(col);
  }
  card.appendChild(bars);
  return card;
}

function qmStatsCard(title) {
  const c = el('div', 'card stats-card');
  c.appendChild(el('h3', '', title));
  return c;
}

function qmPaintStatsTab() {
  let box = $('#newsStats');
  if (!box) {
    box = el('div', 'news-stats');
    box.id = 'newsStats';
    $('#page-news').appendChild(box);
  }
  box.replaceChildren();
  const s = statsNow();

  const byInst = qmStatsCard('Play time by instance');
  const played = instances.filter((r) => Number(r.playtime) > 0).sort((a, b) => b.playtime - a.playtime).slice(0, 8);
  if (!played.length) byInst.appendChild(el('div', 'muted', 'Nothing yet. Play a game and it shows up here.'));
  const top = played.length ? Number(played[0].playtime) : 1;
  for (const r of played) {
    const row = el('div', 'st-inst');
    const head = el('div', 'st-line');
    head.append(el('span', '', r.name), el('span', 'muted', qmMinFmt(Number(r.playtime))));
    const track = el('div', 'st-track');
    const bar = el('i');
    bar.style.width = (Number(r.playtime) / top) * 100 + '%';
    track.appendChild(bar);
    row.append(head, track);
    byInst.appendChild(row);
  }

  const unlocked = ACH.filter(([id]) => qmStats.ach[id]).length;
  const achCard = qmStatsCard('Achievements (' + unlocked + '/' + ACH.length + ')');
  const grid = el('div', 'st-ach');
  for (const [id, name, desc] of ACH) {
    const a = el('div', 'st-ach-item' + (qmStats.ach[id] ? ' on' : ''));
    a.dataset.ach = id;
    // The mark is a text of its own, so that the name is translated as the name it is.
    const title = el('b', '', name);
    if (qmStats.ach[id]) title.prepend('✓ ');
    a.append(title, el('div', 'muted small', desc));
    grid.appendChild(a);
  }
  achCard.appendChild(grid);

  const sess = qmStatsCard('Recent sessions');
  const recent = qmStats.sessions.slice(0, 20);
  if (!recent.length) sess.appendChild(el('div', 'muted', 'No sessions recorded yet.'));
  for (const x of recent) {
    const row = el('div', 'st-line st-sess');
    row.append(el('span', '', String(x.n)), el('span', 'muted', qmMinFmt(Number(x.s) || 0) + ' - ' + new Date(x.t).toLocaleString()));
    sess.appendChild(row);
  }

  const copy = el('button', 'btn', 'Copy my stats');
  copy.id = 'copyStats';
  copy.addEventListener('click', async () => {
    const t = 'Quillmora stats: ' + qmMinFmt(s.secs) + ' played, ' + s.launches + ' launches, ' + s.instances +
      ' instances, ' + s.mods + ' mods, ' + s.streak + ' day streak';
    await qmCopy(t, 'Stats copied');
  });
  box.append(byInst, achCard, sess, copy);
}

// The "Stats" tab beside "Quillmora" and "Minecraft".
qmNewsShow = (function (inner) {
  return function (key) {
    const tabs = $('#newsTabs');
    if (tabs && !$('[data-tab="stats"]', tabs)) {
      const b = el('button', 'chip', 'Stats');
      b.dataset.tab = 'stats';
      b.addEventListener('click', () => qmNewsShow('stats'));
      tabs.appendChild(b);
    }
    const r = inner.apply(this, arguments);
    const box = $('#newsStats');
    if (box) box.hidden = key !== 'stats';
    if (key === 'stats') {
      qmPaintStatsTab();
      const had = Object.keys(qmStats.ach).length;
      checkAch(false);
      // What was just unlocked shows as unlocked.
      if (Object.keys(qmStats.ach).length !== had) qmPaintStatsTab();
    }
    return r;
  };
})(qmNewsShow);

// The chart goes on top of the release notes each time the News page opens.
go = (function (inner) {
  return function (name) {
    const r = inner.apply(this, arguments);
    const list = $('#newsApp');
    if (name === 'news' && list && !$('#weekChart', list)) {
      const strip = $('.stats-strip', list);
      if (strip) strip.after(qmWeekChart());
      else list.prepend(qmWeekChart());
    }
    return r;
  };
})(go);

// Command palette: the Stats tab.
(function () {
  const prev = __palExtra;
  __palExtra = () => [...prev(), { label: 'Show stats, achievements and history', hint: 'stats', run: () => {
    go('news');
    qmNewsShow('stats');
  } }];
})();
