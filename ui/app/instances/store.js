// The pages' instance records: the list, the selection, their helpers, the built-in presets and
// the start-up sequence. Every other page reads and changes instances through these names.
const LOADERS = ['Vanilla', 'Fabric', 'Quilt', 'Forge', 'NeoForge'];
const HUES = [0, 28, 130, 200, 265, 320];
// Game versions offered by the pages, newest first (the launch pages replace it with the live list).
let VERSIONS = ['26.3', '1.21.11', '1.21.8', '1.21.4', '1.21.1', '1.20.6', '1.20.4', '1.20.1', '1.19.4', '1.18.2',
  '1.16.5', '1.12.2', '1.8.9'];

const QM_BASE_MODS = ['fabric-api', 'sodium', 'lithium'];
const OFFICIAL = [
  { key: 'master', name: 'Quillmora Master', version: '26.3', loader: 'Fabric', ram: 4, hue: 265, fav: true,
    mods: [...QM_BASE_MODS, 'ferrite-core', 'immediatelyfast', 'entityculling'] },
  { key: 'optimized', name: 'Quillmora Optimized', version: '26.3', loader: 'Fabric', ram: 4, hue: 0, fav: false,
    mods: [...QM_BASE_MODS, 'ferrite-core', 'entityculling', 'immediatelyfast', 'modmenu', 'dynamic-fps'] },
  { key: 'pvp', name: 'Quillmora PvP', version: '26.3', loader: 'Fabric', ram: 4, hue: 320, fav: false,
    mods: [...QM_BASE_MODS, 'immediatelyfast', 'zoomify', 'appleskin', 'modmenu'] },
  { key: 'survival', name: 'Quillmora Survival', version: '26.3', loader: 'Fabric', ram: 6, hue: 130, fav: false,
    mods: [...QM_BASE_MODS, 'xaeros-minimap', 'xaeros-world-map', 'appleskin', 'mouse-tweaks', 'modmenu'] },
  { key: 'complete', name: 'Quillmora Complete', version: '26.3', loader: 'Fabric', ram: 4, hue: 200, fav: false,
    mods: [...QM_BASE_MODS, 'iris', 'immediatelyfast', 'entityculling', 'zoomify', 'freecam', 'betterf3',
      'xaeros-minimap', 'xaeros-world-map', 'appleskin', 'status-effect-bars', 'mouse-tweaks', 'modmenu', 'replaymod',
      'capes', 'emotecraft'] },
  { key: 'vanilla', name: 'Vanilla', version: '26.3', loader: 'Vanilla', ram: 3, hue: 28, fav: false, mods: [] },
];

let instances = [];
let selectedId = null;
// The instance the Mods page installs into (an id); follows the selection unless a page sets it.
let modTargetId = null;
// Names in the data folder's "instances" (read at start, added to by the lost-instance scan);
// `uid` never hands them out.
const qmKnownFolders = new Set();
// Ids `uid` has handed out in this window: their folders are made by this page (a copy, an import,
// a pack may exist on disk before its record), so no id is handed out twice and the look for lost
// folders never offers one.
const qmIssuedIds = new Set();

function persist() {
  store.set('qm.instances2', instances);
  store.set('qm.selected2', selectedId);
}

function byId(id) {
  return instances.find((i) => i.id === id) || null;
}

function current() {
  return byId(selectedId);
}

// Selects the instance `id` (when there is one) and makes it the Mods page's target; stores both.
function qmSelectInstance(id) {
  if (!byId(id)) return false;
  selectedId = id;
  modTargetId = id;
  persist();
  return true;
}

// Puts a restored list of records in place of the current one (repaired as stored records are),
// with `sel` selected when it names one of them.
function qmRestoreInstances(list, sel) {
  instances = qmRepairRecords(list);
  selectedId = byId(sel) ? sel : instances.length ? instances[0].id : null;
  modTargetId = selectedId;
  persist();
}

// 8 characters of 0-9a-z from the system's random source, drawn again until no record, no known
// folder and no id handed out before bears the id.
function uid() {
  for (;;) {
    const id = qmRandomId(8);
    if (!byId(id) && !qmKnownFolders.has(id) && !qmIssuedIds.has(id)) {
      qmIssuedIds.add(id);
      return id;
    }
  }
}

// The characters no text from outside keeps: control characters and line ends, the bidirectional
// controls (which could make a text read backwards) and the zero-width space and byte-order mark
// (a name made of them alone would show blank).
const QM_LINE_CHARS = /[\u0000-\u001f\u007f-\u009f\u2028\u2029]+/g;
const QM_HIDDEN_CHARS = /[\u061c\u200b\u200e\u200f\u202a-\u202e\u2066-\u2069\ufeff]/g;

// Every name or text that is typed, restored or received (instances, servers and what they send,
// looks, waypoints, badges, groups, the network's texts): without those characters, at most `max`
// characters (not UTF-16 units), trimmed. With `blanks` a run of control characters becomes one
// blank instead (a message's lines stay apart). Non-text gives ''.
function qmCleanName(text, max, blanks = false) {
  if (typeof text !== 'string' && typeof text !== 'number') return '';
  const s = String(text).replace(QM_LINE_CHARS, blanks ? ' ' : '').replace(QM_HIDDEN_CHARS, '');
  return Array.from(s).slice(0, max).join('').trim();
}

// A name that comes from outside (another launcher's folder, an archive): cleaned (and, with
// `fileChars`, without the characters a file name cannot hold), cut to 32 characters, `fallback`
// when nothing is left; then unique.
function qmImportedName(text, fallback, fileChars = true) {
  let s = String(text == null ? '' : text);
  if (fileChars) s = s.replace(/[<>:"/\\|?*]/g, '');
  return uniqueName(qmCleanName(s, 32) || fallback);
}

// Tags from outside, by the rule of the tag field: lower case, only a-z, 0-9, "_" and "-", at most
// 20 characters each, no repeats, at most 8.
function qmCleanTags(list) {
  const out = [];
  for (const t of Array.isArray(list) ? list : []) {
    if (typeof t !== 'string') continue;
    const tag = t.trim().toLowerCase().replace(/[^a-z0-9_-]/g, '').slice(0, 20);
    if (tag && !out.includes(tag) && out.length < 8) out.push(tag);
  }
  return out;
}

function uniqueName(base) {
  const taken = new Set(instances.map((i) => String(i.name || '').toLowerCase()));
  if (!taken.has(String(base).toLowerCase())) return base;
  for (let n = 2; ; n++) {
    const name = base + ' ' + n;
    if (!taken.has(name.toLowerCase())) return name;
  }
}

function meta(r) {
  return r.loader === 'Vanilla' ? 'Vanilla ' + r.version : r.loader + ' ' + r.version;
}

function modCount(r) {
  return (Array.isArray(r.mods) ? r.mods.length : 0) + (Array.isArray(r.pending) ? r.pending.length : 0);
}

function ranked(list) {
  return [...list].sort((a, b) => (b.fav ? 1 : 0) - (a.fav ? 1 : 0) || (b.last || 0) - (a.last || 0));
}

function ago(t) {
  if (!t) return 'Never played';
  const h = Math.floor((Date.now() - t) / 3600000);
  if (h < 1) return 'Just now';
  if (h === 1) return '1 hour ago';
  if (h < 24) return h + ' hours ago';
  const d = Math.floor(h / 24);
  if (d === 1) return 'Yesterday';
  if (d < 7) return d + ' days ago';
  if (d < 14) return 'Last week';
  return Math.floor(d / 7) + ' weeks ago';
}

function cmpVersion(a, b) {
  const parts = (v) => String(v || '').split('.').map((p) => {
    const n = Number(p);
    return p !== '' && Number.isFinite(n) ? n : 0;
  });
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < 3; i++) {
    const d = (pb[i] || 0) - (pa[i] || 0);
    if (d) return d;
  }
  return 0;
}

function makeOfficial(p) {
  return { id: uid(), official: p.key, name: p.name, version: p.version, loader: p.loader, ram: p.ram, args: '',
    fav: p.fav, hue: p.hue, mods: [], pending: [...p.mods], last: null };
}

function qmRandomHue() {
  return HUES[Math.floor(Math.random() * HUES.length)];
}

// Adds every preset that no record comes from (the settings' "Restore" button).
function restoreOfficial() {
  let n = 0;
  for (const p of OFFICIAL) {
    if (instances.some((i) => i.official === p.key)) continue;
    const r = makeOfficial(p);
    r.name = uniqueName(r.name);
    instances.push(r);
    n++;
  }
  if (n) {
    persist();
    render();
  }
  qmToastStored(n ? 'Restored ' + n + ' official instance(s)' : 'All official instances are already here');
  return n;
}

// The check of a path component that the backend makes (`validate_name`), with the Windows rules
// the Windows program adds (no device name such as "CON" or "com1.txt", no blank or full stop at
// the end) and a length a folder name can have: a text that fails it names no folder any command
// would accept on either system.
const QM_NAME_MAX = 128;
function qmValidName(s) {
  if (typeof s !== 'string' || s === '' || s === '.' || s.length > QM_NAME_MAX || s.includes('..')) return false;
  if (/[\/\\:\x00-\x1f\x7f-\x9f]/.test(s) || /[ .]$/.test(s)) return false;
  const stem = s.split('.')[0].replace(/ +$/, '').toUpperCase();
  return !/^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$/.test(stem);
}

// One stored record made whole: fields of the wrong type get their defaults, so no page shows
// "undefined"; null when it cannot be an instance (no usable id).
function qmRepairRecord(r) {
  if (!r || typeof r !== 'object' || Array.isArray(r) || !qmValidName(r.id)) return null;
  const text = (v, d) => (typeof v === 'string' ? v : d);
  const num = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  r.name = qmCleanName(text(r.name, ''), 32) || 'Instance';
  r.version = text(r.version, '').trim() || VERSIONS[0] || '26.3';
  if (!LOADERS.includes(r.loader)) r.loader = 'Vanilla';
  r.ram = Math.min(16, Math.max(2, Math.round(num(r.ram) ?? 4)));
  if ('group' in r) r.group = qmCleanName(text(r.group, ''), 24);
  for (const k of ['args', 'notes', 'javaPath', 'jvmPreset', 'fullscreen', 'preCmd', 'postCmd', 'color']) {
    if (k in r) r[k] = text(r[k], '');
  }
  r.fav = r.fav === true;
  if ('archived' in r) r.archived = r.archived === true;
  r.hue = num(r.hue) ?? HUES[0];
  if ('img' in r && !(typeof r.img === 'string' && r.img.startsWith('data:image/'))) delete r.img;
  if ('official' in r && !OFFICIAL.some((p) => p.key === r.official)) delete r.official;
  r.mods = (Array.isArray(r.mods) ? r.mods : []).filter((m) => m && typeof m === 'object' && qmValidName(m.file)).map((m) => {
    for (const k of ['project', 'slug', 'title', 'icon', 'version', 'vid']) m[k] = text(m[k], '');
    if ('url' in m && typeof m.url !== 'string') delete m.url;
    if (!m.project) m.project = 'local:' + m.file;
    if (!m.slug) m.slug = m.file;
    if (!['mod', 'resourcepack', 'shader'].includes(m.type)) m.type = 'mod';
    m.disabled = m.disabled === true;
    return m;
  });
  r.pending = (Array.isArray(r.pending) ? r.pending : []).filter((x) => typeof x === 'string' && x);
  r.tags = (Array.isArray(r.tags) ? r.tags : []).filter((x) => typeof x === 'string' && x).map((x) => x.toLowerCase().slice(0, 20)).slice(0, 8);
  r.last = num(r.last);
  if ('created' in r && num(r.created) === null) delete r.created;
  r.playtime = Math.max(0, num(r.playtime) ?? 0);
  r.launches = Math.max(0, num(r.launches) ?? 0);
  for (const k of ['resW', 'resH', 'lastBackup']) if (k in r && num(r[k]) === null) delete r[k];
  if ('modProfiles' in r && !Array.isArray(r.modProfiles)) delete r.modProfiles;
  // The folders and files a duplicate shares with its original (a link kept as a link).
  if ('shares' in r) {
    const sh = r.shares;
    const names = (k) => (sh && typeof sh === 'object' && Array.isArray(sh[k]) ? sh[k].filter((f) => typeof f === 'string') : []);
    const folders = names('folders');
    const files = names('files');
    if ((!folders.length && !files.length) || typeof sh.id !== 'string' || typeof sh.name !== 'string') delete r.shares;
    else r.shares = { id: sh.id, name: sh.name, folders, files };
  }
  for (const k of ['accId', 'importedFrom', 'importedProfile', 'scIcon', 'scSynced']) if (k in r && typeof r[k] !== 'string') delete r[k];
  return r;
}

// A stored list made whole: records repaired, unusable ones and repeated ids dropped.
function qmRepairRecords(list) {
  const out = [];
  const ids = new Set();
  for (const raw of Array.isArray(list) ? list : []) {
    const r = qmRepairRecord(raw);
    if (!r || ids.has(r.id)) continue;
    ids.add(r.id);
    out.push(r);
  }
  return out;
}

// The old version's files of a record the preset move takes to the new version. The move is a job
// nobody clicked: it removes only in the instance's own folders. A folder the player linked (a mods
// folder shared with another instance) or a file that is a link stays as it is, and is named.
function qmPresetMoveFiles(r) {
  const name = r.name;
  const reasons = new Set();
  const removals = [];
  for (const m of Array.isArray(r.mods) ? r.mods : []) {
    const folder = m.type === 'resourcepack' ? 'resourcepacks' : m.type === 'shader' ? 'shaderpacks' : 'mods';
    if (!m.file) continue;
    removals.push(invoke('remove_mod', { instanceId: r.id, folder, filename: m.file, job: true }).catch((e) => {
      reasons.add(errText(e));
    }));
  }
  Promise.all(removals).then(() => {
    for (const why of reasons) {
      const text = 'Moving ' + name + ' to Minecraft 26.3 left its files where they are: ' + why;
      uiLog('preset move: ' + text);
      toast(text);
    }
  });
}

// The start-up sequence of the store, run once when the pages load.
function qmLoadInstances() {
  const stored = store.get('qm.instances2', undefined);
  const before = JSON.stringify(stored);
  const list = Array.isArray(stored) ? qmRepairRecords(stored) : null;
  instances = list || OFFICIAL.map(makeOfficial);
  const sel = store.get('qm.selected2', null);
  selectedId = byId(sel) ? sel : instances.length ? instances[0].id : null;
  let dirty = !list || JSON.stringify(list) !== before;

  if (!instances.some((i) => i.official === 'master')) {
    const m = makeOfficial(OFFICIAL[0]);
    instances.unshift(m);
    selectedId = m.id;
    dirty = true;
  }

  // Records of the old preset version move to the new one, as long as nobody has played them.
  let moved = false;
  for (const r of instances) {
    const p = OFFICIAL.find((o) => o.key === r.official);
    if (!p || r.version !== '1.21.11' || r.version === p.version) continue;
    if (r.last || r.playtime) continue;
    qmPresetMoveFiles(r);
    r.mods = [];
    r.pending = [...p.mods];
    r.version = p.version;
    moved = true;
  }

  const unstamped = instances.filter((r) => typeof r.created !== 'number');
  if (unstamped.length) {
    const now = Date.now();
    let k = 0;
    for (const r of unstamped) r.created = now - (instances.length - k++) * 1000;
    dirty = true;
  }

  if (S.resumeLast) {
    let best = null;
    for (const r of instances) if (r.last && (!best || r.last > best.last)) best = r;
    if (best) selectedId = best.id;
  }
  modTargetId = selectedId;
  if (dirty || moved) persist();
  if (moved) setTimeout(() => toast('Official instances now use Minecraft 26.3'), 0);
}

qmLoadInstances();
invoke('list_instance_folders').then((names) => {
  // Lower case as well: folder names ignore case on Windows.
  for (const n of Array.isArray(names) ? names : []) if (typeof n === 'string') qmKnownFolders.add(n).add(n.toLowerCase());
}).catch(() => {});
