// The Instances page: the shared redraw, the grid with its filters and sorts, the card menu,
// selection mode, tags and extras, renaming, comparisons, templates and instance pictures.
let query = '';
let sortBy = 'last';
let loaderFilter = 'All';
let tagFilter = 'All';
let quick = 'All';
let groupFilter = 'All';
let qmSelMode = false;
const qmPicked = new Set();

const QM_JVM = {
  tuned: '-XX:+UseG1GC -XX:+ParallelRefProcEnabled -XX:MaxGCPauseMillis=200 -XX:+UnlockExperimentalVMOptions ' +
    '-XX:+DisableExplicitGC -XX:G1NewSizePercent=30 -XX:G1MaxNewSizePercent=40 -XX:G1HeapRegionSize=8M ' +
    '-XX:G1ReservePercent=20 -XX:G1HeapWastePercent=5 -XX:G1MixedGCCountTarget=4 -XX:InitiatingHeapOccupancyPercent=15 ' +
    '-XX:G1MixedGCLiveThresholdPercent=90 -XX:G1RSetUpdatingPauseTimePercent=5 -XX:SurvivorRatio=32 ' +
    '-XX:+PerfDisableSharedMem -XX:MaxTenuringThreshold=1',
  zgc: '-XX:+UseZGC -XX:+DisableExplicitGC',
  low: '-XX:+UseSerialGC -Xss1M',
};

const QM_TEMPLATES = [
  { name: 'Low-end PC', desc: 'Fewer lags on weak computers', ram: 3,
    slugs: ['fabric-api', 'sodium', 'lithium', 'ferrite-core', 'modernfix', 'entityculling', 'immediatelyfast', 'dynamic-fps'] },
  { name: 'PvP minimal', desc: 'Smooth and clean for fighting', ram: 4,
    slugs: ['fabric-api', 'sodium', 'lithium', 'immediatelyfast', 'zoomify', 'appleskin'] },
  { name: 'Shaders', desc: 'Iris and Sodium (you add a shader pack)', ram: 6,
    slugs: ['fabric-api', 'sodium', 'iris', 'lithium', 'immediatelyfast', 'entityculling'] },
  { name: 'Builder', desc: 'Litematica schematics and a mini-HUD', ram: 5,
    slugs: ['fabric-api', 'sodium', 'litematica', 'malilib', 'minihud', 'tweakeroo'] },
  { name: 'Explorer', desc: 'Minimap, world map and block info', ram: 5,
    slugs: ['fabric-api', 'sodium', 'lithium', 'xaeros-minimap', 'xaeros-world-map', 'jade'] },
  { name: 'Clean Vanilla', desc: 'No mods at all', ram: 3, slugs: [] },
];

const QM_HEX = /^#[0-9a-fA-F]{6}$/;

// The icon of an instance: its picture, or the logo turned by its hue.
function qmIcon(r, cls) {
  const box = el('span', 'inst-ico' + (cls ? ' ' + cls : ''));
  const img = document.createElement('img');
  img.alt = '';
  if (r.img) img.src = r.img;
  else {
    img.src = 'assets/logo.svg';
    img.className = 'logo';
    img.style.filter = 'hue-rotate(' + (Number(r.hue) || 0) + 'deg)';
  }
  box.appendChild(img);
  return box;
}

function qmPlayTime(sec) {
  const m = Math.floor((sec || 0) / 60);
  return m < 60 ? m + ' min' : Math.floor(m / 60) + ' h ' + (m % 60) + ' min';
}

function qmGroups() {
  const out = [];
  for (const r of instances) if (r.group && !out.includes(r.group)) out.push(r.group);
  return out;
}

function qmTags() {
  const out = [];
  for (const r of instances) for (const t of Array.isArray(r.tags) ? r.tags : []) if (!out.includes(t)) out.push(t);
  return out;
}

function qmShown() {
  const q = query.toLowerCase();
  const list = instances.filter((r) =>
    (loaderFilter === 'All' || r.loader === loaderFilter) &&
    String(r.name || '').toLowerCase().includes(q) &&
    (!r.archived || S.showArchived || quick === 'arch') &&
    (tagFilter === 'All' || (Array.isArray(r.tags) && r.tags.includes(tagFilter))) &&
    (quick === 'All' || (quick === 'fav' && r.fav) || (quick === 'run' && running.has(r.id)) || (quick === 'arch' && r.archived)) &&
    (groupFilter === 'All' || (groupFilter === '__none' && !r.group) || groupFilter === r.group));
  const by = {
    last: null,
    name: (a, b) => String(a.name).localeCompare(String(b.name)),
    version: (a, b) => cmpVersion(a.version, b.version),
    mods: (a, b) => modCount(b) - modCount(a),
    playtime: (a, b) => (b.playtime || 0) - (a.playtime || 0),
    launches: (a, b) => (b.launches || 0) - (a.launches || 0),
    oldest: (a, b) => (a.created || 0) - (b.created || 0),
  };
  return sortBy === 'last' || !by[sortBy] ? ranked(list) : [...list].sort(by[sortBy]);
}

function qmInstancesPage() {
  const p = $('#page-instances');
  if ($('#instGrid', p)) return p;
  // The head keeps the existing "Import code" button (the backup-code dialog opens through it).
  const head = $('.page-head', p);
  const importBtn = $('#importCode', head);
  const mk = (id, cls, text, title) => {
    const b = el('button', cls, text);
    b.id = id;
    if (title) b.title = title;
    head.insertBefore(b, importBtn);
    return b;
  };
  mk('instOpenFile', 'btn', 'Open instance file', 'Add an instance from a .qminst file');
  mk('instTemplate', 'btn', 'From template', 'Low-end PC, PvP, Shaders, Builder, Explorer...');
  mk('instNew', 'btn primary', '+ New instance');
  if (importBtn) head.appendChild(importBtn);
  const launchers = el('button', 'btn', 'Import from other launchers');
  launchers.id = 'importLaunchers';
  launchers.title = 'Prism, CurseForge, ATLauncher, Modrinth App, the official launcher and more';
  head.appendChild(launchers);
  const rest = el('div', 'inst-body');
  rest.innerHTML = `    <div class="inst-tools">
      <input type="search" id="instSearch" placeholder="Search your instances..." autocomplete="off">
      <select id="instSort">
        <option value="last">Last played</option><option value="name">Name</option><option value="version">Version</option>
        <option value="mods">Most mods</option><option value="playtime">Most played</option>
        <option value="launches">Most launches</option><option value="oldest">Oldest first</option></select>
      <select id="instGroup"></select>
      <button class="btn" id="instSelect">Select</button>
      <button class="btn" id="importMc" title="Copy mods, worlds and options from the official launcher">Import .minecraft</button></div>
    <div class="chips" id="instChips"></div>
    <div class="muted small" id="instCount"></div>
    <div class="inst-grid" id="instGrid"></div>
    <div class="empty" id="instEmpty" hidden><b>No instances found</b><small>Try a different search, or create a new instance.</small></div>
    <div class="sel-bar" id="selBar" hidden><span id="selCount"></span><div class="grow"></div>
      <button class="btn" data-sel="all">All shown</button><button class="btn" data-sel="none">None</button>
      <button class="btn" data-sel="compare">Compare 2</button><button class="btn" data-sel="archive">Archive / unarchive</button>
      <button class="btn" data-sel="fav">Favorite</button><button class="btn" data-sel="tag">Add tag...</button>
      <button class="btn" data-sel="group">Set group...</button><button class="btn danger" data-sel="delete">Delete...</button></div>`;
  p.appendChild(rest);
  $('#instNew').addEventListener('click', () => openInstModal());
  $('#instTemplate').addEventListener('click', () => qmTemplates());
  $('#instOpenFile').addEventListener('click', () => openInstanceFile());
  $('#importMc').addEventListener('click', () => importMinecraft());
  $('#importLaunchers').addEventListener('click', () => qmImportLaunchers());
  $('#instSearch').addEventListener('input', (e) => {
    query = e.target.value;
    render();
  });
  $('#instSort').addEventListener('change', (e) => {
    sortBy = e.target.value;
    render();
  });
  $('#instGroup').addEventListener('change', (e) => {
    groupFilter = e.target.value;
    render();
  });
  $('#instSelect').addEventListener('click', () => qmSetSelMode(!qmSelMode));
  $('#instChips').addEventListener('click', (e) => {
    const c = e.target.closest('[data-chip]');
    if (!c) return;
    const [kind, val] = [c.dataset.chip, c.dataset.val];
    if (kind === 'loader') {
      loaderFilter = val;
      if (val === 'All') tagFilter = 'All';
    } else if (kind === 'tag') tagFilter = tagFilter === val ? 'All' : val;
    else quick = quick === val ? 'All' : val;
    render();
  });
  $('#instGrid').addEventListener('click', qmGridClick);
  $('#instGrid').addEventListener('dblclick', (e) => {
    const card = e.target.closest('.inst');
    if (!card || qmSelMode || e.target.closest('button')) return;
    selectedId = card.dataset.id;
    go('play');
    qmPlaySelected();
  });
  $('#selBar').addEventListener('click', (e) => {
    const b = e.target.closest('[data-sel]');
    if (b) qmSelAction(b.dataset.sel);
  });
  return p;
}

function qmPlaySelected() {
  return play();
}

function qmStart(r) {
  selectedId = r.id;
  render();
  return startGame(r);
}

function qmGridClick(e) {
  const card = e.target.closest('.inst');
  if (!card) return;
  const r = byId(card.dataset.id);
  if (!r) return;
  if (qmSelMode) {
    qmSelToggle(r.id);
    return;
  }
  const act = e.target.closest('[data-act]');
  const what = act ? act.dataset.act : '';
  if (what === 'fav') {
    r.fav = !r.fav;
    render();
  } else if (what === 'more') openCtx(r, act);
  else if (what === 'play') {
    selectedId = r.id;
    render();
    go('play');
    qmPlaySelected();
  } else {
    selectedId = r.id;
    render();
    openDetail(r, 'overview');
  }
}

function qmInstCard(r) {
  const card = el('div', 'inst' + (r.id === selectedId ? ' sel' : '') + (qmPicked.has(r.id) ? ' picked' : ''));
  card.dataset.id = r.id;
  if (QM_HEX.test(String(r.color || ''))) card.style.borderLeft = '3px solid ' + r.color;
  const top = el('div', 'inst-top');
  top.appendChild(qmIcon(r));
  const star = el('button', 'icon-btn star' + (r.fav ? ' on' : ''), r.fav ? '★' : '☆');
  star.title = 'Favorite';
  star.dataset.act = 'fav';
  const more = el('button', 'icon-btn', '⋯');
  more.title = 'More';
  more.dataset.act = 'more';
  const btns = el('div', 'inst-btns');
  btns.append(star, more);
  top.appendChild(btns);
  card.appendChild(top);
  const name = el('div', 'inst-name');
  name.appendChild(el('span', 'nm', r.name));
  if (r.official === 'master') name.appendChild(el('span', 'badge master', 'Master'));
  else if (r.official) name.appendChild(el('span', 'badge', 'Official'));
  if (running.has(r.id)) name.appendChild(el('span', 'badge run', 'Running'));
  card.appendChild(name);
  // Each piece a text of its own: the loader and version, the player's group and tags as they are
  // written, the play time in the page's language.
  const line = el('div', 'inst-meta muted');
  line.appendChild(qmOwnText(meta(r)));
  if (r.group) line.append(' · ', qmOwnText(r.group));
  if (r.playtime) line.append(' · ', qmPlayTime(r.playtime));
  if (Array.isArray(r.tags) && r.tags.length) line.append(' · ', qmOwnText(r.tags.map((t) => '#' + t).join(' ')));
  card.appendChild(line);
  const row = el('div', 'inst-row');
  row.appendChild(el('span', '', modCount(r) + ' mods · ' + r.ram + ' GB'));
  row.appendChild(el('span', 'muted', ago(r.last)));
  card.appendChild(row);
  const playBtn = el('button', 'btn primary inst-play', '▶ Play');
  playBtn.dataset.act = 'play';
  card.appendChild(playBtn);
  return card;
}

function qmChip(kind, val, label, on) {
  const c = el('button', 'chip' + (on ? ' on' : ''), label);
  c.dataset.chip = kind;
  c.dataset.val = val;
  return c;
}

// The "Recent instances" card of the Play page, after the launch bar: the instances played last,
// and "View all" to the Instances page.
function qmRecentCard(after) {
  let card = $('#recentCard');
  if (card) return card;
  card = el('div', 'card recent-card');
  card.id = 'recentCard';
  const head = el('div', 'card-head');
  head.appendChild(el('h3', '', 'Recent instances'));
  const all = el('a', 'link view-all', 'View all');
  all.href = '#';
  all.id = 'recentAll';
  all.dataset.page = 'instances';
  head.appendChild(all);
  const list = el('div', 'recent');
  list.id = 'recentList';
  card.append(head, list);
  after.after(card);
  qmBindNav(card);
  return card;
}

// The instance block of the Play page and the recent instances.
function qmRenderPlayBlock() {
  const home = $('#page-play');
  if (!home) return;
  let box = $('#playInst', home);
  if (!box) {
    box = el('div', 'play-inst');
    box.id = 'playInst';
    box.innerHTML = `<div class="pi-main"><span id="piIcon"></span><div class="grow"><div id="piName" class="pi-name"></div>
      <div id="piMeta" class="muted"></div></div>
      <button class="btn primary big" id="playBtn">▶ Play</button></div>`;
    home.insertBefore(box, $('#playerPanel', home));
    qmRecentCard(box);
    $('#playBtn').addEventListener('click', () => qmPlaySelected());
    $('#recentList').addEventListener('click', (e) => {
      const row = e.target.closest('[data-id]');
      const r = row && byId(row.dataset.id);
      if (!r) return;
      if (e.target.closest('button')) qmStart(r);
      else {
        selectedId = r.id;
        render();
        toast('Selected ' + r.name);
      }
    });
  }
  const cur = current();
  $('#piName').textContent = cur ? cur.name : 'No instance';
  $('#piMeta').textContent = cur ? meta(cur) : 'Create one to start';
  $('#piIcon').replaceChildren(qmIcon(cur || { hue: 0 }, 'big'));
  $('#playBtn').disabled = !cur;
  const pend = cur && Array.isArray(cur.pending) ? cur.pending.length : 0;
  const status = $('#piStatus');
  if (status) status.textContent = !cur ? 'Create an instance' : pend ? pend + ' mods will install on play' : 'Ready to launch';
  const recent = instances.filter((r) => !r.archived || S.showArchived)
    .sort((a, b) => (b.last || 0) - (a.last || 0)).slice(0, 4);
  const list = $('#recentList');
  list.replaceChildren();
  if (!recent.length) list.appendChild(el('div', 'muted', 'No instances yet'));
  for (const r of recent) {
    const row = el('div', 'recent-row');
    row.dataset.id = r.id;
    row.appendChild(qmIcon(r));
    const mid = el('div', 'grow');
    mid.appendChild(el('b', '', r.name));
    mid.appendChild(el('div', 'muted small', meta(r) + ' · ' + modCount(r) + ' mods'));
    row.appendChild(mid);
    row.appendChild(el('span', 'muted small', ago(r.last)));
    const b = el('button', 'icon-btn', '▶');
    b.title = 'Play';
    row.appendChild(b);
    list.appendChild(row);
  }
}

function render() {
  qmRenderPlayBlock();
  const p = qmInstancesPage();
  const chips = $('#instChips', p);
  chips.replaceChildren();
  chips.appendChild(qmChip('loader', 'All', 'All', loaderFilter === 'All'));
  for (const l of LOADERS) chips.appendChild(qmChip('loader', l, l, loaderFilter === l));
  for (const t of qmTags()) chips.appendChild(qmChip('tag', t, '#' + t, tagFilter === t));
  chips.appendChild(qmChip('quick', 'fav', '★ Favorites', quick === 'fav'));
  chips.appendChild(qmChip('quick', 'run', 'Running', quick === 'run'));
  chips.appendChild(qmChip('quick', 'arch', 'Archived', quick === 'arch'));
  const groups = qmGroups();
  if (groupFilter !== 'All' && groupFilter !== '__none' && !groups.includes(groupFilter)) groupFilter = 'All';
  const gs = $('#instGroup', p);
  gs.replaceChildren();
  for (const [v, label] of [['All', 'All groups'], ...groups.map((g) => [g, g]), ['__none', 'No group']]) {
    const o = el('option', '', label);
    o.value = v;
    gs.appendChild(o);
  }
  gs.value = groupFilter;
  $('#instSort', p).value = sortBy;
  const shown = qmShown();
  const grid = $('#instGrid', p);
  grid.replaceChildren(...shown.map(qmInstCard));
  $('#instEmpty', p).hidden = shown.length > 0;
  const arch = instances.filter((r) => r.archived).length;
  $('#instCount', p).textContent = shown.length + ' of ' + instances.length + ' instances' + (arch ? ' · ' + arch + ' archived' : '');
  for (const id of [...qmPicked]) if (!byId(id)) qmPicked.delete(id);
  qmPaintSelBar();
  persist();
  if (page === 'mods') refreshMods();
}

// Card menu.
function openCtx(r, anchor) {
  const ctx = $('#ctx');
  ctx.replaceChildren();
  const items = [
    ['Play', () => qmStart(r)],
    ['Add mods...', () => {
      selectedId = r.id;
      modTargetId = r.id;
      render();
      go('mods');
    }],
    ['Edit...', () => openInstModal(r)],
    ['Change icon...', () => pickImageFor(r)],
    ['Details...', () => {
      selectedId = r.id;
      render();
      openDetail(r, 'overview');
    }],
    ...(typeof qmCompanionMenuItems === 'function' ? qmCompanionMenuItems(r) : []),
    ['Tags & extras...', () => qmOpenExtras(r)],
    ['Create shortcut...', () => createShortcut(r)],
    ['Open folder', () => invoke('open_folder', { instanceId: r.id }).catch((e) => toast(errText(e)))],
    ['Duplicate', () => duplicate(r)],
    [r.fav ? 'Remove favorite' : 'Add to favorites', () => {
      r.fav = !r.fav;
      render();
    }],
    null,
    ['Delete', () => deleteInstance(r)],
  ];
  for (const it of items) {
    if (!it) {
      ctx.appendChild(el('div', 'sep'));
      continue;
    }
    const b = el('button', 'ctx-item' + (it[0] === 'Delete' ? ' danger' : ''), it[0]);
    b.addEventListener('click', () => {
      ctx.hidden = true;
      it[1]();
    });
    ctx.appendChild(b);
  }
  ctx.hidden = false;
  // The menu lies below the title bar and the offline banner; where the window is lower than the
  // menu it takes the room there is and scrolls.
  const bar = qmTopBarsBottom();
  ctx.style.maxHeight = Math.max(80, innerHeight - bar - 16) + 'px';
  ctx.scrollTop = 0;
  const a = anchor.getBoundingClientRect();
  const w = ctx.offsetWidth;
  const h = ctx.offsetHeight;
  ctx.style.left = Math.max(8, Math.min(a.right - w, innerWidth - w - 8)) + 'px';
  ctx.style.top = Math.max(bar + 8, Math.min(a.bottom + 4, innerHeight - h - 8)) + 'px';
  setTimeout(() => document.addEventListener('click', () => (ctx.hidden = true), { once: true }), 0);
}

// Selection mode and the bulk bar.
function qmSetSelMode(on) {
  qmSelMode = on;
  qmPicked.clear();
  $('#instSelect').textContent = on ? 'Done selecting' : 'Select';
  render();
}

function qmSelToggle(id) {
  if (qmPicked.has(id)) qmPicked.delete(id);
  else qmPicked.add(id);
  qmPaintSelBar();
}

function qmPaintSelBar() {
  const bar = $('#selBar');
  if (!bar) return;
  bar.hidden = !qmSelMode;
  $('#selCount').textContent = qmPicked.size + ' selected';
  for (const c of $$('#instGrid .inst')) c.classList.toggle('picked', qmPicked.has(c.dataset.id));
}

function qmAskText(title, placeholder, max, apply) {
  const box = el('div');
  const input = document.createElement('input');
  input.placeholder = placeholder;
  input.maxLength = max;
  input.className = 'wide';
  box.appendChild(input);
  const ok = { label: 'OK', primary: true, fn: () => apply(input.value) };
  sheet(title, box, [{ label: 'Cancel' }, ok]);
  input.addEventListener('keydown', async (e) => {
    if (e.key !== 'Enter') return;
    if ((await apply(input.value)) !== true) $('#sheet').hidden = true;
  });
  input.focus();
  return input;
}

async function qmSelAction(kind) {
  const shown = qmShown();
  if (kind === 'all') {
    for (const r of shown) qmPicked.add(r.id);
    return qmPaintSelBar();
  }
  if (kind === 'none') {
    qmPicked.clear();
    return qmPaintSelBar();
  }
  const picked = instances.filter((r) => qmPicked.has(r.id));
  if (!picked.length) return toast('Select some instances first (click them)');
  if (kind === 'archive') {
    const all = picked.every((r) => r.archived);
    for (const r of picked) r.archived = !all;
    render();
    qmToastStored(all ? 'Unarchived' : 'Archived');
  } else if (kind === 'fav') {
    const all = picked.every((r) => r.fav);
    for (const r of picked) r.fav = !all;
    render();
  } else if (kind === 'tag') {
    qmAskText('Add a tag to ' + picked.length + ' instances', 'tag', 20, (v) => {
      const tag = v.trim().toLowerCase().replace(/[^a-z0-9_-]/g, '');
      if (!tag) return true;
      for (const r of picked) {
        const tags = Array.isArray(r.tags) ? r.tags : [];
        if (!tags.includes(tag)) tags.push(tag);
        r.tags = tags.slice(0, 8);
      }
      render();
    });
  } else if (kind === 'group') {
    qmAskText('Group for ' + picked.length + ' instances', 'group name (empty = none)', 24, (v) => {
      for (const r of picked) r.group = v.trim();
      render();
    });
  } else if (kind === 'delete') {
    const names = picked.slice(0, 8).map((r) => r.name).join(', ') + (picked.length > 8 ? '...' : '');
    const yes = await confirmBox({
      title: 'Delete ' + picked.length + ' instances?',
      text: names + '. Their mods, worlds and settings are removed. This cannot be undone.',
      ok: 'Delete',
    });
    if (!yes) return;
    for (const r of picked) await qmRemoveInstance(r);
    render();
    toast('Deleted');
  } else if (kind === 'compare') {
    const two = shown.filter((r) => qmPicked.has(r.id));
    if (two.length !== 2) return toast('Pick exactly two instances');
    qmCompare(two[0], two[1]);
  }
}

// Tags and extras.
function qmOpenExtras(r) {
  r = r || current();
  if (!r) return toast('Select an instance first');
  const box = el('div', 'form-grid');
  box.innerHTML = `<label class="fld"><span>Tags (comma separated, for example: pvp, hypixel, testing)</span><input id="exTags"></label>
    <label class="fld"><span>Accent color for this instance (the launcher tints itself when it is selected)</span>
      <span class="row-inline"><input type="color" id="exColor"><label><input type="checkbox" id="exUse"> Use a custom color</label></span></label>
    <label class="fld"><span>Java flags preset (added to the arguments of this instance)</span><select id="exJvm">
      <option value="">None</option><option value="tuned">Tuned G1GC - smooth for modded and servers</option>
      <option value="zgc">ZGC - very short pauses (Java 21 and newer)</option><option value="low">Low memory - Serial GC for weak PCs</option></select></label>
    <label><input type="checkbox" id="exArch"> Archive (hide from lists, keeps all files)</label>`;
  $('#exTags', box).value = (Array.isArray(r.tags) ? r.tags : []).join(', ');
  $('#exColor', box).value = QM_HEX.test(String(r.color || '')) ? r.color : '#ff2d3d';
  $('#exUse', box).checked = !!r.color;
  $('#exJvm', box).value = r.jvmPreset || '';
  $('#exArch', box).checked = !!r.archived;
  sheet('Tags & extras: ' + r.name, box, [{ label: 'Cancel' }, { label: 'Save', primary: true, fn: () => {
    r.tags = $('#exTags', box).value.split(',').map((t) => t.trim().toLowerCase()).filter(Boolean).slice(0, 8).map((t) => t.slice(0, 20));
    const c = $('#exColor', box).value;
    r.color = $('#exUse', box).checked && QM_HEX.test(c) ? c : '';
    r.jvmPreset = $('#exJvm', box).value;
    r.archived = $('#exArch', box).checked;
    render();
    qmRedrawDetailOf(r);
    qmToastStored('Saved');
  } }]);
}

function qmRename(r) {
  r = r || current();
  if (!r) return;
  const input = qmAskText('Rename ' + r.name, '', 32, (v) => {
    const name = qmCleanName(v, 32);
    if (!name) {
      toast('Type a name');
      return true;
    }
    if (name === r.name) return;
    const clash = instances.some((i) => i !== r && String(i.name).toLowerCase() === name.toLowerCase());
    r.name = clash ? uniqueName(name) : name;
    render();
    qmRedrawDetailOf(r);
    qmToastStored('Renamed to ' + r.name);
  });
  input.value = r.name;
  input.select();
  const ok = $$('#sheet .actions .btn.primary')[0];
  if (ok) ok.textContent = 'Rename';
}

document.addEventListener('keydown', (e) => {
  if (e.key !== 'F2' || (page !== 'play' && page !== 'instances')) return;
  const a = document.activeElement;
  if (a && (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA' || a.tagName === 'SELECT' || a.isContentEditable)) return;
  if (!current() || !$('#sheet') === false && !$('#sheet').hidden) return;
  e.preventDefault();
  qmRename(current());
});

// Comparisons and the duplicate finder.
function qmList(title, items, max, empty) {
  const box = el('div', 'cmp-sec');
  box.appendChild(el('b', '', title + ' (' + items.length + ')'));
  // (the items are names of mods, shown as written)
  box.appendChild(items.length ? qmOwnText(items.slice(0, max).join(', ') + (items.length > max ? '...' : '')) : el('span', '', empty));
  box.lastChild.classList.add('muted');
  return box;
}

function qmCompareMods(a, b) {
  const key = (m) => m.slug || m.project || m.title;
  const ma = new Map((a.mods || []).map((m) => [key(m), m]));
  const mb = new Map((b.mods || []).map((m) => [key(m), m]));
  const onlyA = [...ma].filter(([k]) => !mb.has(k)).map(([, m]) => m.title || m.slug);
  const onlyB = [...mb].filter(([k]) => !ma.has(k)).map(([, m]) => m.title || m.slug);
  const both = [...ma].filter(([k]) => mb.has(k)).map(([k, m]) => {
    const o = mb.get(k);
    return (m.title || k) + (m.version !== o.version ? ' (' + (m.version || '?') + ' / ' + (o.version || '?') + ')' : '');
  });
  const body = el('div', 'cmp');
  body.append(qmList('Only in ' + a.name, onlyA, 80, 'none'), qmList('Only in ' + b.name, onlyB, 80, 'none'), qmList('In both', both, 80, 'none'));
  sheet('Compare: ' + a.name + ' vs ' + b.name, body);
}

function qmCompare(a, b) {
  const body = el('div', 'cmp');
  const row = (label, x, y) => {
    const r = el('div', 'stor-row');
    r.appendChild(el('span', '', label));
    // The two values as they are, the words between them in the page's language.
    const both = r.appendChild(el('b'));
    if (x === y) both.append(qmOwnText(x), ' (same)');
    else both.append(qmOwnText(x), '  vs  ', qmOwnText(y));
    body.appendChild(r);
  };
  row('Version', meta(a), meta(b));
  row('Memory', a.ram + ' GB', b.ram + ' GB');
  row('Java arguments', a.args || '-', b.args || '-');
  const pa = new Map((a.mods || []).map((m) => [m.project, m]));
  const pb = new Map((b.mods || []).map((m) => [m.project, m]));
  const onlyA = [...pa].filter(([k]) => !pb.has(k)).map(([, m]) => m.title);
  const onlyB = [...pb].filter(([k]) => !pa.has(k)).map(([, m]) => m.title);
  const diff = [...pa].filter(([k, m]) => pb.has(k) && pb.get(k).version !== m.version)
    .map(([k, m]) => m.title + ' (' + m.version + ' / ' + pb.get(k).version + ')');
  body.append(qmList('Only in ' + a.name, onlyA, 40, 'None'), qmList('Only in ' + b.name, onlyB, 40, 'None'), qmList('Different versions', diff, 40, 'None'));
  sheet(a.name + ' vs ' + b.name, body);
}

// The duplicate mods of an instance; shown in a sheet unless `quiet`. Returns the names found.
function qmDupes(r, quiet = false) {
  const seen = new Set();
  const files = new Set();
  const out = [];
  for (const m of r.mods || []) {
    const local = String(m.project || '').startsWith('local:');
    const k = local ? m.file || m.title : m.slug || m.project || m.title;
    if (seen.has(k)) out.push(m.title);
    seen.add(k);
    if (m.file) {
      if (files.has(m.file)) out.push(m.file);
      files.add(m.file);
    }
  }
  const uniq = [...new Set(out)];
  if (quiet) return uniq;
  if (!uniq.length) {
    toast('No duplicate mods found');
    return uniq;
  }
  const body = el('div', 'cmp');
  for (const t of uniq) body.appendChild(el('div', '', t));
  sheet('Duplicate mods', body);
  return uniq;
}

// Templates.
function qmTemplates() {
  const body = el('div', 'tpl');
  const vr = el('label', 'fld');
  vr.appendChild(el('span', '', 'Minecraft version'));
  const sel = document.createElement('select');
  for (const v of VERSIONS) {
    const o = el('option', '', v);
    o.value = v;
    sel.appendChild(o);
  }
  vr.appendChild(sel);
  body.appendChild(vr);
  for (const t of QM_TEMPLATES) {
    const row = el('div', 'stor-row');
    row.appendChild(el('span', '', t.name + ' - ' + t.desc));
    const b = el('button', 'btn primary', 'Create');
    b.addEventListener('click', () => {
      const r = { id: uid(), name: uniqueName(t.name), version: sel.value, loader: t.slugs.length ? 'Fabric' : 'Vanilla',
        ram: t.ram, args: '', fav: false, hue: qmRandomHue(), mods: [], pending: [...t.slugs], last: null, created: Date.now(), tags: [] };
      instances.push(r);
      selectedId = r.id;
      modTargetId = r.id;
      render();
      $('#sheet').hidden = true;
      qmToastStored('Created ' + r.name + (t.slugs.length ? ' - its mods install when you press Play' : ''));
    });
    row.appendChild(b);
    body.appendChild(row);
  }
  sheet('New instance from a template', body);
}

// Pictures.
function squareDataUrl(src) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => {
      const c = document.createElement('canvas');
      c.width = 128;
      c.height = 128;
      const s = Math.max(128 / img.width, 128 / img.height);
      const w = img.width * s;
      const h = img.height * s;
      c.getContext('2d').drawImage(img, (128 - w) / 2, (128 - h) / 2, w, h);
      resolve(c.toDataURL('image/png'));
    };
    img.onerror = () => reject(new Error('Could not read that image'));
    img.src = src;
  });
}

async function setInstanceImageFromUrl(r, url) {
  try {
    r.img = await squareDataUrl(url);
  } catch (e) {
    uiLog('icon failed: unreadable image');
    toast('Could not read that image');
    return;
  }
  render();
  uiLog('icon set for ' + r.name + ' (' + r.img.length + ' chars)');
  toast('Icon updated for ' + r.name);
  if (typeof syncShortcutIcon === 'function') Promise.resolve(syncShortcutIcon(r)).catch((e) => uiLog('shortcut icon: ' + errText(e)));
}

function pickImageFor(r) {
  r = r || current();
  if (!r) return toast('Select an instance first');
  const input = document.createElement('input');
  input.type = 'file';
  input.accept = 'image/*';
  input.addEventListener('change', () => {
    const f = input.files[0];
    if (!f) return;
    uiLog('icon file picked: ' + f.name + ' ' + f.size + ' bytes ' + f.type);
    setInstanceImageFromUrl(r, URL.createObjectURL(f));
  });
  input.click();
}

Promise.resolve(listen('file-drop', async (e) => {
  const paths = (e && e.payload && (e.payload.paths || e.payload)) || [];
  const pic = (Array.isArray(paths) ? paths : []).find((p) => /\.(png|jpe?g|webp|gif|bmp)$/i.test(String(p)));
  const r = current();
  if (!pic || !r) return;
  uiLog('icon file dropped: ' + pic);
  try {
    await setInstanceImageFromUrl(r, await invoke('read_image', { path: pic }));
  } catch (err) {
    toast(errText(err));
  }
})).catch(() => {});
