// The Servers page against three fake game servers (small TCP servers speaking the status
// exchange) and the real ping: their status, MOTD, icon and latency, the order choices, the
// Add server dialog, an offline server, and Join, which starts the test game with the server's
// address. Screenshots for review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';

import { clipboardCopies, fakeClipboard, quietStart, toasted, until } from './app.mjs';
import { buildDir, launchChromium, loopbackOnly, startMirror, startTestHost, tempHome } from './support.mjs';

// The shortcuts are this system's launchers, made in the temporary home's desktop folder.
delete process.env.QM_POWERSHELL;
delete process.env.XDG_DESKTOP_DIR;

const shots = join(buildDir, 'screenshots');

function varint(n) {
  const out = [];
  do {
    let b = n & 0x7f;
    n >>>= 7;
    if (n !== 0) b |= 0x80;
    out.push(b);
  } while (n !== 0);
  return Buffer.from(out);
}

// A game server answering every status request with `status` after `delayMs` (a text is sent as
// it is, anything else as JSON); it notes each handshake's host and port. It listens on `host`
// (an IPv4 or IPv6 loopback address).
async function fakeGameServer(status, delayMs, host = '127.0.0.1') {
  const handshakes = [];
  const server = createServer((sock) => {
    let buf = Buffer.alloc(0);
    const frames = [];
    sock.on('error', () => {});
    sock.on('data', (chunk) => {
      buf = Buffer.concat([buf, chunk]);
      for (;;) {
        let len = 0;
        let i = 0;
        for (; i < 5 && i < buf.length; i++) {
          len |= (buf[i] & 0x7f) << (7 * i);
          if (!(buf[i] & 0x80)) break;
        }
        if (i >= buf.length || buf.length < i + 1 + len) break;
        frames.push(buf.subarray(i + 1, i + 1 + len));
        buf = buf.subarray(i + 1 + len);
      }
      if (frames.length === 2 && !sock.answered) {
        sock.answered = true;
        const hs = frames[0];
        // id 0, protocol FF 05, host length (one byte here), host, port
        const hostLen = hs[3];
        handshakes.push({ host: hs.subarray(4, 4 + hostLen).toString(), port: hs.readUInt16BE(4 + hostLen) });
        const text = Buffer.from(typeof status === 'string' ? status : JSON.stringify(status));
        const body = Buffer.concat([Buffer.from([0]), varint(text.length), text]);
        setTimeout(() => sock.end(Buffer.concat([varint(body.length), body])), delayMs);
      }
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, host, resolve);
  });
  const port = server.address().port;
  const addr = (host.includes(':') ? '[' + host + ']' : host) + ':' + port;
  return { addr, port, handshakes, close: () => server.close() };
}

// An 8 by 8 PNG of one colour.
const PNG = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAgAAAAIAQMAAAD+wSzIAAAABlBMVEX/AAD///9BHTQRAAAAC0lEQVQI12NgwAUAABAAAUHiMMIAAAAASUVORK5CYII=';

test('servers', { timeout: 600_000 }, async (t) => {
  const home = tempHome();
  const mirror = await startMirror(join(home.dir, 'mirror'));
  // The resolver at a closed port: an address without a port never leaves the machine.
  writeFileSync(mirror.endpoints, JSON.stringify({ ...JSON.parse(readFileSync(mirror.endpoints, 'utf8')), dohResolver: 'http://127.0.0.1:9' }));
  home.env.QM_ENDPOINTS = mirror.endpoints;
  const alpha = await fakeGameServer({
    version: { name: '1.21.4', protocol: 769 },
    players: { max: 100, online: 12 },
    description: { text: '\u00a7aWelcome to ', extra: [{ text: '\u00a7lAlpha', extra: ['\u00a7r! ', { text: 'Line two\n   second' }] }] },
    favicon: PNG,
  }, 0);
  const bravo = await fakeGameServer({
    version: { name: '\u00a7cPaper 1.21.4\u0000\u202e' },
    players: { max: 50, online: 40 },
    description: '<img src=x onerror="window.__xss=1">\u00a7kmagic\u202e\u0000',
    favicon: 'javascript:window.__xss=2',
  }, 300);
  const charlie = await fakeGameServer({ players: { online: '7', max: '60' }, description: 'A\u00a7Zb\n\n  c  ' }, 150);
  const closed = await fakeGameServer({}, 0);
  closed.close();
  const garbled = await fakeGameServer('{"players": {"online": 3', 0);
  // Answers that are JSON but no server status: no object, or counts no server can have.
  const badStatuses = ['["array"]', '"text"', 'null', '42'];
  const bads = await Promise.all(badStatuses.map((text) => fakeGameServer(text, 0)));
  // Counts that no server can have are coerced: the server answered and stays joinable.
  const oddCounts = [
    ['{"players": {"online": 1e308, "max": -5}}', '2147483647 / 0 players'],
    ['{"players": {"online": 1, "max": 1e30}}', '1 / 2147483647 players'],
    ['{"players": {"online": "many"}}', '0 / 0 players'],
    ['{"players": {"online": -1, "max": "20"}}', '0 / 20 players'],
    ['{"players": {"online": 2147483648, "max": 10}}', '2147483647 / 10 players'],
  ];
  const odds = await Promise.all(oddCounts.map(([text]) => fakeGameServer(text, 0)));

  const host = await startTestHost(home);
  const browser = await launchChromium(home);
  const page = await browser.newPage();
  await quietStart(page);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  mkdirSync(shots, { recursive: true });
  const java = realpathSync(execFileSync('sh', ['-c', 'command -v java']).toString().trim());
  const rows = () => page.$$eval('#srvList .srv-row', (rs) => rs.map((r) => ({
    name: r.querySelector('.srv-name').textContent,
    meta: r.querySelector('.srv-meta').textContent,
    motd: r.querySelector('.srv-motd').textContent,
    pill: r.querySelector('.srv-pill').textContent,
    tip: r.querySelector('.srv-pill').title,
    icon: r.querySelector('.srv-ico').getAttribute('src').slice(0, 22),
    buttons: [...r.querySelectorAll('.srv-acts button')].map((b) => b.textContent),
  })));
  const names = async () => (await rows()).map((r) => r.name);
  const sortBy = async (v) => {
    await page.selectOption('#srvSort', v);
    return names();
  };
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.goto(host.url);
    await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
    await page.evaluate(({ java, a, b }) => {
      instances = [{ id: 'joiner01', name: 'Joiner', version: '1.21.2', loader: 'Vanilla', ram: 0.5, args: '', hue: 130, mods: [],
        pending: [], last: null, created: Date.now() }];
      selectedId = 'joiner01';
      S.java = java;
      S.closeOnPlay = false;
      applySettings();
      persist();
      render();
      store.set('qm.servers', [{ id: 'aaaa0001', name: 'Alpha Craft', addr: a }, { id: 'bbbb0002', name: 'Bravo', addr: b }]);
      qmLoadServers();
      go('servers');
    }, { java, a: alpha.addr, b: bravo.addr });

    await t.test('the Add server dialog checks the address and adds the third server', async () => {
      await page.click('#srvAdd');
      await page.waitForSelector('#srvModal:not([hidden])');
      await page.fill('#srvAddr', 'just a word');
      await page.click('#srvOk');
      assert.equal(await page.textContent('#srvErr'), 'Enter an address like play.example.com or 1.2.3.4:25565');
      await page.fill('#srvAddr', '  ' + alpha.addr + ' ');
      await page.press('#srvAddr', 'Enter');
      assert.equal(await page.textContent('#srvErr'), 'This server is already in your list');
      // The one address rule (Join, Shortcut and the launch take the same): never stored.
      for (const addr of ['-evil.invalid', '-x:25565', 'a'.repeat(124) + '.com', 'b'.repeat(97) + '.com', 'ok2.invalid:99999',
        'x.invalid:0', 'x.invalid:65536', '.', '...', '-.-', 'a.b:1:2', '_.net', 'a..b.net', '.a.net', 'play..net:25565']) {
        await page.fill('#srvAddr', addr);
        await page.click('#srvOk');
        assert.equal(await page.textContent('#srvErr'), 'Enter an address like play.example.com or 1.2.3.4:25565', addr);
        assert.equal(await page.isVisible('#srvModal'), true);
      }
      await page.screenshot({ path: join(shots, 'servers-add.png') });
      // A typed name keeps no control or direction characters.
      await page.fill('#srvName', '\u202eCharlie\u0000');
      await page.fill('#srvAddr', charlie.addr);
      await page.press('#srvAddr', 'Enter');
      assert.equal(await page.isHidden('#srvModal'), true);
      const stored = await page.evaluate(() => store.get('qm.servers', []));
      assert.deepEqual(stored.map((s) => [s.name, s.addr]), [['Alpha Craft', alpha.addr], ['Bravo', bravo.addr], ['Charlie', charlie.addr]]);
      assert.match(stored[2].id, /^[0-9a-z]{8}$/);
    });

    await t.test('every server shows its players, MOTD, version, icon and latency as text', async () => {
      await until(async () => (await rows()).every((r) => r.pill.endsWith(' ms')), 'three servers online');
      const [a, b, c] = await rows();
      assert.equal(a.name, 'Alpha Craft');
      assert.equal(a.meta, alpha.addr + ' \u00b7 1.21.4');
      assert.equal(a.motd, 'Welcome to Alpha! Line two  \u00b7  second');
      assert.match(a.pill, /^12 \/ 100 players \u00b7 \d+ ms$/);
      assert.equal(a.icon, 'data:image/png;base64,');
      assert.deepEqual(a.buttons, ['Join', 'Shortcut', 'Copy IP', 'Edit', 'Remove']);
      // Outside text without control or direction characters; each reads in its own direction.
      assert.equal(b.motd, '<img src=x onerror="window.__xss=1">magic');
      assert.deepEqual(await page.$eval('#srvList .srv-row[data-id="bbbb0002"]', (r) =>
        [r.querySelector('.srv-name').dir, r.querySelector('.srv-motd').dir, r.querySelector('.srv-ver bdi').textContent]), ['auto', 'auto', 'Paper 1.21.4']);
      assert.equal(b.meta, bravo.addr + ' \u00b7 Paper 1.21.4');
      assert.match(b.pill, /^40 \/ 50 players \u00b7 \d+ ms$/);
      assert.equal(b.icon, 'data:image/svg+xml,%3C');
      assert.equal(c.motd, 'A\u00a7Zb  \u00b7  c');
      assert.equal(c.meta, charlie.addr);
      assert.match(c.pill, /^7 \/ 60 players \u00b7 \d+ ms$/);
      assert.equal(await page.evaluate(() => window.__xss), undefined);
      assert.equal(await page.$('#srvList img[src^="x"]'), null);
      // The handshake carries the address as typed and the port connected to.
      assert.deepEqual(alpha.handshakes.at(-1), { host: '127.0.0.1', port: alpha.port });
    });

    await t.test('Copy IP copies the address, and says so when the clipboard refuses it', async () => {
      await fakeClipboard(page);
      await page.click('#srvList .srv-row[data-id="bbbb0002"] button[data-act="copy"]');
      await toasted(page, 'Copied ' + bravo.addr);
      assert.deepEqual(await clipboardCopies(page), [bravo.addr]);
      await fakeClipboard(page, { fail: true });
      await page.click('#srvList .srv-row[data-id="bbbb0002"] button[data-act="copy"]');
      await toasted(page, 'Could not copy');
    });

    await t.test('the list sorts by name, players and ping without changing the stored order', async () => {
      assert.deepEqual(await sortBy('players'), ['Bravo', 'Alpha Craft', 'Charlie']);
      // By the latency each row shows: the fakes answer after 0, 150 and 300 ms, but on a busy
      // machine the measured times need not keep that order.
      await sortBy('ping');
      const pings = (await rows()).map((r) => [r.name, Number(/(\d+) ms$/.exec(r.pill)[1])]);
      assert.deepEqual(pings.map(([n]) => n).sort(), ['Alpha Craft', 'Bravo', 'Charlie']);
      assert.deepEqual(pings.map(([, ms]) => ms), pings.map(([, ms]) => ms).sort((a, b) => a - b), JSON.stringify(pings));
      assert.deepEqual(await sortBy('name'), ['Alpha Craft', 'Bravo', 'Charlie']);
      assert.deepEqual(await sortBy('added'), ['Alpha Craft', 'Bravo', 'Charlie']);
      assert.equal(await page.evaluate(() => store.get('qm.settings', {}).srvSort), 'added');
      const stored = await page.evaluate(() => store.get('qm.servers', []).map((s) => s.name));
      assert.deepEqual(stored, ['Alpha Craft', 'Bravo', 'Charlie']);
    });

    await t.test('an offline server shows why, and Remove takes it out at once', async () => {
      // The list in the order added, whatever sort the test before left.
      await page.selectOption('#srvSort', 'added');
      await page.click('#srvAdd');
      await page.fill('#srvName', '');
      await page.fill('#srvAddr', closed.addr);
      await page.click('#srvOk');
      await until(async () => (await rows()).some((r) => r.pill === 'Offline'), 'offline row');
      const off = (await rows()).find((r) => r.pill === 'Offline');
      assert.equal(off.name, closed.addr);
      assert.equal(off.motd, 'Could not connect - server may be offline');
      assert.equal(off.tip, 'Could not connect - server may be offline');
      assert.deepEqual(off.buttons, ['Shortcut', 'Copy IP', 'Edit', 'Remove']);
      await page.click(`#srvList .srv-row:last-child button[data-act="remove"]`);
      assert.deepEqual(await names(), ['Alpha Craft', 'Bravo', 'Charlie']);
      assert.equal(await page.evaluate(() => store.get('qm.servers', []).length), 3);
      // A status that is not JSON: the backend's text for a garbled answer, not the reader's error.
      await page.click('#srvAdd');
      await page.fill('#srvName', 'Garbled');
      await page.fill('#srvAddr', garbled.addr);
      await page.click('#srvOk');
      await until(async () => (await rows()).some((r) => r.name === 'Garbled' && r.pill === 'Offline'), 'garbled row');
      const bad = (await rows()).find((r) => r.name === 'Garbled');
      assert.deepEqual([bad.motd, bad.tip], ['Bad response from server', 'Bad response from server']);
      await page.click(`#srvList .srv-row:last-child button[data-act="remove"]`);
      assert.deepEqual(await names(), ['Alpha Craft', 'Bravo', 'Charlie']);
      // JSON that is no status is a bad answer too.
      // Adds a server, waits for its answer and gives its row; `check` looks at it before it is removed.
      const answered = async (name, addr, check) => {
        await page.click('#srvAdd');
        await page.fill('#srvName', name);
        await page.fill('#srvAddr', addr);
        await page.click('#srvOk');
        await until(async () => (await rows()).some((r) => r.name === name && (r.pill === 'Offline' || r.pill.endsWith(' ms'))), name);
        check((await rows()).find((r) => r.name === name));
        await page.click(`#srvList .srv-row:last-child button[data-act="remove"]`);
      };
      for (const [i, s] of bads.entries()) {
        await answered('Bad ' + i, s.addr, (row) =>
          assert.deepEqual([row.pill, row.motd], ['Offline', 'Bad response from server'], badStatuses[i]));
      }
      assert.deepEqual(await names(), ['Alpha Craft', 'Bravo', 'Charlie']);
      for (const [i, s] of odds.entries()) {
        await answered('Odd ' + i, s.addr, (row) => {
          assert.ok(row.pill.startsWith(oddCounts[i][1] + ' \u00b7 '), oddCounts[i][0] + ': ' + row.pill);
          assert.ok(row.buttons.includes('Join'), oddCounts[i][0]);
        });
      }
      assert.deepEqual(await names(), ['Alpha Craft', 'Bravo', 'Charlie']);
    });

    await t.test('an IPv6 server is pinged on its address and can be joined', async (tt) => {
      const six = await fakeGameServer({ players: { online: 2, max: 8 }, description: 'Over IPv6' }, 0, '::1').catch(() => null);
      if (!six) {
        tt.skip('this machine has no IPv6 loopback address (::1)');
        return;
      }
      try {
        await page.click('#srvAdd');
        await page.fill('#srvName', 'Six');
        await page.fill('#srvAddr', six.addr);
        await page.click('#srvOk');
        await until(async () => (await rows()).some((r) => r.name === 'Six' && (r.pill === 'Offline' || r.pill.endsWith(' ms'))), 'the IPv6 row');
        const row = (await rows()).find((r) => r.name === 'Six');
        assert.equal(row.meta, six.addr);
        assert.equal(row.motd, 'Over IPv6');
        assert.match(row.pill, /^2 \/ 8 players \u00b7 \d+ ms$/);
        assert.deepEqual(row.buttons, ['Join', 'Shortcut', 'Copy IP', 'Edit', 'Remove']);
        // The handshake names the address without brackets, and the port connected to.
        assert.deepEqual(six.handshakes.at(-1), { host: '::1', port: six.port });
        await page.screenshot({ path: join(shots, 'servers-ipv6.png') });
        // Shortcut: the dialog takes the server as the list has it, with its port, and the
        // launcher made joins it.
        await page.click('#srvList .srv-row:last-child button[data-act="shortcut"]');
        await page.waitForSelector('#scModal:not([hidden])');
        assert.equal(await page.inputValue('#scServer'), six.addr);
        await page.fill('#scName', 'Six');
        await page.click('#scCreate');
        await page.waitForSelector('#sheet:not([hidden])');
        assert.equal(await page.textContent('#sheet .sheet-title'), 'Shortcut created');
        assert.equal(await page.textContent('#scAddrErr'), '');
        const launcher = readFileSync(join(home.env.USERPROFILE, 'Desktop', 'Six.desktop'), 'utf8');
        assert.ok(launcher.includes(' --launch joiner01 --join ' + six.addr + '\n'), launcher);
        await page.click('#sheet .actions .btn.primary');
      } finally {
        // Out of the list again whatever happened, for the tests after this one.
        await page.click('#srvList .srv-row:last-child button[data-act="remove"]');
        six.close();
      }
      assert.deepEqual(await names(), ['Alpha Craft', 'Bravo', 'Charlie']);
    });

    await t.test('the palette refreshes every server', async () => {
      const entry = await page.evaluate(() => window.__palExtra().find((e) => e.label === 'Refresh all servers') ? 1 : 0);
      assert.equal(entry, 1);
      const before = alpha.handshakes.length;
      await page.evaluate(() => window.__palExtra().find((e) => e.label === 'Refresh all servers').run());
      await toasted(page, 'Checking all servers...');
      await until(() => alpha.handshakes.length > before, 'another ping');
    });

    await t.test('Join starts the selected instance with the server address', async () => {
      await page.click('#srvList .srv-row[data-id="bbbb0002"] button[data-act="join"]');
      assert.equal(await page.evaluate(() => page), 'play');
      const log = join(home.data, 'instances', 'joiner01', 'logs', 'launcher.log');
      await until(() => existsSync(log) && readFileSync(log, 'utf8').includes('--server'), 'the launch log', 180_000);
      const header = readFileSync(log, 'utf8').split('\n')[0];
      assert.ok(header.includes(' --server 127.0.0.1 --port ' + bravo.port), header);
      await until(() => page.evaluate(() => !launching && !running.size), 'the test game to end', 120_000);
      const hist = await page.evaluate(() => store.get('qm.serverHist', {}));
      assert.deepEqual(Object.keys(hist), [bravo.addr]);
      await page.evaluate(() => go('servers'));
      assert.deepEqual(await sortBy('recent'), ['Bravo', 'Alpha Craft', 'Charlie']);
      await until(async () => (await rows()).every((r) => r.pill.endsWith(' ms')), 'three servers online');
      assert.equal((await rows())[0].meta, bravo.addr + ' \u00b7 Paper 1.21.4 \u00b7 joined Just now');
      await page.screenshot({ path: join(shots, 'servers.png') });
    });

    assert.deepEqual(errors, []);
  } finally {
    await browser.close().catch(() => {});
    host.child.kill();
    mirror.child.stdin.end();
    mirror.child.kill();
    for (const s of [alpha, bravo, charlie, garbled, ...bads, ...odds]) s.close();
    home.remove();
    loopbackOnly(browser);
  }
});
