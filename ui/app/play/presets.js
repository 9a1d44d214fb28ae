// Launch presets (an instance with a server to join and an account, started in one go) and the
// Play page's "Quick actions" card.

// The stored presets, each checked: a damaged entry is left out rather than started.
function qmReadPresets() {
  const list = store.get('qm.presets', []);
  if (!Array.isArray(list)) return [];
  const text = (v, max) => (typeof v === 'string' ? v.slice(0, max) : '');
  return list
    .filter((p) => p && typeof p === 'object' && typeof p.id === 'string' && p.id && typeof p.instId === 'string')
    .map((p) => ({ id: text(p.id, 8), name: text(p.name, 30), instId: p.instId, server: text(p.server, 255), accId: text(p.accId, 40) }));
}

let qmPresets = qmReadPresets();

function qmSavePresets() {
  store.set('qm.presets', qmPresets);
}

function qmPresetAccounts() {
  return accounts;
}

// Starts a preset: its instance (with the preset's account, when that still exists) joining its server.
function qmRunPreset(p) {
  const inst = p ? byId(p.instId) : null;
  if (!inst) return toast('That instance no longer exists');
  if (p.accId && qmPresetAccounts().some((a) => a && a.id === p.accId)) {
    inst.accId = p.accId;
    persist();
  }
  selectedId = inst.id;
  render();
  go('play');
  return startGame(inst, p.server || null);
}

// The sheet "Launch presets": the presets with Play and Delete, and a form that saves a new one
// from the selected instance.
function qmManagePresets() {
  const body = el('div', 'presets');
  const list = el('div', 'preset-list');
  const paintList = () => {
    list.replaceChildren();
    if (!qmPresets.length) list.appendChild(el('div', 'muted', 'No presets yet. Create one below.'));
    for (const p of qmPresets) {
      const inst = byId(p.instId);
      const row = el('div', 'preset-row');
      row.dataset.preset = p.id;
      row.appendChild(el('span', 'preset-text', p.name + ' - ' + (inst ? inst.name : '(missing)') + (p.server ? ' - ' + p.server : '')));
      const play = el('button', 'btn small primary', 'Play');
      play.addEventListener('click', () => {
        $('#sheet').hidden = true;
        qmRunPreset(p);
      });
      const del = el('button', 'btn small', 'Delete');
      del.addEventListener('click', () => {
        qmPresets = qmPresets.filter((x) => x !== p);
        qmSavePresets();
        paintList();
      });
      row.append(play, del);
      list.appendChild(row);
    }
  };
  paintList();

  const form = el('div', 'preset-form');
  const name = el('input');
  name.type = 'text';
  name.id = 'presetName';
  name.placeholder = 'Preset name';
  name.autocomplete = 'off';
  const server = el('select');
  server.id = 'presetServer';
  const none = el('option', '', 'No server');
  none.value = '';
  server.appendChild(none);
  for (const s of qmServerList()) {
    const o = el('option', '', s.name + ' (' + s.addr + ')');
    o.value = s.addr;
    server.appendChild(o);
  }
  const acc = el('select');
  acc.id = 'presetAccount';
  const def = el('option', '', 'Default account');
  def.value = '';
  acc.appendChild(def);
  for (const a of qmPresetAccounts()) {
    if (!a || typeof a.id !== 'string') continue;
    const o = el('option', '', String(a.name ?? ''));
    o.value = a.id;
    acc.appendChild(o);
  }
  const save = el('button', 'btn primary', 'Save preset from the selected instance');
  save.id = 'presetSave';
  save.addEventListener('click', () => {
    const inst = current();
    const n = name.value.trim();
    if (!inst || !n) return toast('Pick an instance and type a name');
    qmPresets.push({ id: uid(), name: n.slice(0, 30), instId: inst.id, server: server.value, accId: acc.value });
    qmSavePresets();
    name.value = '';
    paintList();
    qmToastStored('Preset saved');
  });
  form.append(name, server, acc, save);
  body.append(list, form);
  sheet('Launch presets', body);
}

// The three addresses joined last, newest first (from the server history).
function qmRecentServers() {
  const out = [];
  const sorted = Object.entries(qmServerHist()).filter(([, t]) => Number.isFinite(Number(t))).sort((a, b) => Number(b[1]) - Number(a[1]));
  for (const [key] of sorted) {
    const a = qmJoinedAddress(key);
    if (a && !out.includes(a)) out.push(a);
  }
  return out.slice(0, 3);
}

// The command palette's launch tools: the pre-flight check, the presets, the recent servers and
// the notification history.
(() => {
  const prev = __palExtra;
  __palExtra = () => {
    const cur = current();
    return [
      ...prev(),
      { label: 'Pre-flight check (is everything ready?)', hint: 'check', run: () => qmPreflight(current()) },
      { label: 'Launch presets (instance + server + account)', hint: 'presets', run: qmManagePresets },
      ...qmPresets.map((p) => ({ label: 'Launch preset: ' + p.name, hint: p.server || 'preset', run: () => qmRunPreset(p) })),
      ...(cur ? qmRecentServers() : []).map((address) => ({ label: 'Join recent server: ' + address, hint: 'with ' + cur.name, run: () => {
        go('play');
        startGame(cur, address);
      } })),
      { label: 'Show notifications', hint: 'bell', run: () => qmShowNotifications() },
    ];
  };
})();

// The Play page's "Quick actions" card, after the instance block.
function qmQuickCard() {
  let card = $('#quickCard');
  if (card) return card;
  const block = $('#playInst');
  if (!block) return null;
  card = el('div', 'card quick-card');
  card.id = 'quickCard';
  card.appendChild(el('h3', '', 'Quick actions'));
  const grid = el('div', 'quick-grid');
  const action = (key, title, line, run) => {
    const b = el('button', 'quick-act');
    b.dataset.quick = key;
    b.append(el('b', '', title), el('small', 'muted', line));
    b.addEventListener('click', run);
    grid.appendChild(b);
  };
  action('check', 'Pre-flight check', 'is everything ready?', () => qmPreflight(current()));
  action('presets', 'Launch presets', 'instance + server + account', qmManagePresets);
  action('console', 'Console', 'game console and logs', () => openConsole(current()));
  action('folder', 'Instance folder', 'its files, worlds and logs', () => {
    const inst = current();
    if (!inst) return toast('Select an instance first');
    Promise.resolve(invoke('open_folder', { instanceId: inst.id })).catch((e) => toast(errText(e)));
  });
  action('shortcut', 'Shortcut', 'desktop / taskbar', () => {
    const inst = current();
    if (!inst) return toast('Select an instance first');
    openShortcutModal(inst);
  });
  card.appendChild(grid);
  ($('#recentCard') || block).after(card);
  return card;
}

render = (function (inner) {
  return function () {
    const r = inner.apply(this, arguments);
    const card = qmQuickCard();
    if (card) card.hidden = S.showQuick === false;
    return r;
  };
})(render);
