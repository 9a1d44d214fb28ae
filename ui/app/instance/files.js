// Screenshots (the instance page's tab and the page of all instances) and files dragged onto the
// window, which go into the content folders of the current instance.
function qmShotTile(shot, caption, onDelete) {
  const tile = el('div', 'shot');
  tile.dataset.name = shot.name;
  const img = document.createElement('img');
  img.loading = 'lazy';
  img.alt = shot.name;
  img.src = convertSrc(shot.path);
  tile.appendChild(img);
  tile.appendChild(el('div', 'shot-cap', caption));
  const del = el('button', 'icon-btn shot-del', '×');
  del.title = 'Delete';
  del.addEventListener('click', (e) => {
    e.stopPropagation();
    onDelete();
  });
  tile.appendChild(del);
  tile.addEventListener('click', () => invoke('open_file', { path: shot.path }).catch((e) => toast(errText(e))));
  return tile;
}

async function detailShots(r) {
  const pane = qmPane('shots');
  const shots = await qmLoadList(pane, 'list_screenshots', { instanceId: r.id });
  if (!shots) return;
  if (!shots.length) {
    pane.appendChild(qmEmptyState('No screenshots yet', 'Press F2 in the game - screenshots appear here.'));
    return;
  }
  const grid = el('div', 'shot-grid');
  grid.id = 'dShots';
  for (const s of shots) {
    grid.appendChild(qmShotTile(s, s.name, async () => {
      try {
        await invoke('delete_screenshot', { instanceId: r.id, name: s.name });
      } catch (e) {
        toast(errText(e));
      }
      if (current() === r && dTab === 'shots') renderDetail();
    }));
  }
  pane.appendChild(grid);
}

let qmShotsFilter = 'all';

async function renderShots() {
  const pg = $('#page-shots');
  let head = $('.page-head', pg);
  if (!$('#shotsFilter', pg)) {
    head.appendChild(el('div', 'grow'));
    const sel = document.createElement('select');
    sel.id = 'shotsFilter';
    sel.addEventListener('change', () => {
      qmShotsFilter = sel.value;
      renderShots();
    });
    head.appendChild(sel);
    const body = el('div', 'shots-body');
    body.id = 'shotsBody';
    pg.appendChild(body);
  }
  const sel = $('#shotsFilter');
  if (qmShotsFilter !== 'all' && !byId(qmShotsFilter)) qmShotsFilter = 'all';
  sel.replaceChildren();
  const all = el('option', '', 'All instances');
  all.value = 'all';
  sel.appendChild(all);
  for (const r of instances) {
    const o = el('option', '', r.name);
    o.value = r.id;
    sel.appendChild(o);
  }
  sel.value = qmShotsFilter;
  const body = $('#shotsBody');
  body.replaceChildren(el('div', 'muted loading', 'Loading...'));
  const stamp = (body.qmDraw = (body.qmDraw || 0) + 1);
  const pics = [];
  for (const r of instances) {
    if (qmShotsFilter !== 'all' && r.id !== qmShotsFilter) continue;
    try {
      for (const s of await invoke('list_screenshots', { instanceId: r.id })) pics.push([r, s]);
    } catch (e) {
      /* an instance that fails is skipped */
    }
  }
  if (body.qmDraw !== stamp) return;
  pics.sort((a, b) => b[1].modified - a[1].modified);
  body.replaceChildren();
  if (!pics.length) {
    body.appendChild(qmEmptyState('No screenshots yet', 'Press F2 in the game - your screenshots from every instance show up here.'));
    return;
  }
  const grid = el('div', 'shot-grid');
  for (const [r, s] of pics.slice(0, 200)) {
    grid.appendChild(qmShotTile(s, r.name + ' · ' + new Date(s.modified * 1000).toLocaleDateString(), async () => {
      const ok = await confirmBox({ title: 'Delete this screenshot?', text: 'This cannot be undone.', ok: 'Delete' });
      if (!ok) return;
      try {
        await invoke('delete_screenshot', { instanceId: r.id, name: s.name });
      } catch (e) {
        toast(errText(e));
      }
      renderShots();
    }));
  }
  body.appendChild(grid);
}

// The folder and item type of a dropped path, or null for files handled elsewhere.
function qmDropTarget(path) {
  const p = String(path);
  const lower = p.toLowerCase();
  if (lower.endsWith('.jar')) return ['mods', 'mod'];
  if (lower.endsWith('.zip')) return lower.includes('shader') ? ['shaderpacks', 'shader'] : ['resourcepacks', 'resourcepack'];
  return null;
}

async function qmDropFiles(paths) {
  const r = current();
  if (!r) return;
  let n = 0;
  for (const path of paths) {
    const target = qmDropTarget(path);
    if (!target) continue;
    const [folder, type] = target;
    try {
      const name = await invoke('import_file', { instanceId: r.id, folder, path: String(path) });
      if (!Array.isArray(r.mods)) r.mods = [];
      if (!r.mods.some((m) => m.file === name)) {
        r.mods.push({ project: 'local:' + name, slug: name, title: name, icon: '', file: name, version: 'local', vid: '',
          type, disabled: false });
      }
      n++;
    } catch (e) {
      toast(errText(e));
    }
  }
  if (!n) return;
  persist();
  render();
  if (page === 'detail') renderDetail();
  toast('Added ' + n + ' file(s) to ' + r.name);
}

function qmDropOverlay(show) {
  let o = $('#dropOverlay');
  if (!o) {
    o = el('div', 'drop-overlay');
    o.id = 'dropOverlay';
    o.hidden = true;
    const box = el('div', 'drop-box');
    box.append(el('b', 'drop-main'), el('small', '', "or drop an image to use it as this instance's icon"));
    o.appendChild(box);
    document.body.appendChild(o);
  }
  const r = current();
  if (show && r) $('.drop-main', o).textContent = 'Drop .jar mods or .zip packs to add them to ' + r.name;
  o.hidden = !(show && r);
}

const qmDropPaths = (e) => {
  const p = e && e.payload;
  const list = p && Array.isArray(p.paths) ? p.paths : p;
  return Array.isArray(list) ? list : [];
};
Promise.resolve(listen('file-drag-enter', () => qmDropOverlay(true))).catch(() => {});
Promise.resolve(listen('file-drag-leave', () => qmDropOverlay(false))).catch(() => {});
Promise.resolve(listen('file-drop', (e) => {
  qmDropOverlay(false);
  qmDropFiles(qmDropPaths(e));
})).catch(() => {});
