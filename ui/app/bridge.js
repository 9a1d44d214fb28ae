// The page helpers over the page bridge: call a command, hear an event, load a local file.
const QM = window.__QM__;

// Uninstall mode runs nothing but the uninstall dialog. Until the page knows whether this start
// is one, every call waits; in uninstall mode only the dialog's own commands go out, and any other
// call is refused with a QmBlocked error, so no block goes on to write, fetch, poll or report over
// the dialog, and no caller waits for ever. Its failure paths drop it quietly: its toasts are not
// shown and, caught by nobody, it is not reported as an error of the page.
const QM_UNINSTALL_COMMANDS = new Set(['get_uninstall_mode', 'get_launch_arg', 'set_zoom', 'set_window_mode', 'uninstall', 'exit_app',
  'take_start_requests']);
const QM_BLOCKED_TEXT = 'Not available while Quillmora is being uninstalled';
class QmBlocked extends Error {
  constructor(cmd) {
    super(QM_BLOCKED_TEXT + ' (' + cmd + ')');
    this.name = 'QmBlocked';
  }
}
// Whether a failure, or a text made from one, is a call refused in uninstall mode.
function qmIsBlocked(e) {
  return e instanceof QmBlocked || (typeof e === 'string' && e.includes(QM_BLOCKED_TEXT));
}
window.addEventListener('unhandledrejection', (ev) => {
  if (qmIsBlocked(ev.reason)) ev.preventDefault();
});
let qmUninstallAsked = null;
function qmUninstallMode() {
  if (!qmUninstallAsked) {
    qmUninstallAsked = QM
      ? Promise.resolve()
          .then(() => QM.invoke('get_uninstall_mode', {}))
          .then((v) => v === true, () => false)
      : Promise.resolve(false);
  }
  return qmUninstallAsked;
}

function invoke(cmd, args) {
  if (!QM) return undefined;
  if (cmd === 'get_uninstall_mode') return qmUninstallMode();
  return qmUninstallMode().then((uninstalling) =>
    uninstalling && !QM_UNINSTALL_COMMANDS.has(cmd) ? Promise.reject(new QmBlocked(cmd)) : QM.invoke(cmd, args || {}),
  );
}

function listen(event, cb) {
  if (!QM) return Promise.resolve(() => {});
  return QM.listen(event, cb);
}

function convertSrc(path) {
  return QM ? QM.convertSrc(path) : path;
}

function errText(e) {
  if (typeof e === 'string') return e;
  return (e && e.message) || 'Something went wrong';
}
