// The mod tools around the Mods page: search history, collections, safe mode, the dependency and
// conflict audit, mod profiles, the upgrade to another game version, the daily update and the
// folder sync. Each block is guarded on its own, under the name the page log gives its failures.

// Modrinth mods of an instance: its mods that came from Modrinth.
function qmModrinthMods(inst) {
  return (Array.isArray(inst.mods) ? inst.mods : []).filter((m) => (m.type || 'mod') === 'mod' && isModrinthItem(m));
}

// A member of a Modrinth reply that the record keeps: text, or empty for anything else.
function qmText(v) {
  return typeof v === 'string' ? v : '';
}

function qmItemKey(m) {
  return m.project || m.file;
}

// A row of a tool window: a text and buttons.
function qmToolRow(text, buttons) {
  const row = el('div', 'mod-tool-row');
  row.appendChild(el('div', 'mod-mid', text));
  for (const b of buttons || []) row.appendChild(b);
  return row;
}

function qmToolBtn(label, fn, cls) {
  const b = el('button', 'btn' + (cls ? ' ' + cls : ''), label);
  b.addEventListener('click', () => fn(b));
  return b;
}

qmSafe('mod history + collections', () => {
  const box = () => $('#modHist');
  window.qmPaintModHist = () => {
    const b = box();
    if (!b) return;
    const hist = store.get('qm.modHist', []);
    b.replaceChildren();
    for (const t of Array.isArray(hist) ? hist : []) {
      const c = el('button', 'chip', t);
      c.dataset.hist = t;
      b.appendChild(c);
    }
    b.hidden = !b.children.length;
  };
  const remember = (text, later) => {
    const t = String(text || '').trim();
    if (t.length < 2) return;
    const hist = store.get('qm.modHist', []);
    const list = [t, ...(Array.isArray(hist) ? hist : []).filter((x) => x !== t)].slice(0, 8);
    store.set('qm.modHist', list);
    // After a blur the row is drawn a moment later, so it does not move what is being clicked.
    if (later) setTimeout(qmPaintModHist, 300);
    else qmPaintModHist();
  };
  window.qmRememberModSearch = remember;
  qmModsPage();
  const q = $('#modSearch');
  q.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') remember(q.value);
  });
  q.addEventListener('blur', () => remember(q.value, true));
  box().addEventListener('click', (e) => {
    const c = e.target.closest('[data-hist]');
    if (!c) return;
    q.value = c.dataset.hist;
    q.dispatchEvent(new Event('input'));
  });
  qmPaintModHist();
});

// Collections: named lists of slugs that can be added to any instance.
function qmCollections() {
  const c = store.get('qm.collections', []);
  return Array.isArray(c) ? c : [];
}

function qmInstanceSlugs(inst) {
  const out = [];
  for (const s of [...qmModrinthMods(inst).map((m) => m.slug), ...(Array.isArray(inst.pending) ? inst.pending : [])]) {
    if (s && !out.includes(s)) out.push(s);
  }
  return out;
}

function qmSaveCollection(inst) {
  const body = el('div');
  const input = el('input');
  input.placeholder = 'Collection name, for example "PvP essentials"';
  input.maxLength = 30;
  input.style.width = '100%';
  body.appendChild(input);
  sheet('Save mod collection', body, [
    { label: 'Cancel' },
    { label: 'Save', primary: true, fn: () => {
      const slugs = qmInstanceSlugs(inst);
      if (!slugs.length) return toast('This instance has no Modrinth mods to save');
      const name = input.value.trim().slice(0, 30) || inst.name;
      store.set('qm.collections', [...qmCollections(), { id: uid(), name, slugs }]);
      qmToastStored('Saved ' + slugs.length + ' mods');
    } },
  ]);
  setTimeout(() => input.focus(), 50);
}

function qmAddCollection(inst, col) {
  if (!Array.isArray(inst.pending)) inst.pending = [];
  const have = new Set((inst.mods || []).map((m) => m.slug));
  for (const s of col.slugs || []) if (!have.has(s) && !inst.pending.includes(s)) inst.pending.push(s);
  modsSave();
  toast(inst.pending.length + ' mods will install on play (' + col.name + ')');
}

function qmCollectionsWindow() {
  const body = el('div', 'mod-tool-list');
  const draw = () => {
    body.replaceChildren();
    const cols = qmCollections();
    if (!cols.length) {
      body.appendChild(el('div', 'muted', 'No collections yet. Open the command palette (Ctrl+P) and choose "Save mod collection from ..."'
        + '.'));
    }
    for (const c of cols) {
      body.appendChild(qmToolRow(c.name + ' - ' + (c.slugs || []).length + ' mods', [
        qmToolBtn('Add to selected', () => {
          const inst = current();
          if (!inst) return;
          $('#sheet').hidden = true;
          qmAddCollection(inst, c);
        }),
        qmToolBtn('Delete', () => {
          store.set('qm.collections', qmCollections().filter((x) => x.id !== c.id));
          draw();
        }, 'danger'),
      ]));
    }
  };
  draw();
  sheet('Mod collections', body);
}

// Safe mode: every mod off (or on again), never the in-game client.
async function qmSetAllMods(inst, enable) {
  toast(enable ? 'Enabling mods...' : 'Disabling mods...');
  let n = 0;
  let f = 0;
  for (const m of Array.isArray(inst.mods) ? inst.mods : []) {
    if ((m.type || 'mod') !== 'mod' || m.file === 'quillmora-master.jar' || !m.disabled === enable) continue;
    try {
      m.file = await invoke('toggle_mod', { instanceId: inst.id, folder: 'mods', filename: m.file, enable });
      m.disabled = !enable;
      n++;
    } catch (e) {
      f++;
    }
  }
  modsSave();
  toast(n + ' mods ' + (enable ? 'enabled' : 'disabled') + (f ? ', ' + f + ' failed' : ''));
  return { n, f };
}

// The dependency and conflict audit.
async function qmAudit(inst) {
  if (!inst) return toast('Select an instance first');
  const audited = qmModrinthMods(inst).filter((m) => m.vid);
  if (!audited.length) return toast('No Modrinth mods to check in ' + inst.name);
  toast('Checking ' + audited.length + ' mods...');
  const byProject = new Map((inst.mods || []).map((m) => [m.project, m]));
  const versions = [];
  for (let i = 0; i < audited.length; i += 5) {
    const group = audited.slice(i, i + 5);
    const got = await Promise.all(group.map((m) => mr('/version/' + enc(m.vid)).then((v) => (mrVersion(v) ? [m, mrVersion(v)] : null), () => null)));
    for (const g of got) if (g) versions.push(g);
  }
  const missing = new Map();
  const conflicts = [];
  for (const [m, v] of versions) {
    for (const d of Array.isArray(v && v.dependencies) ? v.dependencies : []) {
      if (!d || !qmText(d.project_id)) continue;
      if (d.dependency_type === 'required' && !byProject.has(d.project_id)) {
        if (!missing.has(d.project_id)) missing.set(d.project_id, []);
        missing.get(d.project_id).push(m.title || m.slug);
      } else if (d.dependency_type === 'incompatible' && byProject.has(d.project_id)) {
        conflicts.push([m, byProject.get(d.project_id)]);
      }
    }
  }
  const body = el('div', 'mod-tool-wide');
  body.appendChild(el('h4', '', 'Missing required mods (' + missing.size + ')'));
  const ml = el('div', 'mod-tool-list');
  if (!missing.size) ml.appendChild(el('div', 'muted', 'Nothing missing'));
  for (const [pid, names] of missing) {
    ml.appendChild(qmToolRow('Needed by ' + names.slice(0, 3).join(', ') + ' (project ' + pid + ')', [
      qmToolBtn('Install', async (b) => {
        b.textContent = '...';
        b.disabled = true;
        try {
          await installMod(inst, pid);
          b.textContent = 'Installed';
          modsSave();
        } catch (e) {
          toast(errText(e));
          b.textContent = 'Install';
          b.disabled = false;
        }
      }, 'primary'),
    ]));
  }
  body.appendChild(ml);
  body.appendChild(el('h4', '', 'Conflicts (' + conflicts.length + ')'));
  const cl = el('div', 'mod-tool-list');
  if (!conflicts.length) cl.appendChild(el('div', 'muted', 'No known conflicts between your mods'));
  for (const [a, b] of conflicts) {
    const bName = b.title || b.slug || '';
    cl.appendChild(qmToolRow((a.title || a.slug) + ' says it does not work with ' + bName, [
      qmToolBtn('Disable ' + bName.slice(0, 18), async (btn) => {
        try {
          b.file = await invoke('toggle_mod', { instanceId: inst.id, folder: 'mods', filename: b.file, enable: false });
          b.disabled = true;
          modsSave();
          btn.textContent = 'Disabled';
          btn.disabled = true;
        } catch (e) {
          toast(errText(e));
        }
      }),
    ]));
  }
  body.appendChild(cl);
  sheet('Dependencies and conflicts: ' + inst.name, body);
  return { missing: [...missing.keys()], conflicts: conflicts.length };
}

// Mod profiles: saved on/off sets of an instance's mods.
async function qmApplyProfile(inst, prof) {
  toast('Applying "' + prof.name + '"...');
  const on = new Set(prof.on || []);
  let n = 0;
  let f = 0;
  for (const m of Array.isArray(inst.mods) ? inst.mods : []) {
    if ((m.type || 'mod') !== 'mod' || m.file === 'quillmora-master.jar') continue;
    const want = on.has(qmItemKey(m));
    if (want === !m.disabled) continue;
    try {
      m.file = await invoke('toggle_mod', { instanceId: inst.id, folder: 'mods', filename: m.file, enable: want });
      m.disabled = !want;
      n++;
    } catch (e) {
      f++;
    }
  }
  modsSave();
  toast('Profile "' + prof.name + '": ' + n + ' mods switched' + (f ? ', ' + f + ' failed' : ''));
  return { n, f };
}

function qmModProfiles(inst) {
  if (!inst) return toast('Select an instance first');
  const body = el('div', 'mod-tool-wide');
  const list = el('div', 'mod-tool-list');
  body.appendChild(list);
  const form = el('div', 'mod-tool-form');
  const input = el('input');
  input.placeholder = 'Name, for example "PvP" or "Building"';
  input.maxLength = 24;
  form.appendChild(input);
  form.appendChild(qmToolBtn('Save the current mods as a profile', () => {
    const name = input.value.trim().slice(0, 24);
    if (!name) return toast('Type a name');
    if (!Array.isArray(inst.modProfiles)) inst.modProfiles = [];
    if (inst.modProfiles.length >= 12) return toast('12 profiles is the maximum');
    const onKeys = (inst.mods || []).filter((m) => (m.type || 'mod') === 'mod' && !m.disabled).map(qmItemKey);
    inst.modProfiles.push({ id: uid(), name, on: onKeys });
    persist();
    input.value = '';
    draw();
    toast('Profile saved');
  }, 'primary'));
  body.appendChild(form);
  const draw = () => {
    list.replaceChildren();
    const profs = Array.isArray(inst.modProfiles) ? inst.modProfiles : [];
    if (!profs.length) {
      list.appendChild(el('div', 'muted', 'No profiles yet. Set your mods the way you like (on and off) and save them below.'));
    }
    for (const p of profs) {
      list.appendChild(qmToolRow(p.name + ' - ' + (p.on || []).length + ' mods on', [
        qmToolBtn('Use', async () => {
          $('#sheet').hidden = true;
          await qmApplyProfile(inst, p);
          if (page === 'detail') renderDetail();
        }, 'primary'),
        qmToolBtn('Delete', () => {
          inst.modProfiles = inst.modProfiles.filter((x) => x.id !== p.id);
          persist();
          draw();
        }, 'danger'),
      ]));
    }
  };
  draw();
  sheet('Mod profiles: ' + inst.name, body);
}

// The upgrade of an instance to another game version together with its mods. Items whose new
// version could not be installed are switched off and named, so the instance does not start on
// the new version with files made for the old one.
function qmUpgrade(inst) {
  if (!inst) return toast('Select an instance first');
  const body = el('div', 'mod-tool-wide');
  body.appendChild(el('p', '', inst.name + ' is on ' + meta(inst) + '. Choose the new Minecraft version. Quillmora looks up a matching'
    + ' version of every Modrinth mod, replaces the ones that exist and switches off the ones that do not. Back up your worlds'
    + ' first (Details > Worlds): worlds can change when they are opened in another version.'));
  const sel = el('select');
  sel.id = 'upgVersion';
  for (const v of VERSIONS && VERSIONS.length ? VERSIONS : [inst.version]) {
    const o = el('option', '', v);
    o.value = v;
    sel.appendChild(o);
  }
  sel.selectedIndex = 0;
  const check = el('button', 'btn primary', 'Check the mods');
  check.id = 'upgCheck';
  const row = el('div', 'mod-tool-form');
  row.appendChild(sel);
  row.appendChild(check);
  body.appendChild(row);
  const status = el('div', 'muted mod-status');
  status.id = 'upgStatus';
  const result = el('div');
  result.id = 'upgResult';
  body.appendChild(status);
  body.appendChild(result);
  check.addEventListener('click', async () => {
    const target = sel.value;
    if (target === inst.version) return toast('That is the version it already has');
    check.disabled = true;
    result.replaceChildren();
    const items = (inst.mods || []).filter(isModrinthItem);
    const plan = [];
    let i = 0;
    for (const m of items) {
      status.textContent = 'Checking ' + ++i + ' of ' + items.length + '...';
      let v = null;
      try {
        v = mrVersions(await mr(mrVersionsPath(m.project, inst, m.type || 'mod', target)))[0] || null;
      } catch (e) {
        v = null;
      }
      plan.push([m, v]);
    }
    check.disabled = false;
    status.textContent = '';
    const none = plan.filter(([, v]) => !v).map(([m]) => m.title || m.slug);
    const k = plan.length - none.length;
    let text = k + ' mods have a version for ' + target + '. ' + none.length + ' do not';
    text += none.length ? ': ' + none.slice(0, 6).join(', ') + (none.length > 6 ? '...' : '') : '.';
    result.appendChild(el('p', '', text));
    const go2 = el('button', 'btn primary', 'Upgrade to ' + target);
    go2.id = 'upgGo';
    go2.addEventListener('click', () => qmRunUpgrade(inst, target, plan, go2, status, result));
    result.appendChild(go2);
  });
  sheet('Upgrade the Minecraft version', body);
}

async function qmRunUpgrade(inst, target, plan, btn, status, result) {
  btn.disabled = true;
  let d = 0;
  let o = 0;
  const failed = [];
  let i = 0;
  for (const [m, v] of plan) {
    status.textContent = 'Updating ' + ++i + ' of ' + plan.length + '...';
    try {
      if (v) {
        await modSwitchVersion(inst, m, v, { enable: true });
        d++;
      } else if ((m.type || 'mod') === 'mod' && !m.disabled) {
        m.file = await invoke('toggle_mod', { instanceId: inst.id, folder: 'mods', filename: m.file, enable: false });
        m.disabled = true;
        o++;
      }
    } catch (e) {
      failed.push(m);
    }
  }
  // What failed still holds the old version's file: switched off, and named below.
  for (const m of failed) {
    if (m.disabled) continue;
    try {
      m.file = await invoke('toggle_mod', { instanceId: inst.id, folder: modFolder(m), filename: m.file, enable: false });
      m.disabled = true;
    } catch (e) {
      /* the item stays listed as failed */
    }
  }
  inst.version = target;
  modsSave();
  const names = failed.map((m) => m.title || m.slug);
  toast(inst.name + ' is now on ' + target + ': ' + d + ' mods updated, ' + o + ' switched off' +
    (failed.length ? ', ' + failed.length + ' failed (switched off: ' + names.join(', ') + ')' : ''));
  status.textContent = '';
  if (failed.length) {
    result.replaceChildren(el('p', 'mod-err', 'These could not be updated and are switched off: ' + names.join(', ')));
  } else $('#sheet').hidden = true;
  if (page === 'detail') renderDetail();
  return { d, o, failed: names };
}

// Folder sync: content files on disk that the record does not list yet, recognised on Modrinth
// by their SHA-1 when possible.
// One sync at a time per instance; a sync asked for while one runs follows it (that one may have
// listed the folder before a file arrived), so no draw's look at the folder is lost.
const qmSyncing = new Map();
const QM_SYNC_PARTS = [['mods', 'mod', '.jar'], ['resourcepacks', 'resourcepack', '.zip'], ['shaderpacks', 'shader', '.zip']];

function qmSyncFolder(inst) {
  if (!inst) return Promise.resolve(0);
  const id = inst.id;
  const before = qmSyncing.get(id);
  const run = before ? before.catch(() => 0).then(() => qmSyncOnce(inst)) : qmSyncOnce(inst);
  qmSyncing.set(id, run);
  const done = () => {
    if (qmSyncing.get(id) === run) qmSyncing.delete(id);
  };
  run.then(done, done);
  return run;
}

async function qmSyncOnce(inst) {
  let added = 0;
  try {
    for (const [folder, type, ending] of QM_SYNC_PARTS) {
      let names;
      try {
        names = await invoke('list_files', { instanceId: inst.id, folder });
      } catch (e) {
        continue;
      }
      const bare = (n) => String(n).replace(/\.disabled$/i, '').toLowerCase();
      const fits = (n) => {
        const l = n.toLowerCase();
        return l.endsWith(ending) || l.endsWith(ending + '.disabled');
      };
      const recordedNow = () => new Set((inst.mods || []).filter((m) => (m.type || 'mod') === type).map((m) => bare(m.file)));
      const recorded = recordedNow();
      const fresh = (Array.isArray(names) ? names : []).filter((n) => typeof n === 'string' && fits(n) && !recorded.has(bare(n)) &&
        !modInFlight.has(n));
      if (!fresh.length) continue;
      const known = new Map();
      try {
        const hashes = (await invoke('hash_files', { instanceId: inst.id, folder })).filter((h) => fresh.includes(h.file));
        if (hashes.length) {
          let byHash = {};
          try {
            byHash = await mrPost('/version_files', { hashes: hashes.map((h) => h.sha1), algorithm: 'sha1' }, 10000);
          } catch (e) {
            byHash = {};
          }
          const ids = [...new Set(Object.values(byHash || {}).map((v) => v && qmText(v.project_id)).filter(Boolean))];
          const projects = ids.length ? await mr('/projects?ids=' + enc(JSON.stringify(ids))) : [];
          const pmap = new Map((Array.isArray(projects) ? projects : []).map((p) => [p.id, p]));
          for (const h of hashes) {
            const v = byHash && byHash[h.sha1];
            if (v && qmText(v.project_id)) known.set(h.file, [v, pmap.get(v.project_id) || null]);
          }
        }
      } catch (e) {
        known.clear();
      }
      if (!Array.isArray(inst.mods)) inst.mods = [];
      // The record may have gained a file while this sync awaited (the companion mods' pass, an
      // install): its entry is there already.
      const now = recordedNow();
      for (const file of fresh) {
        if (now.has(bare(file)) || modInFlight.has(file)) continue;
        const disabled = /\.disabled$/i.test(file);
        const hit = known.get(file);
        if (hit) {
          const [v, p] = hit;
          inst.mods.push({ project: v.project_id, slug: qmText(p && p.slug) || v.project_id, title: qmText(p && p.title) || file,
            icon: qmText(p && p.icon_url), file, version: qmText(v.version_number), vid: qmText(v.id), type, disabled });
          if (Array.isArray(inst.pending)) inst.pending = inst.pending.filter((s) => s !== v.project_id && !(p && s === p.slug));
        } else {
          inst.mods.push({ project: 'local:' + file, slug: file, title: file.replace(/\.disabled$/i, '').replace(/\.(jar|zip)$/i, ''),
            icon: '', file, version: '', vid: '', type, disabled });
        }
        added++;
      }
    }
    if (added) {
      persist();
      uiLog('folder sync: added ' + added + ' file(s) to ' + inst.name);
    }
  } catch (e) {
    uiLog('folder sync: ' + errText(e));
  }
  return added;
}

// The instance page calls this each time it draws its Mods tab (`redraw` redraws that tab).
async function qmModsTabDrawn(inst, redraw) {
  const n = await qmSyncFolder(inst);
  if (n > 0) {
    toast('Found ' + n + ' new ' + (n === 1 ? 'file' : 'files') + ' in the ' + inst.name + ' folder');
    if (typeof redraw === 'function') redraw();
  }
  return n;
}

qmSafe('folder sync', () => {
  // Each time the instance page draws its Mods tab.
  const prevMods = detailMods;
  detailMods = function (r) {
    prevMods(r);
    qmModsTabDrawn(r, () => {
      if (page === 'detail' && dTab === 'mods' && current() === r) renderDetail();
    }).catch((e) => uiLog('folder sync of ' + r.name + ' failed: ' + errText(e)));
  };
  setTimeout(async () => {
    let any = 0;
    for (const inst of [...instances]) {
      try {
        any += await qmSyncFolder(inst);
      } catch (e) {
        /* the next instance */
      }
    }
    if (any) modsSave();
    window.qmStartSyncDone = true;
  }, 6000);
});

// The daily update of every instance's mods.
async function qmDailyModUpdate() {
  if (!S.autoModUpdate || running.size) return false;
  const at = Number(store.get('qm.autoModAt', 0)) || 0;
  if (Date.now() - at < 20 * 3600 * 1000) return false;
  store.set('qm.autoModAt', Date.now());
  for (const inst of [...instances]) {
    if (running.size) break;
    if (!(inst.mods || []).some(isModrinthItem)) continue;
    try {
      await updateAll(inst, {}, true);
    } catch (e) {
      /* the next instance */
    }
  }
  return true;
}

qmSafe('auto mod updates', () => {
  qmCard('Mod updates', 'launcher', [
    ['t', 'autoModUpdate', 'Update my mods once a day',
      'When the launcher starts, it checks Modrinth for newer versions of the mods in your instances (not while a game runs)', false],
  ]);
  setTimeout(() => {
    qmDailyModUpdate()
      .catch(() => {})
      .finally(() => {
        window.qmDailyStartDone = true;
      });
  }, 15000);
});

// Each tool hands its entries to the palette from a block of its own, in this order.
function qmModToolEntries(name, entries) {
  qmSafe(name, () => {
    const prev = __palExtra;
    __palExtra = () => {
      const out = prev();
      const cur = current();
      return out.concat(entries(cur, cur ? cur.name : '') || []);
    };
  });
}

qmModToolEntries('mod history + collections', (cur, n) => [
  { label: 'Mod collections', hint: 'manage', run: qmCollectionsWindow },
  ...(cur ? [{ label: 'Save mod collection from ' + n, hint: 'collection', run: () => qmSaveCollection(cur) },
    ...qmCollections().map((c) => ({ label: 'Add collection "' + c.name + '" to ' + n, hint: (c.slugs || []).length + ' mods',
      run: () => qmAddCollection(cur, c) }))] : []),
]);
qmModToolEntries('safe mode + shortcuts', (cur, n) => cur && [
  { label: 'Safe mode: disable all mods in ' + n, hint: 'troubleshoot', run: () => qmSetAllMods(cur, false) },
  { label: 'Enable all mods in ' + n, hint: 'mods', run: () => qmSetAllMods(cur, true) },
]);
qmModToolEntries('dependency audit', (cur, n) => cur && [
  { label: 'Check dependencies and conflicts: ' + n, hint: 'mods', run: () => qmAudit(cur) },
]);
qmModToolEntries('mod profiles', (cur, n) => cur && [
  { label: 'Mod profiles of ' + n, hint: 'mods', run: () => qmModProfiles(cur) },
  ...(Array.isArray(cur.modProfiles) ? cur.modProfiles : []).map((p) => ({ label: 'Mod profile "' + p.name + '" for ' + n, hint: 'switch',
    run: () => qmApplyProfile(cur, p) })),
]);
qmModToolEntries('upgrade version', (cur, n) => cur && [
  { label: 'Upgrade ' + n + ' to another Minecraft version (with its mods)', hint: 'version', run: () => qmUpgrade(cur) },
]);

// The instance page: "Profiles..." at the head of its Mods tab, and "Upgrade with mods..." beside
// the version on its Settings tab.
qmSafe('mod profiles', () => {
  const prevMods = detailMods;
  detailMods = function (r) {
    prevMods(r);
    const bar = $('#dt-mods .inst-tools');
    if (bar && !$('#dModProfiles', bar)) {
      const b = qmDetailBtn('Profiles...', () => qmModProfiles(r));
      b.id = 'dModProfiles';
      bar.appendChild(b);
    }
  };
});
qmSafe('upgrade version', () => {
  const prevSettings = detailSettings;
  detailSettings = function (r) {
    prevSettings(r);
    const ctl = $('#dsVersion .ctl');
    if (!ctl || $('#dsUpgrade', ctl)) return;
    const b = qmDetailBtn('Upgrade with mods...', () => qmUpgrade(r));
    b.id = 'dsUpgrade';
    ctl.appendChild(b);
  };
});
