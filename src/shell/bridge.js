// The page bridge: the one global object through which the app's own page calls commands,
// hears backend events and turns local file paths into loadable URLs. The host fills in the
// configuration (the per-run key, the transport, the service addresses) when it serves the page.
(() => {
  'use strict';
  const cfg = /*QM_BRIDGE_CONFIG*/ null;
  const listeners = new Map();

  const settle = (envelope) => {
    if (envelope && Object.prototype.hasOwnProperty.call(envelope, 'err')) throw envelope.err;
    return envelope ? envelope.ok : null;
  };

  const deliver = (event, payload) => {
    for (const cb of [...(listeners.get(event) || [])]) {
      try {
        cb({ event, payload });
      } catch (e) {
        console.error(e);
      }
    }
  };

  let send;
  if (cfg.transport === 'webkit') {
    const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.qm;
    send = async (message) => {
      if (!handler) throw 'The command bridge is not available';
      const text = await handler.postMessage(JSON.stringify(message));
      return JSON.parse(text);
    };
  } else {
    // A reply and the events sent before it travel apart here: a reply waits until the stream has
    // brought every event that the host sent before it ("X-QM-Events"), so that a command's last
    // progress or result event is heard before its reply, as in the window. `heard` is the number
    // of the last event the stream brought, null while the stream is not open (then nothing waits).
    let heard = null;
    let waiting = [];
    const wake = () => {
      const still = [];
      for (const w of waiting) {
        if (heard === null || heard >= w.upTo) w.go();
        else still.push(w);
      }
      waiting = still;
    };
    const heardUpTo = (upTo) =>
      heard === null || !(upTo > heard) ? Promise.resolve() : new Promise((go) => waiting.push({ upTo, go }));
    send = async (message) => {
      const res = await fetch('/__qm/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-QM-Key': message.key },
        body: JSON.stringify({ cmd: message.cmd, args: message.args }),
      });
      if (res.status === 403) throw 'The request was refused';
      const envelope = await res.json();
      await heardUpTo(Number(res.headers.get('X-QM-Events')));
      return envelope;
    };
    const source = new EventSource('/__qm/events?key=' + encodeURIComponent(cfg.key));
    source.onmessage = (m) => {
      try {
        const e = JSON.parse(m.data);
        if (typeof e.seq === 'number') heard = e.seq;
        if (typeof e.event === 'string') deliver(e.event, e.payload);
      } catch (err) {
        console.error(err);
      }
      wake();
    };
    // A stream that broke brings nothing more until it is open again (with a new count).
    source.onerror = () => {
      heard = null;
      wake();
    };
  }

  const bridge = {
    key: cfg.key,
    endpoints: Object.freeze(cfg.endpoints || {}),
    invoke(cmd, args) {
      return send({ key: cfg.key, cmd, args: args || {} }).then(settle);
    },
    listen(event, cb) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(cb);
      return Promise.resolve(() => listeners.get(event).delete(cb));
    },
    convertSrc(path) {
      const url = location.protocol + '//' + location.host + '/__qm/file?path=' + encodeURIComponent(String(path));
      // Over loopback HTTP every request carries the run's key (an image element sends no headers).
      return cfg.transport === 'http' ? url + '&key=' + encodeURIComponent(cfg.key) : url;
    },
    // Window dragging from the page's own title bar (the window has no system title bar).
    startDrag() {
      if (cfg.transport === 'webkit' && window.webkit && window.webkit.messageHandlers.qmDrag) {
        window.webkit.messageHandlers.qmDrag.postMessage('');
      }
    },
  };
  Object.defineProperty(bridge, '_event', { value: deliver });
  Object.defineProperty(window, '__QM__', { value: Object.freeze(bridge), enumerable: false });
})();
