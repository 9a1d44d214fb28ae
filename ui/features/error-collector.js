// Collects script errors and unhandled promise rejections (newest first, 30 at most, no
// duplicates) for the self-test and the error report, and writes each new one to the log.
// Installed outside any guard.
// The message is kept whole beside its record (up to 4,000 characters), so that what leaves for
// support is masked before it is cut: a secret cut in half is no longer recognised.
window.qmErrors = [];
const qmErrorWhole = new WeakMap();
function qmRecordError(kind, msg, where) {
  const whole = String(msg === undefined || msg === null ? '' : msg).slice(0, 4000);
  const text = whole.slice(0, 300);
  if (qmErrors.some((r) => r.msg === text && r.where === where)) return;
  const rec = { t: Date.now(), kind, msg: text, where };
  qmErrorWhole.set(rec, whole);
  qmErrors.unshift(rec);
  qmErrors.length = Math.min(qmErrors.length, 30);
  uiLog(kind + ': ' + whole + ' ' + where);
}
// A record's whole message.
function qmErrorMessage(rec) {
  return qmErrorWhole.has(rec) ? qmErrorWhole.get(rec) : String(rec.msg);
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
