// The mod tools in a real browser against the real backend and a fake Modrinth: a profile saved
// and applied, safe mode, the audit finding a missing dependency and a conflict, the folder sync
// recognising a file by its SHA-1, and an upgrade where one item fails (switched off and named).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { until } from './app.mjs';
import { openModsApp } from './mods-app.mjs';

test('mod tools', { timeout: 300_000 }, async (t) => {
  const env = await openModsApp();
  const { app, mr, id, folder, toasted, clearToasts, record } = env;
  const { page } = app;
  const install = (slug) => page.evaluate(async ([i, s]) => installMod(byId(i), s).then(() => null, (e) => errText(e)), [id, slug]);
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    for (const s of ['sodium', 'lithium', 'modmenu']) assert.equal(await install(s), null);

    await t.test('a profile saved and applied switches later mods off', async () => {
      await page.evaluate((i) => qmModProfiles(byId(i)), id);
      await page.fill('#sheet .mod-tool-form input', 'PvP');
      await page.click('#sheet .mod-tool-form button');
      await toasted((x) => x === 'Profile saved', 'profile saved');
      assert.equal(await page.textContent('#sheet .mod-tool-row .mod-mid'), 'PvP - 3 mods on');
      await page.click('#sheet .actions button');
      assert.equal(await install('ferrite-core'), null);
      await clearToasts();
      await page.evaluate((i) => qmModProfiles(byId(i)), id);
      await page.click('#sheet .mod-tool-row button:has-text("Use")');
      await toasted((x) => x === 'Profile "PvP": 1 mods switched', 'profile applied');
      assert.ok(folder('mods').includes('ferrite-core-7.0.0.jar.disabled'));
      assert.equal((await record()).mods.find((m) => m.slug === 'ferrite-core').disabled, true);
    });

    await t.test('safe mode switches every mod but the in-game client', async () => {
      await page.evaluate((i) => {
        byId(i).mods.push({ project: 'local:quillmora-master.jar', slug: 'quillmora-master.jar', title: 'master', icon: '',
          file: 'quillmora-master.jar', version: 'bundled', vid: '', type: 'mod', disabled: false });
      }, id);
      writeFileSync(join(app.home.data, 'instances', id, 'mods', 'quillmora-master.jar'), 'jar');
      const off = await page.evaluate((i) => qmSetAllMods(byId(i), false), id);
      assert.deepEqual(off, { n: 3, f: 0 });
      assert.ok(folder('mods').includes('quillmora-master.jar'));
      const on = await page.evaluate((i) => qmSetAllMods(byId(i), true), id);
      assert.deepEqual(on, { n: 4, f: 0 });
      assert.deepEqual(folder('mods').filter((f) => f.endsWith('.disabled')), []);
    });

    await t.test('the audit finds a missing dependency and a conflict, and installs the missing one', async () => {
      // A required dependency that cannot be had is named with the mod that needs it, and the
      // mod is not installed without it.
      mr.faults.failVersions.add('GONE0001');
      assert.equal(await install('needy'), 'Could not get Gone Lib, which Needy Mod needs: Modrinth is having trouble right now (error 500) - try again later');
      assert.ok(!folder('mods').some((f) => f.startsWith('needy')));
      assert.ok(!(await record()).mods.some((m) => m.slug === 'needy'));
      mr.faults.failVersions.clear();
      // Installed with its dependency, then the dependency removed by hand: the audit finds it missing.
      assert.equal(await install('needy'), null);
      await page.evaluate(async (i) => {
        const r = byId(i);
        const lib = r.mods.find((m) => m.project === 'GONE0001');
        await invoke('remove_mod', { instanceId: i, folder: 'mods', filename: lib.file });
        r.mods = r.mods.filter((m) => m !== lib);
        persist();
      }, id);
      const r = await page.evaluate((i) => qmAudit(byId(i)), id);
      assert.deepEqual(r, { missing: ['GONE0001'], conflicts: 1 });
      const rows = await page.$$eval('#sheet .mod-tool-row .mod-mid', (els) => els.map((e) => e.textContent));
      assert.deepEqual(rows, ['Needed by Needy Mod (project GONE0001)', 'Needy Mod says it does not work with Lithium']);
      await page.click('#sheet .mod-tool-row button:has-text("Install")');
      await until(async () => (await page.textContent('#sheet .mod-tool-row button.primary')) === 'Installed', 'installed');
      assert.ok(folder('mods').includes('gone-lib-1.0.0.jar'));
      await page.click('#sheet .mod-tool-row button:has-text("Disable Lithium")');
      await until(() => folder('mods').includes('lithium-0.13.0.jar.disabled'), 'lithium off');
      await page.click('#sheet .actions button');
    });

    await t.test('the folder sync recognises a known file by its SHA-1 and keeps an unknown one local', async () => {
      const dir = join(app.home.data, 'instances', id, 'mods');
      mkdirSync(dir, { recursive: true });
      writeFileSync(join(dir, 'Zoom.JAR'), mr.file('zoomify-2.14.0.jar'));
      writeFileSync(join(dir, 'mystery.jar.disabled'), 'not from modrinth');
      writeFileSync(join(dir, 'notes.txt'), 'ignored');
      const n = await page.evaluate((i) => qmSyncFolder(byId(i)), id);
      assert.equal(n, 2);
      const mods = (await record()).mods;
      const zoom = mods.find((m) => m.file === 'Zoom.JAR');
      assert.deepEqual([zoom.project, zoom.slug, zoom.title, zoom.version], ['ZOOM0001', 'zoomify', 'Zoomify <b>Pro</b>', '2.14.0']);
      const mystery = mods.find((m) => m.file === 'mystery.jar.disabled');
      assert.deepEqual([mystery.project, mystery.title, mystery.disabled, mystery.version], ['local:mystery.jar.disabled', 'mystery', true, '']);
      const post = mr.requests.filter((q) => q.path === '/v2/version_files').pop();
      assert.equal(post.contentType, 'application/json');
      assert.equal(JSON.parse(post.body).algorithm, 'sha1');
      assert.equal(await page.evaluate((i) => qmSyncFolder(byId(i)), id), 0);
      await page.evaluate((i) => {
        const r = byId(i);
        r.mods = r.mods.filter((m) => m.file !== 'Zoom.JAR' && m.file !== 'mystery.jar.disabled' && m.file !== 'quillmora-master.jar');
        persist();
      }, id);
    });

    await t.test('a sync asked for while one runs still sees a file that arrived after that one listed the folder', async () => {
      const dir = join(app.home.data, 'instances', id, 'mods');
      // The first sync's listing of "mods" is held until the test lets it go. Files the record does
      // not list yet are left to it; the record is put back afterwards.
      const kept = (await record()).mods;
      await page.evaluate(() => {
        window.__qmReal = invoke;
        window.__qmHeld = null;
        invoke = (cmd, args) => {
          if (cmd === 'list_files' && args.folder === 'mods' && window.__qmHeld === null) {
            return window.__qmReal(cmd, args).then((names) => new Promise((resolve) => {
              window.__qmHeld = () => resolve(names);
            }));
          }
          return window.__qmReal(cmd, args);
        };
      });
      try {
        const first = page.evaluate((i) => qmSyncFolder(byId(i)), id);
        await until(() => page.evaluate(() => window.__qmHeld !== null), 'the first listing');
        writeFileSync(join(dir, 'late.jar'), 'arrived after the first listing');
        const second = page.evaluate((i) => qmSyncFolder(byId(i)), id);
        await page.evaluate(() => window.__qmHeld());
        await first;
        assert.equal(await second, 1);
        assert.ok((await record()).mods.some((m) => m.file === 'late.jar'));
      } finally {
        await page.evaluate(([i, mods]) => {
          invoke = window.__qmReal;
          byId(i).mods = mods;
          persist();
        }, [id, kept]);
        rmSync(join(dir, 'late.jar'), { force: true });
      }
    });

    await t.test('an upgrade with one item failing switches it off and names it', async () => {
      // modmenu's newest version is also the one for 1.21.4: a new file name for the failure.
      mr.publish('modmenu', { n: '12.0.0', games: ['1.21.4'] });
      mr.faults.badFile.add('modmenu-12.0.0.jar');
      await clearToasts();
      await page.evaluate((i) => qmUpgrade(byId(i)), id);
      await page.selectOption('#upgVersion', '1.21.4');
      await page.click('#upgCheck');
      await page.waitForSelector('#upgGo');
      const plan = await page.textContent('#upgResult p');
      assert.match(plan, /^3 mods have a version for 1\.21\.4\. 3 do not: /);
      // Changing the selector afterwards does not change the target.
      await page.selectOption('#upgVersion', '1.20.1');
      await page.click('#upgGo');
      await toasted((x) => x === 'Test Fabric is now on 1.21.4: 2 mods updated, 3 switched off, 1 failed (switched off: Mod Menu)', 'upgrade summary');
      const r = await record();
      assert.equal(r.version, '1.21.4');
      const mm = r.mods.find((m) => m.slug === 'modmenu');
      assert.equal(mm.disabled, true);
      assert.ok(folder('mods').includes('modmenu-11.0.0.jar.disabled'));
      assert.equal(await page.textContent('#upgResult .mod-err'), 'These could not be updated and are switched off: Mod Menu');
      const sodium = r.mods.find((m) => m.slug === 'sodium');
      assert.deepEqual([sodium.version, sodium.disabled], ['0.6.0', false]);
      const needy = r.mods.find((m) => m.slug === 'needy');
      assert.equal(needy.disabled, true);
      // Lithium was off and has a version for 1.21.4: it comes back on.
      const lith = r.mods.find((m) => m.slug === 'lithium');
      assert.deepEqual([lith.disabled, lith.file], [false, 'lithium-0.13.0.jar']);
    });

    await t.test('another version whose new dependency fails leaves exactly the old state', async () => {
      const inst = await record();
      const ferr = inst.mods.find((m) => m.slug === 'ferrite-core');
      const v = mr.publish('ferrite-core', { n: '8.0.0', games: [inst.version], deps: ['PING0001'] });
      const hit = { project_id: 'FERR0001', title: 'FerriteCore', slug: 'ferrite-core', icon_url: '' };
      const another = () => page.evaluate(([i, h, ver]) => modInstallVersion(byId(i), h, ver, 'mod').then(() => null, (e) => errText(e)),
        [id, hit, v]);
      const before = folder('mods');
      // The dependency named by its title and the mod that needs it, whether Modrinth fails or has no version.
      mr.faults.failVersions.add('PING0001');
      assert.equal(await another(), 'Could not get Ping, which FerriteCore needs: Modrinth is having trouble right now (error 500) - try again later');
      mr.faults.failVersions.clear();
      assert.equal(await another(), 'Ping, which FerriteCore needs, has no version for Fabric ' + inst.version);
      assert.deepEqual(folder('mods'), before);
      assert.deepEqual((await record()).mods.find((m) => m.slug === 'ferrite-core'), ferr);
      // A dependency of the dependency that fails takes the first one out again too.
      mr.publish('ping', { n: '2.0', games: [inst.version], deps: ['PONG0001'] });
      assert.equal(await another(), 'Pong, which Ping needs, has no version for Fabric ' + inst.version);
      assert.deepEqual(folder('mods'), before);
      assert.ok(!(await record()).mods.some((m) => m.slug === 'ping'));
      // With everything there, the old file goes and the new one and its dependencies stay.
      mr.publish('pong', { n: '2.0', games: [inst.version] });
      assert.equal(await another(), null);
      const files = folder('mods');
      for (const f of ['ferrite-core-8.0.0.jar', 'ping-2.0.jar', 'pong-2.0.jar']) assert.ok(files.includes(f), f);
      assert.ok(!files.some((f) => f.startsWith('ferrite-core-7.0.0')));
      const after = (await record()).mods.filter((m) => m.slug === 'ferrite-core');
      assert.deepEqual(after.map((m) => [m.file, m.version, m.disabled]), [['ferrite-core-8.0.0.jar', '8.0.0', false]]);
    });

    await t.test('malformed search answers: bad hits skipped, bad bodies worded for a player', async () => {
      await page.evaluate(() => {
        modsMode = 'mods';
        modType = 'mod';
        modTab = 'browse';
        go('mods');
      });
      const rows = () => page.$$eval('#modResults .mod-row .mod-title b', (els) => els.map((e) => e.textContent));
      mr.faults.searchReply = JSON.stringify({ hits: [null, { project_id: 'SODI0001', slug: 'sodium', title: { x: 1 } },
        { project_id: 5 }, { project_id: 'LITH0001', slug: 'lithium', title: 'Lithium', downloads: 'many', categories: [1, 'x'] }],
      total_hits: 'lots' });
      await page.evaluate(() => searchMods(true));
      await until(async () => (await rows()).join('|') === 'sodium|Lithium', 'the usable hits');
      assert.doesNotMatch(await page.textContent('#modResults'), /\[object Object\]|undefined/);
      for (const body of ['null', '<html>maintenance</html>', '{"hits": 5}']) {
        mr.faults.searchReply = body;
        await page.evaluate(() => searchMods(true));
        await until(async () => (await page.textContent('#modResults')) === 'Modrinth sent an answer Quillmora could not read - try again later',
          'worded failure for ' + body);
      }
      mr.faults.searchReply = null;
    });

    await t.test('the Modpacks view has no target selector; the Mods tab links to the modrinthSite setting', async () => {
      // The upgrade window of the earlier step is closed.
      await page.evaluate(() => {
        const s = document.querySelector('#sheet');
        if (s) s.hidden = true;
      });
      await page.evaluate(() => showModpacks());
      await until(() => page.evaluate(() => document.querySelector('#modTargetSel').hidden), 'selector hidden');
      assert.equal(await page.textContent('#modTargetCount'), '');
      await page.evaluate(() => {
        modsMode = 'mods';
        go('mods');
      });
      assert.equal(await page.isVisible('#modTargetSel'), true);
      await page.evaluate((i) => {
        window.__opened = [];
        const inner = invoke;
        invoke = (cmd, args) => (cmd === 'open_url' ? (window.__opened.push(args.url), Promise.resolve(null)) : inner(cmd, args));
        openDetail(byId(i), 'mods');
      }, id);
      await page.click('#dt-mods .d-row:has-text("Sodium") .btn:text-is("Modrinth")');
      assert.deepEqual(await page.evaluate(() => window.__opened), ['http://127.0.0.1:1/mod/sodium']);
    });
  } finally {
    await env.close();
  }
});
