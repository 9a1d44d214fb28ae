// The window's smallest size, 960 x 620, at every quick size from 100 to 200 % with the default
// interface size, in English and Hebrew: no page or tab scrolls sideways, no element runs past the card it sits in
// (nor past the content area when it sits in none), and no number, time or fixed label is cut short.
// With the offline banner (the first window a player without a connection sees), every page window
// (the guide at each step, What's new, the palette, the keys window, a sheet, the confirmation, the
// drop overlay) fits below the banner and the title bar, and each of its texts and rows can be
// scrolled fully into view. A quick size of z % leaves 960 / z x 620 / z CSS pixels, which is what
// the viewport is set to here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { openApp } from './app.mjs';
import { TABS, VIEWS, cutTexts, overflows } from './page-layout.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');
// Texts that may end in an ellipsis: names and other words from the player or from outside, which
// can be of any length. Everything else (numbers, times, the program's own labels) must fit.
const NAMES = '.st-name, .ic-name, .name, .inst-name, .pal-label, [data-name], .mod-title, .srv-name, .acc-name';

// The open page window `sel`: where its box or any text or row in it cannot be brought fully into
// view below the title bar (scrolling each into view first, as a player would).
function unreachable(sel) {
  const out = [];
  const win = $(sel);
  const box = win.firstElementChild;
  const top = $('#titlebar').getBoundingClientRect().bottom;
  const r = box.getBoundingClientRect();
  if (r.top < top - 1 || r.bottom > innerHeight + 1) out.push('the box spans ' + Math.round(r.top) + '..' + Math.round(r.bottom) + ' of ' + Math.round(top) + '..' + innerHeight);
  const leaves = [...box.querySelectorAll('*')].filter((e) => e.getClientRects().length && getComputedStyle(e).visibility !== 'hidden' &&
    (/\S/.test([...e.childNodes].filter((n) => n.nodeType === 3).map((n) => n.nodeValue).join('')) || e.matches('button, input, .pal-row')));
  const what = (e) => '"' + (e.textContent || e.value || e.className).trim().replace(/\s+/g, ' ').slice(0, 30) + '"';
  for (const e of leaves) {
    // A text in a box of its own too low for it can be read only with the wheel, a line at a time.
    const own = getComputedStyle(e);
    if (own.overflowY !== 'visible' && e.scrollHeight > e.clientHeight + 1) {
      out.push(what(e) + ' scrolls inside its own ' + e.clientHeight + ' px for ' + e.scrollHeight + ' px of text');
    }
    e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const q = e.getBoundingClientRect();
    let view = { top, bottom: innerHeight };
    for (let p = e.parentElement; p && p !== document.body; p = p.parentElement) {
      if (getComputedStyle(p).overflowY === 'visible') continue;
      const c = p.getBoundingClientRect();
      const inner = c.top + p.clientTop;
      view = { top: Math.max(view.top, inner), bottom: Math.min(view.bottom, inner + p.clientHeight) };
    }
    if (q.top < view.top - 1 || q.bottom > view.bottom + 1) {
      out.push(what(e) + ' (' + Math.round(q.top) + '..' + Math.round(q.bottom) + ') stays outside what shows of it (' +
        Math.round(view.top) + '..' + Math.round(view.bottom) + ')');
    }
  }
  return out;
}

// The page windows, each opened as the player opens it (the guide once per step).
const WINDOWS = [
  ...Array.from({ length: 9 }, (_, i) => ['#guide', 'the guide step ' + (i + 1), (i) => { qmGuide(); qmGuideShow(i); }, i]),
  ['#whatsNew', "What's new", () => qmWhatsNew()],
  ['#palette', 'the palette', () => qmPalOpen()],
  ['#keysModal', 'the keys window', () => qmOpenKeys()],
  ['#sheet', 'the welcome sheet', () => qmQuickTips()],
  ['#confirmModal', 'the confirmation', () => { confirmBox({ title: 'Delete the instance?', text: 'Its worlds and mods are removed.', ok: 'Delete' }); }],
  ['#dropOverlay', 'the drop overlay', () => qmDropOverlay(true)],
];

test('at the smallest window no page or tab scrolls sideways or runs past its card, at every quick size', { timeout: 600_000 }, async () => {
  const app = await openApp();
  const { page } = app;
  try {
    mkdirSync(shots, { recursive: true });
    await page.evaluate('window.qmOverflows = ' + overflows.toString());
    await page.evaluate('window.qmCutTexts = ' + cutTexts.toString());
    await page.evaluate('window.qmUnreachable = ' + unreachable.toString());
    const found = [];
    // Every quick size in English and in Hebrew (mirrored, longer words).
    const runs = [100, 125, 150, 175, 200].flatMap((z) => [['en', z], ['he', z]]);
    for (const [lang, zoom] of runs) {
      await page.evaluate((l) => { if (S.lang !== l) { S.lang = l; applySettings(); } }, lang);
      await page.setViewportSize({ width: Math.round((960 * 100) / zoom), height: Math.round((620 * 100) / zoom) });
      for (const view of VIEWS) {
        const tabs = await page.evaluate(({ v, sel }) => {
          if (v === 'detail') openDetail(instances[0]);
          else go(v);
          if (v === 'settings') qmChooseCategory('all');
          return $$('#page-' + v + ' ' + sel.split(', ').join(', #page-' + v + ' ')).length;
        }, { v: view, sel: TABS });
        for (let tab = 0; tab <= tabs; tab++) {
          const lines = await page.evaluate(async ({ v, tab, sel, names }) => {
            if (tab) $$('#page-' + v + ' ' + sel.split(', ').join(', #page-' + v + ' '))[tab - 1].click();
            await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
            return window.qmOverflows().concat(window.qmCutTexts($('#content .page.active'), names));
          }, { v: view, tab, sel: TABS, names: NAMES });
          for (const l of lines) found.push(lang + ' ' + zoom + '% ' + view + (tab ? ' tab ' + tab : '') + ': ' + l);
        }
        if (lang === 'en' && (zoom === 125 || zoom === 200)) {
          // (on the Settings page, the colour presets and the sidebar buttons, which ran out first)
          if (view === 'settings') await page.evaluate(() => $('.presets').scrollIntoView({ block: 'start' }));
          await page.screenshot({ path: join(shots, 'small-window-' + zoom + '-' + view + '.png') });
          if (view === 'settings') {
            await page.evaluate(() => $('.nav-checks').scrollIntoView({ block: 'center' }));
            await page.screenshot({ path: join(shots, 'small-window-' + zoom + '-settings-sidebar.png') });
          }
        }
      }
    }
    assert.deepEqual(found, [], found.length + ' faults:\n' + found.join('\n'));
  } finally {
    await app.close();
  }
});

test('at the smallest window with the offline banner every page window fits and shows all of itself, at every quick size', { timeout: 600_000 }, async () => {
  const app = await openApp();
  const { page } = app;
  try {
    mkdirSync(shots, { recursive: true });
    await page.evaluate('window.qmCutTexts = ' + cutTexts.toString());
    await page.evaluate('window.qmUnreachable = ' + unreachable.toString());
    // (the browser's own offline switch would cut the page off from the backend as well)
    await page.evaluate(() => window.dispatchEvent(new Event('offline')));
    await page.waitForSelector('#offlineBanner:not([hidden])');
    const found = [];
    for (const [lang, zoom] of [100, 125, 150, 175, 200].flatMap((z) => [['en', z], ['he', z]])) {
      await page.evaluate((l) => { if (S.lang !== l) { S.lang = l; applySettings(); } }, lang);
      await page.setViewportSize({ width: Math.round((960 * 100) / zoom), height: Math.round((620 * 100) / zoom) });
      for (const [sel, what, open, arg] of WINDOWS) {
        await page.evaluate(`(${open.toString()})(${JSON.stringify(arg ?? null)})`);
        await page.waitForSelector(sel + ':not([hidden])');
        const lines = await page.evaluate(async ({ sel, names }) => {
          await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
          return window.qmUnreachable(sel).concat(window.qmCutTexts($(sel), names));
        }, { sel, names: NAMES });
        for (const l of lines) found.push(lang + ' ' + zoom + '% ' + what + ': ' + l);
        if (zoom === 200 && (sel !== '#guide' || arg === 0)) {
          await page.screenshot({ path: join(shots, 'small-window-' + lang + '-200-' + sel.slice(1) + '.png') });
        }
        if (sel === '#palette') await page.evaluate(() => qmPalClose());
        else await page.evaluate((s) => { $(s).hidden = true; }, sel);
      }
    }
    assert.deepEqual(found, [], found.length + ' faults:\n' + found.join('\n'));
  } finally {
    await app.close();
  }
});
