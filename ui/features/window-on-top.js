// Keeps the window's on-top state and the autostart entry in step with their settings. The
// first application only sends the stored on-top value; autostart changes only when the player
// switches it.
qmSafe('window on top', () => {
  // On Linux the autostart entry starts the launcher when the player signs in to the desktop.
  const autoName = $('input[data-s="autostart"]') && $('input[data-s="autostart"]').closest('.row').querySelector('b');
  if (autoName) autoName.textContent = qmOsText('Start with Windows', 'Start when you sign in');
  let sentOnTop;
  let seenAutostart;
  let first = true;
  const inner = applySettings;
  applySettings = function () {
    inner();
    const onTop = !!S.onTop;
    if (onTop !== sentOnTop) {
      sentOnTop = onTop;
      const r = invoke('set_always_on_top', { on: onTop });
      if (r && r.catch) r.catch(() => {});
    }
    const auto = !!S.autostart;
    if (first) {
      seenAutostart = auto;
    } else if (auto !== seenAutostart) {
      seenAutostart = auto;
      const r = invoke('set_autostart', { on: auto });
      if (r && r.catch) r.catch((e) => toast(errText(e)));
    }
    first = false;
  };
  applySettings();
});
