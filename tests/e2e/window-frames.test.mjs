// The real window keeps the page bridge to the app's own top-level page: a frame that loads the
// start page gets neither the bridge nor its key and its calls are refused; an outside frame,
// a new window and a navigation away are never let through.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { inRealWindow, nextFrames } from './real-window.mjs';

const OUTSIDE = 'https://example.invalid/';

test('the bridge is the top-level page\'s alone, and the window stays on the app\'s pages', { timeout: 600_000 }, async (t) => {
  await inRealWindow(t, { screen: '1280x800' }, async ({ win }) => {
    // A round trip through the window: a navigation asked before it has been decided by then.
    const settled = async () => {
      assert.equal(await win.probe("window.__QM__.invoke('get_taskbar_mode')"), 'together');
      await nextFrames(win);
    };
    await settled();

    // A frame of the app's own origin with the start page in it.
    const same = await win.probe(`new Promise((res) => {
      const f = document.createElement('iframe');
      f.onload = async () => {
        const w = f.contentWindow;
        let refused = '';
        try {
          await w.webkit.messageHandlers.qm.postMessage(JSON.stringify({ cmd: 'get_taskbar_mode', args: {} }));
        } catch (e) {
          refused = String((e && e.message) || e);
        }
        res({ href: w.location.href, bridge: typeof w.__QM__, key: w.document.documentElement.outerHTML.includes(__QM__.key), refused });
      };
      f.src = '/index.html';
      document.body.appendChild(f);
    })`);
    assert.deepEqual(same, { href: 'qm://app/index.html', bridge: 'undefined', key: false, refused: 'The request was refused' });

    // A frame of another origin never loads.
    await win.probe(`(() => {
      const f = document.createElement('iframe');
      f.id = 'qmOutsideFrame';
      f.src = '${OUTSIDE}';
      document.body.appendChild(f);
      return true;
    })()`);
    await settled();
    assert.equal(await win.probe("document.getElementById('qmOutsideFrame').contentWindow.location.href"), 'about:blank');

    // No new window, of the app's pages or another origin.
    assert.deepEqual(await win.probe(`[window.open('/index.html'), window.open('${OUTSIDE}')]`), [null, null]);

    // A navigation away is cancelled: the page stays as it was.
    await win.probe(`(() => { window.qmStays = 1; location.href = '${OUTSIDE}'; return true; })()`);
    await settled();
    assert.deepEqual(await win.probe('[location.href, window.qmStays, typeof window.__QM__]'), ['qm://app/index.html', 1, 'object']);
  });
});
