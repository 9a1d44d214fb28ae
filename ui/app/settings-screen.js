// The settings screen: cards built from rows, categories, search, and the Launcher card's buttons.
let setCat = 'all';
let setQuery = '';

function qmRowLine(name, desc) {
  const row = el('div', 'row');
  const label = el('div');
  label.appendChild(el('b', '', name));
  label.appendChild(el('small', '', desc));
  row.appendChild(label);
  return row;
}

function qmSwitch(key) {
  const lab = el('label', 'switch');
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.dataset.s = key;
  lab.appendChild(box);
  lab.appendChild(el('i'));
  return lab;
}

// Declares a row's key: a key S lacks gets the row's default, a stored one is checked against
// the row's kind and range.
function qmDeclareKey(key, rule, def) {
  if (!qmRules[key]) qmRules[key] = rule;
  qmRowDefaults[key] = def;
  S[key] = Object.prototype.hasOwnProperty.call(S, key) ? qmClampSetting(key, S[key], def) : def;
}

// The settings cards in screen order, whichever block builds them and whenever it loads. A card
// of another title goes before the danger card.
const QM_CARD_ORDER = [
  'Language', 'Display & readability', 'Comfort & layout', 'Look profiles', 'Motion', 'Night shift & sounds', 'Sidebar buttons',
  'Home & sidebar', 'More looks', 'Appearance', 'Game', 'Launcher', 'Owner mode', 'Launcher extras', 'Mouse cursor',
  'Minecraft items', 'Backups, updates and tests', 'Discord activity', 'Shortcuts', 'Keyboard', 'Memory', 'Safety copy',
  'Disk and support', 'Interface size', 'Mod updates', 'Taskbar', 'Quillmora Master', 'Quillmora Badge', 'Logo in TAB', 'Guide',
  'Lost instances', 'Look',
];
const QM_PAGE_CARDS = { cardDisplay: 'Display & readability', cardGame: 'Game', cardLauncher: 'Launcher' };

function qmCardRank(card) {
  const title = card.dataset.title || QM_PAGE_CARDS[card.id];
  return title === undefined ? -1 : QM_CARD_ORDER.indexOf(title);
}

// Where a new card with this title goes: before the first card that comes after it in screen
// order, else before the danger card.
function qmCardAnchor(title) {
  const rank = QM_CARD_ORDER.indexOf(title);
  if (rank >= 0) {
    for (const c of $$('#setCards > .card')) if (qmCardRank(c) > rank) return c;
  }
  return $('#dangerCard');
}

// Builds a settings card from rows and inserts it before `before` (default: its place in the
// screen order).
function qmCard(title, category, rows, before) {
  const card = el('div', 'card');
  card.dataset.cat = category;
  card.dataset.title = title;
  card.appendChild(el('h3', '', title));
  for (const r of rows) {
    const [type, key, name, desc] = r;
    const row = qmRowLine(name, desc);
    if (type === 't') {
      qmDeclareKey(key, { kind: 'bool' }, !!r[4]);
      row.appendChild(qmSwitch(key));
    } else if (type === 's') {
      const opts = r[4];
      qmDeclareKey(key, { kind: 'choice', options: opts.map((o) => String(o[0])) }, String(r[5]));
      const sel = document.createElement('select');
      sel.dataset.s = key;
      for (const [value, label] of opts) {
        const o = el('option', '', label);
        o.value = String(value);
        sel.appendChild(o);
      }
      row.appendChild(sel);
    } else if (type === 'r') {
      const [, , , , min, max, suffix, def, step] = r;
      qmDeclareKey(key, { kind: 'num', min, max, step }, def);
      const ctl = el('div', 'ctl');
      const range = document.createElement('input');
      range.type = 'range';
      range.min = min;
      range.max = max;
      if (step) range.step = step;
      range.dataset.s = key;
      const out = el('output');
      out.dataset.out = key;
      out.dataset.suffix = suffix || '';
      ctl.appendChild(range);
      ctl.appendChild(out);
      row.appendChild(ctl);
    } else if (type === 'x') {
      // [, , , , default, placeholder, longest length (40 unless given)]
      const max = r[6] || 40;
      qmDeclareKey(key, { kind: 'text', max }, String(r[4] ?? ''));
      const input = document.createElement('input');
      input.type = 'text';
      input.maxLength = max;
      input.autocomplete = 'off';
      input.spellcheck = false;
      input.placeholder = r[5] || '';
      input.dataset.s = key;
      row.appendChild(input);
    } else if (type === 'b') {
      const btn = el('button', 'btn', r[4]);
      btn.id = key;
      const fn = r[5];
      btn.addEventListener('click', async (e) => {
        try {
          await fn(e);
        } catch (err) {
          toast(errText(err));
        }
      });
      row.appendChild(btn);
    }
    card.appendChild(row);
  }
  const anchor = before || qmCardAnchor(title);
  if (anchor && anchor.parentNode) anchor.parentNode.insertBefore(card, anchor);
  else $('#setCards').appendChild(card);
  qmBindSettings(card);
  applySettings();
  filterSettings();
  return card;
}

function qmOwnerAvailable() {
  return typeof qmOwnerMode === 'function' ? !!qmOwnerMode() : false;
}

function filterSettings() {
  const owner = qmOwnerAvailable();
  const cat = $('#ownerCat');
  if (cat) cat.hidden = !owner;
  let shown = 0;
  for (const card of $$('#setCards .card[data-cat]')) {
    if (card.dataset.owner && !owner) {
      card.hidden = true;
      continue;
    }
    const fits = setCat === 'all' || setCat === card.dataset.cat;
    let rowsShown = 0;
    for (const row of $$('.row', card)) {
      row.hidden = !!setQuery && !row.textContent.toLowerCase().includes(setQuery);
      if (!row.hidden) rowsShown++;
    }
    card.hidden = !(fits && rowsShown > 0);
    if (!card.hidden) shown++;
  }
  const none = $('#noSettings');
  if (none) none.hidden = shown > 0;
}

function qmChooseCategory(cat) {
  if (cat === 'accounts') {
    go('accounts');
    return;
  }
  setCat = cat;
  for (const b of $$('#setCats .scat')) b.classList.toggle('active', b.dataset.cat === cat);
  store.set('qm.scat', cat);
  filterSettings();
}

function qmResetSettings() {
  const fresh = { ...defaults };
  for (const [k, v] of Object.entries(qmRowDefaults)) fresh[k] = Array.isArray(v) ? [...v] : v;
  S = fresh;
  applySettings();
  qmToastStored('Settings reset');
}

function qmSettingsScreen() {
  qmBindSettings();
  for (const b of $$('#setCats .scat')) b.addEventListener('click', () => qmChooseCategory(b.dataset.cat));
  const search = $('#setSearch');
  search.addEventListener('input', () => {
    setQuery = search.value.trim().toLowerCase();
    if (setQuery && setCat !== 'all') {
      setCat = 'all';
      for (const b of $$('#setCats .scat')) b.classList.toggle('active', b.dataset.cat === 'all');
    }
    filterSettings();
  });
  const stored = store.get('qm.scat', 'all');
  if (typeof stored === 'string' && stored !== 'all' && $(`#setCats .scat[data-cat="${CSS.escape(stored)}"]`)) {
    setTimeout(() => qmChooseCategory(stored), 0);
  }

  $('#openDataBtn').addEventListener('click', async () => {
    try {
      await invoke('open_folder', {});
    } catch (e) {
      toast(errText(e));
    }
  });
  $('#resetBtn').addEventListener('click', async () => {
    const yes = await confirmBox({
      title: 'Reset settings?',
      text: 'All settings go back to their defaults. Your instances and mods are kept.',
      ok: 'Reset',
    });
    if (yes) qmResetSettings();
  });
  filterSettings();
}

// Ctrl+, opens the settings; Ctrl+Tab and Ctrl+Shift+Tab walk the visible sidebar pages.
function qmShortcutOff(id) {
  return Array.isArray(S.shortcutsOff) && S.shortcutsOff.includes(id);
}

function qmCyclePage(dir) {
  const keys = $$('#sidebar .nav[data-page]')
    .filter((b) => !b.hidden && b.getClientRects().length > 0)
    .map((b) => b.dataset.page);
  if (!keys.length) return;
  const at = keys.indexOf(page);
  const from = at < 0 ? 0 : at;
  go(keys[(from + dir + keys.length) % keys.length]);
}

document.addEventListener('keydown', (e) => {
  if (!e.ctrlKey || e.altKey) return;
  if (e.key === ',' && !qmShortcutOff('settings')) {
    e.preventDefault();
    go('settings');
  } else if (e.key === 'Tab' && !qmShortcutOff('cycle')) {
    e.preventDefault();
    qmCyclePage(e.shiftKey ? -1 : 1);
  }
});
