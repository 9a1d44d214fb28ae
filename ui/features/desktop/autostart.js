// Keeps the sign-in start in step with its setting: the entry changes only when the player
// switches it, never at page start. The entry's real state wins at start (an uninstall that kept
// the data removed it, while the stored setting still says on).
qmSafe('autostart', () => {
  // On Linux the autostart entry starts the launcher when the player signs in to the desktop.
  const autoName = $('input[data-s="autostart"]') && $('input[data-s="autostart"]').closest('.row').querySelector('b');
  if (autoName) autoName.textContent = qmOsText('Start with Windows', 'Start when you sign in');
  let seen = !!S.autostart;
  const inner = applySettings;
  applySettings = function () {
    inner();
    const auto = !!S.autostart;
    if (auto === seen) return;
    seen = auto;
    const r = invoke('set_autostart', { on: auto });
    if (r && r.catch) r.catch((e) => toast(errText(e)));
  };
  // body[data-autostart="read"] says the entry's state has been read. A switch the player made
  // while it was read wins: its own write decides the entry.
  const seenWhenAsked = seen;
  Promise.resolve()
    .then(() => invoke('get_autostart'))
    .then((on) => {
      if (typeof on !== 'boolean' || on === !!S.autostart || seen !== seenWhenAsked) return;
      seen = on;
      S.autostart = on;
      applySettings();
    })
    .catch(() => {})
    .finally(() => {
      document.body.dataset.autostart = 'read';
    });
});
