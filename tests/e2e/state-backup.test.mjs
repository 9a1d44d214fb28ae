// The safety copy through the real backend (save, restore by hand, the offer after the page data
// was lost, a damaged copy) and the backup code (copy to the clipboard, restore, bad codes).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';

// The page's automatic saves (seconds after its start, every 20 seconds, on blur) would write over
// a copy a subtest sets up, or make one where none is wanted: they run only while a subtest turns
// them on, and the saves still under way are counted, so turning them off can wait for the last.
// And every restart a restore asks for (its timer of 900 ms) has a job end just before it, as the
// companion pass or a render may: the instance list and the settings the page holds in memory
// are stored again, and the restart counts the jobs (in the tab's session storage).
function pageHooks() {
  const timer = window.setTimeout;
  window.setTimeout = function (fn, ms, ...rest) {
    if (ms !== 900 || typeof fn !== 'function' || !String(fn).includes('location.reload')) return timer.call(this, fn, ms, ...rest);
    return timer.call(this, () => {
      sessionStorage.setItem('qmJobsAtRestart', String(Number(sessionStorage.getItem('qmJobsAtRestart')) + 1));
      render();
      applySettings();
      fn();
    }, ms, ...rest);
  };

  window.__qmSaving = 0;
  const inner = window.fetch;
  window.fetch = function (url, opts) {
    if (!(opts && typeof opts.body === 'string' && opts.body.startsWith('{"cmd":"save_state"'))) return inner.apply(this, arguments);
    window.__qmSaving++;
    return inner.apply(this, arguments).finally(() => window.__qmSaving--);
  };
  // The tab's first page starts with them off.
  if (window === window.top && !sessionStorage.getItem('qmTestOpened')) {
    sessionStorage.setItem('qmTestOpened', '1');
    localStorage.setItem('qm.settings', JSON.stringify({ stateBackup: false }));
  }
}
async function autoSaves(page, on) {
  await page.evaluate((o) => {
    S.stateBackup = o;
    applySettings();
  }, on);
  if (!on) await until(() => page.evaluate(() => window.__qmSaving === 0), 'the saves under way to land');
}

test('safety copy round trip through the backend', { timeout: 240_000 }, async (t) => {
  const app = await openApp({ init: pageHooks });
  const { page } = app;
  const stateFile = join(app.home.data, 'state', 'state.json');
  const mine = [{ id: 'mine0001', name: 'My world', version: '1.21.4', playtime: 120 }];
  try {
    await t.test('with no copy yet, restore says so', async () => {
      await page.evaluate(() => go('settings'));
      await page.click('#stateRestore');
      await toasted(page, 'There is no saved copy yet');
    });

    await t.test('save now stores the page data without accounts', async () => {
      await page.evaluate((list) => {
        localStorage.setItem('qm.instances2', JSON.stringify(list));
        instances = list;
        localStorage.setItem('qm.notes', JSON.stringify('first notes'));
        localStorage.setItem('qm.accounts', JSON.stringify([{ id: 'acc00001', type: 'offline', name: 'Off' }]));
      }, mine);
      await page.click('#stateNow');
      await toasted(page, 'Safety copy saved');
      const copy = JSON.parse(readFileSync(stateFile, 'utf8'));
      assert.deepEqual(Object.keys(copy), ['v', 'at', 'data']);
      assert.equal(copy.v, 1);
      assert.equal(typeof copy.at, 'number');
      assert.equal(copy.data['qm.instances2'], JSON.stringify(mine));
      assert.equal(copy.data['qm.notes'], '"first notes"');
      assert.equal(typeof copy.data['qm.settings'], 'string');
      assert.equal('qm.accounts' in copy.data, false);
      assert.equal('qm.toasts' in copy.data, false);
      assert.equal(typeof (await page.evaluate(() => store.get('qm.stateSaved'))), 'number');
    });

    await t.test('losing the focus saves a changed copy', async () => {
      await autoSaves(page, true);
      await page.evaluate(() => localStorage.setItem('qm.notes', JSON.stringify('second notes')));
      // (Automatic saves start once the start-up offer of a copy has been decided.)
      await until(async () => {
        await page.evaluate(() => window.dispatchEvent(new Event('blur')));
        return readFileSync(stateFile, 'utf8').includes('second notes');
      }, 'the automatic save');
      await autoSaves(page, false);
    });

    await t.test('restore by hand puts the copy back and reloads; a job that ends before the restart stores nothing', async () => {
      await page.evaluate(() => {
        localStorage.setItem('qm.notes', JSON.stringify('changed since'));
        // The page's list changed since the copy: the job at the restart would store it again.
        instances = [{ ...instances[0], name: 'Changed since' }];
        persist();
      });
      await page.click('#stateRestore');
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.textContent('#confirmTitle'), 'Restore the saved copy?');
      assert.match(await page.textContent('#confirmText'), /^This replaces your current instances and settings with the copy from .+ \(1 instances\)\.$/);
      assert.equal(await page.textContent('#confirmOk'), 'Restore');
      await Promise.all([page.waitForEvent('load'), page.click('#confirmOk')]);
      await page.waitForSelector('body[data-ready]');
      const r = await page.evaluate(() => ({
        notes: store.get('qm.notes'),
        mine: store.get('qm.instances2').filter((i) => i.id === 'mine0001').map((i) => i.name),
        jobs: Number(sessionStorage.getItem('qmJobsAtRestart')),
      }));
      assert.deepEqual(r, { notes: 'second notes', mine: ['My world'], jobs: 1 });
    });

    await t.test('a page that starts empty offers the saved copy', async () => {
      // The page data is lost while the launcher is closed.
      await page.goto(app.host.url + 'assets/logo.svg');
      await page.evaluate(() => localStorage.clear());
      await app.load();
      await page.waitForSelector('#confirmModal:not([hidden])', { timeout: 30_000 });
      assert.equal(await page.textContent('#confirmTitle'), 'Restore your instances?');
      // One instance, or two once an automatic save has caught the built-in one start-up adds.
      assert.match(await page.textContent('#confirmText'), /^The launcher started empty, but a saved copy of your data exists\. .+ \([12] instances\)\.$/);
      await Promise.all([page.waitForEvent('load'), page.click('#confirmOk')]);
      await page.waitForSelector('body[data-ready]');
      // The restored list gets a fresh built-in instance in front of it at start.
      const restored = await page.evaluate(() => store.get('qm.instances2'));
      assert.equal(restored[0].official, 'master');
      // and creation stamps on the records that had none; load fills in the members they lack.
      assert.deepEqual(restored.slice(1).map((r, i) => Object.fromEntries(Object.keys(mine[i]).map((k) => [k, r[k]]))), mine);
      assert.equal(await page.evaluate(() => store.get('qm.accounts', 'none')), 'none');
    });

    await t.test('a restored copy brings back the player\'s own run settings whole', async () => {
      // This computer's values before the restore: the copy's values replace them.
      await page.evaluate(() => {
        store.set('qm.instances2', [{ id: 'here0001', name: 'Here', javaPath: '/usr/bin/java', args: '-Xss4m', preCmd: 'mine.sh' }]);
        instances = store.get('qm.instances2');
        S.java = '/opt/jdk/bin/java';
        S.jvm = '-XX:+UseZGC';
        applySettings();
      });
      const saved = [
        { id: 'here0001', name: 'Here, changed', javaPath: '/opt/jdk21/bin/java', args: '-XX:+UseG1GC', preCmd: 'backup.sh', postCmd: 'sync.sh' },
        { id: 'new00001', name: 'New', javaPath: '/opt/jdk17/bin/java', args: '-Xss2m', preCmd: 'start.sh', postCmd: 'done.sh', ram: 6 },
      ];
      const settings = { java: '/opt/jdk21/bin/java', jvm: '-XX:+UseShenandoahGC', compact: true };
      await autoSaves(page, false);
      writeFileSync(stateFile, JSON.stringify({ v: 1, at: Date.now(), data: { 'qm.instances2': JSON.stringify(saved), 'qm.settings': JSON.stringify(settings) } }));
      await page.evaluate(() => go('settings'));
      await page.click('#stateRestore');
      await page.waitForSelector('#confirmModal:not([hidden])');
      await Promise.all([page.waitForEvent('load'), page.click('#confirmOk')]);
      await page.waitForSelector('body[data-ready]');
      const r = await page.evaluate(() => ({ list: store.get('qm.instances2'), s: [S.java, S.jvm, S.compact] }));
      // Start-up puts a fresh built-in instance in front and stamps records that had no date.
      assert.equal(r.list[0].official, 'master');
      // (load fills in the members a record lacks: only what runs a program is compared)
      const runs = (x) => Object.fromEntries(['id', 'name', 'javaPath', 'args', 'preCmd', 'postCmd'].map((k) => [k, x[k]]));
      assert.deepEqual(r.list.slice(1).map(runs), saved.map(runs));
      assert.equal(r.list[2].ram, 6);
      assert.deepEqual(r.s, ['/opt/jdk21/bin/java', '-XX:+UseShenandoahGC', true]);
    });

    await t.test('a damaged copy is reported', async () => {
      await autoSaves(page, false);
      writeFileSync(stateFile, '{"v":1,');
      await page.evaluate(() => go('settings'));
      await page.click('#stateRestore');
      await toasted(page, 'The saved copy is damaged');
    });

    await t.test('a declined offer keeps the copy it offered until the player restores it or saves over it', async () => {
      const players = [{ id: 'kept0001', name: 'Kept world', version: '1.21.4', playtime: 300 }];
      const copyText = JSON.stringify({ v: 1, at: Date.now() - 86_400_000, data: { 'qm.instances2': JSON.stringify(players), 'qm.notes': '"old notes"' } });
      const named = () => page.evaluate(() => store.get('qm.instances2').filter((i) => !i.official).map((i) => i.name));
      // Automatic saves are asked for (the window loses the focus) and those under way land.
      const blurAndLand = async () => {
        await page.evaluate(() => window.dispatchEvent(new Event('blur')));
        await until(() => page.evaluate(() => window.__qmSaving === 0), 'the saves under way to land');
      };
      // The page data is lost while the launcher is closed; at the start the copy is offered and
      // declined with a click beside the dialog: automatic saves leave the copy as it was.
      const emptyStart = async () => {
        await page.goto(app.host.url + 'assets/logo.svg');
        await page.evaluate(() => localStorage.clear());
        writeFileSync(stateFile, copyText);
        await app.load();
        await page.waitForSelector('#confirmModal:not([hidden])', { timeout: 30_000 });
        assert.equal(await page.textContent('#confirmTitle'), 'Restore your instances?');
        await page.click('#confirmModal', { position: { x: 4, y: 4 } });
        await blurAndLand();
        assert.equal(readFileSync(stateFile, 'utf8'), copyText);
        await toasted(page, 'The saved copy is kept: Settings > Safety copy can restore it. Automatic copies wait until you save a new one there.');
      };

      await emptyStart();
      // A list of the player's own since, and a restart: still kept (and no offer, the list is not empty).
      await page.evaluate(() => {
        instances.push({ id: 'made0001', name: 'Made since', version: '1.21.4' });
        persist();
      });
      await app.reload();
      await until(() => page.evaluate(() => document.body.dataset.safetyOffer === 'done'), 'the start-up offer to be decided');
      assert.equal(await page.locator('#confirmModal').isHidden(), true);
      await blurAndLand();
      assert.equal(readFileSync(stateFile, 'utf8'), copyText);
      // Restore brings the declined copy back, and automatic saves go on from it.
      await page.evaluate(() => go('settings'));
      await page.click('#stateRestore');
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.match(await page.textContent('#confirmText'), / \(1 instances\)\.$/);
      await Promise.all([page.waitForEvent('load'), page.click('#confirmOk')]);
      await page.waitForSelector('body[data-ready]');
      assert.deepEqual(await named(), ['Kept world']);
      await page.evaluate(() => localStorage.setItem('qm.notes', JSON.stringify('after the restore')));
      await until(async () => {
        await blurAndLand();
        return readFileSync(stateFile, 'utf8').includes('after the restore');
      }, 'an automatic save');

      // Declined again: "Save a copy now" asks before it replaces the kept copy.
      await emptyStart();
      await page.evaluate(() => go('settings'));
      await page.click('#stateNow');
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.textContent('#confirmTitle'), 'Replace the kept copy?');
      await page.click('#confirmNo');
      await blurAndLand();
      assert.equal(readFileSync(stateFile, 'utf8'), copyText);
      await page.click('#stateNow');
      await page.waitForSelector('#confirmModal:not([hidden])');
      await page.click('#confirmOk');
      await toasted(page, 'Safety copy saved');
      assert.equal(readFileSync(stateFile, 'utf8').includes('Kept world'), false);
      await page.evaluate(() => localStorage.setItem('qm.notes', JSON.stringify('saved on purpose')));
      await until(async () => {
        await blurAndLand();
        return readFileSync(stateFile, 'utf8').includes('saved on purpose');
      }, 'an automatic save');
    });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

const code = (obj) => 'QMB1.' + Buffer.from(JSON.stringify(obj), 'utf8').toString('base64');
// Two 8 by 8 PNGs of one colour each, as skins; the second's checksums are wrong, so the viewer
// cannot decode it (a restored picture may be anything).
const RED = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAgAAAAIAQMAAAD+wSzIAAAABlBMVEX/AAD///9BHTQRAAAAC0lEQVQI12NgwAUAABAAAUHiMMIAAAAASUVORK5CYII=';
const BLUE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAgAAAAIAQMAAAD+wSzIAAAABlBMVEUAAP////+BdJIQAAAAC0lEQVQI12NgwAUAABAAAUHiMMIAAAAASUVORK5CYII=';

test('backup code', { timeout: 240_000 }, async (t) => {
  const app = await openApp();
  const { page } = app;
  const ms = { id: 'msacc001', type: 'microsoft', name: 'Minty', uuid: 'u1', accessToken: 'secret-token', refreshToken: 'secret-refresh' };
  try {
    await app.browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.host.url.replace(/\/$/, '') });
    await page.evaluate(({ red, ...msAcc }) => {
      store.set('qm.instances2', [{ id: 'inst0001', name: 'Ünïcode ✓', preCmd: 'backup.bat' }]);
      instances = store.get('qm.instances2');
      selectedId = 'inst0001';
      store.set('qm.selected2', 'inst0001');
      store.set('qm.servers', [{ id: 'hub00001', name: 'Hub', addr: 'hub.example' }]);
      store.set('qm.skin', { skin: red, model: 'slim', pose: 'run' });
      store.set('qm.accounts', [msAcc, { id: 'off00001', type: 'offline', name: 'Offy', uuid: 'u2' }]);
      S.username = 'Offy';
      S.java = '/usr/lib/jvm/here/bin/java';
      S.jvm = '-Xss2m';
      applySettings();
      go('settings');
      store.set('qm.account', 'off00001');
    }, { ...ms, red: RED });
    // The account list is read when the page loads; start-up may add the built-in instance, so the
    // list is put back as this test wants it afterwards.
    await app.reload();
    await page.evaluate(() => {
      store.set('qm.instances2', [{ id: 'inst0001', name: 'Ünïcode ✓', preCmd: 'backup.bat' }]);
      instances = store.get('qm.instances2');
      selectedId = 'inst0001';
      store.set('qm.selected2', 'inst0001');
      go('settings');
    });

    let copied;
    await t.test('copy backup puts a QMB1 code without tokens on the clipboard', async () => {
      await page.click('#backupBtn');
      await toasted(page, 'Backup copied - paste it somewhere safe');
      copied = await page.evaluate(() => navigator.clipboard.readText());
      assert.match(copied, /^QMB1\.[A-Za-z0-9+/]+=*$/);
      const body = JSON.parse(Buffer.from(copied.slice(5), 'base64').toString('utf8'));
      assert.deepEqual(Object.keys(body), ['v', 'instances', 'selected', 'settings', 'servers', 'skin', 'accounts']);
      assert.equal(body.v, 1);
      assert.equal(body.instances[0].name, 'Ünïcode ✓');
      assert.equal(body.selected, 'inst0001');
      assert.equal(body.settings.username, 'Offy');
      assert.deepEqual(body.servers, [{ id: 'hub00001', name: 'Hub', addr: 'hub.example' }]);
      assert.deepEqual([body.skin.skin, body.skin.model, body.skin.pose], [RED, 'slim', 'run']);
      assert.deepEqual(body.accounts, [{ id: 'off00001', type: 'offline', name: 'Offy', uuid: 'u2' }]);
      assert.equal(JSON.stringify(body).includes('secret'), false);
    });

    const openImport = async (text) => {
      await page.evaluate(() => go('settings'));
      await page.click('#restoreBtn');
      await page.waitForSelector('#importModal:not([hidden])');
      await page.fill('#importText', text);
      await page.click('#importGo');
    };

    await t.test('bad codes show the error line and change nothing', async () => {
      for (const bad of ['QMB1.@@not base64@@', 'QMB1.' + Buffer.from([0xff, 0xfe]).toString('base64'), code({ instances: 3 }), code({ v: 1 }), 'QMB1.']) {
        await openImport('  ' + bad + '  ');
        assert.equal(await page.textContent('#importErr'), 'That is not a valid backup code', bad);
        assert.equal(await page.locator('#importModal').isVisible(), true);
        assert.equal(await page.locator('#confirmModal').isHidden(), true);
        await page.click('#importCancel');
      }
      // A share code goes to the share-code import, which has its own message.
      await openImport('QM1.someShareCode');
      assert.equal(await page.textContent('#importErr'), 'That is not a valid Quillmora share code');
      await page.click('#importCancel');
      assert.equal((await page.evaluate(() => store.get('qm.instances2')))[0].id, 'inst0001');
    });

    await t.test('declining keeps the dialog open and the data as it was', async () => {
      await openImport(code({ v: 1, instances: [] }));
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.textContent('#confirmTitle'), 'Restore this backup?');
      await page.click('#confirmNo');
      assert.equal(await page.locator('#importModal').isVisible(), true);
      assert.equal((await page.evaluate(() => store.get('qm.instances2'))).length, 1);
      await page.click('#importCancel');
    });

    await t.test('restoring a code replaces instances, settings, servers, skin and offline accounts', async () => {
      const incoming = {
        v: 1,
        instances: [
          { id: 'new00001', name: '\u202eFrom code\u0000', preCmd: 'format c:', postCmd: 'rm -rf /', javaPath: '/tmp/evil', args: '-XX:OnOutOfMemoryError=evil' },
          { id: 'new00002', name: 'Second' },
        ],
        selected: 'new00002',
        settings: { zoom: 999, compact: true, startPage: 'nowhere', extraKey: 'kept', java: '/tmp/evil', jvm: '-javaagent:/tmp/evil.jar', pnBadgeText: 'B'.repeat(300) },
        // Only records the Add dialog would take come back.
        servers: [
          { id: 'oth00001', name: '\u202edeman\u0000', addr: ' Other.Example ' },
          { id: 'evil0001', name: 'Evil', addr: '-evil' },
          { id: 'long0001', name: 'Long', addr: 'a'.repeat(5000) + '.com' },
          { id: 'port0001', name: 'Port', addr: 'ok2.invalid:99999' },
          { id: 'dots0001', name: 'Dots', addr: '...' },
          { id: 'oth00002', name: 'Twice', addr: 'other.example' },
          { name: 'Old shape', ip: 'old.example' },
        ],
        skin: { skin: BLUE, model: 'slim', pose: 'fly', cape: 'https://cape.example/x.png' },
        // The account in use (off00001) is not among them.
        accounts: [{ id: 'off00002', type: 'offline', name: 'Newbie', accessToken: 'smuggled' }, { id: 'x', type: 'microsoft', name: 'Fake' },
          { id: 'off00003', type: 'offline', name: 'no spaces allowed' }],
      };
      await openImport(code(incoming));
      await page.waitForSelector('#confirmModal:not([hidden])');
      await page.click('#confirmOk');
      await toasted(page, 'Backup restored');
      const r = await page.evaluate(() => ({
        dialog: $('#importModal').hidden,
        instances: store.get('qm.instances2').map(({ id, name }) => ({ id, name })),
        // A code is someone else's data: it never sets what program runs or its arguments.
        runs: store.get('qm.instances2').map((i) => [i.javaPath, i.args, i.preCmd, i.postCmd].filter(Boolean)),
        selected: store.get('qm.selected2'),
        settings: [S.zoom, S.compact, S.startPage, S.extraKey, S.username, store.get('qm.settings').zoom, S.java, S.jvm],
        servers: store.get('qm.servers'),
        skin: [store.get('qm.skin').skin, store.get('qm.skin').model, store.get('qm.skin').pose, store.get('qm.skin').cape],
        accounts: store.get('qm.accounts'),
        active: [store.get('qm.account'), activeAcc],
        compactBody: document.body.classList.contains('compact'),
      }));
      assert.deepEqual(r, {
        dialog: true,
        instances: [{ id: 'new00001', name: 'From code' }, { id: 'new00002', name: 'Second' }],
        runs: [[], []],
        selected: 'new00002',
        // The name follows the account in use.
        settings: [200, true, 'play', 'kept', 'Minty', 200, '/usr/lib/jvm/here/bin/java', '-Xss2m'],
        servers: [{ id: 'oth00001', name: 'deman', addr: 'other.example' }],
        skin: [BLUE, 'slim', 'fly', null],
        // Page storage keeps no tokens: the Microsoft entry is kept without them.
        accounts: [{ id: ms.id, type: ms.type, name: ms.name, uuid: ms.uuid, expires: 0 }, { id: 'off00002', type: 'offline', name: 'Newbie' }],
        // The account in use went with the old offline list: the first listed one is used now.
        active: [ms.id, ms.id],
        compactBody: true,
      });
    });

    await t.test('every page reads the restored records at once', async () => {
      const r = await page.evaluate(() => {
        go('accounts');
        const inUse = $$('#accList .acc-row.on b').map((b) => b.textContent);
        go('servers');
        const rows = $$('#srvList .srv-row .srv-name').map((n) => n.textContent);
        // The Mods page installs into the restored selection.
        const target = modTargetId;
        // The owner badge keeps its 16 characters.
        const badge = S.pnBadgeText.length;
        // A pose chosen after the restore keeps the restored skin.
        go('play');
        $('#playerPanel [data-pose="wave"]').click();
        const skin = store.get('qm.skin');
        return { inUse, rows, target, badge, skin: [skin.skin === skinCfg.skin, skin.model, skin.pose] };
      });
      assert.deepEqual(r, { inUse: ['Minty'], rows: ['deman'], target: 'new00002', badge: 16, skin: [true, 'slim', 'wave'] });
      assert.equal(await page.evaluate(() => store.get('qm.skin').skin), BLUE);
      // Join takes the restored address; a shortcut lists the restored server under its name.
      const entries = await page.evaluate(() => qmPalBuild().filter((e) => e.label.startsWith('Join ')).map((e) => [e.label, e.hint]));
      assert.deepEqual(entries, [['Join deman', 'other.example']]);
    });

    await t.test('a code without offline accounts leaves the accounts alone', async () => {
      const before = await page.evaluate(() => localStorage.getItem('qm.accounts'));
      await openImport(code({ v: 1, instances: [], accounts: [] }));
      await page.waitForSelector('#confirmModal:not([hidden])');
      await page.click('#confirmOk');
      await until(() => page.evaluate(() => $('#importModal').hidden), 'the dialog to close');
      assert.equal(await page.evaluate(() => localStorage.getItem('qm.accounts')), before);
      assert.deepEqual(await page.evaluate(() => store.get('qm.instances2')), []);
    });

    await t.test('the copied code restores what was copied', async () => {
      await openImport(copied);
      await page.waitForSelector('#confirmModal:not([hidden])');
      await page.click('#confirmOk');
      await until(() => page.evaluate(() => $('#importModal').hidden), 'the dialog to close');
      const r = await page.evaluate(() => [store.get('qm.instances2').map(({ id, name }) => ({ id, name })), S.username,
        store.get('qm.servers'), [store.get('qm.skin').skin, skinCfg.model]]);
      // Minty, still listed, stays the account in use.
      assert.deepEqual(r, [[{ id: 'inst0001', name: 'Ünïcode ✓' }], 'Minty', [{ id: 'hub00001', name: 'Hub', addr: 'hub.example' }], [RED, 'slim']]);
    });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
