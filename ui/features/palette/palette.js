// The command palette: a search box over every action. Items are rebuilt on every repaint from
// the base list and the contributor chain `__palExtra` (each contributor calls the one
// before it and adds its own); the fuzzy matcher and the recent list order them.
const QM_PAL_PAGES = [
  ['play', 'Play'], ['instances', 'Instances'], ['mods', 'Mods'], ['shots', 'Screenshots'], ['news', 'News'],
  ['wiki', 'SkyBlock wiki'], ['servers', 'Servers'], ['settings', 'Settings'],
];
const QM_PAL_MAX = 60;

// Score of one lower-cased word in a lower-cased label: 100 minus the position of the first
// occurrence (and always more than a scattered match), else the word's length when its letters
// appear in order, else 0.
function qmPalScore(label, word) {
  const at = label.indexOf(word);
  if (at >= 0) return Math.max(100 - at, word.length + 1);
  let i = 0;
  for (const c of label) if (i < word.length && c === word[i]) i++;
  return i === word.length ? word.length : 0;
}

function qmPalWords(query) {
  return query.split(/\s+/).filter(Boolean);
}

// Rank of a label for the typed words: every word's score counts, and the words as typed, in
// their order, lift a label above those that hold them apart ("copy error" finds "Copy error
// report" before "Copy game options...").
function qmPalRank(label, words) {
  return Math.max(...qmPalTexts(label).map((l) => {
    const s = words.reduce((n, w) => n + qmPalScore(l, w), 0);
    return words.length > 1 && l.includes(words.join(' ')) ? s + 1000 : s;
  }));
}

const qmPal = { pos: 0, items: [], lastQuery: null };

function qmPalRecent() {
  const r = store.get('qm.palRecent', []);
  return Array.isArray(r) ? r.filter((x) => typeof x === 'string').slice(0, 6) : [];
}


// The built list: pages, instances, servers, the selected instance, the contributors, the rest.
function qmPalBuild() {
  const items = [];
  for (const [key, name] of QM_PAL_PAGES) items.push({ label: 'Go to ' + name, hint: 'page', run: () => go(key) });
  const list = typeof instances !== 'undefined' && Array.isArray(instances) ? instances : [];
  for (const r of list) {
    items.push({ label: 'Play ' + r.name, hint: r.version + ' ' + r.loader, run: () => {
      go('play');
      qmStart(r);
    } });
  }
  const cur = current();
  for (const s of qmServerList()) {
    const address = s.addr;
    items.push({ label: 'Join ' + s.name, hint: address, run: () => {
      const inst = current();
      if (!inst) return toast('Select an instance first');
      go('play');
      startGame(inst, address);
    } });
  }
  if (cur) {
    items.push(
      { label: 'Open folder of ' + cur.name, hint: 'instance', run: () => invoke('open_folder', { instanceId: cur.id }).catch((e) => toast(errText(e))) },
      { label: 'Open console of ' + cur.name, hint: 'log', run: () => openConsole(cur) },
    );
  }
  items.push(...__palExtra());
  const onOff = (v) => (v ? 'on' : 'off');
  items.push(
    { label: 'Keyboard shortcuts', hint: '?', run: () => qmOpenKeys() },
    { label: 'New instance', hint: 'Ctrl+N', run: () => openInstModal() },
    { label: "What's new", hint: 'v' + QM_VERSION, run: () => qmWhatsNew() },
    { label: 'Toggle animations', hint: onOff(S.anim), run: () => {
      S.anim = !S.anim;
      applySettings();
      toast('Animations ' + onOff(S.anim));
    } },
    { label: 'Toggle compact layout', hint: onOff(S.compact), run: () => {
      S.compact = !S.compact;
      applySettings();
    } },
    { label: 'Toggle high contrast', hint: onOff(S.hc), run: () => {
      S.hc = !S.hc;
      applySettings();
    } },
  );
  return items;
}

function qmPalShell() {
  let p = $('#palette');
  if (p) return p;
  p = el('div', 'palette');
  p.id = 'palette';
  p.hidden = true;
  const box = el('div', 'pal-box');
  const q = document.createElement('input');
  q.id = 'palQ';
  q.type = 'text';
  q.autocomplete = 'off';
  q.spellcheck = false;
  q.placeholder = 'Type a command: page, instance, setting...  (Ctrl+P)';
  const list = el('div', 'pal-list');
  list.id = 'palList';
  box.append(q, list);
  p.appendChild(box);
  document.body.appendChild(p);
  p.addEventListener('mousedown', (e) => {
    if (e.target === p) qmPalClose();
  });
  q.addEventListener('input', () => qmPalPaint());
  q.addEventListener('keydown', (e) => {
    const n = qmPal.items.length;
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      if (!n) return;
      qmPal.pos = (qmPal.pos + (e.key === 'ArrowDown' ? 1 : -1) + n) % n;
      qmPalPaintRows();
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (qmPal.items[qmPal.pos]) qmPalRun(qmPal.items[qmPal.pos]);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      qmPalClose();
    }
  });
  list.addEventListener('click', (e) => {
    const row = e.target.closest('[data-i]');
    if (row && qmPal.items[Number(row.dataset.i)]) qmPalRun(qmPal.items[Number(row.dataset.i)]);
  });
  return p;
}

function qmPalPaintRows() {
  const list = $('#palList');
  list.replaceChildren();
  if (!qmPal.items.length) {
    list.appendChild(el('div', 'pal-row pal-none', 'Nothing found'));
    return;
  }
  qmPal.items.forEach((it, i) => {
    const row = el('div', 'pal-row' + (i === qmPal.pos ? ' on' : ''));
    row.dataset.i = String(i);
    const label = el('span', 'pal-label', it.label);
    // A label cut short at small sizes can still be read in full.
    label.title = it.label;
    row.appendChild(label);
    if (it.hint) row.appendChild(el('small', 'pal-hint', it.hint));
    list.appendChild(row);
  });
  const on = $('.pal-row.on', list);
  if (on && on.scrollIntoView) on.scrollIntoView({ block: 'nearest' });
}

// One repaint. A contributor that throws stops it: the previous rows stay and the error goes to
// the error collector.
function qmPalPaint() {
  const raw = $('#palQ').value.trim();
  const query = raw.toLowerCase();
  const typed = __palQuery(raw) || [];
  const built = qmPalBuild().filter((it) => it && typeof it.label === 'string' && (!query || __palMatch(it.label, query)));
  let items = [...typed, ...built];
  items = __palPost(items, query) || items;
  qmPal.items = items.slice(0, QM_PAL_MAX);
  if (query !== qmPal.lastQuery) qmPal.pos = 0;
  qmPal.lastQuery = query;
  qmPal.pos = Math.max(0, Math.min(qmPal.pos, qmPal.items.length - 1));
  qmPalPaintRows();
}

function qmPalOpen() {
  const p = qmPalShell();
  const q = $('#palQ');
  q.value = '';
  qmPal.pos = 0;
  qmPal.lastQuery = null;
  p.hidden = false;
  try {
    qmPalPaint();
  } finally {
    q.focus();
  }
}

function qmPalClose() {
  const p = $('#palette');
  if (p) p.hidden = true;
}

function qmPalToggle() {
  const p = $('#palette');
  if (p && !p.hidden) qmPalClose();
  else qmPalOpen();
}

function qmPalRun(item) {
  qmPalClose();
  __palUsed(item.label);
  Promise.resolve()
    .then(() => item.run())
    .catch((e) => toast(errText(e)));
}

// The texts a label is searched in, lower-cased: the English label and, in another language, its
// translation as the palette shows it.
function qmPalTexts(label) {
  const tr = typeof qmLang !== 'undefined' && qmLang.get() !== 'en' ? qmLang.phrase(label) : null;
  return (tr ? [label, tr] : [label]).map((t) => t.toLowerCase());
}

// Fuzzy matching, ranking and the recent list (also window properties, as `var`s, for the tests).
var __palMatch = (label, query) => {
  const words = qmPalWords(query).map((w) => w.toLowerCase());
  return qmPalTexts(label).some((l) => words.every((w) => qmPalScore(l, w) > 0));
};
var __palPost = (items, query) => {
  const words = qmPalWords(query);
  if (words.length) {
    const scored = items.map((it, i) => ({ it, i, s: qmPalRank(it.label, words.map((w) => w.toLowerCase())) }));
    scored.sort((a, b) => b.s - a.s || a.i - b.i);
    return scored.map((x) => x.it);
  }
  const recent = qmPalRecent();
  const first = [];
  for (const label of recent) {
    const hit = items.find((it) => it.label === label);
    if (hit) first.push({ ...hit, hint: 'recent' });
  }
  const lifted = new Set(first.map((f) => f.label));
  return [...first, ...items.filter((it) => !lifted.has(it.label))];
};
var __palUsed = (label) => {
  store.set('qm.palRecent', [label, ...qmPalRecent().filter((l) => l !== label)].slice(0, 6));
};

// Typed searches: "mod <term>" and "wiki <term>".
var __palQuery = (raw) => {
  const m = /^(mod|wiki)\s+(\S.*)$/i.exec(String(raw || '').trim());
  if (!m) return [];
  const term = m[2].trim();
  if (m[1].toLowerCase() === 'mod') {
    return [{ label: 'Search Modrinth for "' + term + '"', hint: 'mods', run: () => {
      modsMode = 'mods';
      go('mods');
      const tab = $('#modTabs [data-tab="browse"]');
      if (tab && typeof modTab !== 'undefined' && modTab !== 'browse') tab.click();
      if (typeof modType !== 'undefined' && modType !== 'mod') {
        const b = $('#modTypes [data-type="mod"]');
        if (b) b.click();
      }
      const q = $('#modSearch');
      if (q) q.value = term;
      modQuery = term;
      searchMods(true);
    } }];
  }
  return [{ label: 'Search the SkyBlock wiki for "' + term + '"', hint: 'wiki', run: () => {
    go('wiki');
    const q = $('#page-wiki input[type="search"], #page-wiki input[type="text"]');
    if (q) {
      q.value = term;
      q.dispatchEvent(new Event('input', { bubbles: true }));
      q.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    }
  } }];
};
