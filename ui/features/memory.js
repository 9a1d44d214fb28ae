// The launcher's own memory: the measurement sheet, the low memory mode that frees the page's
// canvases and 3D view while a game runs in the background, and the "Memory" settings card.
qmSafe('memory', () => {
  const MB = (bytes) => Math.round((Number(bytes) || 0) / 1048576);
  const CANVASES = ['embers', 'ambient', 'trail', 'skinCanvas', 'skinCanvas2'];
  let freed = false;

  window.qmMeasureMemory = async (show = true) => {
    const r = await invoke('launcher_memory');
    const app = MB(r && r.app);
    const web = MB(r && r.web);
    const procs = Number(r && r.procs) || 0;
    const text = MB((Number(r && r.app) || 0) + (Number(r && r.web) || 0)) + ' MB in total: the launcher ' + app + ' MB + the window (' +
      qmOsText('WebView2', 'WebKit') + ', ' + procs + ' processes) ' + web + ' MB';
    if (show) {
      const body = el('div');
      body.appendChild(el('p', '', text));
      body.appendChild(
        el(
          'p',
          'muted',
          qmOsText(
            'These numbers are what Windows reports as working set. Minecraft itself uses the memory you gave the instance. Turn on "Low memory mode" to give some of this back while you play.',
            'These numbers are what Linux reports as each process\'s share of memory. Minecraft itself uses the memory you gave the instance. Turn on "Low memory mode" to give some of this back while you play.',
          ),
        ),
      );
      sheet('Launcher memory', body);
    }
    return text;
  };

  function free() {
    if (freed) return;
    freed = true;
    document.body.classList.add('lowmem');
    for (const id of CANVASES) {
      const c = document.getElementById(id);
      if (!c || c.tagName !== 'CANVAS') continue;
      c.dataset.w = String(c.width);
      c.dataset.h = String(c.height);
      c.width = 1;
      c.height = 1;
    }
    // The player card's 3D view, when the skins block has made one.
    qmDisposeSkinViewer();
  }

  function restore() {
    if (!freed) return;
    freed = false;
    document.body.classList.remove('lowmem');
    window.dispatchEvent(new Event('resize'));
    applySettings();
    if (page === 'play') playerVisible(true);
  }

  function check() {
    if (!S.lowMem) return restore();
    const background = document.hidden || !document.hasFocus();
    if (background && running.size > 0) free();
    else restore();
  }
  window.qmLowMemCheck = check;

  document.addEventListener('visibilitychange', check);
  window.addEventListener('blur', () => setTimeout(check, 400));
  window.addEventListener('focus', check);
  setInterval(check, 15000);

  qmCard('Memory', 'launcher', [
    [
      't',
      'lowMem',
      'Low memory mode',
      'While a game runs and the launcher is in the background, it frees the animated background, particles and the 3D skin view. They come back when you open the launcher',
      true,
    ],
    [
      'b',
      'measureMem',
      'Launcher memory use',
      'Shows how much memory the launcher and its window use right now',
      'Measure',
      () => qmMeasureMemory(true),
    ],
  ]);

  const prevPal = __palExtra;
  __palExtra = () => [...prevPal(), { label: 'How much memory does the launcher use?', hint: 'memory', run: () => qmMeasureMemory(true) }];
});

// The memory advisor: a recommended memory size per instance from its mods and this machine's
// memory, shown in the Game card and applied to every instance on request.
qmSafe('memory advisor', () => {
  let sys = null;

  const selected = () => current() || null;
  const count = (v) => (Array.isArray(v) ? v.length : 0);

  // Recommended memory of an instance in GB on a machine with `totalMb` MiB (0 or none: unknown).
  window.qmRecommendRam = (inst, totalMb) => {
    const m = count(inst && inst.mods) + count(inst && inst.pending);
    let gb;
    if (inst && inst.loader === 'Vanilla' && m === 0) gb = 2;
    else if (m < 20) gb = 3;
    else if (m < 60) gb = 4;
    else if (m < 120) gb = 6;
    else gb = 8;
    if (totalMb > 0) gb = Math.min(gb, Math.max(2, Math.floor((totalMb / 1024) * 0.5)));
    return gb;
  };
  const recommended = (inst) => qmRecommendRam(inst, sys ? sys.totalMb : 0);

  function paint() {
    const line = $('#advisorText');
    if (!line) return;
    let text = '';
    if (sys && sys.totalMb > 0) text += 'This PC has ' + Math.round(sys.totalMb / 1024) + ' GB of RAM and ' + sys.cpus + ' threads. ';
    const inst = selected();
    if (inst) text += '"' + String(inst.name ?? '') + '" uses ' + inst.ram + ' GB, recommended ' + recommended(inst) + ' GB.';
    else text += 'Create an instance to get a recommendation.';
    line.textContent = text;
  }
  window.qmPaintAdvisor = paint;

  const prevGo = go;
  go = function (name) {
    prevGo(name);
    if (name === 'settings') paint();
  };

  const apply = $('#advisorApply');
  if (apply) {
    apply.addEventListener('click', () => {
      for (const inst of instances) inst.ram = recommended(inst);
      persist();
      render();
      paint();
      qmToastStored('Recommended memory applied to every instance');
    });
  }

  paint();
  Promise.resolve()
    .then(() => invoke('system_info'))
    .then((r) => {
      if (r && typeof r === 'object') {
        sys = { totalMb: Number(r.totalMb) || 0, availMb: Number(r.availMb) || 0, cpus: Number(r.cpus) || 0 };
        paint();
      }
    })
    .catch(() => {
      /* no machine facts: the line and the cap leave them out */
    });
});
