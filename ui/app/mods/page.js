// The Mods page: Modrinth search with filters, the project window with its versions, installs with
// required dependencies, pending installs, the update check, the installed list with its
// suggestions, and the page side of modpack install and export. Outside text is set as text.
let modTab = 'browse';
let modType = 'mod';
let modCat = null;
let modQuery = '';
let modSort = 'relevance';
let modClientOnly = false;
let modHits = [];
let modTotal = 0;
let modOffset = 0;
let modSearchSeq = 0;
let modSearchErr = null;
let modOpening = false;
const modInstalling = new Set();
// File names that an install is writing right now (the folder sync leaves them to the install).
const modInFlight = new Set();
// The text display of a running modpack install ("pack-progress" goes there), else null.
let modPackText = null;

function modTarget() {
  return byId(modTargetId) || current();
}

// Saves the records and redraws what shows them (the lists, and the Mods page when it is open).
function modsSave() {
  render();
}

function modItems(inst) {
  if (!Array.isArray(inst.mods)) inst.mods = [];
  return inst.mods;
}

function modPending(inst) {
  if (!Array.isArray(inst.pending)) inst.pending = [];
  return inst.pending;
}

// The arguments of a file command that replaces or removes a file. A job nobody clicked (updates at
// Play, the daily update) says so: the backend then refuses a folder or file the player linked by
// name, where the player's own pick would act in the linked folder. Adding a new file (pending
// installs, dependencies) needs no such word: it is made in a linked folder too, and replaces nothing.
function modJobArgs(args, job) {
  return job ? { ...args, job: true } : args;
}

// Whether a job's command was refused at a link the player made (a folder or a file).
function modLinkRefused(e) {
  return / is a link to another place: Quillmora does not follow it$/.test(errText(e));
}

function modIcon(url, cls) {
  const img = el('img', cls || 'mod-ico');
  img.alt = '';
  img.loading = 'lazy';
  img.addEventListener('error', () => {
    if (!img.dataset.fallback) {
      img.dataset.fallback = '1';
      img.src = 'assets/logo.svg';
    }
  });
  img.src = typeof url === 'string' && /^(https?:|data:image\/)/i.test(url) ? url : 'assets/logo.svg';
  return img;
}

function qmModsPage() {
  const p = $('#page-mods');
  if ($('#modBrowse', p)) return p;
  const head = $('.page-head', p);
  head.appendChild(el('div', 'grow'));
  const tsel = el('select');
  tsel.id = 'modTargetSel';
  tsel.title = 'The instance to install into';
  head.appendChild(tsel);
  const cnt = el('span', 'muted small');
  cnt.id = 'modTargetCount';
  head.appendChild(cnt);
  const body = el('div', 'mods-body');
  body.innerHTML = `<div class="mods-tabs" id="modTabs">
      <button class="tab" data-tab="browse">Browse Modrinth</button>
      <button class="tab" data-tab="installed">Installed</button></div>
    <div id="modBrowse">
      <div class="mods-tools">
        <div class="chips mod-types" id="modTypes">
          <button class="chip" data-type="mod">Mods</button><button class="chip" data-type="resourcepack">Resource packs</button>
          <button class="chip" data-type="shader">Shaders</button><button class="chip" data-type="modpack">Modpacks</button></div>
        <input type="search" id="modSearch" placeholder="Search Modrinth..." autocomplete="off" spellcheck="false">
        <select id="modSort"><option value="relevance">Relevance</option><option value="downloads">Downloads</option>
          <option value="updated">Recently updated</option></select>
        <label class="check" id="modClientWrap"><input type="checkbox" id="modClient"> Client-side only</label></div>
      <div class="chips" id="modHist"></div>
      <div class="chips" id="modCats"></div>
      <div class="mod-note" id="modNote" hidden></div>
      <div class="mod-results" id="modResults"></div>
      <div class="mod-more"><button class="btn" id="modMore" hidden>Load more</button></div></div>
    <div id="modInstalled" hidden>
      <div class="mods-tools"><div class="grow"></div>
        <button class="btn" id="modCheckUpd">Check for updates</button>
        <button class="btn" id="modOpenFolder">Open folder</button></div>
      <div id="modInstalledList"></div></div>`;
  p.appendChild(body);

  tsel.addEventListener('change', () => {
    modTargetId = tsel.value;
    showMods(false);
  });
  $('#modTabs', p).addEventListener('click', (e) => {
    const b = e.target.closest('[data-tab]');
    if (!b) return;
    modTab = b.dataset.tab;
    showMods(true);
  });
  $('#modTypes', p).addEventListener('click', (e) => {
    const b = e.target.closest('[data-type]');
    if (!b || b.dataset.type === modType) return;
    modType = b.dataset.type;
    modCat = null;
    modsMode = modType === 'modpack' ? 'modpacks' : 'mods';
    if (typeof qmRepaintNav === 'function') qmRepaintNav();
    showMods(true);
    searchMods(true);
  });
  let debounce = null;
  $('#modSearch', p).addEventListener('input', (e) => {
    modQuery = e.target.value;
    clearTimeout(debounce);
    debounce = setTimeout(() => searchMods(true), 350);
  });
  $('#modSort', p).addEventListener('change', (e) => {
    modSort = e.target.value;
    searchMods(true);
  });
  $('#modClient', p).addEventListener('change', (e) => {
    modClientOnly = e.target.checked;
    searchMods(true);
  });
  $('#modCats', p).addEventListener('click', (e) => {
    const b = e.target.closest('[data-cat]');
    if (!b) return;
    modCat = b.dataset.cat || null;
    renderCats();
    searchMods(true);
  });
  $('#modMore', p).addEventListener('click', () => searchMods(false));
  $('#modResults', p).addEventListener('click', modResultClick);
  $('#modCheckUpd', p).addEventListener('click', async (e) => {
    const inst = modTarget();
    if (!inst || !modItems(inst).length) return toast('Nothing to update');
    const b = e.currentTarget;
    b.disabled = true;
    try {
      await updateAll(inst, b);
    } finally {
      b.disabled = false;
      b.textContent = 'Check for updates';
    }
  });
  $('#modOpenFolder', p).addEventListener('click', () => {
    const inst = modTarget();
    if (inst) invoke('open_folder', { instanceId: inst.id }).catch((err) => toast(errText(err)));
  });
  return p;
}

function renderCats() {
  const box = $('#modCats');
  box.replaceChildren();
  box.hidden = !(modType === 'mod' || modType === 'modpack');
  if (box.hidden) return;
  const mk = (val, label) => {
    const b = el('button', 'chip' + ((modCat || '') === val ? ' on' : ''), label);
    b.dataset.cat = val;
    return b;
  };
  box.appendChild(mk('', 'All'));
  for (const c of CATS) box.appendChild(mk(c, c));
}

// Draws the page; `soft` keeps the gathered results instead of starting a new search.
function showMods(soft) {
  const p = qmModsPage();
  if (modsMode === 'mods' && modType === 'modpack') modType = 'mod';
  if (modsMode === 'modpacks' && modType !== 'modpack') modType = 'modpack';
  $('h1', p).textContent = modType === 'modpack' ? 'Modpacks' : 'Mods';
  const inst = modTarget();
  const tsel = $('#modTargetSel', p);
  tsel.replaceChildren();
  for (const r of instances) {
    const o = el('option', '', r.name + ' (' + meta(r) + ')');
    o.value = r.id;
    tsel.appendChild(o);
  }
  if (inst) tsel.value = inst.id;
  // A modpack makes an instance of its own: no target to choose.
  tsel.hidden = !instances.length || modType === 'modpack';
  $('#modTargetCount', p).textContent = inst && modType !== 'modpack' ? modCount(inst) + ' items' : '';
  for (const b of $$('#modTabs [data-tab]', p)) b.classList.toggle('on', b.dataset.tab === modTab);
  for (const b of $$('#modTypes [data-type]', p)) b.classList.toggle('on', b.dataset.type === modType);
  $('#modTabs', p).hidden = modType === 'modpack';
  if (modType === 'modpack') modTab = 'browse';
  $('#modBrowse', p).hidden = modTab !== 'browse';
  $('#modInstalled', p).hidden = modTab !== 'installed';
  $('#modSort', p).value = modSort;
  $('#modClientWrap', p).hidden = modType !== 'mod';
  if ($('#modSearch', p).value !== modQuery) $('#modSearch', p).value = modQuery;
  renderCats();
  if (typeof qmPaintModHist === 'function') qmPaintModHist();
  if (modTab === 'installed') renderInstalled();
  else if (soft) modDrawResults();
  else searchMods(true);
}

function showModpacks() {
  modsMode = 'modpacks';
  modType = 'modpack';
  modTab = 'browse';
  modCat = null;
  if (page !== 'mods') go('mods');
  else showMods(false);
}

// The hooks the shell calls: opening the page draws afresh, a redraw of the instances softly.
function refreshMods() {
  showMods(!modOpening);
}
{
  const goBeforeMods = go;
  go = function (name) {
    modOpening = name === 'mods';
    try {
      goBeforeMods(name);
    } finally {
      modOpening = false;
    }
  };
}

function modNote(text) {
  const n = $('#modNote');
  n.textContent = text || '';
  n.hidden = !text;
}

function modFacets(inst) {
  const f = [['project_type:' + modType]];
  if (modType !== 'modpack') f.push(['versions:' + inst.version]);
  if (modType === 'mod') f.push(loadersFor(inst).map((l) => 'categories:' + l));
  if (modCat && (modType === 'mod' || modType === 'modpack')) f.push(['categories:' + modCat]);
  if (modType === 'mod' && modClientOnly) f.push(['client_side:required', 'client_side:optional']);
  return f;
}

async function searchMods(reset) {
  qmModsPage();
  const inst = modTarget();
  const seq = ++modSearchSeq;
  if (modType !== 'modpack') {
    if (!inst) {
      modHits = [];
      modTotal = 0;
      modNote('Create an instance first.');
      return modDrawResults(true);
    }
    if (modType === 'mod' && inst.loader === 'Vanilla') {
      modHits = [];
      modTotal = 0;
      modNote('"' + inst.name + '" is a Vanilla instance and can\'t use mods. Edit it and pick a mod loader such as Fabric - or browse resource packs and shaders above.');
      return modDrawResults(true);
    }
  }
  if (modType === 'shader') modNote('Shaders need Iris (Fabric) or OptiFine to work. Install Iris from the Mods list first.');
  else if (modType === 'modpack') modNote('Modpacks are installed as a brand new instance with everything set up.');
  else modNote('');
  if (reset) {
    modHits = [];
    modTotal = 0;
    modOffset = 0;
    modSearchErr = null;
    $('#modResults').replaceChildren(el('div', 'muted mod-wait', 'Searching Modrinth...'));
    $('#modMore').hidden = true;
  }
  const index = !modQuery.trim() && modSort === 'relevance' ? 'downloads' : modSort;
  const path = '/search?query=' + enc(modQuery) + '&facets=' + enc(JSON.stringify(modFacets(inst || {}))) +
    '&index=' + enc(index) + '&limit=20&offset=' + enc(String(modOffset));
  try {
    const r = mrSearchReply(await mr(path));
    if (seq !== modSearchSeq) return;
    modHits = modHits.concat(r.hits);
    modTotal = r.total;
    modOffset = modHits.length;
    modSearchErr = null;
  } catch (e) {
    if (seq !== modSearchSeq) return;
    modSearchErr = errText(e);
  }
  modDrawResults();
}

function modDrawResults(blocked) {
  const box = $('#modResults');
  const more = $('#modMore');
  if (blocked) {
    box.replaceChildren();
    more.hidden = true;
    return;
  }
  if (modSearchErr) {
    box.replaceChildren(el('div', 'mod-err', modSearchErr));
    more.hidden = true;
    return;
  }
  if (!modHits.length) {
    box.replaceChildren(el('div', 'empty', 'Nothing found for this version.'));
    more.hidden = true;
    return;
  }
  const inst = modTarget();
  const have = new Set(inst ? modItems(inst).map((m) => m.project) : []);
  box.replaceChildren(...modHits.map((h, i) => modResultRow(h, i, have)));
  more.hidden = !(modHits.length < modTotal);
}

function modResultRow(h, i, have) {
  const row = el('div', 'mod-row');
  row.dataset.i = String(i);
  row.appendChild(modIcon(h.icon_url));
  const mid = el('div', 'mod-mid');
  const t = el('div', 'mod-title');
  t.appendChild(el('b', '', h.title));
  t.appendChild(el('span', 'muted small', ' by ' + (h.author || '') + ' · ' + fmt(h.downloads) + ' downloads'));
  mid.appendChild(t);
  mid.appendChild(el('div', 'muted mod-desc', h.description || ''));
  row.appendChild(mid);
  const acts = el('div', 'mod-acts');
  if (modType === 'modpack') {
    const b = el('button', 'btn primary');
    b.innerHTML = 'View &amp; install';
    b.dataset.act = 'open';
    acts.appendChild(b);
  } else {
    const d = el('button', 'btn', 'Details');
    d.dataset.act = 'open';
    acts.appendChild(d);
    const b = el('button', 'btn primary');
    b.dataset.act = 'install';
    if (have.has(h.project_id)) {
      b.textContent = '\u2713 Installed';
      b.disabled = true;
    } else if (modInstalling.has(h.project_id)) {
      b.textContent = 'Installing...';
      b.disabled = true;
    } else b.textContent = 'Install';
    acts.appendChild(b);
  }
  row.appendChild(acts);
  return row;
}

async function modResultClick(e) {
  const b = e.target.closest('[data-act]');
  const row = e.target.closest('.mod-row');
  if (!b || !row) return;
  const h = modHits[Number(row.dataset.i)];
  if (!h) return;
  if (b.dataset.act === 'open') return openProject(h);
  const inst = modTarget();
  if (!inst || modInstalling.has(h.project_id)) return;
  modInstalling.add(h.project_id);
  modDrawResults();
  try {
    await installMod(inst, h.project_id, { title: h.title, icon: h.icon_url, slug: h.slug, type: modType });
    toast('Installed ' + h.title);
  } catch (err) {
    toast(errText(err));
  } finally {
    modInstalling.delete(h.project_id);
    modsSave();
    if (page === 'mods' && modTab === 'browse') modDrawResults();
  }
}

function openProject(h) {
  const inst = modTarget();
  const type = modType;
  const body = el('div', 'mod-project');
  const top = el('div', 'mod-project-top');
  top.appendChild(modIcon(h.icon_url, 'mod-ico big'));
  const info = el('div', 'mod-mid');
  info.appendChild(el('div', '', h.description || ''));
  info.appendChild(el('div', 'muted small', 'by ' + (h.author || '') + ' · ' + fmt(h.downloads) + ' downloads'));
  const cats = el('div', 'chips');
  for (const c of (Array.isArray(h.categories) ? h.categories : []).slice(0, 4)) cats.appendChild(el('span', 'chip', c));
  info.appendChild(cats);
  top.appendChild(info);
  body.appendChild(top);
  const list = el('div', 'mod-versions');
  list.appendChild(el('div', 'muted', 'Loading versions...'));
  body.appendChild(list);
  const m = qmSheetIn('projModal', h.title, body, [
    { label: 'Open on Modrinth', fn: () => {
      invoke('open_url', { url: MR_SITE + '/' + enc(h.project_type || type) + '/' + enc(h.slug || h.project_id) })
        .catch((err) => toast(errText(err)));
      return true;
    } },
    { label: 'Close', primary: true },
  ]);
  const q = type === 'modpack' ? '' : versionQuery(inst || {}, type);
  mr('/project/' + enc(h.project_id) + '/version' + q).then((vs) => {
    list.replaceChildren();
    vs = mrVersions(vs).slice(0, 15);
    if (!vs.length) return list.appendChild(el('div', 'muted', 'No compatible version for this instance.'));
    for (const v of vs) list.appendChild(modVersionRow(h, v, type, m));
  }).catch((err) => {
    list.replaceChildren(el('div', 'mod-err', errText(err)));
  });
}

function modVersionRow(h, v, type, modal) {
  const row = el('div', 'mod-ver');
  const mid = el('div', 'mod-mid');
  const t = el('div', '');
  t.appendChild(el('b', '', v.name || v.version_number));
  t.appendChild(el('span', 'tag ' + esc(v.version_type || ''), v.version_type || ''));
  mid.appendChild(t);
  const games = Array.isArray(v.game_versions) ? v.game_versions.slice(-3).join(', ') : '';
  const loaders = Array.isArray(v.loaders) ? v.loaders.join(', ') : '';
  const date = v.date_published ? String(v.date_published).slice(0, 10) : '';
  mid.appendChild(el('div', 'muted small', [games, loaders, date].filter(Boolean).join(' · ')));
  row.appendChild(mid);
  const label = type === 'modpack' ? 'Install as new instance' : 'Install this version';
  const b = el('button', 'btn primary', label);
  b.addEventListener('click', async () => {
    b.disabled = true;
    b.textContent = 'Installing...';
    try {
      if (type === 'modpack') {
        await installPack(h, v, (text) => (b.textContent = text));
      } else {
        const inst = modTarget();
        if (!inst) throw 'Create an instance first';
        await modInstallVersion(inst, h, v, type);
        toast('Installed ' + h.title + ' ' + v.version_number);
      }
      modal.hidden = true;
      modsSave();
    } catch (err) {
      toast(errText(err));
      b.disabled = false;
      b.textContent = label;
    }
  });
  row.appendChild(b);
  return row;
}

// Another version of a project: an installed item of the project is switched over to it (the
// old file goes only once the new one and its dependencies are in place); else a plain install.
async function modInstallVersion(inst, h, v, type) {
  const ver = mrVersion(v);
  if (!ver) throw MR_UNREADABLE;
  const old = modItems(inst).filter((m) => m.project === h.project_id);
  if (!old.length) {
    await installMod(inst, h.project_id, { title: h.title, icon: h.icon_url, slug: h.slug, type, versionId: ver.id });
    return;
  }
  await modSwitchVersion(inst, old[0], ver, { deps: true, enable: true });
  // Further items of the same project (an older duplicate) go as well.
  for (const o of old.slice(1)) {
    if (!modFileShared(inst, o)) {
      await invoke('remove_mod', { instanceId: inst.id, folder: modFolder(o), filename: o.file }).catch((e) => toast(errText(e)));
    }
    inst.mods = modItems(inst).filter((m) => m !== o);
  }
  persist();
}

// The required dependencies of a version (project ids).
function modRequiredDeps(v) {
  return (v.dependencies || []).filter((d) => d.dependency_type === 'required' && d.project_id).map((d) => d.project_id);
}

// Downloads a version's file into the instance's `folder`; the folder sync leaves it alone meanwhile.
// `fresh`: a file the instance does not have yet. Nothing in the folder is replaced: a file of that
// name holding the same bytes is taken as it is, another keeps the name taken (the install fails,
// saying so); replies whether this download made the file, so an undo removes only what it made.
// Otherwise the file replaces the item's own file of that name. `job`: see modJobArgs.
async function modDownload(inst, folder, file, { job = false, fresh = false } = {}) {
  modInFlight.add(file.filename);
  try {
    const args = { instanceId: inst.id, folder, url: file.url, filename: file.filename,
      sha512: file.hashes && file.hashes.sha512 ? file.hashes.sha512 : null };
    if (fresh) args.onlyNew = true;
    const made = await invoke('install_mod', modJobArgs(args, job));
    return fresh ? made === true : true;
  } finally {
    modInFlight.delete(file.filename);
  }
}

// Whether a record other than `m` names the same file (a pack's item and the same mod installed
// from Modrinth): that file stays when `m` leaves or moves to another version.
function modFileShared(inst, m, file = m.file) {
  return modItems(inst).some((x) => x !== m && modFolder(x) === modFolder(m) && x.file === file);
}

// Undoes the items an install added (newest first): they leave the list, and the files that this
// run made go again (also in a folder the player linked, where the run put them), unless another
// item still names the same file. A file that was there before the run stays.
async function modRollback(inst, added) {
  for (const { entry: m, made } of [...added].reverse()) {
    inst.mods = modItems(inst).filter((x) => x !== m);
    if (!made || modItems(inst).some((x) => x.file === m.file && modFolder(x) === modFolder(m))) continue;
    await invoke('remove_mod', { instanceId: inst.id, folder: modFolder(m), filename: m.file }).catch(() => {});
  }
  added.length = 0;
  persist();
}

// The one way an installed item moves to another version (update, upgrade, another version):
// with `deps`, missing required dependencies go in first; then the new file; the old file is
// removed only after that, and any failure leaves the old file, the old record and no new file.
// With `job`, the switch is a job nobody clicked (see modJobArgs).
async function modSwitchVersion(inst, m, v, opts) {
  opts = opts || {};
  const job = !!opts.job;
  const file = mrPrimaryFile(v);
  const title = m.title || m.slug || m.file;
  if (!file) throw 'No file to download for ' + title;
  const folder = modFolder(m);
  const added = [];
  const sameFile = file.filename === m.file;
  try {
    if (opts.deps && (m.type || 'mod') === 'mod') {
      const seen = new Set([m.project, m.slug]);
      for (const dep of modRequiredDeps(v)) await installMod(inst, dep, { neededBy: title, job }, seen, added);
    }
    // The item's own file is replaced in place; a file of a new name is made only where none is.
    const made = await modDownload(inst, folder, file, { job, fresh: !sameFile });
    if (!sameFile && !modFileShared(inst, m)) {
      try {
        await invoke('remove_mod', modJobArgs({ instanceId: inst.id, folder, filename: m.file }, job));
      } catch (e) {
        // Both files would load: the new one goes again, when this switch made it, and the old state stays.
        if (made) await invoke('remove_mod', { instanceId: inst.id, folder, filename: file.filename }).catch(() => {});
        throw e;
      }
    }
  } catch (e) {
    await modRollback(inst, added);
    throw e;
  }
  m.file = file.filename;
  m.version = v.version_number;
  m.vid = v.id;
  m.url = file.url;
  if (opts.enable) m.disabled = false;
  persist();
}

// The title of a project for a message, or null when it cannot be had.
async function modTitleOf(id) {
  try {
    const p = mrProject(await mr('/project/' + enc(id)));
    return (p && p.title) || null;
  } catch (e) {
    return null;
  }
}

// Installs one project and its required dependencies. A dependency is named by its title and
// the mod that needs it; when any part fails, everything this install added is taken out again,
// so the mod is never listed as installed while a required dependency is missing: the files that
// this install made go again, a file that was there before stays. `info.job`: a job nobody
// clicked, which replaces no file (see modJobArgs).
async function installMod(inst, idOrSlug, info, seen, added) {
  info = info || {};
  seen = seen || new Set();
  if (seen.has(idOrSlug) || seen.size > 25) return;
  seen.add(idOrSlug);
  const top = !added;
  added = added || [];
  const pendingBefore = [...modPending(inst)];
  try {
    await modInstallOne(inst, idOrSlug, info, seen, added);
  } catch (e) {
    if (top) {
      await modRollback(inst, added);
      inst.pending = pendingBefore;
      persist();
    }
    throw e;
  }
}

async function modInstallOne(inst, idOrSlug, info, seen, added) {
  // A dependency (named by project id) that is already there needs no look-up.
  if (info.neededBy && modItems(inst).some((m) => m.project === idOrSlug)) return;
  let type = info.type || 'mod';
  // A dependency is named by its title and the mod that needs it; when its title cannot be had
  // (or Modrinth is silent, so asking again would only wait again), as "a mod that X needs".
  const who = async (ask = true) => {
    const name = info.title || (info.neededBy && ask && (await modTitleOf(idOrSlug)));
    if (!info.neededBy) return name || idOrSlug;
    return name ? name + ', which ' + info.neededBy + ' needs,' : 'a mod that ' + info.neededBy + ' needs';
  };
  const Who = async () => {
    const w = await who();
    return w.charAt(0).toUpperCase() + w.slice(1);
  };
  let v;
  try {
    if (info.versionId) v = mrVersion(await mr('/version/' + enc(info.versionId)));
    else v = mrVersions(await mr(mrVersionsPath(idOrSlug, inst, type)))[0] || null;
  } catch (e) {
    if (!info.neededBy) throw e;
    throw 'Could not get ' + (await who(e !== MR_SILENT)).replace(/,$/, '') + ': ' + errText(e);
  }
  if (!v) throw (await Who()) + ' has no version for ' + meta(inst);
  if (modItems(inst).some((m) => m.project === v.project_id)) return;
  // Asked for by slug, met again as a dependency by id (two mods that need each other): once.
  if (v.project_id !== idOrSlug) {
    if (seen.has(v.project_id)) return;
    seen.add(v.project_id);
  }
  const file = mrPrimaryFile(v);
  if (!file) throw 'No file to download for ' + (await who()).replace(/,$/, '');
  let title = info.title;
  let icon = info.icon || '';
  let slug = info.slug || idOrSlug;
  if (!title) {
    try {
      const p = mrProject(await mr('/project/' + enc(v.project_id)));
      title = (p && p.title) || idOrSlug;
      icon = (p && p.icon_url) || '';
      // Dependencies arrive by project id; the slug keeps them recognisable (suggestions, collections).
      if (!info.slug && p && p.slug) slug = p.slug;
      if (p && FOLDER[p.project_type]) type = p.project_type;
    } catch (e) {
      title = idOrSlug;
    }
  }
  // Required dependencies first: the item is listed only once everything it needs is there.
  const at = modItems(inst).length;
  if (type === 'mod') {
    for (const dep of modRequiredDeps(v)) await installMod(inst, dep, { neededBy: title, job: info.job }, seen, added);
  }
  // A record that already names this file (a pack's item, an earlier local copy) is taken over:
  // one file, one record. A switched-off copy stays as it is. A job nobody clicked replaces nothing:
  // it takes the file when it holds the same bytes.
  const owner = modItems(inst).find((m) => modFolder(m) === FOLDER[type] &&
    (m.file === file.filename || m.file === file.filename + '.disabled'));
  if (owner) {
    if (owner.file === file.filename) await modDownload(inst, FOLDER[type], file, { fresh: !!info.job });
    Object.assign(owner, { project: v.project_id, slug, title, icon: icon || '', version: v.version_number, vid: v.id,
      url: file.url, type });
    inst.pending = modPending(inst).filter((s) => s !== info.slug && s !== idOrSlug);
    persist();
    return;
  }
  // A new file goes where the item's folder is, one the player linked too (adding what the player
  // asked for); a file of that name already there is taken only when it is the same file.
  const made = await modDownload(inst, FOLDER[type], file, { fresh: true });
  const entry = { project: v.project_id, slug, title, icon: icon || '', file: file.filename,
    version: v.version_number, vid: v.id, url: file.url, type, disabled: false };
  // Listed before its dependencies, as it was asked for first.
  modItems(inst).splice(Math.min(at, modItems(inst).length), 0, entry);
  added.push({ entry, made });
  inst.pending = modPending(inst).filter((s) => s !== info.slug && s !== idOrSlug);
  persist();
}

// Installs the pending list. A pending item that fails stays pending (it is tried again at the
// next start or "Install now") and the toast names it with its error. `job`: at Play, where nobody
// picked these files: they are added (into a linked mods folder too) and replace nothing.
async function installPending(inst, progress, job) {
  const list = [...modPending(inst)];
  const failed = [];
  let left = 0;
  let done = 0;
  for (const text of list) {
    try {
      await installMod(inst, text, { job });
      inst.pending = modPending(inst).filter((s) => s !== text);
    } catch (e) {
      // A name that is a link the player made is not written through: at Play it is named with
      // the rest the start left.
      if (job && modLinkRefused(e) && qmLeftAtPlay(inst, errText(e))) left++;
      else failed.push(text + ' (' + errText(e) + ')');
    }
    done++;
    persist();
    if (progress) progress(done, list.length);
  }
  modsSave();
  if (failed.length) toast(failed.length + ' item(s) could not be installed: ' + failed.join('; '));
  return failed.length === 0 && !left;
}

// Every item of `inst` to its newest version; `job`: an update nobody clicked (at Play, the daily
// update; see modJobArgs).
async function updateAll(inst, button, job) {
  const btn = button || {};
  const items = modItems(inst).filter((m) => !m.disabled);
  let updated = 0;
  let failed = 0;
  let n = 0;
  // What a job left where it is because the player linked it, named once each (at Play, in the
  // start's one message); it is no failure to check.
  const left = new Set();
  for (const m of items) {
    n++;
    btn.textContent = 'Checking ' + n + '/' + items.length + '...';
    if (!isModrinthItem(m)) continue;
    try {
      const type = m.type || 'mod';
      const v = mrVersions(await mr(mrVersionsPath(m.project, inst, type)))[0] || null;
      if (!v || v.id === m.vid || (!m.vid && v.version_number === m.version)) continue;
      if (!mrPrimaryFile(v)) continue;
      await modSwitchVersion(inst, m, v, { job });
      updated++;
    } catch (e) {
      if (job && modLinkRefused(e)) left.add(errText(e));
      else failed++;
    }
  }
  modsSave();
  if (updated) toast('Updated ' + updated + ' item(s)' + (failed ? ', ' + failed + ' failed' : ''));
  else if (failed) toast('Could not check ' + failed + ' item(s)');
  else if (!left.size) toast('Everything is up to date');
  for (const why of left) {
    uiLog('mod update: ' + inst.name + ': ' + why);
    if (!qmLeftAtPlay(inst, why)) toast(inst.name + ': ' + why);
  }
  return { updated, failed };
}

// The Installed tab of the Mods page.
function renderInstalled() {
  const box = $('#modInstalledList');
  if (!box) return;
  const inst = modTarget();
  if (!inst) {
    box.replaceChildren(el('div', 'empty', 'Create an instance first.'));
    return;
  }
  renderModList(box, inst);
}

// The pending banner, the suggestions and one row per item of `inst`, drawn into `box` (the
// Mods page's Installed tab; a list drawn into another box redraws itself).
function renderModList(box, inst) {
  // Saving redraws the Mods page; a list drawn elsewhere redraws itself.
  const redraw = () => {
    modsSave();
    if (box.id !== 'modInstalledList' && box.isConnected) renderModList(box, inst);
  };
  box.replaceChildren();
  const pend = modPending(inst);
  if (pend.length) {
    const ban = el('div', 'mod-banner');
    const txt = el('div', 'mod-mid');
    txt.appendChild(el('b', '', pend.length + ' official mods are ready to install'));
    txt.appendChild(el('div', 'muted small', 'These come with the instance and install in one click.'));
    ban.appendChild(txt);
    const b = el('button', 'btn primary', 'Install now');
    b.dataset.act = 'pending';
    b.addEventListener('click', async () => {
      b.disabled = true;
      b.textContent = 'Installing...';
      const ok = await installPending(inst, (d, t) => (b.textContent = 'Installing ' + d + '/' + t + '...'));
      b.disabled = false;
      b.textContent = 'Install now';
      if (ok) toast('All mods installed');
      redraw();
    });
    ban.appendChild(b);
    box.appendChild(ban);
  }
  const sug = el('div', 'mod-suggest');
  box.appendChild(sug);
  renderSuggestions(inst, sug, redraw);
  const items = modItems(inst);
  if (!items.length) {
    box.appendChild(el('div', 'empty', 'Nothing installed yet. Open "Browse Modrinth" to add some.'));
    return;
  }
  const list = el('div', 'mod-list');
  for (const m of items) list.appendChild(modItemRow(inst, m, redraw));
  box.appendChild(list);
}

function modItemRow(inst, m, redraw) {
  const row = el('div', 'mod-row mod-item' + (m.disabled ? ' off' : ''));
  row.dataset.file = m.file || '';
  row.appendChild(modIcon(m.icon));
  const mid = el('div', 'mod-mid');
  const t = el('div', 'mod-title');
  t.appendChild(el('b', '', m.title || m.slug || m.file));
  t.appendChild(el('span', 'tag', TYPE_LABEL[m.type || 'mod'] || 'Mod'));
  mid.appendChild(t);
  mid.appendChild(el('div', 'muted small', [m.version, m.file].filter(Boolean).join(' · ')));
  row.appendChild(mid);
  const sw = el('label', 'switch');
  sw.title = m.disabled ? 'Switched off' : 'Switched on';
  const cb = el('input');
  cb.type = 'checkbox';
  cb.checked = !m.disabled;
  sw.appendChild(cb);
  sw.appendChild(el('i'));
  cb.addEventListener('change', async () => {
    const enable = cb.checked;
    try {
      m.file = await invoke('toggle_mod', { instanceId: inst.id, folder: modFolder(m), filename: m.file, enable });
      m.disabled = !enable;
      redraw();
    } catch (e) {
      cb.checked = !enable;
      toast(errText(e));
    }
  });
  row.appendChild(sw);
  const rm = el('button', 'btn danger', 'Remove');
  rm.addEventListener('click', async () => {
    try {
      await invoke('remove_mod', { instanceId: inst.id, folder: modFolder(m), filename: m.file });
    } catch (e) {
      return toast(errText(e));
    }
    inst.mods = modItems(inst).filter((x) => x.file !== m.file || modFolder(x) !== modFolder(m));
    redraw();
    toast('Removed');
  });
  row.appendChild(rm);
  return row;
}

const MOD_SUGGEST = [
  [(has, n) => n && !has('fabric-api'), 'fabric-api', 'Most Fabric mods need Fabric API'],
  [(has) => has('iris') && !has('sodium'), 'sodium', 'Iris shaders need Sodium'],
  [(has) => !has('sodium'), 'sodium', 'Big FPS boost'],
  [(has) => !has('lithium'), 'lithium', 'Smoother game logic and less lag'],
  [(has) => !has('ferrite-core'), 'ferrite-core', 'Uses noticeably less memory'],
  [(has, n) => n && !has('modmenu'), 'modmenu', 'See and configure your mods in the game'],
];

function renderSuggestions(inst, box, redraw) {
  box = box || $('#modInstalledList .mod-suggest');
  if (!box) return;
  box.replaceChildren();
  if (!inst || (inst.loader !== 'Fabric' && inst.loader !== 'Quilt')) return;
  const items = modItems(inst);
  const slugs = new Set(items.map((m) => m.slug));
  const has = (s) => slugs.has(s);
  const picks = MOD_SUGGEST.filter(([cond]) => cond(has, items.length > 0)).slice(0, 3);
  if (!picks.length) return;
  box.appendChild(el('div', 'mod-suggest-head', 'Suggestions for this instance'));
  for (const [, slug, why] of picks) {
    const row = el('div', 'mod-sug');
    row.appendChild(el('b', '', slug));
    row.appendChild(el('span', 'muted small', why));
    const a = el('button', 'link', 'Install');
    a.addEventListener('click', async () => {
      a.textContent = 'Installing...';
      a.disabled = true;
      try {
        await installMod(inst, slug, { type: 'mod' });
        toast('Installed ' + slug);
      } catch (e) {
        toast(errText(e));
      }
      (redraw || modsSave)();
    });
    row.appendChild(a);
    box.appendChild(row);
  }
}

// Modpack install: a new instance made from the pack.
async function installPack(hit, version, onText) {
  const file = mrPrimaryFile(version);
  if (!file) throw 'This pack has no file';
  const id = uid();
  modPackText = onText || null;
  try {
    const r = await invoke('install_mrpack', { instanceId: id, url: file.url });
    const mods = [];
    for (const type of ['mod', 'resourcepack', 'shader']) {
      let names = [];
      try {
        names = await invoke('list_files', { instanceId: id, folder: FOLDER[type] });
      } catch (e) {
        names = [];
      }
      for (const n of Array.isArray(names) ? names : []) {
        const name = typeof n === 'string' ? n : n && n.name;
        if (!name) continue;
        mods.push({ project: 'local:' + name, slug: name, title: name.replace(/\.jar(\.disabled)?$/, '').replace(/\.zip$/, ''),
          icon: '', file: name, version: 'pack', vid: '', type, disabled: name.endsWith('.disabled') });
      }
    }
    const rec = { id, name: uniqueName(String(r.name || hit.title || 'Modpack').slice(0, 32)), version: r.mc, loader: r.loader,
      ram: mods.length > 60 ? 6 : 4, args: '', fav: false, hue: qmRandomHue(), mods, pending: [], last: null, playtime: 0,
      group: 'Modpacks', created: Date.now() };
    instances.push(rec);
    selectedId = id;
    modTargetId = id;
    modsSave();
    toast('Installed ' + rec.name + ' (' + meta(rec) + ') - press Play');
    go('instances');
    return rec;
  } finally {
    modPackText = null;
  }
}

listen('pack-progress', (e) => {
  const p = e && e.payload;
  if (!modPackText || !p) return;
  modPackText(p.total > 1 ? p.text + ' ' + p.done + '/' + p.total : String(p.text));
});

async function exportPack(inst) {
  toast('Exporting...');
  // The export's last word on what it left out (links the player made), shown with the result.
  let leftOut = '';
  const stop = await Promise.resolve(listen('export-progress', (e) => {
    const text = String(e && e.payload);
    if (text.startsWith('Left out ')) leftOut = text;
  })).catch(() => null);
  try {
    const entries = modItems(inst).filter((m) => !m.disabled)
      .map((m) => ({ file: m.file, folder: modFolder(m), url: m.url || '' }));
    const path = await invoke('export_mrpack', { instanceId: inst.id, name: inst.name, mc: inst.version, loader: inst.loader,
      entries });
    toast('Saved: ' + path + (leftOut ? '. ' + leftOut : ''));
    invoke('reveal_path', { path }).catch(() => {});
  } catch (e) {
    toast(errText(e));
  } finally {
    if (typeof stop === 'function') stop();
  }
}
