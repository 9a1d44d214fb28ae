// The in-game client's settings, edited from the launcher while the game is closed: modules on
// and off, their settings, and profiles, written back whole into the client's own file.
qmSafe('client settings', () => {
  const MAX_PROFILES = 5;

  window.qmClientSettingsReady = (inst) => {
    if (!inst || !qmIsFabric(inst)) return false;
    if (!qmMasterServes(inst.version) && !qmLegacyVariant(inst)) return false;
    return qmModsOf(inst).some((m) => typeof m.file === 'string' && m.file.startsWith('quillmora-master') && !m.file.endsWith('.disabled'));
  };

  const isObj = (v) => v && typeof v === 'object' && !Array.isArray(v);
  // Maps keyed by names from the file or the player (profiles, module ids) have no prototype, so
  // that any name, "__proto__" and "constructor" included, is a plain key.
  const dict = (o) => {
    const d = Object.create(null);
    if (isObj(o)) for (const [k, v] of Object.entries(o)) d[k] = v;
    return d;
  };
  const copyMap = (m) => dict(JSON.parse(JSON.stringify(m)));

  window.qmClientSettings = async (inst) => {
    if (!qmClientSettingsReady(inst)) {
      return toast('This instance has no Quillmora client yet. Use "Add Quillmora client" in its 3 dots menu first');
    }
    const master = qmMasterServes(inst.version);
    const file = master ? 'quillmoramaster.json' : 'quillmoramaster-legacy.json';
    const catFile = master ? 'quillmoramaster-catalog.json' : 'quillmoramaster-legacy-catalog.json';
    const key = master ? 'modules' : 'mods';
    let catText;
    let cfgText;
    try {
      catText = await invoke('read_client_file', { instanceId: inst.id, name: catFile });
      cfgText = await invoke('read_client_file', { instanceId: inst.id, name: file });
    } catch (e) {
      return toast('Could not read the client settings: ' + errText(e));
    }
    if (catText === null || catText === undefined) return toast('Start the game once so the client can list its modules, then open this again');
    let catalog;
    let cfg;
    try {
      catalog = JSON.parse(catText);
      cfg = cfgText === null || cfgText === undefined ? {} : JSON.parse(cfgText);
      if (!isObj(catalog) || !Array.isArray(catalog.modules) || !isObj(cfg)) throw new Error('shape');
    } catch (e) {
      return toast('The client settings file is not readable');
    }
    const mods = catalog.modules.filter((m) => isObj(m) && typeof m.id === 'string');
    cfg[key] = dict(cfg[key]);
    cfg.profiles = dict(cfg.profiles);
    for (const n of Object.keys(cfg.profiles)) if (isObj(cfg.profiles[n])) cfg.profiles[n] = dict(cfg.profiles[n]);
    if (typeof cfg.profile !== 'string' || !cfg.profile.trim()) cfg.profile = 'Default';
    if (!isObj(cfg.globals)) cfg.globals = {};

    const box = el('div', 'qm-cs');
    const note = el('div', 'qm-cs-note', 'The game is running: close it to change these settings');
    note.hidden = !running.has(inst.id);
    box.appendChild(note);
    const status = el('span', 'qm-cs-status');

    // Saving: 350 ms after the last change, the whole object as it was read. Writes run as tasks
    // and go one after the other, so an older text never lands after a newer one.
    let timer = null;
    let writing = Promise.resolve();
    let queued = 0;
    const save = () => {
      if (running.has(inst.id)) {
        status.textContent = 'The game is running: close it to change these settings';
        return;
      }
      status.textContent = 'Saving...';
      clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        if (running.has(inst.id)) {
          status.textContent = 'The game is running: close it to change these settings';
          return;
        }
        const text = JSON.stringify(cfg, null, 1);
        queued++;
        writing = writing
          .then(() => invoke('write_client_file', { instanceId: inst.id, name: file, text }))
          .then(() => {
            if (queued === 1 && !timer) status.textContent = 'Saved';
          }, (e) => {
            status.textContent = 'Could not save: ' + errText(e);
          })
          .finally(() => queued--);
      }, 350);
    };
    // Every change goes through here: refused (and undone by a repaint) while the game runs.
    const change = (fn) => {
      if (running.has(inst.id)) {
        toast('The game is running: close it first');
        note.hidden = false;
        paint();
        return false;
      }
      fn();
      save();
      return true;
    };
    const stateOf = (m, create) => {
      let s = cfg[key][m.id];
      if (!isObj(s) && create) {
        s = { enabled: m.def === true, opts: Object.create(null) };
        cfg[key][m.id] = s;
      }
      return isObj(s) ? s : null;
    };
    const isOn = (m) => {
      const s = stateOf(m, false);
      return s ? s.enabled === true : m.def === true;
    };
    const valueOf = (m, st) => {
      const s = stateOf(m, false);
      const opts = s && isObj(s.opts) ? s.opts : null;
      return opts && typeof opts[st.key] === 'number' ? opts[st.key] : Number(st.def) || 0;
    };
    const setValue = (m, st, v) => {
      const s = stateOf(m, true);
      // A setting key from the catalog is a plain key here too ("__proto__" included).
      if (!isObj(s.opts)) s.opts = Object.create(null);
      else if (Object.getPrototypeOf(s.opts) !== null) s.opts = dict(s.opts);
      s.opts[st.key] = v;
    };
    // A profile's missing modules get their default (the 1.21 client starts HUD modules off).
    const fillProfile = (map) => {
      for (const m of mods) {
        if (isObj(map[m.id])) continue;
        map[m.id] = { enabled: master ? m.def === true : m.def === true && m.hud !== true };
      }
    };
    const names = () => [cfg.profile, ...Object.keys(cfg.profiles)];
    const switchTo = (name) => {
      if (name === cfg.profile || !isObj(cfg.profiles[name])) return;
      const next = cfg.profiles[name];
      const stored = Object.create(null);
      for (const [n, map] of Object.entries(cfg.profiles)) if (n !== name) stored[n] = map;
      stored[cfg.profile] = copyMap(cfg[key]);
      cfg.profiles = stored;
      cfg[key] = next;
      cfg.profile = name;
      fillProfile(cfg[key]);
    };

    // Profile row.
    const prof = el('div', 'qm-cs-prof');
    const profNames = el('span', 'qm-cs-chips');
    const addBtn = el('button', 'btn', '+ New');
    addBtn.title = 'A new profile that starts as a copy of this one';
    const delBtn = el('button', 'btn', 'Delete');
    const nameIn = document.createElement('input');
    nameIn.type = 'text';
    nameIn.maxLength = 20;
    nameIn.className = 'qm-cs-name';
    nameIn.dataset.notr = '';
    const renBtn = el('button', 'btn', 'Rename');
    prof.append(el('b', '', 'Profile:'), profNames, addBtn, delBtn, nameIn, renBtn);
    box.appendChild(prof);
    addBtn.addEventListener('click', () => {
      if (names().length >= MAX_PROFILES) return toast('Up to 5 profiles');
      change(() => {
        const taken = names();
        let n = taken.length + 1;
        while (taken.includes('Profile ' + n)) n++;
        cfg.profiles[cfg.profile] = copyMap(cfg[key]);
        cfg.profile = 'Profile ' + n;
      });
      paint();
    });
    delBtn.addEventListener('click', () => {
      const all = names();
      if (all.length <= 1) return toast('Cannot delete the last profile');
      change(() => {
        const gone = cfg.profile;
        switchTo(all[1]);
        delete cfg.profiles[gone];
      });
      paint();
    });
    renBtn.addEventListener('click', () => {
      const n = nameIn.value.trim();
      if (!n || n.length > 20 || names().includes(n)) return toast('Pick another name');
      change(() => (cfg.profile = n));
      paint();
    });

    // Filters.
    const filt = el('div', 'qm-cs-filters');
    const search = document.createElement('input');
    search.type = 'search';
    search.placeholder = 'Search modules...';
    const catSel = document.createElement('select');
    const cats = [];
    for (const m of mods) if (typeof m.cat === 'string' && !cats.includes(m.cat)) cats.push(m.cat);
    for (const [v, label] of [['', 'All'], ...cats.map((c) => [c, c])]) {
      const o = el('option', '', label);
      o.value = v;
      catSel.appendChild(o);
    }
    const onSel = document.createElement('select');
    for (const [v, label] of [['all', 'All'], ['on', 'Only on'], ['off', 'Only off']]) {
      const o = el('option', '', label);
      o.value = v;
      onSel.appendChild(o);
    }
    filt.append(search, catSel, onSel);
    box.appendChild(filt);
    const list = el('div', 'qm-cs-list');
    box.appendChild(list);
    const foot = el('div', 'qm-cs-foot');
    foot.append(el('small', '', 'The same settings as the Right Shift menu in the game, for this instance. Every instance has its own.'), status);
    box.appendChild(foot);

    const open = new Set();
    const settingRow = (m, st) => {
      const row = el('div', 'qm-cs-set');
      const label = el('span', 'qm-cs-label', String(st.label || st.key));
      label.dataset.notr = '';
      row.appendChild(label);
      const v = valueOf(m, st);
      if (st.bool === true) {
        const cb = document.createElement('input');
        cb.type = 'checkbox';
        cb.checked = v >= 0.5;
        cb.addEventListener('change', () => change(() => setValue(m, st, cb.checked ? 1 : 0)));
        row.appendChild(cb);
      } else {
        const r = document.createElement('input');
        r.type = 'range';
        r.min = String(st.min);
        r.max = String(st.max);
        r.step = String(st.step || 'any');
        r.value = String(v);
        const out = el('output', '', String(Math.round(v * 100) / 100));
        r.addEventListener('input', () => {
          if (!change(() => setValue(m, st, Number(r.value)))) return;
          out.textContent = String(Math.round(Number(r.value) * 100) / 100);
        });
        row.append(r, out);
      }
      return row;
    };
    function paint() {
      profNames.replaceChildren();
      for (const n of names()) {
        const chip = el('button', 'chip' + (n === cfg.profile ? ' on' : ''), n);
        chip.dataset.notr = '';
        chip.addEventListener('click', () => {
          if (n === cfg.profile) return;
          change(() => switchTo(n));
          paint();
        });
        profNames.appendChild(chip);
      }
      nameIn.value = cfg.profile;
      const q = search.value.trim().toLowerCase();
      const shown = mods.filter((m) => {
        if (catSel.value && m.cat !== catSel.value) return false;
        if (onSel.value === 'on' && !isOn(m)) return false;
        if (onSel.value === 'off' && isOn(m)) return false;
        return !q || String(m.name || '').toLowerCase().includes(q) || String(m.desc || '').toLowerCase().includes(q);
      });
      list.replaceChildren();
      if (!shown.length) list.appendChild(el('div', 'qm-cs-empty', 'No modules match'));
      for (const m of shown) {
        const row = el('div', 'qm-cs-mod');
        row.dataset.id = m.id;
        const head = el('div', 'qm-cs-head');
        const cb = document.createElement('input');
        cb.type = 'checkbox';
        cb.checked = isOn(m);
        cb.addEventListener('change', () => {
          if (!change(() => (stateOf(m, true).enabled = cb.checked))) return;
          if (onSel.value !== 'all') paint();
        });
        const text = el('div', 'qm-cs-text');
        const title = el('div', 'qm-cs-title');
        // Module names, descriptions and setting labels are the client's own (English) texts.
        const name = el('b', '', String(m.name || m.id));
        name.dataset.notr = '';
        const desc = el('small', '', String(m.desc || ''));
        desc.dataset.notr = '';
        title.append(name, el('span', 'qm-cs-cat', ' - ' + String(m.cat || '')));
        text.append(title, desc);
        head.append(cb, text);
        const settings = Array.isArray(m.settings) ? m.settings.filter((s) => isObj(s) && typeof s.key === 'string') : [];
        if (settings.length) {
          const b = el('button', 'btn small', open.has(m.id) ? 'Hide settings' : 'Settings');
          b.addEventListener('click', () => {
            if (open.has(m.id)) open.delete(m.id);
            else open.add(m.id);
            paint();
          });
          head.appendChild(b);
        }
        row.appendChild(head);
        if (open.has(m.id)) {
          const body = el('div', 'qm-cs-settings');
          for (const st of settings) body.appendChild(settingRow(m, st));
          row.appendChild(body);
        }
        list.appendChild(row);
      }
    }
    search.addEventListener('input', paint);
    catSel.addEventListener('change', paint);
    onSel.addEventListener('change', paint);
    paint();
    const title = 'Quillmora client settings: ' + (inst.name || inst.id);
    sheet(title, box, [{ label: 'Close', primary: true }]);
  };

  const prevPal = __palExtra;
  __palExtra = () => [...prevPal(),
    { label: 'Quillmora client settings of the selected instance', hint: 'quillmora', run: () => qmClientSettings(current()) }];
});
