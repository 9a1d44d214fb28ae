// Instance shortcuts: the "Create a shortcut" dialog, the icons drawn for shortcuts, keeping the
// icons in step with instance pictures, and the shortcut manager.
qmSafe('shortcuts manager', () => {
  const accountList = () => accounts;
  const serverList = () => qmServerList();
  const skinUrl = () => qmSkinRecord().skin;
  const instById = byId;

  const loadImage = (src) =>
    new Promise((resolve) => {
      if (!src) return resolve(null);
      const img = new Image();
      img.onload = () => resolve(img);
      img.onerror = () => resolve(null);
      img.src = src;
    });

  // Draws the shortcut icon of `inst` with `kind` ("logo", "head", "image", or "logoPlain": the
  // product logo alone, stretched over the canvas and turned by the instance's hue) on a size x
  // size canvas.
  async function drawIcon(canvas, size, inst, kind, ownImage, rounded = true) {
    canvas.width = size;
    canvas.height = size;
    const g = canvas.getContext('2d');
    g.clearRect(0, 0, size, size);
    g.save();
    if (rounded) {
      const r = size * 0.22;
      g.beginPath();
      g.moveTo(r, 0);
      g.arcTo(size, 0, size, size, r);
      g.arcTo(size, size, 0, size, r);
      g.arcTo(0, size, 0, 0, r);
      g.arcTo(0, 0, size, 0, r);
      g.closePath();
      g.clip();
    }
    if (kind === 'head') {
      const skin = await loadImage(skinUrl() || 'assets/logo.svg');
      if (skin) {
        g.imageSmoothingEnabled = false;
        g.drawImage(skin, 8, 8, 8, 8, 0, 0, size, size);
        if (!rounded && skin.naturalHeight >= 64) {
          const e = (6 * size) / 256;
          g.drawImage(skin, 40, 8, 8, 8, -e, -e, size + 2 * e, size + 2 * e);
        } else g.drawImage(skin, 40, 8, 8, 8, 0, 0, size, size);
      }
    } else if (kind === 'logoPlain') {
      const logo = await loadImage('assets/logo.svg');
      if (logo) {
        g.filter = 'hue-rotate(' + (Number(inst && inst.hue) || 0) + 'deg)';
        g.drawImage(logo, 0, 0, size, size);
        g.filter = 'none';
      }
    } else if (kind === 'image' && ownImage) {
      const s = Math.min(ownImage.naturalWidth, ownImage.naturalHeight);
      g.drawImage(ownImage, (ownImage.naturalWidth - s) / 2, (ownImage.naturalHeight - s) / 2, s, s, 0, 0, size, size);
    } else {
      const pic = inst && inst.img ? await loadImage(inst.img) : null;
      if (pic) g.drawImage(pic, 0, 0, size, size);
      else {
        const grad = g.createLinearGradient(0, 0, size, size);
        grad.addColorStop(0, '#1b1b26');
        grad.addColorStop(1, '#0d0d14');
        g.fillStyle = grad;
        g.fillRect(0, 0, size, size);
        const logo = await loadImage('assets/logo.svg');
        if (logo) {
          g.filter = 'hue-rotate(' + (Number(inst && inst.hue) || 0) + 'deg)';
          g.drawImage(logo, size * 0.1, size * 0.1, size * 0.8, size * 0.8);
          g.filter = 'none';
        }
      }
    }
    g.restore();
  }
  window.drawIcon = drawIcon;
  const pngB64 = (canvas) => canvas.toDataURL('image/png').split(',')[1] || '';

  // --- The dialog ---------------------------------------------------------------------------
  const modal = el('div', 'modal');
  modal.id = 'scModal';
  modal.hidden = true;
  modal.innerHTML = `<div class="box sc-box">
    <h3>Create a shortcut</h3>
    <p class="muted">Starts the game straight from your desktop or taskbar - the launcher window does not open. It can even join a server for you.</p>
    <label>Instance<select id="scInst"></select></label>
    <label>Shortcut name<input type="text" id="scName" maxlength="40" autocomplete="off" spellcheck="false"></label>
    <label>Open a server directly<select id="scServer"></select></label>
    <label id="scAddrRow" hidden>Server address<input type="text" id="scAddr" maxlength="100" placeholder="play.example.net" autocomplete="off" spellcheck="false"></label>
    <p class="err" id="scAddrErr"></p>
    <label>Signs in as<select id="scAccount"></select></label>
    <div class="sc-icons"><canvas id="scPreview" width="64" height="64"></canvas>
      <div class="chips"><button class="chip on" data-kind="logo">Instance icon</button><button class="chip" data-kind="head">My head</button><button class="chip" data-kind="image">My own image...</button></div>
      <input type="file" id="scFile" accept="image/*" hidden></div>
    <label class="tick"><input type="checkbox" id="scDesk" checked> Desktop shortcut</label>
    <label class="tick"><input type="checkbox" id="scStart" checked> ${esc(qmOsText('Start menu shortcut (searchable in Windows)', 'Applications menu entry (searchable in the menu)'))}</label>
    <div class="actions"><button class="btn" id="scClose">Close</button><button class="btn primary" id="scCreate">Create</button></div>
  </div>`;
  document.body.appendChild(modal);
  let inst = null;
  let kind = 'logo';
  let own = null;
  let nameEdited = false;

  const close = () => (modal.hidden = true);
  modal.addEventListener('click', (e) => {
    if (e.target === modal) close();
  });
  $('#scClose').addEventListener('click', close);

  const chosenAddress = () => {
    const v = $('#scServer').value;
    if (v === '__typed') return qmServerAddress($('#scAddr').value);
    return v;
  };
  function followName() {
    if (nameEdited) return;
    let n = (inst && inst.name) || 'Quillmora';
    const v = $('#scServer').value;
    if (v === '__typed') {
      if ($('#scAddr').value.trim()) n += ' - ' + $('#scAddr').value.trim();
    } else if (v) {
      const s = serverList().find((x) => x.addr === v);
      n += ' - ' + ((s && s.name) || v);
    }
    $('#scName').value = n.slice(0, 40);
  }
  const preview = () => drawIcon($('#scPreview'), 64, inst, kind, own);

  function fillSelects(address) {
    const instSel = $('#scInst');
    instSel.replaceChildren();
    for (const r of instances) {
      const o = el('option', '', String(r.name ?? '') + ' (' + String(r.loader ?? '') + ' ' + String(r.version ?? '') + ')');
      o.value = r.id;
      instSel.appendChild(o);
    }
    instSel.value = inst.id;
    const srv = $('#scServer');
    srv.replaceChildren();
    const add = (value, label) => {
      const o = el('option', '', label);
      o.value = value;
      srv.appendChild(o);
    };
    add('', 'No server - just open the game');
    for (const s of serverList()) add(s.addr, s.name + ' (' + s.addr + ')');
    add('__typed', 'Type an address...');
    $('#scAddr').value = '';
    srv.value = '';
    if (address) {
      if (serverList().some((s) => s.addr === address)) srv.value = address;
      else {
        srv.value = '__typed';
        $('#scAddr').value = address;
      }
    }
    $('#scAddrRow').hidden = srv.value !== '__typed';
    const acc = $('#scAccount');
    acc.replaceChildren();
    const none = el('option', '', 'The account selected in the launcher');
    none.value = '';
    acc.appendChild(none);
    for (const a of accountList()) {
      if (!a || typeof a !== 'object') continue;
      const o = el('option', '', String(a.name ?? '') + (a.type === 'microsoft' ? ' (Microsoft)' : ''));
      o.value = String(a.id ?? '');
      acc.appendChild(o);
    }
    acc.value = '';
  }

  window.openShortcutModal = (given, address) => {
    if (!Array.isArray(instances) || !instances.length) return toast('Create an instance first');
    inst = (given && instById(given.id)) || current() || instances[0];
    kind = 'logo';
    own = null;
    nameEdited = false;
    for (const c of $$('.sc-icons .chip', modal)) c.classList.toggle('on', c.dataset.kind === 'logo');
    $('#scAddrErr').textContent = '';
    $('#scCreate').disabled = false;
    fillSelects(address || null);
    followName();
    preview();
    modal.hidden = false;
  };
  window.createShortcut = (r, address) => openShortcutModal(r, address);

  $('#scInst').addEventListener('change', () => {
    inst = instById($('#scInst').value) || inst;
    followName();
    preview();
  });
  $('#scName').addEventListener('input', () => (nameEdited = true));
  $('#scServer').addEventListener('change', () => {
    $('#scAddrRow').hidden = $('#scServer').value !== '__typed';
    followName();
  });
  $('#scAddr').addEventListener('input', followName);
  for (const c of $$('.sc-icons .chip', modal)) {
    c.addEventListener('click', () => {
      if (c.dataset.kind === 'image') return $('#scFile').click();
      kind = c.dataset.kind;
      for (const x of $$('.sc-icons .chip', modal)) x.classList.toggle('on', x === c);
      preview();
    });
  }
  $('#scFile').addEventListener('change', async () => {
    const f = $('#scFile').files[0];
    $('#scFile').value = '';
    if (!f) return;
    const url = URL.createObjectURL(f);
    const img = await loadImage(url);
    if (!img) return toast('Could not read that image');
    own = img;
    kind = 'image';
    for (const x of $$('.sc-icons .chip', modal)) x.classList.toggle('on', x.dataset.kind === 'image');
    preview();
  });

  $('#scCreate').addEventListener('click', async () => {
    const desktop = $('#scDesk').checked;
    const startMenu = $('#scStart').checked;
    if (!desktop && !startMenu) return toast('Pick at least one place');
    const address = chosenAddress();
    if (address && !qmServerAddressOk(address)) {
      $('#scAddrErr').textContent = 'Enter an address like play.example.net or 1.2.3.4:25565';
      return;
    }
    $('#scAddrErr').textContent = '';
    const btn = $('#scCreate');
    btn.disabled = true;
    try {
      const canvas = document.createElement('canvas');
      await drawIcon(canvas, 256, inst, kind, own);
      inst.scIcon = kind;
      persist();
      const name = $('#scName').value.trim() || String(inst.name || '');
      const account = $('#scAccount').value || null;
      const paths = await invoke('create_shortcut', {
        instanceId: inst.id, name, iconPng: pngB64(canvas), desktop, startMenu, join: address || null, account,
      });
      close();
      const body = el('div');
      body.appendChild(el('p', '', 'Created! It opens ' + String(inst.name || '') + (address ? ' and joins ' + address : '') + ' directly.'));
      body.appendChild(el('p', 'muted', qmOsText('To pin it: right-click it, "Show more options", "Pin to taskbar", or drag it onto the taskbar.',
        'To pin it: find it in the applications menu and add it to your dock or panel (right-click it, or drag it there).')));
      const actions = [{ label: 'Close', primary: true }];
      if (Array.isArray(paths) && paths.length) {
        actions.unshift({
          label: 'Show in folder',
          fn: async () => {
            try {
              await invoke('manage_shortcut', { path: paths[0], action: 'reveal', arg: '' });
            } catch (e) {
              toast(errText(e));
            }
            return true;
          },
        });
      }
      sheet('Shortcut created', body, actions);
    } catch (e) {
      toast(errText(e));
      btn.disabled = false;
    }
  });

  // --- Icons in step with instance pictures -------------------------------------------------
  window.syncShortcutIcon = async (r) => {
    if (!r || (r.scIcon && r.scIcon !== 'logo')) return;
    const canvas = document.createElement('canvas');
    await drawIcon(canvas, 256, r, 'logo', null);
    const changed = await invoke('refresh_shortcut_icon', { instanceId: r.id, iconPng: pngB64(canvas) });
    r.scSynced = (r.img || '') + '|' + r.hue;
    persist();
    if (changed === true) {
      toast('Shortcut icon updated');
      uiLog('shortcut icon updated: ' + r.id);
    }
  };

  // --- The manager --------------------------------------------------------------------------
  const LAUNCH = /^--launch (\w+)(?: --join (\S+))?/;
  const ACCOUNT = /--account (\w+)/;

  function managerCard(rec, reload) {
    const args = String(rec.args || '');
    const m = args.match(LAUNCH);
    const id = m ? m[1] : '';
    const join = m && m[2] ? m[2] : '';
    const accM = args.match(ACCOUNT);
    const r = instById(id);
    const card = el('div', 'sc-card');
    if (r) card.appendChild(qmIcon(r));
    else {
      const box = el('span', 'inst-ico sc-gone');
      const img = document.createElement('img');
      img.src = 'assets/logo.svg';
      img.alt = '';
      box.appendChild(img);
      card.appendChild(box);
    }
    const main = el('div', 'sc-main');
    const name = document.createElement('input');
    name.type = 'text';
    name.className = 'sc-name';
    name.maxLength = 80;
    name.title = 'Press Enter to rename';
    name.value = String(rec.name ?? '');
    main.appendChild(name);
    main.appendChild(el('div', 'muted small', String(rec.where ?? '') + ' · ' + (r ? String(r.name ?? '') : 'the instance was deleted') + (join ? ' · joins ' + join : '')));
    const accRow = el('div', 'sc-acc');
    accRow.appendChild(el('span', 'muted small', 'Signs in as'));
    const sel = document.createElement('select');
    const none = el('option', '', 'The selected account');
    none.value = '';
    sel.appendChild(none);
    for (const a of accountList()) {
      if (!a || typeof a !== 'object') continue;
      const o = el('option', '', String(a.name ?? '') + (a.type === 'microsoft' ? ' (Microsoft)' : ''));
      o.value = String(a.id ?? '');
      sel.appendChild(o);
    }
    const accId = accM ? accM[1] : '';
    sel.value = accountList().some((a) => a && a.id === accId) ? accId : '';
    accRow.appendChild(sel);
    main.appendChild(accRow);
    const pics = el('div', 'chips sc-pics');
    pics.hidden = true;
    main.appendChild(pics);
    card.appendChild(main);
    const btns = el('div', 'sc-btns');
    const bPic = el('button', 'btn', 'Picture...');
    const bShow = el('button', 'btn', 'Show');
    const bDel = el('button', 'btn danger', 'Delete');
    btns.append(bPic, bShow, bDel);
    card.appendChild(btns);

    let prevAcc = sel.value;
    sel.addEventListener('change', async () => {
      try {
        await invoke('manage_shortcut', { path: rec.path, action: 'account', arg: sel.value });
        rec.args = args.replace(/\s+--account\s+\w+/g, '') + (sel.value ? ' --account ' + sel.value : '');
        prevAcc = sel.value;
        const a = accountList().find((x) => x && x.id === sel.value);
        toast(sel.value ? 'This shortcut now signs in as ' + String((a && a.name) || sel.value) : 'This shortcut uses the selected account');
      } catch (e) {
        sel.value = prevAcc;
        toast(errText(e));
      }
    });
    const setPicture = async (k, image) => {
      try {
        const canvas = document.createElement('canvas');
        await drawIcon(canvas, 256, r || { hue: 0 }, k, image, false);
        await invoke('manage_shortcut', { path: rec.path, action: 'icon', arg: pngB64(canvas) });
        toast('Picture changed');
        pics.hidden = true;
      } catch (e) {
        toast(errText(e));
      }
    };
    bPic.addEventListener('click', () => {
      pics.hidden = !pics.hidden;
      if (pics.childElementCount) return;
      const file = document.createElement('input');
      file.type = 'file';
      file.accept = 'image/*';
      file.hidden = true;
      file.addEventListener('change', async () => {
        const f = file.files[0];
        file.value = '';
        if (!f) return;
        const img = await loadImage(URL.createObjectURL(f));
        if (!img) return toast('Could not read that image');
        setPicture('image', img);
      });
      const chip = (label, fn) => {
        const c = el('button', 'chip', label);
        c.addEventListener('click', fn);
        pics.appendChild(c);
      };
      chip('Instance icon', async () => {
        const pic = r && r.img ? await loadImage(r.img) : null;
        setPicture(pic ? 'image' : 'logoPlain', pic);
      });
      chip('Quillmora logo', () => setPicture('logoPlain', null));
      chip('My head', () => setPicture('head', null));
      chip('Choose a picture...', () => file.click());
      pics.appendChild(file);
    });
    bShow.addEventListener('click', async () => {
      try {
        await invoke('manage_shortcut', { path: rec.path, action: 'reveal', arg: '' });
      } catch (e) {
        toast(errText(e));
      }
    });
    bDel.addEventListener('click', async () => {
      const yes = await confirmBox({
        title: 'Delete this shortcut?',
        text: '"' + String(rec.name ?? '') + '" (' + String(rec.where ?? '') + ') is removed. The instance itself is not touched.',
        ok: 'Delete',
      });
      if (!yes) return;
      try {
        await invoke('manage_shortcut', { path: rec.path, action: 'delete', arg: '' });
        card.remove();
        toast('Shortcut deleted');
        reload(false);
      } catch (e) {
        toast(errText(e));
      }
    });
    name.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') name.blur();
    });
    name.addEventListener('change', async () => {
      const typed = name.value.trim();
      if (!typed || typed === rec.name) {
        name.value = String(rec.name ?? '');
        return;
      }
      try {
        const path = await invoke('manage_shortcut', { path: rec.path, action: 'rename', arg: typed });
        rec.path = path;
        rec.name = typed;
        toast('Renamed');
      } catch (e) {
        name.value = String(rec.name ?? '');
        toast(errText(e));
      }
    });
    return card;
  }

  window.qmShortcuts = () => {
    const body = el('div', 'sc-manager');
    const bar = el('div', 'sc-bar');
    const bNew = el('button', 'btn primary', 'New shortcut...');
    const bRefresh = el('button', 'btn', 'Refresh');
    const bAll = el('button', 'btn danger', 'Delete all');
    bar.append(bNew, bRefresh, bAll);
    body.appendChild(bar);
    body.appendChild(el('p', 'muted small', qmOsText('Changes to shortcuts pinned to the taskbar can need a moment, or a restart of Explorer, before the taskbar shows them.',
      'Changes to shortcuts pinned to the taskbar can need a moment before the taskbar shows them.')));
    const list = el('div', 'sc-list');
    body.appendChild(list);
    let records = [];

    async function load(showLoading = true) {
      if (showLoading) list.replaceChildren(el('p', 'muted', 'Looking for shortcuts...'));
      try {
        const got = await invoke('list_shortcuts');
        records = (Array.isArray(got) ? got : []).filter((x) => x && typeof x === 'object' && typeof x.path === 'string');
      } catch (e) {
        list.replaceChildren(el('p', 'err', errText(e)));
        bAll.hidden = true;
        return;
      }
      const key = (x) => {
        const m = String(x.args || '').match(LAUNCH);
        return (m ? m[1] : '') + String(x.name ?? '');
      };
      records.sort((a, b) => key(a).localeCompare(key(b)));
      list.replaceChildren();
      bAll.hidden = records.length === 0;
      if (!records.length) {
        list.appendChild(el('p', 'muted', 'No Quillmora shortcuts yet. Press "New shortcut..." or use the instance menu > Create shortcut.'));
        return;
      }
      for (const rec of records) list.appendChild(managerCard(rec, load));
    }
    bRefresh.addEventListener('click', () => load());
    bNew.addEventListener('click', () => {
      $('#sheet').hidden = true;
      openShortcutModal(current());
    });
    bAll.addEventListener('click', async () => {
      const n = records.length;
      const yes = await confirmBox({
        title: 'Delete all ' + n + ' shortcuts?',
        text: qmOsText('Every Quillmora shortcut on your desktop, Start menu and taskbar is removed. Your instances are not touched.',
          'Every Quillmora shortcut on your desktop, applications menu and taskbar is removed. Your instances are not touched.'),
        ok: 'Delete all',
      });
      if (!yes) return;
      let done = 0;
      for (const rec of records) {
        try {
          await invoke('manage_shortcut', { path: rec.path, action: 'delete', arg: '' });
          done++;
        } catch (e) {
          /* skipped: counted out */
        }
      }
      toast(done + ' shortcuts deleted');
      load();
    });
    sheet('Shortcuts', body, [{ label: 'Close', primary: true }]);
    $('#sheet').classList.add('sc-sheet');
    load();
  };

  // Where the manager opens from: the Instances page, the settings, the palette, the sidebar.
  const importBtn = $('#importLaunchers');
  if (importBtn) {
    const b = el('button', 'btn', 'Shortcuts');
    b.id = 'instShortcuts';
    b.title = 'See, rename, re-icon or delete every Quillmora shortcut';
    b.addEventListener('click', () => qmShortcuts());
    importBtn.after(b);
  }
  qmCard('Shortcuts', 'launcher', [
    ['b', 'manageShortcuts', 'Manage shortcuts', qmOsText('See every Quillmora shortcut on your desktop, Start menu and taskbar. Rename them, change their picture or delete them',
      'See every Quillmora shortcut on your desktop, applications menu and taskbar. Rename them, change their picture or delete them'), 'Open', () => qmShortcuts()],
  ]);
  const prevPal = __palExtra;
  __palExtra = () => [...prevPal(), { label: 'Manage shortcuts (rename, change picture, delete)', hint: 'shortcuts', run: () => qmShortcuts() }];
});

qmSafe('sidebar shortcuts button', () => {
  const nav = el('button', 'nav');
  nav.id = 'navShortcuts';
  nav.title = 'Manage all your shortcuts';
  nav.innerHTML = '<span class="ico">&#x2197;</span><span class="lbl">Shortcuts</span>';
  nav.addEventListener('click', () => qmShortcuts());
  const before = $('#sidebar [data-action="console"]') || $('#sidebar [data-page="accounts"]');
  if (before) before.parentNode.insertBefore(nav, before);
  else $('#sidebar').appendChild(nav);
});
