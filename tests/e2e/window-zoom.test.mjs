// The window's zoom from the pages: the setting reaches the window once per change, not once per
// settings pass, uninstall mode keeps zoom 1 whatever the settings passes after it do, and at
// 200 % in a small window every control of every page stays reachable.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, quietStart, until } from './app.mjs';
import { buildDir, launchChromium, loopbackOnly, startTestHost, tempHome } from './support.mjs';

const shots = join(buildDir, 'screenshots');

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

test('uninstall mode keeps zoom 1 when the settings are applied again', { timeout: 120_000 }, async () => {
  const home = tempHome();
  // The taskbar mode on disk differs from the page's setting: a normal start brings it in and
  // applies the settings again; uninstall mode does not ask for it at all.
  mkdirSync(home.data, { recursive: true });
  writeFileSync(join(home.data, 'taskbar-mode.txt'), 'separate');
  const host = await startTestHost(home, ['--uninstall']);
  const browser = await launchChromium(home);
  try {
    const page = await browser.newPage();
    await quietStart(page);
    await page.goto(host.url);
    await page.waitForSelector('#uninstallModal:not([hidden])', { timeout: 60_000 });
    await until(async () => (await page.evaluate(() => document.body.classList.contains('uninst-mode'))), 'uninstall mode');
    // A settings pass after uninstall mode set the window up, with a zoom of its own.
    await page.evaluate(() => {
      S.zoom = 150;
      applySettings();
      applySettings();
    });
    assert.notEqual(await page.evaluate(() => S.taskbarMode), 'separate');
    // Every zoom the page asked for has been answered.
    await page.evaluate(() => qmWindowZoomQueue);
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

// 200 % in a 960 x 620 window leaves 480 x 310 CSS pixels. Every page (and every tab of the pages
// that have tabs), in English and Hebrew: nothing runs out of the content area sideways, and each
// control, scrolled into view, is the element a click at its middle reaches.
test('at 200 % in a small window every control of every page is reachable, in English and Hebrew', { timeout: 240_000 }, async () => {
  const app = await openApp();
  const { page } = app;
  try {
    await page.setViewportSize({ width: 480, height: 310 });
    mkdirSync(shots, { recursive: true });
    const views = ['play', 'instances', 'detail', 'mods', 'skins', 'shots', 'news', 'tools', 'wiki', 'servers', 'accounts', 'settings'];
    const lost = [];
    for (const lang of ['en', 'he']) {
      await page.evaluate((l) => { S.lang = l; applySettings(); }, lang);
      for (const view of views) {
        const tabs = await page.evaluate((v) => {
          if (v === 'detail') openDetail(instances[0]);
          else go(v);
          return $$('#page-' + v + ' :is(.d-tabs, .mods-tabs, .news-tabs) .tab, #page-' + v + ' .news-tabs button').length;
        }, view);
        for (let tab = 0; tab <= tabs; tab++) {
          const r = await page.evaluate(async ({ v, tab }) => {
            if (tab) $$('#page-' + v + ' :is(.d-tabs, .mods-tabs, .news-tabs) .tab, #page-' + v + ' .news-tabs button')[tab - 1].click();
            await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
            // Messages come and go over the page; they are not what is measured here.
            $('#toasts').style.display = 'none';
            const content = $('#content');
            const area = content.getBoundingClientRect();
            const out = [];
            if (content.scrollWidth > content.clientWidth) out.push('sideways by ' + (content.scrollWidth - content.clientWidth) + ' px');
            const controls = $$('button, input, select, textarea, a[href], [tabindex]:not([tabindex="-1"])', $('#page-' + v))
              .filter((e) => e.getClientRects().length && getComputedStyle(e).visibility !== 'hidden');
            for (const e of controls) {
              e.scrollIntoView({ block: 'nearest', inline: 'nearest', behavior: 'instant' });
              const b = e.getBoundingClientRect();
              const x = b.left + Math.min(b.width / 2, 8);
              const y = b.top + b.height / 2;
              const hit = x >= area.left && x <= area.right && y >= area.top && y <= area.bottom ? document.elementFromPoint(x, y) : null;
              if (!hit || !(e.contains(hit) || (hit.closest('label') && hit.closest('label').contains(e)))) {
                out.push((e.id || e.tagName) + ' "' + (e.textContent || e.placeholder || '').trim().slice(0, 24) + '" at ' + Math.round(b.left) + ',' + Math.round(b.top));
              }
            }
            content.scrollTop = 0;
            $('#toasts').style.display = '';
            return out;
          }, { v: view, tab });
          for (const line of r) lost.push(lang + ' ' + view + (tab ? ' tab ' + tab : '') + ': ' + line);
        }
        if (lang === 'en' || view === 'instances') await page.screenshot({ path: join(shots, 'zoom-200-' + lang + '-' + view + '.png') });
      }
    }
    assert.deepEqual(lost, []);
  } finally {
    await app.close();
  }
});
