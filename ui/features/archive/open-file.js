// Opening a .qminst file: the "Add this instance?" preview and, on consent, the unpack into a
// fresh instance and its record. Reached from a start argument, a second start (the inbox), a
// dropped file and the "Open instance file" picker.
qmSafe('instance files', () => {
  const busy = new Set();

  function sizeText(n) {
    n = Number(n) || 0;
    if (n >= 1073741824) return (n / 1073741824).toFixed(2) + ' GB';
    if (n >= 1048576) return (n / 1048576).toFixed(1) + ' MB';
    return Math.max(1, Math.round(n / 1024)) + ' KB';
  }

  const str = (v) => (v === undefined || v === null ? '' : String(v));

  // The record from an archive's manifest. Java arguments, a Java path and pre-launch or
  // post-exit commands from someone else's file are never taken over.
  function recordFromManifest(m, id, hasFiles) {
    const mods = (Array.isArray(m.mods) ? m.mods : [])
      .filter((x) => x && x.project && x.file)
      .map((x) => ({
        project: str(x.project),
        slug: str(x.slug),
        title: str(x.title || x.slug || x.file),
        type: str(x.type || 'mod'),
        version: str(x.version),
        vid: str(x.vid),
        file: str(x.file),
        icon: typeof x.icon === 'string' && x.icon.startsWith('https:') ? x.icon : '',
        disabled: !!x.disabled,
      }));
    const pendingSlugs = (Array.isArray(m.pending) ? m.pending : []).filter((p) => typeof p === 'string');
    let pending = pendingSlugs;
    if (!hasFiles) {
      const all = pendingSlugs.slice();
      for (const x of mods) if (!x.project.startsWith('local:') && x.type === 'mod') all.push(x.slug || x.project);
      pending = [...new Set(all)];
    }
    // Cut by characters first, then made unique (a cut after the check could make a duplicate or
    // split a character in two), without the control characters no imported name keeps.
    const name = qmImportedName(typeof m.name === 'string' ? m.name : '', 'Imported instance', false);
    const ram = Number(m.ram) > 0 ? Math.min(32, Math.max(1, Number(m.ram))) : 4;
    const versions = VERSIONS;
    return {
      id,
      name,
      version: str(m.version || versions[0] || ''),
      loader: str(m.loader || 'Vanilla'),
      ram,
      args: '',
      group: typeof m.group === 'string' ? qmCleanName(m.group, 24) : '',
      tags: qmCleanTags(m.tags),
      notes: typeof m.notes === 'string' ? m.notes.slice(0, 2000) : '',
      hue: typeof m.hue === 'number' ? m.hue : 0,
      fav: false,
      mods: hasFiles ? mods : [],
      pending,
      last: null,
      created: Date.now(),
    };
  }

  // The run settings the manifest carries, named as the player knows them: none of them goes into
  // the record, and the preview and the result say so.
  const RUN_LABELS = { args: 'Java arguments', javaPath: 'Java path', preCmd: 'the command run before launch',
    postCmd: 'the command run after the game closes' };
  function leftOutOf(m) {
    const given = (v) => v !== undefined && v !== null && String(v).trim() !== '';
    return qmRunInstanceKeys.filter((k) => given(m[k])).map((k) => RUN_LABELS[k]);
  }

  // The new record is selected and becomes the Mods page's target.
  function addRecord(rec) {
    instances.push(rec);
    qmSelectInstance(rec.id);
    render();
  }


  function row(k, v) {
    const r = el('div', 'qa-row');
    r.appendChild(el('b', null, k));
    r.appendChild(el('span', null, v));
    return r;
  }

  async function addIt(info, m, hasFiles) {
    const id = uid();
    toast('Adding the instance...');
    const stop = await listen('import-progress', (e) => toast(str(e.payload && e.payload.text)));
    try {
      await invoke('extract_instance_file', { path: info.path, instanceId: id });
    } catch (e) {
      if (typeof stop === 'function') stop();
      toast(errText(e));
      return;
    }
    if (typeof stop === 'function') stop();
    const rec = recordFromManifest(m, id, hasFiles);
    addRecord(rec);
    go('instances');
    const left = leftOutOf(m);
    qmToastStored('Added ' + rec.name + (rec.pending.length ? ' - the rest of its mods install when you press Play' : '') +
      (left.length ? '. Left out: ' + left.join(', ') : ''));
  }

  async function openFile(path) {
    if (!path || busy.has(path)) return;
    busy.add(path);
    try {
      let info;
      try {
        info = await invoke('read_instance_file', { path });
      } catch (e) {
        toast(errText(e));
        return;
      }
      info.path = path;
      let m = {};
      try {
        m = JSON.parse(info.manifest);
      } catch (e) {
        m = {};
      }
      if (!m || typeof m !== 'object' || Array.isArray(m)) m = {};
      const hasFiles = m.withFiles !== false && info.files > 0;
      const nMods = (Array.isArray(m.mods) ? m.mods.length : 0) + (Array.isArray(m.pending) ? m.pending.length : 0);
      const body = el('div', 'qa-preview');
      body.appendChild(row('Name', str(m.name || 'Instance').slice(0, 40)));
      body.appendChild(row('Version', str(m.loader || 'Vanilla') + ' ' + str(m.version || '')));
      body.appendChild(row('Memory', str(m.ram || 4) + ' GB'));
      body.appendChild(row('Mods and packs', String(nMods)));
      body.appendChild(row('Files inside', info.files + ' (' + sizeText(info.size) + ')'));
      if (info.worlds && info.worlds.length) {
        body.appendChild(row('Worlds', info.worlds.slice(0, 6).join(', ') + (info.worlds.length > 6 ? '...' : '')));
      }
      const left = leftOutOf(m);
      if (left.length) {
        body.appendChild(row('Left out', left.join(', ')));
        body.appendChild(el('p', 'qa-note', 'Settings that run programs on your computer are never taken from a file: the new instance uses your own.'));
      }
      if (!hasFiles) {
        body.appendChild(el('p', 'qa-note', 'This file has no mod files inside. The mods are downloaded from Modrinth when you press Play.'));
      }
      body.appendChild(el('p', 'qa-warn', 'Only add files from people you trust: mods are programs that run on your computer.'));
      await new Promise((resolve) => {
        // Once "Add it" is pressed the file stays busy until its unpack ends, even when the sheet
        // is closed meanwhile (Escape, a click beside it): a second hand-over opens no second sheet.
        let adding = false;
        sheet('Add this instance?', body, [
          { label: 'Cancel', fn: () => resolve() },
          { label: 'Add it', primary: true, fn: () => {
            adding = true;
            return addIt(info, m, hasFiles).finally(resolve);
          } },
        ]);
        const m2 = $('#sheet');
        if (m2) {
          const watch = new MutationObserver(() => {
            if (m2.hidden) {
              watch.disconnect();
              if (!adding) resolve();
            }
          });
          watch.observe(m2, { attributes: true, attributeFilter: ['hidden'] });
        }
      });
    } finally {
      busy.delete(path);
    }
  }

  window.qmOpenInstanceFile = openFile;
  window.qmArchiveSize = sizeText;
  window.qmRecordFromManifest = recordFromManifest;
});
