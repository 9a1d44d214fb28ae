// The safety copy of the pages' data (sent to the backend every 20 seconds and when the window
// loses focus) with restore, and the backup code ("QMB1." + Base64 JSON) copied to and pasted
// from the clipboard. Neither carries account tokens.
qmSafe('state backup', () => {
  const KEYS = [
    'qm.instances2', 'qm.selected2', 'qm.settings', 'qm.servers', 'qm.presets', 'qm.collections',
    'qm.looks', 'qm.waypoints', 'qm.notes', 'qm.sessions', 'qm.daily', 'qm.ach', 'qm.serverHist',
    'qm.lastServer', 'qm.skinRecent', 'qm.wikiMarks', 'qm.cursorRecent', 'qm.cursorSrc',
  ];
  let last = '';
  // Until the start-up offer has been answered, automatic saves wait: a page that started empty
  // must not overwrite the copy it is about to offer back. A declined offer keeps that copy: the
  // time of the copy is kept under KEPT (across restarts), and automatic saves wait until the
  // player restores it or saves over it with "Save a copy now".
  let offerPending = true;
  const KEPT = 'qm.stateKept';
  const kept = () => store.get(KEPT, null) !== null;
  const unkeep = () => {
    try {
      localStorage.removeItem(KEPT);
    } catch (e) {
      /* (the storage's own failure is told by its next write) */
    }
  };

  const raw = (k) => {
    try {
      return localStorage.getItem(k);
    } catch (e) {
      return null;
    }
  };

  // Returns true when a copy was stored.
  async function save(force) {
    if (!force && (!S.stateBackup || offerPending || kept())) return false;
    const data = {};
    for (const k of KEYS) {
      const v = raw(k);
      if (v !== null) data[k] = v;
    }
    const text = JSON.stringify({ v: 1, at: Date.now(), data });
    const key = text.replace(/"at":\d+,/, '');
    if (key === last && !force) return false;
    try {
      await invoke('save_state', { json: text });
      unkeep();
      last = key;
      store.set('qm.stateSaved', Date.now());
      return true;
    } catch (e) {
      uiLog('state backup: ' + errText(e));
      return false;
    }
  }

  const pageInstances = () => instances;
  const countOf = (copy) => {
    const t = copy && copy.data && copy.data['qm.instances2'];
    if (t === undefined || t === null) return 0;
    try {
      const list = JSON.parse(t);
      return Array.isArray(list) ? list.length : 0;
    } catch (e) {
      return 0;
    }
  };

  async function readCopy() {
    try {
      const t = await invoke('load_state');
      return typeof t === 'string' ? t : null;
    } catch (e) {
      return null;
    }
  }

  // 'restored', 'declined' or '' (no copy to ask about, or it was not taken).
  async function restore(auto) {
    const text = await readCopy();
    if (text === null) {
      if (!auto) toast('There is no saved copy yet');
      return '';
    }
    let copy;
    try {
      copy = JSON.parse(text);
    } catch (e) {
      if (!auto) toast('The saved copy is damaged');
      return '';
    }
    if (!copy || typeof copy !== 'object' || !copy.data || typeof copy.data !== 'object') {
      if (!auto) toast('The saved copy is damaged');
      return '';
    }
    const when = new Date(Number(copy.at) || 0).toLocaleString();
    const tail = when + ' (' + countOf(copy) + ' instances).';
    const yes = await confirmBox(
      auto
        ? { title: 'Restore your instances?', text: 'The launcher started empty, but a saved copy of your data exists. ' + tail, ok: 'Restore' }
        : { title: 'Restore the saved copy?', text: 'This replaces your current instances and settings with the copy from ' + tail, ok: 'Restore' },
    );
    if (!yes) return 'declined';
    // Only the keys a safety copy is made of are written back, each with its stored text: the copy
    // in the data folder is the player's own, so it comes back whole, run settings included.
    let held = true;
    for (const k of KEYS) {
      const v = copy.data[k];
      if (typeof v === 'string' && !store.setText(k, v)) held = false;
    }
    // A copy the storage did not take is told (again, should the store's message of this burst
    // have been shown already); the window keeps running as it is.
    if (!held) {
      toast(store.failure());
      return '';
    }
    // The copy is the page's data now: automatic saves go on from it.
    unkeep();
    // From here to the restart nothing is written: a job that ends meanwhile (the companion pass,
    // a render, the folder sync) keeps its change in memory only instead of storing its old list
    // over the restored one.
    store.hold();
    toast('Restored. The launcher restarts its window...');
    setTimeout(() => location.reload(), 900);
    return 'restored';
  }

  const untouched = (list) =>
    Array.isArray(list) && list.every((i) => i && i.official && !(Number(i.playtime) > 0) && !i.last && !(Number(i.launches) > 0));

  // body[data-safety-offer="done"] says the start-up offer has been made and answered, or was
  // not needed; qmSafetyOffered settles then too, so the start's other questions come after it.
  let offered;
  window.qmSafetyOffered = new Promise((r) => {
    offered = r;
  });
  async function offer() {
    try {
      await offerCopy();
    } finally {
      offerPending = false;
      document.body.dataset.safetyOffer = 'done';
      offered();
    }
  }

  async function offerCopy() {
    try {
      // Not over the uninstall dialog.
      if ((await qmStartKind()).uninstall) return;
      if (!untouched(pageInstances())) return;
      const text = await readCopy();
      if (text === null) return;
      const copy = JSON.parse(text);
      const list = JSON.parse(copy.data['qm.instances2']);
      if (!Array.isArray(list) || !list.some((i) => i && (!i.official || Number(i.playtime) > 0))) return;
      if ((await restore(true)) !== 'declined') return;
      // (a click beside the dialog too: the copy stays the player's to restore)
      store.set(KEPT, Number(copy.at) || 0);
      toast('The saved copy is kept: Settings > Safety copy can restore it. Automatic copies wait until you save a new one there.');
    } catch (e) {
      /* the offer stays silent */
    }
  }

  qmCard('Safety copy', 'launcher', [
    ['t', 'stateBackup', 'Keep a safety copy of my data', 'Saves your instances, settings, servers and notes to a file every few seconds (the last 14 days are kept). If the window data is ever lost, Quillmora offers to restore it', true],
    ['b', 'stateRestore', 'Restore the saved copy', 'Replaces the current instances and settings with the last safety copy', 'Restore...', () => restore(false)],
    ['b', 'stateNow', 'Save a copy now', 'Writes the safety copy immediately', 'Save', async () => {
      const over = !kept() || await confirmBox({
        title: 'Replace the kept copy?',
        text: 'The copy offered at start is still kept for you to restore. Saving now replaces it with your current data.',
        ok: 'Save',
      });
      if (over && (await save(true))) toast('Safety copy saved');
    }],
  ]);

  setInterval(() => save(false), 20000);
  window.addEventListener('blur', () => save(false));
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) save(false);
  });
  setTimeout(() => save(false), 6000);
  setTimeout(offer, 2500);

  // Backup code.
  const toBase64 = (text) => {
    const bytes = new TextEncoder().encode(text);
    let bin = '';
    for (let i = 0; i < bytes.length; i += 0x8000) bin += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(bin);
  };
  const fromBase64 = (b64) => {
    if (!/^[A-Za-z0-9+/]*={0,2}$/.test(b64) || b64.length % 4 !== 0) throw new Error('not Base64');
    const bin = atob(b64);
    const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  };
  // An offline account as it travels in a code: never anything token-like.
  const offlineEntry = (a) => {
    const out = {};
    for (const k of ['id', 'type', 'name', 'uuid']) if (a[k] !== undefined) out[k] = a[k];
    return out;
  };
  // Records of a backup code never bring what runs on this computer (see qmImportedInstance).
  const localById = () => {
    const m = new Map();
    for (const i of pageInstances() || []) if (i && typeof i === 'object' && typeof i.id === 'string') m.set(i.id, i);
    return m;
  };
  const importedList = (list) => {
    const local = localById();
    return list.map((i) => (i && typeof i === 'object' && !Array.isArray(i) ? qmImportedInstance(i, local.get(i.id)) : i));
  };
  function backupCode() {
    const body = {
      v: 1,
      instances,
      selected: selectedId,
      settings: S,
      servers: qmServerList(),
      skin: qmSkinRecord(),
      accounts: accounts.filter((a) => a && a.type === 'offline').map(offlineEntry),
    };
    return 'QMB1.' + toBase64(JSON.stringify(body));
  }

  async function restoreCode(text) {
    const err = $('#importErr');
    let code;
    try {
      code = JSON.parse(fromBase64(text.slice(5)));
      if (!code || typeof code !== 'object' || !Array.isArray(code.instances)) throw new Error('no instances');
      if (!code.instances.every((i) => i && typeof i === 'object' && !Array.isArray(i))) throw new Error('bad instance');
    } catch (e) {
      err.textContent = 'That is not a valid backup code';
      return;
    }
    const yes = await confirmBox({
      title: 'Restore this backup?',
      text: 'Your current instances, servers and settings are replaced. Downloaded mod files stay on disk.',
      ok: 'Restore',
    });
    if (!yes) return;
    try {
      // Each record goes back through the block that owns it, which checks it as it checks its own.
      const settings = code.settings && typeof code.settings === 'object' && !Array.isArray(code.settings) ? code.settings : {};
      qmRestoreInstances(importedList(code.instances), code.selected);
      S = qmImportedSettings(settings, S);
      qmRestoreServers(code.servers);
      qmRestoreSkin(code.skin);
      qmRestoreOfflineAccounts(code.accounts);
      $('#importModal').hidden = true;
      render();
      applySettings();
      qmToastStored('Backup restored');
    } catch (e) {
      err.textContent = 'That is not a valid backup code';
    }
  }

  const launcherCard = $('#cardLauncher');
  const resetRow = $('#resetBtn').closest('.row');
  const row = qmRowLine('Back up launcher data', 'Copies your instances, servers and settings as a code (no passwords or tokens)');
  const btns = el('div', 'ctl');
  const backupBtn = el('button', 'btn', 'Copy backup');
  backupBtn.id = 'backupBtn';
  const restoreBtn = el('button', 'btn', 'Restore...');
  restoreBtn.id = 'restoreBtn';
  btns.append(backupBtn, restoreBtn);
  row.appendChild(btns);
  launcherCard.insertBefore(row, resetRow);
  filterSettings();

  backupBtn.addEventListener('click', async () => {
    toast((await qmClipboard(backupCode())) ? 'Backup copied - paste it somewhere safe' : 'Could not copy to the clipboard');
  });
  restoreBtn.addEventListener('click', () => $('#importCode').click());

  // Runs before the import dialog's own handler and keeps it from seeing backup codes.
  $('#importGo').addEventListener(
    'click',
    (e) => {
      const text = $('#importText').value.trim();
      if (!text.startsWith('QMB1.')) return;
      e.stopImmediatePropagation();
      restoreCode(text);
    },
    true,
  );
});
