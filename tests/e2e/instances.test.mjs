// The instance store and the Instances page in a real browser against the real backend: the
// presets of a first start, the helpers, the New/Edit window with its name checks, duplicate and
// delete with their folders, a stored empty list, the bulk bar, storage use and a lost folder
// offered at start and added back. Screenshots for review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');
const names = (page) => page.$$eval('#instGrid .inst .nm', (els) => els.map((e) => e.textContent));
// A start whose list looks untouched offers the safety copy back once the earlier pages of the
// test have saved one (every 20 seconds): the offer is declined, and the wait ends when the page
// says the offer is settled.
const declineRestore = (page) => until(async () => {
  const s = await page.evaluate(() => ({
    done: document.body.dataset.safetyOffer === 'done',
    asked: !$('#confirmModal').hidden && $('#confirmTitle').textContent === 'Restore your instances?',
  }));
  if (s.asked) await page.click('#confirmNo');
  return s.done;
}, 'the safety copy offer settled');

test('instances', { timeout: 300_000 }, async (t) => {
  const app = await openApp({ lostPrompt: true });
  const { page, home } = app;
  const inst = (id) => join(home.data, 'instances', id);
  mkdirSync(shots, { recursive: true });
  try {
    await page.setViewportSize({ width: 1180, height: 760 });

    await t.test('a first start gives the six presets, the built-in instance first and selected', async () => {
      const r = await page.evaluate(() => ({
        list: instances.map((i) => [i.official, i.name, i.version, i.loader, i.ram, i.hue, i.fav, i.pending.length, i.last]),
        sel: selectedId,
        first: instances[0].id,
        ids: instances.map((i) => i.id),
        stored: store.get('qm.instances2', null).length,
        created: instances.map((i) => i.created),
      }));
      assert.deepEqual(r.list, [
        ['master', 'Quillmora Master', '26.3', 'Fabric', 4, 265, true, 6, null],
        ['optimized', 'Quillmora Optimized', '26.3', 'Fabric', 4, 0, false, 8, null],
        ['pvp', 'Quillmora PvP', '26.3', 'Fabric', 4, 320, false, 7, null],
        ['survival', 'Quillmora Survival', '26.3', 'Fabric', 6, 130, false, 8, null],
        ['complete', 'Quillmora Complete', '26.3', 'Fabric', 4, 200, false, 18, null],
        ['vanilla', 'Vanilla', '26.3', 'Vanilla', 3, 28, false, 0, null],
      ]);
      assert.equal(r.sel, r.first);
      assert.equal(r.stored, 6);
      for (const id of r.ids) assert.match(id, /^[0-9a-z]{8}$/);
      for (let i = 1; i < r.created.length; i++) assert.ok(r.created[i] > r.created[i - 1]);
      assert.equal(existsSync(join(home.data, 'instances')), false);
      await page.click('#sidebar .nav[data-page="instances"]');
      assert.equal((await names(page))[0], 'Quillmora Master');
      assert.equal(await page.textContent('#instCount'), '6 of 6 instances');
      assert.equal(await page.textContent('#instGrid .inst.sel .badge'), 'Master');
    });

    await t.test('ago, uniqueName, cmpVersion and meta tables', async () => {
      const r = await page.evaluate(() => {
        const h = 3600000;
        const now = Date.now();
        const agoRows = [null, 0, now - 10000, now - 1.5 * h, now - 2 * h - 1000, now - 23.5 * h, now - 36 * h, now - 3 * 24 * h,
          now - 10 * 24 * h, now - 15 * 24 * h, now - 70 * 24 * h].map(ago);
        const saved = instances;
        instances = [{ id: 'a', name: 'foo' }, { id: 'b', name: 'Foo 2' }, { id: 'c', name: 'Bar' }];
        const un = ['Foo', 'bar', 'Baz', 'FOO 2'].map(uniqueName);
        instances = saved;
        const vs = ['1.20.1', '26.3', '1.21', '1.21.4', 'x.y', '1.8.9'].sort(cmpVersion);
        const m = [meta({ loader: 'Vanilla', version: '1.2' }), meta({ loader: 'Fabric', version: '1.3' })];
        const mc = modCount({ mods: [{}, {}], pending: ['x'] }) + modCount({});
        const rk = ranked([{ id: 1, last: 5 }, { id: 2, fav: true }, { id: 3, last: 9 }, { id: 4 }]).map((x) => x.id);
        return { agoRows, un, vs, m, mc, rk };
      });
      assert.deepEqual(r.agoRows, ['Never played', 'Never played', 'Just now', '1 hour ago', '2 hours ago', '23 hours ago', 'Yesterday',
        '3 days ago', 'Last week', '2 weeks ago', '10 weeks ago']);
      assert.deepEqual(r.un, ['Foo 3', 'bar 2', 'Baz', 'FOO 2 2']);
      assert.deepEqual(r.vs, ['26.3', '1.21.4', '1.21', '1.20.1', '1.8.9', 'x.y']);
      assert.deepEqual(r.m, ['Vanilla 1.2', 'Fabric 1.3']);
      assert.equal(r.mc, 3);
      assert.deepEqual(r.rk, [2, 3, 1, 4]);
    });

    await t.test('uid gives 8 characters and never an id in use', async () => {
      const r = await page.evaluate(() => {
        const ids = new Set();
        for (let i = 0; i < 2000; i++) ids.add(uid());
        return { n: ids.size, ok: [...ids].every((x) => /^[0-9a-z]{8}$/.test(x)) };
      });
      assert.deepEqual(r, { n: 2000, ok: true });
    });

    await t.test('the instance window opens at its top and brings a refused name into view', async () => {
      const size = page.viewportSize();
      await page.setViewportSize({ width: 900, height: 420 });
      try {
        // Whether `sel` lies inside the window's visible part (the box scrolls, the page does not).
        const inView = (sel) => page.evaluate((sel) => {
          const box = $('#instModal .inst-box').getBoundingClientRect();
          const r = $(sel).getBoundingClientRect();
          return r.top >= box.top && r.bottom <= box.bottom;
        }, sel);
        const scrollDown = () => page.evaluate(() => {
          $('#instModal .im-adv').open = true;
          const b = $('#instModal .inst-box');
          b.scrollTop = b.scrollHeight;
          return b.scrollTop;
        });
        await page.click('#instNew');
        await page.waitForSelector('#instModal:not([hidden])');
        assert.ok((await scrollDown()) > 0, 'the window scrolls at this size');
        assert.equal(await inView('#imName'), false);
        await page.click('#imCancel');
        await page.click('#instNew');
        await page.waitForSelector('#instModal:not([hidden])');
        assert.equal(await page.evaluate(() => $('#instModal .inst-box').scrollTop), 0);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'imName');
        assert.equal(await inView('#imName'), true);
        // Scrolled down to Create, an empty name's error is brought into view with the field.
        await scrollDown();
        await page.fill('#imName', '');
        await page.evaluate(() => {
          $('#instModal .inst-box').scrollTop = 1e6;
          $('#imSave').click();
        });
        assert.equal(await page.textContent('#imErr'), 'Give your instance a name');
        assert.equal(await inView('#imErr'), true);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'imName');
        await page.click('#imCancel');
      } finally {
        await page.setViewportSize(size);
      }
    });

    await t.test('the New instance window checks the name and creates a record', async () => {
      await page.click('#instNew');
      await page.waitForSelector('#instModal:not([hidden])');
      assert.equal(await page.textContent('#imTitle'), 'New instance');
      assert.equal(await page.textContent('#imSave'), 'Create');
      assert.equal(await page.inputValue('#imVersion'), '26.3');
      await page.fill('#imName', '   ');
      await page.click('#imSave');
      assert.equal(await page.textContent('#imErr'), 'Give your instance a name');
      await page.fill('#imName', 'quillmora pvp');
      await page.press('#imName', 'Enter');
      assert.equal(await page.textContent('#imErr'), 'You already have an instance with this name');
      assert.equal(await page.locator('#instModal').isVisible(), true);
      await page.fill('#imName', '  Survival <b>x</b> ');
      await page.click('#imLoaders .chip[data-loader="Quilt"]');
      await page.fill('#imGroup', 'Friends');
      await page.screenshot({ path: join(shots, 'instances-new.png') });
      await page.click('#imSave');
      await toasted(page, 'Created Survival <b>x</b>');
      const r = await page.evaluate(() => ({ cur: current(), n: instances.length, target: modTargetId }));
      assert.equal(r.n, 7);
      assert.equal(r.cur.name, 'Survival <b>x</b>');
      assert.equal(r.cur.loader, 'Quilt');
      assert.equal(r.cur.group, 'Friends');
      assert.equal(r.cur.last, null);
      assert.equal(r.target, r.cur.id);
      assert.ok((await names(page)).includes('Survival <b>x</b>'));
      assert.equal(await page.$$eval('#instGrid b', (b) => b.length), 0);
      assert.equal(existsSync(inst(r.cur.id)), false);
    });

    await t.test('editing saves into the same record', async () => {
      const id = await page.evaluate(() => selectedId);
      await page.evaluate(() => openInstModal(current()));
      assert.equal(await page.textContent('#imTitle'), 'Edit instance');
      assert.equal(await page.inputValue('#imName'), 'Survival <b>x</b>');
      await page.fill('#imName', 'Survival');
      await page.fill('#imArgs', '  -Xss2M ');
      await page.click('#imSave');
      await toasted(page, 'Saved');
      const r = await page.evaluate((i) => byId(i), id);
      assert.equal(r.name, 'Survival');
      assert.equal(r.args, '-Xss2M');
    });

    await t.test('duplicate copies the folder and the record; delete removes both', async () => {
      const src = await page.evaluate(() => {
        const r = current();
        r.playtime = 120;
        r.fav = true;
        r.last = Date.now();
        r.tags = ['pvp'];
        return r.id;
      });
      mkdirSync(join(inst(src), 'saves', 'World'), { recursive: true });
      writeFileSync(join(inst(src), 'saves', 'World', 'level.dat'), 'lvl');
      await page.click(`#instGrid .inst[data-id="${src}"] [data-act="more"]`);
      await page.click('#ctx .ctx-item:text-is("Duplicate")');
      await toasted(page, 'Duplicated');
      // A look for lost folders that runs after the copy is made but before its record is added
      // (as the one shortly after start may) does not offer the copy.
      const seen = await page.evaluate(async (s) => {
        const real = invoke;
        let found = null;
        invoke = async (cmd, args) => {
          const r = await real(cmd, args);
          if (cmd === 'copy_instance_files') found = await qmScanLost();
          return r;
        };
        try {
          await duplicate(byId(s));
        } finally {
          invoke = real;
        }
        return found.map((f) => f.id);
      }, src);
      assert.deepEqual(seen, []);
      const r = await page.evaluate((s) => instances.filter((i) => i.name.startsWith('Survival copy') || i.id === s), src);
      assert.deepEqual(r.map((x) => x.name), ['Survival', 'Survival copy', 'Survival copy 2']);
      for (const c of r.slice(1)) {
        assert.equal(c.last, null);
        assert.equal(c.fav, false);
        assert.equal(c.playtime, 120);
        assert.equal(c.official, undefined);
        assert.equal(readFileSync(join(inst(c.id), 'saves', 'World', 'level.dat'), 'utf8'), 'lvl');
      }
      // The copies' lists are their own.
      assert.equal(await page.evaluate(([a, b]) => { byId(a).tags.push('x'); return byId(b).tags.length; }, [r[1].id, r[0].id]), 1);

      await page.click(`#instGrid .inst[data-id="${r[2].id}"] [data-act="more"]`);
      await page.click('#ctx .ctx-item:text-is("Delete")');
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.textContent('#confirmTitle'), 'Delete "Survival copy 2"?');
      await page.click('#confirmNo');
      assert.ok(await page.evaluate((i) => !!byId(i), r[2].id));
      await page.click(`#instGrid .inst[data-id="${r[2].id}"] [data-act="more"]`);
      await page.click('#ctx .ctx-item:text-is("Delete")');
      await page.click('#confirmOk');
      await toasted(page, 'Deleted Survival copy 2');
      assert.equal(existsSync(inst(r[2].id)), false);
      assert.equal(await page.evaluate((i) => byId(i), r[2].id), null);
      assert.equal(existsSync(inst(r[1].id)), true);
    });

    await t.test('the bulk bar acts on several cards', async () => {
      await page.click('#instSelect');
      assert.equal(await page.textContent('#instSelect'), 'Done selecting');
      await page.click('#selBar [data-sel="archive"]');
      await toasted(page, 'Select some instances first (click them)');
      const ids = await page.evaluate(() => instances.slice(1, 4).map((i) => i.id));
      for (const id of ids) await page.click(`#instGrid .inst[data-id="${id}"] .inst-meta`);
      assert.equal(await page.textContent('#selCount'), '3 selected');
      assert.equal(await page.$$eval('#instGrid .inst.picked', (c) => c.length), 3);
      await page.click('#selBar [data-sel="compare"]');
      await toasted(page, 'Pick exactly two instances');
      await page.click('#selBar [data-sel="tag"]');
      await page.fill('#sheet input', '  Hy pixel!! ');
      await page.press('#sheet input', 'Enter');
      const tags = await page.evaluate((i) => i.map((x) => byId(x).tags), ids);
      assert.deepEqual(tags, [['hypixel'], ['hypixel'], ['hypixel']]);
      await page.click('#instChips .chip[data-val="hypixel"]');
      assert.equal((await names(page)).length, 3);
      await page.click('#instChips .chip[data-val="hypixel"]');
      await page.click('#selBar [data-sel="archive"]');
      await toasted(page, 'Archived');
      assert.match(await page.textContent('#instCount'), / · 3 archived$/);
      await page.click('#instChips .chip[data-val="arch"]');
      assert.equal((await names(page)).length, 3);
      await page.click('#instChips .chip[data-val="arch"]');
      await page.click('#selBar [data-sel="archive"]');
      await toasted(page, 'Unarchived');
      await page.click('#instSelect');
      assert.equal(await page.locator('#selBar').isHidden(), true);
    });

    await t.test('screenshot of the Instances page', async () => {
      await page.evaluate(() => {
        instances[0].last = Date.now() - 3 * 3600000;
        instances[0].playtime = 5400;
        instances[2].color = '#2d9cff';
        instances[3].color = 'red';
        render();
      });
      assert.equal(await page.$eval(`#instGrid .inst[data-id="${await page.evaluate(() => instances[3].id)}"]`, (c) => c.style.borderLeft), '');
      await page.screenshot({ path: join(shots, 'instances.png') });
    });

    await t.test('storage use and the disk window', async () => {
      mkdirSync(join(home.data, 'shared', 'versions'), { recursive: true });
      writeFileSync(join(home.data, 'shared', 'versions', 'v.jar'), Buffer.alloc(3 * 1048576));
      await page.evaluate(() => go('settings'));
      await page.click('#storageBtn');
      await until(() => page.evaluate(() => $('#storageBtn').textContent === 'Measure again'), 'the measure');
      const rows = await page.$$eval('#storageBox .stor-row', (r) => r.map((x) => x.textContent));
      assert.equal(rows[0], 'Total3 MB');
      assert.equal(rows[1], 'Shared game files (versions, libraries, Java)3 MB');
      assert.ok(rows.some((x) => x.startsWith('Instance: Survival')), JSON.stringify(rows));
      await page.click('#diskBtn');
      await page.waitForSelector('#sheet:not([hidden]) .disk');
      const text = await page.textContent('#sheet .disk');
      assert.ok(text.startsWith('Everything Quillmora stores: 3 MB'), text);
      assert.ok(text.includes('Shared: shared3 MB'), text);
      assert.deepEqual(await page.evaluate(() => [1073741824, 1073741823, 524288, 524287].map(qmSize)), ['1.00 GB', '1024 MB', '1 MB', '0 MB']);
      await page.screenshot({ path: join(shots, 'storage.png') });
      await page.click('#sheet .actions .btn');
    });

    await t.test('a stored empty list gives only a new built-in instance', async () => {
      const old = await page.evaluate(() => instances.find((i) => i.official === 'master').id);
      await page.evaluate(() => localStorage.setItem('qm.instances2', '[]'));
      rmSync(join(home.data, 'instances'), { recursive: true, force: true });
      await app.reload();
      await declineRestore(page);
      const r = await page.evaluate(() => ({ list: instances.map((i) => [i.official, i.name]), sel: selectedId, id: instances[0].id }));
      assert.deepEqual(r.list, [['master', 'Quillmora Master']]);
      assert.equal(r.sel, r.id);
      assert.notEqual(r.id, old);
      await page.evaluate(() => go('settings'));
      await page.click('#restoreOfficialBtn');
      await toasted(page, 'Restored 5 official instance(s)');
      await page.click('#restoreOfficialBtn');
      await toasted(page, 'All official instances are already here');
    });

    await t.test('a lost folder is offered at start, declined, then added back from the window', async () => {
      const id = 'lost1abc';
      mkdirSync(join(inst(id), 'mods'), { recursive: true });
      writeFileSync(join(inst(id), 'mods', 'sodium.jar'), 'x');
      writeFileSync(join(inst(id), 'mods', 'old.jar.disabled'), 'x');
      mkdirSync(join(inst(id), 'logs'), { recursive: true });
      writeFileSync(join(inst(id), 'logs', 'latest.log'), 'Loading Minecraft 1.20.1 with Fabric Loader 0.14.21\n');
      mkdirSync(join(inst('<img src=x onerror=alert(1)>'), 'saves', 'w'), { recursive: true });
      await app.reload();
      await declineRestore(page);
      await page.waitForSelector('#confirmModal:not([hidden])', { timeout: 20_000 });
      assert.equal(await page.textContent('#confirmTitle'), 'Add your missing instances back?');
      const text = await page.textContent('#confirmText');
      assert.match(text, /^2 instance folders are on this computer but not in your list: /);
      assert.ok(text.includes('Fabric 1.20.1 (2 mods)'), text);
      assert.ok(text.endsWith('. Adding them back keeps all files.'), text);
      await page.click('#confirmNo');
      assert.equal((await page.evaluate(() => store.get('qm.lostIgnored', []))).length, 2);

      await page.evaluate(() => go('settings'));
      await page.click('#lostBtn');
      await page.waitForSelector('#sheet:not([hidden]) .lost-row');
      assert.equal(await page.$$eval('#sheet .lost-row', (r) => r.length), 2);
      assert.equal(await page.$$eval('#sheet img', (r) => r.length), 0);
      const row = page.locator('#sheet .lost-row', { hasText: id });
      assert.ok((await row.textContent()).startsWith('Fabric 1.20.12 mods, 0 worlds, last changed '));
      await row.locator('button').click();
      await toasted(page, 'Added back Recovered 1.20.1 (2 mods)');
      assert.equal(await page.$$eval('#sheet .lost-row', (r) => r.length), 1);
      const r = await page.evaluate((i) => ({ rec: byId(i), sel: selectedId }), id);
      assert.equal(r.sel, id);
      assert.equal(r.rec.group, 'Recovered');
      assert.equal(r.rec.loader, 'Fabric');
      assert.equal(r.rec.version, '1.20.1');
      await page.click('#sheet .actions .btn');
      // Known now: no longer lost.
      assert.deepEqual((await page.evaluate(() => qmScanLost())).map((f) => f.saves), [1]);
      // A second reload stays silent: the other folder was declined.
      await app.reload();
      await declineRestore(page);
      await page.waitForSelector('body[data-lost-prompt="done"]', { timeout: 20_000 });
      assert.equal(await page.locator('#confirmModal').isHidden(), true);
    });

    assert.deepEqual(app.errors, []);
    await t.test('stored records of the wrong shape are repaired or dropped at load; uid avoids every folder', async () => {
      const keep = await page.evaluate(() => localStorage.getItem('qm.instances2'));
      const folder = join(home.data, 'instances', 'zzfolder');
      mkdirSync(folder, { recursive: true });
      await page.evaluate(() => localStorage.setItem('qm.instances2', JSON.stringify([
        { id: 'okrec001', name: 'Fine', version: '1.21.4', loader: 'Fabric', ram: 4, mods: [], pending: [] },
        { id: 'badtype1', name: 42, version: null, loader: 'Weird', ram: 'lots', mods: [null, { file: 'a.jar', title: {} }, { file: '../x.jar' }],
          pending: [1, 'sodium'], tags: 'pvp', playtime: 'x', last: 'yesterday' },
        { id: '../escape', name: 'Escape', version: '1.21.4', loader: 'Fabric', ram: 4 },
        { id: '', name: 'Empty id' },
        { name: 'No id' },
        null,
        'text',
        { id: 'okrec001', name: 'Second with the same id' },
      ])));
      await app.reload();
      // A question the start may ask (a safety copy to restore) is declined.
      const decline = () => declineRestore(page);
      await decline();
      const r = await page.evaluate(() => instances.filter((i) => !i.official).map((i) =>
        [i.id, i.name, typeof i.version === 'string' && i.version !== '', i.loader, i.ram, i.mods.map((m) => [m.file, m.title, m.type]),
          i.pending, i.tags, i.playtime, i.last]));
      assert.deepEqual(r, [
        ['okrec001', 'Fine', true, 'Fabric', 4, [], [], [], 0, null],
        ['badtype1', 'Instance', true, 'Vanilla', 4, [['a.jar', '', 'mod']], ['sodium'], [], 0, null],
      ]);
      // Nothing on the cards reads "undefined".
      await page.evaluate(() => go('instances'));
      assert.doesNotMatch(await page.textContent('#instGrid'), /undefined|NaN|\[object/);
      // A folder in "instances" that no record names is never handed out as a new id.
      await until(() => page.evaluate(() => qmKnownFolders.has('zzfolder')), 'the folders read at start');
      await page.evaluate((list) => localStorage.setItem('qm.instances2', list), keep);
      rmSync(folder, { recursive: true, force: true });
      await app.reload();
      await decline();
    });

  } finally {
    await app.close();
  }
});
