// The companion mods that the launcher carries: which build fits an instance, the theme handed to
// the in-game client, the settings cards, the pass that adds the logo mod to every instance (at
// start, when the settings change and on request) and the instance menu's "Add Quillmora" action.
// The mods' list entries (QM_MOD_BADGE, QM_MOD_LEGACY, QM_MOD_MASTER) and qmAddBundled live with the
// Play step.

function qmModsOf(inst) {
  return Array.isArray(inst && inst.mods) ? inst.mods.filter((m) => m && typeof m === 'object') : [];
}

function qmIsFabric(inst) {
  return String((inst && inst.loader) || '').toLowerCase() === 'fabric';
}

// The badge build of a game version: "old", "mid", "new9", "new" or null.
function qmBadgeBuild(version) {
  const m = /^1\.(\d+)(?:\.(\d+))?$/.exec(String(version || ''));
  if (!m) return null;
  const minor = Number(m[1]);
  const patch = m[2] === undefined ? 0 : Number(m[2]);
  if (minor >= 16 && minor <= 18) return 'old';
  if (minor === 19 || minor === 20) return 'mid';
  if (minor === 21) return patch <= 8 ? 'mid' : patch <= 10 ? 'new9' : patch === 11 ? 'new' : null;
  return null;
}

// Whether the master build serves a game version: 26.3 and later. The one rule for the master
// client, wherever it is chosen, installed, kept or edited.
function qmMasterServes(version) {
  const m = /^(\d+)\.(\d+)(?:\.(\d+))?$/.exec(String(version || ''));
  if (!m) return false;
  const major = Number(m[1]);
  return major > 26 || (major === 26 && Number(m[2]) >= 3);
}

// The companion builds that serve an instance's version and loader; a jar of any other build
// would make the mod loader refuse to start the game.
function qmFittingBuilds(inst) {
  if (!qmIsFabric(inst)) return [];
  const out = [];
  const badge = qmBadgeBuild(inst.version);
  if (badge) out.push(badge);
  const legacy = typeof qmLegacyVariant === 'function' ? qmLegacyVariant(inst) : null;
  if (legacy) out.push(legacy);
  if (qmMasterServes(inst.version)) out.push('master');
  return out;
}

// Removes the companion jars that do not fit the instance (the player's ".disabled" files stay).
// A mod the player has (its list entry, switched on) that has a build for the new version keeps
// its entry and gets that build in place of the old one; the entries of the others go. A jar the
// player put there as a link is left, and the player hears of it. Whether an entry went.
async function qmPruneCompanion(inst) {
  const reply = await invoke('prune_companion_mods', { instanceId: inst.id, fitting: qmFittingBuilds(inst) });
  for (const why of Array.isArray(reply && reply.skipped) ? reply.skipped : []) {
    uiLog('companion mods: ' + why);
    if (!qmLeftAtPlay(inst, why)) toast(String(why));
  }
  const removed = reply && Array.isArray(reply.removed) ? reply.removed : [];
  if (!removed.length || !Array.isArray(inst.mods)) return false;
  const kept = new Set();
  for (const file of removed) {
    const entry = inst.mods.find((m) => m && m.file === file && !m.disabled);
    if (!entry) continue;
    try {
      if (await qmRefitCompanion(inst, file)) kept.add(file);
    } catch (e) {
      // The player's mod stays in the list (the next start tries again), and the player hears why.
      kept.add(file);
      const why = 'Could not put the build of ' + file + ' for Minecraft ' + (inst.version || '?') + ' in place: ' + errText(e);
      uiLog('companion mods: ' + why);
      toast(why);
    }
  }
  const before = inst.mods.length;
  inst.mods = inst.mods.filter((m) => !(m && removed.includes(m.file) && !kept.has(m.file)));
  return inst.mods.length !== before;
}

// Writes the build of a companion jar that fits the instance now; whether one was written.
async function qmRefitCompanion(inst, file) {
  if (!qmIsFabric(inst)) return false;
  const theme = typeof qmMasterTheme === 'function' ? qmMasterTheme(inst) : undefined;
  if (file === 'quillmora-badge.jar') {
    const variant = qmBadgeBuild(inst.version);
    return !!variant && (await invoke('install_badge_mod', { instanceId: inst.id, variant })) === true;
  }
  if (file === 'quillmora-master-121.jar') {
    const variant = typeof qmLegacyVariant === 'function' ? qmLegacyVariant(inst) : null;
    return !!variant && qmClientWritten(await invoke('install_master_legacy', { instanceId: inst.id, variant, theme }), 'master 1.21');
  }
  if (file === 'quillmora-master.jar') {
    return qmMasterServes(inst.version) && qmClientWritten(await invoke('install_master_mod', { instanceId: inst.id, theme }), 'master');
  }
  return false;
}

// Whether the prune keeps a mod-list entry of the file `file`: the three companion jars only while
// a build of their mod serves the instance; any other file is not the prune's.
function qmKeptByPrune(inst, file) {
  const fitting = qmFittingBuilds(inst);
  if (file === 'quillmora-badge.jar') return ['old', 'mid', 'new9', 'new'].some((b) => fitting.includes(b));
  if (file === 'quillmora-master-121.jar') return ['121', '1216', '1219'].some((b) => fitting.includes(b));
  if (file === 'quillmora-master.jar') return fitting.includes('master');
  return true;
}

function qmBadgeEntryOff(inst) {
  return qmModsOf(inst).some((m) => m.disabled && (m.slug === 'quillmora-badge' || m.file === 'quillmora-badge.jar'
    || m.file === 'quillmora-badge.jar.disabled'));
}

function qmMasterEntryOff(inst) {
  return qmModsOf(inst).some((m) => m.disabled && (m.slug === 'quillmora-master' || m.file === 'quillmora-master.jar'
    || m.file === 'quillmora-master.jar.disabled'));
}

qmSafe('badge everywhere', () => {
  window.qmBadgeVariant = (inst) => {
    if (!inst || S.badgeEverywhere === false || inst.noBadge || !qmIsFabric(inst)) return null;
    const v = qmBadgeBuild(inst.version);
    if (!v || qmBadgeEntryOff(inst)) return null;
    return v;
  };
  qmCard('Quillmora Badge', 'launcher', [
    ['t', 'badgeEverywhere', 'Add Quillmora Badge to my Fabric instances',
      'A tiny mod that shows the Quillmora logo next to other Quillmora players in the TAB list (white, or in the color of their rank). Added when you press Play to Fabric instances on Minecraft 1.16 to 1.21.11, imported ones too. Needs no Fabric API. To skip one instance, switch the mod off in its Mods tab. In the game you can also set "enabled": false in config/quillmora-badge.json',
      true],
  ]);
});

qmSafe('master everywhere', () => {
  window.qmWantsMaster = (inst) => {
    if (!inst || S.masterEverywhere === false || inst.noMaster) return false;
    return qmMasterServes(inst.version) && inst.loader === 'Fabric' && !qmMasterEntryOff(inst);
  };
  qmCard('Quillmora Master', 'launcher', [
    ['t', 'masterEverywhere', 'Add the Quillmora client to all my Fabric instances (26.3 and 1.21.x)',
      'The in-game client (Right Shift menu, HUD, zoom...) and the Quillmora logo in the TAB list. It is added when you press Play. It only exists for Minecraft 26.3 with Fabric for now. To skip one instance, switch the mod off in its Mods tab',
      true],
  ]);
});

qmSafe('master theme', () => {
  window.qmMasterTheme = (inst) => {
    const hex = /^#[0-9a-fA-F]{6}$/;
    const own = inst && hex.test(String(inst.color || '')) ? inst.color : '';
    const accent = S.instAccent && own ? own : typeof S.accent === 'string' && S.accent ? S.accent : '#ff2d3d';
    const corners = S.corners === 'sharp' || S.corners === 'soft' ? S.corners : 'round';
    return JSON.stringify({ accent, anim: S.anim !== false, corners });
  };
});

qmSafe('logo mods now', () => {
  let busy = null;
  // One pass over every instance; each gets a status text. Never two passes at once.
  async function pass() {
    const rows = [];
    let added = 0;
    let changed = false;
    for (const inst of instances.slice()) {
      let status;
      let ok = false;
      try {
        if (!running.has(inst.id) && (await qmPruneCompanion(inst))) changed = true;
        const v = qmBadgeVariant(inst);
        if (running.has(inst.id)) status = 'The game is running: it is added next time';
        else if (v) {
          if ((await invoke('install_badge_mod', { instanceId: inst.id, variant: v })) === true) {
            if (qmAddBundled(inst, QM_MOD_BADGE)) added++;
            status = 'Quillmora Badge is in';
            ok = true;
          } else status = 'The mod is switched off in this instance';
        } else if ((inst.official === 'master' && qmMasterServes(inst.version)) || qmWantsMaster(inst)) {
          const r = await invoke('install_master_mod', { instanceId: inst.id, theme: qmMasterTheme(inst) });
          if (r === false) status = 'The mod is switched off in this instance';
          else if (qmClientSkipped(r)) status = String(r.skipped[0] || 'Could not add');
          else {
            qmClientWritten(r, 'master');
            if (qmAddBundled(inst, QM_MOD_MASTER)) added++;
            status = 'Quillmora Master is in (it includes the logo)';
            ok = true;
          }
        } else if (S.badgeEverywhere === false && S.masterEverywhere === false) status = 'Off in settings';
        else if (!qmIsFabric(inst)) status = inst.loader ? 'Not Fabric (' + inst.loader + ')' : 'Not Fabric';
        else if (qmBadgeEntryOff(inst) || qmModsOf(inst).some((m) => m.disabled && m.slug === 'quillmora-master')
          || (inst.noBadge && qmBadgeBuild(inst.version)) || (inst.noMaster && qmMasterServes(inst.version)))
          status = 'The mod is switched off in this instance';
        else status = 'No build for Minecraft ' + (inst.version || '?') + ' (Quillmora Badge: 1.16 - 1.21.11, Quillmora Master: 26.3)';
      } catch (e) {
        status = 'Could not add: ' + errText(e);
      }
      rows.push({ inst, status, ok });
    }
    if (added > 0 || changed) {
      persist();
      render();
    }
    return { rows, added };
  }
  window.qmInstallAll = () => {
    if (!busy) busy = pass().finally(() => (busy = null));
    return busy;
  };
  const plural = (n) => n + ' instance' + (n === 1 ? '' : 's');

  window.qmInstallLogoMods = async () => {
    toast('Adding to your instances...');
    const { rows, added } = await qmInstallAll();
    const box = el('div', 'qm-logo-report');
    const okCount = rows.filter((r) => r.ok).length;
    box.appendChild(el('p', 'qm-logo-sum', okCount + ' of ' + rows.length + ' instances have the logo mod'
      + (added ? ' (' + added + ' new)' : '') + '.'));
    for (const r of rows) {
      const row = el('div', 'qm-logo-row' + (r.ok ? '' : ' dim'));
      const who = el('div', 'qm-logo-who');
      const name = el('b', '', r.inst.name || r.inst.id);
      name.dataset.notr = '';
      who.appendChild(name);
      const sub = el('small', '', meta(r.inst));
      sub.dataset.notr = '';
      who.appendChild(sub);
      row.appendChild(who);
      row.appendChild(el('span', 'qm-logo-status', r.status));
      box.appendChild(row);
    }
    sheet('Logo in the TAB list', box, [{ label: 'Close', primary: true }]);
  };

  qmCard('Logo in TAB', 'launcher', [
    ['b', 'badgeNow', 'Add to all my instances now',
      'Puts the Quillmora logo mod into every Fabric instance you already have (and shows what happened in each one). It is also done when the launcher starts and when you press Play',
      'Add now', () => qmInstallLogoMods()],
  ]);

  // Shortly after start (browser tests of other pages turn this off; never in uninstall mode,
  // while the player removes the program), and whenever the pair of switches changes while one
  // of them is on. body[data-companion-pass="done"] says the start's pass has ended.
  const passDone = () => { document.body.dataset.companionPass = 'done'; };
  if (window.__qmNoCompanionPass) passDone();
  else setTimeout(async () => {
    if ((await qmStartKind()).uninstall) return passDone();
    qmInstallAll()
      .then(({ added }) => {
        if (added > 0) toast('The Quillmora logo mod was added to ' + plural(added));
      })
      .catch((e) => uiLog('logo mods: ' + errText(e)))
      .finally(passDone);
  }, 6000);
  const pairOf = () => (S.badgeEverywhere !== false ? 'b' : '-') + (S.masterEverywhere !== false ? 'm' : '-');
  let lastPair = pairOf();
  const prevApply = applySettings;
  applySettings = function () {
    prevApply();
    const pair = pairOf();
    if (pair === lastPair) return;
    // Only a switch turned on has something to add; one turned off adds nothing.
    const turnedOn = [0, 1].some((i) => pair[i] !== '-' && lastPair[i] === '-');
    lastPair = pair;
    if (!turnedOn) return;
    qmInstallAll()
      .then(({ added }) => toast('Added to ' + plural(added)))
      .catch((e) => uiLog('logo mods: ' + errText(e)));
  };

  const prevPal = __palExtra;
  __palExtra = () => [...prevPal(),
    { label: 'Add the Quillmora logo mod to all my instances', hint: 'quillmora', run: () => qmInstallLogoMods().catch((e) => toast(errText(e))) }];
});

qmSafe('add quillmora mod', () => {
  window.qmLegacyVariant = (inst) => {
    const m = /^1\.21(?:\.(\d+))?$/.exec(String((inst && inst.version) || ''));
    if (!m) return null;
    const patch = m[1] === undefined ? 0 : Number(m[1]);
    return patch <= 5 ? '121' : patch <= 8 ? '1216' : patch <= 11 ? '1219' : null;
  };
  // Whether the instance has a client or badge of the player's, as the prune leaves it: an entry
  // of a companion jar counts only when a build of that mod serves the instance (the prune drops
  // the others), so the menu's label and the action's toast say the same.
  const hasClient = (inst) => qmModsOf(inst).some((m) => !m.disabled && typeof m.file === 'string'
    && (m.file.startsWith('quillmora-master') || m.file.startsWith('quillmora-badge')) && qmKeptByPrune(inst, m.file));
  const done = (inst, had) => {
    persist();
    render();
    if (typeof page !== 'undefined' && page === 'detail') renderDetail();
    if (typeof qmFlag === 'function') qmFlag('qmmod');
    toast(had ? 'Quillmora client updated to the version of this launcher' : 'Quillmora Master added: press Right Shift in the game for the menu');
  };

  window.qmAddQuillmoraMod = async (inst) => {
    if (!inst) return toast('Select an instance first');
    if (running.has(inst.id)) return toast('The game is running: close it first');
    if (!qmIsFabric(inst)) {
      return toast('Quillmora mod needs Fabric (this instance is ' + (inst.loader || 'vanilla') + '). Create a Fabric instance first');
    }
    let had;
    try {
      // First away with what does not fit the version, as at Play: what is left is what the
      // player had.
      if (await qmPruneCompanion(inst)) {
        persist();
        render();
      }
      had = hasClient(inst);
      if (qmMasterServes(inst.version)) {
        const r = await invoke('install_master_mod', { instanceId: inst.id, theme: qmMasterTheme(inst) });
        if (r === false) return toast('The mod file is switched off in this instance (quillmora-master.jar.disabled). Enable it in the Mods tab');
        if (qmClientSkipped(r)) return void qmClientWritten(r, 'master', true);
        qmAddBundled(inst, QM_MOD_MASTER);
        for (const m of qmModsOf(inst)) if (m.file === 'quillmora-master.jar') m.disabled = false;
        done(inst, had);
        qmClientWritten(r, 'master', true);
        return;
      }
      const lv = qmLegacyVariant(inst);
      if (lv) {
        const r = await invoke('install_master_legacy', { instanceId: inst.id, variant: lv, theme: qmMasterTheme(inst) });
        if (r === false) {
          return toast('The mod file is switched off in this instance (quillmora-master-121.jar.disabled). Enable it in the Mods tab');
        }
        if (qmClientSkipped(r)) return void qmClientWritten(r, 'master 1.21', true);
        qmAddBundled(inst, QM_MOD_LEGACY);
        const bv = qmBadgeBuild(inst.version);
        if (bv) {
          try {
            if ((await invoke('install_badge_mod', { instanceId: inst.id, variant: bv })) === true) qmAddBundled(inst, QM_MOD_BADGE);
          } catch (e) {
            /* the badge is extra here */
          }
        }
        done(inst, had);
        qmClientWritten(r, 'master 1.21', true);
        return;
      }
      const bv = qmBadgeBuild(inst.version);
      if (!bv) {
        return toast('There is no Quillmora mod for Minecraft ' + inst.version + ' yet (Master: 26.3 and 1.21 - 1.21.11, Badge: 1.16 - 1.21.11)');
      }
      if ((await invoke('install_badge_mod', { instanceId: inst.id, variant: bv })) !== true) {
        return toast('The mod file is switched off in this instance (quillmora-badge.jar.disabled). Enable it in the Mods tab');
      }
      qmAddBundled(inst, QM_MOD_BADGE);
      persist();
      render();
      if (typeof qmFlag === 'function') qmFlag('qmmod');
      toast(had ? 'Quillmora logo mod updated'
        : 'Quillmora Badge added (logo in the TAB list). The full client menu exists for 26.3 and 1.21 - 1.21.11 for now');
    } catch (e) {
      toast('Could not add the Quillmora mod: ' + errText(e));
    }
  };

  // The entries of the instance menu (placed before its extras entry).
  window.qmCompanionMenuItems = (inst) => {
    const items = [];
    const client = qmMasterServes(inst.version) || !!qmLegacyVariant(inst);
    items.push([(hasClient(inst) ? 'Update' : 'Add') + (client ? ' Quillmora client...' : ' Quillmora mod...'), () => qmAddQuillmoraMod(inst)]);
    if (typeof qmClientSettingsReady === 'function' && qmClientSettingsReady(inst)) {
      items.push(['Quillmora client settings...', () => qmClientSettings(inst)]);
    }
    return items;
  };

  const prevPal = __palExtra;
  __palExtra = () => [...prevPal(),
    { label: 'Add the Quillmora mod to the selected instance', hint: 'quillmora', run: () => qmAddQuillmoraMod(current()) }];
});
