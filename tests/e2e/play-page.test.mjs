// The Play page's named parts in a real browser: the launch bar, the "Recent instances" card with
// its "View all" link, the "Quick actions" card with "Shortcut"; the dialogs other blocks find by
// id; the owner card's place among the settings cards; and the texts that name the Linux places.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');

test('the Play page and its named parts', { timeout: 240_000 }, async (t) => {
  const app = await openApp();
  const { page } = app;
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.evaluate(() => {
      instances.length = 0;
      const now = Date.now();
      for (const [i, name] of ['Alpha', 'Bravo', 'Charlie', 'Delta', 'Echo'].entries()) {
        instances.push({ id: 'play000' + i, name, version: '1.21.4', loader: i % 2 ? 'Vanilla' : 'Fabric', ram: 4,
          mods: [], last: now - i * 3600_000, hue: i * 60 });
      }
      instances.push({ id: 'play0009', name: 'Hidden', version: '1.20.1', loader: 'Forge', ram: 4, mods: [], last: now, hue: 0, archived: true });
      selectedId = 'play0002';
      render();
      window.started = [];
      startGame = async (inst, join) => {
        window.started.push([inst.id, join || null]);
      };
      go('play');
    });

    await t.test('launch bar, then "Recent instances" with "View all", then "Quick actions"', async () => {
      const order = await page.evaluate(() => $$('#page-play > *').map((e) => e.id).filter(Boolean));
      const at = (id) => order.indexOf(id);
      assert.ok(at('playInst') >= 0 && at('playInst') < at('recentCard') && at('recentCard') < at('quickCard'), order.join(' '));
      // The launch bar holds no list of its own any more.
      assert.equal(await page.evaluate(() => $$('#playInst .recent-row').length), 0);
      assert.equal(await page.textContent('#recentCard h3'), 'Recent instances');
      assert.equal(await page.textContent('#recentAll'), 'View all');
      assert.equal(await page.getAttribute('#recentAll', 'data-page'), 'instances');
      // The four played last that are not archived, newest first.
      assert.deepEqual(await page.$$eval('#recentList .recent-row b', (b) => b.map((x) => x.textContent)), ['Alpha', 'Bravo', 'Charlie', 'Delta']);
      const quick = await page.$$eval('#quickCard .quick-act', (b) => b.map((x) => [x.dataset.quick, x.querySelector('b').textContent,
        x.querySelector('small').textContent]));
      assert.deepEqual(quick.at(-1), ['shortcut', 'Shortcut', 'desktop / taskbar']);
      mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: join(shots, 'play.png') });
    });

    await t.test('the hero: a status chip the drawing sets, above the greeting', async () => {
      const hero = () => page.evaluate(() => {
        const head = $('#page-play > .page-head');
        const chip = $('#piStatus');
        return { inHero: chip.parentElement === head && head.firstElementChild === chip, next: chip.nextElementSibling.tagName,
          inBox: !!chip.closest('#playInst'), text: chip.textContent, above: chip.getBoundingClientRect().bottom <= $('h1', head).getBoundingClientRect().top,
          chip: getComputedStyle(chip).borderTopLeftRadius !== '0px' };
      });
      // Alpha's version and loader are ready: "Ready to launch".
      await page.evaluate(() => {
        selectedId = 'play0000';
        readyKeys.add(qmReadyKey(current()));
        render();
      });
      assert.deepEqual(await hero(), { inHero: true, next: 'H1', inBox: false, text: 'Ready to launch', above: true, chip: true });
      await page.evaluate(() => {
        current().pending = ['sodium', 'lithium'];
        render();
      });
      assert.equal((await hero()).text, '2 mods will install on play');
      await page.evaluate(() => {
        current().pending = [];
        selectedId = 'play0002';
        render();
      });
    });

    await t.test('a recent row selects or starts its instance; "View all" opens the Instances page', async () => {
      await page.click('#recentList .recent-row:has-text("Bravo") b');
      await toasted(page, 'Selected Bravo');
      assert.equal(await page.evaluate(() => selectedId), 'play0001');
      await page.click('#recentList .recent-row:has-text("Delta") button');
      await until(() => page.evaluate(() => window.started.some(([id]) => id === 'play0003')), 'Delta to start');
      await page.click('#recentAll');
      assert.equal(await page.evaluate(() => page), 'instances');
      assert.equal(await page.evaluate(() => location.hash), '');
      await page.evaluate(() => go('play'));
    });

    await t.test('"Shortcut" opens the shortcut dialog for the selected instance', async () => {
      await page.click('#quickCard [data-quick="shortcut"]');
      await page.waitForSelector('#scModal:not([hidden])');
      assert.equal(await page.inputValue('#scName'), 'Delta');
      await page.click('#scClose');
      await page.evaluate(() => {
        selectedId = null;
        instances.length = 0;
        render();
      });
      await page.click('#quickCard [data-quick="shortcut"]');
      await toasted(page, 'Select an instance first');
      assert.equal(await page.isVisible('#scModal'), false);
      assert.equal(await page.textContent('#recentList'), 'No instances yet');
    });

    await t.test('"Show recent instances" off hides the card', async () => {
      await page.evaluate(() => {
        S.showRecent = false;
        applySettings();
      });
      assert.equal(await page.isVisible('#recentCard'), false);
      await page.evaluate(() => {
        S.showRecent = true;
        applySettings();
      });
      assert.equal(await page.isVisible('#recentCard'), true);
    });

    await t.test('dialogs under their ids; the owner card after the Launcher card', async () => {
      await page.evaluate(() => go('settings'));
      await page.click('#uninstBtn');
      await page.waitForSelector('#uninstallModal:not([hidden])');
      await page.click('#uninstCancel');
      assert.equal(await page.evaluate(() => $('#ownerCard h3').textContent), 'Owner mode');
      const around = await page.evaluate(() => {
        const cards = $$('#setCards > .card').map((c) => $('h3', c).textContent);
        const at = cards.indexOf('Owner mode');
        return cards.slice(at - 1, at + 2);
      });
      assert.deepEqual(around, ['Launcher', 'Owner mode', 'Launcher extras']);
      // The Mods page's search field and category chips under their names.
      await page.evaluate(() => go('mods'));
      assert.equal(await page.getAttribute('#modSearch', 'placeholder'), 'Search Modrinth...');
      assert.equal(await page.evaluate(() => typeof renderCats), 'function');
      await page.evaluate(() => go('play'));
    });

    await t.test('texts name the Linux places on Linux and the Windows ones on Windows', async () => {
      // (the shortcut dialog was built by the quick action above)
      const texts = () => page.evaluate(() => {
        return {
          start: $('#scStart').parentElement.textContent.trim(),
          autostart: $('input[data-s="autostart"]').closest('.row').querySelector('b').textContent,
          cursor: $('select[data-s="cursorMode"] option[value="default"]').textContent,
          mirror: $('input[data-s="backupMirror"]').closest('.row').querySelector('small').textContent,
        };
      });
      assert.equal(await page.evaluate(() => qmOnLinux()), true);
      assert.deepEqual(await texts(), {
        start: 'Applications menu entry (searchable in the menu)',
        autostart: 'Start when you sign in',
        cursor: 'Normal (system)',
        mirror: 'A folder inside OneDrive, Google Drive or an external disk keeps your backups safe in the cloud. Example: /media/you/Backups',
      });
      // Without an official game folder the import says where it looked, in this system's terms.
      await page.evaluate(() => go('instances'));
      await page.click('#importMc');
      await toasted(page, 'The official Minecraft folder (.minecraft in $APPDATA, else in ~/.config) was not found');
      await page.evaluate(() => go('play'));
      // The first start's registration says where the launcher now appears.
      rmSync(join(app.home.data, 'registered.txt'), { force: true });
      await page.reload();
      await page.waitForSelector('body[data-ready]');
      // (read from the notification history: the pop-up may be gone by the time the page is ready)
      await until(() => page.evaluate(() => store.get('qm.toasts', []).some((t) => t.msg === 'Quillmora now appears in the applications menu')),
        'the registration message');
      // The Windows build keeps its own words.
      assert.equal(await page.evaluate(() => {
        qmOnLinux = () => false;
        return qmOsText('Quillmora now appears in Windows search and in Settings > Apps', 'Quillmora now appears in the applications menu');
      }), 'Quillmora now appears in Windows search and in Settings > Apps');
    });

    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
