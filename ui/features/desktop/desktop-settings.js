// Desktop settings and start-up: the taskbar grouping, registration and the one-time icon
// reissue at start, autostart, the uninstall dialog and uninstall mode.
qmSafe('taskbar grouping', () => {
  qmCard('Taskbar', 'launcher', [
    ['s', 'taskbarMode', 'Grouping of pinned shortcuts',
      'Together: all shortcuts of one instance share one taskbar button, whichever account they use. Separate: every account gets its own button',
      [['together', 'Together (per instance)'], ['separate', 'Separate (per account)']], 'together'],
  ]);
  let applied = S.taskbarMode || 'together';
  Promise.resolve()
    .then(() => invoke('get_taskbar_mode'))
    .then((m) => {
      if ((m === 'separate' || m === 'together') && m !== S.taskbarMode) {
        S.taskbarMode = m;
        applied = m;
        applySettings();
      }
    })
    .catch(() => {});
  const prev = applySettings;
  applySettings = function () {
    prev();
    const mode = S.taskbarMode || 'together';
    if (mode === applied) return;
    const was = applied;
    applied = mode;
    invoke('set_taskbar_mode', { separate: mode === 'separate' })
      .then((n) => toast('Taskbar grouping: ' + mode + '. ' + n + ' shortcuts updated. If a pinned button does not follow, unpin and pin it again'))
      .catch((e) => {
        toast(errText(e));
        // The mode stayed as it was: so does the setting.
        if (applied !== mode) return;
        applied = was;
        S.taskbarMode = was;
        applySettings();
      });
  };
});

qmSafe('uninstall', () => {
  const modal = el('div', 'modal');
  modal.id = 'uninstallModal';
  modal.hidden = true;
  modal.innerHTML = `<div class="box uninst-box">
    <img class="uninst-logo" src="assets/logo.svg" alt="">
    <h3>Uninstall Quillmora?</h3>
    <p class="muted">The launcher will close and delete itself. This can't be undone.</p>
    <label class="tick"><input type="checkbox" id="uninstData"> Also delete instances, mods and settings</label>
    <p class="uninst-note" id="uninstNote" hidden>Quillmora was started while it is being uninstalled. Cancel, then start it again.</p>
    <div class="actions"><button class="btn" id="uninstCancel">Cancel</button><button class="btn danger" id="uninstGo">Uninstall</button></div>
  </div>`;
  document.body.appendChild(modal);
  let exitOnCancel = false;
  const cancel = () => {
    if (exitOnCancel) return invoke('exit_app').catch(() => {});
    modal.hidden = true;
  };
  modal.qmCancel = cancel;
  modal.addEventListener('click', (e) => {
    if (e.target === modal) cancel();
  });
  $('#uninstCancel').addEventListener('click', cancel);
  $('#uninstGo').addEventListener('click', async () => {
    try {
      await invoke('uninstall', { deleteData: $('#uninstData').checked });
    } catch (e) {
      toast(errText(e));
    }
  });
  // A start beside uninstall mode (which holds the data folder) handed its request here: the dialog
  // says why nothing else opens.
  window.qmUninstallBusy = () => {
    $('#uninstNote').hidden = false;
  };
  window.qmUninstallDialog = () => {
    $('#uninstData').checked = false;
    modal.hidden = false;
  };
  const danger = $('#dangerCard');
  if (danger) {
    if (!$('h3', danger)) danger.appendChild(el('h3', '', 'Danger zone'));
    const row = qmRowLine('Uninstall Quillmora', 'Removes the launcher from this computer');
    const b = el('button', 'btn danger', 'Uninstall');
    b.id = 'uninstBtn';
    b.addEventListener('click', () => qmUninstallDialog());
    row.appendChild(b);
    danger.appendChild(row);
    filterSettings();
  }

  // Start-up: uninstall mode, else registration and the one-time icon reissue.
  (async () => {
    const ask = async (cmd) => {
      try {
        return await invoke(cmd);
      } catch (e) {
        return null;
      }
    };
    const { uninstall: uninst, launch } = await qmStartKind();
    if (uninst) {
      exitOnCancel = true;
      document.body.classList.add('uninst-mode');
      qmWindowZoom(1);
      invoke('set_window_mode', { splash: true }).catch(() => {});
      qmUninstallDialog();
      return;
    }
    if (launch) return;
    // A newer version already installed was left in place at start: the player decides. Kept, it
    // also keeps the menu entries and the file type, so this copy does not register itself.
    const newer = await ask('newer_installed');
    if (newer && newer.installed) {
      const replace = await confirmBox({
        title: 'A newer Quillmora is installed',
        text: 'Version ' + newer.installed + ' is installed on this computer and this file is version ' + newer.running +
          '. Replace the installed program with this older one? Cancel keeps the installed one; your instances and settings stay either way.',
        ok: 'Replace',
      });
      if (!replace) return;
      try {
        await invoke('install_over_newer');
      } catch (e) {
        toast(errText(e));
        return;
      }
    }
    invoke('register_app')
      .then((now) => {
        if (now === true) toast(qmOsText('Quillmora now appears in Windows search and in Settings > Apps', 'Quillmora now appears in the applications menu'));
      })
      .catch((e) => uiLog('register failed: ' + errText(e)));
    if (!store.get('qm.iconFix2', false)) {
      for (const r of [...instances]) {
        try {
          await invoke('reissue_shortcut_icon', { instanceId: r.id });
        } catch (e) {
          /* an instance without a usable icon keeps what it has */
        }
      }
      store.set('qm.iconFix2', true);
    }
    // Instances whose picture changed since their shortcut icon was last drawn.
    setTimeout(async () => {
      for (const r of [...instances]) {
        if (!r.img || r.scSynced === (r.img || '') + '|' + r.hue) continue;
        try {
          await syncShortcutIcon(r);
        } catch (e) {
          uiLog('shortcut icon: ' + errText(e));
        }
      }
    }, 2000);
  })();
});
