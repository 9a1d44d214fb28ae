// The start screen of an instance shortcut in the real window (`quillmora --launch <id>` under
// Xvfb), as a player without a connection sees it: the launch fails, the offline banner shows, the
// instance has a picture and the error may be long. Measured in the program's own engine at the
// size the shortcut start gives the window, with the interface size at 100 and at 200 %: the
// banner and the title bar span the window's width at its top, and the picture, the name, the
// status and both buttons lie inside the window below them, without any scrolling.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

import { pngChunk, readPng } from './screen-capture.mjs';
import { captureWindow, geometry, inRealWindow, nextFrames, openWindow, waitFor } from './real-window.mjs';
import { buildDir, exitOf } from './support.mjs';

const shots = join(buildDir, 'screenshots');

// A 64 x 64 PNG picture of one colour, as a data: address.
function solidPng(r, g, b) {
  const size = 64;
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(size, 0);
  ihdr.writeUInt32BE(size, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  const rows = Buffer.alloc(size * (1 + size * 3));
  for (let y = 0; y < size; y++) for (let x = 0; x < size; x++) rows.set([r, g, b], y * (1 + size * 3) + 1 + x * 3);
  const png = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), pngChunk('IHDR', ihdr),
    pngChunk('IDAT', deflateSync(rows)), pngChunk('IEND', Buffer.alloc(0))]);
  return 'data:image/png;base64,' + png.toString('base64');
}

// In the page: the boxes of the start screen, and what lies outside the window or needs scrolling.
function startScreenFaults() {
  const out = [];
  const W = innerWidth;
  const H = innerHeight;
  const box = (e) => e.getBoundingClientRect();
  const px = (n) => Math.round(n);
  const bar = box($('#titlebar'));
  const banner = $('#offlineBanner');
  const top = banner && !banner.hidden ? box(banner) : null;
  if (top) {
    if (px(top.left) !== 0 || px(top.top) !== 0 || px(top.width) !== W) {
      out.push('the banner spans ' + px(top.left) + '..' + px(top.right) + ' at ' + px(top.top) + ', not the window\'s top 0..' + W);
    }
    if (banner.scrollWidth > banner.clientWidth + 1) out.push('the banner\'s text is cut');
  }
  const under = top ? top.bottom : 0;
  if (px(bar.left) !== 0 || px(bar.width) !== W || Math.abs(bar.top - under) > 1 || px(bar.height) !== 44) {
    out.push('the title bar is ' + px(bar.width) + ' x ' + px(bar.height) + ' at ' + px(bar.left) + ',' + px(bar.top) +
      ', not ' + W + ' x 44 at 0,' + px(under));
  }
  for (const b of $$('#titlebar .win-buttons button')) {
    const r = box(b);
    if (r.right > W + 1 || r.top < bar.top - 1 || r.bottom > bar.bottom + 1) out.push('the window button ' + b.dataset.win + ' lies outside the title bar');
  }
  if (px(box($('#titlebar .win-buttons')).right) !== W) out.push('the window buttons do not end at the window\'s right edge');
  for (const sel of ['#spPic img', '#spName', '#spText', '.sp-track', '#spOpen', '#spClose']) {
    const e = $(sel);
    const r = e ? box(e) : null;
    if (!r || !r.width || !r.height) {
      out.push(sel + ' does not show');
      continue;
    }
    if (r.top < bar.bottom - 1 || r.bottom > H + 1 || r.left < -1 || r.right > W + 1) {
      out.push(sel + ' spans ' + px(r.left) + '..' + px(r.right) + ' x ' + px(r.top) + '..' + px(r.bottom) + ', outside ' +
        '0..' + W + ' x ' + px(bar.bottom) + '..' + H);
    }
  }
  const pic = $('#spPic img');
  if (pic && (box(pic).width < 48 || box(pic).height < 48)) out.push('the picture is ' + px(box(pic).width) + ' x ' + px(box(pic).height));
  // A message (a failed start shows one too) covers none of the name, the status and the buttons.
  for (const m of $$('#toasts .toast')) {
    const r = box(m);
    for (const sel of ['#spName', '#spText', '#spBtns']) {
      const q = box($(sel));
      if (r.left < q.right && q.left < r.right && r.top < q.bottom && q.top < r.bottom) out.push('a message covers ' + sel);
    }
  }
  // Nothing is squeezed below its own height to make room (a status cut to a slit).
  const parts = [...$('#splash').children].filter((e) => e.getClientRects().length);
  const heights = parts.map((e) => e.getBoundingClientRect().height);
  for (const e of parts) e.style.flexShrink = '0';
  parts.forEach((e, i) => {
    const own = e.getBoundingClientRect().height;
    if (heights[i] < own - 1) out.push('#' + (e.id || e.className) + ' is squeezed to ' + px(heights[i]) + ' of ' + px(own) + ' px');
    e.style.flexShrink = '';
  });
  for (const e of [document.scrollingElement, document.body, $('#splash')]) {
    if (e.scrollHeight > e.clientHeight + 1 || e.scrollWidth > e.clientWidth + 1) {
      out.push((e.id || e.tagName) + ' scrolls: ' + e.scrollWidth + ' x ' + e.scrollHeight + ' in ' + e.clientWidth + ' x ' + e.clientHeight);
    }
  }
  return { out, width: W, height: H, zoom: devicePixelRatio, text: $('#spText').textContent };
}

// The share of the pixels of the box {x, y, width, height} in which two pictures differ (at the
// pictures' own places `at` and `bt`).
function differ(a, at, b, bt, box) {
  let n = 0;
  for (let y = box.y; y < box.y + box.height; y++) {
    for (let x = box.x; x < box.x + box.width; x++) {
      const p = a.rgb(at.x + x, at.y + y);
      const q = b.rgb(bt.x + x, bt.y + y);
      if (p.some((v, i) => Math.abs(v - q[i]) > 24)) n++;
    }
  }
  return n / (box.width * box.height);
}

// How many pixels of a picture have about the colour [r, g, b].
function pixelsOf(pic, [r, g, b]) {
  let n = 0;
  for (let y = 0; y < pic.height; y++) {
    for (let x = 0; x < pic.width; x++) {
      const p = pic.rgb(x, y);
      if (Math.abs(p[0] - r) + Math.abs(p[1] - g) + Math.abs(p[2] - b) < 30) n++;
    }
  }
  return n;
}

const PICTURE = [20, 200, 230];

// (at 200 % in Hebrew, mirrored with longer words, and with a long instance name; the first row
// also starts the shortcut again, the instance known, and looks at the window's first frame)
for (const [size, lang, name, firstFrame] of [[100, 'en', 'Skyblock with Friends', true], [200, 'he', 'Skyblock with Friends and the whole guild, season 4 (hardcore)', false]]) {
  test('the start screen of a shortcut fills the real window below its title bar, interface size ' + size + ' %, ' + lang +
    (firstFrame ? '; a later start shows it drawn in the window\'s first frame' : ''), { timeout: 300_000 }, async (t) => {
    await inRealWindow(t, { screen: '1400x900', args: ['--launch', 'quick001'] }, async ({ win, display, home }) => {
      // The instance is not known on the first start: the launcher shows as usual. The page then gets
      // the player's data (as a restored safety copy would bring it) and starts again.
      await win.probe(`(() => {
        store.set('qm.accounts', [{ id: 'acc00001', type: 'offline', name: 'Steve' }]);
        store.set('qm.account', 'acc00001');
        instances = [{ id: 'quick001', name: ${JSON.stringify(name)}, version: '1.21.2', loader: 'Vanilla', ram: 2, args: '',
          hue: 130, img: ${JSON.stringify(solidPng(...PICTURE))}, mods: [], pending: [], last: null, created: Date.now() }];
        selectedId = 'quick001';
        S.zoom = ${size};
        S.lang = ${JSON.stringify(lang)};
        store.set('qm.guideDone', true);
        applySettings();
        persist();
      })()`);
      // (the reload may end the call before its reply)
      await win.probe('location.reload()').catch(() => {});
      await waitFor(async () => (await win.probe('document.body.classList.contains("splash") && !!document.body.dataset.ready').catch(() => false)),
        120_000, 'the start screen');
      // Without a connection the launch fails: its text, the buttons and an empty bar.
      await waitFor(async () => (await win.probe('!$("#spBtns").hidden').catch(() => false)), 120_000, 'the failed start');
      await win.probe('window.dispatchEvent(new Event("offline"))');
      await waitFor(async () => (await win.probe('!$("#offlineBanner").hidden')), 30_000, 'the offline banner');
      mkdirSync(shots, { recursive: true });
      // The window has the start screen's size (520 x 330) and its page the interface size 100 %.
      const g = geometry(display);
      assert.deepEqual([g.width, g.height], [520, 330]);
      await nextFrames(win);
      const failed = await win.probe(startScreenFaults);
      await captureWindow(win, display, join(shots, 'start-screen-' + size + '-' + lang + '-failed.png'));
      // A long error text (a path, a server's own words) keeps everything in view too.
      await win.probe(`qmSplashFailed('Download failed: ' + 'https://127.0.0.1:9/v1/packages/net.example.client/versions/1.21.2/files/' + 'x'.repeat(300) + '.jar (connection refused)')`);
      await nextFrames(win);
      const long = await win.probe(startScreenFaults);
      await captureWindow(win, display, join(shots, 'start-screen-' + size + '-' + lang + '-long-error.png'));
      // Several messages at once keep off the name, the status and the buttons too.
      await win.probe(`(() => {
        for (let i = 1; i <= 4; i++) toast('Message ' + i + ': the download of the mod list could not be finished');
        return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));
      })()`);
      const messages = await win.probe(startScreenFaults);
      await captureWindow(win, display, join(shots, 'start-screen-' + size + '-' + lang + '-messages.png'));
      assert.deepEqual(messages.out, [], 'four messages:\n' + messages.out.join('\n'));
      assert.ok(await win.probe('$$("#toasts .toast").some((t) => !t.hidden)'), 'the newest message shows');
      assert.deepEqual([failed.width, failed.height], [520, 330], 'the page is at zoom 1');
      assert.deepEqual(failed.out, [], 'the launch\'s own error "' + failed.text + '":\n' + failed.out.join('\n'));
      assert.deepEqual(long.out, [], 'a long error:\n' + long.out.join('\n'));
      // Leaving the start screen brings back the normal launcher at the player's interface size.
      await win.probe('$("#spOpen").click()');
      await waitFor(async () => (await win.probe('!document.body.classList.contains("splash")')), 30_000, 'the launcher');
      await waitFor(() => (geometry(display)?.width ?? 0) > 520, 30_000, 'the normal window');
      const normal = await win.probe('({ shell: getComputedStyle($("#shell")).display, splash: $("#splash").hidden })');
      assert.deepEqual(normal, { shell: 'flex', splash: true });
      const want = Math.round((geometry(display).width * 100) / size);
      await waitFor(async () => Math.abs((await win.probe('innerWidth')) - want) <= 1, 30_000, 'the player\'s interface size');
      win.child.kill('SIGTERM');
      assert.equal(await exitOf(win.child, 60_000), 0);
      if (!firstFrame) return;

      // The shortcut started again: the window shows for the first time with the start screen
      // already drawn in it (its title bar and name as they stay), never an empty frame.
      const file = join(shots, 'start-screen-first-frame.png');
      const first = join(home.dir, 'first-frame.png');
      const again = await openWindow({ home, display, args: ['--launch', 'quick001'], env: { QM_PAGE_PROBE_FIRST_FRAME: first } });
      try {
        await waitFor(() => existsSync(first), 120_000, 'the window to show');
        copyFileSync(first, file);
        await waitFor(async () => (await again.probe('document.body.classList.contains("splash") && !$("#splash").hidden').catch(() => false)),
          120_000, 'the start screen');
        // (messages of the failed start aside)
        await again.probe('$("#toasts").style.display = "none"');
        const later = await captureWindow(again, display, join(shots, 'start-screen-later.png'));
        const shown = readPng(readFileSync(first));
        const g = geometry(display);
        assert.deepEqual([shown.width, shown.height], [520, 330]);
        // The title bar as it stays, and the instance's picture (the status below changes as the start goes on).
        const bar = differ(shown, { x: 0, y: 0 }, later, g, { x: 0, y: 0, width: 520, height: 44 });
        assert.ok(bar < 0.02, 'the first frame (' + file + ') shows no title bar: ' + Math.round(bar * 100) + ' % of it differs');
        const picture = await again.probe('(() => { const r = $("#spPic img").getBoundingClientRect(); return Math.round(r.width * r.height); })()');
        assert.ok(pixelsOf(shown, PICTURE) > picture / 2, 'the first frame (' + file + ') shows no picture of the instance');
      } finally {
        await again.close();
      }
    });
  });
}
