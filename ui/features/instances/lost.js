// Lost instances: folders in "instances" that the list does not know, offered to be added back
// from a settings card, the palette and a prompt shortly after start.
async function qmScanLost() {
  try {
    const list = await invoke('find_lost_instances', { known: instances.map((i) => i.id) });
    if (!Array.isArray(list)) return [];
    for (const f of list) qmKnownFolders.add(f.id);
    // A folder this window is making, or whose record came while the look ran, is not lost.
    return list.filter((f) => !qmIssuedIds.has(f.id) && !byId(f.id));
  } catch (e) {
    return [];
  }
}

// The record of a folder added back; an id already in the list is selected, not added twice.
function qmAddLost(f) {
  const have = byId(f.id);
  if (have) {
    selectedId = have.id;
    return null;
  }
  let version = f.mc;
  if (!version) {
    const counts = new Map();
    for (const r of instances) if (r.version) counts.set(r.version, (counts.get(r.version) || 0) + 1);
    let best = null;
    for (const [v, n] of counts) if (best === null || n > counts.get(best)) best = v;
    version = best || '1.21.11';
  }
  const loader = f.loader || (f.mods ? 'Fabric' : 'Vanilla');
  const r = { id: f.id, name: uniqueName('Recovered ' + version + (f.mods ? ' (' + f.mods + ' mods)' : '')), version, loader,
    ram: 4, args: '', fav: false, hue: qmRandomHue(), mods: [], pending: [], last: null, playtime: 0, group: 'Recovered' };
  instances.push(r);
  selectedId = r.id;
  return r;
}

function qmAddAllLost(list) {
  let n = 0;
  for (const f of list) if (qmAddLost(f)) n++;
  persist();
  render();
  qmToastStored('Added back ' + n + (n === 1 ? ' instance' : ' instances'));
  go('instances');
}

function qmModCount(k) {
  return k + (k === 1 ? ' mod' : ' mods');
}

function qmLostTitle(f) {
  return ((f.loader || 'Unknown') + ' ' + f.mc).trim();
}

async function qmOpenLost() {
  const list = await qmScanLost();
  const body = el('div', 'lost');
  if (!list.length) {
    body.appendChild(el('p', '', 'Nothing is missing. Every instance folder on this computer is in your list.'));
    sheet('Find lost instances', body, [{ label: 'Close', primary: true }]);
    return;
  }
  body.appendChild(el('p', '', 'These instance folders are on your computer but not in the instances list. Adding one back keeps all its files (mods, worlds, settings).'));
  for (const f of list) {
    const row = el('div', 'lost-row');
    const info = el('div', 'grow');
    info.appendChild(el('b', '', qmLostTitle(f)));
    info.appendChild(el('div', 'muted small', qmModCount(f.mods) + ', ' + f.saves + (f.saves === 1 ? ' world' : ' worlds') +
      (f.modified ? ', last changed ' + new Date(f.modified * 1000).toLocaleDateString() : '')));
    info.appendChild(el('div', 'muted small mono', f.id));
    row.appendChild(info);
    const b = el('button', 'btn primary', 'Add back');
    b.addEventListener('click', () => {
      const r = qmAddLost(f) || byId(f.id);
      persist();
      render();
      qmToastStored('Added back ' + (r ? r.name : f.id));
      row.remove();
    });
    row.appendChild(b);
    body.appendChild(row);
  }
  if (list.length > 1) {
    const all = el('button', 'btn', 'Add all back');
    all.addEventListener('click', () => {
      $('#sheet').hidden = true;
      qmAddAllLost(list);
    });
    body.appendChild(all);
  }
  sheet('Find lost instances', body, [{ label: 'Close', primary: true }]);
}

async function qmLostPrompt() {
  const ignored = store.get('qm.lostIgnored', []);
  const skip = new Set(Array.isArray(ignored) ? ignored : []);
  const list = (await qmScanLost()).filter((f) => !skip.has(f.id));
  if (!list.length) return;
  // Whole sentences, one for one folder and one for more, so that a language can say each in its
  // own word order.
  const desc = list.slice(0, 3).map((f) => ((f.loader || '') + ' ' + f.mc + ' (' + qmModCount(f.mods) + ')').replace(/\s+/g, ' ').trim()).join(', ');
  const text = list.length === 1
    ? 'An instance folder is on this computer but not in your list: ' + desc + '. Adding it back keeps all files.'
    : list.length + ' instance folders are on this computer but not in your list: ' + desc + '. Adding them back keeps all files.';
  const yes = await confirmBox({ title: 'Add your missing instances back?', text, ok: 'Add back' });
  if (yes) qmAddAllLost(list);
  else store.set('qm.lostIgnored', [...skip, ...list.map((f) => f.id)]);
}

// body[data-lost-prompt="done"] says the start-up look for lost folders has ended (and its
// question, if one was asked, is answered). It asks after the safety copy's offer, which may
// restore the list (and reload the page), and not at all in uninstall mode or a shortcut start.
async function qmLostPromptAtStart() {
  try {
    // Never over the uninstall dialog or a shortcut's start screen.
    const kind = await qmStartKind();
    if (kind.uninstall || kind.launch) return;
    if (qmSafetyOffered) await qmSafetyOffered;
    await qmLostPrompt();
  } finally {
    document.body.dataset.lostPrompt = 'done';
  }
}

qmSafe('lost instances', () => {
  qmCard('Lost instances', 'launcher', [
    ['b', 'lostBtn', 'Find lost instances', 'Looks for instance folders on this computer that are not in your list (for example if the window data was lost) and lets you add them back', 'Search', qmOpenLost],
  ]);
  const prev = __palExtra;
  __palExtra = () => [...prev(), { label: 'Find lost instances', hint: 'recover', run: qmOpenLost }];
  // (browser tests of other pages open it without the start-up question, as with the companion pass)
  if (window.__qmNoLostPrompt) document.body.dataset.lostPrompt = 'done';
  else setTimeout(qmLostPromptAtStart, 5000);
});
