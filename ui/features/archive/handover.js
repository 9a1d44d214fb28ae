// Where archive paths come from: the start argument, a second start's hand-over (polled from the
// inbox, with the start requests of later starts), a dropped file, and the picker of archives found in Downloads, Desktop and Documents.
qmSafe('instance file hand-over', () => {
  const open = (p) => qmOpenInstanceFile(p);
  const isArchive = (p) => typeof p === 'string' && p.toLowerCase().endsWith('.qminst');

  Promise.resolve(invoke('get_launch_file'))
    .then((p) => {
      if (p) setTimeout(() => open(p), 1200);
    })
    .catch(() => {});

  // Later starts hand this copy their archives and their requests (show the window, start a
  // shortcut's instance).
  setInterval(async () => {
    try {
      for (const p of (await invoke('take_inbox')) || []) {
        uiLog('instance file handed over: ' + p);
        qmWindowBack();
        open(p);
      }
    } catch (e) {
      /* a failed poll is tried again in two seconds */
    }
    try {
      const requests = (await invoke('take_start_requests')) || [];
      // In uninstall mode the dialog tells the starts beside it that they wait for it.
      if (requests.length && (await qmStartKind()).uninstall) qmUninstallBusy();
      else for (const r of requests) {
        uiLog('start handed over: ' + (r && typeof r.instance === 'string' ? 'instance ' + r.instance : r && r.unknown ? 'an unknown instance' : 'show the window'));
        qmTakeStartRequest(r).catch((e) => uiLog('start request: ' + errText(e)));
      }
    } catch (e) {
      /* as above */
    }
  }, 2000);

  listen('file-drop', (e) => {
    const paths = Array.isArray(e.payload) ? e.payload : (e.payload && e.payload.paths) || [];
    for (const p of paths) if (isArchive(p)) open(p);
  });

  async function openPicker() {
    let files = [];
    try {
      files = (await invoke('find_instance_files')) || [];
    } catch (e) {
      files = [];
    }
    const body = el('div', 'qa-picker');
    body.appendChild(el('p', 'qa-lead', 'You can also double-click a .qminst file, or drag it onto this window.'));
    if (!files.length) body.appendChild(el('p', 'qa-empty', 'No .qminst files in Downloads, Desktop or Documents.'));
    for (const f of files) {
      const r = el('div', 'qa-file');
      r.appendChild(el('span', 'qa-file-name', f.name));
      r.appendChild(el('small', null, '(' + qmArchiveSize(f.size) + ')'));
      const b = el('button', 'btn', 'Open');
      b.addEventListener('click', () => {
        $('#sheet').hidden = true;
        open(f.path);
      });
      r.appendChild(b);
      body.appendChild(r);
    }
    sheet('Open an instance file', body);
  }
  window.qmOpenInstancePicker = openPicker;

  // The Instances page's "Open instance file" button calls `openInstanceFile`.
  window.openInstanceFile = openPicker;

  const prevPal = __palExtra;
  __palExtra = function () {
    const list = typeof prevPal === 'function' ? prevPal() || [] : [];
    list.push({ label: 'Open an instance file (.qminst)', hint: 'import', run: openPicker });
    return list;
  };
});
