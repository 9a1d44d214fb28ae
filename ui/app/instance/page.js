// The instance page: the head with every instance action, the six tabs and the Overview, Mods
// and Settings tabs. The other tabs and later blocks add to it by wrapping the tab drawers.
let dTab = 'overview';

const QM_DTABS = [
  ['overview', 'Overview'],
  ['mods', 'Mods'],
  ['worlds', 'Worlds'],
  ['logs', 'Logs'],
  ['settings', 'Settings'],
  ['shots', 'Screenshots'],
];

function qmFmtTime(sec) {
  return fmtTime(sec);
}

function qmDetailBtn(label, fn, cls) {
  const b = el('button', 'btn' + (cls ? ' ' + cls : ''), label);
  b.addEventListener('click', fn);
  return b;
}

function qmPane(id) {
  return $('#dt-' + id);
}

// Loading, empty and error states of the tabs share one look.
function qmEmptyState(title, line) {
  const box = el('div', 'empty');
  const logo = document.createElement('img');
  logo.src = 'assets/logo.svg';
  logo.alt = '';
  logo.className = 'empty-logo';
  box.append(logo, el('b', '', title), el('small', '', line));
  return box;
}

function openDetail(r, tab) {
  if (r) selectedId = r.id;
  dTab = tab || 'overview';
  render();
  go('detail');
}

function qmDetailShell() {
  const p = $('#page-detail');
  if (p.dataset.built) return p;
  p.dataset.built = '1';
  p.replaceChildren();
  const top = el('div', 'page-head');
  const back = qmDetailBtn('← Back', () => go('instances'), 'd-back');
  back.id = 'dBack';
  top.appendChild(back);
  p.appendChild(top);
  const head = el('div', 'd-head card');
  head.id = 'dHead';
  p.appendChild(head);
  const tabs = el('div', 'd-tabs');
  tabs.id = 'dTabs';
  for (const [key, label] of QM_DTABS) {
    const b = el('button', 'tab', label);
    b.dataset.dtab = key;
    tabs.appendChild(b);
  }
  tabs.addEventListener('click', (e) => {
    const b = e.target.closest('[data-dtab]');
    if (!b) return;
    dTab = b.dataset.dtab;
    renderDetail();
  });
  p.appendChild(tabs);
  for (const [key] of QM_DTABS) {
    const pane = el('div', 'dtab');
    pane.id = 'dt-' + key;
    pane.hidden = true;
    p.appendChild(pane);
  }
  return p;
}

function renderDetail() {
  const r = current();
  if (!r) {
    go('instances');
    return;
  }
  qmDetailShell();
  qmDetailHead(r);
  if (!QM_DTABS.some(([k]) => k === dTab)) dTab = 'overview';
  for (const b of $$('#dTabs .tab')) b.classList.toggle('on', b.dataset.dtab === dTab);
  for (const [key] of QM_DTABS) qmPane(key).hidden = key !== dTab;
  const drawers = { overview: detailOverview, mods: detailMods, worlds: detailWorlds, logs: detailLogs,
    settings: detailSettings, shots: detailShots };
  try {
    drawers[dTab](r);
  } catch (e) {
    uiLog('instance page ' + dTab + ' failed: ' + errText(e));
  }
}

// The instance page drawn again when `r`, the instance it shows, was changed from a window over it
// (Edit, Tags & extras, Rename): its head and open tab show the record as it is now.
function qmRedrawDetailOf(r) {
  if (page === 'detail' && current() === r) renderDetail();
}

function qmDetailHead(r) {
  const head = $('#dHead');
  head.replaceChildren();
  const ico = qmIcon(r, 'big d-ico');
  ico.title = 'Change icon';
  if (QM_HEX.test(String(r.color || ''))) ico.style.boxShadow = '0 0 0 3px ' + r.color;
  ico.addEventListener('click', () => pickImageFor(r));
  head.appendChild(ico);
  const info = el('div', 'd-info');
  // A long name ends in an ellipsis (the whole name in its tooltip); the badge always shows.
  const name = el('h1', 'd-name');
  const nameText = el('span', 'd-name-text', r.name);
  nameText.title = r.name;
  name.appendChild(nameText);
  if (running.has(r.id)) name.appendChild(el('span', 'badge run', 'Running'));
  info.appendChild(name);
  let facts = meta(r) + ' · ' + r.ram + ' GB';
  if (r.group) facts += ' · ' + r.group;
  info.appendChild(el('div', 'muted d-facts', facts));
  // A duplicate that kept linked folders says, as long as it lives, which it shares: a world
  // deleted here is gone there too.
  const shares = qmSharesText(r);
  if (shares) {
    const line = el('div', 'd-shares', shares);
    line.id = 'dShares';
    info.appendChild(line);
  }
  const tags = el('div', 'd-tags');
  for (const t of Array.isArray(r.tags) ? r.tags : []) {
    const chip = el('span', 'chip', '#' + t);
    chip.title = '#' + t;
    tags.appendChild(chip);
  }
  info.appendChild(tags);
  head.appendChild(info);

  const acts = el('div', 'd-acts');
  const refresh = () => {
    render();
    renderDetail();
  };
  const isRunning = running.has(r.id);
  const items = [
    [(r.fav ? '★' : '☆') + ' Favorite', () => {
      r.fav = !r.fav;
      refresh();
    }],
    ['Console', () => openConsole(r)],
    ['Edit...', () => openInstModal(r)],
    ['Duplicate', () => duplicate(r)],
    ['Tags & extras', () => qmOpenExtras(r)],
    [r.archived ? 'Unarchive' : 'Archive', () => {
      r.archived = !r.archived;
      refresh();
      qmToastStored(r.archived ? 'Archived (it is hidden from the lists)' : 'Unarchived');
    }],
    ['Shortcut', () => createShortcut(r)],
    ['Change icon', () => pickImageFor(r)],
    ['Mods', () => {
      selectedId = r.id;
      modTargetId = r.id;
      render();
      go('mods');
    }],
    ['Export .mrpack', () => exportPack(r)],
    ['Open folder', () => invoke('open_folder', { instanceId: r.id }).catch((e) => toast(errText(e)))],
  ];
  for (const [label, fn] of items) acts.appendChild(qmDetailBtn(label, fn));
  const play = qmDetailBtn(isRunning ? 'Running - open console' : '▶ Play', () => {
    if (running.has(r.id)) return openConsole(r);
    go('play');
    qmStart(r);
  }, 'primary');
  play.id = 'dPlay';
  acts.appendChild(play);
  acts.appendChild(qmDetailBtn('Delete', async () => {
    await deleteInstance(r);
    if (!byId(r.id)) go('instances');
    else renderDetail();
  }, 'danger'));
  head.appendChild(acts);
}

// Overview tab.
function qmTile(label, value) {
  const t = el('div', 'stat');
  t.append(el('small', 'muted', label), el('b', '', value));
  return t;
}

function qmModListText(r) {
  const mods = Array.isArray(r.mods) ? r.mods : [];
  const lines = [r.name + ' - ' + meta(r)];
  if (!mods.length) lines.push('No mods');
  for (const m of mods) lines.push((m.title || m.slug) + ' (' + (m.version || '?') + ')' + (m.disabled ? ' [disabled]' : ''));
  return lines.join('\n');
}

function qmCleanTag(text) {
  return String(text).trim().toLowerCase().replace(/[^a-z0-9_-]/g, '');
}

function detailOverview(r) {
  const pane = qmPane('overview');
  pane.replaceChildren();
  const stats = el('div', 'stats');
  stats.append(
    qmTile('Play time', r.playtime ? qmFmtTime(r.playtime) : 'Not played yet'),
    qmTile('Last played', ago(r.last)),
    qmTile('Launches', String(r.launches || 0)),
    qmTile('Items installed', String(Array.isArray(r.mods) ? r.mods.length : 0)),
    qmTile('Memory', r.ram + ' GB'),
    qmTile('Java', r.javaPath ? 'Custom' : 'Automatic'),
    qmTile('Created', typeof r.created === 'number' ? new Date(r.created).toLocaleDateString() : '-'),
    qmTile('Status', running.has(r.id) ? 'Running' : 'Stopped'),
  );
  pane.appendChild(stats);

  const pending = Array.isArray(r.pending) ? r.pending.length : 0;
  if (pending) {
    const ban = el('div', 'banner');
    ban.append(el('b', '', pending + ' mods waiting to install'), el('small', '', 'They install automatically when you press Play.'));
    pane.appendChild(ban);
  }

  const quick = el('div', 'quick-acts');
  quick.id = 'dQuick';
  const qa = (title, line, fn) => {
    const b = el('button', 'qa');
    b.append(el('b', '', title), el('small', 'muted', line));
    b.addEventListener('click', fn);
    quick.appendChild(b);
  };
  qa('Pre-flight check', 'is everything ready?', () => qmPreflight(r));
  qa('Check dependencies', 'missing mods and conflicts', () => qmAudit(r));
  qa('Update mods', 'look for newer versions', async () => {
    toast('Checking for updates...');
    try {
      await updateAll(r);
      toast('Mods checked');
      if (dTab === 'mods') renderDetail();
    } catch (e) {
      toast(errText(e));
    }
  });
  qa('Copy mod list', 'to the clipboard', async () => {
    await qmCopy(qmModListText(r), 'Mod list copied');
  });
  qa('Create shortcut', 'desktop or taskbar', () => createShortcut(r));
  pane.appendChild(quick);

  const cards = el('div', 'd-cards');
  const tagCard = el('div', 'card');
  tagCard.appendChild(el('h3', '', 'Tags'));
  const chips = el('div', 'chips');
  const tags = Array.isArray(r.tags) ? r.tags : [];
  if (!tags.length) chips.appendChild(el('small', 'muted', 'No tags yet'));
  for (const t of tags) {
    const c = el('button', 'chip', '#' + t + '  ×');
    c.title = 'Remove';
    c.addEventListener('click', () => {
      r.tags = tags.filter((x) => x !== t);
      persist();
      renderDetail();
    });
    chips.appendChild(c);
  }
  tagCard.appendChild(chips);
  const tagIn = document.createElement('input');
  tagIn.type = 'text';
  tagIn.id = 'dTagIn';
  tagIn.maxLength = 20;
  tagIn.placeholder = 'Add a tag and press Enter';
  tagIn.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    const t = qmCleanTag(tagIn.value);
    tagIn.value = '';
    const list = Array.isArray(r.tags) ? r.tags : [];
    if (!t || list.includes(t) || list.length >= 8) return;
    r.tags = [...list, t];
    persist();
    renderDetail();
    $('#dTagIn').focus();
  });
  tagCard.appendChild(tagIn);
  cards.appendChild(tagCard);

  const notesCard = el('div', 'card');
  notesCard.appendChild(el('h3', '', 'Notes (saved as you type)'));
  const notes = document.createElement('textarea');
  notes.id = 'dNotes';
  notes.rows = 4;
  notes.placeholder = 'Anything you want to remember about this instance';
  notes.value = r.notes || '';
  notes.addEventListener('input', () => {
    r.notes = notes.value;
    persist();
  });
  notesCard.appendChild(notes);
  cards.appendChild(notesCard);
  pane.appendChild(cards);

  const sessions = typeof qmStats === 'object' && qmStats && Array.isArray(qmStats.sessions) ? qmStats.sessions : [];
  const mine = sessions.filter((s) => s && s.n === r.name).slice(0, 6);
  if (mine.length) {
    const sc = el('div', 'card');
    sc.appendChild(el('h3', '', 'Recent sessions'));
    for (const s of mine) {
      const row = el('div', 'stor-row');
      row.append(el('span', '', new Date(s.t).toLocaleString()), el('span', 'muted', qmFmtTime(s.s)));
      sc.appendChild(row);
    }
    pane.appendChild(sc);
  }
}

// Mods tab.
const QM_TYPE_LABEL = { mod: 'Mod', resourcepack: 'Resource pack', shader: 'Shader' };
const QM_TYPE_FOLDER = { mod: 'mods', resourcepack: 'resourcepacks', shader: 'shaderpacks' };
let qmModQuery = '';
let qmModFilter = 'all';

function qmItemType(m) {
  return m.type || 'mod';
}

function qmIsLocal(m) {
  return String(m.project || '').startsWith('local:');
}

async function qmToggleItem(r, m, enable) {
  const file = await invoke('toggle_mod', { instanceId: r.id, folder: QM_TYPE_FOLDER[qmItemType(m)], filename: m.file, enable });
  m.file = file;
  m.disabled = !enable;
}

function detailMods(r) {
  const pane = qmPane('mods');
  pane.replaceChildren();
  const mods = Array.isArray(r.mods) ? r.mods : [];
  const bar = el('div', 'inst-tools');
  const search = document.createElement('input');
  search.type = 'search';
  search.id = 'dModSearch';
  search.placeholder = 'Search installed...';
  search.value = qmModQuery;
  const filter = document.createElement('select');
  filter.id = 'dModFilter';
  for (const [v, label] of [['all', 'All'], ['mod', 'Mods'], ['resourcepack', 'Resource packs'], ['shader', 'Shaders'], ['disabled', 'Disabled']]) {
    const o = el('option', '', label);
    o.value = v;
    filter.appendChild(o);
  }
  filter.value = qmModFilter;
  bar.append(search, filter);
  bar.appendChild(qmDetailBtn('Add mods', () => {
    selectedId = r.id;
    modTargetId = r.id;
    go('mods');
  }));
  const check = qmDetailBtn('Check for updates', async () => {
    check.disabled = true;
    toast('Checking for updates...');
    try {
      await updateAll(r);
      toast('Mods checked');
    } catch (e) {
      toast(errText(e));
    }
    check.disabled = false;
    renderDetail();
  });
  bar.appendChild(check);
  const switchAll = (enable) => async () => {
    let n = 0;
    for (const m of mods) {
      if (qmItemType(m) !== 'mod' || !m.disabled === enable || m.file === 'quillmora-master.jar') continue;
      try {
        await qmToggleItem(r, m, enable);
        n++;
      } catch (e) {
        /* skipped: the others still switch */
      }
    }
    persist();
    renderDetail();
    toast(n + ' mods ' + (enable ? 'enabled' : 'disabled'));
  };
  bar.appendChild(qmDetailBtn('Disable all mods', switchAll(false)));
  bar.appendChild(qmDetailBtn('Enable all', switchAll(true)));
  pane.appendChild(bar);

  const info = el('div', 'muted small');
  info.id = 'dModInfo';
  const list = el('div', 'd-list');
  list.id = 'dModList';
  const draw = () => {
    const q = qmModQuery.toLowerCase();
    const shown = mods.filter((m) => {
      if (qmModFilter === 'disabled' ? !m.disabled : qmModFilter !== 'all' && qmItemType(m) !== qmModFilter) return false;
      return String(m.title || m.slug || '').toLowerCase().includes(q);
    });
    const pending = Array.isArray(r.pending) ? r.pending.length : 0;
    info.textContent = shown.length + ' of ' + mods.length + ' items' + (pending ? ' · ' + pending + ' waiting to install' : '');
    list.replaceChildren();
    if (!shown.length) {
      list.appendChild(mods.length ? qmEmptyState('Nothing matches.', '') : qmEmptyState('No mods yet.', 'Press "Add mods".'));
    }
    for (const m of shown.slice(0, 300)) list.appendChild(qmModRow(r, m));
  };
  search.addEventListener('input', () => {
    qmModQuery = search.value;
    draw();
  });
  filter.addEventListener('change', () => {
    qmModFilter = filter.value;
    draw();
  });
  pane.append(info, list);
  draw();
  qmFilesCard(r, pane);
}

function qmModRow(r, m) {
  const row = el('div', 'd-row');
  const ico = el('span', 'inst-ico sm');
  const img = document.createElement('img');
  img.alt = '';
  img.src = m.icon || 'assets/logo.svg';
  if (!m.icon) img.className = 'logo';
  ico.appendChild(img);
  const text = el('div', 'd-row-text');
  text.append(el('b', '', m.title || m.slug), el('small', 'muted',
    QM_TYPE_LABEL[qmItemType(m)] + ' · ' + (qmIsLocal(m) && (!m.version || m.version === 'local') ? 'local file' : m.version || '?')));
  row.append(ico, text);
  const sw = el('label', 'switch');
  sw.title = 'On or off';
  const box = document.createElement('input');
  box.type = 'checkbox';
  box.checked = !m.disabled;
  box.addEventListener('change', async () => {
    try {
      await qmToggleItem(r, m, box.checked);
      persist();
    } catch (e) {
      box.checked = !box.checked;
      toast(errText(e));
    }
  });
  sw.append(box, el('i'));
  row.appendChild(sw);
  if (!qmIsLocal(m)) {
    row.appendChild(qmDetailBtn('Modrinth', () => {
      invoke('open_url', { url: MR_SITE + '/' + enc(qmItemType(m)) + '/' + enc(m.slug) }).catch((e) => toast(errText(e)));
    }));
  }
  row.appendChild(qmDetailBtn('Remove', async () => {
    const title = m.title || m.slug;
    if (!(await confirmBox({ title: 'Remove ' + title + '?', text: 'The file is deleted from this instance.', ok: 'Remove' }))) return;
    try {
      await invoke('remove_mod', { instanceId: r.id, folder: QM_TYPE_FOLDER[qmItemType(m)], filename: m.file });
      r.mods = r.mods.filter((x) => x !== m);
      persist();
      renderDetail();
    } catch (e) {
      toast(errText(e));
    }
  }, 'danger'));
  return row;
}

// The files that lie in the content folders, as the disk has them (also those no record lists).
async function qmFilesCard(r, pane) {
  const card = el('div', 'card d-files');
  card.id = 'dFiles';
  card.appendChild(el('h3', '', 'Files in this instance'));
  card.appendChild(el('small', 'muted', 'Drop .jar mods or .zip packs onto the window to add them.'));
  const body = el('div', 'd-files-body muted', 'Loading...');
  card.appendChild(body);
  pane.appendChild(card);
  const parts = [];
  for (const [folder, label] of [['mods', 'Mods'], ['resourcepacks', 'Resource packs'], ['shaderpacks', 'Shader packs']]) {
    let names = [];
    try {
      names = await invoke('list_files', { instanceId: r.id, folder });
    } catch (e) {
      names = [];
    }
    parts.push([folder, label, names]);
  }
  body.replaceChildren();
  body.classList.remove('muted');
  for (const [folder, label, names] of parts) {
    const line = el('div', 'd-files-line');
    line.dataset.folder = folder;
    line.append(el('b', '', label + ' (' + names.length + ')'), el('span', 'muted', names.length ? names.join(', ') : 'none'));
    body.appendChild(line);
  }
}

// Settings tab.
function qmSetRow(pane, title, desc, ctl) {
  const row = qmRowLine(title, desc);
  row.appendChild(ctl);
  pane.appendChild(row);
  return row;
}

function qmTextCtl(value, max, placeholder, onChange) {
  const i = document.createElement('input');
  i.type = 'text';
  i.maxLength = max;
  i.value = value || '';
  if (placeholder) i.placeholder = placeholder;
  i.spellcheck = false;
  i.addEventListener('change', () => onChange(i.value, i));
  return i;
}

function qmSelectCtl(options, value, onChange) {
  const s = document.createElement('select');
  for (const [v, label] of options) {
    const o = el('option', '', label);
    o.value = v;
    s.appendChild(o);
  }
  s.value = value || '';
  s.addEventListener('change', () => onChange(s.value));
  return s;
}

function detailSettings(r) {
  const pane = qmPane('settings');
  pane.replaceChildren();
  const card = el('div', 'card d-settings');
  card.id = 'dSettings';
  pane.appendChild(card);
  const saved = () => {
    persist();
    render();
    qmDetailHead(r);
  };
  const redraw = () => {
    saved();
    renderDetail();
  };
  qmSetRow(card, 'Name', 'How the instance is called everywhere', qmTextCtl(r.name, 32, '', (v, i) => {
    const name = v.trim();
    if (!name) {
      i.value = r.name;
      return;
    }
    if (name === r.name) return;
    const taken = instances.some((o) => o !== r && String(o.name).toLowerCase() === name.toLowerCase());
    r.name = taken ? uniqueName(name) : name;
    redraw();
  })).id = 'dsName';
  const ver = el('div', 'ctl');
  ver.append(el('span', 'muted', meta(r)), qmDetailBtn('Change version...', () => openInstModal(r)));
  qmSetRow(card, 'Version and loader', 'Change them in the editor', ver).id = 'dsVersion';
  const ram = el('div', 'ctl');
  const range = document.createElement('input');
  range.type = 'range';
  range.min = 2;
  range.max = 16;
  range.step = 1;
  range.value = r.ram;
  const out = el('output', '', r.ram + ' GB');
  range.addEventListener('input', () => (out.textContent = range.value + ' GB'));
  range.addEventListener('change', () => {
    r.ram = Number(range.value);
    redraw();
  });
  ram.append(range, out);
  qmSetRow(card, 'Memory', 'RAM for this instance (the Memory advisor in Settings can suggest a value)', ram);
  qmSetRow(card, 'Java arguments', 'Extra flags, for example -XX:+UseZGC', qmTextCtl(r.args, 200, '', (v) => {
    r.args = v.trim();
    saved();
  }));
  qmSetRow(card, 'Java flags preset', 'Tuned flags added to the arguments', qmSelectCtl([['', 'None'],
    ['tuned', 'Tuned G1GC (smooth for modded)'], ['zgc', 'ZGC (Java 21+)'], ['low', 'Low memory (Serial GC)']], r.jvmPreset, (v) => {
    r.jvmPreset = v;
    saved();
  }));
  qmSetRow(card, 'Java path', 'Leave empty to use the automatic one', qmTextCtl(r.javaPath, 260, qmOsText('Auto (or pick a javaw.exe)', 'Auto (or pick a java program)'), (v) => {
    r.javaPath = v.trim();
    saved();
  }));
  qmSetRow(card, 'Fullscreen', 'For this instance only', qmSelectCtl([['', 'Use the global setting'], ['yes', 'Always fullscreen'],
    ['no', 'Never fullscreen']], r.fullscreen, (v) => {
    r.fullscreen = v;
    saved();
  }));
  const size = el('div', 'ctl');
  for (const [key, min, max] of [['resW', 640, 7680], ['resH', 480, 4320]]) {
    const i = document.createElement('input');
    i.type = 'number';
    i.className = 'num';
    i.id = 'ds' + key;
    i.min = min;
    i.max = max;
    i.placeholder = 'auto';
    i.value = r[key] ? r[key] : '';
    i.addEventListener('change', () => {
      const n = Math.round(Number(i.value));
      if (!i.value.trim() || !Number.isFinite(n) || n <= 0) delete r[key];
      else r[key] = n;
      saved();
    });
    size.appendChild(i);
    if (key === 'resW') size.appendChild(el('span', 'muted', 'x'));
  }
  qmSetRow(card, 'Window size', 'Used when not fullscreen (empty = the global size)', size);
  qmSetRow(card, 'Group', 'Used to organise the Instances page', qmTextCtl(r.group, 24, '', (v) => {
    r.group = v.trim();
    redraw();
  }));
  const color = el('div', 'ctl');
  const pick = document.createElement('input');
  pick.type = 'color';
  pick.value = QM_HEX.test(String(r.color || '')) ? r.color : '#ff2d3d';
  const use = document.createElement('input');
  use.type = 'checkbox';
  use.checked = QM_HEX.test(String(r.color || ''));
  const useLab = el('label', 'row-inline');
  useLab.append(use, document.createTextNode(' Use'));
  const applyColor = () => {
    r.color = use.checked && QM_HEX.test(pick.value) ? pick.value : '';
    saved();
  };
  pick.addEventListener('change', applyColor);
  use.addEventListener('change', applyColor);
  color.append(pick, useLab);
  qmSetRow(card, 'Accent color', 'The launcher tints itself with it while this instance is selected', color);
  qmSetRow(card, 'Run before launch', 'A command on your PC. Only use commands you trust', qmTextCtl(r.preCmd, 200, 'e.g. backup.bat', (v) => {
    r.preCmd = v;
    saved();
  }));
  qmSetRow(card, 'Run after the game closes', 'A command on your PC', qmTextCtl(r.postCmd, 200, '', (v) => {
    r.postCmd = v;
    saved();
  }));
}

// Escape leaves the page when nothing else is open and no field has the focus. It listens in the
// capture phase, before the shell's Escape closes the open window.
document.addEventListener('keydown', (e) => {
  if (e.key !== 'Escape' || page !== 'detail') return;
  if ($$('.modal').some((m) => !m.hidden) || $$('.palette').some((m) => !m.hidden)) return;
  const a = document.activeElement;
  if (a && (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA' || a.tagName === 'SELECT' || a.isContentEditable)) return;
  go('instances');
}, true);

// Palette: the page of the current instance.
(() => {
  const prev = __palExtra;
  __palExtra = () => {
    const out = prev();
    const cur = current();
    if (cur) out.push({ label: 'Open the page of ' + cur.name, hint: 'instance', run: () => openDetail(cur, 'overview') });
    return out;
  };
})();
