// A fake of the product's own web service on 127.0.0.1: sign-in with a game token, the player's
// own record, presence, friends, teams, cosmetics and their files, and the look-up that the
// in-game companion mods use. One module for every test that needs the service:
//
//   import { startFakeNetwork } from '../support/fake-network.mjs';
//   const net = await startFakeNetwork({ players: { 'game-token': { uuid, name } } });
//   ... net.url, net.state, net.seen, net.close()
//
// or as a program: `node tests/support/fake-network.mjs [port]` prints
// "fake-network http://127.0.0.1:PORT" and serves until its standard input closes; the state is
// set with POST /__fake/set (merged) and the requests seen are at GET /__fake/seen.
//
// Answers are JSON objects; an error status carries its reason in "message"; a call with an
// unknown or ended sign-in token gets 401.
import { randomBytes } from 'node:crypto';
import { createServer } from 'node:http';
import { deflateSync } from 'node:zlib';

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

// A PNG of `w` x `h` pixels; `colour(x, y)` gives 0xRRGGBBAA.
export function makePng(w, h, colour) {
  const raw = Buffer.alloc((w * 4 + 1) * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) raw.writeUInt32BE(colour(x, y) >>> 0, y * (w * 4 + 1) + 1 + x * 4);
  }
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([len, body, crc]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8;
  ihdr[9] = 6;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// A 64 x 32 cape picture: the outer face (1,1)-(11,17) in `face`, the rest in `rest`.
export function capePng(face, rest = 0x202020ff) {
  return makePng(64, 32, (x, y) => (x >= 1 && x < 11 && y >= 1 && y < 17 ? face : x < 22 && y < 17 ? rest : 0));
}

const ONLINE_SECONDS = 120;
const now = () => Math.floor(Date.now() / 1000);

// The service's starting state. `players` maps a game access token to the player it proves
// ({uuid (32 hex digits), name}); `users` holds every known player by uuid.
function freshState(opts = {}) {
  return {
    players: {},
    users: {},
    sessions: {},
    teams: {},
    friendRequests: [], // [{from, to}]
    friendships: [], // [[a, b]]
    cosmetics: [],
    codes: 0,
    ...opts,
  };
}

export async function startFakeNetwork(opts = {}, port = 0) {
  const state = freshState(opts);
  const seen = [];
  const files = new Map(); // cosmetic id -> PNG buffer

  const user = (uuid) => {
    if (!state.users[uuid]) state.users[uuid] = { uuid, name: uuid.slice(0, 8), admin: false, rank: null, visible: true };
    return state.users[uuid];
  };
  const online = (u) => !!u.lastBeat && now() - u.lastBeat < ONLINE_SECONDS;
  const byName = (name) => Object.values(state.users).find((u) => u.name.toLowerCase() === String(name).toLowerCase());
  const friendsOf = (uuid) => state.friendships.filter((f) => f.includes(uuid)).map((f) => (f[0] === uuid ? f[1] : f[0]));
  const teamOf = (uuid) => Object.values(state.teams).find((t) => t.members.some((m) => m.uuid === uuid));
  const newCode = () => 'C' + String(++state.codes).padStart(5, '0');
  const pngOf = (c) => {
    if (!files.has(c.id)) files.set(c.id, c.png ? Buffer.from(c.png, 'base64') : capePng(0xc41e2dff));
    return files.get(c.id);
  };

  const routes = {
    'POST /api/login': ({ body }) => {
      // A test may set the answer ([status, body]) that every login gets.
      if (state.loginReply) return state.loginReply;
      const p = body && state.players[body.token];
      if (!p) return [401, { message: 'That Minecraft sign-in could not be checked' }];
      const u = user(p.uuid);
      u.name = p.name;
      const token = 'nt-' + randomBytes(12).toString('hex');
      state.sessions[token] = p.uuid;
      const out = { token, uuid: p.uuid, name: p.name };
      if (body.web === true) out.code = newCode();
      return [200, out];
    },
    'GET /api/me': ({ me }) => [200, { uuid: me.uuid, name: me.name, admin: !!me.admin, rank: me.rank || null, visible: me.visible !== false }],
    'PATCH /api/me': ({ me, body }) => {
      if (typeof body.visible !== 'boolean') return [400, { message: 'visible must be true or false' }];
      me.visible = body.visible;
      return [200, { ok: true }];
    },
    'POST /api/logout': ({ token }) => {
      delete state.sessions[token];
      return [200, { ok: true }];
    },
    'POST /api/heartbeat': ({ me, body }) => {
      me.lastBeat = now();
      me.status = typeof body.status === 'string' ? body.status.slice(0, 80) : '';
      return [200, { ok: true }];
    },
    'POST /api/web/code': () => [200, { code: newCode() }],
    'GET /api/team': ({ me }) => {
      const t = teamOf(me.uuid);
      if (!t) return [200, { team: null }];
      const mine = t.members.find((m) => m.uuid === me.uuid);
      return [200, { team: { name: t.name, tag: t.tag, color: t.color, role: mine.role, code: mine.role === 'owner' ? t.code : undefined,
        members: t.members.map((m) => ({ name: user(m.uuid).name, online: online(user(m.uuid)), role: m.role })) } }];
    },
    'POST /api/team/create': ({ me, body }) => {
      if (teamOf(me.uuid)) return [409, { message: 'You are already in a team' }];
      if (typeof body.name !== 'string' || !body.name.trim()) return [400, { message: 'Give the team a name' }];
      if (typeof body.tag !== 'string' || !/^[A-Za-z0-9]{2,5}$/.test(body.tag)) return [400, { message: 'The tag is 2 to 5 letters or digits' }];
      const id = 't' + Object.keys(state.teams).length;
      state.teams[id] = { name: body.name.trim().slice(0, 24), tag: body.tag, color: /^#[0-9a-f]{6}$/i.test(body.color) ? body.color : '#ff2d3d',
        code: newCode(), members: [{ uuid: me.uuid, role: 'owner' }] };
      return [200, { ok: true }];
    },
    'POST /api/team/join': ({ me, body }) => {
      const t = Object.values(state.teams).find((x) => x.code === body.code);
      if (!t) return [404, { message: 'No team has that code' }];
      if (teamOf(me.uuid)) return [409, { message: 'You are already in a team' }];
      if (t.members.length >= 20) return [409, { message: 'That team is full' }];
      t.members.push({ uuid: me.uuid, role: 'member' });
      return [200, { ok: true }];
    },
    'POST /api/team/code': ({ me }) => {
      const t = teamOf(me.uuid);
      if (!t || t.members.find((m) => m.uuid === me.uuid).role !== 'owner') return [403, { message: 'Only the owner can do that' }];
      t.code = newCode();
      return [200, { code: t.code }];
    },
    'POST /api/team/leave': ({ me }) => {
      const t = teamOf(me.uuid);
      if (!t) return [404, { message: 'You are not in a team' }];
      t.members = t.members.filter((m) => m.uuid !== me.uuid);
      for (const [id, x] of Object.entries(state.teams)) if (!x.members.length) delete state.teams[id];
      return [200, { ok: true }];
    },
    'GET /api/friends': ({ me }) => [200, {
      incoming: state.friendRequests.filter((r) => r.to === me.uuid).map((r) => ({ uuid: r.from, name: user(r.from).name })),
      outgoing: state.friendRequests.filter((r) => r.from === me.uuid).map((r) => ({ uuid: r.to, name: user(r.to).name })),
      friends: friendsOf(me.uuid).map((id) => {
        const u = user(id);
        const on = online(u) && u.visible !== false;
        return { uuid: id, name: u.name, online: on, status: on ? u.status || '' : '', lastSeen: u.visible !== false ? u.lastBeat || null : null };
      }),
    }],
    'POST /api/friends/request': ({ me, body }) => {
      const other = byName(body.name || '');
      if (!other) return [404, { message: 'Nobody with that name has connected to the Quillmora network' }];
      if (other.uuid === me.uuid) return [400, { message: 'That is you' }];
      if (friendsOf(me.uuid).includes(other.uuid)) return [409, { message: 'You are already friends' }];
      const back = state.friendRequests.findIndex((r) => r.from === other.uuid && r.to === me.uuid);
      if (back >= 0) {
        state.friendRequests.splice(back, 1);
        state.friendships.push([me.uuid, other.uuid]);
        return [200, { state: 'friends' }];
      }
      if (!state.friendRequests.some((r) => r.from === me.uuid && r.to === other.uuid)) state.friendRequests.push({ from: me.uuid, to: other.uuid });
      return [200, { state: 'sent' }];
    },
    'POST /api/friends/accept': ({ me, body }) => {
      const i = state.friendRequests.findIndex((r) => r.from === body.uuid && r.to === me.uuid);
      if (i < 0) return [404, { message: 'No such friend request' }];
      state.friendRequests.splice(i, 1);
      state.friendships.push([me.uuid, body.uuid]);
      return [200, { ok: true }];
    },
    'POST /api/friends/decline': ({ me, body }) => {
      state.friendRequests = state.friendRequests.filter((r) => !((r.from === body.uuid && r.to === me.uuid) || (r.from === me.uuid && r.to === body.uuid)));
      return [200, { ok: true }];
    },
    'POST /api/friends/remove': ({ me, body }) => {
      state.friendships = state.friendships.filter((f) => !(f.includes(me.uuid) && f.includes(body.uuid)));
      return [200, { ok: true }];
    },
    'GET /api/cosmetics': () => [200, { cosmetics: state.cosmetics.map((c) => ({ id: c.id, name: c.name, type: c.type, version: c.version,
      rank: c.rank || null, files: c.files })) }],
    'GET /api/cosmetics/mine': ({ me }) => [200, { equipped: { cape: me.cape ? { id: me.cape } : null } }],
    'POST /api/cosmetics/equip': ({ me, body }) => {
      if (body.slot !== 'cape') return [400, { message: 'Unknown slot' }];
      if (body.id === null) {
        me.cape = null;
        return [200, { ok: true }];
      }
      const c = state.cosmetics.find((x) => x.id === body.id && x.type === 'cape');
      if (!c) return [404, { message: 'No such cape' }];
      if (c.rank && (!me.rank || me.rank.name !== c.rank)) return [403, { message: 'This cape is only for the rank ' + c.rank }];
      me.cape = c.id;
      return [200, { ok: true }];
    },
  };
  // Paths that answer without a sign-in.
  const OPEN = new Set(['POST /api/login', 'GET /api/cosmetics']);

  function lookup(query) {
    let ids = String(query.get('uuids') || '').split(',').filter((x) => /^[0-9a-f]{32}$/.test(x)).slice(0, 100);
    // A service that also names players nobody asked about.
    if (state.lookupFailure === 'extra') ids = Object.keys(state.users);
    const users = {};
    for (const id of ids) {
      const u = state.users[id];
      if (!u || u.visible === false) continue;
      const cape = u.cape ? state.cosmetics.find((c) => c.id === u.cape) : null;
      users[id] = { rank: u.rank ? { name: u.rank.name, color: u.rank.color || '#ffffff' } : null,
        cosmetics: cape ? { cape: { id: cape.id, v: cape.version || 1 } } : {} };
    }
    return { users };
  }

  const send = (res, status, body, type = 'application/json') => {
    const data = Buffer.isBuffer(body) ? body : Buffer.from(JSON.stringify(body));
    res.writeHead(status, { 'Content-Type': type, 'Content-Length': data.length });
    res.end(data);
  };

  const server = createServer((req, res) => {
    let raw = '';
    req.setEncoding('utf8');
    req.on('data', (c) => (raw += c));
    req.on('end', () => {
      const url = new URL(req.url, 'http://127.0.0.1');
      const auth = req.headers.authorization || '';
      const token = auth.startsWith('Bearer ') ? auth.slice(7) : null;
      let body = null;
      try {
        body = raw ? JSON.parse(raw) : null;
      } catch (e) {
        body = undefined;
      }
      seen.push({ method: req.method, path: url.pathname, query: url.search, token, body: body === undefined ? raw : body,
        agent: req.headers['user-agent'] || '', type: req.headers['content-type'] || null });
      if (url.pathname === '/__fake/set' && req.method === 'POST') {
        Object.assign(state, body || {});
        return send(res, 200, { ok: true });
      }
      if (url.pathname === '/__fake/seen') return send(res, 200, seen);
      // A service that has moved: state.moved maps "METHOD /path" to the 3xx status it answers.
      const moved = state.moved && state.moved[req.method + ' ' + url.pathname];
      if (moved) {
        res.writeHead(moved, { Location: 'http://127.0.0.1:9/api/elsewhere', 'Content-Type': 'application/json' });
        return res.end(JSON.stringify({ message: 'Moved to another address' }));
      }
      // Failures for the companion mods' tests: state.lookupFailure "status", "huge", "nousers", "garbage" or
      // "extra" (every known user, asked about or not);
      // state.cosmeticFailure "tiny" (a 59-byte picture).
      if (req.method === 'GET' && url.pathname === '/api/lookup' && state.lookupFailure === 'status') return send(res, 503, { message: 'Down for maintenance' });
      if (req.method === 'GET' && url.pathname === '/api/lookup' && state.lookupFailure === 'huge') return send(res, 200, { users: {}, pad: 'x'.repeat(500_001) });
      if (req.method === 'GET' && url.pathname === '/api/lookup' && state.lookupFailure === 'nousers') return send(res, 200, { people: {} });
      if (req.method === 'GET' && url.pathname === '/api/lookup' && state.lookupFailure === 'garbage') return send(res, 200, Buffer.from('<html>'), 'text/html');
      if (req.method === 'GET' && url.pathname === '/api/cosmetic-file' && state.cosmeticFailure === 'tiny') return send(res, 200, Buffer.alloc(59, 1), 'image/png');
      if (req.method === 'GET' && url.pathname === '/api/lookup') return send(res, 200, lookup(url.searchParams));
      if (req.method === 'GET' && url.pathname === '/api/cosmetic-file') {
        const c = state.cosmetics.find((x) => String(x.id) === url.searchParams.get('id'));
        if (!c || !c.files.includes(url.searchParams.get('name') || '')) return send(res, 404, { message: 'No such file' });
        return send(res, 200, pngOf(c), 'image/png');
      }
      const key = req.method + ' ' + url.pathname;
      const route = routes[key];
      if (!route) return send(res, 404, { message: 'Not found' });
      if (body === undefined) return send(res, 400, { message: 'The body is not JSON' });
      const who = token ? state.sessions[token] : null;
      if (!OPEN.has(key) && !who) return send(res, 401, { message: 'Please sign in again' });
      const [status, answer] = route({ me: who ? user(who) : null, body: body || {}, token, query: url.searchParams });
      // state.hold maps "METHOD /path" to a promise: the answer, made now, is sent once it settles.
      const hold = state.hold && state.hold[key];
      if (hold) {
        delete state.hold[key];
        hold.then(() => send(res, status, answer));
        return;
      }
      send(res, status, answer);
    });
  });
  await new Promise((r) => server.listen(port, '127.0.0.1', r));
  const url = 'http://127.0.0.1:' + server.address().port;
  return {
    url,
    state,
    seen,
    // Marks a player as online now (as if their launcher sent a heartbeat).
    beat(uuid, status = '') {
      const u = user(uuid);
      u.lastBeat = now();
      u.status = status;
    },
    close: () => new Promise((r) => server.close(r)),
  };
}

// As a program: serve until the standard input closes.
if (import.meta.url === 'file://' + process.argv[1]) {
  const net = await startFakeNetwork({}, Number(process.argv[2]) || 0);
  process.stdout.write('fake-network ' + net.url + '\n');
  process.stdin.resume();
  process.stdin.on('end', () => net.close().then(() => process.exit(0)));
}
