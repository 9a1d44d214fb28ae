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
        const [count, bytes] = (await invoke('clean_old_logs', { days })) || [0, 0];
        const mb = ((Number(bytes) || 0) / 1048576).toFixed(1);
        toast('Removed ' + (Number(count) || 0) + ' old files (' + mb + ' MB)');
      } catch (e) {
        toast(errText(e));
      }
    }],
  ]);
  const keep = parseInt(S.logKeepDays, 10);
  if (keep > 0) {
    const r = invoke('clean_old_logs', { days: keep });
    if (r && r.catch) r.catch(() => {});
  }
});
