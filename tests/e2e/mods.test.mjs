// The Mods page and the Modpacks page in a real browser against the real backend and a fake
// Modrinth on 127.0.0.1: search with its facets, outside text kept as text, the project window,
// installs with required dependencies into the instance's folder, the installed list with its
// switch and removal, another version from the project window, update all with one failure,
// pending installs (a failure stays pending), a modpack as a new instance. Screenshots for review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { until } from './app.mjs';
import { openModsApp } from './mods-app.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');

test('mods page', { timeout: 300_000 }, async (t) => {
  const env = await openModsApp();
  const { app, mr, id, folder, toasted, clearToasts, record } = env;
  const { page } = app;
  mkdirSync(shots, { recursive: true });
  try {
    await page.setViewportSize({ width: 1180, height: 760 });

    await t.test('count and time formats, loader names and version queries', async () => {
      const r = await page.evaluate(() => ({
        fmt: [0, 999, 1000, 1499, 12345, 999_499, 1_000_000, 1_234_567].map(fmt),
        time: [0, 59, 90, 3540, 3600, 7500].map(fmtTime),
        loaders: ['Vanilla', 'Fabric', 'Quilt', 'Forge', 'NeoForge'].map((l) => loadersFor({ loader: l })),
        q: [versionQuery({ version: '1.21.1', loader: 'Quilt' }, 'mod'), versionQuery({ version: '1.20', loader: 'Forge' }, 'shader'),
          versionQuery({ version: '1.20', loader: 'Forge' }, 'modpack')].map(decodeURIComponent),
        folders: FOLDER,
      }));
      assert.deepEqual(r.fmt, ['0', '999', '1K', '1K', '12K', '999K', '1.0M', '1.2M']);
      assert.deepEqual(r.time, ['0 min', '1 min', '2 min', '59 min', '1h 0m', '2h 5m']);
      assert.deepEqual(r.loaders, [[], ['fabric'], ['quilt', 'fabric'], ['forge'], ['neoforge']]);
      assert.deepEqual(r.q, ['?game_versions=["1.21.1"]&loaders=["quilt","fabric"]', '?game_versions=["1.20"]', '']);
      assert.deepEqual(r.folders, { mod: 'mods', resourcepack: 'resourcepacks', shader: 'shaderpacks' });
    });

    await t.test('an empty search asks for downloads with the version and loader facets', async () => {
      await page.click('#sidebar .nav[data-page="mods"]');
      await page.waitForSelector('#modResults .mod-row');
      const s = mr.requests.filter((q) => q.path === '/v2/search').pop();
      assert.equal(s.query.index, 'downloads');
      assert.equal(s.query.limit, '20');
      assert.equal(s.query.offset, '0');
      assert.deepEqual(JSON.parse(s.query.facets), [['project_type:mod'], ['versions:1.21.1'], ['categories:fabric']]);
      const titles = await page.$$eval('#modResults .mod-title b', (els) => els.map((e) => e.textContent));
      assert.equal(titles[0], 'Fabric API');
      assert.ok(titles.includes('Zoomify <b>Pro</b>'));
    });

    await t.test('outside titles, authors, descriptions and icons stay text', async () => {
      const r = await page.evaluate(() => ({
        tags: document.querySelectorAll('#modResults b b, #modResults script, #modResults img[onerror]').length,
        pwned: window.__pwned === 1,
        desc: [...document.querySelectorAll('#modResults .mod-desc')].map((e) => e.textContent).find((t) => t.includes('Zoom')),
      }));
      assert.equal(r.tags, 0);
      assert.equal(r.pwned, false);
      assert.equal(r.desc, 'Zoom <script>alert(1)</script> in');
    });

    await t.test('a query, a category and client-side only reach the search', async () => {
      await page.fill('#modSearch', 'sod');
      await until(async () => (await page.$$eval('#modResults .mod-title b', (els) => els.map((e) => e.textContent))).join() === 'Sodium', 'sodium hits');
      let s = mr.requests.filter((q) => q.path === '/v2/search').pop();
      assert.equal(s.query.query, 'sod');
      assert.equal(s.query.index, 'relevance');
      await page.click('#modCats [data-cat="optimization"]');
      await page.check('#modClient');
      await until(() => {
        s = mr.requests.filter((q) => q.path === '/v2/search').pop();
        return JSON.parse(s.query.facets).length === 5;
      }, 'the category and client-side facets');
      assert.deepEqual(JSON.parse(s.query.facets).slice(3), [['categories:optimization'], ['client_side:required', 'client_side:optional']]);
      await page.uncheck('#modClient');
      await page.click('#modCats [data-cat=""]');
      await page.fill('#modSearch', '');
      await page.waitForSelector('#modResults .mod-row:nth-child(8)');
      await page.screenshot({ path: join(shots, 'mods-search.png') });
    });

    await t.test('a silent or failing Modrinth is worded for a player; a dependency without its title is described', async () => {
      // The results show the error text once that search has ended.
      const search = (q, text) => page.fill('#modSearch', q)
        .then(() => until(async () => (await page.textContent('#modResults')) === text, text));
      // Silent: the search gives up after its time-out (shortened here) instead of waiting for ever.
      await page.evaluate(() => { mrTimeoutMs = 1500; });
      mr.faults.silent = true;
      await search('silent', 'Modrinth did not answer in time - try again later');
      mr.faults.silent = false;
      await page.evaluate(() => { mrTimeoutMs = 20000; });
      mr.faults.apiStatus = 500;
      await search('broken', 'Modrinth is having trouble right now (error 500) - try again later');
      mr.faults.apiStatus = 429;
      await search('busy', 'Modrinth is busy with too many requests - wait a minute and try again');
      mr.faults.apiStatus = null;
      // A required dependency whose versions and project both fail is not named by its raw id.
      mr.faults.failVersions.add('GONE0001');
      mr.faults.projectStatus.set('GONE0001', 500);
      const err = await page.evaluate(async (i) => installMod(byId(i), 'needy').then(() => null, (e) => errText(e)), id);
      assert.equal(err, 'Could not get a mod that Needy Mod needs: Modrinth is having trouble right now (error 500) - try again later');
      mr.faults.failVersions.clear();
      mr.faults.projectStatus.clear();
      await page.fill('#modSearch', '');
      await page.waitForSelector('#modResults .mod-row:nth-child(8)');
    });

    await t.test('the search history keeps texts of two characters or more, newest first, once each', async () => {
      await page.evaluate(() => {
        store.set('qm.modHist', []);
        qmPaintModHist();
      });
      const hist = () => page.evaluate(() => store.get('qm.modHist', []));
      const chips = () => page.$$eval('#modHist [data-hist]', (els) => els.map((e) => e.textContent));
      for (const q of ['lith', 'l', ' fer ', 'lith']) {
        await page.fill('#modSearch', q);
        await page.press('#modSearch', 'Enter');
      }
      assert.deepEqual(await hist(), ['lith', 'fer']);
      assert.deepEqual(await chips(), ['lith', 'fer']);
      await page.fill('#modSearch', '');
      await page.click('#modHist [data-hist="fer"]');
      assert.equal(await page.inputValue('#modSearch'), 'fer');
      await until(() => mr.requests.filter((q) => q.path === '/v2/search').pop().query.query === 'fer', 'the search of the chip');
      await until(async () => (await page.$$eval('#modResults .mod-title b', (els) => els.map((e) => e.textContent))).join() === 'FerriteCore',
        'the chip results');
      for (const q of ['aa', 'bb', 'cc', 'dd', 'ee', 'ff', 'gg', 'hh']) {
        await page.fill('#modSearch', q);
        await page.press('#modSearch', 'Enter');
      }
      assert.deepEqual(await hist(), ['hh', 'gg', 'ff', 'ee', 'dd', 'cc', 'bb', 'aa']);
      await page.fill('#modSearch', '');
      await page.waitForSelector('#modResults .mod-row:nth-child(8)');
    });

    await t.test('the project window lists versions and installs a chosen one', async () => {
      await page.click('#modResults .mod-row:has-text("Sodium") [data-act="open"]');
      await page.waitForSelector('#projModal .mod-ver');
      assert.equal(await page.textContent('#projModal .sheet-title'), 'Sodium');
      const vers = await page.$$eval('#projModal .mod-ver b', (els) => els.map((e) => e.textContent));
      assert.deepEqual(vers, ['Sodium 0.6.0', 'Sodium 0.5.11']);
      await page.screenshot({ path: join(shots, 'mods-project.png') });
      await page.click('#projModal .mod-ver:has-text("0.5.11") button');
      await toasted((x) => x === 'Installed Sodium 0.5.11', 'installed 0.5.11');
      assert.deepEqual(folder('mods'), ['sodium-0.5.11.jar']);
      assert.equal((await record()).mods[0].version, '0.5.11');
    });

    await t.test('another version: a failed download keeps the old file, a good one replaces it', async () => {
      mr.faults.badFile.add('sodium-0.6.0.jar');
      await clearToasts();
      await page.click('#modResults .mod-row:has-text("Sodium") [data-act="open"]');
      await page.click('#projModal .mod-ver:has-text("0.6.0") button');
      await toasted((x) => x.startsWith('Checksum mismatch'), 'checksum mismatch');
      assert.deepEqual(folder('mods'), ['sodium-0.5.11.jar']);
      assert.deepEqual((await record()).mods.map((m) => m.file), ['sodium-0.5.11.jar']);
      assert.equal(await page.textContent('#projModal .mod-ver:has-text("0.6.0") button'), 'Install this version');
      mr.faults.badFile.clear();
      await page.click('#projModal .mod-ver:has-text("0.6.0") button');
      await toasted((x) => x === 'Installed Sodium 0.6.0', 'installed 0.6.0');
      assert.deepEqual(folder('mods'), ['sodium-0.6.0.jar']);
      const r = await record();
      assert.deepEqual(r.mods.map((m) => [m.file, m.version, m.slug]), [['sodium-0.6.0.jar', '0.6.0', 'sodium']]);
      assert.equal(await page.isVisible('#projModal'), false);
    });

    await t.test('install from a row takes the required dependency along', async () => {
      await clearToasts();
      await page.click('#modResults .mod-row:has-text("Zoomify") [data-act="install"]');
      await toasted((x) => x === 'Installed Zoomify <b>Pro</b>', 'installed zoomify');
      assert.deepEqual(folder('mods'), ['fabric-api-0.102.0.jar', 'sodium-0.6.0.jar', 'zoomify-2.14.0.jar']);
      const r = await record();
      assert.deepEqual(r.mods.map((m) => [m.project, m.slug, m.title, m.type, m.disabled]), [
        ['SODI0001', 'sodium', 'Sodium', 'mod', false],
        ['ZOOM0001', 'zoomify', 'Zoomify <b>Pro</b>', 'mod', false],
        ['AANT0001', 'fabric-api', 'Fabric API', 'mod', false],
      ]);
      assert.match(r.mods[1].url, /^http:\/\/127\.0\.0\.1:\d+\/cdn\/data\/ZOOM0001\//);
      await until(async () => (await page.textContent('#modResults .mod-row:has-text("Zoomify") [data-act="install"]')) === '\u2713 Installed', 'the installed mark');
      assert.equal(await page.isDisabled('#modResults .mod-row:has-text("Fabric API") [data-act="install"]'), true);
    });

    await t.test('two mods that need each other install once each; present dependencies are skipped', async () => {
      const n = mr.requests.length;
      await page.evaluate(async (i) => installMod(byId(i), 'ping'), id);
      assert.ok(folder('mods').includes('ping-1.0.jar') && folder('mods').includes('pong-1.0.jar'));
      const r = await record();
      assert.equal(r.mods.filter((m) => m.project === 'PING0001' || m.project === 'PONG0001').length, 2);
      const fetched = mr.requests.slice(n).filter((q) => q.path.startsWith('/cdn/')).map((q) => q.path.split('/').pop());
      // Dependencies are fetched first, so the mod is listed only once what it needs is there.
      assert.deepEqual(fetched, ['pong-1.0.jar', 'ping-1.0.jar']);
      // Already there: nothing fetched, no error.
      const m = mr.requests.length;
      await page.evaluate(async (i) => installMod(byId(i), 'zoomify'), id);
      assert.equal(mr.requests.slice(m).filter((q) => q.path.startsWith('/cdn/')).length, 0);
    });

    await t.test('the installed list shows the files; the switch and Remove work on disk', async () => {
      await page.click('#modTabs [data-tab="installed"]');
      await page.waitForSelector('#modInstalledList .mod-item');
      const rows = await page.$$eval('#modInstalledList .mod-item', (els) => els.map((e) => e.dataset.file));
      assert.deepEqual(rows, ['sodium-0.6.0.jar', 'zoomify-2.14.0.jar', 'fabric-api-0.102.0.jar', 'ping-1.0.jar', 'pong-1.0.jar']);
      const sug = await page.$$eval('#modInstalledList .mod-sug b', (els) => els.map((e) => e.textContent));
      assert.deepEqual(sug, ['lithium', 'ferrite-core', 'modmenu']);
      await page.screenshot({ path: join(shots, 'mods-installed.png') });
      await page.click('#modInstalledList .mod-item[data-file="zoomify-2.14.0.jar"] .switch');
      await page.waitForSelector('#modInstalledList .mod-item.off[data-file="zoomify-2.14.0.jar.disabled"]');
      assert.ok(folder('mods').includes('zoomify-2.14.0.jar.disabled'));
      assert.equal((await record()).mods[1].disabled, true);
      await page.click('#modInstalledList .mod-item[data-file="zoomify-2.14.0.jar.disabled"] .switch');
      await page.waitForSelector('#modInstalledList .mod-item:not(.off)[data-file="zoomify-2.14.0.jar"]');
      assert.ok(folder('mods').includes('zoomify-2.14.0.jar'));
      await page.click('#modInstalledList .mod-item[data-file="pong-1.0.jar"] button.danger');
      await toasted((x) => x === 'Removed', 'removed');
      assert.equal(folder('mods').includes('pong-1.0.jar'), false);
      assert.equal((await record()).mods.some((m) => m.file === 'pong-1.0.jar'), false);
    });

    await t.test('a suggestion installs by slug', async () => {
      await clearToasts();
      await page.click('#modInstalledList .mod-sug:has-text("lithium") button');
      await toasted((x) => x === 'Installed lithium', 'installed lithium');
      assert.ok(folder('mods').includes('lithium-0.13.0.jar'));
    });

    await t.test('update all: disabled and local items left alone, one failure counted', async () => {
      await page.evaluate(async (i) => {
        const r = byId(i);
        r.mods.find((m) => m.slug === 'ping').disabled = true;
        r.mods.push({ project: 'local:own.jar', slug: 'own.jar', title: 'own', icon: '', file: 'own.jar', version: '', vid: '', type: 'mod', disabled: false });
        persist();
      }, id);
      mr.publish('fabric-api', { n: '0.103.0', games: ['1.21.1'] });
      mr.publish('lithium', { n: '0.14.0', games: ['1.21.1'] });
      mr.publish('ping', { n: '2.0', games: ['1.21.1'] });
      mr.faults.badFile.add('lithium-0.14.0.jar');
      await clearToasts();
      await page.click('#modCheckUpd');
      await toasted((x) => x === 'Updated 1 item(s), 1 failed', 'update summary');
      const files = folder('mods');
      assert.ok(files.includes('fabric-api-0.103.0.jar') && !files.includes('fabric-api-0.102.0.jar'));
      assert.ok(files.includes('lithium-0.13.0.jar') && !files.includes('lithium-0.14.0.jar'));
      assert.ok(files.includes('ping-1.0.jar'));
      const r = await record();
      assert.equal(r.mods.find((m) => m.slug === 'fabric-api').version, '0.103.0');
      assert.equal(r.mods.find((m) => m.slug === 'lithium').version, '0.13.0');
      assert.equal(await page.textContent('#modCheckUpd'), 'Check for updates');
      mr.faults.badFile.clear();
      await page.evaluate(async (i) => {
        const r = byId(i);
        r.mods = r.mods.filter((m) => m.file !== 'own.jar');
        persist();
      }, id);
    });

    await t.test('pending installs: a failure stays pending and is named', async () => {
      mr.faults.failVersions.add('ferrite-core');
      await clearToasts();
      const r = await page.evaluate(async (i) => {
        const inst = byId(i);
        inst.pending = ['modmenu', 'ferrite-core'];
        const steps = [];
        const ok = await installPending(inst, (d, t) => steps.push(d + '/' + t));
        return { ok, steps, pending: inst.pending, mods: inst.mods.map((m) => m.slug) };
      }, id);
      assert.equal(r.ok, false);
      assert.deepEqual(r.steps, ['1/2', '2/2']);
      assert.deepEqual(r.pending, ['ferrite-core']);
      assert.ok(r.mods.includes('modmenu'));
      await toasted((x) => x === '1 item(s) could not be installed: ferrite-core (Modrinth is having trouble right now (error 500) - try again later)', 'pending failure');
      assert.ok(folder('mods').includes('modmenu-11.0.0.jar'));
      // The banner's "Install now" finishes the rest once Modrinth answers again.
      mr.faults.failVersions.clear();
      await page.evaluate(() => go('mods'));
      await page.click('#modInstalledList .mod-banner button');
      await toasted((x) => x === 'All mods installed', 'all installed');
      assert.deepEqual((await record()).pending, []);
      assert.ok(folder('mods').includes('ferrite-core-7.0.0.jar'));
    });

    await t.test('a Vanilla target and no target give their notes', async () => {
      await page.click('#modTabs [data-tab="browse"]');
      const vanilla = await page.evaluate(() => instances.find((r) => r.loader === 'Vanilla').id);
      await page.selectOption('#modTargetSel', vanilla);
      await until(async () => (await page.textContent('#modNote')).includes('is a Vanilla instance'), 'the vanilla note');
      assert.equal(await page.textContent('#modNote'), '"Vanilla" is a Vanilla instance and can\'t use mods. Edit it and pick a mod loader such as Fabric - or browse resource packs and shaders above.');
      assert.equal(await page.$$eval('#modResults .mod-row', (els) => els.length), 0);
      await page.click('#modTypes [data-type="shader"]');
      await page.waitForSelector('#modResults .empty');
      assert.equal(await page.textContent('#modResults .empty'), 'Nothing found for this version.');
      assert.equal(await page.textContent('#modNote'), 'Shaders need Iris (Fabric) or OptiFine to work. Install Iris from the Mods list first.');
      await page.selectOption('#modTargetSel', id);
      await page.waitForSelector('#modResults .mod-row:has-text("Soft Shaders")');
      await page.click('#modTypes [data-type="mod"]');
    });
  } finally {
    await env.close();
  }
});

test('modpacks page', { timeout: 300_000 }, async (t) => {
  const env = await openModsApp();
  const { app, mr, toasted } = env;
  const { page } = app;
  mkdirSync(shots, { recursive: true });
  try {
    await page.setViewportSize({ width: 1180, height: 760 });

    await t.test('the Modpacks entry searches modpacks without a version facet', async () => {
      await page.click('#sidebar .nav[data-action="modpacks"]');
      await page.waitForSelector('#modResults .mod-row:has-text("Cozy Pack")');
      assert.equal(await page.textContent('#page-mods h1'), 'Modpacks');
      assert.equal(await page.textContent('#modNote'), 'Modpacks are installed as a brand new instance with everything set up.');
      const s = mr.requests.filter((q) => q.path === '/v2/search').pop();
      assert.deepEqual(JSON.parse(s.query.facets), [['project_type:modpack']]);
      assert.equal(await page.textContent('#modResults .mod-row [data-act="open"]'), 'View & install');
      assert.ok(await page.evaluate(() => document.querySelector('#sidebar .nav[data-action="modpacks"]').classList.contains('active')));
      await page.screenshot({ path: join(shots, 'modpacks.png') });
    });

    await t.test('a pack installs as a new instance with its files listed', async () => {
      await page.click('#modResults .mod-row:has-text("Cozy Pack") [data-act="open"]');
      await page.waitForSelector('#projModal .mod-ver button');
      assert.equal(await page.textContent('#projModal .mod-ver button'), 'Install as new instance');
      const n = await page.evaluate(() => instances.length);
      await page.click('#projModal .mod-ver button');
      await toasted((x) => x.startsWith('Installed Cozy Pack with an extremely long ('), 'pack installed');
      const r = await page.evaluate(() => JSON.parse(JSON.stringify(instances[instances.length - 1])));
      assert.equal(await page.evaluate(() => instances.length), n + 1);
      assert.equal(r.name, 'Cozy Pack with an extremely long');
      assert.equal(r.name.length <= 32, true);
      assert.deepEqual([r.version, r.loader, r.group, r.ram], ['1.21.1', 'Fabric', 'Modpacks', 4]);
      assert.deepEqual(r.mods.map((m) => [m.project, m.title, m.version, m.type]), [
        ['local:fabric-api-0.102.0.jar', 'fabric-api-0.102.0', 'pack', 'mod'],
        ['local:sodium-0.6.0.jar', 'sodium-0.6.0', 'pack', 'mod'],
      ]);
      assert.equal(await page.evaluate(() => selectedId), r.id);
      assert.equal(env.folder('mods', r.id).length, 2);
      assert.ok(existsSync(join(app.home.data, 'instances', r.id, 'config', 'cozy.txt')));
      assert.equal(await page.evaluate(() => page), 'instances');
    });

    await t.test('a mod that the pack brought is one record, and a switch keeps a file another record names', async () => {
      const packId = await page.evaluate(() => instances[instances.length - 1].id);
      const records = () => page.evaluate((i) => byId(i).mods.map((m) => [m.project, m.file]), packId);
      // Zoomify needs Fabric API, which the pack brought: its record is taken over, the file fetched once.
      await page.evaluate(async (i) => installMod(byId(i), 'zoomify'), packId);
      assert.deepEqual(await records(), [
        ['AANT0001', 'fabric-api-0.102.0.jar'], ['local:sodium-0.6.0.jar', 'sodium-0.6.0.jar'], ['ZOOM0001', 'zoomify-2.14.0.jar']]);
      // Sodium itself from Modrinth: the pack's record becomes the Modrinth one.
      await page.evaluate(async (i) => installMod(byId(i), 'sodium'), packId);
      assert.deepEqual((await records()).map(([p]) => p), ['AANT0001', 'SODI0001', 'ZOOM0001']);
      assert.deepEqual(env.folder('mods', packId), ['fabric-api-0.102.0.jar', 'sodium-0.6.0.jar', 'zoomify-2.14.0.jar']);
      // Records written by an older launcher may name one file twice: switching one of them to
      // another version leaves the file the other still names.
      const left = await page.evaluate(async (i) => {
        const inst = byId(i);
        const rec = inst.mods.find((m) => m.project === 'SODI0001');
        inst.mods.push({ ...rec, project: 'local:sodium-0.6.0.jar', version: 'pack' });
        const v = mrVersions(await mr(mrVersionsPath('sodium', inst, 'mod'))).find((x) => x.version_number === '0.5.11');
        await modSwitchVersion(inst, rec, v, {});
        return inst.mods.map((m) => m.file);
      }, packId);
      assert.deepEqual(left, ['fabric-api-0.102.0.jar', 'sodium-0.5.11.jar', 'zoomify-2.14.0.jar', 'sodium-0.6.0.jar']);
      assert.deepEqual(env.folder('mods', packId), ['fabric-api-0.102.0.jar', 'sodium-0.5.11.jar', 'sodium-0.6.0.jar', 'zoomify-2.14.0.jar']);
    });

    await t.test('the Mods entry turns the page back to mods', async () => {
      await page.click('#sidebar .nav[data-page="mods"]');
      await page.waitForSelector('#modTypes [data-type="mod"].on');
      assert.equal(await page.textContent('#page-mods h1'), 'Mods');
    });
  } finally {
    await env.close();
  }
});
