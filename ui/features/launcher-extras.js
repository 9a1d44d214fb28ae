// The Launcher extras card: end-of-game behaviour, the daily limit, quiet mode, archived
// instances and how long game logs are kept.
qmSafe('ux settings', () => {
  qmCard('Launcher extras', 'launcher', [
    ['t', 'quitOnExit', 'Quit the launcher when the game closes', 'Quillmora closes itself after a normal game exit', false],
    ['r', 'dailyLimitMins', 'Daily play time limit', 'A warning when you pass it, and a question before you start more. 0 turns it off', 0, 480, ' min', 0, 30],
    ['t', 'quietToasts', 'Quiet mode', 'Only errors pop up. Everything else is still kept in Notifications', false],
    ['t', 'showArchived', 'Show archived instances', 'Archived instances come back to the lists', false],
    ['s', 'logKeepDays', 'Delete old logs', 'Removes game logs and crash reports older than this each time Quillmora starts',
      [['0', 'Never'], ['7', 'After 7 days'], ['14', 'After 14 days'], ['30', 'After 30 days'], ['60', 'After 60 days']], '0'],
    ['b', 'cleanLogsBtn', 'Clean logs now', 'Uses the setting above (or 14 days when it is off)', 'Clean', async () => {
      // The setting is stored as text; the command takes a whole number of days.
      const days = parseInt(S.logKeepDays, 10) || 14;
      try {
        const [count, bytes, linked] = (await invoke('clean_old_logs', { days })) || [0, 0];
        const mb = ((Number(bytes) || 0) / 1048576).toFixed(1);
        toast('Removed ' + (Number(count) || 0) + ' old files (' + mb + ' MB)' + qmLinkedLogsNote(linked));
      } catch (e) {
        toast(errText(e));
      }
    }],
  ]);
  const keep = parseInt(S.logKeepDays, 10);
  if (keep > 0) {
    // The start-up clean shows no result: a linked folder it left is noted in the log.
    Promise.resolve(invoke('clean_old_logs', { days: keep })).then((r) => {
      const note = qmLinkedLogsNote(Array.isArray(r) ? r[2] : null);
      if (note) uiLog('old logs:' + note);
    }).catch(() => {});
  }
});

// The log folders a clean left alone because they are links the player made, as a sentence after
// the count: " Not cleaned (links to other places): Survival/logs, PvP/crash-reports" (each
// instance by its name, its folder as the player sees it), or nothing.
function qmLinkedLogsNote(linked) {
  if (!Array.isArray(linked) || !linked.length) return '';
  const names = linked.filter((l) => l && typeof l === 'object').map((l) => {
    const rec = byId(String(l.instanceId));
    return (rec ? rec.name : String(l.instanceId)) + '/' + String(l.folder);
  });
  if (!names.length) return '';
  const shown = names.slice(0, 20).join(', ') + (names.length > 20 ? ' and ' + (names.length - 20) + ' more' : '');
  return '. Not cleaned (' + (names.length === 1 ? 'a link to another place' : 'links to other places') + '): ' + shown;
}
