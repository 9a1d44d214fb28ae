// The pages' jobs that act on an instance's files with nothing clicked on those files (the start-up
// move of a preset record to the new version, pending installs and updates at Play, the daily
// update) with the instance's mods folder a link to another instance's mods folder: in a real
// browser against the real backend and a fake Modrinth on 127.0.0.1, pending installs add what
// the player asked for there (and an install that fails takes out only what it made); every job
// that would replace or remove there leaves the linked folder as it is and names it; the other
// instance's folder and a decoy folder beside it are hashed before and after. The preset move runs
// through the real start of the pages; what it removes in the instance's own folders still goes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, lstatSync, mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { until } from './app.mjs';
import { openModsApp } from './mods-app.mjs';
import { buildDir, folderHashes } from './support.mjs';

const LINKED = 'The mods folder of this instance is a link to another place: Quillmora does not follow it';

test('jobs of the pages never act through a mods folder the player linked', { timeout: 300_000 }, async (t) => {
  const env = await openModsApp();
  const { app, mr, id, toasted, clearToasts, record } = env;
  const { page, home } = app;
  const inst = (i) => join(home.data, 'instances', i);
  // The other instance's mods folder, which this instance's "mods" links to, and a decoy beside it.
  const other = join(inst('other001'), 'mods');
  mkdirSync(other, { recursive: true });
  writeFileSync(join(other, 'theirs.jar'), 'the other instance\'s mod');
  writeFileSync(join(other, 'fabric-api-0.102.0.jar'), mr.file('fabric-api-0.102.0.jar'));
  writeFileSync(join(other, 'lithium-0.12.0.jar'), 'an older lithium of the other instance');
  const decoy = join(home.dir, 'decoy-mods');
  mkdirSync(decoy, { recursive: true });
  writeFileSync(join(decoy, 'theirs.jar'), 'a decoy');
  writeFileSync(join(decoy, 'fabric-api-0.103.0.jar'), 'a decoy');
  let before = { other: folderHashes(other), decoy: folderHashes(decoy) };
  const untouched = (what) => {
    assert.deepEqual({ other: folderHashes(other), decoy: folderHashes(decoy) }, before, what + ' changed a linked folder');
  };
  const link = (i) => {
    mkdirSync(inst(i), { recursive: true });
    symlinkSync(other, join(inst(i), 'mods'));
  };
  link(id);
  try {
    await t.test('pending installs at Play add into the linked folder; a failed one takes out only what it made', async () => {
      // Zoomify needs Fabric API, whose jar the other instance has there; Zoomify's own jar comes
      // back altered: the install fails and the other instance's Fabric API stays.
      mr.faults.badFile.add('zoomify-2.14.0.jar');
      await clearToasts();
      let ok = await page.evaluate(async (i) => {
        byId(i).pending = ['zoomify'];
        return installPending(byId(i), null, true);
      }, id);
      mr.faults.badFile.clear();
      assert.equal(ok, false);
      await toasted((x) => x === '1 item(s) could not be installed: zoomify (Checksum mismatch - download was corrupted)',
        'the failed install named');
      assert.deepEqual((await record()).pending, ['zoomify']);
      assert.deepEqual((await record()).mods, []);
      untouched('the failed pending install');
      // Lithium goes in beside the other instance's older one: the player asked for it.
      ok = await page.evaluate(async (i) => {
        byId(i).pending = ['lithium'];
        return installPending(byId(i), null, true);
      }, id);
      assert.equal(ok, true);
      assert.deepEqual((await record()).pending, []);
      assert.deepEqual((await record()).mods.map((m) => m.file), ['lithium-0.13.0.jar']);
      const lithium = createHash('sha256').update(mr.file('lithium-0.13.0.jar')).digest('hex');
      assert.deepEqual({ other: folderHashes(other), decoy: folderHashes(decoy) },
        { other: { ...before.other, 'lithium-0.13.0.jar': lithium }, decoy: before.decoy });
      before = { other: folderHashes(other), decoy: folderHashes(decoy) };
    });

    // An item of the linked folder with a newer version on Modrinth: the update at Play and the
    // daily update are jobs; each refuses the link and names it, once.
    await page.evaluate((i) => {
      byId(i).pending = [];
      byId(i).mods = [{ project: 'AANT0001', slug: 'fabric-api', title: 'Fabric API', file: 'fabric-api-0.102.0.jar',
        version: '0.102.0', type: 'mod', disabled: false }];
      persist();
    }, id);
    mr.publish('fabric-api', { n: '0.103.0', games: ['1.21.1'] });
    const updates = [
      ['the update at Play', (i) => updateAll(byId(i), undefined, true)],
      ['the daily update', () => {
        S.autoModUpdate = true;
        store.set('qm.autoModAt', 0);
        return qmDailyModUpdate();
      }],
    ];
    // Named once per run, in the page log; the pop-up of the second run repeats the first's within
    // a moment, which the page shows once.
    const named = () => app.uiLog().split('\n').filter((l) => l.endsWith('mod update: Test Fabric: ' + LINKED)).length;
    for (const [n, [what, run]] of updates.entries()) {
      await t.test(what + ' refuses the link and names it', async () => {
        await clearToasts();
        const before = named();
        await page.evaluate(`(${run})(${JSON.stringify(id)})`);
        if (n === 0) await toasted((x) => x === 'Test Fabric: ' + LINKED, what + ' named the link');
        await until(() => named() === before + 1, what + ' named the link in the log');
        assert.equal((await record()).mods[0].file, 'fabric-api-0.102.0.jar');
        untouched(what);
      });
    }

    await t.test('the start-up preset move leaves a linked mods folder as it is and names it; its preset mods install at Play', async () => {
      // A built-in record still on the old version and never played, whose record lists the jars of
      // the linked folder (as the folder sync put them there) and a pack of its own folder.
      const pvp = await page.evaluate(() => {
        const r = instances.find((x) => x.official === 'pvp');
        r.version = '1.21.11';
        r.last = null;
        r.playtime = 0;
        r.mods = [{ file: 'theirs.jar', type: 'mod' }, { file: 'fabric-api-0.102.0.jar', type: 'mod' },
          { file: 'own.zip', type: 'resourcepack' }];
        persist();
        return { id: r.id, name: r.name };
      });
      link(pvp.id);
      mkdirSync(join(inst(pvp.id), 'resourcepacks'), { recursive: true });
      writeFileSync(join(inst(pvp.id), 'resourcepacks', 'own.zip'), 'the old version\'s pack');
      await clearToasts();
      await page.reload();
      await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
      const text = 'Moving ' + pvp.name + ' to Minecraft 26.3 left its files where they are: ' + LINKED;
      await toasted((x) => x === text, 'the move named the linked folder');
      await until(() => app.uiLog().includes('preset move: ' + text + '\n'), 'the move\'s line in the page log');
      const hebrew = await page.evaluate((x) => {
        S.lang = 'he';
        applySettings();
        const r = qmLang.phrase(x);
        S.lang = 'en';
        applySettings();
        return r;
      }, text);
      assert.equal(hebrew, 'המעבר של \u2068' + pvp.name + '\u2069 ל-Minecraft 26.3 השאיר את הקבצים שלה במקומם: \u2068' + LINKED + '\u2069');
      // The instance's own folder is emptied as before, and the record moved.
      await until(() => !existsSync(join(inst(pvp.id), 'resourcepacks', 'own.zip')), 'the own pack removed');
      assert.equal(await page.evaluate((i) => byId(i).version, pvp.id), '26.3');
      untouched('the preset move');
      assert.ok(lstatSync(join(inst(pvp.id), 'mods')).isSymbolicLink());
      mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
      await page.screenshot({ path: join(buildDir, 'screenshots', 'page-jobs-linked.png') });

      // Its preset mods, pending now, install at Play into the linked folder: none stays pending.
      // (The folder sync after the reload may have taken a jar that is there as the record's.)
      for (const slug of ['fabric-api', 'sodium', 'lithium', 'zoomify', 'modmenu']) mr.publish(slug, { n: '26.3.0', games: ['26.3'] });
      for (const [id4, slug] of [['IMFA0001', 'immediatelyfast'], ['APSK0001', 'appleskin']]) {
        mr.addProject({ id: id4, slug, title: slug, versions: [{ n: '26.3.0', games: ['26.3'] }] });
      }
      await until(() => page.evaluate(() => window.qmStartSyncDone === true), 'the start-up folder sync', 30_000);
      const linkedBefore = folderHashes(other);
      await clearToasts();
      const ok = await page.evaluate((i) => installPending(byId(i), null, true), pvp.id);
      assert.equal(ok, true);
      assert.deepEqual(await page.evaluate((i) => byId(i).pending, pvp.id), []);
      const after = folderHashes(other);
      for (const [name, hash] of Object.entries(linkedBefore)) assert.equal(after[name], hash, name + ' changed');
      const added = Object.keys(after).filter((n) => !(n in linkedBefore)).sort();
      assert.ok(added.length >= 5 && added.every((n) => n.endsWith('-26.3.0.jar')), added.join());
      assert.deepEqual(folderHashes(decoy), before.decoy);
    });

    assert.ok(lstatSync(join(inst(id), 'mods')).isSymbolicLink());
    assert.deepEqual(app.errors, []);
  } finally {
    await env.close();
  }
});
