// The smallest window (960 x 620) at the real interface size 200 % in the real window under Xvfb,
// with the offline banner, in English and Hebrew: the program's own engine applies the zoom itself
// (a browser with a shrunken viewport only stands in for it, and lays some rules out otherwise).
// On every page and tab nothing scrolls sideways, nothing runs past its card, and no number, time
// or fixed label is cut short; the News page's statistics strip breaks into rows of two.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { captureWindow, geometry, inRealWindow, waitFor } from './real-window.mjs';
import { TABS, VIEWS, cutTexts, overflows } from './page-layout.mjs';
import { buildDir, exitOf } from './support.mjs';

const shots = join(buildDir, 'screenshots');
// Texts that may end in an ellipsis: names and other words from the player or from outside (with
// the mod titles of an instance's content list).
const NAMES = '.st-name, .ic-name, .name, .inst-name, .pal-label, [data-name], .mod-title, .srv-name, .acc-name, .d-row-text > b';

test('at the smallest window and the real interface size 200 % every page fits, in English and Hebrew', { timeout: 600_000 }, async (t) => {
  await inRealWindow(t, { screen: '960x620' }, async ({ win, display }) => {
    const g = geometry(display);
    assert.deepEqual([g.width, g.height], [960, 620]);
    // A player with one instance not played yet (the strip's "0 min"), past the first-start windows.
    await win.probe(`(() => {
      instances = [{ id: 'small001', name: 'Survival', version: '1.21.2', loader: 'Vanilla', ram: 2, args: '', hue: 20,
        mods: [], pending: [], last: null, created: Date.now() }];
      selectedId = 'small001';
      store.set('qm.welcomed', true);
      store.set('qm.guideDone', true);
      store.set('qm.seenVersion', window.QM_VERSION);
      S.zoom = 200;
      applySettings();
      persist();
      window.qmBeforeReload = true;
    })()`);
    // (the reload may end the call before its reply)
    await win.probe('location.reload()').catch(() => {});
    await waitFor(async () => (await win.probe('!window.qmBeforeReload && !!document.body.dataset.ready').catch(() => false)), 120_000, 'the page again');
    await waitFor(async () => (await win.probe('innerWidth')) === 480, 30_000, 'the interface size 200 %');
    await win.probe('window.dispatchEvent(new Event("offline"))');
    await win.probe('window.qmOverflows = ' + overflows.toString());
    await win.probe('window.qmCutTexts = ' + cutTexts.toString());
    mkdirSync(shots, { recursive: true });
    const found = [];
    for (const lang of ['en', 'he']) {
      await win.probe(`(() => { if (S.lang !== '${lang}') { S.lang = '${lang}'; applySettings(); } })()`);
      for (const view of VIEWS) {
        const tabs = await win.probe(`(() => {
          for (const m of $$('.modal:not([hidden]), .sheet:not([hidden])')) m.hidden = true;
          if ('${view}' === 'detail') openDetail(instances[0]);
          else go('${view}');
          if ('${view}' === 'settings') qmChooseCategory('all');
          const sel = ${JSON.stringify(TABS)};
          return $$('#page-${view} ' + sel.split(', ').join(', #page-${view} ')).length;
        })()`);
        for (let tab = 0; tab <= tabs; tab++) {
          const lines = await win.probe(`(async () => {
            const sel = ${JSON.stringify(TABS)};
            if (${tab}) $$('#page-${view} ' + sel.split(', ').join(', #page-${view} '))[${tab} - 1].click();
            await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
            $('#toasts').style.display = 'none';
            const out = [...window.qmOverflows(), ...window.qmCutTexts($('#content .page.active'), ${JSON.stringify(NAMES)})];
            $('#toasts').style.display = '';
            return out;
          })()`);
          for (const l of lines) found.push(lang + ' ' + view + (tab ? ' tab ' + tab : '') + ': ' + l);
        }
        if (view === 'news') {
          // The strip's cells: two in a row where four do not fit.
          const rows = await win.probe(`(() => {
            go('news');
            qmNewsShow('app');
            const s = $('#statsStrip');
            if (!s) return null;
            const tops = $$('.st-cell', s).map((c) => Math.round(c.getBoundingClientRect().top));
            return { width: s.getBoundingClientRect().width, perRow: tops.filter((t) => t === tops[0]).length };
          })()`);
          if (rows && rows.width < 520 && rows.perRow > 2) found.push(lang + ' news: the statistics strip keeps ' + rows.perRow + ' cells in a row in ' + rows.width + ' px');
          if (lang === 'en') await win.probe('$("#statsStrip") && $("#statsStrip").scrollIntoView({ block: "center" })');
        }
        if (lang === 'en' || view === 'news') {
          await captureWindow(win, display, join(shots, 'window-small-200-' + lang + '-' + view + '.png'));
        }
      }
    }
    assert.deepEqual(found, [], found.length + ' faults:\n' + found.join('\n'));
    win.child.kill('SIGTERM');
    assert.equal(await exitOf(win.child, 60_000), 0);
  });
});
