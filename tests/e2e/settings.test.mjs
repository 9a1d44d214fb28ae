// The settings screen in a real browser: search and categories, controls that store and survive a
// reload, stored values checked against each setting's range and options, the window settings
// (zoom, on top) reaching the window, the reset, and a screenshot for review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';
import { buildDir } from './support.mjs';

const visibleRows = (page) =>
  page.$$eval('#setCards .card:not([hidden]) .row:not([hidden])', (rows) => rows.map((r) => r.textContent.toLowerCase()));
const visibleCards = (page) =>
  page.$$eval('#setCards .card:not([hidden])', (cards) => cards.map((c) => c.querySelector('h3').textContent));

test('settings screen', { timeout: 240_000 }, async (t) => {
  const app = await openApp();
  const { page } = app;
  try {
    await page.setViewportSize({ width: 1180, height: 730 });
    await page.click('#sidebar .nav[data-page="settings"]');

    await t.test('the window gets the stored zoom and on-top state at start, once', async () => {
      const j = await until(async () => {
        const all = await app.journal();
        return all.some((e) => e.op === 'set_always_on_top') && all.some((e) => e.op === 'set_zoom') ? all : null;
      }, 'the start-up window calls');
      assert.deepEqual(j.filter((e) => e.op === 'set_always_on_top').map((e) => e.args), [[false]]);
      assert.ok(j.some((e) => e.op === 'set_zoom' && e.args[0] === 1.25));
    });

    await t.test('screenshot of the settings page', async () => {
      const dir = join(buildDir, 'screenshots');
      mkdirSync(dir, { recursive: true });
      await page.screenshot({ path: join(dir, 'settings.png') });
    });

    await t.test('at 200 % zoom in a 960 x 620 window the cards fit and the status bar keeps one line', async () => {
      // 960 x 620 at 200 %: the page lays out in 480 x 310.
      await page.setViewportSize({ width: 480, height: 310 });
      await page.evaluate(() => { qmChooseCategory('all'); });
      const r = await page.evaluate(() => {
        const right = document.documentElement.clientWidth;
        const cut = $$('#setCards .card:not([hidden])').filter((c) => c.getBoundingClientRect().right > right + 0.5)
          .map((c) => $('h3', c).textContent);
        const over = $$('#setCards .card:not([hidden]) .row:not([hidden]) *').filter((e) => e.getClientRects().length &&
          e.getBoundingClientRect().right > right + 0.5 && !e.closest('[hidden]')).length;
        const bar = $('#statusbar');
        return { cut, over, barHeight: bar.getBoundingClientRect().height, oneLine: bar.scrollHeight <= bar.clientHeight };
      });
      await page.screenshot({ path: join(buildDir, 'screenshots', 'settings-200-percent.png') });
      await page.setViewportSize({ width: 1180, height: 730 });
      assert.deepEqual(r, { cut: [], over: 0, barHeight: 30, oneLine: true });
    });

    await t.test('categories filter the cards and are remembered', async () => {
      // (the update rows sit in "Backups, updates and tests")
      assert.deepEqual(await visibleCards(page), ['Language', 'Display & readability', 'Comfort & layout', 'Look profiles', 'Motion', 'Night shift & sounds', 'Sidebar buttons',
        'Home & sidebar', 'More looks', 'Appearance', 'Game', 'Launcher', 'Launcher extras', 'Mouse cursor', 'Minecraft items', 'Backups, updates and tests',
        'Discord activity', 'Shortcuts', 'Keyboard', 'Memory', 'Safety copy', 'Disk and support', 'Interface size', 'Mod updates', 'Taskbar', 'Quillmora Master',
        'Quillmora Badge', 'Logo in TAB', 'Guide', 'Lost instances', 'Look', 'Danger zone']);
      assert.deepEqual(await page.$$eval('#cardBackups [data-s], #cardBackups button', (e) => e.map((x) => x.dataset.s || x.textContent)),
        ['backupMirror', 'mirrorAuto', 'Copy now', 'autoCheckUpdates', 'updateRepo', 'Check', 'Run', 'Copy']);
      await page.click('#setCats .scat[data-cat="game"]');
      assert.deepEqual(await visibleCards(page), ['Game']);
      await page.click('#setCats .scat[data-cat="launcher"]');
      assert.deepEqual(await visibleCards(page), ['Language', 'Launcher', 'Launcher extras', 'Backups, updates and tests', 'Discord activity', 'Shortcuts',
        'Keyboard', 'Memory', 'Safety copy', 'Disk and support', 'Mod updates', 'Taskbar', 'Quillmora Master', 'Quillmora Badge', 'Logo in TAB',
        'Guide', 'Lost instances', 'Look', 'Danger zone']);
      await app.reload();
      await page.evaluate(() => go('settings'));
      await until(() => page.evaluate(() => $('#setCats .scat.active').dataset.cat === 'launcher'), 'the remembered category');
      assert.deepEqual(await visibleCards(page), ['Language', 'Launcher', 'Launcher extras', 'Backups, updates and tests', 'Discord activity', 'Shortcuts',
        'Keyboard', 'Memory', 'Safety copy', 'Disk and support', 'Mod updates', 'Taskbar', 'Quillmora Master', 'Quillmora Badge', 'Logo in TAB',
        'Guide', 'Lost instances', 'Look', 'Danger zone']);
      await page.click('#setCats .scat[data-cat="accounts"]');
      assert.equal(await page.evaluate(() => page), 'accounts');
      await page.evaluate(() => go('settings'));
    });

    await t.test('the rows of the start switches read as named', async () => {
      const names = await page.evaluate(() => ['autoUpdate', 'autoBackup'].map((k) => $('[data-s="' + k + '"]').closest('.row').querySelector('b').textContent));
      assert.deepEqual(names, ['Update mods before launching', 'Back up worlds before launching']);
    });

    await t.test('search shows only matching rows in every category', async () => {
      await page.fill('#setSearch', '  JAVA ');
      const rows = await visibleRows(page);
      assert.ok(rows.length >= 2, JSON.stringify(rows));
      assert.ok(rows.every((r) => r.includes('java')), JSON.stringify(rows));
      assert.equal(await page.evaluate(() => $('#setCats .scat.active').dataset.cat), 'all');
      assert.deepEqual(await visibleCards(page), ['Game']);
      assert.equal(await page.locator('#noSettings').isHidden(), true);

      await page.fill('#setSearch', 'no such setting anywhere');
      assert.deepEqual(await visibleCards(page), []);
      assert.equal(await page.locator('#noSettings').isVisible(), true);
      assert.match(await page.textContent('#noSettings'), /No settings match.*Try a different word\./s);

      await page.fill('#setSearch', '');
      assert.equal((await visibleCards(page)).length, 32);
    });

    await t.test('controls store their values and survive a reload', async () => {
      await page.click('#setCats .scat[data-cat="all"]');
      await page.fill('[data-s="jvm"]', '-Xss4M');
      await page.check('[data-s="compact"]', { force: true });
      await page.click('[data-zoom="150"]');
      await page.selectOption('[data-s="logKeepDays"]', '30');
      await page.selectOption('#startPageSel', 'last');
      await page.$eval('[data-s="breakMins"]', (r) => {
        r.value = '0';
        r.dispatchEvent(new Event('input', { bubbles: true }));
      });
      await page.fill('[data-s="resW"]', '99999');
      await page.press('[data-s="resW"]', 'Tab');
      await page.evaluate(() => go('servers'));
      await app.reload();
      const r = await page.evaluate(() => ({
        jvm: $('[data-s="jvm"]').value,
        compact: [S.compact, document.body.classList.contains('compact')],
        zoom: [S.zoom, $('[data-out="zoom"]').textContent, $('[data-zoom="150"]').classList.contains('on')],
        keep: S.logKeepDays,
        breakMins: S.breakMins,
        resW: S.resW,
        page,
      }));
      assert.deepEqual(r, {
        jvm: '-Xss4M',
        compact: [true, true],
        zoom: [150, '150%', true],
        keep: '30',
        breakMins: 0,
        resW: 7680,
        page: 'servers',
      });
      await until(async () => (await app.journal()).some((e) => e.op === 'set_zoom' && e.args[0] === 1.5), 'zoom 150%');
    });

    await t.test('switching on top on reaches the window', async () => {
      await page.evaluate(() => go('settings'));
      await page.check('[data-s="onTop"]', { force: true });
      const calls = await until(async () => {
        const c = (await app.journal()).filter((e) => e.op === 'set_always_on_top').map((e) => e.args[0]);
        return c.includes(true) ? c : null;
      }, 'set_always_on_top true');
      assert.equal(calls[calls.length - 1], true);
    });

    await t.test('autostart is asked for only when switched and writes the entry', async () => {
      const entry = join(app.home.env.APPDATA, 'autostart', 'quillmora.desktop');
      assert.equal(existsSync(entry), false);
      await page.check('[data-s="autostart"]', { force: true });
      await until(() => existsSync(entry), 'the autostart entry');
      await app.reload();
      await page.evaluate(() => go('settings'));
      assert.equal(existsSync(entry), true);
      await page.uncheck('[data-s="autostart"]', { force: true });
      await until(() => !existsSync(entry), 'the entry removed');
    });

    await t.test('the autostart switch shows whether the entry is there', async () => {
      // What an uninstall that kept the data leaves: the setting on, no entry.
      const entry = join(app.home.env.APPDATA, 'autostart', 'quillmora.desktop');
      await page.evaluate(() => {
        S.autostart = true;
        applySettings();
      });
      await until(() => existsSync(entry), 'the autostart entry');
      rmSync(entry);
      await app.reload();
      await page.waitForSelector('body[data-autostart="read"]');
      await page.evaluate(() => go('settings'));
      assert.equal(await page.evaluate(() => S.autostart), false);
      assert.equal(await page.isChecked('[data-s="autostart"]'), false);
      assert.equal(existsSync(entry), false, 'showing the real state writes nothing');
      // Switched on, it is written again.
      await page.check('[data-s="autostart"]', { force: true });
      await until(() => existsSync(entry), 'the autostart entry again');
      await page.uncheck('[data-s="autostart"]', { force: true });
      await until(() => !existsSync(entry), 'the entry removed');
    });

    await t.test('stored settings are checked against each setting', async () => {
      await page.evaluate(() =>
        localStorage.setItem('qm.settings', JSON.stringify({
          zoom: 133, ram: 'lots', bgDim: 500, startPage: 'nowhere', onTop: 'yes', logKeepDays: '5', tint: 'red;x',
          embers: false, custom: 'kept', resW: 100, breakMins: 20, pnBadgeText: 'a very long badge text', quietToasts: 1,
          username: 'Alex', toastMs: 99999, uiScale: 7, dailyLimitMins: -5, sidebarW: 'x', toastPos: 'middle',
        })),
      );
      await app.reload();
      const s = await page.evaluate(() => ({ ...S }));
      const want = {
        zoom: 135, ram: 4, bgDim: 85, startPage: 'play', onTop: false, logKeepDays: '0', tint: '#ff2d3d', bg: 'plain',
        custom: 'kept', resW: 640, breakMins: 15, pnBadgeText: 'a very long badg', quietToasts: false, stateBackup: true,
        username: 'Alex', toastMs: 10000, uiScale: 80, dailyLimitMins: 0, sidebarW: '84', toastPos: 'br',
      };
      for (const [k, v] of Object.entries(want)) assert.deepEqual(s[k], v, k);
      assert.equal('embers' in s, false);
      assert.equal(await page.textContent('#accName'), 'Alex');
      assert.equal(await page.textContent('#avatar'), 'A');

      const zooms = await page.evaluate(() =>
        [60, 230, 133, 77.4, '150', null].map((z) => {
          S.zoom = z;
          applySettings();
          return S.zoom;
        }),
      );
      assert.deepEqual(zooms, [75, 200, 135, 75, 150, 125]);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('qm.settings')).zoom);
      assert.equal(stored, 125);
    });

    await t.test('a stored object that is not JSON gives the defaults', async () => {
      await page.evaluate(() => localStorage.setItem('qm.settings', '{broken'));
      await app.reload();
      assert.deepEqual(await page.evaluate(() => [S.zoom, S.startPage, S.clock24, S.lang]), [125, 'play', true, 'en']);
    });

    await t.test('reset brings every key back to its default', async () => {
      await page.evaluate(() => {
        S.compact = true;
        S.quietToasts = true;
        S.logKeepDays = '60';
        applySettings();
        go('settings');
      });
      await page.click('#resetBtn');
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.textContent('#confirmTitle'), 'Reset settings?');
      await page.click('#confirmOk');
      const r = await page.evaluate(() => [S.compact, S.quietToasts, S.logKeepDays, $('[data-s="logKeepDays"]').value,
        JSON.parse(localStorage.getItem('qm.settings')).compact]);
      assert.deepEqual(r, [false, false, '0', '0', false]);
      await toasted(page, 'Settings reset');
    });

    await t.test('clean logs now reports a failure as its text', async () => {
      await page.click('#cleanLogsBtn');
      await toasted(page, /clean_old_logs|Removed \d+ old files/);
    });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
