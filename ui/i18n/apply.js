// Loading ends by painting the page once more with every block's settings; then the page is
// ready (marked for tests and written to the launcher's log).
applySettings();
document.body.dataset.ready = '1';
uiLog('page ready');
