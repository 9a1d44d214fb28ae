// The launcher memory in a real browser against qm-testhost with a stand-in PowerShell: the
// "Memory" card, the measurement sheet and its failure, the low memory mode, and the memory
// advisor of the Game card (recommendations, the line, applying to every instance).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { openApp, toasted } from './app.mjs';
import { buildDir, root } from './support.mjs';

// The test host inherits this environment: its scripts run on the stand-in.
const fake = mkdtempSync(join(tmpdir(), 'qm-fakeps-'));
const psOut = join(fake, 'stdout');
process.env.QM_POWERSHELL = join(root, 'tests', 'support', 'fake_powershell.sh');
process.env.FAKE_PS_RECORD = join(fake, 'record');
process.env.FAKE_PS_STDOUT = psOut;


test('launcher memory', { timeout: 240_000 }, async (t) => {
  const app = await openApp();
  const { page } = app;
  try {
    await page.setViewportSize({ width: 1180, height: 730 });
    await page.evaluate(() => go('settings'));

    await t.test('the Memory card sits in the launcher category with its switch on by default', async () => {
      const card = await page.evaluate(() => {
        const c = $$('#setCards .card').find((x) => x.querySelector('h3').textContent === 'Memory');
        return {
          cat: c.dataset.cat,
          rows: $$('.row', c).map((r) => [r.querySelector('b').textContent, r.querySelector('small').textContent]),
          lowMem: S.lowMem,
          checked: c.querySelector('input[data-s="lowMem"]').checked,
          button: $('#measureMem').textContent,
        };
      });
      assert.deepEqual(card, {
        cat: 'launcher',
        rows: [
          ['Low memory mode', 'While a game runs and the launcher is in the background, it frees the animated background, particles and the 3D skin view. They come back when you open the launcher'],
          ['Launcher memory use', 'Shows how much memory the launcher and its window use right now'],
        ],
        lowMem: true,
        checked: true,
        button: 'Measure',
      });
    });

    await t.test('Measure shows the reading in MB in the sheet', async () => {
      // A byte-order mark and a line break before the JSON, as PowerShell may print them.
      writeFileSync(psOut, '\ufeff{"app":157810688,"web":314572800,"procs":3}\r\n');
      await page.click('#measureMem');
      await page.waitForSelector('#sheet:not([hidden])');
      // The Linux build names its own web view and its own measure.
      const text = '451 MB in total: the launcher 151 MB + the window (WebKit, 3 processes) 300 MB';
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Launcher memory');
      assert.deepEqual(await page.$$eval('#sheet .sheet-body p', (ps) => ps.map((p) => [p.textContent, p.className])), [
        [text, ''],
        [
          'These numbers are what Linux reports as each process\'s share of memory. Minecraft itself uses the memory you gave the instance. Turn on "Low memory mode" to give some of this back while you play.',
          'muted',
        ],
      ]);
      const dir = join(buildDir, 'screenshots');
      mkdirSync(dir, { recursive: true });
      await page.screenshot({ path: join(dir, 'settings-memory-sheet.png') });
      await page.click('#sheet .actions .btn');
      assert.equal(await page.locator('#sheet').isHidden(), true);
      // Without showing, only the text comes back; the Windows build names WebView2.
      assert.equal(await page.evaluate(() => qmMeasureMemory(false)), text);
      assert.equal(await page.evaluate(async () => {
        const linux = qmOnLinux;
        qmOnLinux = () => false;
        try {
          return await qmMeasureMemory(false);
        } finally {
          qmOnLinux = linux;
        }
      }), '451 MB in total: the launcher 151 MB + the window (WebView2, 3 processes) 300 MB');
      assert.equal(await page.locator('#sheet').isHidden(), true);
    });

    await t.test('a failed reading is a toast and opens no sheet', async () => {
      writeFileSync(psOut, '');
      await page.click('#measureMem');
      await toasted(page, 'Could not read the memory use');
      assert.equal(await page.locator('#sheet').isHidden(), true);
      assert.equal(await page.evaluate(() => qmMeasureMemory(false).then(() => 'resolved', (e) => errText(e))), 'Could not read the memory use');
    });

    await t.test('low memory mode frees the canvases only in the background while a game runs', async () => {
      const state = () =>
        page.evaluate(() => {
          const c = $('#embers');
          return { lowmem: document.body.classList.contains('lowmem'), size: [c.width, c.height], kept: [c.dataset.w, c.dataset.h] };
        });
      // The page decides "background" from these two; the test sets them by hand.
      await page.evaluate(() => {
        window.qmTestBg = { hidden: false, focus: true };
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.qmTestBg.hidden });
        document.hasFocus = () => window.qmTestBg.focus;
        const c = $('#embers');
        c.width = 300;
        c.height = 200;
      });
      const minimise = (running) =>
        page.evaluate((r) => {
          if (r) running.add('inst0001');
          else running.clear();
          window.qmTestBg = { hidden: true, focus: false };
          document.dispatchEvent(new Event('visibilitychange'));
        }, running);
      const bringBack = () =>
        page.evaluate(() => {
          window.qmTestBg = { hidden: false, focus: true };
          window.dispatchEvent(new Event('focus'));
        });

      await minimise(false);
      assert.deepEqual(await state(), { lowmem: false, size: [300, 200], kept: [undefined, undefined] });

      await minimise(true);
      assert.deepEqual(await state(), { lowmem: true, size: [1, 1], kept: ['300', '200'] });
      // Freeing runs once: a second check keeps the first sizes.
      await minimise(true);
      assert.deepEqual((await state()).kept, ['300', '200']);

      await bringBack();
      assert.equal((await state()).lowmem, false);

      // Switching the mode off while freed restores at the next check.
      await minimise(true);
      assert.equal((await state()).lowmem, true);
      await page.evaluate(() => {
        const box = $('input[data-s="lowMem"]');
        box.checked = false;
        box.dispatchEvent(new Event('change'));
      });
      assert.equal(await page.evaluate(() => S.lowMem), false);
      await page.evaluate(() => qmLowMemCheck());
      assert.equal((await state()).lowmem, false);
      await minimise(true);
      assert.equal((await state()).lowmem, false);
      await page.evaluate(() => {
        running.clear();
        S.lowMem = true;
        applySettings();
        window.qmTestBg = { hidden: false, focus: true };
      });
    });

    await t.test('recommended memory by mods, loader and machine memory', async () => {
      const mods = (n) => Array.from({ length: n }, (_, i) => ({ file: 'm' + i + '.jar' }));
      const cases = [
        [{ loader: 'Vanilla' }, 0, 2],
        [{ loader: 'Fabric' }, 0, 3],
        [{ loader: 'Vanilla', pending: ['sodium'] }, 0, 3],
        [{ loader: 'Fabric', mods: mods(19) }, 0, 3],
        [{ loader: 'Fabric', mods: mods(19), pending: ['x'] }, 0, 4],
        [{ loader: 'Fabric', mods: mods(59) }, 0, 4],
        [{ loader: 'Fabric', mods: mods(60) }, 0, 6],
        [{ loader: 'Fabric', mods: mods(119) }, 0, 6],
        [{ loader: 'Fabric', mods: mods(120) }, 0, 8],
        [{ loader: 'Fabric', mods: mods(120) }, 8192, 4],
        [{ loader: 'Fabric', mods: mods(120) }, 3000, 2],
        [{ loader: 'Vanilla' }, 3000, 2],
        [{ loader: 'Fabric', mods: mods(120) }, 32768, 8],
      ];
      for (const [inst, totalMb, want] of cases) {
        assert.equal(await page.evaluate(([i, m]) => qmRecommendRam(i, m), [inst, totalMb]), want, JSON.stringify([inst.loader, (inst.mods || []).length, totalMb]));
      }
    });

    await t.test('the advisor line and Apply', async () => {
      const sys = await page.evaluate(() => invoke('system_info'));
      const machine = sys.totalMb > 0 ? 'This PC has ' + Math.round(sys.totalMb / 1024) + ' GB of RAM and ' + sys.cpus + ' threads. ' : '';
      const cap = (gb) => (sys.totalMb > 0 ? Math.min(gb, Math.max(2, Math.floor((sys.totalMb / 1024) * 0.5))) : gb);

      await page.evaluate(() => {
        store.set('qm.instances2', []);
        instances = [];
        go('settings');
      });
      assert.equal(await page.textContent('#advisorText'), machine + 'Create an instance to get a recommendation.');

      const list = [
        { id: 'van00001', name: 'Plain <b>"old"</b>', loader: 'Vanilla', ram: 12, mods: [] },
        { id: 'fab00001', name: 'Modded', loader: 'Fabric', ram: 2, mods: Array.from({ length: 70 }, (_, i) => ({ file: i + '.jar' })) },
      ];
      await page.evaluate((l) => {
        store.set('qm.instances2', l);
        instances = l;
        store.set('qm.selected2', 'fab00001');
        selectedId = 'fab00001';
        go('play');
        go('settings');
      }, list);
      assert.equal(await page.textContent('#advisorText'), machine + '"Modded" uses 2 GB, recommended ' + cap(6) + ' GB.');
      assert.equal(await page.textContent('#advisorApply'), 'Apply recommended memory to all instances');

      await page.click('#advisorApply');
      await toasted(page, 'Recommended memory applied to every instance');
      const stored = await page.evaluate(() => store.get('qm.instances2'));
      assert.deepEqual(stored.map((i) => [i.id, i.ram]), [['van00001', cap(2)], ['fab00001', cap(6)]]);
      assert.equal(await page.textContent('#advisorText'), machine + '"Modded" uses ' + cap(6) + ' GB, recommended ' + cap(6) + ' GB.');

      // Outside names reach the line as text.
      await page.evaluate(() => {
        store.set('qm.selected2', 'van00001');
        selectedId = 'van00001';
        go('settings');
      });
      assert.equal(await page.textContent('#advisorText'), machine + '"Plain <b>"old"</b>" uses ' + cap(2) + ' GB, recommended ' + cap(2) + ' GB.');
      assert.equal(await page.$$eval('#advisorText b', (b) => b.length), 0);
    });

    await t.test('screenshot of the settings page with the memory rows', async () => {
      await page.evaluate(() => go('settings'));
      await page.click('#setCats .scat[data-cat="game"]');
      const dir = join(buildDir, 'screenshots');
      mkdirSync(dir, { recursive: true });
      await page.screenshot({ path: join(dir, 'settings-memory.png') });
      await page.click('#setCats .scat[data-cat="launcher"]');
      await page.evaluate(() => {
        const c = $$('#setCards .card').find((x) => x.querySelector('h3').textContent === 'Memory');
        c.scrollIntoView();
      });
      await page.screenshot({ path: join(dir, 'settings-memory-card.png') });
      await page.click('#setCats .scat[data-cat="all"]');
    });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

// Without PowerShell the backend reads the launcher's memory with the system's own means: the
// sheet shows the test host's own figure, with no web view processes below it.
test('launcher memory without PowerShell', { timeout: 120_000 }, async () => {
  const app = await openApp({ env: { QM_POWERSHELL: '' } });
  const { page } = app;
  try {
    await page.evaluate(() => go('settings'));
    await page.click('#measureMem');
    await page.waitForSelector('#sheet:not([hidden])');
    const text = await page.textContent('#sheet .sheet-body p');
    const m = /^(\d+) MB in total: the launcher (\d+) MB \+ the window \(WebKit, 0 processes\) 0 MB$/.exec(text);
    assert.ok(m, text);
    assert.equal(m[1], m[2]);
    assert.ok(Number(m[2]) > 0, text);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
