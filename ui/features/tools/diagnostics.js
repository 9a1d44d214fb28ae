// Help for asking for support: the diagnostics text, the bug report, the self-test of the
// backend commands and the error report.

// The one way out for every text that leaves for support (the bug report, the diagnostics, the
// error report, the self-test's result): the backend's masker, which uploaded logs and ui.log go
// through as well, hides each secret the launcher holds in any form and whatever is shaped or
// named like one. When it cannot run, nothing is copied.
async function qmMaskSecrets(text) {
  return String(await invoke('mask_secrets', { text: String(text) }));
}
window.qmMaskSecrets = qmMaskSecrets;

function qmInstList() {
  return typeof instances !== 'undefined' && Array.isArray(instances) ? instances : [];
}

// The diagnostics text: no account names, paths or tokens.
function qmDiagnosticsText() {
  const vb = $('#verBtn');
  const lines = [vb ? vb.textContent.trim() : 'Quillmora v' + QM_VERSION];
  lines.push('Window: ' + window.innerWidth + 'x' + window.innerHeight + ' zoom ' + S.zoom + '%');
  const accs = typeof accounts !== 'undefined' && Array.isArray(accounts) ? accounts.length : 0;
  lines.push('Instances: ' + qmInstList().length + ' | Accounts: ' + accs);
  lines.push('Settings: ' + JSON.stringify({ ram: S.ram, jvm: !!String(S.jvm || '').trim(), java: !!String(S.java || '').trim(),
    gcTune: !!S.gcTune, fullscreen: !!S.fullscreen, anim: !!S.anim }));
  for (const r of qmInstList().slice(0, 20)) {
    // The mods as the pages count them: installed and waiting to install on the next start.
    lines.push('- ' + r.name + ': ' + r.version + ' ' + r.loader + ', ' + qmCountOf(modCount(r), 'mod') + ', ' + r.ram + ' GB');
  }
  return lines.join('\n');
}

async function qmCopyDiagnostics() {
  return qmCopy(await qmMaskSecrets(qmDiagnosticsText()), 'Diagnostics copied');
}
window.qmCopyDiagnostics = qmCopyDiagnostics;

// The last 80 lines of a log's end. The backend reads a margin beyond the end it gives, masks the
// whole and drops only the margin, so a secret cut at the read's start never reaches the report and
// every line of the end is kept.
function qmReportLogLines(masked) {
  return masked.split('\n').map((line) => (line.endsWith('\r') ? line.slice(0, -1) : line)).slice(-80);
}

// The bug report text: versions, system facts, the selected instance, its mods and the end of
// its latest crash report or log (masked).
async function qmBugReportText() {
  let sys = null;
  try {
    sys = await invoke('system_info');
  } catch (e) {
    /* left out */
  }
  const inst = current();
  let log = null;
  if (inst) {
    try {
      const files = await invoke('list_logs', { instanceId: inst.id });
      // A log that is a link to another place is never copied into a support text.
      const list = (Array.isArray(files) ? files : []).filter((x) => x && !x.link);
      const f = list.find((x) => x && x.kind === 'crash') || list.find((x) => x && x.kind !== 'crash');
      if (f) {
        const end = await invoke('read_log_file_masked', { instanceId: inst.id, kind: f.kind, name: f.name });
        log = qmReportLogLines(String(end && end.text));
      }
    } catch (e) {
      log = null;
    }
  }
  const vb = $('#verBtn');
  const lines = [vb ? vb.textContent.trim() : 'Quillmora v' + QM_VERSION];
  if (sys) lines.push('System: ' + JSON.stringify(sys));
  if (inst) {
    lines.push('Instance: ' + inst.name + ' - ' + inst.loader + ' ' + inst.version + ' - ' + inst.ram + ' GB');
    const mods = Array.isArray(inst.mods) ? inst.mods : [];
    lines.push('Mods: ' + (mods.length ? mods.map((m) => (m.title || m.slug || m.file || '?') + ' ' + (m.version || '') +
      (m.disabled ? ' (off)' : '')).join(', ') : 'none'));
  } else lines.push('No instance selected');
  if (log) lines.push('--- end of the latest log ---', ...log);
  // Masked whole before its blank lines go: a form field's value follows one.
  const masked = await qmMaskSecrets(lines.filter((l) => l !== null && l !== undefined).join('\n'));
  return masked.split('\n').filter((l) => l !== '').join('\n');
}
window.qmBugReportText = qmBugReportText;

async function qmBugReport() {
  return qmCopy(await qmBugReportText(), 'Bug report copied. Check it for private details before sharing');
}
window.qmBugReport = qmBugReport;

// The error report, masked: one line per collected error, each message masked whole and only then
// cut to its 300 characters.
async function qmErrorReportText() {
  const errs = Array.isArray(qmErrors) ? qmErrors : [];
  const msgs = await Promise.all(errs.map((r) => qmMaskSecrets(qmErrorMessage(r))));
  const lines = ['Quillmora v' + QM_VERSION];
  if (!errs.length) lines.push('No errors since the launcher started');
  errs.forEach((r, i) => lines.push(new Date(r.t).toLocaleString() + ' ' + r.kind + ': ' + msgs[i].slice(0, 300) + ' ' + (r.where || '')));
  return qmMaskSecrets(lines.join('\n'));
}

async function qmErrorReport() {
  const text = await qmErrorReportText();
  if (await qmClipboard(text)) toast('Error report copied');
  else {
    const pre = el('pre', 'err-report', text);
    sheet('Error report', pre);
  }
}
window.qmErrorReport = qmErrorReport;

// The self-test: each check runs after the one before; a failure is a row, not the end.
function qmSelfTestChecks() {
  const inst = current();
  const checks = [
    ['System info (RAM, CPU)', async () => {
      const s = await invoke('system_info');
      return Math.round((Number(s && s.totalMb) || 0) / 1024) + ' GB, ' + (Number(s && s.cpus) || 0) + ' threads';
    }],
    ['Free disk space', async () => (Number(await invoke('disk_free_mb')) / 1024).toFixed(1) + ' GB free'],
    ['Disk usage of the launcher', async () => {
      const r = await invoke('storage_usage', {});
      return (r && Array.isArray(r.instances) ? r.instances.length : 0) + ' instances';
    }],
    ['Official .minecraft folder', async () => {
      const r = await invoke('scan_minecraft');
      return r && r.found ? 'found, ' + (Number(r.mods) || 0) + ' mods, ' + (Number(r.saves) || 0) + ' worlds' : 'not found (fine)';
    }],
    ['Item pictures from the game files', async () => {
      const r = await invoke('item_icons', { version: inst ? inst.version : null, kind: 'item', query: 'diamond', offset: 0, limit: 3 });
      return (Number(r && r.total) || 0) + ' items in Minecraft ' + String((r && r.version) || '?');
    }],
  ];
  if (inst) {
    checks.push(
      ['Logs list (' + inst.name + ')', async () => (await invoke('list_logs', { instanceId: inst.id })).length + ' files'],
      ['World backups list', async () => (await invoke('list_backups', { instanceId: inst.id })).length + ' backups'],
      ['Worlds list', async () => (await invoke('list_worlds', { instanceId: inst.id })).length + ' worlds'],
    );
  }
  checks.push(
    ['Wiki search (internet)', async () => {
      const r = await invoke('wiki_search', { query: 'minion' });
      return (Array.isArray(r) ? r.length : 0) + ' results';
    }],
    ['Offline UUID', async () => String(await invoke('offline_uuid', { name: 'Steve' }))],
    [qmOsText('Launcher memory (Quillmora + WebView2)', 'Launcher memory (Quillmora + WebKit)'), async () => {
      try {
        return await qmMeasureMemory(false);
      } catch (e) {
        return 'n/a';
      }
    }],
    ['Palette commands build', async () => qmPalBuild().length + ' commands'],
    ['Interface elements', async () => {
      // Blocks that are built on first use are built now.
      qmConsoleModal();
      qmPalShell();
      qmSrvPage();
      qmInstancesPage();
      const missing = ['playBtn', 'consoleModal', 'palette', 'toasts', 'settingsNav', 'srvList', 'instGrid', 'toolsGrid']
        .filter((id) => !document.getElementById(id));
      if (missing.length) throw new Error('missing: ' + missing.join(', '));
      return 'all present';
    }],
    ['Errors since the launcher started', async () => {
      const n = Array.isArray(qmErrors) ? qmErrors.length : 0;
      if (n) throw new Error(n + ' (see "Copy error report")');
      return 'none';
    }],
  );
  return checks;
}

async function qmRunSelfTest() {
  const rows = [];
  for (const [name, fn] of qmSelfTestChecks()) {
    const t0 = performance.now();
    let result;
    try {
      result = String(await fn());
    } catch (e) {
      rows.push({ ok: false, name, detail: errText(e) });
      continue;
    }
    const ms = Math.round(performance.now() - t0);
    // Masked whole, then cut: a cut inside a secret would leave a part that no rule knows.
    let detail;
    try {
      detail = (await qmMaskSecrets(result)).slice(0, 90);
    } catch (e) {
      detail = '(hidden: the masker could not run)';
    }
    rows.push({ ok: true, name, detail: detail + ' (' + ms + ' ms)', took: ' (' + ms + ' ms)' });
  }
  return rows;
}

async function qmSelfTest() {
  const wait = el('p', 'muted', 'Running the self-test...');
  sheet('Self-test', wait, [{ label: 'Close' }]);
  const rows = await qmRunSelfTest();
  const passed = rows.filter((r) => r.ok).length;
  const body = el('div', 'selftest');
  body.appendChild(el('p', '', passed + ' of ' + rows.length + ' checks passed.'));
  for (const r of rows) {
    const row = el('div', 'st-row ' + (r.ok ? 'ok' : 'bad'));
    // The result as the check gave it, and the time it took as a text of its own.
    const det = el('span', 'st-detail', r.took ? r.detail.slice(0, -r.took.length) : r.detail);
    if (r.took) det.append(r.took);
    const mark = el('b', 'st-mark', r.ok ? 'OK' : 'X');
    // (a sign, the same in every language)
    mark.dataset.notr = '';
    row.append(mark, el('span', '', r.name), ' - ', det);
    body.appendChild(row);
  }
  const text = rows.map((r) => (r.ok ? 'OK' : 'FAIL') + ' | ' + r.name + ' | ' + r.detail).join('\n');
  sheet('Self-test', body, [
    { label: 'Copy result', fn: async () => {
      try {
        await qmCopy(await qmMaskSecrets(text), 'Copied');
      } catch (e) {
        toast(errText(e));
      }
      return true;
    } },
    { label: 'Close', primary: true },
  ]);
  return rows;
}
window.qmSelfTest = qmSelfTest;

qmSafe('self test', () => {
  const setNav = $('#sidebar .nav[data-page="settings"]');
  if (setNav && !setNav.id) setNav.id = 'settingsNav';
  // "Copy diagnostics" in the Launcher card, before Storage / Reset.
  const launcher = $('#cardLauncher');
  if (launcher) {
    const row = qmRowLine('Copy diagnostics', 'Copies version, settings and instance info to send when asking for help (no passwords)');
    const b = el('button', 'btn', 'Copy');
    b.id = 'diagBtn';
    b.addEventListener('click', () => qmCopyDiagnostics().catch((e) => toast(errText(e))));
    row.appendChild(b);
    const anchor = $('#storageBtn') ? $('#storageBtn').closest('.row') : $('#resetBtn') && $('#resetBtn').closest('.row');
    if (anchor) launcher.insertBefore(row, anchor);
    else launcher.appendChild(row);
  }
  // Self-test and the error report in the Backups, updates and tests card.
  const card = $$('#setCards .card').find((c) => $('h3', c) && $('h3', c).textContent === 'Backups, updates and tests');
  const rows = [
    ['selfTestBtn', 'Self-test', 'Tests the real app: disk, system info, logs, backups, item pictures and the internet', 'Run', qmSelfTest],
    ['errReportBtn', 'Copy error report', 'Copies the small errors the launcher caught (useful when something looks wrong)', 'Copy', qmErrorReport],
  ];
  if (card) {
    for (const [id, name, desc, label, fn] of rows) {
      const row = qmRowLine(name, desc);
      const b = el('button', 'btn', label);
      b.id = id;
      b.addEventListener('click', () => Promise.resolve(fn()).catch((e) => toast(errText(e))));
      row.appendChild(b);
      card.appendChild(row);
    }
  } else qmCard('Tests', 'launcher', rows.map(([id, name, desc, label, fn]) => ['b', id, name, desc, label, fn]));

  const prev = __palExtra;
  __palExtra = () => [...prev(),
    { label: 'Run the self-test (checks the real app)', hint: 'test', run: qmSelfTest },
    { label: 'Copy error report', hint: 'bugs', run: qmErrorReport }];
});
