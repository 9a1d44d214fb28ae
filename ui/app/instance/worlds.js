// The Worlds tab of the instance page: the worlds with their tools, then the backups below them.
const qmMiB = (bytes) => ((Number(bytes) || 0) / 1048576).toFixed(1);

// A copy of a world, a backup or an instance names the links it left out (on a system that lets no
// program make a link) in an event beside its reply: shown as a toast of its own, as text.
Promise.resolve(listen('copy-left-out', (e) => {
  const p = (e && e.payload) || e || {};
  if (p.text) toast(String(p.text));
})).catch(() => {});

function qmLoading(pane) {
  pane.replaceChildren(el('div', 'muted loading', 'Loading...'));
}

// Shows "Loading..." in a pane and calls a listing command (a failure counts as an empty list).
// Gives null when a later drawing of the same pane has started meanwhile; else the list, with the
// pane emptied for it.
async function qmLoadList(pane, cmd, args) {
  qmLoading(pane);
  const stamp = (pane.qmDraw = (pane.qmDraw || 0) + 1);
  let list = [];
  try {
    list = await invoke(cmd, args);
  } catch (e) {
    list = [];
  }
  if (pane.qmDraw !== stamp) return null;
  pane.replaceChildren();
  return list;
}

function detailWorlds(r) {
  const pane = qmPane('worlds');
  return (async () => {
    const worlds = await qmLoadList(pane, 'list_worlds', { instanceId: r.id });
    if (!worlds) return;
    const list = el('div', 'd-list');
    list.id = 'dWorlds';
    if (!worlds.length) list.appendChild(qmEmptyState('No worlds yet', 'Worlds you create in this instance show up here.'));
    for (const w of worlds) list.appendChild(qmWorldRow(r, w));
    pane.appendChild(list);
  })();
}

function qmWorldRow(r, w) {
  const row = el('div', 'd-row');
  row.dataset.world = w.name;
  const ico = el('span', 'inst-ico sm');
  const img = document.createElement('img');
  img.src = 'assets/logo.svg';
  img.className = 'logo';
  img.alt = '';
  ico.appendChild(img);
  const text = el('div', 'd-row-text');
  text.append(el('b', '', w.name), el('small', 'muted', qmMiB(w.size) + ' MB · ' + new Date(w.modified * 1000).toLocaleDateString()));
  // A world the player moved elsewhere and linked here: deleting or renaming it acts on the link.
  if (w.link) {
    const mark = el('small', 'chip d-world-link', 'Link');
    mark.title = 'This world is a link to a folder in another place. Delete and Rename act on the link only.';
    text.appendChild(mark);
  }
  row.append(ico, text);
  const redraw = () => {
    if (current() === r && dTab === 'worlds') renderDetail();
  };
  row.appendChild(qmDetailBtn('Back up', async (e) => {
    const b = e.currentTarget;
    b.disabled = true;
    try {
      await invoke('backup_world', { instanceId: r.id, world: w.name });
      toast('Backup saved in the backups folder');
      redraw();
    } catch (err) {
      toast(errText(err));
    }
    b.disabled = false;
  }));
  row.appendChild(qmDetailBtn('Delete', async () => {
    const ok = await confirmBox({ title: 'Delete world "' + w.name + '"?',
      text: 'This permanently deletes the world. Back it up first if you might want it.', ok: 'Delete' });
    if (!ok) return;
    try {
      await invoke('delete_world', { instanceId: r.id, world: w.name });
      toast('Deleted');
      redraw();
    } catch (err) {
      toast(errText(err));
    }
  }, 'danger'));
  row.appendChild(qmDetailBtn('Duplicate', async () => {
    try {
      const name = await invoke('world_op', { instanceId: r.id, world: w.name, op: 'duplicate', arg: '' });
      toast('Copied as "' + name + '"');
      redraw();
    } catch (err) {
      toast(errText(err));
    }
  }));
  row.appendChild(qmDetailBtn('Rename', () => {
    const input = document.createElement('input');
    input.type = 'text';
    input.maxLength = 60;
    input.value = w.name;
    input.className = 'wide';
    input.id = 'worldNewName';
    const doRename = async () => {
      try {
        const name = await invoke('world_op', { instanceId: r.id, world: w.name, op: 'rename', arg: input.value.trim() });
        toast('Renamed to "' + name + '"');
        redraw();
        return false;
      } catch (err) {
        toast(errText(err));
        return true;
      }
    };
    const m = sheet('Rename the world', input, [{ label: 'Cancel' }, { label: 'Rename', primary: true, fn: doRename }]);
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') $('.actions .btn.primary', m).click();
    });
    input.focus();
    input.select();
  }));
  row.appendChild(qmDetailBtn('Copy to...', () => {
    const others = instances.filter((o) => o !== r);
    if (!others.length) return toast('Create another instance first');
    const sel = document.createElement('select');
    sel.className = 'wide';
    sel.id = 'worldCopyTo';
    for (const o of others) {
      const opt = el('option', '', o.name + ' (' + meta(o) + ')');
      opt.value = o.id;
      sel.appendChild(opt);
    }
    sheet('Copy "' + w.name + '" to another instance', sel, [{ label: 'Cancel' }, { label: 'Copy', primary: true, fn: async () => {
      try {
        const name = await invoke('world_op', { instanceId: r.id, world: w.name, op: 'copy', arg: sel.value });
        toast('Copied as "' + name + '"');
        return false;
      } catch (err) {
        toast(errText(err));
        return true;
      }
    } }]);
  }));
  return row;
}

// The backups below the worlds.
(() => {
  const prev = detailWorlds;
  detailWorlds = async function (r) {
    await prev(r);
    const pane = qmPane('worlds');
    const stamp = pane.qmDraw;
    let backups = [];
    try {
      backups = await invoke('list_backups', { instanceId: r.id });
    } catch (e) {
      backups = [];
    }
    if (pane.qmDraw !== stamp || $('#dBackups', pane)) return;
    const card = el('div', 'card d-backups');
    card.id = 'dBackups';
    card.appendChild(el('h3', '', 'Backups'));
    card.appendChild(el('small', 'muted', 'Restoring creates a new world next to your current ones. Nothing is overwritten.'));
    if (!backups.length) card.appendChild(el('p', 'muted', 'No backups yet. Use "Back up" on a world, or turn on automatic backups in Settings.'));
    for (const b of backups.slice(0, 40)) {
      const row = el('div', 'd-row');
      row.dataset.backup = b.name;
      const text = el('div', 'd-row-text');
      // (the world's name as it is written; the size a text of its own)
      text.appendChild(el('span')).append(qmOwnText(b.world), ' - ' + new Date(b.ts * 1000).toLocaleString() + ' - ', qmMiB(b.size) + ' MB');
      row.appendChild(text);
      const btn = qmDetailBtn('Restore', async () => {
        btn.disabled = true;
        try {
          const name = await invoke('restore_backup', { instanceId: r.id, backup: b.name });
          toast('Restored as "' + name + '"');
          if (current() === r && dTab === 'worlds') renderDetail();
        } catch (err) {
          toast(errText(err));
          btn.disabled = false;
        }
      });
      row.appendChild(btn);
      card.appendChild(row);
    }
    pane.appendChild(card);
  };
})();

// Copies the backups of every instance to the mirror folder of the settings.
async function qmMirrorAll(silent) {
  const dest = String(S.backupMirror || '').trim();
  if (!dest) {
    if (!silent) toast('Type a folder in Settings > Launcher > Backups first');
    return;
  }
  let count = 0;
  let bytes = 0;
  for (const r of [...instances]) {
    try {
      const [n, b] = await invoke('mirror_backups', { instanceId: r.id, dest });
      count += n;
      bytes += b;
    } catch (e) {
      if (!silent) toast(errText(e));
      else uiLog('backup mirror failed: ' + errText(e));
      return;
    }
  }
  if (!silent || count) toast('Copied ' + count + ' new backups (' + qmMiB(bytes) + ' MB) to ' + dest);
}

// Backs up the worlds changed since the last run, before a launch. Never stops the launch.
async function qmAutoBackup(r) {
  if (!S.autoBackup || !r || running.has(r.id) || launching) return;
  try {
    const worlds = await invoke('list_worlds', { instanceId: r.id });
    const since = Number(r.lastBackup) || 0;
    let n = 0;
    for (const w of worlds) {
      if (w.modified * 1000 <= since) continue;
      await invoke('backup_world', { instanceId: r.id, world: w.name });
      n++;
    }
    r.lastBackup = Date.now();
    persist();
    if (n) toast('Backed up ' + n + ' world(s) before launching');
  } catch (e) {
    uiLog('auto backup failed: ' + errText(e));
    // The launch goes on; the player learns that the worlds were not backed up.
    toast('Automatic backup failed: ' + errText(e));
  }
}
