// Every tool window and dialog at the smallest window (960 x 620) at the interface sizes 100 and
// 200 % (a size of z % leaves 960 / z x 620 / z CSS pixels, the viewport here), in English and in
// Hebrew (right to left), with the offline banner: each control lies inside its box from side to
// side and can be scrolled fully into view. The console opens as it does after a crash: its crash
// help shows whole, and its log keeps room for a few lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp } from './app.mjs';
import { CRASH_MOD, crashHelpFaults, crashLog } from './crash-help.mjs';
import { outOfReach } from './page-layout.mjs';
import { ID, TOOL_WINDOWS, WINDOWS, closeAll, fakes, reachData } from './reach-windows.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');

test('at the smallest window every tool window and dialog keeps each control inside its box and in reach, at 100 and 200 %, in English and Hebrew', { timeout: 600_000 }, async () => {
  const app = await openApp();
  const { page, home } = app;
  try {
    mkdirSync(shots, { recursive: true });
    const logs = join(home.data, 'instances', ID, 'logs');
    mkdirSync(logs, { recursive: true });
    writeFileSync(join(logs, 'launcher.log'), crashLog());
    await page.evaluate(reachData, { id: ID, mod: CRASH_MOD });
    await page.evaluate(fakes, ID);
    await page.evaluate('window.qmOutOfReach = ' + outOfReach.toString());
    await page.evaluate('window.qmCrashHelpFaults = ' + crashHelpFaults.toString());
    await page.evaluate(() => window.dispatchEvent(new Event('offline')));
    await page.waitForSelector('#offlineBanner:not([hidden])');
    const tools = await page.evaluate(TOOL_WINDOWS);
    assert.equal(tools.length, await page.evaluate(() => window.qmToolCount));
    const windows = [...tools.map((t) => ['the tool "' + t + '"', '#sheet', 'go("tools"); $$("#toolsGrid [data-open]").find((b) => b.dataset.open === ' + JSON.stringify(t) + ').click()']),
      ...WINDOWS];
    const found = [];
    for (const [lang, zoom] of [['en', 100], ['en', 200], ['he', 100], ['he', 200]]) {
      await page.evaluate((l) => { if (S.lang !== l) { S.lang = l; applySettings(); } }, lang);
      await page.setViewportSize({ width: Math.round((960 * 100) / zoom), height: Math.round((620 * 100) / zoom) });
      for (const [name, sel, open] of windows) {
        await page.evaluate(closeAll);
        await page.evaluate(`(async () => { ${open}; })()`);
        if (!await page.waitForSelector(sel + ':not([hidden])').catch(() => null)) {
          found.push(lang + ' ' + zoom + '% ' + name + ': it did not open');
          continue;
        }
        // (the console shows the crash help once its first read came back)
        // (and the focus, which a dialog takes as it opens)
        if (sel === '#consoleModal') {
          await page.waitForFunction(() => qmCon.lines.length > 100 && !$('#conNotice').hidden && $('.con-suspects') &&
            $('#consoleModal').contains(document.activeElement));
        }
        const lines = await page.evaluate(async (s) => {
          await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
          $('#toasts').replaceChildren();
          // The crash help whole as the console opens.
          const out = s === '#consoleModal' ? window.qmCrashHelpFaults(4) : [];
          // (and nothing in it scrolls sideways: a bar of a few pixels beside the log)
          if (s === '#consoleModal') {
            for (const e of [$('#consoleModal'), ...$$('#consoleModal *')]) {
              if (e.scrollWidth > e.clientWidth && /auto|scroll/.test(getComputedStyle(e).overflowX)) {
                out.push((e.id || e.className) + ' scrolls sideways by ' + (e.scrollWidth - e.clientWidth) + ' px');
              }
            }
          }
          return out.concat(window.qmOutOfReach(s));
        }, sel);
        for (const l of lines) found.push(lang + ' ' + zoom + '% ' + name + ': ' + l);
        if (zoom === 200 && (/Waypoints|Stack|console|picker|menu|Modrinth|friends|Add this|dependencies/.test(name))) {
          if (!/console/.test(name)) await page.evaluate(() => { for (const b of $$('.modal:not([hidden]) .sheet-body')) b.scrollTop = 0; });
          await page.screenshot({ path: join(shots, 'reach-' + lang + '-200-' + name.replace(/\W+/g, '-').replace(/^-|-$/g, '') + '.png') });
        }
      }
    }
    await page.evaluate(closeAll);
    assert.deepEqual(found, [], found.length + ' faults:\n' + found.join('\n'));
  } finally {
    await app.close();
  }
});
