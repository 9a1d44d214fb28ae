// World backups around the game: the automatic backup before a launch, the mirror copy after a
// game and at start, and their settings rows.
qmSafe('backups', () => {
  // The innermost wrapper of the start: after the daily-limit and memory questions, so nothing is
  // backed up for a start the player then cancels.
  if (typeof qmStartInner === 'function') {
    const prevStart = qmStartInner;
    qmStartInner = async function (r, ...rest) {
      await qmAutoBackup(r);
      return prevStart(r, ...rest);
    };
  }
  const prevExit = onGameExit;
  onGameExit = function (info) {
    const out = prevExit(info);
    if (S.mirrorAuto && String(S.backupMirror || '').trim()) setTimeout(() => qmMirrorAll(true), 4000);
    return out;
  };

  // The mirror folder may be a long path: 260 characters, not the 40 of a text row.
  const card = qmCard('Backups, updates and tests', 'launcher', [
    ['x', 'backupMirror', 'Copy world backups to a folder',
      qmOsText('A folder inside OneDrive, Google Drive or an external disk keeps your backups safe in the cloud. Example: C:\\Users\\you\\OneDrive',
        'A folder inside OneDrive, Google Drive or an external disk keeps your backups safe in the cloud. Example: /media/you/Backups'),
      '', 'Folder path', 260],
    ['t', 'mirrorAuto', 'Copy backups after every game', 'Automatic copy when a game closes and when Quillmora starts', false],
    ['b', 'mirrorNow', 'Copy backups now', 'Copies every new backup of every instance to that folder', 'Copy now', () => qmMirrorAll(false)],
  ]);
  card.id = 'cardBackups';
  const input = $('input[data-s="backupMirror"]', card);
  if (input) input.value = S.backupMirror || '';

  if (S.mirrorAuto && String(S.backupMirror || '').trim()) setTimeout(() => qmMirrorAll(true), 6000);
});
