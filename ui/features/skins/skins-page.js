// The Skins page: a large figure with view controls, loading by name with recent names, the
// skin file, arm model and cape, and the skin library (qm.skinLib, newest first, at most 24).
const QM_LIB_MAX = 24;
let qmSkinsViewer = null;

function qmSkinLib() {
  const l = store.get('qm.skinLib', []);
  return Array.isArray(l) ? l.filter((x) => x && typeof x === 'object' && typeof x.id === 'string') : [];
}

// A library thumbnail: the face over the whole canvas and, for 64-high pictures, the hat layer
// from one pixel outside each edge.
function qmLibHead(url) {
  const c = document.createElement('canvas');
  c.width = c.height = 56;
  const g = c.getContext('2d');
  g.imageSmoothingEnabled = false;
  const img = new Image();
  img.onload = () => {
    g.drawImage(img, 8, 8, 8, 8, 0, 0, 56, 56);
    if (img.height >= 64) g.drawImage(img, 40, 8, 8, 8, -1, -1, 58, 58);
  };
  img.src = qmSkinPicture(url) || defaultSkin();
  return c;
}

function qmPaintSkinsPage() {
  const pg = $('#page-skins');
  if (!pg || !$('#skStage')) return;
  // The label goes with the stage's figure when the 3D preview is not available.
  const label = $('#skLabel');
  if (label) label.textContent = skinCfg.name || S.username || '';
  qmMarkSkinChoices(pg, '#skElytra', '#skRotate');
  const recent = $('#skRecent');
  recent.replaceChildren();
  const names = store.get('qm.skinRecent', []);
  for (const n of Array.isArray(names) ? names.filter((x) => typeof x === 'string') : []) {
    const chip = el('button', 'chip', n);
    chip.addEventListener('click', () => {
      $('#skName').value = n;
      qmSkinsLoad();
    });
    recent.appendChild(chip);
  }
  const lib = $('#skLib');
  lib.replaceChildren();
  const items = qmSkinLib();
  if (!items.length) {
    lib.appendChild(el('p', 'muted', 'Nothing saved yet. Press "Save to library" to keep the current skin.'));
    return;
  }
  for (const it of items) {
    const tile = el('div', 'lib-item');
    const head = el('button', 'lib-head');
    head.title = 'Use this skin';
    head.appendChild(qmLibHead(it.skin));
    head.addEventListener('click', () => {
      skinCfg.skin = qmSkinPicture(it.skin);
      skinCfg.model = it.model === 'slim' ? 'slim' : 'default';
      skinCfg.capeMode = ['none', 'account', 'custom'].includes(it.capeMode) ? it.capeMode : 'none';
      skinCfg.cape = qmSkinPicture(it.cape);
      skinCfg.accountCape = qmSkinPicture(it.accountCape);
      skinCfg.name = typeof it.name === 'string' ? it.name : '';
      saveSkin();
      paintSkinUI();
      applySkin();
      toast('Using ' + skinCfg.name);
    });
    const del = el('button', 'lib-del', '×');
    del.title = 'Remove';
    del.addEventListener('click', () => {
      store.set('qm.skinLib', qmSkinLib().filter((x) => x.id !== it.id));
      qmPaintSkinsPage();
    });
    tile.append(head, el('span', 'lib-name', it.name), del);
    lib.appendChild(tile);
  }
}

async function qmSkinsLoad() {
  const name = $('#skName').value.trim();
  if (!name) return;
  const btn = $('#skLoad');
  btn.disabled = true;
  btn.textContent = '...';
  $('#pcName').value = name;
  const ok = await fetchSkin();
  $('#skErr').textContent = $('#pcErr').textContent;
  btn.disabled = false;
  btn.textContent = 'Load';
  if (ok && skinCfg.name) {
    $('#skName').value = skinCfg.name;
    const old = store.get('qm.skinRecent', []);
    const list = [skinCfg.name].concat((Array.isArray(old) ? old : []).filter((n) => n !== skinCfg.name)).slice(0, 8);
    store.set('qm.skinRecent', list);
  }
  qmPaintSkinsPage();
}

function qmSaveToLibrary() {
  const lib = qmSkinLib();
  if (lib.length >= QM_LIB_MAX) {
    toast('Library is full (' + QM_LIB_MAX + '). Remove one first');
    return;
  }
  const shown = skinCfg.name || S.username || '';
  let name = shown || 'Skin';
  if (shown && lib.some((x) => x.name === shown)) name = shown + ' ' + (lib.length + 1);
  const entry = {
    id: qmNewId(), name, skin: skinCfg.skin, model: skinCfg.model, capeMode: skinCfg.capeMode, cape: skinCfg.cape,
    accountCape: skinCfg.accountCape,
  };
  const next = [entry].concat(lib);
  // (a library the storage cannot take is told by the store)
  if (!store.set('qm.skinLib', next)) return;
  qmPaintSkinsPage();
  qmToastStored('Saved "' + name + '"');
}

// The page's head buttons, in order; other blocks add theirs through this.
function qmSkinsHeadButton(label, fn, { primary = false, first = false, title = '' } = {}) {
  const b = el('button', 'btn' + (primary ? ' primary' : ''), label);
  if (title) b.title = title;
  b.addEventListener('click', fn);
  const bar = $('#skHeadBtns');
  if (first) bar.prepend(b);
  else bar.appendChild(b);
  return b;
}

qmSafe('skins page', () => {
  const pg = $('#page-skins');
  pg.innerHTML =
    '<div class="page-head"><h1>Skins &amp; capes</h1><div class="grow"></div><div class="head-btns" id="skHeadBtns"></div></div>' +
    '<div class="skins-wrap"><div class="skins-main">' +
    '<div class="sk-stage bd-dark" id="skStage"><canvas id="skinCanvas2"></canvas><div class="pc-label" id="skLabel"></div></div>' +
    '<div class="sk-view"><div class="poses">' +
    QM_POSES.map((p) => '<button class="chip" data-pose="' + p + '">' + QM_POSE_LABELS[p] + '</button>').join('') + '</div>' +
    '<label class="ctl">Zoom <input type="range" id="skZoom" min="40" max="160" value="75"></label>' +
    '<label class="check"><input type="checkbox" id="skRotate"> Rotate</label>' +
    '<label class="check"><input type="checkbox" id="skOuter" checked> Outer layers</label>' +
    '<div class="ctl"><button class="chip on" data-bd="dark">Dark</button><button class="chip" data-bd="glow">Glow</button>' +
    '<button class="chip" data-bd="light">Light</button></div></div></div>' +
    '<div class="skins-side" id="skSide">' +
    '<div class="card"><h3>Get a skin</h3><div class="ctl"><input type="text" id="skName" maxlength="16" placeholder="Minecraft username" autocomplete="off" spellcheck="false">' +
    '<button class="btn primary" id="skLoad">Load</button></div><p class="err" id="skErr"></p><div class="sk-recent" id="skRecent"></div>' +
    '<div class="ctl"><button class="btn" id="skUpload">Upload PNG...</button><button class="btn" id="skDefault">Default</button></div></div>' +
    '<div class="card"><h3>Arms &amp; cape</h3><b>Arm model</b><div class="ctl"><button class="chip" data-model="default">Classic</button>' +
    '<button class="chip" data-model="slim">Slim</button></div><b>Cape</b><div class="ctl"><button class="chip" data-cape="none">None</button>' +
    '<button class="chip" data-cape="account">From account</button><button class="chip" data-cape="custom">Upload...</button></div>' +
    '<label class="check"><input type="checkbox" id="skElytra"> Show cape as elytra</label></div></div></div>' +
    '<h2 class="sk-lib-title">Library</h2><div class="sk-lib" id="skLib"></div>' +
    '<p class="muted sk-note">The top card shows the skin and capes of your real account, the ones other players see. ' +
    'To change what they see, load or pick a skin here and press "Use on my Minecraft account", or choose one of your capes.</p>';

  pg.addEventListener('click', (e) => {
    const b = e.target.closest('button');
    if (!b || !pg.contains(b)) return;
    if (b.dataset.pose) setPose(b.dataset.pose);
    else if (b.dataset.model) qmSetModel(b.dataset.model);
    else if (b.dataset.cape) qmSetCapeMode(b.dataset.cape);
    else if (b.dataset.bd) {
      for (const x of $$('[data-bd]', pg)) x.classList.toggle('on', x === b);
      $('#skStage').className = 'sk-stage bd-' + b.dataset.bd;
      return;
    } else return;
    qmPaintSkinsPage();
  });
  $('#skLoad').addEventListener('click', qmSkinsLoad);
  $('#skName').addEventListener('keydown', (e) => {
    if (e.key === 'Enter') qmSkinsLoad();
  });
  $('#skUpload').addEventListener('click', () => {
    $('#pcFile').click();
  });
  $('#pcFile').addEventListener('change', () => setTimeout(qmPaintSkinsPage, 300));
  $('#pcCapeFile').addEventListener('change', () => setTimeout(qmPaintSkinsPage, 300));
  $('#skDefault').addEventListener('click', () => {
    qmDefaultSkinChoice();
    qmPaintSkinsPage();
  });
  $('#skElytra').addEventListener('change', (e) => {
    qmSetElytra(e.target.checked);
    qmPaintSkinsPage();
  });
  $('#skRotate').addEventListener('change', (e) => {
    qmSetRotate(e.target.checked);
    if (qmSkinsViewer) qmSkinsViewer.autoRotate = skinCfg.rotate;
  });
  $('#skOuter').addEventListener('change', (e) => {
    try {
      if (qmSkinsViewer) qmSkinsViewer.playerObject.skin.setOuterLayerVisible(e.target.checked);
    } catch (err) {
      /* ignored */
    }
  });
  const zoom = $('#skZoom');
  zoom.addEventListener('input', () => {
    if (qmSkinsViewer) qmSkinsViewer.zoom = Number(zoom.value) / 100;
  });
  $('#skStage').addEventListener(
    'wheel',
    (e) => {
      e.preventDefault();
      if (!qmSkinsViewer) return;
      const z = Math.min(1.6, Math.max(0.4, qmSkinsViewer.zoom + (e.deltaY < 0 ? 0.05 : -0.05)));
      qmSkinsViewer.zoom = z;
      zoom.value = String(Math.round(z * 100));
    },
    { passive: false },
  );

  // The page's figure follows the shared state.
  const prevSkin = applySkin;
  applySkin = function () {
    prevSkin();
    qmViewerSkin(qmSkinsViewer);
    qmViewerCape(qmSkinsViewer);
    if (page === 'skins') qmPaintSkinsPage();
  };
  const prevCape = applyCape;
  applyCape = function () {
    prevCape();
    qmViewerCape(qmSkinsViewer);
  };
  const prevPose = setPose;
  setPose = function (p) {
    prevPose(p);
    qmViewerPose(qmSkinsViewer);
    for (const b of $$('#page-skins [data-pose]')) b.classList.toggle('on', b.dataset.pose === skinCfg.pose);
  };

  // The page's figure lives while the page is shown, and a few seconds after (a quick return
  // finds it still there); then its WebGL view is let go of and the next visit makes a new one.
  let sizer = null;
  let letGo = null;
  function releaseFigure() {
    clearTimeout(letGo);
    letGo = null;
    const v = qmSkinsViewer;
    if (!v) return;
    qmSkinsViewer = null;
    if (sizer) sizer.disconnect();
    sizer = null;
    qmReleaseViewer(v, 'skinCanvas2');
  }
  function hideFigure() {
    if (!qmSkinsViewer) return;
    qmSkinsViewer.renderPaused = true;
    if (!letGo) letGo = setTimeout(releaseFigure, QM_FIGURE_LINGER_MS);
  }

  function openSkinsPage() {
    const stage = $('#skStage');
    clearTimeout(letGo);
    letGo = null;
    // (made once the viewer's script is there, if the page is still shown then)
    const ready = qmSkinsViewer || stage.dataset.failed || qmViewerReady(() => page === 'skins' && !document.hidden && openSkinsPage());
    if (!qmSkinsViewer && !stage.dataset.failed && ready) {
      const v = qmMakeViewer($('canvas', stage), stage.clientWidth || 360, stage.clientHeight || 460, 0.75);
      if (!v) {
        stage.dataset.failed = '1';
        stage.replaceChildren(el('p', 'muted no-3d', '3D preview is not available on this PC'));
      } else {
        qmSkinsViewer = v;
        v.zoom = Number($('#skZoom').value) / 100;
        sizer = qmFollowSize(stage, v);
      }
    }
    if (qmSkinsViewer) {
      qmSkinsViewer.renderPaused = false;
      qmViewerSkin(qmSkinsViewer);
      qmViewerCape(qmSkinsViewer);
      qmViewerPose(qmSkinsViewer);
      try {
        qmSkinsViewer.playerObject.skin.setOuterLayerVisible($('#skOuter').checked);
      } catch (e) {
        /* ignored */
      }
    }
    qmPaintSkinsPage();
    if (!$('#skName').value) $('#skName').value = skinCfg.name || S.username || '';
  }
  const prevGo = go;
  go = function (name) {
    prevGo(name);
    if (name === 'skins') openSkinsPage();
    else hideFigure();
  };
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) hideFigure();
    else if (page === 'skins') openSkinsPage();
  });
  if (page === 'skins') openSkinsPage();
});

qmSafe('skins extras', () => {
  const names = ['Notch', 'jeb_', 'Dinnerbone', 'Grumm', 'Technoblade'];
  qmSkinsHeadButton('Random skin', () => {
    $('#skName').value = names[Math.floor(Math.random() * names.length)];
    qmSkinsLoad();
  });
  qmSkinsHeadButton('Copy skin image', async () => {
    try {
      const blob = await (await fetch(skinCfg.skin || defaultSkin())).blob();
      await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
      toast('Skin image copied');
    } catch (e) {
      toast('Could not copy the image');
    }
  });
  qmSkinsHeadButton('Save to library', qmSaveToLibrary);
});
