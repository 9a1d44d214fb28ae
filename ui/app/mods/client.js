// The pages' Modrinth client: the API address from the page bridge, one GET reader, the content
// types with their folders and labels, the loader names of an instance and the count formats.
const FOLDER = { mod: 'mods', resourcepack: 'resourcepacks', shader: 'shaderpacks' };
const TYPE_LABEL = { mod: 'Mod', resourcepack: 'Resource pack', shader: 'Shader' };
const CATS = ['optimization', 'utility', 'library', 'adventure', 'decoration', 'equipment', 'game-mechanics', 'magic',
  'mobs', 'storage', 'technology', 'transportation', 'worldgen', 'social', 'minigame', 'economy', 'food', 'management'];

function mrEndpoint(key, fallback) {
  const e = QM && QM.endpoints ? QM.endpoints[key] : null;
  return typeof e === 'string' && e ? e.replace(/\/+$/, '') : fallback;
}
const MR_API = mrEndpoint('modrinthApi', 'https://api.modrinth.com/v2');
const MR_SITE = mrEndpoint('modrinthSite', 'https://modrinth.com');

// Ids and slugs arrive encoded, but a part that is only "." or ".." (also as %2E) would still be
// read as a step up the address: such a request is refused before it is sent.
function mrCheckPath(path) {
  for (const part of path.split('?')[0].split('/')) {
    const p = part.replace(/%2e/gi, '.');
    if (p === '.' || p === '..') throw 'Not a valid Modrinth id: ' + p;
  }
}

// How long a Modrinth request may take, answer included.
let mrTimeoutMs = 20000;

// A failed status in the player's words.
function mrStatusText(status) {
  if (status === 429) return 'Modrinth is busy with too many requests - wait a minute and try again';
  if (status === 404) return 'Modrinth does not know that project or version';
  if (status >= 500) return 'Modrinth is having trouble right now (error ' + status + ') - try again later';
  return 'Modrinth refused the request (error ' + status + ')';
}

async function mrFetch(path, init, ms = mrTimeoutMs) {
  mrCheckPath(path);
  const stop = new AbortController();
  const timer = setTimeout(() => stop.abort(), ms);
  try {
    let res;
    try {
      res = await fetch(MR_API + path, { ...init, signal: stop.signal });
    } catch (e) {
      throw stop.signal.aborted ? MR_SILENT : 'Could not reach Modrinth - check your internet';
    }
    if (!res.ok) throw mrStatusText(res.status);
    try {
      return await res.json();
    } catch (e) {
      throw stop.signal.aborted ? MR_SILENT : MR_UNREADABLE;
    }
  } finally {
    clearTimeout(timer);
  }
}

const MR_SILENT = 'Modrinth did not answer in time - try again later';

// The words for an answer that is not the JSON the request expects (an HTML page, null, ...).
const MR_UNREADABLE = 'Modrinth sent an answer Quillmora could not read - try again later';

// Shape checks of Modrinth's answers: every member the pages use has its type, an item that
// cannot be used is left out (null), so one bad item never stops a list.
function mrStr(v) {
  return typeof v === 'string' ? v : '';
}

function mrHit(h) {
  if (!h || typeof h !== 'object' || Array.isArray(h) || !mrStr(h.project_id)) return null;
  return { project_id: h.project_id, slug: mrStr(h.slug) || h.project_id, title: mrStr(h.title) || mrStr(h.slug) || h.project_id,
    author: mrStr(h.author), description: mrStr(h.description), downloads: Number.isFinite(h.downloads) ? h.downloads : 0,
    icon_url: mrStr(h.icon_url), project_type: mrStr(h.project_type),
    categories: Array.isArray(h.categories) ? h.categories.filter((c) => typeof c === 'string') : [] };
}

// A search answer: {hits, total}; a reply of another shape is an error.
function mrSearchReply(r) {
  if (!r || typeof r !== 'object' || !Array.isArray(r.hits)) throw MR_UNREADABLE;
  return { hits: r.hits.map(mrHit).filter(Boolean), total: Number.isFinite(r.total_hits) ? r.total_hits : 0 };
}

function mrVersion(v) {
  if (!v || typeof v !== 'object' || Array.isArray(v) || !mrStr(v.id) || !mrStr(v.project_id)) return null;
  const files = (Array.isArray(v.files) ? v.files : []).filter((f) => f && typeof f === 'object' && mrStr(f.url) && mrStr(f.filename))
    .map((f) => ({ url: f.url, filename: f.filename, primary: f.primary === true,
      hashes: { sha512: f.hashes && typeof f.hashes === 'object' ? mrStr(f.hashes.sha512) || null : null } }));
  const deps = (Array.isArray(v.dependencies) ? v.dependencies : []).filter((d) => d && typeof d === 'object')
    .map((d) => ({ project_id: mrStr(d.project_id), dependency_type: mrStr(d.dependency_type) }));
  const texts = (a) => (Array.isArray(a) ? a.filter((x) => typeof x === 'string') : []);
  return { id: v.id, project_id: v.project_id, name: mrStr(v.name), version_number: mrStr(v.version_number) || v.id,
    version_type: mrStr(v.version_type), game_versions: texts(v.game_versions), loaders: texts(v.loaders),
    date_published: mrStr(v.date_published), files, dependencies: deps };
}

// A list of versions: the usable ones in the reply's order; a reply that is no list is an error.
function mrVersions(list) {
  if (!Array.isArray(list)) throw MR_UNREADABLE;
  return list.map(mrVersion).filter(Boolean);
}

function mrProject(p) {
  if (!p || typeof p !== 'object' || Array.isArray(p)) return null;
  return { id: mrStr(p.id), title: mrStr(p.title), icon_url: mrStr(p.icon_url), slug: mrStr(p.slug), project_type: mrStr(p.project_type) };
}

// One GET of the API; `path` starts with "/" and carries its own encoded parameters.
function mr(path) {
  return mrFetch(path);
}

// The one POST (versions by SHA-1): JSON body, a time-out, and any failure read as no answer.
async function mrPost(path, body, ms) {
  return mrFetch(path, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) }, ms);
}

function loadersFor(inst) {
  switch (inst && inst.loader) {
    case 'Fabric': return ['fabric'];
    case 'Quilt': return ['quilt', 'fabric'];
    case 'Forge': return ['forge'];
    case 'NeoForge': return ['neoforge'];
    default: return [];
  }
}

// The parameters of a project's versions request for an instance and a content type.
function versionQuery(inst, type, gameVersion) {
  if (type === 'modpack') return '';
  let q = '?game_versions=' + enc(JSON.stringify([gameVersion || inst.version]));
  if ((type || 'mod') === 'mod') q += '&loaders=' + enc(JSON.stringify(loadersFor(inst)));
  return q;
}

// The request path of a project's versions (ids and slugs are encoded as one path component).
function mrVersionsPath(idOrSlug, inst, type, gameVersion) {
  return '/project/' + enc(idOrSlug) + '/version' + versionQuery(inst, type, gameVersion);
}

// The file an install takes: the primary one, else the first.
function mrPrimaryFile(v) {
  const files = v && Array.isArray(v.files) ? v.files : [];
  return files.find((f) => f && f.primary) || files[0] || null;
}

function fmt(n) {
  n = Number(n) || 0;
  if (n >= 1e6) return (n / 1e6).toFixed(1) + 'M';
  if (n >= 1e3) return Math.round(n / 1e3) + 'K';
  return String(n);
}

function fmtTime(seconds) {
  const m = Math.round((Number(seconds) || 0) / 60);
  if (m < 60) return m + ' min';
  return Math.floor(m / 60) + 'h ' + (m % 60) + 'm';
}

function modFolder(m) {
  return FOLDER[(m && m.type) || 'mod'] || 'mods';
}

function isModrinthItem(m) {
  return !String((m && m.project) || '').startsWith('local:');
}
