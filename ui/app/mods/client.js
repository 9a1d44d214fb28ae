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

async function mrFetch(path, init) {
  mrCheckPath(path);
  let res;
  try {
    res = await fetch(MR_API + path, init);
  } catch (e) {
    throw 'Could not reach Modrinth - check your internet';
  }
  if (!res.ok) throw 'Modrinth error ' + res.status;
  try {
    return await res.json();
  } catch (e) {
    throw 'Modrinth error ' + res.status;
  }
}

// One GET of the API; `path` starts with "/" and carries its own encoded parameters.
function mr(path) {
  return mrFetch(path);
}

// The one POST (versions by SHA-1): JSON body, a time-out, and any failure read as no answer.
async function mrPost(path, body, ms) {
  const ctl = typeof AbortController === 'function' ? new AbortController() : null;
  const timer = ctl ? setTimeout(() => ctl.abort(), ms) : null;
  try {
    return await mrFetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      signal: ctl ? ctl.signal : undefined,
    });
  } finally {
    if (timer) clearTimeout(timer);
  }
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
