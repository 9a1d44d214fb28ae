// The shared skin state `skinCfg`, the 3D player card on the Play page and its customisation
// panel. The figure is drawn by skinview3d; a viewer that cannot be made leaves a notice.
const QM_SKIN_DEFAULTS = {
  skin: null, model: 'default', capeMode: 'none', cape: null, accountCape: null, elytra: false, rotate: true, pose: 'walk', name: '',
};
const QM_POSES = ['walk', 'run', 'idle', 'wave', 'crouch', 'fly'];
const QM_POSE_LABELS = { walk: 'Walk', run: 'Run', idle: 'Idle', wave: 'Wave', crouch: 'Crouch', fly: 'Fly' };
const QM_PNG_DATA = /^data:image\/png;base64,[A-Za-z0-9+/=]+$/;
let skinCfg = { ...QM_SKIN_DEFAULTS };
let qmPlayerViewer = null;
let qmDefaultSkinUrl = null;

// Only PNG pictures held as data URLs reach the figures: a stored address would be fetched.
function qmSkinPicture(v) {
  return typeof v === 'string' && QM_PNG_DATA.test(v) ? v : null;
}

// A skin record from stored or restored data, every field checked.
function qmSkinFrom(s) {
  const cfg = { ...QM_SKIN_DEFAULTS, ...(s && typeof s === 'object' && !Array.isArray(s) ? s : {}) };
  for (const k of ['skin', 'cape', 'accountCape']) cfg[k] = qmSkinPicture(cfg[k]);
  if (cfg.model !== 'slim') cfg.model = 'default';
  if (!['none', 'account', 'custom'].includes(cfg.capeMode)) cfg.capeMode = 'none';
  if (!QM_POSES.includes(cfg.pose)) cfg.pose = 'walk';
  cfg.elytra = cfg.elytra === true;
  cfg.rotate = cfg.rotate !== false;
  cfg.name = qmCleanName(cfg.name, 16);
  return cfg;
}

function qmReadSkinCfg() {
  return qmSkinFrom(store.get('qm.skin', {}));
}

// The skin for every other block: a copy of the shown one.
function qmSkinRecord() {
  return { ...skinCfg };
}

// Takes a restored skin record as the shown one (checked as a stored one is), saves and repaints.
function qmRestoreSkin(rec) {
  skinCfg = qmSkinFrom(rec);
  saveSkin();
  const field = $('#pcName');
  if (field) field.value = skinCfg.name;
  applySkin();
  paintSkinUI();
  qmViewerPose(qmPlayerViewer);
}

function defaultSkin() {
  if (qmDefaultSkinUrl) return qmDefaultSkinUrl;
  const c = document.createElement('canvas');
  c.width = c.height = 64;
  const g = c.getContext('2d');
  const paint = (colour, ...rects) => {
    g.fillStyle = colour;
    for (const r of rects) g.fillRect(r[0], r[1], r[2], r[3]);
  };
  paint('#e8b48f', [0, 0, 32, 16]);
  paint('#2b1b17', [8, 0, 8, 8], [8, 8, 8, 2], [0, 8, 8, 3], [16, 8, 8, 3], [24, 8, 8, 8]);
  paint('#fff', [9, 12, 2, 1], [13, 12, 2, 1]);
  paint('#222', [10, 12, 1, 1], [14, 12, 1, 1]);
  paint('#a0522d', [11, 14, 2, 1]);
  paint('#c41e2d', [16, 16, 24, 16]);
  paint('#9d121f', [20, 28, 8, 3]);
  paint('#ff7a7a', [23, 22, 2, 1]);
  paint('#ff4d5e', [22, 23, 4, 1]);
  paint('#ff7a7a', [23, 24, 2, 1]);
  paint('#c41e2d', [40, 16, 16, 16]);
  paint('#e8b48f', [40, 30, 16, 2], [48, 16, 4, 4]);
  paint('#c41e2d', [32, 48, 16, 16]);
  paint('#e8b48f', [32, 62, 16, 2], [40, 48, 4, 4]);
  paint('#2a2d3a', [0, 16, 16, 16]);
  paint('#14141a', [0, 30, 16, 2], [8, 16, 4, 4]);
  paint('#2a2d3a', [16, 48, 16, 16]);
  paint('#14141a', [16, 62, 16, 2], [24, 48, 4, 4]);
  qmDefaultSkinUrl = c.toDataURL('image/png');
  return qmDefaultSkinUrl;
}

function saveSkin() {
  store.set('qm.skin', skinCfg);
}

// The 3D viewer's script (three.js with skinview3d, half a megabyte) is loaded the first time a
// figure is to be made rather than with the page: a start that shows no figure never holds it.
let qmViewerLoading = null;
let qmViewerSettled = typeof skinview3d !== 'undefined';

// True when the viewer's script has loaded (or failed to: then no figure can be made); otherwise
// starts loading it, calls `then` once it has settled and returns false.
function qmViewerReady(then) {
  if (qmViewerSettled) return true;
  if (!qmViewerLoading) {
    qmViewerLoading = new Promise((res) => {
      const s = document.createElement('script');
      s.src = 'vendor/skinview3d.bundle.js';
      s.onload = s.onerror = () => {
        qmViewerSettled = true;
        res();
      };
      document.head.appendChild(s);
    });
  }
  qmViewerLoading.then(then);
  return false;
}

// A figure on `canvas`, or null when the viewer cannot be made (no WebGL, no viewer bundle).
function qmMakeViewer(canvas, w, h, zoom) {
  try {
    const v = new skinview3d.SkinViewer({ canvas, width: w, height: h });
    qmViewerSkin(v);
    v.zoom = zoom;
    v.fov = 38;
    v.controls.enableZoom = false;
    v.controls.enablePan = false;
    v.autoRotate = skinCfg.rotate;
    v.autoRotateSpeed = 0.7;
    return v;
  } catch (e) {
    return null;
  }
}

function qmViewerSkin(v) {
  if (!v) return;
  // A skin the viewer refuses (at once, or when its picture fails to decode) leaves the last one.
  try {
    Promise.resolve(v.loadSkin(skinCfg.skin || defaultSkin(), { model: skinCfg.model })).catch(() => {});
  } catch (e) {
    /* as above */
  }
}

function qmViewerCape(v) {
  if (!v) return;
  const src = skinCfg.capeMode === 'account' ? skinCfg.accountCape : skinCfg.capeMode === 'custom' ? skinCfg.cape : null;
  try {
    if (src) Promise.resolve(v.loadCape(src, { backEquipment: skinCfg.elytra ? 'elytra' : 'cape' })).catch(() => {});
    else v.resetCape();
  } catch (e) {
    /* ignored: the figure keeps its last cape */
  }
}

function qmViewerPose(v) {
  if (!v) return;
  const kinds = {
    walk: 'WalkingAnimation', run: 'RunningAnimation', idle: 'IdleAnimation', wave: 'WaveAnimation', crouch: 'CrouchAnimation',
    fly: 'FlyingAnimation',
  };
  try {
    v.animation = new skinview3d[kinds[skinCfg.pose] || 'IdleAnimation']();
  } catch (e) {
    try {
      v.animation = new skinview3d.IdleAnimation();
    } catch (e2) {
      /* no animation */
    }
  }
}

function applyCape() {
  qmViewerCape(qmPlayerViewer);
}

function applySkin() {
  qmViewerSkin(qmPlayerViewer);
  applyCape();
}

function setPose(pose) {
  skinCfg.pose = QM_POSES.includes(pose) ? pose : 'idle';
  saveSkin();
  for (const b of $$('#playerPanel [data-pose]')) b.classList.toggle('on', b.dataset.pose === skinCfg.pose);
  qmViewerPose(qmPlayerViewer);
}

// Marks the chosen model, cape mode and pose among the buttons under `root`, and sets its two boxes.
function qmMarkSkinChoices(root, elytraBox, rotateBox) {
  for (const b of $$('[data-model]', root)) b.classList.toggle('on', b.dataset.model === skinCfg.model);
  for (const b of $$('[data-cape]', root)) b.classList.toggle('on', b.dataset.cape === skinCfg.capeMode);
  for (const b of $$('[data-pose]', root)) b.classList.toggle('on', b.dataset.pose === skinCfg.pose);
  $(elytraBox).checked = skinCfg.elytra;
  $(rotateBox).checked = skinCfg.rotate;
}

function paintSkinUI() {
  const card = $('#playerPanel');
  if (!card) return;
  qmMarkSkinChoices(card, '#pcElytra', '#pcRotate');
  const field = $('#pcName');
  if (!field.value) field.value = skinCfg.name || S.username || '';
  qmPaintPlayerName();
}

// The player card's name label: the settings' username, which follows the account in use.
function qmPaintPlayerName() {
  const label = $('#pcLabel');
  if (label) label.textContent = S.username || '';
}

function detectSlim(url) {
  return new Promise((res) => {
    const img = new Image();
    img.onload = () => {
      if (img.height !== 64) return res(false);
      const c = document.createElement('canvas');
      c.width = c.height = 64;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const clear = (x, y, w, h) => g.getImageData(x, y, w, h).data.every((v, i) => i % 4 !== 3 || v === 0);
      res(clear(50, 16, 2, 4) && clear(54, 20, 2, 12) && clear(42, 48, 2, 4) && clear(46, 52, 2, 12));
    };
    img.onerror = () => res(false);
    img.src = url;
  });
}

// Takes a lookup reply into the shown state (skin, model, name, the player's cape).
async function qmTakeLookup(r) {
  const skin = 'data:image/png;base64,' + r.skin;
  skinCfg.skin = qmSkinPicture(skin);
  skinCfg.model = r.slim === true || (r.slim === null && (await detectSlim(skin))) ? 'slim' : 'default';
  skinCfg.name = String(r.name || '');
  skinCfg.accountCape = r.cape ? qmSkinPicture('data:image/png;base64,' + r.cape) : null;
  if (skinCfg.accountCape) skinCfg.capeMode = 'account';
  else if (skinCfg.capeMode === 'account') skinCfg.capeMode = 'none';
  saveSkin();
  paintSkinUI();
  applySkin();
}

// Loads the skin of the name in the player card's field; true on success.
async function fetchSkin() {
  const btn = $('#pcLoad');
  const err = $('#pcErr');
  btn.disabled = true;
  btn.textContent = '...';
  err.textContent = '';
  try {
    const r = await invoke('fetch_skin', { name: $('#pcName').value });
    await qmTakeLookup(r);
    $('#pcName').value = skinCfg.name;
    if (r.source === 'backup') toast("Mojang is busy - loaded " + r.name + "'s skin from a backup source (no cape)");
    else toast('Loaded ' + r.name + "'s skin" + (r.cape ? ' and cape' : '') + (r.source === 'cache' ? ' (saved copy)' : ''));
    return true;
  } catch (e) {
    err.textContent = errText(e);
    return false;
  } finally {
    btn.disabled = false;
    btn.textContent = 'Load';
  }
}

// A chosen picture file, opened without reading it into a text first (a file can be megabytes of
// extra data around a tiny picture): {img, w, h}.
function qmReadPicture(file) {
  return new Promise((res, rej) => {
    const url = URL.createObjectURL(file);
    const img = new Image();
    img.onload = () => {
      URL.revokeObjectURL(url);
      res({ img, w: img.naturalWidth, h: img.naturalHeight });
    };
    img.onerror = () => {
      URL.revokeObjectURL(url);
      rej(new Error('not a picture'));
    };
    img.src = url;
  });
}

// The picture as a PNG data URL of its pixels only: every file is drawn again, so text chunks and
// other extra data of the file are not stored with the skin.
function qmAsPng(p) {
  const c = document.createElement('canvas');
  c.width = p.w;
  c.height = p.h;
  c.getContext('2d').drawImage(p.img, 0, 0);
  return c.toDataURL('image/png');
}

// The file's error goes to the player card and, where the Skins page chose the file, its line.
function qmSkinFileError(text) {
  for (const id of ['#pcErr', '#skErr']) {
    const line = $(id);
    if (line) line.textContent = text;
  }
}

async function qmSkinFile(file) {
  try {
    const p = await qmReadPicture(file);
    if (p.w !== 64 || (p.h !== 64 && p.h !== 32)) throw new Error('size');
    skinCfg.skin = qmAsPng(p);
    qmSkinFileError('');
    saveSkin();
    paintSkinUI();
    applySkin();
    qmToastStored('Skin applied');
    return true;
  } catch (e) {
    qmSkinFileError('Skin must be a 64x64 (or 64x32) PNG');
    return false;
  }
}

async function qmCapeFile(file) {
  try {
    const p = await qmReadPicture(file);
    if (p.w < 22 || p.w < 1.2 * p.h) throw new Error('size');
    skinCfg.cape = qmAsPng(p);
    skinCfg.capeMode = 'custom';
    saveSkin();
    paintSkinUI();
    applySkin();
    qmToastStored('Cape applied');
  } catch (e) {
    toast('Cape must be a PNG like 64x32');
  }
}

function qmSetModel(m) {
  skinCfg.model = m === 'slim' ? 'slim' : 'default';
  saveSkin();
  paintSkinUI();
  applySkin();
}

function qmSetCapeMode(mode) {
  if (mode === 'account' && !skinCfg.accountCape) {
    toast('Load a username that has a cape first');
    return;
  }
  if (mode === 'custom') {
    $('#pcCapeFile').click();
    return;
  }
  skinCfg.capeMode = mode;
  saveSkin();
  paintSkinUI();
  applySkin();
}

function qmDefaultSkinChoice() {
  skinCfg.skin = null;
  skinCfg.model = 'default';
  saveSkin();
  paintSkinUI();
  applySkin();
  toast('Default skin');
}

function qmSetElytra(on) {
  skinCfg.elytra = !!on;
  saveSkin();
  paintSkinUI();
  applyCape();
}

function qmSetRotate(on) {
  skinCfg.rotate = !!on;
  saveSkin();
  paintSkinUI();
  if (qmPlayerViewer) qmPlayerViewer.autoRotate = skinCfg.rotate;
}

// A size observer keeps a figure as large as its stage; returned so that it can be stopped.
function qmFollowSize(stage, v) {
  const ro = new ResizeObserver(() => {
    const w = stage.clientWidth;
    const h = stage.clientHeight;
    if (w > 0 && h > 0) v.setSize(w, h);
  });
  ro.observe(stage);
  return ro;
}

let qmPlayerSizer = null;
// The figures are made only while they can be seen (their page shown, the stage on screen, the
// window not hidden) and let go of a few seconds after they cannot, so that a WebGL view and its
// drawing loop do not hold memory for a figure nobody looks at.
const QM_FIGURE_LINGER_MS = 5000;
let qmPlayerShown = false;
let qmPlayerOnScreen = false;
let qmPlayerWatch = null;
let qmPlayerLetGo = null;

// Lets go of a figure: its drawing loop, its WebGL context at once (not when the garbage collector
// gets to it) and its canvas, which a fresh one of the same id replaces.
function qmReleaseViewer(v, canvasId) {
  try {
    v.dispose();
  } catch (e) {
    /* a viewer that fails to let go is dropped all the same */
  }
  try {
    v.renderer.forceContextLoss();
  } catch (e) {
    /* no context to lose */
  }
  const old = document.getElementById(canvasId);
  if (old) {
    const fresh = document.createElement('canvas');
    fresh.id = canvasId;
    old.replaceWith(fresh);
  }
}

// Lets go of the player card's 3D figure (when it cannot be seen, and in low memory mode). The next
// time it can be seen a new one is made on a fresh canvas.
function qmDisposeSkinViewer() {
  clearTimeout(qmPlayerLetGo);
  qmPlayerLetGo = null;
  const v = qmPlayerViewer;
  if (!v) return;
  qmPlayerViewer = null;
  if (qmPlayerSizer) qmPlayerSizer.disconnect();
  qmPlayerSizer = null;
  qmReleaseViewer(v, 'skinCanvas');
}
window.qmDisposeSkinViewer = qmDisposeSkinViewer;

// Makes, resumes, pauses or (after a while) lets go of the player card's figure.
function qmPlayerFollow() {
  const stage = $('#pcStage');
  if (!stage) return;
  // Low memory mode keeps the figure let go until it restores.
  const seen = qmPlayerShown && qmPlayerOnScreen && !document.hidden && !document.body.classList.contains('lowmem');
  if (!seen) {
    if (qmPlayerViewer) {
      qmPlayerViewer.renderPaused = true;
      if (!qmPlayerLetGo) qmPlayerLetGo = setTimeout(qmDisposeSkinViewer, QM_FIGURE_LINGER_MS);
    }
    return;
  }
  clearTimeout(qmPlayerLetGo);
  qmPlayerLetGo = null;
  if (!qmPlayerViewer && !stage.dataset.failed) {
    if (!qmViewerReady(qmPlayerFollow)) return;
    const canvas = $('canvas', stage);
    const v = qmMakeViewer(canvas, stage.clientWidth || 290, stage.clientHeight || 350, 0.7);
    if (!v) {
      stage.dataset.failed = '1';
      stage.replaceChildren(el('p', 'muted no-3d', '3D preview is not available on this PC'));
      return;
    }
    qmPlayerViewer = v;
    qmViewerPose(v);
    applyCape();
    qmPlayerSizer = qmFollowSize(stage, v);
  }
  if (qmPlayerViewer) qmPlayerViewer.renderPaused = false;
}

// Whether the Play page is shown (called by `go`). The figure itself waits until its stage comes
// near the visible part of the page.
function playerVisible(shown) {
  const stage = $('#pcStage');
  if (!stage) return;
  qmPlayerShown = !!shown;
  if (!qmPlayerWatch && typeof IntersectionObserver === 'function') {
    qmPlayerWatch = new IntersectionObserver(
      (entries) => {
        qmPlayerOnScreen = entries[entries.length - 1].isIntersecting;
        qmPlayerFollow();
      },
      { rootMargin: '120px' },
    );
    qmPlayerWatch.observe(stage);
  } else if (!qmPlayerWatch) {
    qmPlayerOnScreen = true;
  }
  qmPlayerFollow();
}
document.addEventListener('visibilitychange', () => qmPlayerFollow());

qmSafe('player card', () => {
  skinCfg = qmReadSkinCfg();
  const panel = $('#playerPanel');
  panel.classList.add('player-card');
  panel.innerHTML =
    '<div class="pc-stage" id="pcStage"><canvas id="skinCanvas"></canvas><div class="pc-label" id="pcLabel"></div></div>' +
    '<button class="btn" id="pcCustomize">Customize skin &amp; cape</button>' +
    '<div class="poses">' + QM_POSES.map((p) => '<button class="chip" data-pose="' + p + '">' + QM_POSE_LABELS[p] + '</button>').join('') + '</div>' +
    '<div class="pc-panel" id="pcPanel" hidden>' +
    '<b>Skin from a Minecraft username</b><div class="ctl"><input type="text" id="pcName" maxlength="16" autocomplete="off" spellcheck="false">' +
    '<button class="btn" id="pcLoad">Load</button></div><p class="err" id="pcErr"></p>' +
    '<b>Or use your own skin file</b><div class="ctl"><button class="btn" id="pcUpload">Upload PNG...</button><button class="btn" id="pcDefault">Default</button></div>' +
    '<b>Arm model</b><div class="ctl"><button class="chip" data-model="default">Classic</button><button class="chip" data-model="slim">Slim</button></div>' +
    '<b>Cape</b><div class="ctl"><button class="chip" data-cape="none">None</button><button class="chip" data-cape="account">From account</button>' +
    '<button class="chip" data-cape="custom">Upload...</button></div>' +
    '<label class="check"><input type="checkbox" id="pcElytra"> Show cape as elytra</label>' +
    '<label class="check"><input type="checkbox" id="pcRotate"> Rotate</label>' +
    '<input type="file" id="pcFile" accept="image/png" hidden><input type="file" id="pcCapeFile" accept="image/png" hidden></div>';
  $('#pcCustomize').addEventListener('click', () => {
    const p = $('#pcPanel');
    p.hidden = !p.hidden;
    $('#pcCustomize').textContent = p.hidden ? 'Customize skin & cape' : 'Hide customization';
  });
  panel.addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (!b) return;
    if (b.dataset.pose) setPose(b.dataset.pose);
    else if (b.dataset.model) qmSetModel(b.dataset.model);
    else if (b.dataset.cape) qmSetCapeMode(b.dataset.cape);
  });
  $('#pcLoad').addEventListener('click', fetchSkin);
  $('#pcName').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') fetchSkin();
  });
  $('#pcUpload').addEventListener('click', () => $('#pcFile').click());
  $('#pcDefault').addEventListener('click', qmDefaultSkinChoice);
  $('#pcFile').addEventListener('change', async (e) => {
    const f = e.target.files[0];
    e.target.value = '';
    if (f) await qmSkinFile(f);
  });
  $('#pcCapeFile').addEventListener('change', async (e) => {
    const f = e.target.files[0];
    e.target.value = '';
    if (f) await qmCapeFile(f);
  });
  $('#pcElytra').addEventListener('change', (e) => qmSetElytra(e.target.checked));
  $('#pcRotate').addEventListener('change', (e) => qmSetRotate(e.target.checked));
  paintSkinUI();
  const prevGo = go;
  go = function (name) {
    prevGo(name);
    playerVisible(name === 'play');
  };
  const prevApply = applySettings;
  applySettings = function () {
    const r = prevApply.apply(this, arguments);
    qmPaintPlayerName();
    return r;
  };
  // The first figure takes a while to make (WebGL start-up): after the page has loaded.
  setTimeout(() => playerVisible(page === 'play'), 0);
});
