// Keeps the window's on-top state in step with its setting. The first application only sends the
// stored value.
qmSafe('window on top', () => {
  let sentOnTop;
  const inner = applySettings;
  applySettings = function () {
    inner();
    const onTop = !!S.onTop;
    if (onTop !== sentOnTop) {
      sentOnTop = onTop;
      const r = invoke('set_always_on_top', { on: onTop });
      if (r && r.catch) r.catch(() => {});
    }
  };
  applySettings();
});
