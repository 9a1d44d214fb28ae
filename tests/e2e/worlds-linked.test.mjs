// A world the player moved to another disk and linked back into the instance: the Worlds tab lists
// it, marked as a link; Back up and Duplicate copy it from where it leads; Rename and Delete act on
// the link alone, and what it leads to never changes. A saves folder the player shares between
// instances is listed through and its worlds backed up; the options editor and the copy of the
// options files read a linked options.txt, and the copy never writes through one. Saves and
// backups the player keeps elsewhere are where the Worlds tab backs up, restores, renames and
// deletes; the links stay links. Of a linked world the pages load its icon alone, never anything
// deeper, nor what a world linked to a whole disk holds.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, lstatSync, mkdirSync, readFileSync, readdirSync, symlinkSync, unlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';
import { addRecords, prepareInstance } from './instance-fixture.mjs';
import { buildDir, folderSnapshot } from './support.mjs';

const hashes = (dir) => folderSnapshot(dir, (p) => createHash('sha256').update(readFileSync(p)).digest('hex'));

test('a linked world and a linked saves folder on the Worlds tab', { timeout: 180_000 }, async () => {
  const app = await openApp();
  const { page, home } = app;
  const ID = 'wlink001';
  const SHARED = 'wlink002';
  const dir = prepareInstance(home.data, ID);
  const moved = join(home.dir, 'other-disk', 'Moved World');
  mkdirSync(moved, { recursive: true });
  writeFileSync(join(moved, 'level.dat'), 'the moved world');
  symlinkSync(moved, join(dir, 'saves', 'Far Away'));
  // A second instance whose saves folder and options.txt are links to the player's own.
  const sharedSaves = join(home.dir, 'shared-saves');
  mkdirSync(join(sharedSaves, 'Shared World'), { recursive: true });
  writeFileSync(join(sharedSaves, 'Shared World', 'level.dat'), 'shared');
  writeFileSync(join(home.dir, 'shared-options.txt'), 'renderDistance:17\n');
  mkdirSync(join(home.data, 'instances', SHARED), { recursive: true });
  symlinkSync(sharedSaves, join(home.data, 'instances', SHARED, 'saves'));
  symlinkSync(join(home.dir, 'shared-options.txt'), join(home.data, 'instances', SHARED, 'options.txt'));
  const open = async (id) => {
    await page.click('#sidebar .nav[data-page="instances"]');
    await page.click('#instGrid .inst[data-id="' + id + '"] .inst-name');
    await page.waitForSelector('#page-detail.active');
    await page.click('#dTabs .tab[data-dtab="worlds"]');
  };
  // Rename and Delete on the Worlds tab of the open instance.
  const rowOf = (name) => '#dWorlds .d-row[data-world="' + name + '"]';
  const renameWorld = async (from, to) => {
    await page.waitForSelector(rowOf(from) + ' .btn:text-is("Rename")');
    await page.click(rowOf(from) + ' .btn:text-is("Rename")');
    await page.fill('#worldNewName', to);
    await page.click('#sheet .actions .btn.primary');
    await toasted(page, 'Renamed to "' + to + '"');
  };
  const deleteWorld = async (name) => {
    await page.waitForSelector(rowOf(name) + ' .btn:text-is("Delete")');
    await page.click(rowOf(name) + ' .btn:text-is("Delete")');
    await page.waitForSelector('#confirmModal:not([hidden])');
    await page.click('#confirmOk');
    await toasted(page, 'Deleted');
  };
  try {
    await addRecords(page, [[ID, 'Linked Worlds'], [SHARED, 'Shared Saves']]);
    await open(ID);
    const row = '#dWorlds .d-row[data-world="Far Away"]';
    await page.waitForSelector(row);
    assert.equal(await page.textContent(row + ' .d-world-link'), 'Link');
    assert.equal(await page.$$eval('#dWorlds .d-world-link', (els) => els.length), 1, 'only the linked world is marked');
    const shotDir = join(buildDir, 'screenshots');
    mkdirSync(shotDir, { recursive: true });
    await page.screenshot({ path: join(shotDir, 'worlds-linked.png') });

    // What the pages may load from a linked world: its icon, and nothing below it or beside it,
    // not even through a world linked to a whole disk of the player's files.
    const disk = join(home.dir, 'whole-disk');
    mkdirSync(join(disk, 'deep'), { recursive: true });
    for (const f of ['notes.txt', 'latest.log', join('deep', 'secret.txt'), join('deep', 'photo.png')]) {
      writeFileSync(join(disk, f), 'private ' + f);
    }
    symlinkSync(join(disk, 'deep'), join(disk, 'deep-link'));
    writeFileSync(join(moved, 'icon.png'), 'the icon');
    symlinkSync(disk, join(dir, 'saves', 'Whole Disk'));
    const diskBefore = hashes(disk);
    const fetched = await page.evaluate(async (paths) => {
      const out = [];
      for (const p of paths) {
        const res = await fetch(convertSrc(p));
        out.push(res.status);
      }
      return out;
    }, [join(dir, 'saves', 'Far Away', 'icon.png'), ...['notes.txt', 'latest.log', 'deep/secret.txt', 'deep/photo.png',
      'deep-link/photo.png'].map((f) => join(dir, 'saves', 'Whole Disk', f))]);
    assert.deepEqual(fetched, [200, 404, 404, 404, 404, 404]);
    await assert.rejects(page.evaluate((path) => invoke('open_file', { path }), join(dir, 'saves', 'Whole Disk', 'notes.txt')),
      /Not allowed/);
    assert.deepEqual(hashes(disk), diskBefore);
    unlinkSync(join(dir, 'saves', 'Whole Disk'));
    unlinkSync(join(moved, 'icon.png'));

    await page.click(row + ' .btn:text-is("Back up")');
    await toasted(page, 'Backup saved in the backups folder');
    const backup = readdirSync(join(dir, 'backups')).find((n) => n.startsWith('Far Away-'));
    assert.ok(backup, 'the backup is there');
    assert.ok(!lstatSync(join(dir, 'backups', backup)).isSymbolicLink());
    assert.equal(readFileSync(join(dir, 'backups', backup, 'level.dat'), 'utf8'), 'the moved world');

    await page.waitForSelector(row + ' .btn:text-is("Duplicate")');
    await page.click(row + ' .btn:text-is("Duplicate")');
    await toasted(page, 'Copied as "Far Away copy"');
    assert.equal(readFileSync(join(dir, 'saves', 'Far Away copy', 'level.dat'), 'utf8'), 'the moved world');
    assert.ok(!lstatSync(join(dir, 'saves', 'Far Away copy')).isSymbolicLink());

    await renameWorld('Far Away', 'Still Far');
    assert.ok(lstatSync(join(dir, 'saves', 'Still Far')).isSymbolicLink());

    await deleteWorld('Still Far');
    await until(() => !existsSync(join(dir, 'saves', 'Still Far')), 'the link is gone');
    assert.equal(readFileSync(join(moved, 'level.dat'), 'utf8'), 'the moved world');

    // The shared saves folder: listed through, backed up into the instance, nothing written there.
    await open(SHARED);
    const shared = '#dWorlds .d-row[data-world="Shared World"]';
    await page.waitForSelector(shared);
    await page.click(shared + ' .btn:text-is("Back up")');
    await toasted(page, 'Backup saved in the backups folder');
    assert.equal(readdirSync(join(home.data, 'instances', SHARED, 'backups')).length, 1);
    assert.deepEqual(readdirSync(sharedSaves), ['Shared World']);
    // The options editor reads the linked options.txt.
    await page.evaluate(() => qmOptions(current()));
    await page.waitForSelector('#sheet:not([hidden]) #optBody');
    assert.ok(await page.$eval('#optBody', (b) => [...b.querySelectorAll('input')].some((i) => i.value === '17')),
      'the render distance read through the link');
    await page.click('#sheet .actions .btn:not(.primary)');

    // The palette's copy of the options files: read through the link, and never written through
    // one (that file is skipped and named, the others are copied).
    const copy = async (label) => {
      await page.evaluate((label) => { __palExtra().find((e) => e.label === label).run(); }, label);
      await page.waitForSelector('#confirmModal:not([hidden])');
      await page.click('#confirmOk');
    };
    await copy('Copy game options from Shared Saves to Linked Worlds');
    await toasted(page, 'Copied 1 options file(s) to Linked Worlds');
    assert.equal(readFileSync(join(dir, 'options.txt'), 'utf8'), 'renderDistance:17\n');
    writeFileSync(join(dir, 'optionsof.txt'), 'ofFastRender:true\n');
    await open(ID);
    await copy('Copy game options from Linked Worlds to Shared Saves');
    await toasted(page, 'Copied 1 options file(s) to Shared Saves');
    await toasted(page, 'options.txt is a link to another place: Quillmora does not follow it');
    assert.equal(readFileSync(join(home.data, 'instances', SHARED, 'optionsof.txt'), 'utf8'), 'ofFastRender:true\n');
    assert.ok(lstatSync(join(home.data, 'instances', SHARED, 'options.txt')).isSymbolicLink());
    assert.equal(readFileSync(join(home.dir, 'shared-options.txt'), 'utf8'), 'renderDistance:17\n');

    // Saves and backups on another drive: the backup goes to the player's backups folder, the
    // restore into the player's saves folder, and Rename and Delete act there.
    const KEPT = 'wlink003';
    const keptSaves = join(home.dir, 'drive', 'saves');
    const keptBackups = join(home.dir, 'drive', 'backups');
    mkdirSync(join(keptSaves, 'Kept World'), { recursive: true });
    writeFileSync(join(keptSaves, 'Kept World', 'level.dat'), 'kept');
    mkdirSync(keptBackups, { recursive: true });
    mkdirSync(join(home.data, 'instances', KEPT), { recursive: true });
    symlinkSync(keptSaves, join(home.data, 'instances', KEPT, 'saves'));
    symlinkSync(keptBackups, join(home.data, 'instances', KEPT, 'backups'));
    await addRecords(page, [[KEPT, 'Kept Elsewhere']]);
    await open(KEPT);
    const kept = '#dWorlds .d-row[data-world="Kept World"]';
    await page.waitForSelector(kept + ' .btn:text-is("Back up")');
    await page.click(kept + ' .btn:text-is("Back up")');
    await toasted(page, 'Backup saved in the backups folder');
    const [made] = readdirSync(keptBackups);
    assert.match(made, /^Kept World-\d+$/);
    assert.equal(readFileSync(join(keptBackups, made, 'level.dat'), 'utf8'), 'kept');
    await page.waitForSelector('#dBackups .d-row .btn:text-is("Restore")');
    await page.click('#dBackups .d-row .btn:text-is("Restore")');
    const restored = 'Kept World-restored-' + made.slice('Kept World-'.length);
    await toasted(page, 'Restored as "' + restored + '"');
    assert.equal(readFileSync(join(keptSaves, restored, 'level.dat'), 'utf8'), 'kept');
    await renameWorld(restored, 'Back Again');
    assert.deepEqual(readdirSync(keptSaves).sort(), ['Back Again', 'Kept World']);
    await deleteWorld('Back Again');
    await until(() => !existsSync(join(keptSaves, 'Back Again')), 'the world is gone from the player\'s saves');
    assert.deepEqual(readdirSync(keptSaves), ['Kept World']);
    assert.equal(readFileSync(join(keptSaves, 'Kept World', 'level.dat'), 'utf8'), 'kept');
    assert.deepEqual(readdirSync(keptBackups), [made]);
    for (const f of ['saves', 'backups']) assert.ok(lstatSync(join(home.data, 'instances', KEPT, f)).isSymbolicLink());
    await page.screenshot({ path: join(shotDir, 'worlds-linked-drive.png') });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
