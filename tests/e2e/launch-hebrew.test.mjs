// A launch in Hebrew against the real backend and the fake mirror: every progress text the Play
// page's launch panel and the start screen of a shortcut show (as drawn, frame by frame) is
// translated, and so is the start screen itself, its buttons included, after a failed start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { quietStart, until } from './app.mjs';
import { collect, looksEnglish } from './i18n-coverage.mjs';
import { buildDir, exitOf, launchChromium, loopbackOnly, startMirror, tempHome } from './support.mjs';

delete process.env.QM_TESTHOST_PORT;

// qm-testhost with `args` (on `port` when given): {child, url, port}.
function startHost(home, args, port) {
  const env = { ...process.env, ...home.env };
  if (port) env.QM_TESTHOST_PORT = String(port);
  const child = spawn(join(buildDir, 'tests', 'host', 'qm-testhost'), args, { env, stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((res, rej) => {
    const t = setTimeout(() => rej(new Error('qm-testhost printed no first line')), 60_000);
    child.once('exit', (code) => rej(new Error('qm-testhost ended early with ' + code)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(t);
      const m = /^listening (http:\/\/127\.0\.0\.1:(\d+)\/) key (\S{20})$/.exec(line);
      if (!m) return rej(new Error('unexpected first line: ' + line));
      res({ child, url: m[1], port: Number(m[2]) });
    });
  });
}

test('a launch and the start screen in Hebrew show only translated texts', { timeout: 600_000 }, async (t) => {
  const home = tempHome();
  const mirrorDir = join(home.dir, 'mirror');
  const mirror = await startMirror(mirrorDir);
  home.env.QM_ENDPOINTS = mirror.endpoints;
  const java = realpathSync(execFileSync('sh', ['-c', 'command -v java']).toString().trim());
  let host = await startHost(home, []);
  const browser = await launchChromium(home);
  const page = await browser.newPage();
  await quietStart(page);
  // What the launch panel and the start screen's status show at the end of every change of the
  // page, once the translation has run on it (read after every observer of the change): sampling
  // frames instead would miss the quick stages on a fast machine.
  await page.addInitScript(() => {
    if (window !== window.top) return;
    window.__qmDrawn = [];
    window.__qmToasted = [];
    const read = () => {
      for (const sel of ['#launchPanel .lp-text', '#spText']) {
        const e = document.querySelector(sel);
        const text = e && e.getClientRects().length ? e.textContent.trim() : '';
        if (text && !window.__qmDrawn.includes(text)) window.__qmDrawn.push(text);
      }
      for (const e of document.querySelectorAll('#toasts .toast')) {
        const text = e.textContent.trim();
        if (text && !window.__qmToasted.includes(text)) window.__qmToasted.push(text);
      }
    };
    new MutationObserver(() => queueMicrotask(read)).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
    window.__qmNoCompanionPass = true;
    window.__qmNoLostPrompt = true;
  });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const drawn = () => page.evaluate(() => window.__qmDrawn);
  const release = () => writeFileSync(join(mirrorDir, 'release'), '');
  try {
    await page.setViewportSize({ width: 1000, height: 650 });
    await page.goto(host.url);
    await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
    await page.evaluate((java) => {
      store.set('qm.accounts', [{ id: 'acc00001', type: 'offline', name: 'Steve' }]);
      store.set('qm.account', 'acc00001');
      store.set('qm.guideDone', true);
      const mk = (id, name, version) => ({ id, name, version, loader: 'Vanilla', ram: 0.5, args: '', hue: 130, mods: [],
        pending: [], last: null, created: Date.now() });
      instances = [mk('wait0001', 'Waiter', '1.21.4'), mk('broken01', 'Broken', '9.9.9')];
      selectedId = 'wait0001';
      S.java = java;
      S.closeOnPlay = false;
      S.lang = 'he';
      applySettings();
      persist();
      render();
      go('play');
    }, java);

    await t.test('the Play page\'s launch panel', async () => {
      await page.click('#playBtn');
      await until(() => page.evaluate(() => running.has('wait0001')), 'the game to run', 240_000);
      await until(async () => (await drawn()).length >= 4, 'the progress texts', 30_000);
      const texts = await drawn();
      t.diagnostic(JSON.stringify(texts));
      assert.ok(texts.length >= 4, JSON.stringify(texts));
      assert.deepEqual(texts.filter(looksEnglish), [], JSON.stringify(texts));
      release();
      await until(() => page.evaluate(() => !running.has('wait0001')), 'the game to end', 120_000);
    });

    await t.test('the start screen of a shortcut, its progress and its failed start', async () => {
      host.child.kill();
      await exitOf(host.child);
      // The game waits again: the start screen shows its whole progress before it hides.
      rmSync(join(mirrorDir, 'release'));
      host = await startHost(home, ['--launch', 'wait0001'], host.port);
      await page.goto(host.url);
      errors.length = 0;
      await page.waitForSelector('body.splash', { timeout: 60_000 });
      await until(() => page.evaluate(() => running.has('wait0001')), 'the game to run', 240_000);
      const texts = await drawn();
      t.diagnostic(JSON.stringify(texts));
      assert.ok(texts.length >= 3, JSON.stringify(texts));
      assert.deepEqual(texts.filter(looksEnglish), [], JSON.stringify(texts));
      // After the game's clean exit the start screen ends the program.
      release();
      assert.equal(await exitOf(host.child, 120_000), 0);

      // A start that fails shows its buttons; every text of the screen but the backend's own
      // error (the command's text, shown as it comes) reads Hebrew. Its shortcut names an account
      // that was removed since: the message says so in Hebrew.
      host = await startHost(home, ['--launch', 'broken01', '--account', 'gone0001'], host.port);
      await page.goto(host.url, { waitUntil: 'domcontentloaded' });
      errors.length = 0;
      await page.waitForSelector('body.splash', { timeout: 60_000 });
      await until(() => page.evaluate(() => !$('#spBtns').hidden), 'the failed start', 120_000);
      const error = await page.evaluate(() => $('#spText').textContent.trim());
      const shown = (await collect(page)).filter((x) => x !== error && x !== 'Broken');
      mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
      await page.screenshot({ path: join(buildDir, 'screenshots', 'start-screen-he-failed.png') });
      assert.deepEqual(shown.filter(looksEnglish), [], JSON.stringify(shown));
      const toasted = (await page.evaluate(() => window.__qmToasted)).filter((x) => x !== error);
      assert.ok(toasted.includes('החשבון של קיצור הדרך הזה הוסר. נעשה שימוש בחשבון ברירת המחדל'), JSON.stringify(toasted));
      assert.deepEqual(toasted.filter(looksEnglish), [], JSON.stringify(toasted));
      assert.deepEqual(await page.evaluate(() => [$('#spOpen').textContent, $('#spClose').textContent]), ['פתח את Quillmora', 'סגור']);
    });
    assert.deepEqual(errors, []);
  } finally {
    await browser.close().catch(() => {});
    host.child.kill();
    release();
    mirror.child.stdin.end();
    mirror.child.kill();
    home.remove();
    loopbackOnly(browser);
  }
});
