// Looks: colours and presets, background styles and picture, readability switches, the More looks
// card, layout, night shift, interface size, the clean look and named look profiles with their
// shareable codes. Every look is a settings key that applySettings turns into body classes, body
// data and CSS variables; the stylesheet does the rest.
const QM_TINTS = [
  ['Red', '#ff2d3d'], ['Orange', '#ff8a1f'], ['Gold', '#f5c518'], ['Green', '#22c55e'], ['Teal', '#14b8a6'],
  ['Blue', '#3b82f6'], ['Purple', '#a855f7'], ['Pink', '#ec4899'], ['Slate', '#64748b'], ['OLED black', '#000000'],
];
const QM_ACCENTS = [
  ['Red', '#ff2d3d'], ['Orange', '#ff7a1a'], ['Gold', '#f5b800'], ['Green', '#22c55e'], ['Teal', '#14b8a6'],
  ['Blue', '#3b82f6'], ['Purple', '#a855f7'], ['Pink', '#ec4899'],
];
// Accents unlocked elsewhere (achievement rewards) are appended to this list.
const qmExtraAccents = [];
function qmAccentList() {
  return [...QM_ACCENTS, ...qmExtraAccents];
}
const QM_PRESETS = [
  ['Redstone', '#ff2d3d'], ['Ocean', '#2d8bff'], ['Forest', '#2dd16a'], ['Sunset', '#ff8a2d'], ['Violet', '#a05bff'],
  ['Rose', '#ff5fa8'], ['Steel', '#9aa4b2'], ['Midnight', '#5b7cff'], ['Lava', '#ff5a1f'], ['Mint', '#2de0b0'],
  ['Cherry', '#ff2f6d'], ['Cyber', '#00e5ff'], ['Coffee', '#c98a5a'], ['Toxic', '#9dff00'], ['Candy', '#ff7ad9'],
  ['Sakura', '#ffa8c5'], ['Ice', '#a8e6ff'], ['Ember', '#ff8a00'], ['Moss', '#7bc96f'], ['Nebula', '#b05cff'],
  ['Sand', '#e8c987'], ['Mono', '#d0d0d0'], ['Crimson', '#dc143c'], ['Royal', '#6a5cff'], ['Peach', '#ffb38a'],
  ['Aqua', '#2ec4ff'], ['Sunrise', '#ffcc33'], ['Neon pink', '#ff2bd6'], ['Teal night', '#14b8a6'], ['Blood', '#c40000'],
  ['Galaxy', '#8a7bff'],
];
// Settings whose effect the clean look switches off; their rows say so while it is on.
const QM_CLEAN_OFF = ['cursorTrail', 'ambient', 'ambientDensity', 'cardBlur', 'textShadow', 'btnGlow', 'hoverLift', 'pageAnim',
  'pageTrans', 'cardStagger'];

function qmCleanNotes() {
  const clean = S.cleanLook !== false;
  const rows = new Map();
  for (const key of QM_CLEAN_OFF) {
    for (const c of $$('#setCards [data-s="' + key + '"]')) if (c.closest('.row')) rows.set(c.closest('.row'), 'Off in the clean look');
  }
  const tiles = $('#setCards .ctl.tiles');
  if (tiles && tiles.closest('.row')) rows.set(tiles.closest('.row'), 'Only Plain and My image show in the clean look');
  for (const [row, text] of rows) {
    let note = $('.clean-note', row);
    if (!note && clean && row.firstElementChild) {
      note = el('small', 'clean-note', text);
      row.firstElementChild.appendChild(note);
    }
    if (note) note.hidden = !clean;
  }
}

const QM_BG_STYLES = [
  ['embers', '✦', 'Embers'], ['stars', '★', 'Stars'], ['matrix', '01', 'Matrix'], ['aurora', '≈', 'Aurora'],
  ['snow', '❄', 'Snow'], ['grid', '▦', 'Neon grid'], ['plain', '■', 'Plain'], ['image', '▣', 'My image'],
];
const QM_MORE_LOOKS = [
  ['t', 'hoverLift', 'Lift cards on hover', 'Cards rise a little under the mouse', true],
  ['t', 'btnGlow', 'Glowing buttons', 'A soft accent glow around main buttons', true],
  ['t', 'pageAnim', 'Page transitions', 'Pages play their entry when they open', true],
  ['t', 'gradTitles', 'Gradient titles', 'Page titles fade into the accent color', true],
  ['t', 'textShadow', 'Text shadow', 'A dark shadow under text', false],
  ['t', 'linkUnderline', 'Underline links', 'Links are always underlined', false],
  ['t', 'focusRing', 'Strong focus outline', 'A thick outline on the focused control', false],
  ['t', 'noSelect', 'Disable text selection', 'Text cannot be selected with the mouse', false],
  ['t', 'noBlur', 'No blur effects', 'Panels are solid instead of frosted', false],
  ['t', 'grayscale', 'Grayscale', 'The whole launcher in shades of gray', false],
  ['t', 'sidebarRight', 'Sidebar on the right', 'Moves the sidebar to the other side', false],
  ['t', 'smoothScroll', 'Smooth scrolling', 'Scrolls glide instead of jumping', true],
  ['s', 'corners', 'Corner style', 'How round cards and buttons are', [['round', 'Round'], ['soft', 'Soft'], ['sharp', 'Sharp']], 'round'],
  ['s', 'animSpeed', 'Animation speed', 'How fast effects play', [['fast', 'Fast'], ['normal', 'Normal'], ['slow', 'Slow']], 'normal'],
  ['s', 'letterSp', 'Letter spacing', 'Space between letters', [['tight', 'Tight'], ['normal', 'Normal'], ['wide', 'Wide']], 'normal'],
  ['s', 'lineH', 'Line height', 'Space between lines', [['compact', 'Compact'], ['normal', 'Normal'], ['relaxed', 'Relaxed']], 'normal'],
  ['s', 'cardBorder', 'Card borders', 'How visible card edges are', [['none', 'None'], ['subtle', 'Subtle'], ['strong', 'Strong']], 'subtle'],
  ['r', 'cardBlur', 'Blur strength', 'How much the background blurs behind cards', 0, 30, 'px', 10],
  ['r', 'fSat', 'Color saturation', 'Less or more colorful', 50, 150, '%', 100],
  ['r', 'fBri', 'Brightness', 'Darker or brighter', 70, 130, '%', 100],
  ['r', 'fCon', 'Contrast', 'Softer or sharper', 80, 130, '%', 100],
];
// The keys a look profile or a look code carries.
const QM_LOOK_KEYS = [
  'tint', 'accent', 'bg', 'bgDim', 'compact', 'iconsOnly', 'hc', 'bold', 'anim', 'motionOff', 'font', 'thinScroll',
  'bigTargets', ...QM_MORE_LOOKS.map((r) => r[1]), 'pageTrans', 'hoverFx', 'clickRipple', 'ambient', 'ambientDensity',
  'logoAnim', 'playPulse', 'cardStagger', 'parallax', 'countUp', 'nightShift', 'nightFrom', 'nightTo', 'showRecent',
  'showQuick', 'instAccent',
];
const QM_NAV_KEY = (b) => b.dataset.page || b.dataset.action || '';

function qmSwatch(kind, name, hex) {
  const b = el('button', 'swatch');
  b.type = 'button';
  b.dataset[kind] = hex;
  b.title = name;
  b.style.background = hex;
  b.setAttribute('aria-label', name);
  return b;
}

function qmUsePreset(name, hex) {
  S.tint = hex;
  S.accent = hex;
  applySettings();
  qmToastStored('Preset: ' + name);
}

// Cards built from rows, placed in the order given before the Game card.
function qmLookCard(title, category, rows) {
  return qmCard(title, category, rows, $('#cardGame'));
}

function qmAddRowTo(card, name, desc, ctl, before) {
  const row = qmRowLine(name, desc);
  row.appendChild(ctl);
  card.insertBefore(row, before || null);
  return row;
}

// Values of a look profile or code, cleaned: look keys only, of the type the current value has,
// colours as #rrggbb, texts of at most 20 characters, finite numbers, and every value brought into
// its setting's range and options (values outside a choice's options are dropped).
function qmCleanLook(vals) {
  const out = {};
  if (!vals || typeof vals !== 'object' || Array.isArray(vals)) return out;
  for (const k of QM_LOOK_KEYS) {
    if (!Object.prototype.hasOwnProperty.call(vals, k)) continue;
    const v = vals[k];
    if (typeof v !== typeof S[k]) continue;
    if ((k === 'tint' || k === 'accent') && !/^#[0-9a-fA-F]{6}$/.test(v)) continue;
    if (typeof v === 'string' && v.length > 20) continue;
    if (typeof v === 'number' && !Number.isFinite(v)) continue;
    const rule = qmRules[k];
    if (rule && rule.kind === 'choice' && !rule.options.some((o) => String(o) === String(v))) continue;
    out[k] = qmClampSetting(k, v, S[k]);
  }
  return out;
}

function qmCurrentLook() {
  const vals = {};
  for (const k of QM_LOOK_KEYS) if (S[k] !== undefined) vals[k] = S[k];
  return vals;
}

function qmLookCode(vals) {
  const bytes = new TextEncoder().encode(JSON.stringify(vals));
  let bin = '';
  for (const b of bytes) bin += String.fromCharCode(b);
  return 'QML1.' + btoa(bin);
}

// The values of a look code, cleaned, or null when it is no look code.
function qmReadLookCode(text) {
  const t = String(text || '').trim();
  if (!t.startsWith('QML1.')) return null;
  try {
    const bin = atob(t.slice(5));
    const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
    const vals = qmCleanLook(JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes)));
    return Object.keys(vals).length ? vals : null;
  } catch (e) {
    return null;
  }
}

// A look profile's name as other names are kept: no control or direction characters (an override
// would make it read backwards), at most 24 characters.
function qmLookName(text) {
  return qmCleanName(String(text), 24);
}

function qmLooks() {
  const l = store.get('qm.looks', []);
  return Array.isArray(l)
    ? l.filter((p) => p && typeof p.name === 'string' && qmLookName(p.name) && p.vals && typeof p.vals === 'object').slice(0, 20)
      .map((p) => ({ ...p, name: qmLookName(p.name) }))
    : [];
}

function qmUseLook(p) {
  Object.assign(S, qmCleanLook(p.vals));
  applySettings();
  toast('Look: ' + p.name);
}

// Night shift: inside the window from `nightFrom` up to `nightTo`, wrapping over midnight.
function qmNightOn(hour) {
  const from = Number(S.nightFrom) || 21;
  const to = Number(S.nightTo) || 7;
  return from > to ? hour >= from || hour < to : hour >= from && hour < to;
}

// The background picture: scaled to at most 1920 pixels wide, stored as JPEG.
function qmPickBackground() {
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = 'image/*';
  input.addEventListener('change', () => {
    const f = input.files && input.files[0];
    if (f) qmSetBackgroundFile(f);
  });
  input.click();
}

function qmSetBackgroundFile(file) {
  const url = URL.createObjectURL(file);
  const img = new Image();
  img.onload = () => {
    URL.revokeObjectURL(url);
    const w = Math.min(1920, img.naturalWidth);
    const h = Math.round((img.naturalHeight * w) / img.naturalWidth);
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    c.getContext('2d').drawImage(img, 0, 0, w, h);
    const data = c.toDataURL('image/jpeg', 0.82);
    // (a picture the storage cannot take is told by the store)
    if (!store.set('qm.bgimage', data)) return;
    S.bg = 'image';
    applySettings();
    qmToastStored('Background set');
  };
  img.onerror = () => {
    URL.revokeObjectURL(url);
    toast('Could not read that image');
  };
  img.src = url;
}

function qmChooseBg(key) {
  if (key === 'image' && !store.get('qm.bgimage', null)) return qmPickBackground();
  S.bg = key;
  applySettings();
}

qmSafe('look cards', () => {
  qmDeclareKey('cleanLook', { kind: 'bool' }, true);
  // Display & readability: presets and accents, then the extra rows of this card.
  const disp = $('#cardDisplay');
  const presets = el('div', 'ctl chips presets');
  for (const [name, hex] of QM_PRESETS) {
    const b = el('button', 'chip preset', name);
    b.type = 'button';
    b.style.setProperty('--sw', hex);
    b.addEventListener('click', () => qmUsePreset(name, hex));
    presets.appendChild(b);
  }
  const accents = el('div', 'ctl swatches');
  accents.id = 'accentSwatches';
  for (const [name, hex] of qmAccentList()) accents.appendChild(qmSwatch('accent', name, hex));
  const afterQuick = $('.quick', disp).closest('.row').nextSibling;
  qmAddRowTo(disp, 'Color presets', 'One click sets the background tint and accent together', presets, afterQuick);
  qmAddRowTo(disp, 'Accent color', 'Buttons, highlights and glows', accents, afterQuick);

  qmLookCard('Comfort & layout', 'appearance', [
    ['t', 'wheelZoom', 'Ctrl + mouse wheel zoom', 'Hold Ctrl and turn the wheel to change the size', true],
    ['s', 'sidebarW', 'Sidebar width', 'How wide the sidebar is', [['72', 'Narrow'], ['84', 'Normal'], ['104', 'Wide']], '84'],
    ['s', 'instCols', 'Instance cards per row', 'Automatic fits as many as the window allows', [['auto', 'Automatic'], ['2', '2'], ['3', '3'], ['4', '4'], ['5', '5']], 'auto'],
    ['t', 'compactCards', 'Compact instance cards', 'Smaller cards on the Instances page', false],
    ['t', 'showHero', 'Show the greeting banner', 'The welcome line at the top of the Play page', true],
    ['t', 'showPlayer', 'Show the player panel', 'Your skin on the Play page', true],
    ['s', 'toastPos', 'Message position', 'Where pop-up messages appear',
      [['br', 'Bottom right'], ['bl', 'Bottom left'], ['tr', 'Top right'], ['tl', 'Top left']], 'br'],
    ['r', 'toastMs', 'Message time', 'How long pop-up messages stay', 2000, 10000, ' ms', 3600, 200],
    ['t', 'clock24', '24-hour clock', 'Times like 18:30 instead of 6:30 PM', true],
  ]);

  const profiles = qmLookCard('Look profiles', 'appearance', []);
  profiles.id = 'cardLookProfiles';
  qmPaintLookCard(profiles);
  qmCardPlaceholder('cardMotionSlot', 'appearance');

  const night = qmLookCard('Night shift & sounds', 'appearance', [
    ['t', 'nightShift', 'Night shift', 'Warmer and dimmer colors during the evening and night', false],
    ['s', 'nightFrom', 'Starts at', 'When night shift begins', [17, 18, 19, 20, 21, 22, 23].map((h) => [String(h), h + ':00']), '21'],
    ['s', 'nightTo', 'Ends at', 'When night shift ends', [4, 5, 6, 7, 8, 9, 10].map((h) => [String(h), String(h).padStart(2, '0') + ':00']), '7'],
  ]);
  night.id = 'cardNight';

  const navCard = qmLookCard('Sidebar buttons', 'appearance', []);
  navCard.id = 'cardSidebarButtons';
  if (!Array.isArray(S.hiddenNav)) S.hiddenNav = [];
  const navRow = qmRowLine('Choose which buttons you see', 'Play and Settings always stay');
  const navBoxes = el('div', 'ctl nav-checks');
  navRow.appendChild(navBoxes);
  navCard.appendChild(navRow);
  const paintNavBoxes = () => {
    navBoxes.replaceChildren();
    for (const b of $$('#sidebar .nav')) {
      const key = QM_NAV_KEY(b);
      if (!key || key === 'play' || key === 'settings') continue;
      const lab = el('label', 'check');
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.dataset.navKey = key;
      box.checked = !S.hiddenNav.includes(key);
      lab.append(box, document.createTextNode(' '), el('span', '', ($('.lbl', b) || b).textContent));
      navBoxes.appendChild(lab);
    }
  };
  paintNavBoxes();
  window.qmPaintNavBoxes = paintNavBoxes;
  navBoxes.addEventListener('change', (e) => {
    const key = e.target.dataset.navKey;
    if (!key) return;
    S.hiddenNav = S.hiddenNav.filter((k) => k !== key);
    if (!e.target.checked) S.hiddenNav.push(key);
    applySettings();
  });

  qmLookCard('Home & sidebar', 'appearance', [
    ['x', 'displayName', 'Display name', 'What the greeting on the Play page calls you (empty = your account name)', '', 'Your name'],
    ['t', 'showRecent', 'Show recent instances', 'The list of instances you played last on the Play page', true],
    ['t', 'showQuick', 'Show quick actions', 'The shortcut buttons on the Play page', true],
    ['t', 'instAccent', 'Instance accent colors', 'The launcher takes the accent color of the selected instance (set in Tags & extras)', true],
  ]);

  qmLookCard('More looks', 'appearance', QM_MORE_LOOKS);

  const app = qmLookCard('Appearance', 'appearance', [
    ['r', 'bgDim', 'Image darkness', 'Keeps text readable on bright images', 0, 85, '%', 45],
  ]);
  app.id = 'cardAppearance';
  const dimRow = $('.row', app);
  const tints = el('div', 'ctl swatches');
  tints.id = 'tintSwatches';
  for (const [name, hex] of QM_TINTS) tints.appendChild(qmSwatch('tint', name, hex));
  const custom = document.createElement('input');
  custom.type = 'color';
  custom.id = 'tintCustom';
  custom.title = 'Custom color';
  custom.addEventListener('input', () => {
    S.tint = custom.value;
    applySettings();
  });
  tints.appendChild(custom);
  qmAddRowTo(app, 'Background color', 'The color the whole launcher is tinted with', tints, dimRow);
  const tiles = el('div', 'ctl tiles');
  for (const [key, sym, name] of QM_BG_STYLES) {
    const t = el('button', 'tile');
    t.type = 'button';
    t.dataset.bg = key;
    t.append(el('span', 'tile-sym', sym), el('span', 'tile-name', name));
    tiles.appendChild(t);
  }
  qmAddRowTo(app, 'Background style', 'Animated or still', tiles, dimRow);
  const pics = el('div', 'ctl');
  const choose = el('button', 'btn', 'Choose image...');
  choose.addEventListener('click', qmPickBackground);
  const remove = el('button', 'btn', 'Remove');
  remove.addEventListener('click', () => {
    store.set('qm.bgimage', null);
    if (S.bg === 'image') S.bg = 'embers';
    applySettings();
    qmToastStored('Image removed');
  });
  pics.append(choose, remove);
  qmAddRowTo(app, 'Custom image', 'A picture of your own behind the launcher', pics, dimRow);

  // Swatches and tiles anywhere on the page.
  document.addEventListener('click', (e) => {
    const sw = e.target.closest('.swatch[data-accent], .swatch[data-tint], .tile[data-bg]');
    if (!sw) return;
    if (sw.dataset.accent) S.accent = sw.dataset.accent;
    else if (sw.dataset.tint) S.tint = sw.dataset.tint;
    else return qmChooseBg(sw.dataset.bg);
    applySettings();
  });

  qmCard('Interface size', 'appearance', [
    ['r', 'uiScale', 'Interface size', 'Makes everything in the launcher bigger or smaller', 80, 130, '%', 100, 5],
  ]);
  qmCard('Look', 'launcher', [
    ['t', 'cleanLook', 'Clean look', 'Flat dark surfaces, no glow, no floating particles and no gradient buttons. Turn it off to get the old glass look back', true],
  ]);
});

// A slot that a later block fills with its own card at this place in the order.
function qmCardPlaceholder(id, cat) {
  const slot = el('div');
  slot.id = id;
  slot.hidden = true;
  $('#cardGame').parentNode.insertBefore(slot, $('#cardGame'));
  return slot;
}

function qmPaintLookCard(card) {
  card.replaceChildren(el('h3', '', 'Look profiles'));
  const saveRow = qmRowLine('Save the current look', 'Colors, effects, fonts and motion in one named profile');
  const ctl = el('div', 'ctl');
  const name = document.createElement('input');
  name.type = 'text';
  name.id = 'lookName';
  name.maxLength = 24;
  name.placeholder = 'Profile name';
  name.autocomplete = 'off';
  const save = el('button', 'btn', 'Save');
  save.id = 'lookSave';
  ctl.append(name, save);
  saveRow.appendChild(ctl);
  card.appendChild(saveRow);

  const list = qmLooks();
  const listRow = qmRowLine(list.length ? 'Your profiles' : 'No profiles yet', '');
  const box = el('div', 'ctl look-list');
  for (const p of list) {
    const item = el('div', 'look-item');
    item.appendChild(el('span', 'look-name', p.name));
    const use = el('button', 'btn small', 'Use');
    use.addEventListener('click', () => qmUseLook(p));
    const del = el('button', 'btn small danger', 'Delete');
    del.addEventListener('click', () => {
      store.set('qm.looks', qmLooks().filter((x) => x.id !== p.id));
      qmPaintLookCard(card);
    });
    item.append(use, del);
    box.appendChild(item);
  }
  listRow.appendChild(box);
  card.appendChild(listRow);

  const shareRow = qmRowLine('Share your look', "Copy a code, or paste a friend's code to use their look");
  const sctl = el('div', 'ctl');
  const code = document.createElement('input');
  code.type = 'text';
  code.id = 'lookCode';
  code.placeholder = 'Paste a look code here';
  code.autocomplete = 'off';
  code.spellcheck = false;
  const copy = el('button', 'btn', 'Copy my code');
  copy.id = 'lookCopy';
  const useCode = el('button', 'btn', 'Use code');
  useCode.id = 'lookUse';
  sctl.append(code, copy, useCode);
  shareRow.appendChild(sctl);
  card.appendChild(shareRow);

  save.addEventListener('click', () => {
    const n = qmLookName(name.value);
    if (!n) return toast('Type a name first');
    const all = qmLooks();
    if (all.length >= 20) return toast('20 profiles is the maximum');
    all.push({ id: qmRandomId(), name: n, vals: qmCurrentLook() });
    store.set('qm.looks', all);
    qmToastStored('Saved look "' + n + '"');
    qmPaintLookCard(card);
  });
  copy.addEventListener('click', async () => {
    await qmCopy(qmLookCode(qmCurrentLook()), 'Look code copied');
  });
  useCode.addEventListener('click', () => {
    const vals = qmReadLookCode(code.value);
    if (!vals) return toast('That is not a valid look code');
    Object.assign(S, vals);
    applySettings();
    code.value = '';
    qmToastStored('Look applied');
  });
  filterSettings();
}

qmSafe('look profiles', () => {
  const prev = __palExtra;
  __palExtra = () => [...prev(), ...qmLooks().map((p) => ({ label: 'Look profile: ' + p.name, hint: 'look', run: () => qmUseLook(p) }))];
});

// The least veil over a background picture that keeps its brightest pixel no brighter than the
// surface accent text is made for (#333333), so the page's dimmest text reads at 4.5:1 over any
// picture whatever darkness the player chose: 0.8 for a white one, less for a darker one. Measured
// once per picture at its stored size (at most 1920 pixels wide): a smaller copy would average thin
// bright lines away. `done(floor)` may run later.
const qmVeil = { pic: null, floor: 0.8 };
const qmLinear = (v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4);
function qmPictureVeil(pic, done) {
  if (qmVeil.pic === pic) return done(qmVeil.floor);
  const img = new Image();
  img.onload = () => {
    const w = Math.max(1, Math.min(1920, img.naturalWidth));
    const h = Math.max(1, Math.min(4096, Math.round((img.naturalHeight * w) / Math.max(1, img.naturalWidth))));
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const g = c.getContext('2d', { willReadFrequently: true });
    g.drawImage(img, 0, 0, w, h);
    const px = g.getImageData(0, 0, w, h).data;
    const table = new Float64Array(256);
    for (let v = 0; v < 256; v++) table[v] = qmLinear(v / 255);
    const lum = (i) => 0.2126 * table[px[i]] + 0.7152 * table[px[i + 1]] + 0.0722 * table[px[i + 2]];
    let top = 0;
    for (let i = 0; i < px.length; i += 4) top = Math.max(top, lum(i));
    // The colours that can be the brightest once darkened: the bright pixels (a darker pixel stays
    // darker under the same veil, up to the curve's low end), each channel rounded up to a step of
    // 4 (a little brighter, never darker) and each such colour once, so a busy photo stays quick.
    const seen = new Uint8Array(65 * 65 * 65);
    const cand = [];
    const up = (v) => (v + 3) >> 2;
    for (let i = 0; i < px.length; i += 4) {
      if (lum(i) < top / 4) continue;
      const r = up(px[i]);
      const gr = up(px[i + 1]);
      const b = up(px[i + 2]);
      const key = (r * 65 + gr) * 65 + b;
      if (seen[key]) continue;
      seen[key] = 1;
      cand.push(Math.min(1, (r * 4) / 255), Math.min(1, (gr * 4) / 255), Math.min(1, (b * 4) / 255));
    }
    const limit = qmLuminance(QM_PICTURE_SURFACE);
    // The brightest candidate once the veil has scaled every channel by `keep`.
    const brightest = (keep) => {
      let most = 0;
      for (let i = 0; i < cand.length; i += 3) {
        const l = 0.2126 * qmLinear(cand[i] * keep) + 0.7152 * qmLinear(cand[i + 1] * keep) + 0.0722 * qmLinear(cand[i + 2] * keep);
        if (l > most) most = l;
      }
      return most;
    };
    let lo = 0;
    let hi = 1;
    if (top <= limit) lo = 1;
    else for (let n = 0; n < 14; n++) {
      const mid = (lo + hi) / 2;
      if (brightest(mid) <= limit) lo = mid;
      else hi = mid;
    }
    qmVeil.pic = pic;
    qmVeil.floor = Math.ceil((1 - lo) * 100) / 100;
    done(qmVeil.floor);
  };
  img.onerror = () => done(0.8);
  img.src = pic;
}

// Applying the looks, after every other part of applySettings so far.
qmSafe('apply looks', () => {
  let nightTimer = null;
  const inner = applySettings;
  applySettings = function () {
    inner();
    const body = document.body;
    const cls = body.classList;
    const root = document.documentElement;
    // More options.
    const news = $('#newsCard');
    if (news) news.hidden = !S.showNews;
    const bar = $('#statusbar');
    if (bar) bar.hidden = !S.showStatus;
    cls.toggle('thin-scroll', !!S.thinScroll);
    cls.toggle('big-targets', !!S.bigTargets);
    // Font.
    cls.remove('font-rounded', 'font-mono', 'font-serif');
    if (S.font && S.font !== 'default') cls.add('font-' + S.font);
    // More looks.
    const flags = { hoverLift: 'v-lift', btnGlow: 'v-glow', pageAnim: 'v-page', gradTitles: 'v-grad', textShadow: 'v-tshadow',
      linkUnderline: 'v-links', focusRing: 'v-focus', noSelect: 'v-nosel', noBlur: 'v-noblur', sidebarRight: 'v-sbright',
      smoothScroll: 'v-smooth' };
    for (const [k, c] of Object.entries(flags)) cls.toggle(c, !!S[k]);
    cls.toggle('spd-fast', S.animSpeed === 'fast');
    cls.toggle('spd-slow', S.animSpeed === 'slow');
    cls.toggle('ls-tight', S.letterSp === 'tight');
    cls.toggle('ls-wide', S.letterSp === 'wide');
    cls.toggle('lh-compact', S.lineH === 'compact');
    cls.toggle('lh-relaxed', S.lineH === 'relaxed');
    cls.toggle('cb-none', S.cardBorder === 'none');
    cls.toggle('cb-strong', S.cardBorder === 'strong');
    root.style.setProperty('--card-blur', (Number(S.cardBlur) || 0) + 'px');
    if (S.corners === 'soft') root.style.setProperty('--radius', '11px');
    else if (S.corners === 'sharp') root.style.setProperty('--radius', '4px');
    else root.style.removeProperty('--radius');
    const filters = [];
    if (S.grayscale) filters.push('grayscale(1)');
    for (const k of ['fSat', 'fBri', 'fCon']) {
      const v = Number(S[k]);
      if (Number.isFinite(v) && v !== 100) filters.push({ fSat: 'saturate', fBri: 'brightness', fCon: 'contrast' }[k] + '(' + v / 100 + ')');
    }
    root.style.filter = filters.length ? filters.join(' ') : 'none';
    // Sidebar entries, Play page parts, greeting.
    const hidden = Array.isArray(S.hiddenNav) ? S.hiddenNav : [];
    for (const b of $$('#sidebar .nav')) {
      const key = QM_NAV_KEY(b);
      b.hidden = !!key && key !== 'play' && key !== 'settings' && hidden.includes(key);
    }
    const recent = $('#recentCard');
    if (recent) recent.hidden = !S.showRecent;
    const quick = $('#quickCard');
    if (quick) quick.hidden = !S.showQuick;
    const shown = String(S.displayName || '').trim();
    if (shown) for (const n of $$('#page-play [data-username]')) n.textContent = shown;
    // Background picture.
    const pic = S.bg === 'image' ? store.get('qm.bgimage', null) : null;
    const layer = $('#bgimg');
    const picOk = typeof pic === 'string' && pic.startsWith('data:image/');
    // Accent text over a picture reads on its veiled brightest part: the accent colours follow it.
    const picChanged = cls.contains('has-img') !== picOk;
    cls.toggle('has-img', picOk);
    if (picChanged && cls.contains('pn')) qmSetAccent(root.style.getPropertyValue('--red').trim());
    if (layer) layer.style.backgroundImage = picOk ? 'url("' + pic.replace(/["\\]/g, '') + '")' : '';
    if (picOk) {
      // A new picture is veiled as a white one until it is measured.
      if (qmVeil.pic !== pic) root.style.removeProperty('--img-floor');
      qmPictureVeil(pic, (floor) => {
        if (store.get('qm.bgimage', null) === pic) root.style.setProperty('--img-floor', String(floor));
      });
    }
    // Accent: the selected instance's own colour unless the owner look is on.
    const cur = current();
    const own = cur && /^#[0-9a-fA-F]{6}$/.test(String(cur.color || '')) ? cur.color : null;
    if (!cls.contains('pn')) qmSetAccent(S.instAccent && own ? own : S.accent);
    // Night shift.
    body.style.filter = S.nightShift && qmNightOn(new Date().getHours()) ? 'sepia(0.28) brightness(0.9) saturate(0.95)' : 'none';
    clearInterval(nightTimer);
    nightTimer = S.nightShift ? setInterval(() => {
      body.style.filter = qmNightOn(new Date().getHours()) ? 'sepia(0.28) brightness(0.9) saturate(0.95)' : 'none';
    }, 300000) : null;
    // Layout.
    root.style.setProperty('--sbw', (Number(S.sidebarW) || 84) + 'px');
    body.dataset.ic = String(S.instCols || 'auto');
    cls.toggle('compact-cards', !!S.compactCards);
    cls.toggle('no-hero', S.showHero === false);
    cls.toggle('no-player', S.showPlayer === false);
    body.dataset.tp = String(S.toastPos || 'br');
    const customTint = $('#tintCustom');
    if (customTint && customTint.value.toLowerCase() !== String(S.tint).toLowerCase()) customTint.value = S.tint;
    for (const sw of $$('[data-accent]')) sw.classList.toggle('on', sw.dataset.accent.toLowerCase() === String(S.accent).toLowerCase());
    for (const sw of $$('[data-tint]')) sw.classList.toggle('on', sw.dataset.tint.toLowerCase() === String(S.tint).toLowerCase());
    // Interface size on top of the window zoom.
    const scale = Number(S.uiScale) || 100;
    root.style.zoom = scale === 100 ? '' : String(scale / 100);
    // Clean look.
    cls.toggle('look-clean', S.cleanLook !== false);
    qmCleanNotes();
  };
  // Selecting another instance recolours the launcher.
  const innerRender = render;
  render = function (...a) {
    const r = innerRender(...a);
    const cur = current();
    const own = cur && /^#[0-9a-fA-F]{6}$/.test(String(cur.color || '')) ? cur.color : null;
    if (!document.body.classList.contains('pn')) qmSetAccent(S.instAccent && own ? own : S.accent);
    return r;
  };
  applySettings();
});
