// Duplicate of an instance whose saves and mods folders, and its options.txt, are links the player
// made: the copy keeps them as links (it shares those folders and that file with the original),
// and says so in its toast and on the copy's instance page, also after a restart of the pages,
// naming the file as a file; links that lead nowhere (gone, or a loop) share nothing and are not
// named. The original's page says nothing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { lstatSync, mkdirSync, readdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, phraseIn, toasted } from './app.mjs';
import { addRecords } from './instance-fixture.mjs';
import { buildDir } from './support.mjs';

test('a duplicate names the folders it shares with the original', { timeout: 180_000 }, async () => {
  const app = await openApp();
  const { page, home } = app;
  const ID = 'dlink001';
  const dir = join(home.data, 'instances', ID);
  const saves = join(home.dir, 'shared-saves');
  const mods = join(home.dir, 'shared-mods');
  mkdirSync(join(saves, 'Shared World'), { recursive: true });
  writeFileSync(join(saves, 'Shared World', 'level.dat'), 'shared');
  mkdirSync(mods, { recursive: true });
  writeFileSync(join(mods, 'a.jar'), 'jar');
  mkdirSync(join(dir, 'resourcepacks'), { recursive: true });
  writeFileSync(join(home.dir, 'shared-options.txt'), 'fov:70\n');
  symlinkSync(join(home.dir, 'shared-options.txt'), join(dir, 'options.txt'));
  symlinkSync(mods, join(dir, 'mods'));
  symlinkSync(saves, join(dir, 'saves'));
  symlinkSync(join(home.dir, 'unplugged', 'Gone.zip'), join(dir, 'resourcepacks', 'Gone.zip'));
  symlinkSync('loop.zip', join(dir, 'resourcepacks', 'loop.zip'));
  const shares = (name) => 'The copy shares these folders with ' + name + ': saves, mods. It shares these files too: options.txt';
  const text = shares('Linked Folders');
  const openPage = async (id) => {
    await page.click('#sidebar .nav[data-page="instances"]');
    await page.click('#instGrid .inst[data-id="' + id + '"] .inst-name');
    await page.waitForSelector('#page-detail.active');
  };
  try {
    await addRecords(page, [[ID, 'Linked Folders']]);
    await openPage(ID);
    assert.equal(await page.$('#dShares'), null, 'the original shares nothing of its own');
    await page.click('#dHead .d-acts .btn:text-is("Duplicate")');
    await toasted(page, 'Duplicated. ' + text);
    assert.equal(await phraseIn(page, 'he', 'Duplicated. ' + text), 'שוכפל. העותק חולק את התיקיות האלה עם \u2068Linked Folders\u2069: \u2068saves\u2069, \u2068mods\u2069.' +
      ' הוא חולק גם את הקבצים האלה: \u2068options.txt\u2069');
    assert.equal(await phraseIn(page, 'he', 'The copy shares these files with Linked Folders: options.txt, servers.dat'),
      'העותק חולק את הקבצים האלה עם \u2068Linked Folders\u2069: \u2068options.txt\u2069, \u2068servers.dat\u2069');

    const copyId = await page.evaluate(() => instances.find((r) => r.name === 'Linked Folders copy').id);
    for (const folder of ['saves', 'mods', 'options.txt', 'resourcepacks/Gone.zip', 'resourcepacks/loop.zip']) {
      assert.ok(lstatSync(join(home.data, 'instances', copyId, folder)).isSymbolicLink(), folder + ' is kept as a link');
    }
    await openPage(copyId);
    assert.equal(await page.textContent('#dShares'), text);
    const shotDir = join(buildDir, 'screenshots');
    mkdirSync(shotDir, { recursive: true });
    await page.screenshot({ path: join(shotDir, 'duplicate-linked.png') });

    // Still said after the pages start again: the record keeps it.
    await page.reload();
    await page.waitForFunction((id) => typeof byId === 'function' && byId(id), copyId);
    await openPage(copyId);
    assert.equal(await page.textContent('#dShares'), text);
    // Renamed, the original is named by its name now.
    await page.evaluate((id) => {
      instances.find((r) => r.id === id).name = 'Renamed';
      persist();
      renderDetail();
    }, ID);
    assert.equal(await page.textContent('#dShares'), shares('Renamed'));
    assert.deepEqual(readdirSync(saves), ['Shared World']);
  } finally {
    await app.close();
  }
});
