// The export window: puts one instance into a .qminst file in the Downloads folder. The
// instance page calls openExportWindow(id); the list of records belongs to the instance store.
qmSafe('instance export', () => {
  function archiveRecord(id) {
    return byId(id);
  }

  function isRunning(id) {
    return typeof running !== 'undefined' && running && typeof running.has === 'function' && running.has(id);
  }

  function exportManifest(inst, withFiles) {
    const text = (v) => (v === undefined || v === null ? '' : String(v));
    return JSON.stringify({
      format: 1,
      app: 'Quillmora',
      exported: Date.now(),
      name: text(inst.name),
      version: text(inst.version),
      loader: text(inst.loader || 'Vanilla'),
      ram: Number(inst.ram) || 4,
      args: text(inst.args),
      group: text(inst.group),
      tags: Array.isArray(inst.tags) ? inst.tags.map(String) : [],
      notes: text(inst.notes),
      hue: Number(inst.hue) || 0,
      withFiles: !!withFiles,
      mods: (Array.isArray(inst.mods) ? inst.mods : []).map((m) => ({
        project: m.project,
        slug: m.slug,
        title: m.title,
        type: m.type || 'mod',
        version: m.version,
        vid: m.vid,
        file: m.file,
        icon: m.icon,
        disabled: !!m.disabled,
      })),
      pending: Array.isArray(inst.pending) ? inst.pending : [],
    });
  }

  function check(label, checked) {
    const row = el('label', 'qa-check');
    const box = el('input');
    box.type = 'checkbox';
    box.checked = checked;
    row.appendChild(box);
    row.appendChild(el('span', null, label));
    return { row, box };
  }

  async function exportInst(id) {
    const inst = id ? archiveRecord(id) : null;
    if (!inst) return toast('Select an instance first');
    if (isRunning(inst.id)) return toast('Close the game first, then export');
    let worlds = [];
    try {
      worlds = (await invoke('list_worlds', { instanceId: inst.id })) || [];
    } catch (e) {
      worlds = [];
    }
    const body = el('div', 'qa-export');
    body.appendChild(
      el('p', 'qa-lead', 'Puts ' + inst.name + ' into one file (.qminst) in your Downloads folder. When someone opens that file with Quillmora, it appears in their Instances.'),
    );
    const nMods = Array.isArray(inst.mods) ? inst.mods.length : 0;
    const content = check('Mods, resource packs and shaders (' + nMods + ' items, as the files themselves)', true);
    const settings = check('Mod settings and game options (config folder, options.txt, server list)', true);
    body.appendChild(content.row);
    body.appendChild(settings.row);
    const worldBoxes = [];
    if (worlds.length) {
      body.appendChild(el('h4', 'qa-head', 'Worlds to include'));
      const list = el('div', 'qa-worlds');
      for (const w of worlds) {
        const c = check(w.name + ' (' + Math.round((Number(w.size) || 0) / 1048576) + ' MB)', false);
        c.box.dataset.world = w.name;
        worldBoxes.push(c.box);
        list.appendChild(c.row);
      }
      body.appendChild(list);
    }
    const status = el('small', 'qa-status');
    status.id = 'exportStatus';
    body.appendChild(status);
    sheet('Export ' + inst.name, body, [
      { label: 'Cancel' },
      {
        label: 'Export',
        primary: true,
        fn: async () => {
          // The export's last text lists what it left out, if anything.
          let leftOut = '';
          const stop = await listen('export-progress', (e) => {
            status.textContent = String(e.payload);
            if (String(e.payload).startsWith('Left out ')) leftOut = String(e.payload);
          });
          status.textContent = 'Working...';
          toast('Exporting...');
          try {
            const path = await invoke('export_instance', {
              instanceId: inst.id,
              manifest: exportManifest(inst, content.box.checked),
              content: content.box.checked,
              settings: settings.box.checked,
              worlds: worldBoxes.filter((b) => b.checked).map((b) => b.dataset.world),
            });
            toast('Saved: ' + path + (leftOut ? '. ' + leftOut : ''));
          } catch (e) {
            toast(errText(e));
          } finally {
            if (typeof stop === 'function') stop();
          }
        },
      },
    ]);
  }

  // The instance page's quick actions end with the export.
  const prevOverview = detailOverview;
  detailOverview = function (r) {
    prevOverview(r);
    const quick = $('#dQuick');
    if (!quick || $('.qa-export-act', quick)) return;
    const b = el('button', 'qa qa-export-act');
    b.append(el('b', '', 'Export to file'), el('small', 'muted', 'one .qminst file'));
    b.addEventListener('click', () => exportInst(r.id));
    quick.appendChild(b);
  };

  window.qmExportInstance = exportInst;
  window.openExportWindow = exportInst;
  window.qmArchiveRecord = archiveRecord;

  const prevPal = __palExtra;
  __palExtra = function () {
    const list = typeof prevPal === 'function' ? prevPal() || [] : [];
    const all = typeof instances !== 'undefined' && Array.isArray(instances) ? instances : [];
    for (const inst of all) {
      list.push({ label: 'Export ' + inst.name + ' to a file', hint: 'export', run: () => exportInst(inst.id) });
    }
    return list;
  };
});
