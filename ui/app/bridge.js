// The page helpers over the page bridge: call a command, hear an event, load a local file.
const QM = window.__QM__;

function invoke(cmd, args) {
  if (!QM) return undefined;
  return QM.invoke(cmd, args || {});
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
