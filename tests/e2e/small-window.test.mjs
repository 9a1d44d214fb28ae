// The window's smallest size, 960 x 620, at every quick size from 100 to 200 % with the default
// interface size, in English and Hebrew: no page or tab scrolls sideways, and no element runs past the card it sits in
// (nor past the content area when it sits in none). A quick size of z % leaves 960 / z x 620 / z
// CSS pixels, which is what the viewport is set to here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { openApp } from './app.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');
const VIEWS = ['play', 'instances', 'detail', 'mods', 'skins', 'shots', 'news', 'tools', 'wiki', 'servers', 'accounts', 'settings'];
const TABS = ':is(.d-tabs, .mods-tabs, .news-tabs) .tab, .news-tabs button';

// What runs out of its place on the page shown now: lines of "what: where".
function overflows() {
  const out = [];
  const content = $('#content');
  if (content.scrollWidth > content.clientWidth + 1) out.push('the page scrolls sideways by ' + (content.scrollWidth - content.clientWidth) + ' px');
  const area = content.getBoundingClientRect();
  const pad = parseFloat(getComputedStyle(content).paddingRight) || 0;
  const page = $('.page.active', content);
  const name = (e) => (e.id ? '#' + e.id : e.tagName.toLowerCase() + (e.className && typeof e.className === 'string' ? '.' + e.className.trim().split(/\s+/).join('.') : '')) +
    ' "' + (e.textContent || e.placeholder || '').trim().replace(/\s+/g, ' ').slice(0, 30) + '"';
  // An element inside a box that scrolls or clips on its own is that box's matter; one that is
  // not drawn is nobody's.
  const inScroller = (e, upTo) => {
    for (let p = e.parentElement; p && p !== upTo; p = p.parentElement) {
      if (getComputedStyle(p).overflowX !== 'visible') return true;
    }
    return false;
  };
  for (const e of page.querySelectorAll('*')) {
    if (!e.getClientRects().length) continue;
    const st = getComputedStyle(e);
    if (st.visibility === 'hidden' || st.position === 'fixed') continue;
    const r = e.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    const card = e.parentElement && e.parentElement.closest('.card');
    const box = card && page.contains(card) ? card.getBoundingClientRect() : { left: area.left, right: area.right - pad + 1 };
    if (inScroller(e, card || page)) continue;
    if (r.right > box.right + 1 || r.left < box.left - 1) {
      out.push(name(e) + ' reaches ' + Math.round(r.left) + '..' + Math.round(r.right) + ' past ' + (card ? 'its card ' : 'the page ') +
        Math.round(box.left) + '..' + Math.round(box.right));
    }
  }
  return out;
}

test('at the smallest window no page or tab scrolls sideways or runs past its card, at every quick size', { timeout: 600_000 }, async () => {
  const app = await openApp();
  const { page } = app;
  try {
    mkdirSync(shots, { recursive: true });
    await page.evaluate('window.qmOverflows = ' + overflows.toString());
    const found = [];
    // Every quick size in English; the default and the largest in Hebrew (mirrored, longer words).
    const runs = [100, 125, 150, 175, 200].map((z) => ['en', z]).concat([['he', 125], ['he', 200]]);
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
          const lines = await page.evaluate(async ({ v, tab, sel }) => {
            if (tab) $$('#page-' + v + ' ' + sel.split(', ').join(', #page-' + v + ' '))[tab - 1].click();
            await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
            return window.qmOverflows();
          }, { v: view, tab, sel: TABS });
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
    assert.deepEqual(found, []);
  } finally {
    await app.close();
  }
});
