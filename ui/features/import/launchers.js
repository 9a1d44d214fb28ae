// Import from other launchers: the dialog that lists what the scan found, copies the chosen parts
// of one instance into a new one, recognises the copied files on Modrinth and fills in a version
// and loader the source did not tell. Also the one-button import of the official .minecraft
// folder. Names, paths and errors from other programs' files are always set as text.
qmSafe('import launchers', () => {
  const PARTS = [
    ['mods', 'Mods', true], ['config', 'Mod settings', true], ['moddata', 'Mod data (maps, waypoints)', true],
    ['saves', 'Worlds', true], ['resourcepacks', 'Resource packs', true], ['shaderpacks', 'Shaders', true],
    ['options', 'Game options and keys', true], ['servers', 'Server list', true], ['screenshots', 'Screenshots', false],
  ];
  const LOADER_CHOICES = ['Vanilla', 'Fabric', 'Quilt', 'Forge', 'NeoForge'];
  const MR_LOADERS = { fabric: 'Fabric', quilt: 'Quilt', forge: 'Forge', neoforge: 'NeoForge' };
  const CONTENT = [['mods', 'mod', /\.jar(\.disabled)?$/i], ['resourcepacks', 'resourcepack', /\.(zip|jar)(\.disabled)?$/i],
    ['shaderpacks', 'shader', /\.(zip|jar)(\.disabled)?$/i]];
  const str = (v) => (v === undefined || v === null ? '' : String(v));

  // The status line that "import-progress" texts go to while an import runs (one slot for the page).
  let progressLine = null;
  // The import's last word on what it left out (links to other places, pipes), shown with the result.
  let leftOutText = '';
  Promise.resolve(listen('import-progress', (e) => {
    const p = (e && e.payload) || e || {};
    if (typeof p.text === 'string' && p.text.startsWith('Left out ')) leftOutText = p.text;
    if (progressLine && typeof p.text === 'string') progressLine.textContent = p.text;
  })).catch(() => {});

  function sizeText(b) {
    b = Number(b) || 0;
    if (b >= 1073741824) return (b / 1073741824).toFixed(1) + ' GB';
    return Math.max(1, Math.round(b / 1048576)) + ' MB';
  }

  function dateText(ms) {
    const d = new Date(ms);
    return Number.isNaN(d.getTime()) ? '' : d.toLocaleDateString();
  }

  function withTimeout(promise, ms) {
    let timer;
    return Promise.race([promise, new Promise((_, rej) => {
      timer = setTimeout(() => rej(new Error('timed out')), ms);
    })]).finally(() => clearTimeout(timer));
  }

  // A failed copy leaves no half-filled instance: the backend has removed the new folder, and
  // the record created for it goes too.
  function dropRecord(rec) {
    const i = instances.indexOf(rec);
    if (i >= 0) instances.splice(i, 1);
    if (selectedId === rec.id) selectedId = instances.length ? instances[0].id : null;
    persist();
    render();
  }

  // The record of an import, before the copy (the loader may still change after recognition).
  function recordFor(entry, version, loader) {
    const r = Number(entry.ram);
    const ram = Math.min(16, Math.max(2, Number.isFinite(r) && r ? r : 4));
    const args = str(entry.javaArgs).split(/\s+/).filter((a) => a && !/^-xm[sx]/i.test(a)).join(' ');
    let last = null;
    if (typeof entry.lastUsed === 'number' && Number.isFinite(entry.lastUsed)) {
      last = entry.lastUsed > 1e12 ? entry.lastUsed : entry.lastUsed * 1000;
    } else if (typeof entry.lastUsed === 'string' && entry.lastUsed) {
      const t = Date.parse(entry.lastUsed);
      last = Number.isFinite(t) && t !== 0 ? t : null;
    }
    const played = Number(entry.playedSecs);
    return { id: uid(), name: qmImportedName(entry.name, 'Imported'),
      version: version || entry.mc || VERSIONS[0] || '1.21.1', loader: loader || entry.loader || 'Vanilla', ram, args,
      fav: false, hue: HUES[Math.floor(Math.random() * HUES.length)], mods: [], pending: [], last,
      playtime: Number.isFinite(played) && played > 0 ? played : 0, group: 'Imported', importedFrom: str(entry.path),
      importedProfile: str(entry.profileId || entry.name), created: Date.now() };
  }

  // The copied content files as installed items: Modrinth's answer where the SHA-1 is known,
  // local items otherwise. Votes for game versions and loaders come from the recognised mods.
  async function identify(inst, status) {
    const out = { known: 0, local: 0, total: 0, games: new Map(), loaders: new Map() };
    const vote = (map, k) => map.set(k, (map.get(k) || 0) + 1);
    for (const [folder, type, fits] of CONTENT) {
      let hashes;
      try {
        hashes = await invoke('hash_files', { instanceId: inst.id, folder });
      } catch (e) {
        continue;
      }
      const files = (Array.isArray(hashes) ? hashes : []).filter((h) => h && typeof h.file === 'string' && fits.test(h.file));
      if (!files.length) continue;
      status('Recognizing ' + folder + ' on Modrinth (' + files.length + ')...');
      const byHash = {};
      for (let i = 0; i < files.length; i += 100) {
        try {
          const got = await mrPost('/version_files', { hashes: files.slice(i, i + 100).map((h) => h.sha1), algorithm: 'sha1' }, 12000);
          if (got && typeof got === 'object') Object.assign(byHash, got);
        } catch (e) {
          /* not recognised: these stay local files */
        }
      }
      const ids = [...new Set(Object.values(byHash).map((v) => v && typeof v.project_id === 'string' && v.project_id).filter(Boolean))];
      const projects = new Map();
      for (let i = 0; i < ids.length; i += 50) {
        try {
          const got = await withTimeout(mr('/projects?ids=' + enc(JSON.stringify(ids.slice(i, i + 50)))), 12000);
          for (const p of Array.isArray(got) ? got : []) if (p && p.id) projects.set(p.id, p);
        } catch (e) {
          /* the items keep the project id as their name */
        }
      }
      for (const h of files) {
        out.total++;
        const file = h.file;
        const disabled = /\.disabled$/i.test(file);
        const v = byHash[h.sha1];
        if (v && typeof v.project_id === 'string' && v.project_id) {
          const p = projects.get(v.project_id) || {};
          const vfiles = Array.isArray(v.files) ? v.files : [];
          const f = vfiles.find((x) => x && x.hashes && x.hashes.sha1 === h.sha1) || vfiles[0];
          inst.mods.push({ project: v.project_id, slug: str(p.slug || v.project_id), title: str(p.title || file),
            icon: typeof p.icon_url === 'string' ? p.icon_url : '', file, version: str(v.version_number), vid: str(v.id),
            url: f && typeof f.url === 'string' ? f.url : '', type, disabled });
          out.known++;
          if (type === 'mod') {
            for (const g of Array.isArray(v.game_versions) ? v.game_versions : []) if (typeof g === 'string') vote(out.games, g);
            for (const l of Array.isArray(v.loaders) ? v.loaders : []) if (typeof l === 'string') vote(out.loaders, l);
          }
        } else {
          inst.mods.push({ project: 'local:' + file, slug: file, title: file.replace(/\.disabled$/i, '').replace(/\.(jar|zip)$/i, ''),
            icon: '', file, version: '', vid: '', type, disabled });
          out.local++;
        }
      }
    }
    return out;
  }

  function detect(found) {
    let version = null;
    let best = 0;
    for (const [g, n] of found.games) {
      if (!/^\d+\.\d+(\.\d+)?$/.test(g)) continue;
      // cmpVersion sorts newer first: below 0 means g is the newer one.
      if (n > best || (n === best && cmpVersion(g, version) < 0)) {
        version = g;
        best = n;
      }
    }
    let loader = null;
    best = 0;
    for (const l of ['fabric', 'neoforge', 'forge', 'quilt']) {
      const n = found.loaders.get(l) || 0;
      if (n > best) {
        loader = MR_LOADERS[l];
        best = n;
      }
    }
    return { version, loader };
  }

  // One import: the record, the copy, the recognition. Nothing when the player declined a
  // second import of the same source; an error when the copy failed (the new record is then
  // taken out again, the backend has already removed its folder).
  async function importEntry(entry, { parts, worlds, version, loader }, status) {
    const profile = str(entry.profileId || entry.name);
    if (instances.some((r) => r.importedFrom === str(entry.path) && r.importedProfile === profile)) {
      const again = await confirmBox({ title: 'Import again?',
        text: '"' + str(entry.name) + '" was already imported once. Importing again creates another copy.', ok: 'Import again' });
      if (!again) return null;
    }
    const rec = recordFor(entry, version, loader);
    instances.push(rec);
    selectedId = rec.id;
    persist();
    render();
    status('Copying files...');
    let copied;
    leftOutText = '';
    try {
      copied = await invoke('import_folder', { instanceId: rec.id, src: str(entry.path), parts, worlds });
    } catch (e) {
      dropRecord(rec);
      throw e;
    }
    const found = await identify(rec, status);
    const givenVersion = version || entry.mc;
    const givenLoader = loader || entry.loader;
    let detected = false;
    if (!givenVersion || !givenLoader) {
      const d = detect(found);
      if (!givenVersion && d.version) rec.version = d.version;
      if (!givenLoader) rec.loader = d.loader || (found.total ? 'Fabric' : 'Vanilla');
      detected = true;
    }
    if (rec.loader === 'Vanilla' && found.total && !givenLoader) rec.loader = 'Fabric';
    persist();
    render();
    return { rec, copied, found, detected, leftOut: leftOutText };
  }

  function summary(entry, res) {
    const { rec, copied, found, detected } = res;
    const box = el('div', 'qi-summary');
    box.appendChild(el('p', '', '"' + rec.name + '" is ready: ' + rec.loader + ' ' + rec.version +
      (detected ? ' (detected from your mods)' : '') + ', ' + rec.ram + ' GB.'));
    box.appendChild(el('p', '', found.known + ' of ' + found.total + ' mods and packs were recognized on Modrinth (they show up in ' +
      'Installed and can be updated). ' + found.local + ' are kept as local files.'));
    box.appendChild(el('p', '', 'Copied ' + copied + ' folders and files. Mod settings, game options and key bindings came along. ' +
      'Your original ' + str(entry.launcher) + ' files were not changed.'));
    if (res.leftOut) box.appendChild(el('p', 'qi-left-out', res.leftOut + '.'));
    sheet('Import finished', box, [
      { label: 'Close' },
      { label: 'Check dependencies', fn: () => {
        setTimeout(() => qmAudit(rec), 50);
      } },
      { label: 'Open the instance', primary: true, fn: () => {
        selectedId = rec.id;
        render();
        go('detail');
      } },
    ]);
  }

  function card(entry) {
    const known = !!(entry.mc && entry.loader);
    const box = el('div', 'qi-card');
    const top = el('div', 'qi-top');
    const about = el('div', 'qi-about');
    const title = el('div', 'qi-name', str(entry.name));
    title.title = str(entry.path);
    about.appendChild(title);
    top.appendChild(about);
    box.appendChild(top);
    let line = known ? entry.loader + ' ' + entry.mc : 'Version and loader: detected from your mods';
    if (known && entry.loaderVersion && entry.loader !== 'Vanilla') line += ' (loader ' + str(entry.loaderVersion) + ')';
    line += ' · ' + (Number(entry.mods) || 0) + ' mods · ' + (Number(entry.saves) || 0) + ' worlds · ' +
      (Number(entry.resourcepacks) || 0) + ' resource packs';
    if (Number(entry.ram)) line += ' · ' + Number(entry.ram) + ' GB';
    if (typeof entry.lastUsed === 'string' && entry.lastUsed && !entry.lastUsed.startsWith('1970')) {
      const d = dateText(Date.parse(entry.lastUsed));
      if (d) line += ' · last used ' + d;
    }
    about.appendChild(el('div', 'muted small qi-line', line));
    // A game folder chosen outside the player's home is named, so nothing is copied from an
    // unexpected place unseen.
    if (entry.outsideHome) about.appendChild(el('div', 'muted small qi-path', 'Folder: ' + str(entry.path)));

    const controls = el('div', 'qi-controls');
    const verSel = el('select', 'qi-version');
    const loadSel = el('select', 'qi-loader');
    const addOpt = (sel, value, label) => {
      const o = el('option', '', label);
      o.value = value;
      sel.appendChild(o);
    };
    addOpt(verSel, '', 'Detect version');
    for (const v of VERSIONS) addOpt(verSel, v, v);
    if (entry.mc && !VERSIONS.includes(entry.mc)) addOpt(verSel, str(entry.mc), str(entry.mc));
    verSel.value = str(entry.mc);
    addOpt(loadSel, '', 'Detect loader');
    for (const l of LOADER_CHOICES) addOpt(loadSel, l, l);
    loadSel.value = LOADER_CHOICES.includes(entry.loader) ? entry.loader : '';
    verSel.hidden = known;
    loadSel.hidden = known;
    const go_ = el('button', 'btn primary qi-import', 'Import');
    controls.append(verSel, loadSel, go_);
    top.appendChild(controls);

    // Chips: the keys that are on, those on from the start first (table order), later ones after.
    const on = PARTS.filter(([k, , dflt]) => dflt && !(k === 'saves' && Number(entry.saves) > 8)).map(([k]) => k);
    const chips = el('div', 'chips qi-chips');
    const chipEls = {};
    const paint = () => {
      for (const [k, c] of Object.entries(chipEls)) c.classList.toggle('on', on.includes(k));
    };
    const switchOn = (k) => {
      if (!on.includes(k)) on.push(k);
      paint();
    };
    for (const [k, label] of PARTS) {
      const c = el('button', 'chip', label);
      c.dataset.part = k;
      c.addEventListener('click', () => {
        const i = on.indexOf(k);
        if (i >= 0) on.splice(i, 1);
        else on.push(k);
        paint();
      });
      chipEls[k] = c;
      chips.appendChild(c);
    }
    paint();
    box.appendChild(chips);

    // The world picker, filled the first time it opens.
    let picker = null;
    let chosen = null;
    let filled = false;
    const openPicker = async () => {
      picker.hidden = false;
      if (filled) return;
      filled = true;
      picker.replaceChildren(el('div', 'muted small', 'Measuring the worlds...'));
      let worlds;
      try {
        worlds = await invoke('list_source_worlds', { src: str(entry.path) });
      } catch (e) {
        filled = false;
        picker.replaceChildren(el('div', 'err', errText(e)));
        return;
      }
      worlds = Array.isArray(worlds) ? worlds.filter((w) => w && typeof w.name === 'string') : [];
      chosen = new Set(worlds.slice(0, 5).map((w) => w.name));
      switchOn('saves');
      const sum = el('span', 'muted small qi-wsum');
      const boxes = [];
      const update = () => {
        const size = worlds.filter((w) => chosen.has(w.name)).reduce((a, w) => a + (Number(w.size) || 0), 0);
        sum.textContent = chosen.size + ' of ' + worlds.length + ' worlds · ' + sizeText(size);
      };
      const setAll = (yes) => {
        chosen = new Set(yes ? worlds.map((w) => w.name) : []);
        for (const b of boxes) b.checked = yes;
        switchOn('saves');
        update();
      };
      const bar = el('div', 'qi-wbar');
      const all = el('button', 'btn', 'All');
      const none = el('button', 'btn', 'None');
      all.addEventListener('click', () => setAll(true));
      none.addEventListener('click', () => setAll(false));
      bar.append(all, none, sum);
      const list = el('div', 'qi-worlds');
      for (const w of worlds) {
        const row = el('label', 'qi-world');
        const cb = el('input');
        cb.type = 'checkbox';
        cb.checked = chosen.has(w.name);
        cb.addEventListener('change', () => {
          if (cb.checked) chosen.add(w.name);
          else chosen.delete(w.name);
          switchOn('saves');
          update();
        });
        boxes.push(cb);
        row.append(cb, ' ', qmOwnText(w.name), '  (' + sizeText(w.size) + ', ' + dateText((Number(w.modified) || 0) * 1000) + ')');
        list.appendChild(row);
      }
      picker.replaceChildren(bar, list);
      update();
    };
    if (Number(entry.saves) > 0) {
      const pick = el('button', 'btn qi-pick', 'Choose worlds...');
      picker = el('div', 'qi-picker');
      picker.hidden = true;
      pick.addEventListener('click', () => {
        if (picker.hidden) openPicker();
        else picker.hidden = true;
      });
      chips.appendChild(pick);
      box.appendChild(picker);
    }

    Promise.resolve(invoke('source_sizes', { src: str(entry.path) })).then((sizes) => {
      if (!sizes || typeof sizes !== 'object') return;
      for (const [k, label] of PARTS) {
        if (!['mods', 'config', 'saves', 'resourcepacks', 'shaderpacks', 'screenshots'].includes(k)) continue;
        const n = Number(sizes[k]) || 0;
        if (n > 0) chipEls[k].textContent = label + ' (' + sizeText(n) + ')';
      }
    }).catch(() => {});

    const status = el('div', 'muted small qi-status');
    box.appendChild(status);

    go_.addEventListener('click', async () => {
      if (!on.length) return toast('Choose something to copy');
      if (on.includes('saves') && !filled && Number(entry.saves) > 8) {
        toast('This folder has many worlds. Choose which ones to copy first');
        if (picker && picker.hidden) openPicker();
        return;
      }
      go_.disabled = true;
      go_.textContent = 'Working...';
      progressLine = status;
      const say = (t) => {
        status.textContent = t;
      };
      try {
        const res = await importEntry(entry, { parts: [...on], worlds: chosen ? [...chosen] : null, version: verSel.value,
          loader: loadSel.value }, say);
        if (!res) {
          go_.disabled = false;
          go_.textContent = 'Import';
          status.textContent = '';
        } else {
          go_.textContent = 'Imported';
          status.textContent = 'Done.';
          summary(entry, res);
        }
      } catch (e) {
        toast(errText(e));
        go_.disabled = false;
        go_.textContent = 'Import';
        status.textContent = errText(e);
      } finally {
        progressLine = null;
      }
    });
    return box;
  }

  async function open() {
    const body = el('div', 'qi-dialog');
    body.appendChild(el('p', 'qi-lead', 'Quillmora looks for Prism Launcher, PolyMC, MultiMC, CurseForge, ATLauncher, the Modrinth App, ' +
      'GDLauncher and the official Minecraft launcher (Lunar Client plays in the Minecraft folder, so it is covered by the official ' +
      'profiles). It copies your settings, mods and their settings, worlds and packs. Your originals are never changed.'));
    body.appendChild(el('p', 'muted small', 'Lunar Client\'s own mod settings (Keystrokes, CPS and so on) have no Fabric version, ' +
      'so they cannot be copied.'));
    const list = el('div', 'qi-list', 'Searching...');
    body.appendChild(list);
    sheet('Import from other launchers', body);
    let entries;
    try {
      entries = await invoke('scan_launchers');
    } catch (e) {
      list.textContent = errText(e);
      return;
    }
    list.replaceChildren();
    entries = Array.isArray(entries) ? entries.filter((e) => e && typeof e === 'object') : [];
    if (!entries.length) {
      list.appendChild(el('div', 'muted', 'No supported launchers were found on this computer.'));
      return;
    }
    let prev = null;
    for (const entry of entries) {
      if (entry.launcher !== prev) {
        const n = entries.filter((x) => x.launcher === entry.launcher).length;
        list.appendChild(el('h4', 'qi-head', str(entry.launcher) + ' (' + n + ')'));
        prev = entry.launcher;
      }
      list.appendChild(card(entry));
    }
  }

  // The official .minecraft folder: version and loader from its version folders.
  function deriveOfficial(scan) {
    const ids = Array.isArray(scan.versions) ? scan.versions.filter((v) => typeof v === 'string') : [];
    const plain = /^\d+\.\d+(\.\d+)?$/;
    let loader = 'Vanilla';
    let version = null;
    for (const id of ids) {
      let m = /^fabric-loader-[\d.]+-(\d+\.\d+(?:\.\d+)?)$/.exec(id);
      if (m) {
        [version, loader] = [m[1], 'Fabric'];
        break;
      }
      m = /^quilt-loader-[\d.]+-(\d+\.\d+(?:\.\d+)?)$/.exec(id);
      if (m) {
        [version, loader] = [m[1], 'Quilt'];
        break;
      }
      m = /^(\d+\.\d+(?:\.\d+)?)-forge-/.exec(id);
      if (m) {
        [version, loader] = [m[1], 'Forge'];
        break;
      }
      if (/neoforge/i.test(id)) loader = 'NeoForge';
    }
    if (!version) {
      const nums = (v) => {
        const p = v.split('.').map(Number);
        return [p[0], p[1], p[2] || 0];
      };
      const higher = (a, b) => {
        const x = nums(a);
        const y = nums(b);
        for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] > y[i];
        return false;
      };
      for (const id of ids) if (plain.test(id) && (!version || higher(id, version))) version = id;
      if (!version) version = VERSIONS[0] || '1.21.1';
    }
    if (Number(scan.mods) && loader === 'Vanilla') loader = 'Fabric';
    return { version, loader };
  }

  async function importMinecraft() {
    let scan;
    try {
      scan = await invoke('scan_minecraft');
    } catch (e) {
      return toast(errText(e));
    }
    if (!scan || !scan.found) {
      return toast(qmOsText('The official Minecraft folder (%APPDATA%\\.minecraft) was not found',
        'The official Minecraft folder (.minecraft in $APPDATA, else in ~/.config) was not found'));
    }
    const { version, loader } = deriveOfficial(scan);
    const parts = [];
    const lines = [];
    for (const [k, label] of [['mods', 'mods'], ['saves', 'worlds'], ['resourcepacks', 'resource packs'],
      ['shaderpacks', 'shader packs'], ['screenshots', 'screenshots']]) {
      const n = Number(scan[k]) || 0;
      if (n) {
        parts.push(k);
        lines.push(n + ' ' + label);
      }
    }
    if (scan.options) {
      parts.push('options');
      lines.push('your game options');
    }
    if (scan.servers) {
      parts.push('servers');
      lines.push('your server list');
    }
    const yes = await confirmBox({ title: 'Import from the official launcher?', ok: 'Import',
      text: 'A new ' + loader + ' ' + version + ' instance is created with a copy of: ' + (lines.length ? lines.join(', ') : 'nothing yet') +
        '. Your original .minecraft folder is not changed. Mods are copied as files (they are not listed in "Installed" until you ' +
        'reinstall them from Modrinth).' });
    if (!yes) return;
    const rec = { id: uid(), name: uniqueName('Minecraft import'), version, loader, ram: 4, args: '', fav: false,
      hue: HUES[Math.floor(Math.random() * HUES.length)], mods: [], pending: [], last: null, playtime: 0, created: Date.now() };
    instances.push(rec);
    selectedId = rec.id;
    persist();
    render();
    toast('Copying files...');
    leftOutText = '';
    try {
      const n = await invoke('import_minecraft', { instanceId: rec.id, parts });
      toast('Imported ' + rec.name + ' (' + n + ' folders and files)' + (leftOutText ? '. ' + leftOutText : ''));
      go('instances');
    } catch (e) {
      dropRecord(rec);
      toast(errText(e));
    }
  }

  window.qmImportLaunchers = open;
  window.importMinecraft = importMinecraft;

  const prevPal = __palExtra;
  __palExtra = () => [
    ...prevPal().filter((x) => x && x.label !== 'Import from the official Minecraft launcher' &&
      x.label !== 'Import instances from other launchers'),
    { label: 'Import instances from other launchers', hint: 'import', run: open },
  ];
});
