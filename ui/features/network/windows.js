// The network's windows: My team, Friends and Cosmetics (capes), and the cape worn at start-up.
// Every name, status, tag and message from the service goes in as text; colours only as #rrggbb.

// Connects first when needed; false when that fails.
async function qmNetEnsure() {
  if (qmNetConnected()) return true;
  return qmNetConnect(false, false);
}

function qmNetBtn(label, fn, cls) {
  const b = el('button', 'btn sm' + (cls ? ' ' + cls : ''), label);
  b.addEventListener('click', async () => {
    b.disabled = true;
    try {
      await fn();
    } catch (e) {
      toast(errText(e));
    } finally {
      b.disabled = false;
    }
  });
  return b;
}

function qmNetField(max, placeholder, type) {
  const f = document.createElement('input');
  f.type = type || 'text';
  if (max) f.maxLength = max;
  f.placeholder = placeholder || '';
  f.autocomplete = 'off';
  f.spellcheck = false;
  return f;
}

// My team.
async function qmNetOpenTeam() {
  if (!(await qmNetEnsure())) return;
  const body = el('div', 'net-team');
  let team;
  try {
    team = (await qmNetCall('GET', '/api/team')) || {};
  } catch (e) {
    toast(errText(e));
    return;
  }
  sheet('My team', body, [{ label: 'Close', primary: true }]);
  const act = async (fn, msg) => {
    await fn();
    toast(msg);
    await qmNetPaintTeam(body);
  };
  qmNetDrawTeam(body, team.team, act);
}

async function qmNetPaintTeam(body) {
  let r;
  try {
    r = (await qmNetCall('GET', '/api/team')) || {};
  } catch (e) {
    toast(errText(e));
    return;
  }
  const act = async (fn, msg) => {
    await fn();
    toast(msg);
    await qmNetPaintTeam(body);
  };
  qmNetDrawTeam(body, r.team, act);
}

function qmNetDrawTeam(body, team, act) {
  body.replaceChildren();
  if (!team || typeof team !== 'object') {
    body.appendChild(el('p', 'muted', "You are not in a team yet. Make one, or join a friend's team with the code they send you."));
    const name = qmNetField(24, 'Team name');
    const tag = qmNetField(5, 'Tag (2 to 5 letters)');
    const colour = qmNetField(0, '', 'color');
    colour.value = '#ff2d3d';
    const make = el('div', 'net-form');
    make.append(name, tag, colour, qmNetBtn('Create the team', () =>
      act(() => qmNetCall('POST', '/api/team/create', { name: name.value.trim(), tag: tag.value.trim(), color: colour.value }), 'Team created'),
    'primary'));
    body.appendChild(make);
    body.appendChild(el('h4', '', 'Join a team'));
    const code = qmNetField(8, 'Invite code');
    const join = el('div', 'net-form');
    join.append(code, qmNetBtn('Join with the code', () =>
      act(() => qmNetCall('POST', '/api/team/join', { code: code.value.trim() }), 'Joined the team')));
    body.appendChild(join);
    return;
  }
  const members = Array.isArray(team.members) ? team.members.filter((m) => m && typeof m === 'object') : [];
  const owner = team.role === 'owner';
  const head = el('div', 'net-team-head');
  const title = el('b', 'net-team-name');
  title.appendChild(qmOwnText('[' + qmNetText(team.tag, 5) + '] ' + qmNetText(team.name, 24)));
  if (typeof team.color === 'string' && QM_COLOUR.test(team.color)) title.style.color = team.color;
  head.append(title, el('span', 'muted', members.length + ' / 20'));
  body.appendChild(head);
  const list = el('div', 'net-members');
  for (const m of members) {
    const row = el('div', 'net-member' + (m.online === true ? ' on' : ''));
    const who = el('span');
    who.append(qmOwnText(qmNetText(m.name, 40)), m.role === 'owner' ? ' (owner)' : '');
    row.append(el('span', 'net-dot', m.online === true ? '●' : '○'), who);
    list.appendChild(row);
  }
  body.appendChild(list);
  if (owner) {
    // A text or a number; a value of another kind (an object) is no code.
    const code = qmNetText(typeof team.code === 'number' && Number.isFinite(team.code) ? String(team.code) : team.code, 16);
    const line = el('div', 'net-form');
    const copy = qmNetBtn('Copy', () => qmCopy(code, 'Code copied'));
    copy.hidden = !code;
    line.append(el('span', '', 'Invite code: ' + code), copy,
      qmNetBtn('New code', () => act(() => qmNetCall('POST', '/api/team/code'), 'New code made')));
    body.appendChild(line);
  }
  const bar = el('div', 'net-form');
  const site = qmNetBtn('Manage on the website', async () => {
    const m = $('#sheet');
    if (m) m.hidden = true;
    await qmNetOpenSite();
  });
  site.title = 'Rename, change the color, remove players and more';
  bar.append(site, qmNetBtn('Leave the team', async () => {
    const yes = await confirmBox({
      title: 'Leave the team?',
      text: owner && members.length > 1 ? 'You are the owner. Hand the team to someone on the website first.' : 'You can join again with a code.',
      ok: 'Leave',
    });
    if (yes) await act(() => qmNetCall('POST', '/api/team/leave'), 'You left the team');
  }, 'danger'));
  body.appendChild(bar);
}

// "a moment ago", "5 min ago", "3 h ago", "2 d ago".
function qmNetAgo(lastSeen) {
  const d = Math.max(0, Math.floor(Date.now() / 1000) - Math.floor(Number(lastSeen)));
  if (d < 90) return 'a moment ago';
  if (d < 3600) return Math.floor(d / 60) + ' min ago';
  if (d < 86400) return Math.floor(d / 3600) + ' h ago';
  return Math.floor(d / 86400) + ' d ago';
}

let qmFriendsTimer = null;

async function openFriends() {
  if (!(await qmNetEnsure())) return;
  const body = el('div', 'net-friends');
  const add = el('div', 'net-form');
  const name = qmNetField(16, 'In-game name');
  const send = async () => {
    const n = name.value.trim();
    if (!n) return;
    try {
      const r = await qmNetCall('POST', '/api/friends/request', { name: n });
      toast(r && r.state === 'friends' ? 'You are now friends' : 'Friend request sent');
      name.value = '';
    } catch (e) {
      toast(errText(e));
    }
    await paint();
  };
  name.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      send();
    }
  });
  add.append(name, qmNetBtn('Send request', send, 'primary'));
  const list = el('div', 'net-flist', 'Loading...');
  body.append(el('h4', '', 'Add a friend'), add, list);

  const act = async (fn, msg) => {
    try {
      await fn();
      toast(msg);
    } catch (e) {
      toast(errText(e));
    }
    await paint();
  };
  const row = (p, line, buttons) => {
    const r = el('div', 'net-friend');
    r.appendChild(qmHeadBox(qmNetText(p.name, 40), 'small'));
    const txt = el('div', 'net-ftxt');
    const b = qmOwnText(qmNetText(p.name, 40), 'b');
    const small = el('small', 'muted');
    // (a friend's status is the friend's own text)
    small.appendChild(typeof line === 'string' ? document.createTextNode(line) : line);
    txt.append(b, small);
    r.appendChild(txt);
    for (const b of buttons) r.appendChild(b);
    return r;
  };
  async function paint() {
    let r;
    try {
      r = (await qmNetCall('GET', '/api/friends')) || {};
    } catch (e) {
      list.textContent = errText(e);
      return;
    }
    const arr = (v) => (Array.isArray(v) ? v.filter((x) => x && typeof x === 'object' && typeof x.uuid === 'string') : []);
    const incoming = arr(r.incoming);
    const outgoing = arr(r.outgoing);
    const friends = arr(r.friends);
    if (typeof qmFriendRequests === 'function') qmFriendRequests(incoming.length);
    list.replaceChildren();
    if (incoming.length) {
      list.appendChild(el('h4', '', 'Friend requests'));
      for (const p of incoming) {
        list.appendChild(row(p, 'Wants to be your friend', [
          qmNetBtn('Accept', () => act(() => qmNetCall('POST', '/api/friends/accept', { uuid: p.uuid }), 'Friend added'), 'primary'),
          qmNetBtn('Decline', () => act(() => qmNetCall('POST', '/api/friends/decline', { uuid: p.uuid }), 'Request declined')),
        ]));
      }
    }
    list.appendChild(el('h4', '', 'Your friends'));
    if (!friends.length) {
      list.appendChild(el('p', 'muted',
        'No friends yet. Type the in-game name of a friend who uses Quillmora (they must have connected to the Quillmora network once).'));
    }
    const sorted = friends.slice().sort((a, b) => (b.online === true) - (a.online === true) ||
      qmNetText(a.name).localeCompare(qmNetText(b.name)));
    for (const p of sorted) {
      const on = p.online === true;
      const seen = Number(p.lastSeen);
      const status = qmNetText(p.status, 80);
      const line = on ? (status ? qmOwnText(status) : 'Online') : p.lastSeen !== null && p.lastSeen !== undefined && Number.isFinite(seen)
        ? 'Offline - ' + qmNetAgo(seen) : 'Offline';
      const r2 = row(p, line, [qmNetBtn('Remove', async () => {
        const yes = await confirmBox({ title: 'Remove this friend?', text: 'You will not see each other online anymore.', ok: 'Remove' });
        if (yes) await act(() => qmNetCall('POST', '/api/friends/remove', { uuid: p.uuid }), 'Friend removed');
      })]);
      r2.classList.toggle('on', on);
      list.appendChild(r2);
    }
    if (outgoing.length) {
      list.appendChild(el('h4', '', 'Sent requests'));
      for (const p of outgoing) {
        list.appendChild(row(p, 'Waiting for an answer', [
          qmNetBtn('Cancel', () => act(() => qmNetCall('POST', '/api/friends/decline', { uuid: p.uuid }), 'Request cancelled')),
        ]));
      }
    }
  }
  const m = sheet('Friends', body, [{ label: 'Refresh', fn: () => { paint(); return true; } }, { label: 'Close', primary: true }]);
  paint();
  clearInterval(qmFriendsTimer);
  qmFriendsTimer = setInterval(() => {
    if (m.hidden || !body.isConnected) {
      clearInterval(qmFriendsTimer);
      qmFriendsTimer = null;
      return;
    }
    paint();
  }, 30000);
}

// Cosmetics: the capes, their pictures (cached per version), equip and preview.
function qmCosCache() {
  const c = store.get('qm.cosCache', {});
  return c && typeof c === 'object' && !Array.isArray(c) ? c : {};
}

// True for a "data:image/png;base64," address whose bytes begin with the PNG signature.
function qmCosIsPng(png) {
  if (typeof png !== 'string' || !QM_PNG_DATA.test(png)) return false;
  try {
    const head = atob(png.slice('data:image/png;base64,'.length, 'data:image/png;base64,'.length + 12));
    return head.slice(0, 8) === '\x89PNG\r\n\x1a\n';
  } catch (e) {
    return false;
  }
}

// The cape's picture as a data address: from the cache, else downloaded, checked (a PNG that
// the browser can draw: a service's HTML page is not one) and cached.
async function qmCosPicture(c) {
  const hit = qmCosCache()[String(c.id)];
  if (hit && hit.v === c.version && qmCosIsPng(hit.png)) return hit.png;
  const r = await invoke('net_file', {
    base: qmNetBase(), path: '/api/cosmetic-file?id=' + encodeURIComponent(String(c.id)) + '&name=cape.png&v=' + encodeURIComponent(String(c.version)),
  });
  if (!r || r.status !== 200 || !r.b64) throw new Error('Could not download this cape');
  const png = 'data:image/png;base64,' + r.b64;
  if (!qmCosIsPng(png)) throw new Error('Could not download this cape');
  try {
    await qmLoadImage(png);
  } catch (e) {
    throw new Error('Could not download this cape');
  }
  const all = qmCosCache();
  all[String(c.id)] = { v: c.version, png };
  store.set('qm.cosCache', all);
  return png;
}

// The cape's outer face, drawn sharp on a 60 x 96 canvas.
function qmCosThumb(canvas, png) {
  return qmLoadImage(png).then((img) => {
    const k = img.width % 64 === 0 ? img.width / 64 : img.width / 46;
    const g = canvas.getContext('2d');
    g.imageSmoothingEnabled = false;
    g.clearRect(0, 0, 60, 96);
    g.drawImage(img, k, k, 10 * k, 16 * k, 0, 0, 60, 96);
  });
}

function qmCosPreview(png) {
  try {
    if (png) {
      skinCfg.capeMode = 'custom';
      skinCfg.cape = png;
    } else if (skinCfg.capeMode === 'custom') {
      skinCfg.capeMode = 'none';
    }
    saveSkin();
    paintSkinUI();
    applyCape();
  } catch (e) {
    /* no viewer yet */
  }
}

function qmCosCapes(r) {
  const list = r && Array.isArray(r.cosmetics) ? r.cosmetics : [];
  return list.filter((c) => c && typeof c === 'object' && c.type === 'cape' && Array.isArray(c.files) && c.files.includes('cape.png') &&
    (typeof c.id === 'number' || typeof c.id === 'string'));
}

// Counts the player's cape choices, so an answer asked for before a choice does not undo it.
let qmCosChoices = 0;

// A cape is worn only when its picture can be shown: the picture comes first.
async function qmCosEquip(c, repaint) {
  if (!(await qmNetEnsure())) return;
  try {
    const png = c ? await qmCosPicture(c) : null;
    await qmNetCall('POST', '/api/cosmetics/equip', { slot: 'cape', id: c ? c.id : null });
    qmCosChoices++;
    store.set('qm.cosWear', c ? { cape: c.id } : {});
    qmCosPreview(png);
    toast(c ? 'Wearing ' + qmNetText(c.name, 60) : 'Cape taken off');
  } catch (e) {
    toast(errText(e));
  }
  if (repaint) repaint();
}

async function qmCosmetics() {
  const body = el('div', 'net-cos');
  body.appendChild(el('p', 'muted',
    'Choose a cape. You see it here right away, and other Quillmora players see it on you in the game (you need the Quillmora client).'));
  const grid = el('div', 'cos-grid', 'Loading...');
  body.appendChild(grid);
  sheet('Cosmetics', body, [
    { label: 'Take the cape off', fn: () => { qmCosEquip(null, paint); return true; } },
    { label: 'Close', primary: true },
  ]);
  async function paint() {
    let capes;
    try {
      capes = qmCosCapes(await qmNetCall('GET', '/api/cosmetics', null, true));
    } catch (e) {
      grid.textContent = errText(e);
      return;
    }
    grid.replaceChildren();
    if (!capes.length) {
      grid.textContent = 'There are no capes yet. The Quillmora admin uploads them on the website.';
      return;
    }
    const worn = (store.get('qm.cosWear', {}) || {}).cape;
    for (const c of capes) {
      const card = el('button', 'cos-card' + (String(c.id) === String(worn) ? ' on' : ''));
      card.dataset.id = String(c.id);
      const cv = document.createElement('canvas');
      cv.width = 60;
      cv.height = 96;
      cv.className = 'cos-thumb';
      card.appendChild(cv);
      card.appendChild(qmOwnText(qmNetText(c.name, 60), 'b'));
      if (typeof c.rank === 'string' && c.rank) card.appendChild(el('small', 'muted', 'Only for the rank ' + qmNetText(c.rank, 40)));
      if (String(c.id) === String(worn)) card.appendChild(el('span', 'tick', '✓'));
      card.addEventListener('click', () => qmCosEquip(c, paint));
      grid.appendChild(card);
      qmCosPicture(c).then((png) => qmCosThumb(cv, png)).catch(() => {});
    }
  }
  await paint();
}

window.qmFriends = openFriends;
window.qmCosmetics = qmCosmetics;

qmSafe('cosmetics', () => {
  // The start's look at the cape worn; window.qmCosStartDone says it is over.
  const startSync = async () => {
    await qmNetReady;
    if (!qmNetConnected()) return;
    const choices = qmCosChoices;
    try {
      const mine = await qmNetCall('GET', '/api/cosmetics/mine');
      const cape = mine && mine.equipped && mine.equipped.cape;
      if (!cape || typeof cape !== 'object') {
        if (choices === qmCosChoices) store.set('qm.cosWear', {});
        return;
      }
      const c = qmCosCapes(await qmNetCall('GET', '/api/cosmetics', null, true)).find((x) => String(x.id) === String(cape.id));
      if (!c || choices !== qmCosChoices) return;
      store.set('qm.cosWear', { cape: c.id });
      const png = await qmCosPicture(c);
      if (choices === qmCosChoices) qmCosPreview(png);
    } catch (e) {
      /* tried again at the next start */
    }
  };
  window.qmCosStartSync = startSync;
  setTimeout(() => {
    startSync().finally(() => {
      window.qmCosStartDone = true;
    });
  }, 6000);
});
