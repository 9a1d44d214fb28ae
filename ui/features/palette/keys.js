// Keyboard shortcuts: the switchable shortcut table, the capturing layer that runs before every
// other key listener (palette key, switched-off shortcuts, the browser's own keys), the base
// shortcuts, the keys window and the Keyboard settings card.
const qmTyping = (t) =>
  !!t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.tagName === 'SELECT' || t.isContentEditable);
const qmConsoleOpen = () => {
  const m = $('#consoleModal');
  return !!m && !m.hidden;
};
const qmDigit = (e, max) => /^[1-9]$/.test(e.key) && Number(e.key) <= max;

const QM_SHORTCUTS = [
  { id: 'palette', keys: 'Ctrl + P', desc: 'Command palette', fits: (e) => e.ctrlKey && !e.shiftKey && !e.altKey && e.key.toLowerCase() === 'p' },
  { id: 'switcher', keys: 'Ctrl + K', desc: 'Quick instance switcher', fits: (e) => e.ctrlKey && !e.altKey && e.key.toLowerCase() === 'k' },
  { id: 'newInst', keys: 'Ctrl + N', desc: 'New instance', fits: (e) => e.ctrlKey && !e.altKey && !e.shiftKey && e.key.toLowerCase() === 'n' },
  { id: 'pages', keys: 'Ctrl + 1 .. 6', desc: 'Play, Instances, Mods, Servers, Settings, News', fits: (e) => e.ctrlKey && !e.altKey && qmDigit(e, 6) },
  { id: 'settings', keys: 'Ctrl + ,', desc: 'Open Settings', fits: (e) => e.ctrlKey && !e.altKey && e.key === ',' },
  { id: 'cycle', keys: 'Ctrl + Tab', desc: 'Next page (Shift = previous)', fits: (e) => e.ctrlKey && !e.altKey && e.key === 'Tab' },
  { id: 'quickPlay', keys: 'Alt + 1 .. 9', desc: 'Start your favorite instances', fits: (e) => e.altKey && !e.ctrlKey && qmDigit(e, 9) },
  { id: 'rename', keys: 'F2', desc: 'Rename the selected instance', fits: (e) => e.key === 'F2' && !e.ctrlKey && !e.altKey && !e.metaKey },
  { id: 'zoomkeys', keys: 'Ctrl + + / - / 0', desc: 'Interface size (0 = reset)', fits: (e) => e.ctrlKey && !e.altKey && ['+', '=', '-', '0'].includes(e.key) },
  { id: 'help', keys: '?', desc: 'This window', fits: (e) => e.key === '?' && !e.ctrlKey && !e.altKey && !e.metaKey && !qmTyping(e.target) },
  { id: 'consoleFind', keys: 'Ctrl + F', desc: 'Search the log (in the console)', fits: (e) => e.ctrlKey && !e.altKey && e.key.toLowerCase() === 'f' && qmConsoleOpen() },
];

const QM_FIXED_KEYS = [
  ['Esc', 'Close a window or go back'],
  ['Ctrl + mouse wheel', 'Interface size (can be turned off in Settings)'],
  ['Right Shift (in game)', 'Quillmora Master menu'],
  ['C (in game)', 'Zoom'],
  ['F6 / F7 / F8 (in game)', 'Lobby, party chat, all chat'],
];

const QM_PALETTE_KEYS = [
  ['ctrl+p', 'Ctrl + P'], ['ctrl+shift+p', 'Ctrl + Shift + P'], ['ctrl+space', 'Ctrl + Space'], ['alt+p', 'Alt + P'],
  ['f1', 'F1'], ['ctrl+/', 'Ctrl + /'],
];

// A key text such as "ctrl+shift+p": Ctrl, Shift and Alt exactly as named, and the named key.
function qmKeyFits(e, text) {
  const parts = String(text).split('+');
  // "ctrl+/" splits into a last empty part only for a trailing "+"; none of the choices has one.
  const key = parts.pop();
  const mods = new Set(parts);
  if (e.ctrlKey !== mods.has('ctrl') || e.shiftKey !== mods.has('shift') || e.altKey !== mods.has('alt')) return false;
  const k = e.key === ' ' ? 'space' : e.key.toLowerCase();
  return k === key;
}

function qmBrowserKey(e) {
  const ctrl = e.ctrlKey || e.metaKey;
  const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (['F5', 'F3', 'F7'].includes(e.key) && !ctrl && !e.altKey) return true;
  if (!S.devKeys && (e.key === 'F12' || (ctrl && e.shiftKey && !e.altKey && ['i', 'j', 'c'].includes(k)))) return true;
  if (ctrl && !e.altKey && !e.shiftKey && /^[rsoughjdelb]$/.test(k)) return true;
  if (ctrl && e.shiftKey && !e.altKey && (['r', 'g', 'b'].includes(k) || e.key === 'Delete')) return true;
  if (ctrl && !e.altKey && !e.shiftKey && k === 'f' && !qmConsoleOpen()) return true;
  if (e.altKey && !ctrl && ['ArrowLeft', 'ArrowRight', 'Home'].includes(e.key)) return true;
  return false;
}

function qmShortcutsOff() {
  return Array.isArray(S.shortcutsOff) ? S.shortcutsOff : [];
}

qmSafe('shortcut control', () => {
  // Only a list of known ids is kept.
  const known = new Set(QM_SHORTCUTS.map((s) => s.id));
  S.shortcutsOff = qmShortcutsOff().filter((id) => typeof id === 'string' && known.has(id));
  if (!QM_PALETTE_KEYS.some(([v]) => v === S.paletteKey)) S.paletteKey = 'ctrl+p';

  // True while the remapped key's stand-in Ctrl+P goes through the handlers below.
  let passing = false;
  window.addEventListener('keydown', (e) => {
    if (passing) return;
    const hit = QM_SHORTCUTS.find((s) => s.fits(e));
    const remapped = S.paletteKey && S.paletteKey !== 'ctrl+p';
    const swallow = () => {
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    if (remapped && hit && hit.id === 'palette') return swallow();
    if (remapped && qmKeyFits(e, S.paletteKey)) {
      swallow();
      if (qmShortcutsOff().includes('palette')) return;
      passing = true;
      try {
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'p', code: 'KeyP', ctrlKey: true, bubbles: true, cancelable: true }));
      } finally {
        passing = false;
      }
      return;
    }
    if (hit && qmShortcutsOff().includes(hit.id)) return swallow();
    if (S.blockBrowserKeys !== false) {
      if (!hit && qmBrowserKey(e)) e.preventDefault();
      if (hit && ['palette', 'newInst', 'consoleFind'].includes(hit.id)) e.preventDefault();
    }
  }, true);
});

// The instances that Alt+1..9 start: not archived, favourites first, then the most recently played.
function qmQuickList() {
  return ranked(instances.filter((r) => !r.archived));
}

qmSafe('base shortcuts', () => {
  const PAGE_KEYS = ['play', 'instances', 'mods', 'servers', 'settings', 'news'];
  window.addEventListener('keydown', (e) => {
    if (e.ctrlKey && !e.altKey) {
      const k = e.key.toLowerCase();
      if (k === 'p') {
        e.preventDefault();
        qmPalToggle();
      } else if (e.key === '+' || e.key === '=') {
        e.preventDefault();
        S.zoom = (Number(S.zoom) || 125) + 5;
        applySettings();
      } else if (e.key === '-') {
        e.preventDefault();
        S.zoom = (Number(S.zoom) || 125) - 5;
        applySettings();
      } else if (e.key === '0') {
        e.preventDefault();
        S.zoom = 125;
        applySettings();
      } else if (k === 'n' && !e.shiftKey) {
        e.preventDefault();
        openInstModal();
      } else if (qmDigit(e, 6)) {
        e.preventDefault();
        go(PAGE_KEYS[Number(e.key) - 1]);
      }
      return;
    }
    if (e.altKey && !e.ctrlKey && !e.metaKey && qmDigit(e, 9)) {
      const r = qmQuickList()[Number(e.key) - 1];
      if (!r) return;
      e.preventDefault();
      selectedId = r.id;
      go('play');
      qmStart(r);
      return;
    }
    if (e.key === '?' && !e.ctrlKey && !e.altKey && !e.metaKey && !qmTyping(e.target)) {
      e.preventDefault();
      qmToggleKeys();
    }
  });

  // Ctrl with the wheel: 5 per step, up is larger; switched off, it is swallowed entirely.
  window.addEventListener('wheel', (e) => {
    if (!e.ctrlKey || S.wheelZoom !== false) return;
    e.preventDefault();
    e.stopImmediatePropagation();
  }, { capture: true, passive: false });
  window.addEventListener('wheel', (e) => {
    if (!e.ctrlKey) return;
    e.preventDefault();
    S.zoom = (Number(S.zoom) || 125) + (e.deltaY < 0 ? 5 : -5);
    applySettings();
  }, { passive: false });
});

// The keys window.
function qmKeysModal() {
  let m = $('#keysModal');
  if (m) return m;
  m = el('div', 'modal');
  m.id = 'keysModal';
  m.hidden = true;
  // Laid out as a sheet: the title and Close stay in view, only the table scrolls.
  const box = el('div', 'box sheet-box keys-box');
  box.appendChild(el('h3', 'sheet-title', 'Keyboard shortcuts'));
  const table = el('table', 'keys-table');
  table.id = 'keysTable';
  const body = el('div', 'sheet-body');
  body.appendChild(table);
  box.appendChild(body);
  const actions = el('div', 'actions');
  const close = el('button', 'btn primary', 'Close');
  close.addEventListener('click', () => (m.hidden = true));
  actions.appendChild(close);
  box.appendChild(actions);
  m.appendChild(box);
  m.addEventListener('click', (e) => {
    if (e.target === m) m.hidden = true;
  });
  table.addEventListener('change', (e) => {
    const box = e.target.closest('[data-key-id]');
    if (!box) return;
    const id = box.dataset.keyId;
    const off = qmShortcutsOff().filter((x) => x !== id);
    if (!box.checked) off.push(id);
    S.shortcutsOff = off;
    applySettings();
  });
  document.body.appendChild(m);
  return m;
}

function qmPaintKeys() {
  const table = $('#keysTable');
  if (!table) return;
  table.replaceChildren();
  const off = qmShortcutsOff();
  const palKey = (QM_PALETTE_KEYS.find(([v]) => v === S.paletteKey) || QM_PALETTE_KEYS[0])[1];
  for (const s of QM_SHORTCUTS) {
    const tr = el('tr');
    const keys = el('td');
    keys.appendChild(el('kbd', '', s.id === 'palette' ? palKey : s.keys));
    tr.appendChild(keys);
    tr.appendChild(el('td', '', s.desc));
    const cell = el('td');
    const lab = el('label', 'switch');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.dataset.keyId = s.id;
    box.checked = !off.includes(s.id);
    lab.append(box, el('i'));
    cell.appendChild(lab);
    tr.appendChild(cell);
    table.appendChild(tr);
  }
  for (const [k, d] of QM_FIXED_KEYS) {
    const tr = el('tr', 'fixed');
    const keys = el('td');
    keys.appendChild(el('kbd', '', k));
    tr.append(keys, el('td', '', d), el('td'));
    table.appendChild(tr);
  }
}

function qmOpenKeys() {
  const m = qmKeysModal();
  qmPaintKeys();
  m.hidden = false;
}

function qmToggleKeys() {
  const m = qmKeysModal();
  if (!m.hidden) m.hidden = true;
  else qmOpenKeys();
}

qmSafe('keys window', () => {
  qmCard('Keyboard', 'launcher', [
    ['t', 'blockBrowserKeys', 'Block browser keys',
      'Print (Ctrl+P), reload (F5, Ctrl+R), find, save, view source and similar keys do nothing inside the launcher', true],
    ['s', 'paletteKey', 'Command palette key', 'Pick the key that opens the command palette', QM_PALETTE_KEYS, 'ctrl+p'],
    ['b', 'keysOpenBtn', 'All shortcuts', 'See every shortcut and switch each one on or off (you can also press ?)', 'Open', () => qmOpenKeys()],
  ]);
  const inner = applySettings;
  applySettings = function () {
    inner();
    const m = $('#keysModal');
    if (m && !m.hidden) qmPaintKeys();
  };
});
