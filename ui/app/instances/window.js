// The New / Edit instance window, duplicating and deleting an instance.
let qmEditing = null;
let qmModalImg = undefined;
let qmModalHue = 0;
let qmModalLoader = 'Fabric';

function qmInstModal() {
  let m = $('#instModal');
  if (m) return m;
  m = el('div', 'modal');
  m.id = 'instModal';
  m.hidden = true;
  m.innerHTML = `<div class="box inst-box">
    <h3 id="imTitle"></h3>
    <label class="fld"><span>Name</span><input id="imName" maxlength="32" placeholder="My instance" autocomplete="off"></label>
    <p class="err" id="imErr"></p>
    <div class="im-two">
      <label class="fld"><span>Minecraft version</span><select id="imVersion"></select></label>
      <label class="fld"><span>Memory <output id="imRamOut"></output></span><input type="range" id="imRam" min="2" max="16" step="1"></label>
    </div>
    <div class="fld"><span>Icon image</span><div class="im-icon"><div id="imPreview" class="im-preview"></div>
      <button class="btn" id="imPick">Choose picture...</button><button class="btn" id="imLogo">Use the logo</button>
      <input type="file" id="imFile" accept="image/*" hidden></div></div>
    <label class="fld"><span>Group</span><input id="imGroup" maxlength="24" list="imGroups" autocomplete="off" placeholder="No group"></label>
    <datalist id="imGroups"></datalist>
    <div class="fld"><span>Mod loader</span><div id="imLoaders" class="im-chips"></div></div>
    <div class="fld"><span>Color</span><div id="imHues" class="im-chips"></div></div>
    <label class="fld"><span>Extra Java arguments</span><input id="imArgs" placeholder="-XX:+UseZGC" autocomplete="off" spellcheck="false"></label>
    <details class="im-adv"><summary>Advanced (optional)</summary>
      <label class="fld"><span>Notes</span><textarea id="imNotes" maxlength="300" rows="2"></textarea></label>
      <label class="fld"><span>Run before launch</span><input id="imPre" autocomplete="off" spellcheck="false"></label>
      <label class="fld"><span>Run after the game closes</span><input id="imPost" autocomplete="off" spellcheck="false"></label>
      <p class="muted small">Only use commands you trust - they run on your computer.</p>
      <label class="fld"><span>Java path</span><input id="imJava" placeholder="empty = automatic" autocomplete="off" spellcheck="false"></label>
      <div class="im-two">
        <label class="fld"><span>Window width</span><input type="number" id="imW" min="640" max="7680"></label>
        <label class="fld"><span>Window height</span><input type="number" id="imH" min="480" max="4320"></label>
      </div>
      <label class="fld"><span>Fullscreen</span><select id="imFull"><option value="">Use global setting</option>
        <option value="yes">Always</option><option value="no">Never</option></select></label>
    </details>
    <div class="actions"><button class="btn" id="imCancel">Cancel</button><button class="btn primary" id="imSave"></button></div>
  </div>`;
  document.body.appendChild(m);
  m.addEventListener('click', (e) => {
    if (e.target === m) m.hidden = true;
  });
  $('#imCancel', m).addEventListener('click', () => (m.hidden = true));
  $('#imSave', m).addEventListener('click', () => saveInst());
  $('#imRam', m).addEventListener('input', () => ($('#imRamOut').textContent = $('#imRam').value + ' GB'));
  m.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' && e.target.tagName === 'INPUT') {
      e.preventDefault();
      saveInst();
    }
  });
  $('#imPick', m).addEventListener('click', () => $('#imFile').click());
  $('#imLogo', m).addEventListener('click', () => {
    qmModalImg = undefined;
    qmPaintModalPreview();
  });
  $('#imFile', m).addEventListener('change', async () => {
    const f = $('#imFile').files[0];
    $('#imFile').value = '';
    if (!f) return;
    try {
      qmModalImg = await squareDataUrl(URL.createObjectURL(f));
      qmPaintModalPreview();
    } catch (e) {
      toast('Could not read that image');
    }
  });
  return m;
}

function qmPaintModalPreview() {
  const box = $('#imPreview');
  box.replaceChildren(qmIcon({ img: qmModalImg, hue: qmModalHue }, 'im-logo'));
  for (const b of $$('#imHues .hue')) b.classList.toggle('on', Number(b.dataset.hue) === qmModalHue);
  for (const b of $$('#imLoaders .chip')) b.classList.toggle('on', b.dataset.loader === qmModalLoader);
}

function openInstModal(rec) {
  const m = qmInstModal();
  qmEditing = rec || null;
  const r = rec || {};
  $('#imTitle').textContent = rec ? 'Edit instance' : 'New instance';
  $('#imSave').textContent = rec ? 'Save' : 'Create';
  $('#imErr').textContent = '';
  $('#imName').value = r.name || '';
  const sel = $('#imVersion');
  sel.replaceChildren();
  const versions = [...VERSIONS];
  if (rec && rec.version && !versions.includes(rec.version)) versions.push(rec.version);
  for (const v of versions) {
    const o = el('option', '', v);
    o.value = v;
    sel.appendChild(o);
  }
  sel.value = rec ? rec.version : VERSIONS[0];
  $('#imRam').value = rec ? r.ram : S.ram || 4;
  $('#imRamOut').textContent = $('#imRam').value + ' GB';
  qmModalImg = r.img || undefined;
  qmModalHue = rec && typeof r.hue === 'number' ? r.hue : qmRandomHue();
  qmModalLoader = rec ? r.loader : 'Fabric';
  $('#imGroup').value = r.group || '';
  const dl = $('#imGroups');
  dl.replaceChildren();
  for (const g of qmGroups()) {
    const o = document.createElement('option');
    o.value = g;
    dl.appendChild(o);
  }
  const loaders = $('#imLoaders');
  loaders.replaceChildren();
  for (const l of LOADERS) {
    const b = el('button', 'chip', l);
    b.type = 'button';
    b.dataset.loader = l;
    b.addEventListener('click', () => {
      qmModalLoader = l;
      qmPaintModalPreview();
    });
    loaders.appendChild(b);
  }
  const hues = $('#imHues');
  hues.replaceChildren();
  for (const h of HUES) {
    const b = el('button', 'hue');
    b.type = 'button';
    b.dataset.hue = h;
    b.title = h + '°';
    b.appendChild(qmIcon({ hue: h }, ''));
    b.addEventListener('click', () => {
      qmModalHue = h;
      qmPaintModalPreview();
    });
    hues.appendChild(b);
  }
  $('#imArgs').value = r.args || '';
  $('#imNotes').value = r.notes || '';
  $('#imPre').value = r.preCmd || '';
  $('#imPost').value = r.postCmd || '';
  $('#imJava').value = r.javaPath || '';
  $('#imW').value = r.resW || '';
  $('#imH').value = r.resH || '';
  $('#imFull').value = r.fullscreen || '';
  qmPaintModalPreview();
  m.hidden = false;
  // Opened again, the dialog starts at its top, with the Name field (and its error) in view.
  $('.inst-box', m).scrollTop = 0;
  $('#imName').focus();
}

// A refused Name: its error shown and brought into view, with the field focused to correct it.
function qmInstRefused(text) {
  const err = $('#imErr');
  err.textContent = text;
  $('#imName').focus();
  err.scrollIntoView({ block: 'nearest' });
}

function saveInst() {
  const name = qmCleanName($('#imName').value, 32);
  if (!name) return qmInstRefused('Give your instance a name');
  if (instances.some((i) => i !== qmEditing && String(i.name).toLowerCase() === name.toLowerCase())) {
    return qmInstRefused('You already have an instance with this name');
  }
  const num = (v) => {
    const n = parseInt(v, 10);
    return Number.isFinite(n) && n > 0 ? n : 0;
  };
  const data = {
    name,
    version: $('#imVersion').value,
    loader: qmModalLoader,
    ram: Number($('#imRam').value),
    args: $('#imArgs').value.trim(),
    hue: qmModalHue,
    img: qmModalImg,
    group: qmCleanName($('#imGroup').value, 24),
    notes: $('#imNotes').value.trim(),
    preCmd: $('#imPre').value.trim(),
    postCmd: $('#imPost').value.trim(),
    javaPath: $('#imJava').value.trim(),
    resW: num($('#imW').value),
    resH: num($('#imH').value),
    fullscreen: $('#imFull').value,
  };
  let done;
  if (qmEditing) {
    const r = qmEditing;
    const changed = r.version !== data.version || r.loader !== data.loader;
    Object.assign(r, data);
    if (data.img === undefined) delete r.img;
    if (typeof syncShortcutIcon === 'function') Promise.resolve(syncShortcutIcon(r)).catch((e) => uiLog('shortcut icon: ' + errText(e)));
    done = changed && Array.isArray(r.mods) && r.mods.length ? 'Saved - version changed, check your mods in Mods > Installed' : 'Saved';
  } else {
    const r = { id: uid(), mods: [], pending: [], last: null, fav: false, ...data };
    if (data.img === undefined) delete r.img;
    instances.push(r);
    selectedId = r.id;
    modTargetId = r.id;
    done = 'Created ' + name;
  }
  $('#instModal').hidden = true;
  // (render stores the list; the message says whether that held)
  render();
  if (qmEditing) qmRedrawDetailOf(qmEditing);
  qmToastStored(done);
}

async function duplicate(rec) {
  const copy = JSON.parse(JSON.stringify(rec));
  copy.id = uid();
  delete copy.official;
  copy.name = uniqueName(rec.name + ' copy');
  copy.last = null;
  copy.fav = false;
  delete copy.shares;
  try {
    // A folder or file of the original that is a link stays one in the copy: the reply names the
    // folders and files the copy shares, kept on the record so the instance page goes on saying it.
    const done = await invoke('copy_instance_files', { fromId: rec.id, toId: copy.id });
    const names = (list) => (Array.isArray(list) ? list.filter((f) => typeof f === 'string') : []);
    const folders = names(done && done.shared);
    const files = names(done && done.files);
    if (folders.length || files.length) copy.shares = { id: rec.id, name: rec.name, folders, files };
  } catch (e) {
    // A half-made copy is removed again so that no stray folder is left behind.
    invoke('delete_instance_files', { instanceId: copy.id }).catch(() => {});
    toast(errText(e));
    return null;
  }
  instances.push(copy);
  selectedId = copy.id;
  render();
  qmToastStored(copy.shares ? 'Duplicated. ' + qmSharesText(copy) : 'Duplicated');
  return copy;
}

// "The copy shares these folders with Survival: saves, mods" for a record made by Duplicate from
// an instance with linked folders (the original by its name now, else as it was then), with
// ". It shares these files too: options.txt" for linked files, or "The copy shares these files
// with Survival: options.txt" for files alone; empty for any other record.
function qmSharesText(r) {
  const s = r && r.shares;
  if (!s) return '';
  const list = (names) => (Array.isArray(names) ? names : []);
  const shown = (names) => names.slice(0, 20).join(', ') + (names.length > 20 ? ' and ' + (names.length - 20) + ' more' : '');
  const folders = list(s.folders);
  const files = list(s.files);
  const from = byId(s.id);
  const name = from ? from.name : s.name;
  if (!folders.length) return files.length ? 'The copy shares these files with ' + name + ': ' + shown(files) : '';
  return 'The copy shares these folders with ' + name + ': ' + shown(folders) +
    (files.length ? '. It shares these files too: ' + shown(files) : '');
}

// Removes a record after its folder; a folder that cannot be removed keeps its record.
async function qmRemoveInstance(rec) {
  try {
    await invoke('delete_instance_files', { instanceId: rec.id });
  } catch (e) {
    toast(errText(e));
    return false;
  }
  instances = instances.filter((i) => i !== rec);
  if (selectedId === rec.id) {
    const first = ranked(instances)[0];
    selectedId = first ? first.id : null;
  }
  if (modTargetId === rec.id) modTargetId = selectedId;
  return true;
}

async function deleteInstance(rec) {
  const yes = await confirmBox({
    title: 'Delete "' + rec.name + '"?',
    text: 'The instance, its mods and its settings will be removed. This can’t be undone.',
    ok: 'Delete',
  });
  if (!yes) return false;
  if (!(await qmRemoveInstance(rec))) return false;
  render();
  toast('Deleted ' + rec.name);
  return true;
}
