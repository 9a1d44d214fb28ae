// The window's zoom from the pages: the setting reaches the window once per change, not once per
// settings pass, and uninstall mode keeps zoom 1 whatever the settings passes after it do.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, quietStart, until } from './app.mjs';
import { launchChromium, loopbackOnly, startTestHost, tempHome } from './support.mjs';

const zooms = (journal) => journal.filter((e) => e.op === 'set_zoom').map((e) => e.args[0]);
// Two calls in a row with the same factor: one of them changed nothing.
const repeats = (list) => list.filter((z, i) => i > 0 && z === list[i - 1]).length;

test('the zoom reaches the window only when it changes', { timeout: 120_000 }, async () => {
  const app = await openApp();
  const { page } = app;
  try {
    const first = await until(async () => {
      const z = zooms(await app.journal());
      return z.length ? z : null;
    }, 'the start-up zoom');
    assert.equal(first[0], 1.25);
    // Every settings pass of the start and a few more change nothing for the window.
    await page.evaluate(() => {
      for (let i = 0; i < 5; i++) applySettings();
    });
    await page.evaluate(() => {
      S.zoom = 150;
      applySettings();
      applySettings();
    });
    const all = await until(async () => {
      const z = zooms(await app.journal());
      return z.includes(1.5) ? z : null;
    }, 'zoom 150%');
    assert.deepEqual(all, [1.25, 1.5]);
    assert.equal(repeats(all), 0);
  } finally {
    await app.close();
  }
});

test('uninstall mode keeps zoom 1 when the taskbar setting is brought in', { timeout: 120_000 }, async () => {
  const home = tempHome();
  // The taskbar mode on disk differs from the page's setting, so the Taskbar block applies the
  // settings again after uninstall mode set the window up.
  mkdirSync(home.data, { recursive: true });
  writeFileSync(join(home.data, 'taskbar-mode.txt'), 'separate');
  const host = await startTestHost(home, ['--uninstall']);
  const browser = await launchChromium(home);
  try {
    const page = await browser.newPage();
    await quietStart(page);
    await page.goto(host.url);
    await page.waitForSelector('#uninstallModal:not([hidden])', { timeout: 60_000 });
    await until(() => page.evaluate(() => S.taskbarMode === 'separate'), 'the taskbar mode from disk');
    const journal = await (await fetch(host.url + '__qm/journal', { headers: { 'X-QM-Key': host.key } })).json();
    const z = zooms(journal.journal);
    assert.equal(z.at(-1), 1, JSON.stringify(z));
    assert.equal(repeats(z), 0, JSON.stringify(z));
  } finally {
    await browser.close().catch(() => {});
    host.child.kill();
    home.remove();
    loopbackOnly(browser);
  }
});
