// The command palette, the keyboard shortcuts and the keys window in a real browser: fuzzy
// matching and ranking, typed searches, the recent list, running items (the contributors' waiting
// entries included), the capturing key layer (remapped palette key, switched-off shortcuts, the
// browser's own keys) and a screenshot of the palette.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';
import { buildDir } from './support.mjs';

const rows = (page) => page.$$eval('#palList .pal-row', (r) => r.map((e) => [e.querySelector('.pal-label')?.textContent ?? e.textContent,
  e.querySelector('.pal-hint')?.textContent ?? '']));
const paletteOpen = (page) => page.evaluate(() => !!$('#palette') && !$('#palette').hidden);

test('command palette and keys', { timeout: 240_000 }, async (t) => {
  const app = await openApp();
  const { page } = app;
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.evaluate(() => {
      instances.length = 0;
      instances.push({ id: 'pal00001', name: 'Alpha', version: '1.21.4', loader: 'Fabric', ram: 4, mods: [], last: 200, hue: 0 },
        { id: 'pal00002', name: 'Bravo', version: '1.20.1', loader: 'Forge', ram: 4, mods: [], last: 100, hue: 0, fav: true },
        { id: 'pal00003', name: 'Zulu', version: '1.19.4', loader: 'Vanilla', ram: 4, mods: [], last: 300, hue: 0, archived: true });
      selectedId = 'pal00001';
      render();
      // The launch itself is another page's business: record what would start.
      window.started = [];
      startGame = async (inst, join) => { window.started.push([inst.id, join || null]); };
    });

    await t.test('Ctrl+P opens the palette; fuzzy words match and rank; Escape closes it', async () => {
      await page.keyboard.press('Control+p');
      assert.equal(await paletteOpen(page), true);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'palQ');
      const all = await rows(page);
      assert.ok(all.length > 20 && all.length <= 60, String(all.length));
      assert.deepEqual(all[0], ['Go to Play', 'page']);
      // The entries other blocks were handing to the palette are there.
      for (const label of ['Copy game options from Alpha to Bravo', 'Open the page of Alpha', 'Find lost instances', 'Rename Alpha']) {
        await page.fill('#palQ', label.toLowerCase());
        assert.ok((await rows(page)).some(([l]) => l === label), label);
      }
      await page.fill('#palQ', 'cnsl');
      assert.ok((await rows(page)).some(([l]) => l === 'Open console of Alpha'));
      // One entry per action: no "Open the console of" beside "Open console of".
      await page.fill('#palQ', 'console');
      const ranked = (await rows(page)).map(([l]) => l);
      assert.ok(ranked.includes('Open console of Alpha') && !ranked.includes('Open the console of Alpha'), JSON.stringify(ranked));
      await page.fill('#palQ', 'folder');
      assert.ok(!(await rows(page)).some(([l]) => l === 'Open the folder of Alpha'));
      // Every typed word ranks, not the first alone.
      for (const [q, first] of [['copy error', 'Copy error report'], ['open console', 'Open console of Alpha'], ['go news', 'Go to News']]) {
        await page.fill('#palQ', q);
        assert.equal((await rows(page))[0][0], first, q);
      }
      await page.fill('#palQ', 'qqqxxzz');
      assert.deepEqual(await rows(page), [['Nothing found', '']]);
      await page.press('#palQ', 'Escape');
      assert.equal(await paletteOpen(page), false);
    });

    await t.test('typed searches: "mod <term>" and "wiki <term>"; "mod" alone offers none', async () => {
      await page.keyboard.press('Control+p');
      await page.fill('#palQ', 'mod sodium');
      assert.deepEqual((await rows(page))[0], ['Search Modrinth for "sodium"', 'mods']);
      await page.fill('#palQ', 'WIKI  dungeons');
      assert.deepEqual((await rows(page))[0], ['Search the SkyBlock wiki for "dungeons"', 'wiki']);
      await page.fill('#palQ', 'mod');
      assert.ok(!(await rows(page)).some(([l]) => l.startsWith('Search Modrinth')));
      await page.press('#palQ', 'Escape');
    });

    await t.test('arrows wrap, Enter runs, and the run item comes first next time as recent', async () => {
      await page.keyboard.press('Control+p');
      await page.press('#palQ', 'ArrowUp');
      const n = (await rows(page)).length;
      assert.equal(await page.evaluate(() => $$('#palList .pal-row').findIndex((r) => r.classList.contains('on'))), n - 1);
      await page.fill('#palQ', 'go to news');
      await page.press('#palQ', 'Enter');
      assert.equal(await paletteOpen(page), false);
      assert.equal(await page.evaluate(() => page), 'news');
      await page.keyboard.press('Control+p');
      assert.deepEqual((await rows(page))[0], ['Go to News', 'recent']);
      assert.equal((await rows(page)).filter(([l]) => l === 'Go to News').length, 1);
      assert.deepEqual(await page.evaluate(() => store.get('qm.palRecent')), ['Go to News']);
      await page.fill('#palQ', 'play bravo');
      await page.click('#palList .pal-row.on');
      assert.deepEqual(await page.evaluate(() => window.started), [['pal00002', null]]);
    });

    await t.test('settings as commands and the contributors of this shell', async () => {
      await page.keyboard.press('Control+p');
      await page.fill('#palQ', 'toggle: compact layout');
      assert.deepEqual((await rows(page))[0], ['Toggle: Compact layout', 'off']);
      await page.press('#palQ', 'Enter');
      await toasted(page, 'Compact layout: on');
      assert.equal(await page.evaluate(() => S.compact && document.body.classList.contains('compact')), true);
      await page.keyboard.press('Control+p');
      await page.fill('#palQ', 'set message position: top left');
      await page.press('#palQ', 'Enter');
      assert.equal(await page.evaluate(() => [S.toastPos, document.body.dataset.tp].join()), 'tl,tl');
      await page.keyboard.press('Control+p');
      await page.fill('#palQ', 'color preset: ocean');
      await page.press('#palQ', 'Enter');
      await toasted(page, 'Preset: Ocean');
      assert.deepEqual(await page.evaluate(() => [S.tint, S.accent]), ['#2d8bff', '#2d8bff']);
      // A stored join starts the selected instance (Bravo since it was played) again with that server.
      await page.evaluate(() => store.set('qm.lastServer', 'mc.example.net'));
      await page.keyboard.press('Control+p');
      assert.deepEqual((await rows(page)).find(([l]) => l.startsWith('Rejoin')), ['Rejoin last server: mc.example.net', 'with Bravo']);
      await page.fill('#palQ', 'rejoin');
      await page.press('#palQ', 'Enter');
      assert.deepEqual(await page.evaluate(() => window.started.at(-1)), ['pal00002', 'mc.example.net']);
      await page.evaluate(() => {
        S.compact = false;
        S.toastPos = 'br';
        applySettings();
      });
    });

    await t.test('screenshot of the palette', async () => {
      await page.evaluate(() => go('play'));
      await page.keyboard.press('Control+p');
      await page.fill('#palQ', 'open');
      mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
      await page.screenshot({ path: join(buildDir, 'screenshots', 'palette.png') });
      await page.press('#palQ', 'Escape');
    });

    await t.test('a label cut short in a small window keeps its full text as a tooltip', async () => {
      await page.setViewportSize({ width: 480, height: 400 });
      await page.evaluate(() => {
        instances.push({ id: 'pal00009', name: 'A rather long instance name here', version: '1.21.4', loader: 'Fabric', ram: 4, mods: [], hue: 0 });
        go('play');
      });
      await page.keyboard.press('Control+p');
      await page.fill('#palQ', 'copy game options');
      const cut = await page.evaluate(() => $$('#palList .pal-label').map((e) => [e.textContent, e.title, e.scrollWidth > e.clientWidth]));
      await page.press('#palQ', 'Escape');
      await page.evaluate(() => instances.pop());
      await page.setViewportSize({ width: 1180, height: 760 });
      assert.ok(cut.some(([, , over]) => over), JSON.stringify(cut));
      for (const [text, title] of cut) assert.equal(title, text);
    });

    await t.test('keys open the pages they name; Alt+n starts the n-th favourite or recent instance', async () => {
      await page.evaluate(() => $('#content').focus());
      for (const [key, want] of [['1', 'play'], ['2', 'instances'], ['3', 'mods'], ['4', 'servers'], ['5', 'settings'], ['6', 'news']]) {
        await page.keyboard.press('Control+' + key);
        assert.equal(await page.evaluate(() => page), want, key);
      }
      await page.keyboard.press('Control+n');
      await until(() => page.evaluate(() => $('#instModal') && !$('#instModal').hidden), 'the new-instance window');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Alt+1');
      assert.deepEqual(await page.evaluate(() => [window.started.at(-1), page]), [['pal00002', null], 'play']);
      const before = await page.evaluate(() => window.started.length);
      await page.keyboard.press('Alt+3');
      assert.equal(await page.evaluate(() => window.started.length), before);
      await page.keyboard.press('Control+Equal');
      assert.equal(await page.evaluate(() => S.zoom), 130);
      await page.keyboard.press('Control+0');
      assert.equal(await page.evaluate(() => S.zoom), 125);
    });

    await t.test('? shows the keys window, whose switches turn shortcuts off', async () => {
      await page.evaluate(() => { go('play'); document.activeElement.blur(); });
      await page.keyboard.press('Shift+Slash');
      assert.equal(await page.evaluate(() => !$('#keysModal').hidden), true);
      const table = await page.$$eval('#keysTable tr', (tr) => tr.map((r) => [r.cells[0].textContent, r.cells[1].textContent, !!r.querySelector('input')]));
      assert.equal(table.length, 16);
      assert.deepEqual(table[0], ['Ctrl + P', 'Command palette', true]);
      assert.deepEqual(table[15], ['F6 / F7 / F8 (in game)', 'Lobby, party chat, all chat', false]);
      // The switches have their size (not only a knob), and in a small window the title stays in
      // view once the window has taken the focus.
      const sizes = await page.$$eval('#keysTable .switch', (s) => s.map((x) => [x.offsetWidth, x.offsetHeight]));
      assert.ok(sizes.length === table.filter((r) => r[2]).length && sizes.every(([w, h]) => w === 40 && h === 22), JSON.stringify(sizes));
      await page.setViewportSize({ width: 960, height: 620 });
      await page.evaluate(() => { $('#keysModal').hidden = true; qmOpenKeys(); });
      await until(() => page.evaluate(() => $('#keysModal').contains(document.activeElement)), 'the focus in the keys window');
      const inView = await page.evaluate(() => {
        const title = $('#keysModal h3').getBoundingClientRect();
        const box = $('#keysModal .box').getBoundingClientRect();
        const close = $('#keysModal .btn.primary').getBoundingClientRect();
        return title.top >= box.top && title.bottom <= innerHeight && close.bottom <= box.bottom;
      });
      assert.equal(inView, true);
      await page.setViewportSize({ width: 1180, height: 760 });
      await page.$eval('#keysTable [data-key-id="switcher"]', (b) => b.click());
      assert.deepEqual(await page.evaluate(() => S.shortcutsOff), ['switcher']);
      await page.click('#keysModal .btn.primary');
      await page.evaluate(() => go('news'));
      const prevented = await page.evaluate(() => {
        const ev = new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true, cancelable: true });
        document.body.dispatchEvent(ev);
        return [ev.defaultPrevented, page];
      });
      assert.deepEqual(prevented, [true, 'news']);
      // With a "?" typed into a field nothing opens.
      await page.evaluate(() => go('settings'));
      await page.fill('#setSearch', '');
      await page.focus('#setSearch');
      await page.keyboard.type('?');
      assert.equal(await page.evaluate(() => $('#keysModal').hidden), true);
      await page.fill('#setSearch', '');
      await page.evaluate(() => { S.shortcutsOff = []; applySettings(); });
    });

    await t.test('a remapped palette key: F1 opens it, Ctrl+P does nothing; off in the keys window, F1 neither', async () => {
      await page.evaluate(() => { go('play'); document.activeElement.blur(); });
      await page.selectOption('[data-s="paletteKey"]', 'f1').catch(async () => {
        await page.evaluate(() => { S.paletteKey = 'f1'; applySettings(); });
      });
      await page.evaluate(() => { S.paletteKey = 'f1'; applySettings(); });
      await page.keyboard.press('Control+p');
      assert.equal(await paletteOpen(page), false);
      await page.keyboard.press('F1');
      assert.equal(await paletteOpen(page), true);
      await page.press('#palQ', 'Escape');
      await page.evaluate(() => { S.shortcutsOff = ['palette']; applySettings(); });
      await page.keyboard.press('F1');
      assert.equal(await paletteOpen(page), false);
      await page.evaluate(() => { S.shortcutsOff = []; S.paletteKey = 'ctrl+p'; applySettings(); });
    });

    await t.test('browser keys lose their default action while blocked, and pass when not', async () => {
      const fire = (key, opts) => page.evaluate(([k, o]) => {
        const ev = new KeyboardEvent('keydown', { key: k, bubbles: true, cancelable: true, ...o });
        document.body.dispatchEvent(ev);
        return ev.defaultPrevented;
      }, [key, opts]);
      for (const [key, opts] of [['F5', {}], ['r', { ctrlKey: true }], ['s', { ctrlKey: true }], ['F12', {}], ['ArrowLeft', { altKey: true }]]) {
        assert.equal(await fire(key, opts), true, key);
      }
      assert.equal(await fire('a', { ctrlKey: true }), false);
      await page.evaluate(() => { S.blockBrowserKeys = false; applySettings(); });
      assert.equal(await fire('F5', {}), false);
      await page.evaluate(() => { S.blockBrowserKeys = true; applySettings(); });
    });

    await t.test('in Hebrew, settings entries are found by their English names and by what the page shows', async () => {
      const r = await page.evaluate(() => {
        S.lang = 'he';
        applySettings();
        const items = qmPalBuild();
        const find = (q) => window.__palPost(items.filter((it) => window.__palMatch(it.label, q)), q).map((it) => it.label);
        const shown = qmLang.phrase('Toggle: Clean look');
        const out = { english: find('clean look')[0], shownFound: !!shown && find(shown.trim())[0] === 'Toggle: Clean look',
          labelsEnglish: items.filter((it) => it.label.startsWith('Toggle: ')).every((it) => !/[\u0590-\u05ff]/.test(it.label)) };
        // The Tools search takes the name shown in the page's language.
        go('tools');
        const q = $('#toolQ');
        q.value = qmLang.phrase('Stopwatch') || 'none';
        q.dispatchEvent(new Event('input'));
        out.tools = $$('#toolsGrid .tool-card:not([hidden])').map((c) => c.dataset.tool);
        q.value = '';
        q.dispatchEvent(new Event('input'));
        S.lang = 'en';
        applySettings();
        return out;
      });
      assert.deepEqual(r, { english: 'Toggle: Clean look', shownFound: true, labelsEnglish: true, tools: ['Stopwatch'] });
    });

    await t.test('no script errors', async () => {
      assert.deepEqual(app.errors, []);
      assert.deepEqual(await page.evaluate(() => window.qmErrors || []), []);
    });
  } finally {
    await app.close();
  }
});
