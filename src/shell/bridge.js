// The page bridge: the one global object through which the app's own page calls commands,
// hears backend events and turns local file paths into loadable URLs. The host fills in the
// configuration (the transport, the service addresses and, over HTTP, the per-run key) when it
// serves the page. The key is never a property of the bridge: page script cannot read it.
(() => {
  'use strict';
  const cfg = /*QM_BRIDGE_CONFIG*/ null;
  const key = cfg.key;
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
    // The window keeps the key and the command channel in a script world of its own, given to its
    // top-level start page alone (bridge_world.js): a call goes there as an event on the window and
    // its answer comes back the same way. No script of a page or a frame reaches the channel.
    const waiting = new Map();
    let last = 0;
    window.addEventListener('qm-bridge-answer', (e) => {
      let a;
      try {
        a = JSON.parse(e.detail);
      } catch (err) {
        return;
      }
      const w = a && waiting.get(a.id);
      if (!w) return;
      waiting.delete(a.id);
      if (typeof a.text === 'string') {
        try {
          w.res(JSON.parse(a.text));
        } catch (err) {
          w.rej('The command bridge is not available');
        }
      } else {
        w.rej(typeof a.error === 'string' ? a.error : 'The command bridge is not available');
      }
    });
    send = (message) =>
      new Promise((res, rej) => {
        const id = ++last;
        waiting.set(id, { res, rej });
        const call = new CustomEvent('qm-bridge-call', {
          cancelable: true,
          detail: JSON.stringify({ id, cmd: message.cmd, args: message.args }),
        });
        // The channel takes a call by cancelling its event; none took it: this page has no channel.
        if (window.dispatchEvent(call)) {
          waiting.delete(id);
          rej('The command bridge is not available');
        }
      });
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
        headers: { 'Content-Type': 'application/json', 'X-QM-Key': key },
        body: JSON.stringify({ cmd: message.cmd, args: message.args }),
      });
      if (res.status === 403) throw 'The request was refused';
      const envelope = await res.json();
      await heardUpTo(Number(res.headers.get('X-QM-Events')));
      return envelope;
    };
    const source = new EventSource('/__qm/events?key=' + encodeURIComponent(key));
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
    endpoints: Object.freeze(cfg.endpoints || {}),
    invoke(cmd, args) {
      return send({ cmd, args: args || {} }).then(settle);
    },
    listen(event, cb) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(cb);
      return Promise.resolve(() => listeners.get(event).delete(cb));
    },
    convertSrc(path) {
      const url = location.protocol + '//' + location.host + '/__qm/file?path=' + encodeURIComponent(String(path));
      // Over loopback HTTP every request carries the run's key (an image element sends no headers).
      return cfg.transport === 'http' ? url + '&key=' + encodeURIComponent(key) : url;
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
