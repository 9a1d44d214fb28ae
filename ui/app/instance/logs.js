// Logs and crash reports: the Logs tab with its log window, the crash tile on the overview and
// the two share buttons (the Logs tab's rows and the game console's "Share log").
// The host that shared logs go to, named from the paste service's address (the `pasteApi` setting).
function qmPasteHost() {
  const ep = (QM && QM.endpoints) || {};
  try {
    return new URL(ep.pasteApi).host.replace(/^api\./, '') || 'the log-paste service';
  } catch (e) {
    return 'the log-paste service';
  }
}

function qmLogWindow() {
  let m = $('#logModal');
  if (m) return m;
  m = el('div', 'modal');
  m.id = 'logModal';
  m.hidden = true;
  const box = el('div', 'box log-box');
  const title = el('h3', '', 'Log');
  title.id = 'logTitle';
  const text = el('pre', 'log-text');
  text.id = 'logText';
  const bar = el('div', 'actions');
  const close = el('button', 'btn primary', 'Close');
  close.id = 'logClose';
  close.addEventListener('click', () => (m.hidden = true));
  bar.appendChild(close);
  box.append(title, text, bar);
  m.appendChild(box);
  m.addEventListener('click', (e) => {
    if (e.target === m) m.hidden = true;
  });
  document.body.appendChild(m);
  return m;
}

function qmShowLog(title, text) {
  const m = qmLogWindow();
  $('#logTitle').textContent = title;
  const pre = $('#logText');
  pre.textContent = text;
  m.hidden = false;
  pre.scrollTop = pre.scrollHeight;
}

// Asks before anything leaves the computer: the link works for anyone who has it.
function qmAskShare() {
  return confirmBox({
    title: 'Share this log?',
    text: 'The end of this log is uploaded to ' + qmPasteHost() + '. Anyone who has the link that comes back can open it. ' +
      'The log may contain your player name.',
    ok: 'Upload',
  });
}

async function qmCopyLink(link) {
  toast(((await qmClipboard(link)) ? 'Link copied: ' : 'Uploaded: ') + link);
}

function detailLogs(r) {
  const pane = qmPane('logs');
  return (async () => {
    const logs = await qmLoadList(pane, 'list_logs', { instanceId: r.id });
    if (!logs) return;
    if (!logs.length) {
      pane.appendChild(qmEmptyState('No logs yet', 'Crash reports and logs appear here after you play.'));
      return;
    }
    const list = el('div', 'd-list');
    list.id = 'dLogs';
    for (const f of logs) list.appendChild(qmLogRow(r, f));
    pane.appendChild(list);
  })();
}

function qmLogRow(r, f) {
  const row = el('div', 'd-row log-row' + (f.kind === 'crash' ? ' crash' : ''));
  row.dataset.kind = f.kind;
  row.dataset.name = f.name;
  const text = el('div', 'd-row-text');
  text.append(el('b', '', (f.kind === 'crash' ? 'Crash report' : 'Log') + ': ' + f.name),
    el('small', 'muted', Math.round(f.size / 1024) + ' KB · ' + new Date(f.modified * 1000).toLocaleString()));
  // A log the player linked here from another place is shown, never shared.
  if (f.link) {
    const mark = el('small', 'chip d-log-link', 'Link');
    mark.title = 'This log is a link to a file in another place. Quillmora shows it but does not share it.';
    text.appendChild(mark);
  }
  row.appendChild(text);
  row.appendChild(qmDetailBtn('View', async () => {
    try {
      qmShowLog(f.name, await invoke('read_log_file', { instanceId: r.id, kind: f.kind, name: f.name }));
    } catch (e) {
      toast(errText(e));
    }
  }));
  const share = qmDetailBtn('Share link', async () => {
    if (!(await qmAskShare())) return;
    share.disabled = true;
    share.textContent = '...';
    try {
      await qmCopyLink(await invoke('upload_log_file', { instanceId: r.id, kind: f.kind, name: f.name }));
    } catch (e) {
      toast(errText(e));
    }
    share.disabled = false;
    share.textContent = 'Share link';
  });
  if (!f.link) row.appendChild(share);
  return row;
}

// The crash tile after the overview's tiles.
(() => {
  const prev = detailOverview;
  detailOverview = function (r) {
    prev(r);
    invoke('list_logs', { instanceId: r.id }).then((logs) => {
      const stats = $('#dt-overview .stats');
      if (!stats || $('.crash-tile', stats) || current() !== r) return;
      const crashes = logs.filter((f) => f.kind === 'crash');
      const value = crashes.length
        ? crashes.length + ' (last ' + new Date(crashes[0].modified * 1000).toLocaleDateString() + ')'
        : 'None';
      const tile = qmTile('Crashes', value);
      tile.classList.add('crash-tile');
      stats.appendChild(tile);
    }).catch(() => {});
  };
})();

// Palette: the logs of the current instance.
(() => {
  const prev = __palExtra;
  __palExtra = () => {
    const out = prev();
    const cur = current();
    if (cur) out.push({ label: 'Show logs and crash reports of ' + cur.name, hint: 'logs', run: () => openDetail(cur, 'logs') });
    return out;
  };
})();
