// The pages' own version and release notes (newest first: [version, date, items]), shown on the
// News page's Quillmora tab.
window.QM_VERSION = '0.34.48';
window.QM_LOG = [
  ['0.34.48', 'Dec 14, 2026', [
    'New: the News page shows Quillmora and Minecraft news, your play time of the last 7 days and a Stats tab.',
    'New: the instance picker on the Play page; Ctrl+K opens it from anywhere.',
    'New: "Detect" next to the Java path finds installed Java versions.',
    'Change: the version list of the instance window follows the game\'s own release list.',
    'New: the Tools page with thirteen helpers, from a Nether portal calculator to an item and block browser.',
    'New: a guide for new players, a daily tip on the Play page and this window for every new version.',
    'New: 77 achievements with accent colors and titles as rewards, on the News page.',
    'New: a self-test, a bug report and an error report in Settings to help when something goes wrong.',
  ]],
  ['0.34.40', 'Dec 6, 2026', [
    'New: the game console with search, copy and crash help.',
    'New: play statistics, achievements, break reminders and a daily play time limit.',
  ]],
  ['0.34.30', 'Nov 28, 2026', [
    'New: launch presets and the pre-flight check.',
    'Fix: a game stopped with Stop no longer counts as a crash.',
  ]],
];
