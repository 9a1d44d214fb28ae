// The window's command channel: the per-run key and the message handler "qm" live in a script
// world of their own, which the window gives to its top-level start page alone. The page's bridge
// (bridge.js) hands a call over as the event "qm-bridge-call" on the window; this takes it by
// cancelling the event, sends it with the key and answers with the event "qm-bridge-answer". No
// script of a page or a frame runs in this world, so none can read the key or post to the handler.
(() => {
  'use strict';
  const key = /*QM_BRIDGE_KEY*/ null;
  const handler = window.webkit.messageHandlers.qm;
  const answer = (detail) => window.dispatchEvent(new CustomEvent('qm-bridge-answer', { detail: JSON.stringify(detail) }));
  window.addEventListener('qm-bridge-call', (e) => {
    let call;
    try {
      call = JSON.parse(e.detail);
    } catch (err) {
      return;
    }
    if (!call || typeof call.id !== 'number' || typeof call.cmd !== 'string') return;
    e.preventDefault();
    handler.postMessage(JSON.stringify({ key, cmd: call.cmd, args: call.args || {} })).then(
      (text) => answer({ id: call.id, text }),
      (err) => answer({ id: call.id, error: String((err && err.message) || err) }),
    );
  });
})();
