// What leaves the launcher for support (the diagnostics, the error report, the bug report and
// ui.log) carries no secret: neither a token written into an instance's name or an error nor a
// token the launcher holds, in whatever form it stands there.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { clipboardCopies, fakeClipboard, openApp, toasted, until } from './app.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');
const HELD = JSON.parse(readFileSync(new URL('../support/token_shapes.json', import.meta.url), 'utf8')).held;
const ID = 'supp0001';
// Tokens of shapes no rule knows, which only the launcher's holding them gives away.
const ACCESS = 'Acc/ess+Held~88zzQ';
const NET = 'net-Held.Tok~5309xQ';
// Tokens that only their keys give away.
const NAME_TOKEN = 'nameSecret31';
const ERR_TOKEN = 'errSecret51';

test('copies for support and ui.log hide every secret', { timeout: 180_000 }, async (t) => {
  const app = await openApp();
  const { page } = app;
  mkdirSync(shots, { recursive: true });
  // The last copy, once the click's masking has come back from the backend.
  const lastCopy = async (count) => {
    await until(async () => (await clipboardCopies(page)).length >= count, 'a copy');
    return (await clipboardCopies(page)).at(-1);
  };
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    // The launcher holds an account's tokens and the network's, stored as the pages store them.
    await page.evaluate(async ([access, refresh, net]) => {
      await invoke('save_account_tokens', { tokens: { acc1: { access, refresh } } });
      await invoke('save_net_token', { token: net });
    }, [ACCESS, HELD.secret, NET]);
    // An instance whose name carries a token, one whose name carries a held token URL-encoded, and
    // a crash report full of held ones.
    const dir = join(app.home.data, 'instances', ID);
    mkdirSync(join(dir, 'crash-reports'), { recursive: true });
    writeFileSync(join(dir, 'crash-reports', 'crash-2026-01-03_10.00.00-client.txt'), [
      '---- Minecraft Crash Report ----',
      ...HELD.rows.map(([text]) => text),
      'token as base64 ' + Buffer.from(ACCESS).toString('base64') + ' end',
      'the last line of the crash',
    ].join('\n'));
    await page.evaluate(([id, nameToken, access]) => {
      instances.push({ id, name: 'Mine access_token=' + nameToken, version: '1.21.4', loader: 'Fabric', ram: 4, hue: 0, mods: [] });
      instances.push({ id: 'supp0002', name: 'Other ' + encodeURIComponent(access), version: '1.21.4', loader: 'Fabric', ram: 4, hue: 0, mods: [] });
      selectedId = id;
      render();
    }, [ID, NAME_TOKEN, ACCESS]);
    // Uncaught errors that carry tokens, one of them across the 300 characters a record keeps.
    await page.evaluate(([errToken, net, access]) => {
      setTimeout(() => {
        throw new Error('fetch failed: https://auth.example/cb?access_token=' + errToken + '&state=2');
      });
      setTimeout(() => Promise.reject(new Error('bad answer ' + btoa(net) + ' from the network')));
      setTimeout(() => Promise.reject(new Error('long '.repeat(58) + access + ' tail')));
    }, [ERR_TOKEN, NET, ACCESS]);
    await until(() => page.evaluate(() => window.qmErrors.length >= 3), 'the errors collected');
    await fakeClipboard(page);
    await page.evaluate(() => go('settings'));

    await t.test('Copy diagnostics', async () => {
      await page.click('#diagBtn');
      await toasted(page, 'Diagnostics copied');
      const text = await lastCopy(1);
      const lines = text.split('\n');
      assert.ok(lines.includes('- Mine access_token=***: 1.21.4 Fabric, 0 mods, 4 GB'), text);
      assert.ok(lines.includes('- Other ***: 1.21.4 Fabric, 0 mods, 4 GB'), text);
      for (const secret of [NAME_TOKEN, ACCESS, encodeURIComponent(ACCESS)]) assert.ok(!text.includes(secret), secret);
    });

    await t.test('Copy error report', async () => {
      await page.click('#errReportBtn');
      await toasted(page, 'Error report copied');
      const text = await lastCopy(2);
      assert.ok(text.includes('https://auth.example/cb?access_token=***&state=2'), text);
      // (The padding of its base64 carries nothing of the token.)
      assert.ok(text.includes('bad answer ***== from the network'), text);
      assert.ok(text.includes('long long *** tail'), text);
      for (const secret of [ERR_TOKEN, btoa(NET), ACCESS.slice(0, 8)]) assert.ok(!text.includes(secret), secret);
      await page.evaluate(() => $('#toasts').replaceChildren());
      await page.screenshot({ path: join(shots, 'support-copies.png') });
    });

    await t.test('Copy a bug report', async () => {
      await page.click('#bugBtn');
      await toasted(page, 'Bug report copied. Check it for private details before sharing');
      const text = await lastCopy(3);
      assert.ok(text.includes('Instance: Mine access_token=*** - Fabric 1.21.4 - 4 GB'), text);
      for (const [, masked] of HELD.rows) assert.ok(text.includes(masked), masked);
      assert.ok(text.includes('token as base64 *** end'), text);
      assert.ok(text.endsWith('the last line of the crash'), text);
    });

    await t.test('a bug report whose last 80 lines begin inside a secret', async () => {
      // The report keeps the log's last 80 lines: each secret here is wrapped so that the cut
      // falls between its two lines; only its rest would be left, too short for any rule.
      const b64 = Buffer.from(HELD.secret).toString('base64');
      const cases = [
        ['indented ' + HELD.secret.slice(0, 8), '        ' + HELD.secret.slice(8) + ' end', HELD.secret.slice(8)],
        ['session {"accessToken":', '  "cutValueSecret61","name":"Steve"}', 'cutValueSecret61'],
        [b64.slice(0, 20), b64.slice(20, 40), b64.slice(20, 40)],
      ];
      const crash = join(dir, 'crash-reports', 'crash-2026-01-03_10.00.00-client.txt');
      let copies = 3;
      for (const [head, rest, leak] of cases) {
        const filler = Array.from({ length: 78 }, (_, i) => 'at net.minecraft.client.Frame' + i + '.run(Frame.java:' + i + ')');
        writeFileSync(crash, ['---- Minecraft Crash Report ----', 'Description: wrapped', head, rest, ...filler, 'the last line of the crash'].join('\n'));
        await page.click('#bugBtn');
        await toasted(page, 'Bug report copied. Check it for private details before sharing');
        const text = await lastCopy(++copies);
        assert.ok(text.endsWith('the last line of the crash'), text);
        assert.ok(!text.includes(leak), head + ' / ' + rest + ':\n' + text);
        for (let n = 8; n <= leak.length; n++) assert.ok(!text.includes(leak.slice(leak.length - n)), leak.slice(-n));
      }
    });

    await t.test('a bug report of a log longer than the read, cut inside a secret', async () => {
      // The end of a long log is read as its last 300,000 bytes: here that cut falls inside a
      // token known by its key alone, on a long line, and only three lines follow it.
      const crash = join(dir, 'crash-reports', 'crash-2026-01-03_10.00.00-client.txt');
      const words = (n) => 'stack frame '.repeat(n / 12 + 1).slice(0, n);
      const leak = 'CutSecret7731abc';
      const rest = leak + '","name":"Steve"}\n' + words(70_000) + '\nkept after the cut\n';
      const end = words(300_000 - rest.length - 27) + '\nthe last line of the crash';
      writeFileSync(crash, words(5000) + '\nsession {"accessToken":"keyed' + rest + end);
      await page.click('#bugBtn');
      await toasted(page, 'Bug report copied. Check it for private details before sharing');
      const text = await lastCopy(7);
      assert.ok(text.endsWith('\nkept after the cut\n' + end), text.slice(-200));
      for (let n = 8; n <= leak.length; n++) assert.ok(!text.includes(leak.slice(0, n)), leak.slice(0, n));
    });

    await t.test('a bug report keeps the last lines of the end it reads, whatever their length or bytes', async () => {
      const crash = join(dir, 'crash-reports', 'crash-2026-01-03_10.00.00-client.txt');
      const report = async (n) => {
        await page.click('#bugBtn');
        await toasted(page, 'Bug report copied. Check it for private details before sharing');
        const text = await lastCopy(n);
        return text.slice(text.indexOf('--- end of the latest log ---\n') + 30).split('\n');
      };
      // An exception and its frames, then one line of 241 KB: all within the 300,000 bytes the
      // report reads, fewer than 80 lines, every one kept.
      const frames = Array.from({ length: 30 }, (_, i) => '\tat net.minecraft.client.Main.step' + i + '(Main.java:' + i + ')');
      const exception = ['java.lang.IllegalStateException: the real cause', ...frames];
      const long = 'x'.repeat(241_000);
      writeFileSync(crash, ['y'.repeat(150_000), ...exception, long, 'the last line of the crash'].join('\n'));
      let lines = await report(8);
      assert.deepEqual(lines.slice(1), [...exception, long, 'the last line of the crash']);
      assert.match(lines[0], /^y+$/);
      // A crash report under 300,000 bytes is read whole, even when its invalid bytes make its text
      // longer than that: all its 52 lines, its head included.
      const head = '---- Minecraft Crash Report ----';
      const body = Array.from({ length: 49 }, (_, i) => 'line ' + i + ' ' + 'z'.repeat(2000));
      writeFileSync(crash, Buffer.concat([Buffer.from(head + '\nbad bytes '), Buffer.alloc(110_000, 0xff),
        Buffer.from('\n' + body.join('\n') + '\nthe last line of the crash')]));
      lines = await report(9);
      assert.equal(lines.length, 52);
      assert.equal(lines[0], head);
      assert.equal(lines[1], 'bad bytes ' + '\ufffd'.repeat(110_000));
      assert.deepEqual(lines.slice(2), [...body, 'the last line of the crash']);
      // A log of more than 80 lines keeps its last 80.
      const many = Array.from({ length: 200 }, (_, i) => 'row ' + i);
      writeFileSync(crash, many.join('\n'));
      assert.deepEqual(await report(10), many.slice(-80));
    });

    await t.test('ui.log', async () => {
      await page.evaluate(([secret, access]) => {
        uiLog('held ' + encodeURIComponent(secret) + ' and ' + JSON.stringify({ a: access }) + ' logged');
      }, [HELD.secret, ACCESS]);
      await until(() => app.uiLog().includes(' logged'), 'the line in ui.log');
      const log = app.uiLog();
      assert.ok(log.includes('held *** and {"a":"***"} logged'), log);
      assert.ok(log.includes('access_token=***&state=2'), log);
      assert.ok(log.includes('bad answer ***== from the network'), log);
      for (const secret of [ERR_TOKEN, btoa(NET), NET, ACCESS.slice(0, 8), encodeURIComponent(HELD.secret), NAME_TOKEN]) {
        assert.ok(!log.includes(secret), secret);
      }
    });

    await t.test('the page masks the held secret in each form through the backend', async () => {
      const got = await page.evaluate(async (rows) => Promise.all(rows.map(([x]) => qmMaskSecrets(x))), HELD.rows);
      assert.deepEqual(got, HELD.rows.map((r) => r[1]));
    });
    assert.deepEqual(app.errors.filter((e) => !/fetch failed|bad answer|long long/.test(e)), []);
  } finally {
    await app.close();
  }
});
