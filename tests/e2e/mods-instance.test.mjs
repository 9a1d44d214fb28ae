// The mod tools reached from the instance page, in a real browser against the real backend and a
// fake Modrinth: "Profiles..." on the Mods tab (save, switch mods off, apply), the folder sync when
// the tab is drawn, "Check dependencies", "Export .mrpack" (the archive read back), collections
// saved and added to another instance, "Upgrade with mods..." with one item failing, and the daily
// update (its rules, and its run after start-up). Screenshots for review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';

import { until } from './app.mjs';
import { readZip } from './fake-modrinth.mjs';
import { openModsApp } from './mods-app.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');

test('mod tools on the instance page', { timeout: 300_000 }, async (t) => {
  const env = await openModsApp();
  const { app, mr, id, folder, toasted, clearToasts, record } = env;
  const { page } = app;
  const instDir = join(app.home.data, 'instances', id);
  const install = (slug, instId = id) =>
    page.evaluate(async ([i, s]) => installMod(byId(i), s).then(() => null, (e) => errText(e)), [instId, slug]);
  const rows = () => page.$$eval('#dModList .d-row', (els) => els.map((e) => ({
    title: e.querySelector('b').textContent, on: e.querySelector('input[type=checkbox]').checked })));
  const sw = (title) => page.locator('#dModList .d-row', { has: page.locator('b', { hasText: title }) }).locator('input[type=checkbox]');
  mkdirSync(shots, { recursive: true });
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    for (const s of ['sodium', 'lithium', 'modmenu']) assert.equal(await install(s), null);

    await t.test('the Mods tab lists the items and has one "Profiles..." button', async () => {
      await page.evaluate((i) => openDetail(byId(i), 'mods'), id);
      await page.waitForSelector('#dModList .d-row');
      assert.deepEqual(await rows(), [{ title: 'Sodium', on: true }, { title: 'Lithium', on: true }, { title: 'Mod Menu', on: true }]);
      // Drawing the tab again adds no second button.
      await page.evaluate(() => renderDetail());
      assert.equal(await page.locator('#dt-mods #dModProfiles').count(), 1);
      await page.screenshot({ path: join(shots, 'instance-mods.png') });
    });

    await t.test('a profile saved, mods switched off, the profile applied switches them back', async () => {
      await page.click('#dModProfiles');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Mod profiles: Test Fabric');
      assert.equal(await page.textContent('#sheet .mod-tool-list'), 'No profiles yet. Set your mods the way you like (on and off) and save them below.');
      await page.click('#sheet .mod-tool-form button');
      await toasted((x) => x === 'Type a name', 'empty name refused');
      await page.fill('#sheet .mod-tool-form input', 'Everything');
      await page.click('#sheet .mod-tool-form button');
      await toasted((x) => x === 'Profile saved', 'profile saved');
      assert.equal(await page.textContent('#sheet .mod-tool-row .mod-mid'), 'Everything - 3 mods on');
      await page.screenshot({ path: join(shots, 'mod-profiles.png') });
      await page.click('#sheet .actions button');
      for (const title of ['Sodium', 'Lithium']) await sw(title).dispatchEvent('click');
      await until(() => folder('mods').filter((f) => f.endsWith('.disabled')).length === 2, 'two mods off');
      await clearToasts();
      await page.click('#dModProfiles');
      await page.click('#sheet .mod-tool-row button:has-text("Use")');
      await toasted((x) => x === 'Profile "Everything": 2 mods switched', 'profile applied');
      assert.deepEqual(folder('mods'), ['lithium-0.13.0.jar', 'modmenu-11.0.0.jar', 'sodium-0.6.0.jar']);
      // The tab was drawn again with every switch on.
      await until(async () => (await rows()).every((r) => r.on), 'switches redrawn');
      assert.ok((await record()).mods.every((m) => !m.disabled));
    });

    await t.test('drawing the Mods tab adds a file found in the folder', async () => {
      writeFileSync(join(instDir, 'mods', 'ferrite-core-7.0.0.jar'), mr.file('ferrite-core-7.0.0.jar'));
      await clearToasts();
      await page.click('#dTabs [data-dtab="overview"]');
      await page.click('#dTabs [data-dtab="mods"]');
      await toasted((x) => x === 'Found 1 new file in the Test Fabric folder', 'sync toast');
      await until(async () => (await rows()).some((r) => r.title === 'FerriteCore'), 'the new row');
      const ferrite = (await record()).mods.find((m) => m.file === 'ferrite-core-7.0.0.jar');
      assert.deepEqual([ferrite.project, ferrite.slug, ferrite.version], ['FERR0001', 'ferrite-core', '7.0.0']);
    });

    await t.test('a lookup answer whose members are not text still gives items of text', async () => {
      // Two new files: the answer gives one an object as its project, the other numbers and lists.
      const odd = Buffer.from('odd mod');
      const half = Buffer.from('half known mod');
      writeFileSync(join(instDir, 'mods', 'odd-1.0.jar'), odd);
      writeFileSync(join(instDir, 'mods', 'half-2.0.jar'), half);
      const sha1 = (b) => createHash('sha1').update(b).digest('hex');
      mr.faults.hashReply = { [sha1(odd)]: { project_id: { id: 'GONE0001' }, id: 'v1', version_number: '1.0' },
        [sha1(half)]: { project_id: 'GONE0001', id: 7, version_number: ['2.0'] } };
      try {
        await clearToasts();
        await page.click('#dTabs [data-dtab="overview"]');
        await page.click('#dTabs [data-dtab="mods"]');
        await toasted((x) => x === 'Found 2 new files in the Test Fabric folder', 'sync toast');
      } finally {
        mr.faults.hashReply = null;
      }
      try {
        const mods = (await record()).mods;
        const pick = (file) => {
          const m = mods.find((x) => x.file === file);
          return [m.project, m.slug, m.title, m.version, m.vid];
        };
        assert.deepEqual(pick('odd-1.0.jar'), ['local:odd-1.0.jar', 'odd-1.0.jar', 'odd-1.0', '', '']);
        assert.deepEqual(pick('half-2.0.jar'), ['GONE0001', 'gone-lib', 'Gone Lib', '', '']);
      } finally {
        // The later steps count the folder's files: both go again. The files first, then the
        // records once the folder sync that the redrawn tab started is over (it may have listed
        // the files before they went).
        for (const f of ['odd-1.0.jar', 'half-2.0.jar']) rmSync(join(instDir, 'mods', f));
        await until(() => page.evaluate((i) => !qmSyncing.has(i), id), 'the folder sync to end');
        await page.evaluate((i) => {
          const r = byId(i);
          r.mods = r.mods.filter((m) => !['odd-1.0.jar', 'half-2.0.jar'].includes(m.file));
          persist();
        }, id);
      }
    });

    await t.test('"Check dependencies" on the overview opens the audit', async () => {
      await page.click('#dTabs [data-dtab="overview"]');
      await page.click('#dQuick .qa:has-text("Check dependencies")');
      await page.waitForSelector('#sheet:not([hidden]) .mod-tool-wide');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Dependencies and conflicts: Test Fabric');
      const heads = await page.$$eval('#sheet h4', (els) => els.map((e) => e.textContent));
      assert.deepEqual(heads, ['Missing required mods (0)', 'Conflicts (0)']);
      await page.click('#sheet .actions button');
    });

    await t.test('"Export .mrpack" writes the Modrinth files into the index and the rest into overrides', async () => {
      mkdirSync(join(instDir, 'config', 'sub'), { recursive: true });
      writeFileSync(join(instDir, 'config', 'sub', 'a.txt'), 'config text');
      writeFileSync(join(instDir, 'options.txt'), 'renderDistance:12\n');
      // A local item, and an off item that stays out of the pack.
      mkdirSync(join(instDir, 'resourcepacks'), { recursive: true });
      writeFileSync(join(instDir, 'resourcepacks', 'mine.zip'), 'my pack');
      await page.evaluate((i) => {
        const r = byId(i);
        r.mods.push({ project: 'local:mine.zip', slug: 'mine.zip', title: 'mine', icon: '', file: 'mine.zip', version: '', vid: '',
          type: 'resourcepack', disabled: false });
        persist();
      }, id);
      await sw('Mod Menu').dispatchEvent('click');
      await until(() => folder('mods').includes('modmenu-11.0.0.jar.disabled'), 'modmenu off');
      await clearToasts();
      await page.click('#dHead .d-acts button:has-text("Export .mrpack")');
      const saved = await toasted((x) => x.startsWith('Saved: '), 'export saved');
      const path = saved.slice('Saved: '.length);
      assert.equal(join(path, '..'), join(app.home.data, 'exports'));
      assert.match(basename(path), /\.mrpack$/);
      const zip = readZip(readFileSync(path));
      assert.deepEqual(Object.keys(zip).sort(), ['modrinth.index.json', 'overrides/config/sub/a.txt',
        'overrides/mods/ferrite-core-7.0.0.jar', 'overrides/options.txt', 'overrides/resourcepacks/mine.zip']);
      assert.ok(zip['overrides/mods/ferrite-core-7.0.0.jar'].equals(mr.file('ferrite-core-7.0.0.jar')));
      assert.equal(zip['overrides/config/sub/a.txt'].toString(), 'config text');
      assert.equal(zip['overrides/resourcepacks/mine.zip'].toString(), 'my pack');
      const index = JSON.parse(zip['modrinth.index.json'].toString());
      assert.deepEqual(Object.keys(index), ['dependencies', 'files', 'formatVersion', 'game', 'name', 'versionId']);
      assert.deepEqual(index.dependencies, { 'fabric-loader': '0.16.5', minecraft: '1.21.1' });
      assert.equal(index.name, 'Test Fabric');
      // Only the enabled items that Modrinth serves, with the digests of the served files.
      const want = ['sodium-0.6.0.jar', 'lithium-0.13.0.jar'].map((f) => {
        const data = mr.file(f);
        const v = [...mr.versions.values()].find((x) => x.files[0].filename === f);
        return { path: 'mods/' + f, url: v.files[0].url, sha1: v.files[0].hashes.sha1, sha512: v.files[0].hashes.sha512, size: data.length };
      });
      assert.deepEqual(index.files.map((f) => ({ path: f.path, url: f.downloads[0], sha1: f.hashes.sha1, sha512: f.hashes.sha512,
        size: f.fileSize })), want);
      assert.ok(index.files.every((f) => f.downloads.length === 1));
      // An instance whose items are all off exports an empty list.
      const offId = await page.evaluate(() => {
        const r = { id: uid(), name: 'All Off', version: '1.21.1', loader: 'Vanilla', ram: 4, args: '', hue: 0, pending: [], last: null,
          created: Date.now(), mods: [{ project: 'SODI0001', slug: 'sodium', title: 'Sodium', icon: '', file: 'sodium-0.6.0.jar.disabled',
            version: '0.6.0', vid: 'x', url: 'http://127.0.0.1:1/x.jar', type: 'mod', disabled: true }] };
        instances.push(r);
        persist();
        return r.id;
      });
      mkdirSync(join(app.home.data, 'instances', offId, 'mods'), { recursive: true });
      writeFileSync(join(app.home.data, 'instances', offId, 'mods', 'sodium-0.6.0.jar.disabled'), 'off');
      // Its config folder is a link the player made: left out and named, the export goes on.
      mkdirSync(join(app.home.dir, 'shared-config'), { recursive: true });
      writeFileSync(join(app.home.dir, 'shared-config', 'private.toml'), 'private');
      symlinkSync(join(app.home.dir, 'shared-config'), join(app.home.data, 'instances', offId, 'config'));
      await clearToasts();
      await page.evaluate((i) => exportPack(byId(i)), offId);
      const offSaved = await toasted((x) => x.startsWith('Saved: '), 'empty export saved');
      const leftOut = '. Left out 1 link to other places, which Quillmora does not follow: config';
      assert.ok(offSaved.endsWith(leftOut), offSaved);
      const offPath = offSaved.slice('Saved: '.length, -leftOut.length);
      const offZip = readZip(readFileSync(offPath));
      assert.deepEqual(Object.keys(offZip), ['modrinth.index.json']);
      const offIndex = JSON.parse(offZip['modrinth.index.json'].toString());
      assert.deepEqual([offIndex.files, offIndex.dependencies, offIndex.name], [[], { minecraft: '1.21.1' }, 'All Off']);
      await page.evaluate((i) => {
        instances = instances.filter((r) => r.id !== i);
        persist();
      }, offId);
      await page.evaluate((i) => {
        const r = byId(i);
        r.mods = r.mods.filter((m) => m.file !== 'mine.zip');
        persist();
      }, id);
      await sw('Mod Menu').dispatchEvent('click');
      await until(() => folder('mods').includes('modmenu-11.0.0.jar'), 'modmenu on again');
    });

    await t.test('a collection saved from one instance installs into another', async () => {
      const pal = () => page.evaluate(() => window.__palExtra().map((e) => e.label + ' | ' + e.hint));
      const run = (label) => page.evaluate((l) => window.__palExtra().find((e) => e.label === l).run(), label);
      assert.ok((await pal()).includes('Save mod collection from Test Fabric | collection'));
      await run('Save mod collection from Test Fabric');
      await page.fill('#sheet input', '  Kit  ');
      await clearToasts();
      await page.click('#sheet .actions button:has-text("Save")');
      await toasted((x) => x === 'Saved 4 mods', 'collection saved');
      const cols = await page.evaluate(() => store.get('qm.collections', []));
      assert.deepEqual(cols.map((c) => [c.name, c.slugs]), [['Kit', ['sodium', 'lithium', 'modmenu', 'ferrite-core']]]);
      // A second instance that already has sodium.
      const second = await page.evaluate(() => {
        const r = { id: uid(), name: 'Second', version: '1.21.1', loader: 'Fabric', ram: 4, args: '', hue: 0, mods: [], pending: [],
          last: null, created: Date.now() };
        instances.push(r);
        selectedId = r.id;
        render();
        return r.id;
      });
      assert.equal(await install('sodium', second), null);
      assert.ok((await pal()).includes('Add collection "Kit" to Second | 4 mods'));
      await run('Mod collections');
      assert.equal(await page.textContent('#sheet .mod-tool-row .mod-mid'), 'Kit - 4 mods');
      await page.screenshot({ path: join(shots, 'mod-collections.png') });
      await clearToasts();
      await page.click('#sheet .mod-tool-row button:has-text("Add to selected")');
      await toasted((x) => x === '3 mods will install on play (Kit)', 'collection added');
      const pending = () => page.evaluate((i) => byId(i).pending, second);
      assert.deepEqual(await pending(), ['lithium', 'modmenu', 'ferrite-core']);
      // Adding it again changes nothing (its toast, the same text, is one the page drops as a repeat).
      await run('Add collection "Kit" to Second');
      assert.deepEqual(await pending(), ['lithium', 'modmenu', 'ferrite-core']);
      // "Install now" on the Mods page installs them.
      await page.evaluate((i) => {
        modTargetId = i;
        modTab = 'installed';
        go('mods');
      }, second);
      await clearToasts();
      await page.click('#modInstalledList [data-act="pending"]');
      await toasted((x) => x === 'All mods installed', 'pending installed');
      assert.deepEqual(folder('mods', second), ['ferrite-core-7.0.0.jar', 'lithium-0.13.0.jar', 'modmenu-11.0.0.jar', 'sodium-0.6.0.jar']);
      assert.deepEqual(await pending(), []);
      await page.evaluate((i) => {
        selectedId = i;
        modTargetId = i;
        modTab = 'browse';
        render();
      }, id);
    });

    await t.test('hostile pending texts stay one part of the address, dot steps are refused', async () => {
      const seen = mr.requests.length;
      const bad = ['..', '%2e.', 'sodium/../../search', 'x?query=a#b'];
      const ok = await page.evaluate(async ([i, bad]) => {
        byId(i).pending = [...bad];
        return installPending(byId(i));
      }, [id, bad]);
      assert.equal(ok, false);
      assert.deepEqual((await record()).pending, bad, 'failed items stay pending');
      const asked = mr.requests.slice(seen).map((q) => q.path);
      assert.deepEqual(asked, ['/v2/project/%252e./version', '/v2/project/sodium%2F..%2F..%2Fsearch/version',
        '/v2/project/x%3Fquery%3Da%23b/version']);
      await toasted((x) => x.startsWith('4 item(s) could not be installed: .. (Not a valid Modrinth id: ..); %2e. ('), 'refusals named');
      await page.evaluate((i) => {
        byId(i).pending = [];
        persist();
      }, id);
    });

    await t.test('"Upgrade with mods..." with one item failing switches it off and names it', async () => {
      mr.publish('modmenu', { n: '12.0.0', games: ['1.21.4'] });
      mr.faults.badFile.add('modmenu-12.0.0.jar');
      await page.evaluate((i) => openDetail(byId(i), 'settings'), id);
      await page.waitForSelector('#dsVersion #dsUpgrade');
      await page.evaluate(() => renderDetail());
      assert.equal(await page.locator('#dsVersion #dsUpgrade').count(), 1);
      await page.click('#dsUpgrade');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Upgrade the Minecraft version');
      await page.selectOption('#upgVersion', '1.21.4');
      await page.click('#upgCheck');
      await page.waitForSelector('#upgGo');
      assert.equal(await page.textContent('#upgResult p'), '3 mods have a version for 1.21.4. 1 do not: FerriteCore');
      await page.screenshot({ path: join(shots, 'mod-upgrade.png') });
      await clearToasts();
      await page.click('#upgGo');
      await toasted((x) => x === 'Test Fabric is now on 1.21.4: 2 mods updated, 1 switched off, 1 failed (switched off: Mod Menu)',
        'upgrade summary');
      assert.equal(await page.textContent('#upgResult .mod-err'), 'These could not be updated and are switched off: Mod Menu');
      await page.screenshot({ path: join(shots, 'mod-upgrade-failed.png') });
      assert.deepEqual(folder('mods'), ['ferrite-core-7.0.0.jar.disabled', 'lithium-0.13.0.jar', 'modmenu-11.0.0.jar.disabled',
        'sodium-0.6.0.jar']);
      const r = await record();
      assert.equal(r.version, '1.21.4');
      assert.deepEqual(r.mods.map((m) => [m.slug, m.disabled]), [['sodium', false], ['lithium', false], ['modmenu', true],
        ['ferrite-core', true]]);
      // The instance page shows the new version once the window is closed.
      await page.click('#sheet .actions button');
      assert.match(await page.textContent('#dsVersion .ctl'), /1\.21\.4/);
    });

    await t.test('the daily update: its rules, then its run after start-up', async () => {
      const daily = () => page.evaluate(() => qmDailyModUpdate());
      const at = () => page.evaluate(() => store.get('qm.autoModAt', 0));
      // The start-up run (15 s after the page loaded) has passed, so it cannot take the run below.
      await until(() => page.evaluate(() => window.qmDailyStartDone === true), 'the start-up daily update', 30_000);
      await page.evaluate(() => {
        S.autoModUpdate = false;
        store.set('qm.autoModAt', 0);
      });
      assert.equal(await daily(), false, 'off by default');
      assert.equal(await at(), 0);
      // While a game runs it does not start.
      await page.evaluate(() => {
        S.autoModUpdate = true;
        running.add('someone');
      });
      assert.equal(await daily(), false);
      assert.equal(await at(), 0);
      await page.evaluate(() => running.delete('someone'));
      mr.publish('lithium', { n: '0.14.0', games: ['1.21.4'] });
      await clearToasts();
      const before = Date.now();
      assert.equal(await daily(), true);
      assert.ok((await at()) >= before);
      await toasted((x) => x === 'Updated 1 item(s)', 'daily update result');
      assert.ok(folder('mods').includes('lithium-0.14.0.jar'));
      assert.ok(!folder('mods').includes('lithium-0.13.0.jar'));
      // Not twice within 20 hours.
      assert.equal(await daily(), false);
      // After start-up: 21 hours since the last run, the setting on, a newer sodium.
      mr.publish('sodium', { n: '0.7.0', games: ['1.21.4'] });
      await page.evaluate(() => {
        store.set('qm.autoModAt', Date.now() - 21 * 3600 * 1000);
        S.autoModUpdate = true;
        applySettings();
        persist();
      });
      await app.reload();
      await until(async () => (await record()).mods.find((m) => m.slug === 'sodium').version === '0.7.0', 'the update after start-up',
        60_000);
      assert.ok(Date.now() - (await at()) < 60_000);
      assert.ok(folder('mods').includes('sodium-0.7.0.jar'));
      assert.ok(!folder('mods').includes('sodium-0.6.0.jar'));
    });

    assert.deepEqual(app.errors, []);
  } finally {
    await env.close();
  }
});
