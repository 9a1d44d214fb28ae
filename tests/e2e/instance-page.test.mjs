// The instance page in a real browser against the real backend and a prepared instance folder:
// the head and tabs, the overview with tags and notes, the game options editor writing the file,
// worlds with back-up, delete and restore, the backup mirror, screenshots, files dropped onto the
// window, the Settings tab's rules and leaving the page. Screenshots of every tab for review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';
import { OPTIONS_TEXT, addRecords, prepareInstance } from './instance-fixture.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');
// Sets a field's value and sends one change event, as leaving the field does.
const change = (page, sel, value) => page.$eval(sel, (i, v) => {
  i.value = v;
  i.dispatchEvent(new Event('change'));
}, value);
const rowTexts = (page, sel) => page.$$eval(sel, (els) => els.map((e) => e.textContent));

async function tab(page, name) {
  await page.click('#dTabs .tab[data-dtab="' + name + '"]');
  await page.waitForSelector('#dt-' + name + ':not([hidden])');
  await until(() => page.evaluate((n) => !document.querySelector('#dt-' + n + ' .loading'), name), 'tab ' + name + ' drawn');
}

test('instance page', { timeout: 300_000 }, async (t) => {
  const app = await openApp();
  const { page, home } = app;
  const ID = 'pgtest01';
  const dir = prepareInstance(home.data, ID);
  mkdirSync(shots, { recursive: true });
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    await addRecords(page, [[ID, 'Survival Test'], ['pgtest02', 'Other One']]);

    await t.test('a card click opens the page on its Overview tab with the head and the tiles', async () => {
      await page.click('#sidebar .nav[data-page="instances"]');
      await page.evaluate(() => (dTab = 'worlds'));
      await page.click('#instGrid .inst[data-id="' + ID + '"] .inst-name');
      await page.waitForSelector('#page-detail.active #dt-overview:not([hidden])');
      assert.equal(await page.textContent('#dHead .d-name'), 'Survival Test');
      assert.equal(await page.textContent('#dHead .d-facts'), 'Fabric 1.21.4 · 4 GB · Tests');
      assert.deepEqual(await rowTexts(page, '#dTabs .tab'), ['Overview', 'Mods', 'Worlds', 'Logs', 'Settings', 'Screenshots']);
      const acts = await rowTexts(page, '#dHead .d-acts .btn');
      assert.deepEqual(acts, ['☆ Favorite', 'Console', 'Edit...', 'Duplicate', 'Tags & extras', 'Archive', 'Shortcut',
        'Change icon', 'Mods', 'Export .mrpack', 'Open folder', '▶ Play', 'Delete']);
      const tiles = await rowTexts(page, '#dt-overview .stat small');
      assert.deepEqual(tiles.slice(0, 8), ['Play time', 'Last played', 'Launches', 'Items installed', 'Memory', 'Java', 'Created', 'Status']);
      await page.waitForSelector('#dt-overview .crash-tile');
      assert.match(await page.textContent('#dt-overview .crash-tile b'), /^1 \(last .+\)$/);
    });

    await t.test('Edit from the page: the head and the open tab show the saved loader, version and memory at once', async () => {
      // Opens Edit from `opener`, picks the loader, version and memory, saves.
      const edit = async (opener, loader, version, ram) => {
        await page.click(opener);
        await page.waitForSelector('#instModal:not([hidden])');
        await page.click('#imLoaders [data-loader="' + loader + '"]');
        await page.selectOption('#imVersion', version);
        await page.$eval('#imRam', (i, v) => {
          i.value = v;
          i.dispatchEvent(new Event('input'));
        }, String(ram));
        await page.click('#imSave');
        await page.waitForSelector('#instModal', { state: 'hidden' });
      };
      const other = await page.evaluate(() => VERSIONS.find((v) => v !== '1.21.4'));
      await edit('#dHead .d-acts .btn:text-is("Edit...")', 'Quilt', other, 6);
      await toasted(page, 'Saved');
      assert.equal(await page.textContent('#dHead .d-facts'), 'Quilt ' + other + ' · 6 GB · Tests');
      const memory = await page.$$eval('#dt-overview .stat', (ts) => ts.find((x) => x.querySelector('small').textContent === 'Memory').querySelector('b').textContent);
      assert.equal(memory, '6 GB');
      await page.screenshot({ path: join(shots, 'instance-after-edit.png') });
      // The Settings tab's "Change version..." opens the same window; its row follows too.
      await tab(page, 'settings');
      assert.equal(await page.textContent('#dsVersion .ctl .muted'), 'Quilt ' + other);
      await edit('#dsVersion .btn', 'Fabric', '1.21.4', 4);
      assert.equal(await page.textContent('#dsVersion .ctl .muted'), 'Fabric 1.21.4');
      assert.equal(await page.textContent('#dHead .d-facts'), 'Fabric 1.21.4 · 4 GB · Tests');
      await tab(page, 'overview');
    });

    await t.test('tags are cleaned and capped at 8; notes save as you type', async () => {
      await page.fill('#dTagIn', 'My Tag!');
      await page.press('#dTagIn', 'Enter');
      await until(() => page.evaluate((id) => (byId(id).tags || []).includes('mytag'), ID), 'tag stored');
      for (let i = 0; i < 9; i++) {
        await page.fill('#dTagIn', 't' + i);
        await page.press('#dTagIn', 'Enter');
      }
      assert.equal(await page.evaluate((id) => byId(id).tags.length, ID), 8);
      assert.equal(await page.inputValue('#dTagIn'), '');
      await page.click('#dNotes');
      await page.keyboard.type('Seed 42');
      const stored = await page.evaluate((id) => store.get('qm.instances2', []).find((r) => r.id === id).notes, ID);
      assert.equal(stored, 'Seed 42');
      await page.screenshot({ path: join(shots, 'instance-overview.png') });
    });

    await t.test('the options editor changes the render distance in options.txt and keeps the rest', async () => {
      await tab(page, 'settings');
      await page.screenshot({ path: join(shots, 'instance-settings.png') });
      await page.click('#dsOptions .btn');
      await page.waitForSelector('#sheet:not([hidden]) #optBody');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Game options: Survival Test');
      assert.equal(await page.inputValue('#optBody [data-opt="renderDistance"]'), '8');
      await page.screenshot({ path: join(shots, 'instance-options.png') });
      await page.fill('#optBody [data-opt="renderDistance"]', '12');
      await page.selectOption('#optBody [data-opt="autoJump"]', 'false');
      await page.click('#sheet .actions .btn.primary');
      await toasted(page, 'Saved in 1 instance');
      assert.equal(readFileSync(join(dir, 'options.txt'), 'utf8'), 'renderDistance:12\ngamma:0.5\nunknownKey:abc\nautoJump:false\n');
      assert.equal(readFileSync(join(dir, 'options.txt.quillmora-old'), 'utf8'), OPTIONS_TEXT);

      // Nothing changed: nothing is written.
      await page.click('#dsOptions .btn');
      await page.waitForSelector('#sheet:not([hidden]) #optBody');
      await page.click('#sheet .actions .btn.primary');
      await toasted(page, 'Nothing changed');
    });

    await t.test('an options file that is not text is left as it was', async () => {
      const other = join(home.data, 'instances', 'pgtest02');
      mkdirSync(other, { recursive: true });
      const bad = Buffer.from([0x72, 0x3a, 0xff, 0xfe, 0x0a]);
      writeFileSync(join(other, 'options.txt'), bad);
      await page.evaluate(async () => {
        await qmOptions(byId('pgtest02'));
        document.querySelector('#optBody [data-opt="gamma"]').value = '1';
        document.querySelector('#sheet .actions .btn.primary').click();
      });
      await toasted(page, 'Saved in 0 instances');
      assert.deepEqual(readFileSync(join(other, 'options.txt')), bad);
      // The editor says the file could not be read, not that the game never started.
      await page.evaluate(() => qmOptions(byId('pgtest02')));
      await page.waitForSelector('#sheet:not([hidden]) #optBody');
      assert.match(await page.textContent('#optBody'), /could not be read \(options\.txt could not be read as text\)/);
      assert.doesNotMatch(await page.textContent('#optBody'), /has not been started/);
      await page.click('#sheet .actions .btn:not(.primary)');
    });

    await t.test('an options file with a byte-order mark keeps its first key and the mark', async () => {
      const other = join(home.data, 'instances', 'pgtest02');
      writeFileSync(join(other, 'options.txt'), '\uFEFFrenderDistance:8\r\ngamma:0.5\r\n');
      await page.evaluate(() => qmOptions(byId('pgtest02')));
      await page.waitForSelector('#sheet:not([hidden]) #optBody');
      assert.equal(await page.inputValue('#optBody [data-opt="renderDistance"]'), '8');
      await page.fill('#optBody [data-opt="renderDistance"]', '10');
      await page.click('#sheet .actions .btn.primary');
      await toasted(page, 'Saved in 1 instance');
      assert.equal(readFileSync(join(other, 'options.txt'), 'utf8'), '\uFEFFrenderDistance:10\ngamma:0.5\n');
    });

    await t.test('a long name ends in an ellipsis with the whole name as tooltip; the Running badge stays in view', async () => {
      const long = 'A Very Long Instance Name That Goes On';
      await page.evaluate(([i, n]) => {
        byId(i).name = n;
        running.add(i);
        openDetail(byId(i), 'overview');
      }, [ID, long]);
      const m = await page.evaluate(() => {
        const t = document.querySelector('#dHead .d-name-text');
        const b = document.querySelector('#dHead .d-name .badge.run').getBoundingClientRect();
        const head = document.querySelector('#dHead .d-info').getBoundingClientRect();
        return { title: t.title, cut: t.scrollWidth > t.clientWidth, ellipsis: getComputedStyle(t).textOverflow,
          badgeIn: b.width > 0 && b.right <= head.right + 1 && b.left >= head.left };
      });
      assert.deepEqual(m, { title: long, cut: true, ellipsis: 'ellipsis', badgeIn: true });
      await page.screenshot({ path: join(shots, 'instance-long-name.png') });
      // The Pre-flight check of the Overview tab is the Play page's check.
      await page.click('#dt-overview .qa:has-text("Pre-flight check")');
      await page.waitForSelector('#sheet:not([hidden]) .preflight');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Pre-flight check: ' + long);
      await page.click('#sheet .actions button:text-is("Close")');
      await page.evaluate(([i]) => {
        byId(i).name = 'Survival Test';
        running.delete(i);
        persist();
      }, [ID]);
    });

    await t.test('the Settings tab: an empty name restores it, a taken name is made unique, clearing the width removes it', async () => {
      await page.evaluate(() => renderDetail());
      await change(page, '#dsName input', '   ');
      assert.equal(await page.inputValue('#dsName input'), 'Survival Test');
      await change(page, '#dsName input', 'other one');
      await until(() => page.evaluate((id) => byId(id).name === 'other one 2', ID), 'unique name');
      assert.equal(await page.textContent('#dHead .d-name'), 'other one 2');
      await change(page, '#dsName input', 'Survival Test');
      await change(page, '#dsresW', '1600');
      assert.equal(await page.evaluate((id) => byId(id).resW, ID), 1600);
      await change(page, '#dsresW', '');
      assert.equal(await page.evaluate((id) => 'resW' in byId(id), ID), false);
    });

    await t.test('worlds: listed with sizes, backed up, deleted after the question and restored', async () => {
      await tab(page, 'worlds');
      assert.deepEqual(await page.$$eval('#dWorlds .d-row', (els) => els.map((e) => e.dataset.world)), ['My World', 'Zweite Welt ü']);
      assert.match(await page.textContent('#dWorlds .d-row[data-world="My World"] small'), /^0\.2 MB · /);
      assert.match(await page.textContent('#dBackups'), /No backups yet/);
      await page.click('#dWorlds .d-row[data-world="My World"] .btn:text-is("Back up")');
      await toasted(page, 'Backup saved in the backups folder');
      await page.waitForSelector('#dBackups .d-row');
      const backups = readdirSync(join(dir, 'backups'));
      assert.equal(backups.length, 1);
      assert.match(backups[0], /^My World-\d+$/);
      assert.ok(existsSync(join(dir, 'backups', backups[0], 'region', 'deep', 'r.0.0.mca')));
      await page.screenshot({ path: join(shots, 'instance-worlds.png') });

      await page.click('#dWorlds .d-row[data-world="My World"] .btn:text-is("Delete")');
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.textContent('#confirmTitle'), 'Delete world "My World"?');
      await page.click('#confirmOk');
      await toasted(page, 'Deleted');
      await until(() => !existsSync(join(dir, 'saves', 'My World')), 'world removed');

      await page.waitForSelector('#dBackups .d-row .btn:text-is("Restore")');
      await page.click('#dBackups .d-row .btn:text-is("Restore")');
      const restored = 'My World-restored-' + backups[0].slice('My World-'.length);
      await toasted(page, 'Restored as "' + restored + '"');
      assert.equal(readFileSync(join(dir, 'saves', restored, 'region', 'deep', 'r.0.0.mca')).length, 200_000);
      await page.waitForSelector('#dWorlds .d-row[data-world="' + restored + '"]');
    });

    await t.test('worlds: duplicate, rename (an error keeps the window) and copy to another instance', async () => {
      const w = 'Zweite Welt ü';
      await page.click('#dWorlds .d-row[data-world="' + w + '"] .btn:text-is("Duplicate")');
      await toasted(page, 'Copied as "' + w + ' copy"');
      await page.waitForSelector('#dWorlds .d-row[data-world="' + w + ' copy"]');
      await page.click('#dWorlds .d-row[data-world="' + w + ' copy"] .btn:text-is("Rename")');
      await page.fill('#worldNewName', 'a/b');
      await page.press('#worldNewName', 'Enter');
      await toasted(page, 'invalid name: a/b');
      assert.equal(await page.isVisible('#sheet'), true);
      await page.fill('#worldNewName', '  Neue Welt  ');
      await page.press('#worldNewName', 'Enter');
      await toasted(page, 'Renamed to "Neue Welt"');
      await page.waitForSelector('#dWorlds .d-row[data-world="Neue Welt"]');
      await page.click('#dWorlds .d-row[data-world="Neue Welt"] .btn:text-is("Copy to...")');
      const options = await rowTexts(page, '#worldCopyTo option');
      assert.ok(options.includes('Other One (Fabric 1.21.4)'));
      assert.ok(!options.some((o) => o.startsWith('Survival Test')));
      await page.selectOption('#worldCopyTo', 'pgtest02');
      await page.click('#sheet .actions .btn.primary');
      await toasted(page, 'Copied as "Neue Welt"');
      assert.ok(existsSync(join(home.data, 'instances', 'pgtest02', 'saves', 'Neue Welt', 'level.dat')));
    });

    await t.test('the backup mirror copies new backups once and refuses the data folder', async () => {
      const dest = mkdtempSync(join(tmpdir(), 'qm-mirror-'));
      await page.evaluate((d) => {
        S.backupMirror = d;
        applySettings();
      }, dest);
      await page.click('#sidebar .nav[data-page="settings"]');
      await page.locator('#cardBackups').scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(shots, 'settings-backups.png') });
      await page.click('#mirrorNow');
      await toasted(page, /^Copied 1 new backups \(0\.2 MB\) to /);
      assert.equal(readdirSync(join(dest, 'Quillmora backups', ID)).length, 1);
      await page.evaluate((d) => {
        S.backupMirror = d;
        applySettings();
      }, home.data);
      await page.click('#mirrorNow');
      await toasted(page, 'Pick a normal folder, for example one inside OneDrive or Documents');
      await page.evaluate(() => {
        S.backupMirror = '';
        applySettings();
      });
      await page.click('#mirrorNow');
      await toasted(page, 'Type a folder in Settings > Launcher > Backups first');
      await page.evaluate((id) => openDetail(byId(id), 'worlds'), ID);
    });

    await t.test('the automatic backup copies changed worlds once', async () => {
      const r = await page.evaluate(async (id) => {
        S.autoBackup = true;
        const rec = byId(id);
        delete rec.lastBackup;
        await qmAutoBackup(rec);
        const first = rec.lastBackup;
        await qmAutoBackup(rec);
        S.autoBackup = false;
        return { first, again: rec.lastBackup };
      }, ID);
      assert.ok(r.first > 0);
      assert.ok(r.again >= r.first);
      await toasted(page, 'Backed up 3 world(s) before launching');
      assert.equal(readdirSync(join(dir, 'backups')).length, 4);
    });

    await t.test('an automatic backup that fails tells the player', async () => {
      const other = join(home.data, 'instances', 'autofail');
      mkdirSync(join(other, 'saves', 'W'), { recursive: true });
      writeFileSync(join(other, 'saves', 'W', 'level.dat'), 'level');
      writeFileSync(join(other, 'backups'), 'a file where the backups go');
      const last = await page.evaluate(async () => {
        S.autoBackup = true;
        const rec = { id: 'autofail' };
        try {
          await qmAutoBackup(rec);
        } finally {
          S.autoBackup = false;
        }
        return rec.lastBackup;
      });
      assert.equal(last, undefined, 'the next launch tries again');
      await toasted(page, 'Automatic backup failed: The backups folder of this instance is a file, not a folder: Quillmora does not replace it');
    });

    await t.test('screenshots: the pictures of the folder, deleted without a question', async () => {
      await tab(page, 'shots');
      await page.waitForSelector('#dShots .shot img');
      assert.deepEqual(await page.$$eval('#dShots .shot', (els) => els.map((e) => e.dataset.name)), ['2026-01-02_10.00.00.png', 'shot.PNG']);
      await until(() => page.$$eval('#dShots .shot img', (imgs) => imgs.every((i) => i.complete && i.naturalWidth === 320)), 'pictures load');
      await page.screenshot({ path: join(shots, 'instance-shots.png') });
      await page.click('#dShots .shot[data-name="shot.PNG"] .shot-del');
      await until(() => !existsSync(join(dir, 'screenshots', 'shot.PNG')), 'screenshot removed');
      await page.waitForSelector('#dShots .shot[data-name="shot.PNG"]', { state: 'detached' });
    });

    await t.test('the Screenshots page asks before deleting', async () => {
      await page.click('#sidebar .nav[data-page="shots"]');
      await page.waitForSelector('#shotsBody .shot');
      assert.match(await page.textContent('#shotsBody .shot .shot-cap'), /^Survival Test · /);
      await page.click('#shotsBody .shot .shot-del');
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.textContent('#confirmTitle'), 'Delete this screenshot?');
      await page.click('#confirmNo');
      assert.ok(existsSync(join(dir, 'screenshots', '2026-01-02_10.00.00.png')));
      await page.evaluate((id) => openDetail(byId(id), 'overview'), ID);
    });

    await t.test('files dropped onto the window go to their content folders and into the record', async () => {
      const src = join(home.dir, 'drops');
      mkdirSync(join(src, 'shaders'), { recursive: true });
      writeFileSync(join(src, 'sodium-extra.JAR'), 'jar');
      writeFileSync(join(src, 'shaders', 'pack.zip'), 'zip1');
      writeFileSync(join(src, 'faithful.zip'), 'zip2');
      writeFileSync(join(src, 'readme.txt'), 'text');
      const emit = (event, payload) => fetch(app.host.url + '__qm/emit', { method: 'POST', headers: { 'X-QM-Key': app.host.key },
        body: JSON.stringify({ event, payload }) });
      await emit('file-drag-enter', {});
      await page.waitForSelector('#dropOverlay:not([hidden])');
      assert.equal(await page.textContent('#dropOverlay .drop-main'), 'Drop .jar mods or .zip packs to add them to Survival Test');
      const paths = [join(src, 'sodium-extra.JAR'), join(src, 'shaders', 'pack.zip'), join(src, 'faithful.zip'), join(src, 'readme.txt')];
      await emit('file-drop', { paths });
      await toasted(page, 'Added 3 file(s) to Survival Test');
      assert.equal(await page.isVisible('#dropOverlay'), false);
      assert.equal(readFileSync(join(dir, 'mods', 'sodium-extra.JAR'), 'utf8'), 'jar');
      assert.equal(readFileSync(join(dir, 'shaderpacks', 'pack.zip'), 'utf8'), 'zip1');
      assert.equal(readFileSync(join(dir, 'resourcepacks', 'faithful.zip'), 'utf8'), 'zip2');
      // The same file again replaces it and the record keeps one item.
      await emit('file-drop', { paths: [join(src, 'sodium-extra.JAR')] });
      await toasted(page, 'Added 1 file(s) to Survival Test');
      const mods = await page.evaluate((id) => byId(id).mods.map((m) => [m.file, m.type, m.project, m.version]), ID);
      assert.deepEqual(mods, [['sodium-extra.JAR', 'mod', 'local:sodium-extra.JAR', 'local'], ['pack.zip', 'shader', 'local:pack.zip', 'local'],
        ['faithful.zip', 'resourcepack', 'local:faithful.zip', 'local']]);

      await tab(page, 'mods');
      assert.equal(await page.textContent('#dModInfo'), '3 of 3 items');
      assert.equal(await page.$$eval('#dModList .d-row', (e) => e.length), 3);
      await page.waitForSelector('#dFiles .d-files-line[data-folder="mods"]');
      assert.equal(await page.textContent('#dFiles .d-files-line[data-folder="mods"] span'), 'sodium-extra.JAR');
      await page.selectOption('#dModFilter', 'shader');
      assert.deepEqual(await rowTexts(page, '#dModList .d-row b'), ['pack.zip']);
      await page.selectOption('#dModFilter', 'all');
      await page.screenshot({ path: join(shots, 'instance-mods.png') });
    });

    await t.test('the Logs tab and Escape back to the Instances page', async () => {
      await tab(page, 'logs');
      await page.screenshot({ path: join(shots, 'instance-logs.png') });
      await page.evaluate(() => document.activeElement && document.activeElement.blur());
      await page.keyboard.press('Escape');
      await page.waitForSelector('#page-instances.active');
    });

    await t.test('the page without an instance shows the Instances page', async () => {
      await page.evaluate(() => {
        selectedId = null;
        go('detail');
      });
      await page.waitForSelector('#page-instances.active');
    });

    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
