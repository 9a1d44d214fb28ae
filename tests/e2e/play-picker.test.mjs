// The Play page's instance picker and quick switcher (Ctrl+K), the version list of the instance
// window from a fake version manifest (through fetch_text), and the Java detection of the Game
// settings card with fake Java folders that the backend's search finds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, serveJson, toasted, until } from './app.mjs';
import { OFFLINE_FETCH, buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');

// The game's version metadata service: a manifest the test can change, and the requests seen.
async function startMeta() {
  const svc = { manifest: null, agents: [] };
  const http = await serveJson((path, req) => {
    if (path !== '/meta/mc/game/version_manifest_v2.json') return undefined;
    svc.agents.push(req.headers['user-agent']);
    return svc.manifest === undefined ? '' : svc.manifest;
  });
  return Object.assign(svc, http);
}

test('instance picker, quick switcher, version list and Java detection', { timeout: 240_000 }, async (t) => {
  const meta = await startMeta();
  meta.manifest = { latest: {}, versions: [
    { id: '1.22', type: 'release' }, { id: '25w01a', type: 'snapshot' }, { id: '1.21.9', type: 'release' },
    { id: 'b1.7.3', type: 'old_beta' }, { id: '<img src=x onerror=alert(1)>', type: 'release' },
  ] };
  let pf;
  const app = await openApp({
    prepare: (home) => {
      writeFileSync(home.env.QM_ENDPOINTS, JSON.stringify({ ...OFFLINE_FETCH, fetchVersionMeta: meta.url + '/meta/' }));
      // Java installs where the search looks: the program-files folders' vendor folders.
      pf = join(home.dir, 'programs');
      for (const d of ['Java/jdk-21/bin', 'Eclipse Adoptium/jdk-17.0.9/bin', 'Nothing/jdk/bin']) {
        mkdirSync(join(pf, d), { recursive: true });
        writeFileSync(join(pf, d, 'java'), '');
      }
      home.env.ProgramFiles = pf;
    },
  });
  const { page } = app;
  mkdirSync(shots, { recursive: true });
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    const hour = 3600_000;
    await page.evaluate((hour) => {
      const mk = (id, name, extra) => ({ id, name, version: '1.21.4', loader: 'Fabric', ram: 4, args: '', hue: 200, mods: [],
        pending: [], last: null, created: Date.now(), ...extra });
      instances = [
        mk('aaaa0001', 'Survival', { last: Date.now() - hour }),
        mk('aaaa0002', 'Skyblock <b>x</b>', { fav: true, last: Date.now() - 48 * hour }),
        mk('aaaa0003', 'Creative', { last: Date.now() - 2 * hour, loader: 'Vanilla' }),
        mk('aaaa0004', 'Old world', { archived: true, last: Date.now() }),
      ];
      selectedId = 'aaaa0001';
      persist();
      render();
      go('play');
    }, hour);
    const rows = () => page.$$eval('#pickList .ip-row', (e) => e.map((r) => r.querySelector('b').textContent));
    const open = () => page.evaluate(() => !document.querySelector('#instPicker').hidden);

    await t.test('the select box shows the instance and opens the ranked list', async () => {
      assert.equal(await page.textContent('#instBox .is-label'), 'Instance');
      assert.equal(await page.textContent('#instBox #piName'), 'Survival');
      assert.equal(await page.textContent('#instBox #piMeta'), 'Fabric 1.21.4');
      await page.click('#instBox');
      assert.ok(await open());
      assert.equal(await page.getAttribute('#pickQ', 'placeholder'), 'Search instances...');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'pickQ');
      // Favourites first, then by last play; archived ones left out; names as text.
      assert.deepEqual(await rows(), ['★ Skyblock <b>x</b>', 'Survival', 'Creative']);
      assert.equal(await page.textContent('#pickList .ip-row.on .ip-tick'), '✓');
      const box = await page.evaluate(() => {
        const r = document.querySelector('#instPicker').getBoundingClientRect();
        return { top: r.top, bottom: r.bottom, h: window.innerHeight };
      });
      assert.ok(box.top >= 0 && box.bottom <= box.h, JSON.stringify(box));
      await page.screenshot({ path: join(shots, 'play-picker.png') });
      // (the patch-notes service is unreachable here and nothing is cached)
      assert.equal(await page.textContent('#newsCardList'), 'No news right now');
    });

    await t.test('search, Enter, a mouse press and the ways to close', async () => {
      await page.fill('#pickQ', 'ZZZ');
      assert.equal(await page.textContent('#pickList'), 'No matches');
      await page.fill('#pickQ', 'crea');
      assert.deepEqual(await rows(), ['Creative']);
      await page.press('#pickQ', 'Enter');
      assert.equal(await open(), false);
      assert.equal(await page.evaluate(() => selectedId), 'aaaa0003');
      assert.equal(await page.textContent('#piName'), 'Creative');
      assert.equal(await page.textContent('#piMeta'), 'Vanilla 1.21.4');

      await page.focus('#instBox');
      await page.keyboard.press('Enter');
      assert.ok(await open());
      assert.equal(await page.inputValue('#pickQ'), '', 'the search starts empty');
      await page.dispatchEvent('#pickList .ip-row[data-id="aaaa0002"]', 'mousedown', { button: 0 });
      assert.equal(await open(), false);
      assert.equal(await page.evaluate(() => selectedId), 'aaaa0002');

      await page.click('#instBox');
      await page.keyboard.press('Escape');
      assert.equal(await open(), false);
      await page.click('#instBox');
      await page.mouse.click(1100, 700);
      assert.equal(await open(), false);
      await page.click('#instBox');
      await page.click('#instBox');
      assert.equal(await open(), false, 'a second click closes it');
    });

    await t.test('"+ New instance" opens the instance window', async () => {
      await page.click('#instBox');
      await page.click('#pickNew');
      assert.equal(await open(), false);
      await page.waitForSelector('#instModal:not([hidden])');
      await page.keyboard.press('Escape');
    });

    await t.test('Ctrl+K opens the Play page and its picker, unless switched off', async () => {
      await page.evaluate(() => go('instances'));
      await page.keyboard.press('Control+k');
      assert.ok(await page.evaluate(() => document.querySelector('#page-play').classList.contains('active')));
      assert.ok(await open());
      assert.equal(await page.evaluate(() => document.activeElement.id), 'pickQ');
      await page.keyboard.press('Escape');
      await page.evaluate(() => {
        S.shortcutsOff = ['switcher'];
        applySettings();
        go('instances');
      });
      await page.keyboard.press('Control+k');
      assert.equal(await open(), false);
      assert.ok(await page.evaluate(() => document.querySelector('#page-instances').classList.contains('active')));
      await page.evaluate(() => {
        S.shortcutsOff = [];
        applySettings();
      });
    });

    await t.test('with no instances the picker says so and Play asks for one', async () => {
      const saved = await page.evaluate(() => JSON.stringify(instances));
      await page.evaluate(() => {
        instances = [];
        selectedId = null;
        render();
        go('play');
      });
      await page.click('#instBox');
      assert.equal(await page.textContent('#pickList'), 'No matches');
      await page.keyboard.press('Escape');
      await page.evaluate(() => play());
      await toasted(page, 'Create an instance first');
      await page.evaluate((s) => {
        instances = JSON.parse(s);
        selectedId = 'aaaa0001';
        persist();
        render();
      }, saved);
    });

    await t.test('a start takes the shortcut\'s, the instance\'s or the active account; the legacy client step', async () => {
      const names = await page.evaluate(async () => {
        const sent = [];
        const realInvoke = invoke;
        invoke = async (cmd, args) => {
          if (cmd === 'launch_game') {
            sent.push(args.params.username);
            throw new Error('stopped by the test');
          }
          if (cmd === 'install_master_legacy') {
            sent.push('legacy ' + args.variant);
            throw new Error('no such build here');
          }
          return realInvoke(cmd, args);
        };
        accounts = [{ id: 'acc00001', type: 'offline', name: 'Alex' }, { id: 'acc00002', type: 'offline', name: 'Bob' }];
        activeAcc = 'acc00001';
        const ownVariant = window.qmLegacyVariant;
        window.qmLegacyVariant = () => 'v2';
        const inst = byId('aaaa0001');
        try {
          inst.accId = 'acc00002';
          await startGame(inst);
          inst.accId = 'gone0001';
          await startGame(inst);
          inst.accId = 'acc00002';
          window.qmLaunchAcc = 'acc00001';
          await startGame(inst);
        } finally {
          invoke = realInvoke;
          delete window.qmLaunchAcc;
          window.qmLegacyVariant = ownVariant;
        }
        return sent;
      });
      assert.deepEqual(names, ['legacy v2', 'Bob', 'legacy v2', 'Alex', 'legacy v2', 'Alex']);
      // A failing legacy install is logged and the start goes on; the launch failure is shown.
      await until(() => app.uiLog().includes('master 1.21: no such build here'), 'the legacy client failure in the log');
      assert.equal(await page.textContent('#launchPanel .lp-text'), 'stopped by the test');
    });

    await t.test('the version list comes from the manifest and is cached', async () => {
      await until(() => page.evaluate(() => localStorage.getItem('qm.versions')), 'qm.versions');
      const want = ['1.22', '1.21.9', '<img src=x onerror=alert(1)>'];
      assert.deepEqual(await page.evaluate(() => VERSIONS), want);
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.versions'))), want);
      assert.ok(meta.agents.length >= 1 && meta.agents.every((a) => a === 'Quillmora/0.5.0'), meta.agents.join());
      await page.evaluate(() => openInstModal());
      assert.deepEqual(await page.$$eval('#imVersion option', (o) => o.map((x) => x.textContent)), want);
      await page.keyboard.press('Escape');

      // A manifest without releases, then a failing service: the cached list stays.
      meta.manifest = { versions: [{ id: '26w01a', type: 'snapshot' }] };
      const seen = meta.agents.length;
      await app.reload();
      await until(() => meta.agents.length > seen, 'the second manifest request');
      await page.evaluate(() => sleep(300));
      assert.deepEqual(await page.evaluate(() => VERSIONS), want);
      meta.manifest = undefined; // (an empty body: not JSON)
      await app.reload();
      await page.evaluate(() => sleep(300));
      assert.deepEqual(await page.evaluate(() => VERSIONS), want);
    });

    await t.test('Detect fills the Java suggestions and an empty Java path', async () => {
      await page.evaluate(() => {
        S.java = '';
        applySettings();
        go('settings');
      });
      await page.click('#javaDetect');
      await toasted(page, 'Found 2 Java install(s) - click the box to choose');
      const opts = await page.$$eval('#javaSuggest option', (o) => o.map((x) => x.value));
      assert.deepEqual(opts, [join(pf, 'Eclipse Adoptium/jdk-17.0.9/bin/java'), join(pf, 'Java/jdk-21/bin/java')]);
      assert.equal(await page.evaluate(() => S.java), opts[1]);
      assert.equal(await page.inputValue('#cardGame input[data-s="java"]'), opts[1]);
      assert.equal(await page.getAttribute('#cardGame input[data-s="java"]', 'list'), 'javaSuggest');
      assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.settings'))).java, opts[1]);
      await page.locator('#cardGame').scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(shots, 'settings-java.png') });

      // A path the player chose stays.
      await page.evaluate(() => {
        S.java = '/opt/my-java/bin/java';
        applySettings();
        document.querySelectorAll('#toasts .toast').forEach((x) => x.remove());
      });
      await page.evaluate(() => sleep(1600)); // (the same toast again within 1.5 s is dropped)
      await page.click('#javaDetect');
      await toasted(page, 'Found 2 Java install(s) - click the box to choose');
      assert.equal(await page.evaluate(() => S.java), '/opt/my-java/bin/java');

      rmSync(pf, { recursive: true, force: true });
      await page.click('#javaDetect');
      await toasted(page, 'No Java found - install Java 21 first');
      assert.equal(await page.$$eval('#javaSuggest option', (o) => o.length), 0);
    });

    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
    meta.close();
  }
});
