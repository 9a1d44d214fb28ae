// The update check: the latest release of the launcher's GitHub repository against this
// version, asked for from the settings or the palette, and once a day at start.
const QM_GITHUB_REPOS = (QM && QM.endpoints && QM.endpoints.fetchGithubRepos) || 'https://api.github.com/repos/';

// Newer when one of the first three parts is greater ("v" dropped). A part is read only when it
// is a whole number through and through: "49-beta" or "35abc" count as 0.
function qmVersionNewer(tag, current) {
  const parts = (v) => String(v).replace(/^[vV]/, '').split('.').map((p) => (/^\d+$/.test(p) ? Number(p) : 0));
  const a = parts(tag);
  const b = parts(current);
  for (let i = 0; i < 3; i++) {
    const x = a[i] || 0;
    const y = b[i] || 0;
    if (x !== y) return x > y;
  }
  return false;
}

async function qmCheckUpdates(silent) {
  const repo = String(S.updateRepo || '').trim();
  if (!/^[A-Za-z0-9_.-]+\/[A-Za-z0-9_.-]+$/.test(repo)) {
    if (!silent) toast('Type the GitHub repository (owner/name) in Settings > Launcher > Updates first');
    return;
  }
  const current = QM_VERSION || '0.0.0';
  try {
    const rel = JSON.parse(await invoke('fetch_text', { url: QM_GITHUB_REPOS + repo + '/releases/latest' }));
    const str = (v) => (typeof v === 'string' ? v : '');
    const tag = (rel && (str(rel.tag_name) || str(rel.name))) || '';
    if (qmVersionNewer(tag, current)) {
      const body = el('div', 'update-box');
      body.appendChild(el('p', '', 'Quillmora ' + tag + ' is available (you have v' + current + ').'));
      const notes = str(rel.body).slice(0, 600);
      if (notes) body.appendChild(el('pre', 'update-notes', notes));
      const githubHost = (QM && QM.endpoints && QM.endpoints.linkGithub) || 'github.com';
      const page = str(rel.html_url) || 'https://' + githubHost + '/' + repo + '/releases';
      sheet('Update available', body, [
        { label: 'Later' },
        { label: 'Open the download page', primary: true, fn: () => Promise.resolve(invoke('open_url', { url: page })) },
      ]);
      const m = $('#sheet');
      if (m) m.classList.add('update-window');
    } else if (!silent) {
      toast('Quillmora is up to date (v' + current + ')');
    }
  } catch (e) {
    if (!silent) toast('Could not check for updates: ' + errText(e));
  }
}
window.qmCheckUpdates = qmCheckUpdates;

qmSafe('update check', () => {
  const card = qmCard('Updates', 'launcher', [
    ['t', 'autoCheckUpdates', 'Check for updates automatically', 'Once a day, a few seconds after the launcher starts', false],
    ['x', 'updateRepo', 'GitHub repository', 'Where Quillmora releases are published (owner/name)', '', 'owner/name', 260],
    ['b', 'updCheckNow', 'Check for updates now', 'Asks GitHub for the latest release', 'Check', () => qmCheckUpdates(false)],
  ]);
  card.id = 'cardUpdates';
  // Its rows belong to the "Backups, updates and tests" card when that is there.
  const backups = $('#cardBackups');
  if (backups) {
    for (const row of $$('.row', card)) backups.appendChild(row);
    card.remove();
    filterSettings();
  }

  if (S.autoCheckUpdates === true && String(S.updateRepo || '').trim() && store.get('qm.updChecked', '') !== today()) {
    setTimeout(async () => {
      // Uninstall mode checks nothing, and the day's check stays owed to the next start.
      if (await qmUninstallMode()) return;
      store.set('qm.updChecked', today());
      qmCheckUpdates(true);
    }, 9000);
  }

  const prevPal = __palExtra;
  __palExtra = () => [...prevPal(), { label: 'Check for Quillmora updates', hint: 'update', run: () => qmCheckUpdates(false) }];
});
