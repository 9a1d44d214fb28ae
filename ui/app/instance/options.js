// The game options editor of an instance ("options.txt"), its row on the Settings tab and the
// palette entries that copy the options files between instances.
const QM_OPTION_FIELDS = [
  ['renderDistance', 'Render distance (chunks)', 'n'],
  ['simulationDistance', 'Simulation distance', 'n'],
  ['maxFps', 'Max FPS (260 = unlimited)', 'n'],
  ['guiScale', 'GUI scale (0 = auto)', 'n'],
  ['enableVsync', 'VSync', 'b'],
  ['entityDistanceScaling', 'Entity distance (0.5 - 5)', 'n'],
  ['particles', 'Particles (0 all, 1 less, 2 minimal)', 'n'],
  ['biomeBlendRadius', 'Biome blend', 'n'],
  ['mouseSensitivity', 'Mouse sensitivity (0 - 1)', 'n'],
  ['gamma', 'Brightness (1 = fullbright)', 'n'],
  ['autoJump', 'Auto jump', 'b'],
];

// A byte-order mark at the start belongs to the file, not to its first key.
const QM_BOM = '\uFEFF';

function qmOptionLines(text) {
  text = String(text || '');
  if (text.startsWith(QM_BOM)) text = text.slice(1);
  return text ? text.split(/\r?\n/) : [];
}

function qmParseOptions(text) {
  const out = {};
  for (const line of qmOptionLines(text)) {
    const at = line.indexOf(':', 1);
    if (at > 0) out[line.slice(0, at)] = line.slice(at + 1);
  }
  return out;
}

// Sets key k to value v: every line of k is replaced, or the line is appended after the
// trailing empty lines are dropped. The text comes back with LF line ends.
function qmSetOption(text, k, v) {
  const lines = qmOptionLines(text);
  let hit = false;
  for (let i = 0; i < lines.length; i++) {
    if (lines[i].startsWith(k + ':')) {
      lines[i] = k + ':' + v;
      hit = true;
    }
  }
  if (!hit) {
    while (lines.length && lines[lines.length - 1] === '') lines.pop();
    lines.push(k + ':' + v);
  }
  const bom = String(text || '').startsWith(QM_BOM) ? QM_BOM : '';
  return bom + lines.join('\n').replace(/\n*$/, '') + '\n';
}

async function qmOptions(r) {
  r = r || current();
  if (!r) return toast('Select an instance first');
  let text = '';
  let unreadable = null;
  try {
    text = await invoke('read_options_checked', { instanceId: r.id });
  } catch (e) {
    text = '';
    unreadable = errText(e);
  }
  const values = qmParseOptions(text);
  const body = el('div', 'opt-body');
  body.id = 'optBody';
  if (unreadable) {
    body.appendChild(el('p', 'mod-err', 'The options file of this instance could not be read (' + unreadable +
      '). It is left as it is; fix or delete options.txt in the instance folder to edit it here.'));
  } else if (!text) {
    body.appendChild(el('p', 'muted', 'The game has not been started in this instance yet. Values you save here are used the first time it runs.'));
  }
  const grid = el('div', 'opt-grid');
  const ctls = {};
  for (const [key, label, kind] of QM_OPTION_FIELDS) {
    const lab = el('label', 'fld');
    lab.appendChild(el('span', '', label));
    let c;
    if (kind === 'b') {
      c = document.createElement('select');
      for (const [v, l] of [['', 'Keep'], ['true', 'On'], ['false', 'Off']]) {
        const o = el('option', '', l);
        o.value = v;
        c.appendChild(o);
      }
      if (values[key] === 'true' || values[key] === 'false') c.value = values[key];
    } else {
      c = document.createElement('input');
      c.type = 'text';
      c.placeholder = 'keep';
      c.value = values[key] ?? '';
    }
    c.dataset.opt = key;
    ctls[key] = c;
    lab.appendChild(c);
    grid.appendChild(lab);
  }
  body.appendChild(grid);
  const allLab = el('label', 'row-inline opt-all');
  const all = document.createElement('input');
  all.type = 'checkbox';
  all.id = 'optAll';
  allLab.append(all, document.createTextNode(' Also apply the changed values to all my other instances'));
  body.appendChild(allLab);
  body.appendChild(el('p', 'muted small', 'Close the game before saving, or it may overwrite this file when it exits. The old file is kept as options.txt.quillmora-old.'));

  const save = async () => {
    const changed = [];
    for (const [key] of QM_OPTION_FIELDS) {
      const v = ctls[key].value.trim();
      if (v && v !== (values[key] ?? '')) changed.push([key, v]);
    }
    if (!changed.length) {
      toast('Nothing changed');
      return;
    }
    const targets = all.checked ? [...instances] : [r];
    let n = 0;
    let firstErr = null;
    for (const t of targets) {
      try {
        let base = text;
        if (t !== r) base = await invoke('read_options', { instanceId: t.id });
        for (const [k, v] of changed) base = qmSetOption(base, k, v);
        await invoke('write_options', { instanceId: t.id, text: base });
        n++;
      } catch (e) {
        // A target that fails is skipped; the file of an unreadable options.txt stays as it was.
        uiLog('options not written for ' + t.name + ': ' + errText(e));
        firstErr = firstErr || e;
      }
    }
    toast('Saved in ' + n + ' instance' + (n === 1 ? '' : 's'));
    if (!n && firstErr) toast(errText(firstErr));
  };
  sheet('Game options: ' + r.name, body, [{ label: 'Cancel' }, { label: 'Save', primary: true, fn: save }]);
}

// The row on the Settings tab.
(() => {
  const prev = detailSettings;
  detailSettings = function (r) {
    prev(r);
    const card = $('#dSettings');
    if (!card || $('#dsOptions', card)) return;
    const row = qmRowLine('Game options', 'Render distance, FPS limit, GUI scale and more (options.txt), also for all instances at once');
    row.id = 'dsOptions';
    row.appendChild(qmDetailBtn('Edit...', () => qmOptions(r)));
    card.appendChild(row);
  };
})();

// Palette: the editor and the copy of the options files to every other instance.
(() => {
  const prev = __palExtra;
  __palExtra = () => {
    const out = prev();
    const cur = current();
    if (!cur) return out;
    out.push({ label: 'Game options of ' + cur.name + ' (render distance, FPS...)', hint: 'options', run: () => qmOptions(cur) });
    for (const o of instances) {
      if (o === cur) continue;
      out.push({ label: 'Copy game options from ' + cur.name + ' to ' + o.name, hint: 'options', run: async () => {
        const ok = await confirmBox({ title: 'Copy game options?',
          text: o.name + ' will get the controls and video settings of ' + cur.name + '. Its own options are replaced.', ok: 'Copy' });
        if (!ok) return;
        try {
          // A file of the other instance that is a link is skipped and named; the others are copied.
          const r = await invoke('copy_options', { fromId: cur.id, toId: o.id });
          const n = r && typeof r === 'object' ? r.copied : r;
          toast('Copied ' + n + ' options file(s) to ' + o.name);
          for (const why of r && Array.isArray(r.skipped) ? r.skipped : []) toast(String(why));
        } catch (e) {
          toast(errText(e));
        }
      } });
    }
    return out;
  };
})();
