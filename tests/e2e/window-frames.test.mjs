// The real window keeps the page bridge to the app's own top-level start page: a frame that
// loads the start page gets neither the bridge nor its key, and a frame of the app's origin is not
// heard even with the top page's key; no page script can read the key; files of the data folder
// are served as pictures or plain text only, never as a page (in a frame or as the whole page)
// and never the token store; an outside frame, a new window and a navigation away are never let
// through.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { inRealWindow, nextFrames, waitFor } from './real-window.mjs';

const OUTSIDE = 'https://example.invalid/';
// The script world of the window's command channel.
const CHANNEL = 'qm-bridge';
const TINY_PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';
// A file that came in a modpack's overrides and would run script at the app's origin.
const RUNS = (name) => `<script>
  window.qmDataPageRan = true;
  try { parent.qmRan.push('${name}'); } catch (e) {}
  for (const w of [window, parent]) {
    try { w.__QM__.invoke('ui_log', { msg: 'data page ${name} ran' }); } catch (e) {}
  }
</script>`;

test('the bridge is the top-level page\'s alone, and the window stays on the app\'s pages', { timeout: 600_000 }, async (t) => {
  await inRealWindow(t, { screen: '1280x800' }, async ({ win, home }) => {
    // A round trip through the window: a navigation asked before it has been decided by then.
    const settled = async () => {
      assert.equal(await win.probe("window.__QM__.invoke('get_taskbar_mode')"), 'together');
      await nextFrames(win);
    };
    await settled();

    // The run's key, as one who had it would: taken from the channel's own world as the page's
    // next call goes out. The page itself cannot read it.
    await win.probe(`(() => {
      const h = window.webkit.messageHandlers.qm;
      const post = h.postMessage.bind(h);
      h.postMessage = (m) => { window.qmSeenKey = JSON.parse(m).key; return post(m); };
      return true;
    })()`, { world: CHANNEL });
    await settled();
    const key = await win.probe('window.qmSeenKey', { world: CHANNEL });
    assert.match(key, /^\S{20}$/);
    assert.deepEqual(await win.probe(`(() => {
      const k = ${JSON.stringify(key)};
      const seen = [JSON.stringify(window.__QM__), Object.getOwnPropertyNames(window.__QM__).join(' '),
        document.documentElement.outerHTML, [...document.scripts].map((s) => s.textContent).join('')];
      return { found: seen.some((text) => text.includes(k)), handler: typeof (window.webkit && window.webkit.messageHandlers.qm) };
    })()`), { found: false, handler: 'undefined' });

    // A frame of the app's own origin with the start page in it: no bridge, no key, and a call
    // it posts with the top page's key is not heard, straight or through the bridge's event.
    const same = await win.probe(`new Promise((res) => {
      const f = document.createElement('iframe');
      f.onload = async () => {
        const w = f.contentWindow;
        let posted = true;
        try {
          await w.webkit.messageHandlers.qm.postMessage(
            JSON.stringify({ key: ${JSON.stringify(key)}, cmd: 'ui_log', args: { msg: 'posted from a frame' } }));
        } catch (e) {
          posted = false;
        }
        const taken = !w.dispatchEvent(new w.CustomEvent('qm-bridge-call', { cancelable: true,
          detail: JSON.stringify({ id: 1, cmd: 'ui_log', args: { msg: 'posted from a frame' } }) }));
        res({ href: w.location.href, bridge: typeof w.__QM__, posted, taken });
      };
      f.src = '/index.html';
      document.body.appendChild(f);
    })`);
    assert.deepEqual(same, { href: 'qm://app/index.html', bridge: 'undefined', posted: false, taken: false });
    await settled();
    assert.ok(!win.log().includes('posted from a frame'), win.log());

    // Files of the data folder: pictures and plain text load, as what they are; a page, an SVG
    // picture (which runs script) and the token store are not served, and no frame runs them.
    const files = join(home.data, 'instances', 'ab12cd34', 'overrides');
    mkdirSync(files, { recursive: true });
    writeFileSync(join(files, 'shot.png'), Buffer.from(TINY_PNG, 'base64'));
    writeFileSync(join(files, 'notes.txt'), 'plain <b>text</b>');
    writeFileSync(join(files, 'page.html'), '<!doctype html><title>data page</title>' + RUNS('page.html'));
    writeFileSync(join(files, 'badge.svg'),
      '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8">' + RUNS('badge.svg').replace('<script>', '<script><![CDATA[').replace('</script>', ']]></script>') + '</svg>');
    writeFileSync(join(home.data, 'account-tokens.json'), '{"ab12cd34":{"access":"a","refresh":"r"}}');
    const path = (name) => JSON.stringify(join(files, name));
    const served = await win.probe(`(async () => {
      const load = (name, p) => new Promise((res) => {
        const xhr = new XMLHttpRequest();
        xhr.onload = () => res(xhr.status === 200 ? xhr.getResponseHeader('Content-Type') : 'status ' + xhr.status);
        xhr.onerror = () => res('failed');
        xhr.open('GET', __QM__.convertSrc(p));
        xhr.send();
      });
      const picture = await new Promise((res) => {
        const img = new Image();
        img.onload = () => res(img.naturalWidth);
        img.onerror = () => res('not loaded');
        img.src = __QM__.convertSrc(${path('shot.png')});
      });
      return { picture, png: await load('png', ${path('shot.png')}), text: await load('txt', ${path('notes.txt')}),
        html: await load('html', ${path('page.html')}), svg: await load('svg', ${path('badge.svg')}),
        tokens: await load('tokens', ${JSON.stringify(join(home.data, 'account-tokens.json'))}),
        cut: await load('cut', ${JSON.stringify(join(files, 'shot.png') + '\0.txt')}) };
    })()`);
    // (a path holding a NUL is refused, never cut short to the picture before it)
    assert.deepEqual(served, { picture: 1, png: 'image/png', text: 'text/plain; charset=utf-8', html: 'status 404', svg: 'status 404',
      tokens: 'status 404', cut: 'status 404' });
    const framed = await win.probe(`(async () => {
      window.qmRan = [];
      const frame = (p) => new Promise((res) => {
        const f = document.createElement('iframe');
        f.onload = () => res(true);
        f.src = __QM__.convertSrc(p);
        document.body.appendChild(f);
      });
      await frame(${path('page.html')});
      await frame(${path('badge.svg')});
      return window.qmRan;
    })()`);
    await settled();
    assert.deepEqual(framed, []);
    assert.ok(!win.log().includes('data page'), win.log());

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

    // The whole page taken to a page of the data folder: what shows is an empty answer that runs
    // no script at all (not even the probe's), so no bridge and nothing of the file.
    await win.probe(`(() => { location.href = __QM__.convertSrc(${path('page.html')}); return true; })()`);
    let shown = null;
    await waitFor(async () => {
      shown = await win.probe(`location.href !== 'qm://app/index.html' && document.readyState === 'complete'
        ? [location.href, typeof window.__QM__, window.qmDataPageRan === true] : null`).catch((e) => e.message);
      return shown !== null;
    }, 60_000, 'the navigation to the data folder\'s page');
    assert.match(String(shown), /Cannot execute JavaScript in this document/);
    assert.ok(!win.log().includes('data page'), win.log());
  });
});
