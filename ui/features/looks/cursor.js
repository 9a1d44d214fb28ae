// The custom mouse cursor: built-in drawings or any item or block picture from the game's own
// files (through `item_icons`), with a click point, an outline and an optional trail.
const QM_TOOL_WORDS = ['sword', 'pickaxe', 'axe', 'shovel', 'hoe', 'spear', 'rod', 'bow', 'trident', 'mace'];
// Cell pictures: one letter per cell, '.' empty; colours per picture.
const QM_CURSOR_PIX = {
  pixel: { c: { a: '#fff' }, rows: ['a.........', 'aa........', 'aaa.......', 'aaaa......', 'aaaaa.....', 'aaaaaa....', 'aaaaaaa...',
    'aaaaaaaa..', 'aaaaa.....', 'aa.aa.....', 'a...aa....', '....aa....'] },
  heart: { c: { r: '#e0242f', d: '#8e0f18', w: '#ffb3b8' }, rows: ['.rr...rr.', 'rwrr.rrrr', 'rwrrrrrrr', 'rrrrrrrrd', '.rrrrrrd.', '..rrrrd..', '...rrd...', '....d....'] },
  diamond: { c: { l: '#a8fff4', m: '#37d6c6', d: '#1a8f86' }, rows: ['..llll..', '.lmmmml.', 'lmmmmmmd', '.mmmmmd.', '..mmmd..', '...md...', '....d...'] },
  star: { c: { y: '#ffd83a', o: '#e8a800', w: '#fff6b0' }, rows: ['....y....', '....y....', '...yyy...', 'yyywyyyyy', '.yyyyyyo.', '..yyyyo..', '.yyo.yyo.', '.yo...yo.', 'yo.....o.'] },
  creeper: { c: { g: '#4fbf3a', d: '#2d7a22', k: '#111' }, rows: ['gggdgggg', 'gdgggggd', 'gkkggkkg', 'gkkggkkg', 'gggkkggg', 'ggkkkkgd', 'ggkggkgg', 'dggggggg'] },
  torch: { c: { y: '#ffd24a', o: '#ff8a00', b: '#7a5230', d: '#4a3018' }, rows: ['..yy..', '.yooy.', '..oo..', '..bb..', '..bd..', '..bb..', '..bd..', '..bb..', '..dd..'] },
  sword: { c: { s: '#dfe6ee', g: '#9aa4b2', b: '#7a5230', y: '#ffd24a' }, rows: ['.......ss', '......sgs', '.....sgs.', '....sgs..', '.y.sgs...', '..ygs....', '..by.....', '.b..y....', 'b........', 'b........'] },
  emerald: { c: { l: '#8dffb0', m: '#17c45a', d: '#0b7a35' }, rows: ['..lll...', '.lmmmm..', 'lmmmmmmd', 'mmmmmmmd', '.mmmmmd.', '..dddd..'] },
  redstone: { c: { a: '#ff3b30', b: '#d11f14', c: '#a3120a', d: '#ff7a70' }, rows: ['..........', '....ab....', '....ca....', '....bd....', '.abcadbca.', '.cdabacbd.', '....ac....', '....ba....', '....dc....', '..........'] },
};

function qmCursorSrc() {
  const s = store.get('qm.cursorSrc', null);
  return s && typeof s === 'object' && (s.kind === 'item' || s.kind === 'block') && typeof s.name === 'string' && typeof s.png === 'string' ? s : null;
}

// The click point in pixels for a size, a style and the chosen click point.
function qmHotspot(size, style, hot) {
  let h = hot;
  if (h === 'tl' && ['dot', 'ring', 'cross', 'redstone'].includes(style)) h = 'center';
  if (h === 'tl' && style === 'sword') h = 'tr';
  if (h === 'center') return [Math.round(size / 2), Math.round(size / 2)];
  if (h === 'tr') return [size - 2, 1];
  return [1, 1];
}

function qmDrawCells(ctx, pic, size) {
  const rows = pic.rows;
  const cell = Math.max(1, Math.floor((size - 2) / Math.max(rows.length, rows[0].length)));
  const paint = (dx, dy, colour) => {
    rows.forEach((line, y) => [...line].forEach((ch, x) => {
      if (ch === '.') return;
      ctx.fillStyle = colour || pic.c[ch];
      ctx.fillRect(1 + x * cell + dx, 1 + y * cell + dy, cell, cell);
    }));
  };
  for (const [dx, dy] of [[-1, 0], [1, 0], [0, -1], [0, 1]]) paint(dx, dy, '#111');
  paint(0, 0);
}

function qmDrawStyle(ctx, style, size, accent) {
  const k = size / 32;
  const c = size / 2;
  if (style === 'arrow' || style === 'arrow-white') {
    const pts = [[3, 2], [3, 25], [9, 19], [14, 30], [19, 28], [14, 17.5], [22, 17.5]];
    ctx.beginPath();
    pts.forEach(([x, y], i) => (i ? ctx.lineTo(x * k, y * k) : ctx.moveTo(x * k, y * k)));
    ctx.closePath();
    ctx.fillStyle = style === 'arrow' ? accent : '#fff';
    ctx.fill();
    ctx.lineWidth = 2 * k;
    ctx.strokeStyle = '#111';
    ctx.stroke();
  } else if (style === 'dot') {
    ctx.beginPath();
    ctx.arc(c, c, 0.17 * size, 0, 7);
    ctx.fillStyle = accent;
    ctx.fill();
    ctx.lineWidth = 2 * k;
    ctx.strokeStyle = '#111';
    ctx.stroke();
  } else if (style === 'ring') {
    for (const [w, col] of [[0.13, '#111'], [0.07, accent]]) {
      ctx.beginPath();
      ctx.arc(c, c, 0.3 * size, 0, 7);
      ctx.lineWidth = w * size;
      ctx.strokeStyle = col;
      ctx.stroke();
    }
  } else if (style === 'cross') {
    for (const [w, col] of [[0.12, '#111'], [0.06, accent]]) {
      ctx.lineWidth = w * size;
      ctx.strokeStyle = col;
      ctx.beginPath();
      for (const [dx, dy] of [[1, 0], [-1, 0], [0, 1], [0, -1]]) {
        ctx.moveTo(c + dx * 0.1 * size, c + dy * 0.1 * size);
        ctx.lineTo(c + dx * 0.42 * size, c + dy * 0.42 * size);
      }
      ctx.stroke();
    }
  } else if (style === 'pixel') {
    const pic = QM_CURSOR_PIX.pixel;
    const cell = Math.max(1, Math.floor(size / 20));
    const paint = (dx, dy, col) => pic.rows.forEach((line, y) => [...line].forEach((ch, x) => {
      if (ch === '.') return;
      ctx.fillStyle = col || accent;
      ctx.fillRect(1 + x * cell + dx, 1 + y * cell + dy, cell, cell);
    }));
    for (const [dx, dy] of [[-1, 0], [1, 0], [0, -1], [0, 1]]) paint(dx, dy, '#111');
    paint(0, 0);
  } else if (QM_CURSOR_PIX[style]) {
    qmDrawCells(ctx, QM_CURSOR_PIX[style], size);
  }
}

// Draws an item picture: the top square, unsmoothed, with a dark silhouette outline.
function qmDrawItem(ctx, img, size, outline) {
  const m = outline ? 2 : 0;
  const side = Math.min(img.naturalWidth, img.naturalHeight) || img.naturalWidth;
  ctx.imageSmoothingEnabled = false;
  if (outline) {
    const sil = document.createElement('canvas');
    sil.width = sil.height = size;
    const s = sil.getContext('2d');
    s.imageSmoothingEnabled = false;
    s.drawImage(img, 0, 0, side, side, m, m, size - 2 * m, size - 2 * m);
    s.globalCompositeOperation = 'source-in';
    s.fillStyle = '#0a0a0a';
    s.fillRect(0, 0, size, size);
    for (const [dx, dy] of [[-1, 0], [1, 0], [0, -1], [0, 1], [-1.5, -1.5], [1.5, 1.5], [-1.5, 1.5], [1.5, -1.5]]) ctx.drawImage(sil, dx, dy);
  }
  ctx.drawImage(img, 0, 0, side, side, m, m, size - 2 * m, size - 2 * m);
}

let qmCursorKey = '';
let qmCursorUrl = '';
function qmPaintCursor() {
  const src = qmCursorSrc();
  const accent = /^#[0-9a-fA-F]{6}$/.test(String(S.accent)) ? S.accent : '#ff2d3d';
  const key = JSON.stringify([S.cursorMode, S.cursorStyle, S.cursorSize, S.cursorHot, S.cursorOutline, accent, S.cursorText,
    S.cursorHand, src && src.kind, src && src.name]);
  if (key === qmCursorKey) return;
  qmCursorKey = key;
  let style = $('#qmCursor');
  if (!style) {
    style = document.createElement('style');
    style.id = 'qmCursor';
    document.head.appendChild(style);
  }
  const size = Number(S.cursorSize) || 32;
  const write = (url, hot) => {
    qmCursorUrl = url;
    let css = '*, *::before, *::after { cursor: url("' + url + '") ' + hot[0] + ' ' + hot[1] + ', auto !important; }';
    if (S.cursorText) {
      css += ' input:not([type="range"]):not([type="checkbox"]):not([type="color"]):not([type="file"]), textarea { cursor: text !important; }';
    }
    if (S.cursorHand) {
      css += ' button, a, .nav, [role="button"], select, .switch, .switch *, .chip, .wiki-tile, .pick-item { cursor: pointer !important; }';
    }
    style.textContent = css;
  };
  const clear = () => {
    qmCursorUrl = '';
    style.textContent = '';
  };
  if (S.cursorMode === 'style') {
    const c = document.createElement('canvas');
    c.width = c.height = size;
    qmDrawStyle(c.getContext('2d'), S.cursorStyle, size, accent);
    write(c.toDataURL('image/png'), qmHotspot(size, S.cursorStyle, S.cursorHot));
  } else if (S.cursorMode === 'item' && src) {
    const img = new Image();
    img.onload = () => {
      if (qmCursorKey !== key) return;
      const c = document.createElement('canvas');
      c.width = c.height = size;
      qmDrawItem(c.getContext('2d'), img, size, !!S.cursorOutline);
      write(c.toDataURL('image/png'), qmHotspot(size, '', S.cursorHot));
    };
    img.onerror = clear;
    img.src = 'data:image/png;base64,' + src.png.replace(/[^A-Za-z0-9+/=]/g, '');
    clear();
  } else clear();
}

function qmChooseCursorItem(kind, name, png) {
  const src = { kind, name, png };
  store.set('qm.cursorSrc', src);
  const rec = store.get('qm.cursorRecent', []);
  const list = (Array.isArray(rec) ? rec : []).filter((r) => r && !(r.kind === kind && r.name === name));
  store.set('qm.cursorRecent', [src, ...list].slice(0, 14));
  S.cursorMode = 'item';
  if (S.cursorHot === 'tl' && QM_TOOL_WORDS.some((w) => name.includes(w))) S.cursorHot = 'tr';
  applySettings();
  toast('Cursor: ' + name.replace(/_/g, ' '));
  qmPaintRecentCursors();
}

const qmItemsPicker = { kind: 'item', query: '', offset: 0, total: 0, busy: false, started: false, version: null };

function qmPaintRecentCursors() {
  const box = $('#curRecent');
  if (!box) return;
  const rec = store.get('qm.cursorRecent', []);
  const list = Array.isArray(rec) ? rec.filter((r) => r && typeof r.png === 'string') : [];
  box.parentElement.hidden = !list.length;
  box.replaceChildren(...list.map((r) => qmItemTile(r.kind, r.name, r.png)));
}

function qmItemTile(kind, name, png) {
  const b = el('button', 'item-tile');
  b.type = 'button';
  b.title = name;
  const img = document.createElement('img');
  img.alt = '';
  img.src = 'data:image/png;base64,' + String(png).replace(/[^A-Za-z0-9+/=]/g, '');
  b.appendChild(img);
  b.addEventListener('click', () => qmChooseCursorItem(kind, name, png));
  return b;
}

async function qmLoadItems(reset) {
  if (qmItemsPicker.busy) return;
  qmItemsPicker.busy = true;
  qmItemsPicker.started = true;
  const grid = $('#curGrid');
  const err = $('#curErr');
  const more = $('#curMore');
  if (reset) {
    qmItemsPicker.offset = 0;
    grid.replaceChildren();
  }
  err.textContent = '';
  try {
    const cur = current();
    const r = await invoke('item_icons', { version: cur ? cur.version : null, kind: qmItemsPicker.kind, query: qmItemsPicker.query,
      offset: qmItemsPicker.offset, limit: 96 });
    const items = r && Array.isArray(r.items) ? r.items : [];
    for (const it of items) grid.appendChild(qmItemTile(qmItemsPicker.kind, String(it.n), String(it.png)));
    qmItemsPicker.offset += items.length;
    qmItemsPicker.total = Number(r && r.total) || 0;
    qmItemsPicker.version = r && r.version;
    $('#curCount').textContent = qmItemsPicker.offset + ' of ' + qmItemsPicker.total + ' · Minecraft ' + (qmItemsPicker.version || '?');
    more.hidden = qmItemsPicker.offset >= qmItemsPicker.total;
  } catch (e) {
    err.textContent = errText(e);
    more.hidden = true;
  } finally {
    qmItemsPicker.busy = false;
  }
}

qmSafe('mouse', () => {
  const appBtn = $('#setCats .scat[data-cat="appearance"]');
  const mouseBtn = el('button', 'scat', 'Mouse');
  mouseBtn.dataset.cat = 'mouse';
  appBtn.after(mouseBtn);
  mouseBtn.addEventListener('click', () => {
    qmChooseCategory('mouse');
    if (!qmItemsPicker.started) qmLoadItems(true);
  });
  // The stored category is chosen again at start; this one exists only from here on.
  if (store.get('qm.scat', 'all') === 'mouse') setTimeout(() => qmChooseCategory('mouse'), 0);
  const search = $('#setSearch');
  search.addEventListener('focus', () => {
    if (!qmItemsPicker.started) qmLoadItems(true);
  }, { once: true });

  const card = qmCard('Mouse cursor', 'mouse', [
    ['s', 'cursorMode', 'Cursor', 'What the mouse pointer looks like inside Quillmora', [['default', qmOsText('Normal (Windows)', 'Normal (system)')], ['style', 'Built-in style'],
      ['item', 'Minecraft item or block']], 'default'],
    ['s', 'cursorStyle', 'Built-in style', 'A drawn pointer in your accent color or in pixels', [['arrow', 'Arrow (accent color)'], ['arrow-white', 'Arrow (white)'],
      ['pixel', 'Pixel arrow'], ['dot', 'Dot'], ['ring', 'Ring'], ['cross', 'Crosshair'], ['redstone', 'Redstone dust'], ['heart', 'Pixel heart'],
      ['diamond', 'Pixel diamond'], ['star', 'Pixel star'], ['creeper', 'Creeper face'], ['torch', 'Torch'], ['sword', 'Pixel sword'], ['emerald', 'Emerald']], 'arrow'],
    ['s', 'cursorSize', 'Size', qmOsText('Bigger is easier to see (Windows limits very large cursors)', 'Bigger is easier to see'), [['24', 'Small (24)'], ['32', 'Normal (32)'], ['48', 'Large (48)'],
      ['64', 'Huge (64)']], '32'],
    ['s', 'cursorHot', 'Click point', 'The part of the picture that clicks. Swords and pickaxes point to the top right', [['tl', 'Top left'], ['tr', 'Top right'],
      ['center', 'Center']], 'tl'],
    ['t', 'cursorOutline', 'Outline', 'A dark outline so the item stays visible on any background', true],
    ['t', 'cursorText', 'Keep the text cursor in text fields', 'Show the usual I-beam when typing', true],
    ['t', 'cursorHand', 'Use the hand on buttons', 'Switch to the pointing hand over buttons and links', false],
    ['s', 'cursorTrail', 'Cursor trail', 'A trail that follows the mouse', [['off', 'Off'], ['dots', 'Glowing dots'], ['sparkles', 'Sparkles'],
      ['echo', 'Echo of the cursor']], 'off'],
    ['b', 'cursorReset', 'Back to the normal cursor', 'Turns the custom cursor off', 'Reset', () => {
      S.cursorMode = 'default';
      S.cursorTrail = 'off';
      applySettings();
    }],
  ]);
  card.id = 'cardCursor';

  const items = qmCard('Minecraft items', 'mouse', []);
  items.id = 'cardItems';
  const head = qmRowLine('Pick any item or block as your cursor',
    'The pictures come from your own Minecraft files (the version you play). Press Play on an instance once if the list stays empty.');
  items.appendChild(head);
  const tools = el('div', 'cur-tools');
  const kinds = el('div', 'chips');
  for (const [k, label] of [['item', 'Items'], ['block', 'Blocks']]) {
    const b = el('button', 'chip' + (k === 'item' ? ' on' : ''), label);
    b.type = 'button';
    b.dataset.kind = k;
    kinds.appendChild(b);
  }
  const q = document.createElement('input');
  q.type = 'search';
  q.id = 'curSearch';
  q.placeholder = 'Search (sword, diamond, apple...)';
  q.autocomplete = 'off';
  tools.append(kinds, q);
  items.appendChild(tools);
  const recentWrap = el('div', 'cur-recent');
  recentWrap.appendChild(el('small', 'muted', 'Recently used'));
  const recent = el('div', 'item-grid');
  recent.id = 'curRecent';
  recentWrap.appendChild(recent);
  items.appendChild(recentWrap);
  const err = el('div', 'err');
  err.id = 'curErr';
  const grid = el('div', 'item-grid');
  grid.id = 'curGrid';
  const foot = el('div', 'cur-foot');
  const count = el('small', 'muted');
  count.id = 'curCount';
  const more = el('button', 'btn small', 'Load more');
  more.id = 'curMore';
  more.hidden = true;
  foot.append(count, more);
  items.append(err, grid, foot);
  qmPaintRecentCursors();
  kinds.addEventListener('click', (e) => {
    const b = e.target.closest('[data-kind]');
    if (!b || b.dataset.kind === qmItemsPicker.kind) return;
    qmItemsPicker.kind = b.dataset.kind;
    for (const c of $$('[data-kind]', kinds)) c.classList.toggle('on', c === b);
    qmLoadItems(true);
  });
  let t = null;
  q.addEventListener('input', () => {
    clearTimeout(t);
    t = setTimeout(() => {
      qmItemsPicker.query = q.value.trim();
      qmLoadItems(true);
    }, 250);
  });
  more.addEventListener('click', () => qmLoadItems(false));
  filterSettings();

  // The trail canvas above everything.
  const trail = el('canvas');
  trail.id = 'trail';
  document.body.appendChild(trail);
  const tctx = trail.getContext('2d');
  let points = [];
  let raf = 0;
  let echo = null;
  const drawTrail = () => {
    raf = 0;
    const now = performance.now();
    points = points.filter((p) => now - p.t < 600);
    tctx.clearRect(0, 0, trail.width, trail.height);
    const accent = getComputedStyle(document.documentElement).getPropertyValue('--red').trim() || '#ff2d3d';
    for (const p of points) {
      const a = 1 - (now - p.t) / 600;
      tctx.globalAlpha = 0.8 * a;
      if (S.cursorTrail === 'dots') {
        tctx.shadowColor = accent;
        tctx.shadowBlur = 12;
        tctx.fillStyle = accent;
        tctx.beginPath();
        tctx.arc(p.x, p.y, 5 * a + 1, 0, 7);
        tctx.fill();
        tctx.shadowBlur = 0;
      } else if (S.cursorTrail === 'sparkles') {
        const len = 6 * a + 1;
        const cx = p.x + Math.cos(p.ang) * 8;
        const cy = p.y + Math.sin(p.ang) * 8;
        tctx.strokeStyle = 'hsl(' + p.hue + ',90%,70%)';
        tctx.lineWidth = 1.4;
        tctx.save();
        tctx.translate(cx, cy);
        tctx.rotate(p.ang);
        tctx.beginPath();
        tctx.moveTo(-len, 0);
        tctx.lineTo(len, 0);
        tctx.moveTo(0, -len);
        tctx.lineTo(0, len);
        tctx.stroke();
        tctx.restore();
      } else if (S.cursorTrail === 'echo' && echo && echo.complete) {
        const s = (Number(S.cursorSize) || 32) * (0.5 + 0.5 * a);
        tctx.drawImage(echo, p.x - 2, p.y - 2, s, s);
      }
    }
    tctx.globalAlpha = 1;
    if (points.length) raf = requestAnimationFrame(drawTrail);
  };
  document.addEventListener('mousemove', (e) => {
    if (!S.cursorTrail || S.cursorTrail === 'off' || S.motionOff) return;
    if (trail.width !== window.innerWidth || trail.height !== window.innerHeight) {
      trail.width = window.innerWidth;
      trail.height = window.innerHeight;
    }
    points.push({ x: e.clientX, y: e.clientY, t: performance.now(), ang: Math.random() * Math.PI * 2, hue: Math.random() * 360 });
    if (points.length > 60) points = points.slice(-60);
    if (!raf) raf = requestAnimationFrame(drawTrail);
  });

  const inner = applySettings;
  applySettings = function () {
    inner();
    qmPaintCursor();
    if (S.cursorTrail === 'echo' && qmCursorUrl) {
      if (!echo || echo.src !== qmCursorUrl) {
        echo = new Image();
        echo.src = qmCursorUrl;
      }
    }
    if (S.motionOff || S.cursorTrail === 'off') {
      points = [];
      tctx.clearRect(0, 0, trail.width, trail.height);
    }
  };
  applySettings();
});
