// Storage use: the Storage row of the Launcher card, the "What uses my disk" window and the
// "Disk and support" card.
function qmSize(bytes) {
  const b = Number(bytes) || 0;
  return b >= 1073741824 ? (b / 1073741824).toFixed(2) + ' GB' : Math.round(b / 1048576) + ' MB';
}

// Sorted by size, largest first; equal sizes keep the reply's order.
function qmBySize(list) {
  return list.map((x, i) => [x, i]).sort((a, b) => b[0].size - a[0].size || a[1] - b[1]).map((p) => p[0]);
}

function qmStorRow(label, size) {
  const r = el('div', 'stor-row');
  r.appendChild(el('span', '', label));
  r.appendChild(el('b', '', size));
  return r;
}

async function qmMeasureStorage() {
  const btn = $('#storageBtn');
  const box = $('#storageBox');
  btn.disabled = true;
  btn.textContent = 'Measuring...';
  try {
    const rep = await invoke('storage_usage', {});
    box.replaceChildren();
    const list = Array.isArray(rep.instances) ? rep.instances : [];
    const total = (rep.shared || 0) + list.reduce((s, i) => s + (i.size || 0), 0);
    box.appendChild(qmStorRow('Total', qmSize(total)));
    box.appendChild(qmStorRow('Shared game files (versions, libraries, Java)', qmSize(rep.shared)));
    for (const i of qmBySize(list)) {
      const r = byId(i.id);
      box.appendChild(qmStorRow('Instance: ' + (r ? r.name : i.id), qmSize(i.size)));
    }
  } catch (e) {
    toast(errText(e));
  } finally {
    btn.disabled = false;
    btn.textContent = 'Measure again';
  }
}

async function qmDisk() {
  toast('Measuring...');
  let rep;
  try {
    rep = await invoke('disk_usage', {});
  } catch (e) {
    toast(errText(e));
    return;
  }
  const inst = Array.isArray(rep.instances) ? rep.instances : [];
  const other = Array.isArray(rep.other) ? rep.other : [];
  const total = inst.reduce((s, i) => s + (i.size || 0), 0) + other.reduce((s, o) => s + (o.size || 0), 0);
  const body = el('div', 'disk');
  body.appendChild(el('b', '', 'Everything Quillmora stores: ' + qmSize(total || 1)));
  for (const i of qmBySize(inst)) {
    const r = byId(i.id);
    const label = r ? r.name : 'Unknown instance (' + i.id + ')';
    body.appendChild(qmStorRow(label, qmSize(i.size) + '  (worlds ' + qmSize(i.saves) + ', mods ' + qmSize(i.mods) + ', logs ' + qmSize(i.logs) + ')'));
  }
  for (const o of qmBySize(other)) body.appendChild(qmStorRow('Shared: ' + o.name, qmSize(o.size)));
  body.appendChild(el('small', 'muted', 'Tip: delete the instances you do not play any more (Instances > Select > Delete) and use "Clean old logs" in the settings.'));
  sheet('Disk space', body);
}

qmSafe('disk usage', () => {
  const card = $('#cardLauncher');
  const anchor = $('#resetBtn') && $('#resetBtn').closest('.row');
  if (card) {
    const row = qmRowLine('Storage', 'How much disk space Quillmora uses');
    const btn = el('button', 'btn', 'Measure');
    btn.id = 'storageBtn';
    btn.addEventListener('click', qmMeasureStorage);
    row.appendChild(btn);
    const box = el('div', 'stor-box');
    box.id = 'storageBox';
    card.insertBefore(row, anchor);
    card.insertBefore(box, anchor);
  }
  qmCard('Disk and support', 'launcher', [
    ['b', 'diskBtn', 'What uses my disk', 'Shows the size of every instance, its worlds and mods, and the shared folders', 'Show', qmDisk],
    ['b', 'bugBtn', 'Copy a bug report', 'Copies your versions, mods and the end of the latest log to the clipboard, to paste in a message when asking for help', 'Copy',
      () => qmBugReport()],
  ]);
  const prev = __palExtra;
  __palExtra = () => [...prev(),
    { label: 'What uses my disk space', hint: 'storage', run: qmDisk },
    { label: 'Copy a bug report', hint: 'support', run: () => qmBugReport() }];
});
