// Achievements: the full list (the play statistics' base list, its extra counters and
// conditions, the launcher's own entries and three totals), the trackers behind them, the check
// with its toasts, the rewards (accent colours and titles) and the Achievements tab of the News page.

// Reward accents: [id, name, colour].
const QM_REWARD_ACCENTS = [
  ['gold', 'Gold', '#ffd24a'], ['emerald', 'Emerald', '#2ee59d'], ['ice', 'Ice', '#7fdcff'], ['violet', 'Violet', '#9d7bff'],
  ['sunset', 'Sunset', '#ff8a4d'], ['rose', 'Rose', '#f4a6c0'], ['lime', 'Neon lime', '#b6ff3d'], ['crimson', 'Crimson', '#c2002a'],
];
const QM_ACH_GROUPS = ['Playing', 'Collecting', 'Style', 'Explorer', 'Quillmora'];
// The pages that count for the explorer entries.
const QM_ACH_PAGES = ['play', 'instances', 'mods', 'servers', 'wiki', 'news', 'skins', 'tools', 'settings', 'accounts', 'detail'];

// The trackers: what the player has tried, page visits and flags.
const qmSeen = (() => {
  const raw = store.get('qm.seen', {});
  const o = raw && typeof raw === 'object' && !Array.isArray(raw) ? raw : {};
  const list = (v) => (Array.isArray(v) ? v.filter((x) => typeof x === 'string').slice(0, 200) : []);
  const map = (v) => (v && typeof v === 'object' && !Array.isArray(v) ? v : {});
  return {
    accent: list(o.accent), bg: list(o.bg), cursor: list(o.cursor), ambient: list(o.ambient),
    pages: map(o.pages), visits: Number(o.visits) || 0, flags: map(o.flags),
  };
})();

function qmSaveSeen() {
  store.set('qm.seen', qmSeen);
}

function qmSeenAdd(kind, value) {
  if (!value || qmSeen[kind].includes(value)) return false;
  qmSeen[kind].push(value);
  return true;
}

function qmAchReward(type, id, name) {
  if (type === 'accent') return { type, id, label: name + ' accent color' };
  return { type: 'title', id, label: 'Title: ' + id };
}
const qmAccentReward = (id) => {
  const a = QM_REWARD_ACCENTS.find((x) => x[0] === id);
  return qmAchReward('accent', a[0], a[1]);
};
const qmTitleReward = (t) => qmAchReward('title', t);

// The measures; each one is wrapped so that a failure counts as 0.
const qmAchM = {
  list: () => (typeof instances !== 'undefined' && Array.isArray(instances) ? instances : []),
  // The instances the player made or played (the built-in ones earn nothing by being there).
  own: () => qmOwnInstances(),
  stats: () => statsNow(),
  hours: () => qmAchM.stats().secs / 3600,
  sessions: () => (Array.isArray(qmStats.sessions) ? qmStats.sessions : []),
  endedBetween(from, to) {
    return qmAchM.sessions().some((x) => {
      const h = new Date(Number(x.t)).getHours();
      return h >= from && h < to;
    }) ? 1 : 0;
  },
  distinct(f, list = qmAchM.list()) {
    return new Set(list.map(f).filter((v) => v !== '' && v !== null && v !== undefined)).size;
  },
  count: (f, list = qmAchM.list()) => list.filter(f).length,
  stored(key) {
    const v = store.get(key, []);
    return Array.isArray(v) ? v.length : v && typeof v === 'object' ? Object.keys(v).length : 0;
  },
  enabledFile(inst, prefixes) {
    return (Array.isArray(inst.mods) ? inst.mods : []).some((m) => m && !m.disabled && typeof m.file === 'string' &&
      !m.file.endsWith('.disabled') && prefixes.some((p) => m.file.startsWith(p)));
  },
  pagesSeen: () => QM_ACH_PAGES.filter((p) => Number(qmSeen.pages[p]) > 0).length,
  servers: () => (typeof servers !== 'undefined' && Array.isArray(servers) ? servers.length : 0),
};
const qmYes = (v) => (v ? 1 : 0);

// [id, name, description, group, goal, measure, reward, unit]
function qmAchTable() {
  const base = new Map((typeof ACH !== 'undefined' ? ACH : []).map((r) => [r[0], r]));
  const baseDesc = (id, d) => (base.get(id) ? base.get(id)[2] : d);
  const s = () => qmAchM.stats();
  const h = qmAchM.hours;
  const P = 'Playing';
  const C = 'Collecting';
  const St = 'Style';
  const E = 'Explorer';
  const Q = 'Quillmora';
  const rows = [
    // Counters of the play statistics.
    ['first', 'First launch', baseDesc('first', 'Start the game once'), P, 1, () => s().launches],
    ['h1', 'Warming up', baseDesc('h1', 'Play for 1 hour in total'), P, 1, h, null, 'h'],
    ['h10', 'Regular', baseDesc('h10', 'Play for 10 hours'), P, 10, h, qmTitleReward('Regular'), 'h'],
    ['h50', 'Dedicated', baseDesc('h50', 'Play for 50 hours'), P, 50, h, qmTitleReward('Dedicated'), 'h'],
    ['h100', 'Veteran', baseDesc('h100', 'Play for 100 hours'), P, 100, h, qmTitleReward('Veteran'), 'h'],
    ['inst5', 'Collector', baseDesc('inst5', 'Have 5 instances'), C, 5, () => s().made, qmTitleReward('Collector')],
    ['mods25', 'Modder', baseDesc('mods25', 'Have 25 mods installed'), C, 25, () => s().madeMods, qmTitleReward('Modder')],
    ['streak3', 'On a roll', baseDesc('streak3', 'Play 3 days in a row'), P, 3, () => s().streak],
    ['streak7', 'Week warrior', baseDesc('streak7', 'Play 7 days in a row'), P, 7, () => s().streak, qmTitleReward('Week Warrior')],
    ['h250', 'Marathon', 'Play for 250 hours', P, 250, h, qmTitleReward('Marathoner'), 'h'],
    ['h500', 'Legend', 'Play for 500 hours', P, 500, h, qmAccentReward('crimson'), 'h'],
    ['streak14', 'Two weeks', 'Play 14 days in a row', P, 14, () => s().streak],
    ['streak30', 'A whole month', 'Play 30 days in a row', P, 30, () => s().streak, qmTitleReward('Unstoppable')],
    ['l50', 'Fifty launches', 'Start the game 50 times', P, 50, () => s().launches],
    ['l200', 'Two hundred launches', 'Start the game 200 times', P, 200, () => s().launches],
    ['inst10', 'Hoarder', 'Have 10 instances', C, 10, () => s().made],
    ['mods100', 'Mod addict', 'Have 100 mods installed', C, 100, () => s().madeMods],
    // Conditions.
    ['arch', 'Tidy', 'Archive an instance', St, 1, () => qmYes(qmAchM.count((r) => r.archived === true))],
    ['tag', 'Labeler', 'Give an instance a tag', St, 1, () => qmYes(qmAchM.count((r) => Array.isArray(r.tags) && r.tags.length))],
    ['color', 'Painter', 'Give an instance its own color', St, 1, () => qmYes(qmAchM.count((r) => !!r.color))],
    ['jvm', 'Tuner', 'Use a Java flags preset on an instance', St, 1, () => qmYes(qmAchM.count((r) => !!r.jvmPreset))],
    ['look', 'Designer', 'Save a look profile', St, 1, () => qmYes(qmAchM.stored('qm.looks'))],
    ['cursor', 'Pointer', 'Use a cursor other than the normal one', St, 1, () => qmYes(S.cursorMode && S.cursorMode !== 'default')],
    ['lang', 'Polyglot', 'Use Quillmora in another language', St, 1, () => qmYes(S.lang && S.lang !== 'en')],
    ['night', 'Night owl', 'Turn on night shift', St, 1, () => qmYes(S.nightShift)],
    ['ambient', 'Atmosphere', 'Turn on an ambient effect', St, 1, () => qmYes(S.ambient && S.ambient !== 'none' && S.ambient !== 'off')],
    ['sound', 'Sound on', 'Turn on interface sounds', St, 1, () => qmYes(S.sounds && S.sounds !== 'off')],
    ['preset', 'Quick start', 'Save a launch preset', St, 1, () => qmYes(qmAchM.stored('qm.presets'))],
    ['coll', 'Curator', 'Save a mod collection', St, 1, () => qmYes(qmAchM.stored('qm.collections'))],
    ['skin', 'Fashion', 'Keep a skin in the skin library', St, 1, () => qmYes(qmAchM.stored('qm.skinLib'))],
    ['wiki', 'Scholar', 'Save a wiki article', St, 1, () => qmYes(qmAchM.stored('qm.wikiMarks'))],
    ['server3', 'Social', 'Have 3 servers in your list', St, 1, () => qmYes(qmAchM.servers() >= 3)],
    ['notes', 'Note taker', 'Write something in the notepad', St, 1, () => qmYes(String(store.get('qm.notes', '') || '').length > 10)],
    ['tool', 'Toolbox', 'Open a tool on the Tools page', St, 1, () => qmYes(Number(store.get('qm.toolUsed', 0)) > 0)],
    // The launcher's own entries.
    ['l500', 'Five hundred launches', 'Start the game 500 times', P, 500, () => s().launches, qmAccentReward('sunset')],
    ['sess3', 'Long haul', 'Play one session of 3 hours', P, 3, () => Math.max(0, ...qmAchM.sessions().map((x) => Number(x.s) || 0)) / 3600,
      qmTitleReward('Long Haul'), 'h'],
    ['midnight', 'After midnight', 'End a session between midnight and 5 in the morning', P, 1, () => qmAchM.endedBetween(0, 5), qmTitleReward('Night Owl')],
    ['early', 'Early bird', 'End a session between 5 and 8 in the morning', P, 1, () => qmAchM.endedBetween(5, 8), qmTitleReward('Early Bird')],
    ['days10', 'Ten days', 'Play on 10 different days', P, 10, qmPlayDays],
    ['days50', 'Fifty days', 'Play on 50 different days', P, 50, qmPlayDays, qmTitleReward('Faithful')],
    ['days100', 'A hundred days', 'Play on 100 different days', P, 100, qmPlayDays, qmAccentReward('gold')],
    ['played5', 'Many worlds', 'Play 5 different instances', P, 5, qmPlayedInstances],
    ['played10', 'Globetrotter', 'Play 10 different instances', P, 10, qmPlayedInstances, qmTitleReward('Globetrotter')],
    ['h25', 'Quarter century', 'Play for 25 hours', P, 25, h, null, 'h'],
    ['h150', 'Time flies', 'Play for 150 hours', P, 150, h, null, 'h'],
    ['h1000', 'Thousand hours', 'Play for 1000 hours', P, 1000, h, qmTitleReward('Immortal'), 'h'],
    ['mods250', 'Mod collector', 'Have 250 mods installed', C, 250, () => s().madeMods],
    ['mods500', 'Mod museum', 'Have 500 mods installed', C, 500, () => s().madeMods, qmTitleReward('Curator')],
    ['inst20', 'Instance empire', 'Have 20 instances', C, 20, () => s().made, qmTitleReward('Emperor')],
    ['loaders3', 'All loaders', 'Use 3 different mod loaders', C, 3,
      () => qmAchM.distinct((r) => (String(r.loader || '').toLowerCase() === 'vanilla' ? '' : String(r.loader || '').toLowerCase()), qmAchM.own())],
    ['vers5', 'Version hopper', 'Have 5 different Minecraft versions', C, 5, () => qmAchM.distinct((r) => String(r.version || ''), qmAchM.own())],
    ['vers10', 'Time traveler', 'Have 10 different Minecraft versions', C, 10, () => qmAchM.distinct((r) => String(r.version || ''), qmAchM.own()),
      qmTitleReward('Time Traveler')],
    ['fabric5', 'Fabric fan', 'Have 5 Fabric instances', C, 5, () => qmAchM.count((r) => String(r.loader || '').toLowerCase() === 'fabric', qmAchM.own())],
    ['favs3', 'Favorites', 'Mark 3 instances as favorites', C, 3, () => qmAchM.count((r) => r.fav === true)],
    ['groups3', 'Organizer', 'Use 3 different groups', C, 3, () => qmAchM.distinct((r) => (typeof r.group === 'string' ? r.group.trim() : ''))],
    ['accts2', 'Two accounts', 'Add a second account', C, 2, () => (typeof accounts !== 'undefined' && Array.isArray(accounts) ? accounts.length : 0)],
    ['servers5', 'Server hopper', 'Have 5 servers in your list', C, 5, () => qmAchM.servers()],
    ['acc5', 'Color explorer', 'Try 5 accent colors', St, 5, () => qmSeen.accent.length, qmAccentReward('ice')],
    ['acc10', 'Rainbow', 'Try 10 accent colors', St, 10, () => qmSeen.accent.length, qmAccentReward('violet')],
    ['bg5', 'Scenery', 'Try 5 backgrounds', St, 5, () => qmSeen.bg.length],
    ['cur3', 'Cursor collector', 'Try 3 cursors', St, 3, () => qmSeen.cursor.length],
    ['amb3', 'Weather maker', 'Try 3 ambient effects', St, 3, () => qmSeen.ambient.length],
    ['looks3', 'Wardrobe', 'Save 3 look profiles', St, 3, () => qmAchM.stored('qm.looks')],
    ['hc', 'Sharp eyes', 'Turn on high contrast', St, 1, () => qmYes(S.hc)],
    ['big', 'Big and clear', 'Set the interface size to 150% or more', St, 1, () => qmYes(Number(S.zoom) >= 150)],
    ['pages8', 'Explorer', 'Visit 8 different pages', E, 8, qmAchM.pagesSeen],
    ['pagesAll', 'Everywhere', 'Visit every page', E, QM_ACH_PAGES.length, qmAchM.pagesSeen, qmTitleReward('Explorer')],
    ['visits100', 'Navigator', 'Open pages 100 times', E, 100, () => qmSeen.visits],
    ['visits1000', 'Power user', 'Open pages 1000 times', E, 1000, () => qmSeen.visits, qmAccentReward('rose')],
    ['palette', 'Keyboard ninja', 'Press Ctrl+K to switch instances', E, 1, () => qmYes(qmSeen.flags.palette), qmTitleReward('Ninja')],
    ['qmmod', 'Client user', 'Add the Quillmora client to an instance', Q, 1, () => qmYes(qmSeen.flags.qmmod), qmTitleReward('Client Pro')],
    ['master1', 'Quillmora inside', 'Play with the Quillmora client in an instance', Q, 1, qmMasterCount],
    ['master3', 'Everywhere I play', 'Have the Quillmora client in 3 instances', Q, 3, qmMasterCount, qmAccentReward('emerald')],
    ['badge', 'Show your logo', 'Have the Quillmora badge in an instance', Q, 1,
      () => qmYes(qmAchM.count((r) => qmPlayed(r) && qmAchM.enabledFile(r, ['quillmora-badge', 'quillmora-master'])))],
  ];
  return rows;
}

function qmPlayDays() {
  const d = store.get('qm.daily', {}) || {};
  return Object.values(d).filter((v) => Number(v) > 0).length;
}
const qmPlayed = (r) => Number(r.launches) > 0 || Number(r.playtime) > 0;
function qmPlayedInstances() {
  return qmAchM.count(qmPlayed);
}
// Instances played with the client in them: the entries that ship in the built-in instances are
// no play of the player's.
function qmMasterCount() {
  return qmAchM.count((r) => qmPlayed(r) && qmAchM.enabledFile(r, ['quillmora-master']));
}

// The unlocked achievements that count for the totals (every id not starting with "all").
function qmAchUnlockedCount() {
  return Object.keys(qmStats.ach).filter((id) => !id.startsWith('all')).length;
}

function qmAchAll() {
  const out = qmAchTable().map(([id, name, desc, group, goal, measure, reward, unit]) => ({
    id, name, desc, group, goal, measure, reward: reward || null, unit: unit || '',
  }));
  out.push(
    { id: 'all25', name: 'Getting there', desc: 'Unlock 25 achievements', group: 'Explorer', goal: 25, measure: qmAchUnlockedCount, reward: null, unit: '' },
    { id: 'all50', name: 'Halfway hero', desc: 'Unlock 40 achievements', group: 'Explorer', goal: 40, measure: qmAchUnlockedCount,
      reward: qmAccentReward('lime'), unit: '' },
    { id: 'all75', name: 'Completionist', desc: 'Unlock 60 achievements', group: 'Explorer', goal: 60, measure: qmAchUnlockedCount,
      reward: qmTitleReward('Legend'), unit: '' },
  );
  for (const a of out) {
    a.value = () => {
      try {
        const v = Number(a.measure());
        return Number.isFinite(v) ? v : 0;
      } catch (e) {
        return 0;
      }
    };
  }
  return out;
}

// Unlocks what reached its goal; a total reached through them unlocks in the same check.
function qmAchCheck(silent) {
  const all = qmAchAll();
  let any = false;
  for (let round = 0; round < 3; round++) {
    let now = false;
    for (const a of all) {
      if (qmStats.ach[a.id] || a.value() < a.goal) continue;
      qmStats.ach[a.id] = Date.now();
      now = true;
      if (!silent) toast('Achievement unlocked: ' + a.name + (a.reward ? ' - reward: ' + a.reward.label : ''));
    }
    if (!now) break;
    any = true;
    store.set('qm.ach', qmStats.ach);
  }
  qmPaintRewards();
  return any;
}

// The reward accents unlocked so far, as [name, colour].
function qmUnlockedAccents() {
  const all = qmAchAll();
  return QM_REWARD_ACCENTS.filter(([id]) => all.some((a) => a.reward && a.reward.type === 'accent' && a.reward.id === id && qmStats.ach[a.id]));
}

function qmTitleOwner(title) {
  return qmAchAll().find((a) => a.reward && a.reward.type === 'title' && a.reward.id === title);
}

// Repaints the reward swatches of the Display card and the title under the player's name.
function qmPaintRewards() {
  const unlocked = qmUnlockedAccents();
  if (typeof qmExtraAccents !== 'undefined') {
    for (const [, name, hex] of unlocked) if (!qmExtraAccents.some((x) => x[1] === hex)) qmExtraAccents.push([name, hex]);
  }
  const sw = $('#accentSwatches');
  if (sw) {
    for (const [id, name, hex] of unlocked) {
      if ($('.swatch[data-reward="' + id + '"]', sw)) continue;
      const b = el('button', 'swatch reward');
      b.type = 'button';
      b.dataset.accent = hex;
      b.dataset.reward = id;
      b.title = name + ' (reward)';
      b.setAttribute('aria-label', name);
      b.style.background = hex;
      b.classList.toggle('on', String(S.accent).toLowerCase() === hex);
      sw.appendChild(b);
    }
  }
  qmPaintTitle();
}

function qmPaintTitle() {
  const chip = $('#accountChip');
  if (!chip) return;
  const t = store.get('qm.title', '');
  const owner = typeof t === 'string' && t ? qmTitleOwner(t) : null;
  let box = $('#achTitle');
  if (!owner || !qmStats.ach[owner.id]) {
    if (box) box.remove();
    return;
  }
  if (!box) {
    box = el('span', 'ach-title');
    box.id = 'achTitle';
    const name = $('#accName');
    if (name) name.after(box);
    else chip.appendChild(box);
  }
  box.textContent = t;
}

// The Achievements tab.
let qmAchFilter = 'all';

function qmAchValueText(a, v) {
  const fmt = (n) => (a.unit === 'h' ? (n < 10 ? (Math.floor(n * 10) / 10).toFixed(1) : String(Math.floor(n))) + ' h' : String(Math.floor(n)));
  return fmt(v) + ' / ' + fmt(a.goal) + ' (' + Math.floor((Math.min(v, a.goal) / a.goal) * 100) + '%)';
}

function qmAchPaint() {
  let box = $('#newsAch');
  if (!box) {
    box = el('div', 'news-ach');
    box.id = 'newsAch';
    const pg = $('#page-news');
    if (!pg) return;
    pg.appendChild(box);
  }
  box.replaceChildren();
  const all = qmAchAll();
  const done = all.filter((a) => qmStats.ach[a.id]).length;

  const sum = el('div', 'card ach-summary');
  sum.appendChild(el('h3', '', 'Achievements ' + done + '/' + all.length));
  const track = el('div', 'ach-track');
  const bar = el('i');
  bar.style.width = (done / all.length) * 100 + '%';
  track.appendChild(bar);
  const filters = el('div', 'ach-filters');
  for (const [key, label] of [['all', 'All'], ['progress', 'In progress'], ['unlocked', 'Unlocked'], ['rewards', 'With rewards']]) {
    const b = el('button', 'chip' + (qmAchFilter === key ? ' on' : ''), label);
    b.dataset.filter = key;
    b.addEventListener('click', () => {
      qmAchFilter = key;
      qmAchPaint();
    });
    filters.appendChild(b);
  }
  sum.append(track, filters);

  const rew = el('div', 'card ach-rewards');
  rew.appendChild(el('h3', '', 'Rewards'));
  rew.appendChild(el('p', 'muted small', 'Some achievements give you something to use in Quillmora: new accent colors (they also color the in-game menu) and titles that show under your name.'));
  const accents = el('div', 'ach-accents');
  for (const [id, name, hex] of QM_REWARD_ACCENTS) {
    const owner = all.find((a) => a.reward && a.reward.type === 'accent' && a.reward.id === id);
    const open = owner && qmStats.ach[owner.id];
    const b = el('button', 'ach-accent' + (open ? '' : ' locked'));
    if (!open) b.appendChild(el('i', 'ach-lock'));
    b.type = 'button';
    b.dataset.rewardAccent = id;
    b.style.setProperty('--sw', hex);
    b.title = open ? name + ' - click to use it' : name + ' - locked: ' + owner.name;
    b.setAttribute('aria-label', name);
    b.addEventListener('click', () => {
      if (!open) return toast('Locked: unlock "' + owner.name + '" to get ' + name);
      S.accent = hex;
      applySettings();
      toast('Accent color: ' + name);
    });
    accents.appendChild(b);
  }
  const titles = el('div', 'ach-titles');
  const chosen = store.get('qm.title', '');
  const none = el('button', 'chip' + (!chosen ? ' on' : ''), 'No title');
  none.dataset.title = '';
  none.addEventListener('click', () => {
    store.set('qm.title', '');
    qmPaintTitle();
    qmAchPaint();
  });
  titles.appendChild(none);
  for (const a of all.filter((x) => x.reward && x.reward.type === 'title')) {
    const t = a.reward.id;
    const open = !!qmStats.ach[a.id];
    const b = el('button', 'chip' + (chosen === t ? ' on' : '') + (open ? '' : ' locked'));
    if (!open) b.appendChild(el('i', 'ach-lock'));
    b.appendChild(el('span', '', t));
    b.dataset.title = t;
    b.addEventListener('click', () => {
      if (!open) return toast('Locked: unlock "' + a.name + '"');
      store.set('qm.title', t);
      qmPaintTitle();
      qmAchPaint();
    });
    titles.appendChild(b);
  }
  rew.append(accents, titles);
  box.append(sum, rew);

  for (const g of QM_ACH_GROUPS) {
    const members = all.filter((a) => a.group === g);
    const open = members.filter((a) => qmStats.ach[a.id]).length;
    const card = el('div', 'card ach-group');
    card.dataset.group = g;
    const head = el('h3', '');
    head.append(el('span', '', g), ' ', el('span', 'muted', '(' + open + '/' + members.length + ')'));
    card.appendChild(head);
    const shown = members.filter((a) => {
      const on = !!qmStats.ach[a.id];
      if (qmAchFilter === 'progress') return !on;
      if (qmAchFilter === 'unlocked') return on;
      if (qmAchFilter === 'rewards') return !!a.reward;
      return true;
    }).map((a) => ({ a, on: !!qmStats.ach[a.id], p: qmStats.ach[a.id] ? 1 : Math.min(a.value(), a.goal) / a.goal }))
      .sort((x, y) => (y.on ? 1 : 0) - (x.on ? 1 : 0) || y.p - x.p);
    const grid = el('div', 'ach-list');
    for (const { a, on, p } of shown) {
      const item = el('div', 'ach-item' + (on ? ' on' : ''));
      item.dataset.ach = a.id;
      item.append(el('b', '', a.name), el('div', 'muted small', a.desc));
      const t = el('div', 'ach-track small');
      const i = el('i');
      i.style.width = p * 100 + '%';
      t.appendChild(i);
      item.appendChild(t);
      const status = el('div', 'small ach-status', on ? 'Unlocked ' + new Date(qmStats.ach[a.id]).toLocaleDateString() : qmAchValueText(a, a.value()));
      item.appendChild(status);
      if (a.reward) item.appendChild(el('div', 'small ach-reward', 'Reward: ' + a.reward.label));
      grid.appendChild(item);
    }
    card.appendChild(grid);
    box.appendChild(card);
  }
}

window.qmAchievements = { all: qmAchAll, check: qmAchCheck, paint: qmAchPaint };

// Sets an achievement flag (the palette key, the companion client) and checks at once.
window.qmFlag = (name) => {
  qmSeen.flags[String(name)] = 1;
  qmSaveSeen();
  qmAchCheck(false);
};

function qmShowAchievements() {
  go('news');
  qmNewsShow('ach');
}
window.qmShowAchievements = qmShowAchievements;

qmSafe('achievements', () => {
  // The play statistics' table learns the extra rows, so its check and its Stats card see them.
  const known = new Set(ACH.map((r) => r[0]));
  for (const a of qmAchAll()) {
    if (known.has(a.id)) continue;
    ACH.push([a.id, a.name, a.desc, () => a.value() >= a.goal]);
  }
  checkAch = (silent) => qmAchCheck(!!silent);
  qmStats.checkAch = checkAch;

  // Trackers: what each applySettings shows.
  const innerApply = applySettings;
  applySettings = function (...a) {
    const r = innerApply.apply(this, a);
    let changed = qmSeenAdd('accent', String(S.accent || '').toLowerCase());
    changed = qmSeenAdd('bg', String(S.bg || '')) || changed;
    const cur = S.cursorMode === 'style' ? String(S.cursorStyle || '') : S.cursorMode === 'item' ? 'item' : '';
    changed = qmSeenAdd('cursor', cur) || changed;
    const amb = String(S.ambient || '');
    if (amb !== 'none' && amb !== 'off') changed = qmSeenAdd('ambient', amb) || changed;
    if (changed) qmSaveSeen();
    return r;
  };
  // Page visits.
  const innerGo = go;
  go = function (name, ...rest) {
    const r = innerGo.call(this, name, ...rest);
    qmSeen.pages[name] = (Number(qmSeen.pages[name]) || 0) + 1;
    qmSeen.visits++;
    if (qmSeen.visits % 5 === 0) qmSaveSeen();
    setTimeout(() => qmAchCheck(false), 300);
    return r;
  };
  window.addEventListener('keydown', (e) => {
    if ((e.ctrlKey || e.metaKey) && String(e.key).toLowerCase() === 'k' && !qmSeen.flags.palette) qmFlag('palette');
  });
  onGameExit = (function (inner) {
    return function () {
      const r = inner.apply(this, arguments);
      setTimeout(() => qmAchCheck(false), 700);
      return r;
    };
  })(onGameExit);

  // The "Achievements" tab after "Stats".
  qmNewsShow = (function (inner) {
    return function (key) {
      const r = inner.apply(this, arguments);
      // (after the Stats tab, which the inner block adds on first use)
      const tabs = $('#newsTabs');
      if (tabs && !$('[data-tab="ach"]', tabs)) {
        const b = el('button', 'chip', 'Achievements');
        b.dataset.tab = 'ach';
        b.addEventListener('click', () => qmNewsShow('ach'));
        tabs.appendChild(b);
      }
      for (const b of $$('#newsTabs [data-tab]')) b.classList.toggle('on', b.dataset.tab === key);
      const box = $('#newsAch');
      if (key === 'ach') {
        qmAchCheck(false);
        qmAchPaint();
        $('#newsAch').hidden = false;
      } else if (box) box.hidden = true;
      return r;
    };
  })(qmNewsShow);

  // Every account repaint keeps the title in the chip.
  const innerAcc = renderAccounts;
  renderAccounts = function (...a) {
    const r = innerAcc.apply(this, a);
    qmPaintTitle();
    return r;
  };

  const prev = __palExtra;
  __palExtra = () => [...prev(), { label: 'Show achievements and rewards', hint: 'achievements', run: qmShowAchievements }];

  qmAchCheck(true);
  applySettings();
});
