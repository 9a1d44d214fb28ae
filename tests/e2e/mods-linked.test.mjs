// A mods folder the player shares between instances, linked into the instance: in a real browser
// against the real backend and a fake Modrinth on 127.0.0.1, the Mods page installs into the
// player's folder (with the required dependency), switches a mod off and on there, updates one by
// writing the new jar beside the old and removing the old, installs the pending ones, and removes
// one; the other instance's mod in that folder is never touched, and the link stays a link.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lstatSync, mkdirSync, readFileSync, readdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { until } from './app.mjs';
import { openModsApp } from './mods-app.mjs';
import { buildDir } from './support.mjs';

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
    mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
    await page.screenshot({ path: join(buildDir, 'screenshots', 'mods-linked.png') });
    assert.deepEqual(app.errors, []);
  } finally {
    await env.close();
  }
});
