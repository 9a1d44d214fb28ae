// Collects script errors and unhandled promise rejections (newest first, 30 at most, no
// duplicates) for the self-test and the error report, and writes each new one to the log.
// Installed outside any guard.
window.qmErrors = [];
function qmRecordError(kind, msg, where) {
  const text = String(msg === undefined || msg === null ? '' : msg).slice(0, 300);
  if (window.qmErrors.some((r) => r.msg === text && r.where === where)) return;
  window.qmErrors.unshift({ t: Date.now(), kind, msg: text, where });
  window.qmErrors.length = Math.min(window.qmErrors.length, 30);
  uiLog(kind + ': ' + text + ' ' + where);
}
window.addEventListener('error', (e) => {
  const file = String(e.filename || '').split(/[\\/]/).pop();
  const msg = e.error && e.error.message ? e.error.message : e.message;
  qmRecordError('error', msg, file + ':' + (e.lineno || 0));
});
window.addEventListener('unhandledrejection', (e) => {
  const r = e.reason;
  qmRecordError('promise', r && r.message ? r.message : r, '');
});
