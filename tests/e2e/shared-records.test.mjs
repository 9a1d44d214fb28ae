// The records several blocks share, each written through the page that owns it and read through
// every page that shows or uses it: a saved server (the Servers page) in the shortcut dialog, the
// Servers row's Shortcut, the palette, the launch presets and the backup code.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { openApp, toasted } from './app.mjs';

test('a server saved on the Servers page is the one every other block reads', { timeout: 240_000 }, async (t) => {
  const app = await openApp();
  const { page } = app;
  try {
    await app.browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.host.url.replace(/\/$/, '') });
    await page.evaluate(() => go('servers'));
    // Ports nothing listens on, at loopback addresses: the pings fail at once and stay on this machine.
    for (const [name, addr] of [['\u202eHub\u0000', ' 127.0.0.1:9 '], ['Lobby', '127.0.0.2:9']]) {
      await page.click('#srvAdd');
      await page.waitForSelector('#srvModal:not([hidden])');
      await page.fill('#srvName', name);
      await page.fill('#srvAddr', addr);
      await page.click('#srvOk');
      assert.equal(await page.isHidden('#srvModal'), true);
    }
    const saved = await page.evaluate(() => store.get('qm.servers').map(({ name, addr }) => [name, addr]));
    assert.deepEqual(saved, [['Hub', '127.0.0.1:9'], ['Lobby', '127.0.0.2:9']]);

    await t.test('the shortcut dialog lists every saved server under its name', async () => {
      const options = await page.evaluate(() => {
        openShortcutModal(current());
        return $$('#scServer option').map((o) => [o.value, o.textContent]);
      });
      assert.deepEqual(options, [
        ['', 'No server - just open the game'],
        ['127.0.0.1:9', 'Hub (127.0.0.1:9)'],
        ['127.0.0.2:9', 'Lobby (127.0.0.2:9)'],
        ['__typed', 'Type an address...'],
      ]);
      await page.click('#scClose');
    });

    await t.test("a Servers row's Shortcut picks that server and names the shortcut after it", async () => {
      await page.click('#srvList .srv-row:nth-child(2) button[data-act="shortcut"]');
      await page.waitForSelector('#scModal:not([hidden])');
      const inst = await page.evaluate(() => current().name);
      assert.equal(await page.inputValue('#scServer'), '127.0.0.2:9');
      assert.equal(await page.isHidden('#scAddrRow'), true);
      assert.equal(await page.inputValue('#scName'), (inst + ' - Lobby').slice(0, 40));
      await page.click('#scClose');
    });

    await t.test('the palette joins each saved server by its address', async () => {
      const entries = await page.evaluate(() => qmPalBuild().filter((e) => e.label.startsWith('Join ')).map((e) => [e.label, e.hint]));
      assert.deepEqual(entries, [['Join Hub', '127.0.0.1:9'], ['Join Lobby', '127.0.0.2:9']]);
    });

    await t.test('the launch presets offer every saved server', async () => {
      const options = await page.evaluate(() => {
        qmManagePresets();
        return $$('#presetServer option').map((o) => [o.value, o.textContent]);
      });
      assert.deepEqual(options, [['', 'No server'], ['127.0.0.1:9', 'Hub (127.0.0.1:9)'], ['127.0.0.2:9', 'Lobby (127.0.0.2:9)']]);
      await page.evaluate(() => ($('#sheet').hidden = true));
    });

    await t.test('the backup code carries the records as the Servers page keeps them', async () => {
      await page.evaluate(() => go('settings'));
      await page.click('#backupBtn');
      await toasted(page, 'Backup copied - paste it somewhere safe');
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      const body = JSON.parse(Buffer.from(copied.slice(5), 'base64').toString('utf8'));
      assert.deepEqual(body.servers, await page.evaluate(() => store.get('qm.servers')));
    });
    await t.test('Join hands the game only an address the same rule takes', async () => {
      const before = await page.evaluate(() => [store.get('qm.lastServer', null), store.get('qm.serverHist', {})]);
      for (const addr of ['ok2.invalid:99999', '-evil.net', '...', 'x.invalid:0', 'a'.repeat(5000) + '.com', '-x', ':0', ':65536',
        'a._', 'a..b.net', '.a.net', 'a'.repeat(97) + '.com']) {
        await page.evaluate((a) => startGame(current(), a), addr);
        await toasted(page, 'Invalid server address');
        assert.equal(await page.evaluate(() => launching), null, addr);
      }
      // A refused address is kept neither as the last server nor in the history.
      assert.deepEqual(await page.evaluate(() => [store.get('qm.lastServer', null), store.get('qm.serverHist', {})]), before);
      assert.deepEqual(await page.evaluate(() => qmPalBuild().map((e) => e.label).filter((l) => /^(Rejoin last|Join recent) server/.test(l))), []);
    });

    await t.test('the address rule and its stored form are the backend\'s, row for row', async () => {
      const rows = JSON.parse(readFileSync(new URL('../support/server_addresses.json', import.meta.url), 'utf8')).rows;
      const seen = await page.evaluate((rows) => rows.map(([a]) => [qmServerAddressOk(a), qmServerStored(a)]), rows);
      rows.forEach(([address, stored], i) => {
        assert.deepEqual(seen[i], [stored !== null, stored === null ? '' : stored], JSON.stringify(address));
      });
      // Typed with blanks around it, an address is kept in its stored form.
      assert.equal(await page.evaluate(() => qmServerAddress('  A.Invalid.:00001 ')), 'a.invalid:1');
    });

    await t.test('the last server and the history are read in the form the Servers page keeps', async () => {
      // Older or restored data: refused addresses are not offered, and addresses show trimmed and lower-cased.
      const offered = await page.evaluate(() => {
        store.set('qm.lastServer', '-x');
        store.set('qm.serverHist', { '-x': 5000, ' Play.One.NET ': 4000, 'play.one.net': 3000, 'a..b.net': 2000, 'Two.NET:25565': 1000 });
        return qmPalBuild().map((e) => e.label).filter((l) => /^(Rejoin last|Join recent) server/.test(l));
      });
      assert.deepEqual(offered, ['Join recent server: play.one.net', 'Join recent server: two.net:25565']);
      assert.equal(await page.evaluate(() => qmJoinedAddress('  MC.Example.NET:25565 ')), 'mc.example.net:25565');
    });

    await t.test('a server name of only invisible characters shows the address', async () => {
      const names = await page.evaluate(() => {
        qmRestoreServers([{ id: 'zw000001', name: '\u200b\ufeff\u200b', addr: 'zero.width.net' }]);
        return [qmServerList().find((s) => s.id === 'zw000001')?.name, qmCleanName('\ufeffHub\u200b', 32), qmNetText('\u200b\ufeff')];
      });
      assert.deepEqual(names, ['zero.width.net', 'Hub', '']);
    });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
