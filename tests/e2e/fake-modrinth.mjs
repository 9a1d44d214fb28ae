// A fake Modrinth on 127.0.0.1 for the browser tests: the web API as the pages call it (search,
// project, several projects, a project's versions, one version, versions by SHA-1) and a CDN that
// serves real jar files and a real .mrpack built at start-up, and the Fabric loader service's two
// requests. Every request is recorded; tests can make a project's version list fail or a file come
// back altered.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { inflateRawSync } from 'node:zlib';

// CRC-32 of a buffer (the zip format's checksum).
const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();
function crc32(buf) {
  let c = 0xffffffff;
  for (const b of buf) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// A zip archive of stored (uncompressed) entries: {name: text or Buffer}.
export function makeZip(entries) {
  const locals = [];
  const centrals = [];
  let offset = 0;
  for (const [name, content] of Object.entries(entries)) {
    const data = Buffer.isBuffer(content) ? content : Buffer.from(content);
    const nameBuf = Buffer.from(name);
    const crc = crc32(data);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt32LE(crc, 14);
    local.writeUInt32LE(data.length, 18);
    local.writeUInt32LE(data.length, 22);
    local.writeUInt16LE(nameBuf.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt32LE(crc, 16);
    central.writeUInt32LE(data.length, 20);
    central.writeUInt32LE(data.length, 24);
    central.writeUInt16LE(nameBuf.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, nameBuf, data);
    centrals.push(central, nameBuf);
    offset += local.length + nameBuf.length + data.length;
  }
  const cd = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(Object.keys(entries).length, 8);
  end.writeUInt16LE(Object.keys(entries).length, 10);
  end.writeUInt32LE(cd.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, cd, end]);
}

// Reads a zip archive through its central directory: {name: Buffer}, in the archive's order.
// Stored and deflated entries; the CRC-32 of each is checked.
export function readZip(buf) {
  let end = buf.length - 22;
  while (end >= 0 && buf.readUInt32LE(end) !== 0x06054b50) end--;
  if (end < 0) throw new Error('no end of central directory');
  const count = buf.readUInt16LE(end + 10);
  let at = buf.readUInt32LE(end + 16);
  const out = {};
  for (let i = 0; i < count; i++) {
    if (buf.readUInt32LE(at) !== 0x02014b50) throw new Error('bad central directory entry');
    const method = buf.readUInt16LE(at + 10);
    const crc = buf.readUInt32LE(at + 16);
    const size = buf.readUInt32LE(at + 20);
    const nameLen = buf.readUInt16LE(at + 28);
    const extraLen = buf.readUInt16LE(at + 30);
    const commentLen = buf.readUInt16LE(at + 32);
    const local = buf.readUInt32LE(at + 42);
    const name = buf.subarray(at + 46, at + 46 + nameLen).toString('utf8');
    const dataAt = local + 30 + buf.readUInt16LE(local + 26) + buf.readUInt16LE(local + 28);
    const raw = buf.subarray(dataAt, dataAt + size);
    const data = method === 0 ? Buffer.from(raw) : method === 8 ? inflateRawSync(raw) : null;
    if (!data) throw new Error(name + ': compression method ' + method);
    if (crc32(data) !== crc) throw new Error(name + ': CRC mismatch');
    out[name] = data;
    at += 46 + nameLen + extraLen + commentLen;
  }
  return out;
}

const hex = (algo, buf) => createHash(algo).update(buf).digest('hex');

// The catalogue: projects with their versions, newest version first. `deps` lists required
// project ids; `incompatible` lists projects this one does not work with.
const GAME = '1.21.1';
const CATALOGUE = [
  { id: 'AANT0001', slug: 'fabric-api', title: 'Fabric API', author: 'modmuss', cats: ['library'], downloads: 98_000_000,
    versions: [{ n: '0.102.0', games: [GAME, '1.21.4'] }] },
  { id: 'SODI0001', slug: 'sodium', title: 'Sodium', author: 'jellysquid', cats: ['optimization'], downloads: 64_300_000,
    desc: 'The fastest rendering engine', versions: [{ n: '0.6.0', games: [GAME, '1.21.4'] }, { n: '0.5.11', games: [GAME] }] },
  { id: 'IRIS0001', slug: 'iris', title: 'Iris Shaders', author: 'coderbot', cats: ['optimization', 'decoration'],
    downloads: 41_000_000, versions: [{ n: '1.8.0', games: [GAME], deps: ['SODI0001'] }] },
  // Needs Fabric API; the title carries markup that must stay text.
  { id: 'ZOOM0001', slug: 'zoomify', title: 'Zoomify <b>Pro</b>', author: '<img src=x onerror=alert(1)>', cats: ['utility'],
    downloads: 1_234_567, desc: 'Zoom <script>alert(1)</script> in', icon: 'x" onerror="window.__pwned=1',
    versions: [{ n: '2.14.0', games: [GAME], deps: ['AANT0001'] }] },
  { id: 'LITH0001', slug: 'lithium', title: 'Lithium', author: 'jellysquid', cats: ['optimization'], downloads: 30_000_000,
    versions: [{ n: '0.13.0', games: [GAME, '1.21.4'] }, { n: '0.12.0', games: [GAME] }] },
  { id: 'FERR0001', slug: 'ferrite-core', title: 'FerriteCore', author: 'malte', cats: ['optimization'], downloads: 20_000_000,
    versions: [{ n: '7.0.0', games: [GAME] }] },
  { id: 'MMEN0001', slug: 'modmenu', title: 'Mod Menu', author: 'Prospector', cats: ['utility'], downloads: 50_000_000,
    versions: [{ n: '11.0.0', games: [GAME, '1.21.4'] }] },
  // Needs a project that is never installed; does not work with Lithium.
  { id: 'AUDI0001', slug: 'needy', title: 'Needy Mod', author: 'someone', cats: ['utility'], downloads: 1500,
    versions: [{ n: '1.0.0', games: [GAME], deps: ['GONE0001'], incompatible: ['LITH0001'] }] },
  { id: 'GONE0001', slug: 'gone-lib', title: 'Gone Lib', author: 'someone', cats: ['library'], downloads: 900,
    versions: [{ n: '1.0.0', games: [GAME] }] },
  // Two mods that require each other.
  { id: 'PING0001', slug: 'ping', title: 'Ping', author: 'a', cats: ['social'], downloads: 10,
    versions: [{ n: '1.0', games: [GAME], deps: ['PONG0001'] }] },
  { id: 'PONG0001', slug: 'pong', title: 'Pong', author: 'a', cats: ['social'], downloads: 10,
    versions: [{ n: '1.0', games: [GAME], deps: ['PING0001'] }] },
  { id: 'FRES0001', slug: 'fresh-pack', title: 'Fresh Textures', author: 'artist', type: 'resourcepack', cats: [],
    downloads: 3_000, versions: [{ n: '3.0', games: [GAME], loaders: ['minecraft'] }] },
  { id: 'SHAD0001', slug: 'soft-shaders', title: 'Soft Shaders', author: 'artist', type: 'shader', cats: [],
    downloads: 8_000, versions: [{ n: '1.2', games: [GAME], loaders: ['iris'] }] },
  { id: 'PACK0001', slug: 'cozy-pack', title: 'Cozy Pack', author: 'packer', type: 'modpack', cats: ['adventure'],
    downloads: 250_000, desc: 'A small pack', versions: [{ n: '1.0.0', games: [GAME], pack: true }] },
];

// The one Fabric loader version the stand-in loader service offers, and its jar (a real one that
// holds only its manifest), served at its Maven path.
const LOADER = '0.16.5';
export const LOADER_PATH = 'net/fabricmc/fabric-loader/' + LOADER + '/fabric-loader-' + LOADER + '.jar';
const loaderJar = makeZip({ 'META-INF/MANIFEST.MF': 'Manifest-Version: 1.0\r\nCreated-By: fake loader service\r\n\r\n' });

export async function startFakeModrinth() {
  const files = new Map(); // CDN path -> Buffer
  const projects = new Map();
  const versions = new Map();
  const bySha1 = new Map();
  const requests = [];
  // hashReply: when set, the whole answer of the lookup by file hashes, as given.
  // searchReply: when set, the raw text of the search's answer (status 200), as given.
  // apiStatus: when set, the status every web API request is answered with; silent: the web API
  // reads requests and never answers; projectStatus: project id -> status of its project look-up.
  const faults = { failVersions: new Set(), badFile: new Set(), hashReply: null, searchReply: null, apiStatus: null,
    silent: false, projectStatus: new Map() };
  let base = '';

  const server = createServer((req, res) => handle(req, res).catch((e) => send(res, 500, { error: String(e) })));
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  const port = server.address().port;
  base = 'http://127.0.0.1:' + port;
  const cdn = base + '/cdn/';

  const addFile = (p, v, filename, data) => {
    const path = 'data/' + p.id + '/versions/' + v.id + '/' + filename;
    files.set(path, data);
    return { url: cdn + path, filename, primary: true, size: data.length,
      hashes: { sha1: hex('sha1', data), sha512: hex('sha512', data) } };
  };

  // Builds one project version with its file (a jar, a zip or a .mrpack).
  const addVersion = (p, row, i) => {
    const v = { id: p.id.slice(0, 4) + 'V' + String(p.versions.length + 1).padStart(3, '0') + i, project_id: p.id,
      name: p.title + ' ' + row.n, version_number: row.n, version_type: row.type || 'release',
      game_versions: row.games, loaders: row.loaders || (p.project_type === 'modpack' ? ['fabric'] : ['fabric', 'quilt']),
      date_published: new Date(Date.UTC(2026, 5, 1) - (p.versions.length + 1) * 86400000).toISOString(), files: [],
      dependencies: [...(row.deps || []).map((d) => ({ project_id: d, dependency_type: 'required' })),
        ...(row.incompatible || []).map((d) => ({ project_id: d, dependency_type: 'incompatible' })),
        { version_id: 'x', dependency_type: 'required' }] };
    let data;
    let filename;
    if (row.pack) {
      const deps = [...projects.values()].filter((q) => ['SODI0001', 'AANT0001'].includes(q.id)).map((q) => q.versions[0].files[0]);
      const index = { formatVersion: 1, game: 'minecraft', versionId: row.n, name: 'Cozy Pack with an extremely long name',
        files: deps.map((f) => ({ path: 'mods/' + f.filename, hashes: { sha1: f.hashes.sha1, sha512: f.hashes.sha512 },
          downloads: [f.url], fileSize: f.size })),
        dependencies: { minecraft: row.games[0], 'fabric-loader': LOADER } };
      data = makeZip({ 'modrinth.index.json': JSON.stringify(index), 'overrides/config/cozy.txt': 'cozy' });
      filename = p.slug + '-' + row.n + '.mrpack';
    } else if (p.project_type === 'mod') {
      data = makeZip({ 'fabric.mod.json': JSON.stringify({ schemaVersion: 1, id: p.slug.replace(/-/g, '_'), version: row.n }) });
      filename = p.slug + '-' + row.n + '.jar';
    } else {
      data = makeZip({ 'pack.mcmeta': JSON.stringify({ pack: { description: p.title } }) });
      filename = p.slug + '-' + row.n + '.zip';
    }
    v.files.push(addFile(p, v, filename, data));
    bySha1.set(v.files[0].hashes.sha1, v);
    versions.set(v.id, v);
    p.versions.push(v);
    return v;
  };

  // Adds a project of the catalogue's form with its versions.
  const addProject = (c) => {
    const p = { id: c.id, slug: c.slug, title: c.title, author: c.author, description: c.desc || c.title + ' for the game',
      downloads: c.downloads, icon_url: c.icon === undefined ? '' : c.icon, categories: c.cats, project_type: c.type || 'mod',
      versions: [] };
    projects.set(p.id, p);
    c.versions.forEach((s, i) => addVersion(p, s, i));
    return p;
  };
  // Packs last: they list the files of other projects.
  for (const c of [...CATALOGUE].sort((a, b) => (a.type === 'modpack') - (b.type === 'modpack'))) addProject(c);

  const find = (idOrSlug) => projects.get(idOrSlug) || [...projects.values()].find((p) => p.slug === idOrSlug) || null;
  const projectJson = (p) => ({ id: p.id, slug: p.slug, title: p.title, description: p.description, icon_url: p.icon_url,
    project_type: p.project_type, categories: p.categories, downloads: p.downloads });
  const listParam = (u, key) => {
    const raw = u.searchParams.get(key);
    if (raw === null) return null;
    return JSON.parse(raw);
  };
  const matches = (v, games, loaders) =>
    (!games || games.some((g) => v.game_versions.includes(g))) && (!loaders || loaders.some((l) => v.loaders.includes(l)));

  function send(res, status, body) {
    res.writeHead(status, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
    res.end(JSON.stringify(body));
  }

  async function handle(req, res) {
    const u = new URL(req.url, base);
    let body = '';
    for await (const chunk of req) body += chunk;
    requests.push({ method: req.method, path: u.pathname, query: Object.fromEntries(u.searchParams), body,
      contentType: req.headers['content-type'] || '' });
    if (req.method === 'OPTIONS') {
      res.writeHead(204, { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Methods': 'GET, POST',
        'Access-Control-Allow-Headers': 'Content-Type' });
      return res.end();
    }
    if (u.pathname.startsWith('/cdn/')) {
      const path = decodeURIComponent(u.pathname.slice(5));
      const data = files.get(path);
      if (!data) return send(res, 404, { error: 'not_found' });
      const out = faults.badFile.has(path.split('/').pop()) ? Buffer.concat([data, Buffer.from('x')]) : data;
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': out.length });
      return res.end(out);
    }
    if (u.pathname === '/maven/' + LOADER_PATH) {
      res.writeHead(200, { 'Content-Type': 'application/java-archive', 'Content-Length': loaderJar.length });
      return res.end(loaderJar);
    }
    const parts = u.pathname.split('/').filter(Boolean).map(decodeURIComponent);
    if (parts[0] !== 'v2') return send(res, 404, { error: 'not_found' });
    if (faults.silent) return;
    if (faults.apiStatus) return send(res, faults.apiStatus, { error: 'fault' });
    // The Fabric loader service as the launch and the modpack export ask it (a test points the
    // fabricMeta address here): one stable loader version, and a profile whose one library is the
    // loader's jar served under "/maven/" above (its main class is the test game's own, which the
    // mirror's client jar holds).
    if (parts[1] === 'versions' && parts[2] === 'loader' && parts[3]) {
      if (!parts[4]) return send(res, 200, [{ loader: { version: LOADER, stable: true } }]);
      return send(res, 200, { id: 'fabric-loader-' + parts[4] + '-' + parts[3], inheritsFrom: parts[3], mainClass: 'TestGame',
        libraries: [{ name: 'net.fabricmc:fabric-loader:' + LOADER, url: base + '/maven/', sha1: hex('sha1', loaderJar),
          size: loaderJar.length }], arguments: { game: [], jvm: [] } });
    }
    const [, what, key, sub] = parts;
    if (what === 'search' && req.method === 'GET' && faults.searchReply !== null) {
      res.writeHead(200, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
      return res.end(faults.searchReply);
    }
    if (what === 'search' && req.method === 'GET') {
      const facets = JSON.parse(u.searchParams.get('facets') || '[]');
      const q = (u.searchParams.get('query') || '').toLowerCase();
      const limit = Number(u.searchParams.get('limit') || 10);
      const offset = Number(u.searchParams.get('offset') || 0);
      const has = (p, f) => {
        const [k, val] = [f.slice(0, f.indexOf(':')), f.slice(f.indexOf(':') + 1)];
        if (k === 'project_type') return p.project_type === val;
        if (k === 'versions') return p.versions.some((v) => v.game_versions.includes(val));
        if (k === 'categories') return p.categories.includes(val) || p.versions.some((v) => v.loaders.includes(val));
        return true;
      };
      let hits = [...projects.values()].filter((p) => facets.every((group) => group.some((f) => has(p, f))));
      if (q) hits = hits.filter((p) => (p.title + ' ' + p.slug + ' ' + p.description).toLowerCase().includes(q));
      if (u.searchParams.get('index') === 'downloads') hits.sort((a, b) => b.downloads - a.downloads);
      return send(res, 200, { hits: hits.slice(offset, offset + limit).map((p) => ({ project_id: p.id, slug: p.slug,
        title: p.title, author: p.author, description: p.description, downloads: p.downloads, icon_url: p.icon_url,
        categories: p.categories, project_type: p.project_type })), offset, limit, total_hits: hits.length });
    }
    if (what === 'project' && key && sub === 'version') {
      const p = find(key);
      if (!p) return send(res, 404, { error: 'not_found' });
      if (faults.failVersions.has(p.id) || faults.failVersions.has(p.slug)) return send(res, 500, { error: 'boom' });
      return send(res, 200, p.versions.filter((v) => matches(v, listParam(u, 'game_versions'), listParam(u, 'loaders'))));
    }
    if (what === 'project' && key && !sub) {
      const p = find(key);
      if (p && faults.projectStatus.has(p.id)) return send(res, faults.projectStatus.get(p.id), { error: 'fault' });
      return p ? send(res, 200, projectJson(p)) : send(res, 404, { error: 'not_found' });
    }
    if (what === 'projects') {
      const ids = listParam(u, 'ids') || [];
      return send(res, 200, ids.map(find).filter(Boolean).map(projectJson));
    }
    if (what === 'version' && key) {
      const v = versions.get(key);
      return v ? send(res, 200, v) : send(res, 404, { error: 'not_found' });
    }
    if (what === 'version_files' && req.method === 'POST') {
      if (faults.hashReply) return send(res, 200, faults.hashReply);
      const { hashes } = JSON.parse(body || '{}');
      const out = {};
      for (const h of hashes || []) if (bySha1.has(h)) out[h] = bySha1.get(h);
      return send(res, 200, out);
    }
    return send(res, 404, { error: 'not_found' });
  }

  return {
    port,
    base,
    api: base + '/v2',
    cdn,
    projects,
    versions,
    requests,
    faults,
    // Adds a project that the catalogue does not hold (a test's own), in the catalogue's form.
    addProject: (c) => addProject({ author: 'someone', cats: [], downloads: 1, ...c }),
    // Adds a newer version to a project (an update to find), returning it.
    publish(idOrSlug, row) {
      const p = find(idOrSlug);
      const v = addVersion(p, row, 0);
      p.versions.unshift(p.versions.pop());
      return v;
    },
    file: (name) => [...files.entries()].find(([k]) => k.endsWith('/' + name))?.[1],
    loaderJar,
    close: () => new Promise((r) => {
      server.close(r);
      server.closeAllConnections();
    }),
  };
}
