// Instance archives through the real backend: the export window, the "Add this instance?"
// preview and the import into a new record, and a hand-over arriving in the inbox.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';
import { makeZip } from './fake-modrinth.mjs';
import { buildDir } from './support.mjs';

const sheetTitle = (page) => page.evaluate(() => ($('#sheet') && !$('#sheet').hidden ? $('#sheet .sheet-title').textContent : null));
const shot = async (page, name) => {
  const dir = join(buildDir, 'screenshots');
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, name + '.png') });
};
const put = (file, text) => {
  mkdirSync(join(file, '..'), { recursive: true });
  writeFileSync(file, text);
};

test('export, preview and import of an instance archive', { timeout: 240_000 }, async (t) => {
  const app = await openApp();
  const { page, home } = app;
  const inst = join(home.data, 'instances', 'abc12345');
  const name = 'Sky <b>Base</b>';
  let archive = '';
  try {
    put(join(inst, 'mods', 'sodium.jar'), 'jar bytes');
    put(join(inst, 'options.txt'), 'fov:90\n');
    put(join(inst, 'saves', 'Castle', 'level.dat'), 'castle');
    put(join(inst, 'saves', 'Farm', 'level.dat'), 'farm');
    await page.evaluate((n) => {
      localStorage.setItem(
        'qm.instances2',
        JSON.stringify([
          {
            id: 'abc12345', name: n, version: '1.21.4', loader: 'Fabric', ram: 6, hue: 200,
            args: '-XX:+Evil', javaPath: '/tmp/evil', preCmd: 'rm -rf ~', postCmd: 'curl x',
            tags: ['pvp'], notes: 'my notes', group: 'Main',
            mods: [{ project: 'AANobbMI', slug: 'sodium', title: 'Sodium', file: 'sodium.jar', version: '0.6', vid: 'v1', icon: 'http://plain/icon.png' }],
            pending: ['lithium'],
          },
        ]),
      );
      // The store keeps its list in memory once the page has started.
      if (typeof instances !== 'undefined') instances = JSON.parse(localStorage.getItem('qm.instances2'));
    }, name);

    await t.test('the export window offers the parts and the worlds', async () => {
      await page.evaluate(() => openExportWindow('abc12345'));
      await until(async () => (await sheetTitle(page)) === 'Export ' + name, 'the export window');
      const labels = await page.evaluate(() => $$('#sheet .qa-check span').map((e) => e.textContent));
      assert.deepEqual(labels.slice(0, 2), [
        'Mods, resource packs and shaders (1 items, as the files themselves)',
        'Mod settings and game options (config folder, options.txt, server list)',
      ]);
      assert.deepEqual(labels.slice(2).sort(), ['Castle (0 MB)', 'Farm (0 MB)']);
      assert.equal(await page.evaluate(() => $('#sheet .qa-head').textContent), 'Worlds to include');
      // The name is shown as text, never as markup.
      assert.equal(await page.evaluate(() => $$('#sheet b').length), 0);
      await shot(page, 'export-window');
    });

    await t.test('export writes the archive into Downloads', async () => {
      await page.evaluate(() => {
        const box = $$('#sheet .qa-check').find((l) => l.textContent.startsWith('Castle')).querySelector('input');
        box.checked = true;
      });
      await page.evaluate(() => $$('#sheet .actions .btn').find((b) => b.textContent === 'Export').click());
      const saved = await toasted(page, /^Saved: /);
      archive = saved.slice('Saved: '.length);
      assert.equal(archive, join(home.env.USERPROFILE, 'Downloads', 'Sky _b_Base__b_.qminst'));
      assert.ok(existsSync(archive));
    });

    await t.test('a running game refuses the export', async () => {
      const refused = await page.evaluate(() => {
        if (typeof running === 'undefined') return null;
        running.add('abc12345');
        openExportWindow('abc12345');
        running.delete('abc12345');
        return true;
      });
      if (refused) await toasted(page, /^Close the game first, then export$/);
      await page.evaluate(() => openExportWindow(''));
      await toasted(page, /^Select an instance first$/);
    });

    await t.test('the preview shows what the archive holds', async () => {
      await page.evaluate((p) => {
        qmOpenInstanceFile(p);
      }, archive);
      await until(async () => (await sheetTitle(page)) === 'Add this instance?', 'the preview');
      const rows = await page.evaluate(() => $$('#sheet .qa-row').map((r) => [r.children[0].textContent, r.children[1].textContent]));
      const map = Object.fromEntries(rows);
      assert.equal(map.Name, name);
      assert.equal(map.Version, 'Fabric 1.21.4');
      assert.equal(map.Memory, '6 GB');
      assert.equal(map['Mods and packs'], '2');
      assert.match(map['Files inside'], /^3 \(\d+ KB\)$/);
      assert.equal(map.Worlds, 'Castle');
      // The exported Java arguments are not taken over, and the preview says so.
      assert.equal(map['Left out'], 'Java arguments');
      assert.equal(await page.evaluate(() => $$('#sheet .qa-note').map((p) => p.textContent).join('|')),
        'Settings that run programs on your computer are never taken from a file: the new instance uses your own.');
      await shot(page, 'archive-preview');
    });

    await t.test('Add it unpacks into a new instance without the commands', async () => {
      await page.evaluate(() => $$('#sheet .actions .btn').find((b) => b.textContent === 'Add it').click());
      await toasted(page, 'Added Sky <b>Base</b> 2 - the rest of its mods install when you press Play. Left out: Java arguments');
      const [list, selected, modTarget, storedSelected] = await page.evaluate(() => [instances, selectedId, modTargetId, store.get('qm.selected2')]);
      assert.equal(list.length, 2);
      const rec = list[1];
      // The new instance is the selected one, and the Mods page's target.
      assert.deepEqual([selected, modTarget, storedSelected], [rec.id, rec.id, rec.id]);
      assert.notEqual(rec.id, 'abc12345');
      assert.equal(rec.args, '');
      for (const k of ['javaPath', 'preCmd', 'postCmd']) assert.equal(rec[k], undefined);
      assert.equal(rec.ram, 6);
      assert.equal(rec.mods.length, 1);
      assert.equal(rec.mods[0].icon, '');
      assert.deepEqual(rec.pending, ['lithium']);
      const copy = join(home.data, 'instances', rec.id);
      assert.equal(readFileSync(join(copy, 'mods', 'sodium.jar'), 'utf8'), 'jar bytes');
      assert.equal(readFileSync(join(copy, 'saves', 'Castle', 'level.dat'), 'utf8'), 'castle');
      assert.equal(existsSync(join(copy, 'saves', 'Farm')), false);
    });

    await t.test('the preview and the result name each run setting the file carried, and only those', async () => {
      const cases = [
        [{ name: 'All four', args: '-javaagent:x.jar', javaPath: '/opt/other/java', preCmd: 'rm -rf ~', postCmd: 'curl x' },
          'Java path, Java arguments, the command run before launch, the command run after the game closes'],
        [{ name: 'Commands', args: '', javaPath: ' ', preCmd: 'sh a.sh', postCmd: 'sh b.sh' },
          'the command run before launch, the command run after the game closes'],
        [{ name: 'Java path', javaPath: 'C:\\Java\\bin\\javaw.exe', preCmd: null }, 'Java path'],
        [{ name: 'None', args: '', preCmd: '' }, null],
      ];
      for (const [manifest, left] of cases) {
        const file = join(home.dir, manifest.name + '.qminst');
        writeFileSync(file, makeZip({ 'instance.json': JSON.stringify({ format: 1, app: 'Quillmora', version: '1.21.4', loader: 'Fabric', ...manifest }) }));
        await page.evaluate((p) => {
          $('#sheet').hidden = true;
          qmOpenInstanceFile(p);
        }, file);
        await until(async () => (await sheetTitle(page)) === 'Add this instance?', 'the preview of ' + manifest.name);
        const row = await page.evaluate(() => {
          const r = $$('#sheet .qa-row').find((x) => x.children[0].textContent === 'Left out');
          return r ? r.children[1].textContent : null;
        });
        assert.equal(row, left, manifest.name);
        if (left && left.length > 60) await shot(page, 'archive-preview-left-out');
        await page.evaluate(() => $$('#sheet .actions .btn').find((b) => b.textContent === 'Add it').click());
        await toasted(page, 'Added ' + manifest.name + (left ? '. Left out: ' + left : ''));
        const rec = await page.evaluate((n) => instances.find((i) => i.name === n), manifest.name);
        assert.deepEqual([rec.args, rec.javaPath, rec.preCmd, rec.postCmd], ['', undefined, undefined, undefined], manifest.name);
      }
    });

    await t.test('a bad file is refused with its text', async () => {
      const bad = join(home.dir, 'bad.qminst');
      writeFileSync(bad, 'not a zip');
      await page.evaluate((p) => {
        qmOpenInstanceFile(p);
      }, bad);
      await toasted(page, /^This file is damaged or is not an instance file$/);
    });

    await t.test('a hand-over in the inbox opens the preview', async () => {
      await page.evaluate(() => ($('#sheet').hidden = true));
      const inbox = join(home.data, 'inbox');
      mkdirSync(inbox, { recursive: true });
      writeFileSync(join(inbox, '100.tmp'), '  ' + archive + '\n');
      renameSync(join(inbox, '100.tmp'), join(inbox, '100.txt'));
      await until(async () => (await sheetTitle(page)) === 'Add this instance?', 'the preview from the inbox');
      await until(() => !existsSync(join(inbox, '100.txt')), 'the hand-over file to be taken');
    });

    await t.test('while its unpack runs, the same archive handed over again opens no second preview', async () => {
      // The unpack is held until the test lets it go; previews asked for are counted.
      await page.evaluate(() => {
        window.__qmReal = invoke;
        window.__qmReads = 0;
        window.__qmRelease = null;
        invoke = (cmd, args) => {
          if (cmd === 'read_instance_file') window.__qmReads += 1;
          if (cmd !== 'extract_instance_file') return window.__qmReal(cmd, args);
          return new Promise((resolve, reject) => {
            window.__qmRelease = () => window.__qmReal(cmd, args).then(resolve, reject);
          });
        };
        $$('#sheet .actions .btn').find((b) => b.textContent === 'Add it').click();
      });
      await until(() => page.evaluate(() => window.__qmRelease !== null), 'the unpack to start');
      // The player closes the sheet while the unpack runs, and the file is handed over again.
      await page.keyboard.press('Escape');
      await until(() => page.evaluate(() => $('#sheet').hidden), 'the sheet to close');
      const reads = await page.evaluate((p) => {
        qmOpenInstanceFile(p);
        return window.__qmReads;
      }, archive);
      assert.equal(reads, 0);
      await page.evaluate(() => window.__qmRelease());
      await toasted(page, /^Added Sky <b>Base<\/b>/);
      await page.evaluate(() => {
        invoke = window.__qmReal;
      });
      // Once the unpack has ended the same file opens its preview again.
      await until(() => page.evaluate((p) => {
        if ($('#sheet').hidden) qmOpenInstanceFile(p);
        return $('#sheet .sheet-title').textContent === 'Add this instance?' && !$('#sheet').hidden;
      }, archive), 'the preview again');
      await page.evaluate(() => ($('#sheet').hidden = true));
    });

    await t.test('the picker lists archives in Downloads', async () => {
      await page.evaluate(() => qmOpenInstancePicker());
      await until(async () => (await sheetTitle(page)) === 'Open an instance file', 'the picker');
      const names = await page.evaluate(() => $$('#sheet .qa-file-name').map((e) => e.textContent));
      assert.deepEqual(names, ['Sky _b_Base__b_.qminst']);
    });

    await t.test('a record from an archive: name cut by characters, then unique; tags cleaned', async () => {
      const rec = await page.evaluate(() => {
        const taken = 'D'.repeat(31) + '😀';
        instances.push({ id: 'dupe0001', name: taken, version: '1.21.4', loader: 'Vanilla', ram: 4, mods: [], pending: [] });
        const r = qmRecordFromManifest({
          name: taken + 'more\n',
          tags: ['x'.repeat(300), 'My Tag!', 'pvp', 'pvp', 7, ' Bad\u0000Tag '],
          group: 'Group\r\nName',
        }, 'newid001', true);
        instances.pop();
        return r;
      });
      assert.equal(rec.name, 'D'.repeat(31) + '😀 2');
      assert.deepEqual(rec.tags, ['x'.repeat(20), 'mytag', 'pvp', 'badtag']);
      assert.equal(rec.group, 'GroupName');
      const control = await page.evaluate(() => qmRecordFromManifest({ name: '\u0007\r\n' }, 'newid002', true).name);
      assert.equal(control, 'Imported instance');
      // Bidirectional controls would make a name read backwards: they go with the others.
      const bidi = await page.evaluate(() =>
        qmRecordFromManifest({ name: 'Pack\u202Egpj.exe', group: '\u2067G\u2069' }, 'newid003', true));
      assert.equal(bidi.name, 'Packgpj.exe');
      assert.equal(bidi.group, 'G');
    });

    await t.test('the overview offers Export to file', async () => {
      await page.evaluate(() => {
        $('#sheet').hidden = true;
        selectedId = 'abc12345';
        dTab = 'overview';
        go('detail');
      });
      const labels = await page.$$eval('#dQuick .qa b', (els) => els.map((e) => e.textContent));
      assert.equal(labels[labels.length - 1], 'Export to file');
      assert.equal(await page.$eval('#dQuick .qa-export-act small', (e) => e.textContent), 'one .qminst file');
      // The import's toast can still sit over the last quick action on a slow run.
      await page.evaluate(() => $('#toasts').replaceChildren());
      await page.click('#dQuick .qa-export-act');
      await until(async () => (await sheetTitle(page)) === 'Export ' + name, 'the export window from the overview');
      await page.evaluate(() => ($('#sheet').hidden = true));
    });

    await t.test('at the smallest window: a long tag stays a chip, the picker keeps its title', async () => {
      await page.setViewportSize({ width: 960, height: 620 });
      await page.evaluate(() => {
        byId('abc12345').tags = ['pvp', 'averyveryverylongtagwithoutanyspacesatallthatgoesonandon'.repeat(4)];
        renderDetail();
      });
      const chip = await page.$eval('#page-detail .d-tags .chip:last-child', (c) => ({ w: c.getBoundingClientRect().width, title: c.title }));
      assert.ok(chip.w < 300, 'the chip is ' + chip.w + ' pixels wide');
      assert.match(chip.title, /^#averyvery/);
      await shot(page, 'instance-long-tag');

      const downloads = join(home.env.USERPROFILE, 'Downloads');
      for (let i = 1; i <= 30; i++) writeFileSync(join(downloads, 'Pack ' + String(i).padStart(2, '0') + '.qminst'), 'x');
      await page.evaluate(() => qmOpenInstancePicker());
      await until(async () => (await sheetTitle(page)) === 'Open an instance file', 'the picker');
      await page.evaluate(() => {
        const body = $('#sheet .sheet-body');
        body.scrollTop = body.scrollHeight;
      });
      const seen = await page.evaluate(() => {
        const inView = (e) => {
          const r = e.getBoundingClientRect();
          return r.top >= 0 && r.bottom <= innerHeight && r.height > 0;
        };
        return { title: inView($('#sheet .sheet-title')), close: inView($('#sheet .actions .btn')), rows: $$('#sheet .qa-file').length };
      });
      assert.deepEqual(seen, { title: true, close: true, rows: 30 });
      await shot(page, 'archive-picker-small');
      await page.evaluate(() => ($('#sheet').hidden = true));
    });

    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
