// A mods folder the player shares between instances, linked into the instance: in a real browser
// against the real backend and a fake Modrinth on 127.0.0.1, the Mods page installs into the
// player's folder (with the required dependency), switches a mod off and on there, updates one by
// writing the new jar beside the old and removing the old, installs the pending ones, and removes
// one; the other instance's mod in that folder is never touched, and the link stays a link. An
// install that fails beside a file it did not make (the other instance's jar in the shared folder,
// a jar the player dropped into an instance's own folder) leaves that file: it takes a file of the
// same bytes as it is, says when the name is taken by another, and its undo removes only what it made.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lstatSync, mkdirSync, readFileSync, readdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { until } from './app.mjs';
import { openModsApp } from './mods-app.mjs';
import { buildDir, folderHashes } from './support.mjs';

test('installs, switches, updates and removals in a linked mods folder', { timeout: 300_000 }, async () => {
  const env = await openModsApp();
  const { app, mr, id, toasted, clearToasts, record } = env;
  const { page, home } = app;
  const shared = join(home.dir, 'shared-mods');
  mkdirSync(shared, { recursive: true });
  writeFileSync(join(shared, 'theirs.jar'), 'the other instance\'s mod');
  const inst = join(home.data, 'instances', id);
  mkdirSync(inst, { recursive: true });
  symlinkSync(shared, join(inst, 'mods'));
  const files = () => readdirSync(shared).sort();
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.click('#sidebar .nav[data-page="mods"]');
    await page.waitForSelector('#modResults .mod-row:has-text("Zoomify") [data-act="install"]');
    await page.click('#modResults .mod-row:has-text("Zoomify") [data-act="install"]');
    await toasted((x) => x === 'Installed Zoomify <b>Pro</b>', 'installed zoomify');
    assert.deepEqual(files(), ['fabric-api-0.102.0.jar', 'theirs.jar', 'zoomify-2.14.0.jar']);

    await page.click('#modTabs [data-tab="installed"]');
    await page.waitForSelector('#modInstalledList .mod-item[data-file="zoomify-2.14.0.jar"]');
    await page.click('#modInstalledList .mod-item[data-file="zoomify-2.14.0.jar"] .switch');
    await page.waitForSelector('#modInstalledList .mod-item.off[data-file="zoomify-2.14.0.jar.disabled"]');
    assert.deepEqual(files(), ['fabric-api-0.102.0.jar', 'theirs.jar', 'zoomify-2.14.0.jar.disabled']);
    await page.click('#modInstalledList .mod-item[data-file="zoomify-2.14.0.jar.disabled"] .switch');
    await page.waitForSelector('#modInstalledList .mod-item:not(.off)[data-file="zoomify-2.14.0.jar"]');
    assert.deepEqual(files(), ['fabric-api-0.102.0.jar', 'theirs.jar', 'zoomify-2.14.0.jar']);

    // An update writes the new jar there and removes the old one.
    mr.publish('fabric-api', { n: '0.103.0', games: ['1.21.1'] });
    await clearToasts();
    await page.click('#modCheckUpd');
    await toasted((x) => x === 'Updated 1 item(s)', 'the update');
    assert.deepEqual(files(), ['fabric-api-0.103.0.jar', 'theirs.jar', 'zoomify-2.14.0.jar']);

    // Pending mods (as at Play) install there too.
    await page.evaluate((i) => {
      byId(i).pending = ['lithium'];
      persist();
      go('mods');
    }, id);
    await clearToasts();
    await page.click('#modInstalledList .mod-banner button');
    await toasted((x) => x === 'All mods installed', 'the pending mod');
    assert.deepEqual(files(), ['fabric-api-0.103.0.jar', 'lithium-0.13.0.jar', 'theirs.jar', 'zoomify-2.14.0.jar']);

    await page.waitForSelector('#modInstalledList .mod-item[data-file="zoomify-2.14.0.jar"] button.danger');
    await page.click('#modInstalledList .mod-item[data-file="zoomify-2.14.0.jar"] button.danger');
    await toasted((x) => x === 'Removed', 'removed');
    assert.deepEqual(files(), ['fabric-api-0.103.0.jar', 'lithium-0.13.0.jar', 'theirs.jar']);
    await until(async () => !(await record()).mods.some((m) => m.file === 'zoomify-2.14.0.jar'), 'the item left the list');

    assert.equal(readFileSync(join(shared, 'theirs.jar'), 'utf8'), 'the other instance\'s mod');
    assert.ok(lstatSync(join(inst, 'mods')).isSymbolicLink());

    // Iris needs Sodium. Another instance sharing the folder has its Sodium jar there; so has the
    // player's own instance, dropped in since the last folder sync. Each install of Iris fails (its
    // jar comes back altered, or the Sodium there is another file) and leaves that jar; a decoy
    // folder beside them is hashed before and after.
    const decoy = join(home.dir, 'decoy');
    mkdirSync(decoy, { recursive: true });
    writeFileSync(join(decoy, 'sodium-0.6.0.jar'), 'a decoy');
    const own = await page.evaluate(() => {
      const r = { id: uid(), name: 'Own Folder', version: '1.21.1', loader: 'Fabric', ram: 4, mods: [], pending: [] };
      const b = { id: uid(), name: 'Shares Mods', version: '1.21.1', loader: 'Fabric', ram: 4, pending: [],
        mods: [{ project: 'SODI0001', slug: 'sodium', title: 'Sodium', file: 'sodium-0.6.0.jar', version: '0.6.0', type: 'mod' }] };
      instances.push(r, b);
      persist();
      return { id: r.id, other: b.id };
    });
    mkdirSync(join(home.data, 'instances', own.other), { recursive: true });
    symlinkSync(shared, join(home.data, 'instances', own.other, 'mods'));
    const ownMods = join(home.data, 'instances', own.id, 'mods');
    mkdirSync(ownMods, { recursive: true });
    const sodium = mr.file('sodium-0.6.0.jar');
    const taken = 'Another file named sodium-0.6.0.jar is already in the mods folder: Quillmora does not replace it';
    const cases = [
      ['the shared folder, the same Sodium, Iris altered', id, shared, sodium, 'Checksum mismatch - download was corrupted'],
      ['the shared folder, another Sodium', id, shared, 'their own Sodium build', taken],
      ['the own folder, the same Sodium, Iris altered', own.id, ownMods, sodium, 'Checksum mismatch - download was corrupted'],
      ['the own folder, another Sodium', own.id, ownMods, 'the player\'s own Sodium build', taken],
    ];
    await page.click('#modTabs [data-tab="browse"]');
    for (const [what, target, dir, there, error] of cases) {
      writeFileSync(join(dir, 'sodium-0.6.0.jar'), there);
      if (error !== taken) mr.faults.badFile.add('iris-1.8.0.jar');
      const before = { dir: folderHashes(dir), decoy: folderHashes(decoy) };
      const recBefore = await page.evaluate((i) => JSON.stringify(byId(i).mods), target);
      await page.evaluate((i) => {
        modTargetId = i;
        showMods();
      }, target);
      await page.waitForSelector('#modResults .mod-row:has-text("Iris Shaders") [data-act="install"]:not([disabled])');
      await clearToasts();
      await page.click('#modResults .mod-row:has-text("Iris Shaders") [data-act="install"]');
      await toasted((x) => x === error, what + ': the failure named');
      mr.faults.badFile.clear();
      assert.deepEqual({ dir: folderHashes(dir), decoy: folderHashes(decoy) }, before, what + ': a file it did not make changed');
      assert.equal(await page.evaluate((i) => JSON.stringify(byId(i).mods), target), recBefore, what + ': the record changed');
    }
    // With the same Sodium there and Iris whole, the install takes that Sodium as it is.
    writeFileSync(join(ownMods, 'sodium-0.6.0.jar'), sodium);
    await page.click('#modResults .mod-row:has-text("Iris Shaders") [data-act="install"]');
    await toasted((x) => x === 'Installed Iris Shaders', 'iris installed');
    assert.deepEqual(readdirSync(ownMods).sort(), ['iris-1.8.0.jar', 'sodium-0.6.0.jar']);
    assert.deepEqual(await page.evaluate((i) => byId(i).mods.map((m) => m.project), own.id), ['IRIS0001', 'SODI0001']);
    assert.equal(await page.evaluate((i) => byId(i).mods.length, own.other), 1);
    mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
    await page.screenshot({ path: join(buildDir, 'screenshots', 'mods-linked.png') });
    assert.deepEqual(app.errors, []);
  } finally {
    await env.close();
  }
});
