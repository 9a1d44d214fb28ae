// The Logs tab, the log window, the crash tile and sharing in a real browser against the real
// backend, with the paste service faked by a node HTTP server on 127.0.0.1 (QM_ENDPOINTS).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { appendFileSync, mkdirSync, readFileSync, statSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';

import { clearToasts, noteMark, openApp, toasted, until } from './app.mjs';
import { addRecords, prepareInstance } from './instance-fixture.mjs';
import { OFFLINE_FETCH, buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');

// The fake service: records every request and answers with the reply set for the next one.
function pasteService() {
  const svc = { requests: [], reply: { status: 200, body: { success: true, url: 'https://paste.example/abc' } } };
  svc.server = createServer((req, res) => {
    const parts = [];
    req.on('data', (c) => parts.push(c));
    req.on('end', () => {
      const body = Buffer.concat(parts).toString('utf8');
      svc.requests.push({ method: req.method, url: req.url, agent: req.headers['user-agent'],
        content: new URLSearchParams(body).get('content') });
      res.writeHead(svc.reply.status, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify(svc.reply.body));
    });
  });
  return new Promise((res) => svc.server.listen(0, '127.0.0.1', () => {
    svc.url = 'http://127.0.0.1:' + svc.server.address().port;
    res(svc);
  }));
}

test('logs', { timeout: 300_000 }, async (t) => {
  const svc = await pasteService();
  const cfgDir = join(tmpdir(), 'qm-logs-' + process.pid);
  mkdirSync(cfgDir, { recursive: true });
  const cfg = join(cfgDir, 'endpoints.json');
  writeFileSync(cfg, JSON.stringify({ pasteApi: svc.url, linkPaste: 'paste.example', ...OFFLINE_FETCH }));
  const app = await openApp({ env: { QM_ENDPOINTS: cfg } });
  const { page, home } = app;
  const ID = 'logtest1';
  const dir = prepareInstance(home.data, ID);
  mkdirSync(shots, { recursive: true });
  const share = (name) => page.click('#dLogs .d-row[data-name="' + name + '"] .btn:text-is("Share link")');
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    await addRecords(page, [[ID, 'Crashed One'], ['logtest2', 'Fresh One']]);

    await t.test('the Logs tab lists crash reports and logs, newest first', async () => {
      await page.evaluate((id) => openDetail(byId(id), 'logs'), ID);
      await page.waitForSelector('#dLogs .d-row');
      const rows = await page.$$eval('#dLogs .d-row', (els) => els.map((e) => [e.dataset.kind, e.querySelector('b').textContent]));
      assert.deepEqual(rows, [['crash', 'Crash report: crash-2026-01-02_10.00.00-client.txt'], ['log', 'Log: latest.log'],
        ['log', 'Log: launcher.log']]);
      assert.match(await page.textContent('#dLogs .d-row[data-name="latest.log"] small'), /^\d+ KB · /);
      await page.screenshot({ path: join(shots, 'logs.png') });
    });

    await t.test('View opens the log window at its end; Close and the backdrop close it', async () => {
      await page.click('#dLogs .d-row[data-name="latest.log"] .btn:text-is("View")');
      await page.waitForSelector('#logModal:not([hidden])');
      assert.equal(await page.textContent('#logTitle'), 'latest.log');
      const text = await page.textContent('#logText');
      assert.match(text, /^\[10:00:00\] \[main\/INFO\]: Loading Minecraft/);
      assert.match(text, /the last line of the log\n$/);
      const atEnd = await page.$eval('#logText', (p) => p.scrollTop + p.clientHeight >= p.scrollHeight - 2);
      assert.ok(atEnd);
      await page.screenshot({ path: join(shots, 'log-window.png') });
      await page.click('#logClose');
      assert.equal(await page.isVisible('#logModal'), false);
      await page.click('#dLogs .d-row[data-name="crash-2026-01-02_10.00.00-client.txt"] .btn:text-is("View")');
      await page.waitForSelector('#logModal:not([hidden])');
      assert.match(await page.textContent('#logText'), /NullPointerException: boom/);
      // The backdrop begins below the title bar.
      await page.mouse.click(5, 60);
      assert.equal(await page.isVisible('#logModal'), false);
    });

    await t.test('Share link asks first; Cancel sends nothing', async () => {
      await share('latest.log');
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.textContent('#confirmTitle'), 'Share this log?');
      // The question names the host of the service the log goes to (the `pasteApi` setting).
      const host = new URL(svc.url).host.replace(/\./g, '\\.');
      assert.match(await page.textContent('#confirmText'), new RegExp('uploaded to ' + host + '\\..*Anyone who has the link.*player name'));
      assert.equal(await page.textContent('#confirmOk'), 'Upload');
      await page.click('#confirmNo');
      assert.equal(svc.requests.length, 0);
    });

    await t.test('after the question the log is uploaded, a token masked, and the link copied', async () => {
      writeFileSync(join(dir, 'logs', 'debug.log'), 'before --accessToken eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJlc2lnbmF0dXJl after\n');
      await page.evaluate((id) => renderDetail(), ID);
      await page.waitForSelector('#dLogs .d-row[data-name="debug.log"]');
      await share('debug.log');
      await page.click('#confirmOk');
      await toasted(page, 'Link copied: https://paste.example/abc');
      assert.equal(svc.requests.length, 1);
      const r = svc.requests[0];
      assert.equal(r.method, 'POST');
      assert.equal(r.url, '/1/log');
      assert.equal(r.agent, 'Quillmora-Launcher/0.14');
      assert.match(r.content, /^before /);
      assert.doesNotMatch(r.content, /eyJhbGciOiJIUzI1NiJ9/);
      assert.equal(await page.textContent('#dLogs .d-row[data-name="debug.log"] .btn:last-child'), 'Share link');
    });

    await t.test('the service refusing, answering without a link or with a server error is shown', async () => {
      const cases = [
        [{ status: 200, body: { success: false, error: 'Content too large' } }, 'Content too large'],
        [{ status: 200, body: { success: true } }, 'Upload failed'],
        [{ status: 500, body: { success: false, error: 'hidden' } }, /^Upload failed: /],
        [{ status: 200, body: { success: false, error: '' } }, 'Upload failed'],
        // A redirect is not followed and is worded; a link that is not the service's own never
        // reaches the clipboard; a huge reason is cut.
        [{ status: 302, body: {} }, 'Upload failed: the log-paste service sent the upload elsewhere (status 302)'],
        [{ status: 200, body: { success: true, url: 'javascript:alert(1)' } },
          'Upload failed: the log-paste service answered with a link that is not its own'],
        [{ status: 200, body: { success: false, error: 'e'.repeat(100000) } }, 'e'.repeat(200) + '...'],
      ];
      await page.evaluate(() => navigator.clipboard.writeText('before').catch(() => {}));
      for (const [reply, want] of cases) {
        svc.reply = reply;
        await clearToasts(page);
        await share('latest.log');
        await page.click('#confirmOk');
        await toasted(page, want);
      }
    });

    await t.test('the console share button asks first and uploads the launch log', async () => {
      assert.notEqual(await page.evaluate(() => navigator.clipboard.readText().catch(() => '')), 'javascript:alert(1)');
      svc.reply = { status: 200, body: { success: true, url: 'https://paste.example/con' } };
      const before = svc.requests.length;
      await app.browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.host.url.replace(/\/$/, '') });
      await page.evaluate((id) => openConsole(byId(id)), ID);
      // The messages noted since `mark` (a pop-up fades after some seconds; the list keeps it).
      let mark = await noteMark(page);
      const toasts = () => page.evaluate((t) => store.get('qm.toasts', []).filter((h) => h.t >= t).map((h) => h.msg), mark);
      await page.click('#conShare');
      await page.waitForSelector('#confirmModal:not([hidden])');
      await page.click('#confirmOk');
      await toasted(page, 'Link copied: https://paste.example/con');
      // One copy, one message.
      assert.deepEqual(await toasts(), ['Link copied: https://paste.example/con']);
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'https://paste.example/con');
      // Copy says so once, without the log in the message; Copy errors gives one message too.
      mark = await noteMark(page);
      await page.click('#consoleModal [data-con="copy"]');
      await toasted(page, 'Log copied');
      assert.deepEqual(await toasts(), ['Log copied']);
      mark = await page.evaluate(() => {
        qmCon.lines.push(['java.lang.IllegalStateException: boom', 'err'], ['\tat a.b(C.java:1)', '']);
        return Date.now();
      });
      await page.click('#consoleModal [data-con="copyErr"]');
      await toasted(page, 'Copied the error lines');
      assert.deepEqual(await toasts(), ['Copied the error lines']);
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'java.lang.IllegalStateException: boom\n\tat a.b(C.java:1)');
      assert.equal(svc.requests.length, before + 1);
      assert.equal(svc.requests[before].agent, 'Quillmora/0.5.0');
      assert.match(svc.requests[before].content, /^\[Quillmora\] java/);
      await page.evaluate(() => closeConsole());
    });

    await t.test('a flood the console skipped shows as one line saying how much, in the view and in Copy, in English and Hebrew', async () => {
      await app.browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: app.host.url.replace(/\/$/, '') });
      const log = join(dir, 'logs', 'launcher.log');
      const cases = [['en', (kib) => '... ' + kib + ' KiB of the log skipped ...'], ['he', (kib) => '... דולגו ' + kib + ' KiB מהיומן ...']];
      for (const [lang, line] of cases) {
        writeFileSync(log, '[Quillmora] java -jar game.jar\n\n[10:00:00] [main/INFO]: before the flood\n');
        const before = statSync(log).size;
        await page.evaluate((l) => {
          S.lang = l;
          applySettings();
        }, lang);
        await page.evaluate((id) => openConsole(byId(id)), ID);
        await until(() => page.evaluate((n) => conOffset === n, before), 'the first read');
        // More than 512 KiB at once, with the console's next read held until all of it is there.
        await page.evaluate(() => clearInterval(conTimer));
        const flood = Array.from({ length: 12_000 }, (_, i) => '[10:00:01] [main/INFO]: flood line ' + i + ' ' + 'x'.repeat(80));
        appendFileSync(log, flood.join('\n') + '\n[10:00:02] [main/INFO]: after the flood\n');
        await page.evaluate(() => pollConsole());
        // The read takes the log's last 256 KiB from its first whole line on; the rest was skipped.
        const bytes = readFileSync(log);
        const from = bytes.indexOf(10, bytes.length - 262_144) + 1;
        const want = line(Math.round((from - before) / 1024));
        const view = await until(async () => {
          const v = await page.evaluate(() => [...document.querySelectorAll('#conOut .ln')].map((e) => e.textContent));
          return v.includes(want) && v;
        }, 'the skip line in the view');
        const at = view.indexOf(want);
        assert.equal(view[at - 1], '[10:00:00] [main/INFO]: before the flood');
        assert.match(view[at + 1], /^\[10:00:01\] \[main\/INFO\]: flood line \d+ x+$/);
        assert.equal(view.at(-1), '[10:00:02] [main/INFO]: after the flood');
        assert.equal(view.filter((l) => l.includes('KiB')).length, 1);
        // It shows at every level, as what is missing between the lines shown.
        await page.click('#consoleModal [data-lvl="err"]');
        assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#conOut .ln')].map((e) => e.textContent)), [want]);
        await page.click('#consoleModal [data-lvl="all"]');
        await page.evaluate(() => navigator.clipboard.writeText(''));
        await page.click('#consoleModal [data-con="copy"]');
        const copied = (await until(async () => {
          const c = await page.evaluate(() => navigator.clipboard.readText());
          return c.includes('after the flood') && c;
        }, 'the copy')).split('\n');
        const c = copied.indexOf(want);
        assert.deepEqual(copied.slice(c - 1, c + 1), ['[10:00:00] [main/INFO]: before the flood', want]);
        assert.match(copied[c + 1], /^\[10:00:01\] \[main\/INFO\]: flood line \d+ x+$/);
        if (lang === 'he') {
          await page.evaluate(() => document.querySelector('#conOut .skip').scrollIntoView({ block: 'center' }));
          await page.screenshot({ path: join(shots, 'console-skipped-he.png') });
        }
        await page.evaluate(() => closeConsole());
      }
      await page.evaluate(() => {
        S.lang = 'en';
        applySettings();
      });
    });

    await t.test('the crash tile counts crash reports; an instance without any reads None', async () => {
      await page.evaluate((id) => openDetail(byId(id), 'overview'), ID);
      await page.waitForSelector('#dt-overview .crash-tile');
      assert.match(await page.textContent('#dt-overview .crash-tile b'), /^1 \(last .+\)$/);
      await page.evaluate(() => openDetail(byId('logtest2'), 'overview'));
      await until(() => page.evaluate(() => {
        const t = document.querySelector('#dt-overview .crash-tile b');
        return t && t.textContent === 'None';
      }), 'crash tile None');
      await page.evaluate(() => openDetail(byId('logtest2'), 'logs'));
      await page.waitForSelector('#dt-logs .empty');
      assert.match(await page.textContent('#dt-logs .empty'), /No logs yet/);
    });

    await t.test('Clean logs now names a log folder it left alone because it is a link, in English and Hebrew', async () => {
      // The crash reports of the second instance live in a folder of the player's, linked in.
      const kept = join(home.dir, 'kept-crashes');
      const old = join(kept, 'crash-old.txt');
      mkdirSync(kept, { recursive: true });
      writeFileSync(old, 'an old crash');
      utimesSync(old, new Date(Date.now() - 400 * 86400_000), new Date(Date.now() - 400 * 86400_000));
      mkdirSync(join(home.data, 'instances', 'logtest2'), { recursive: true });
      symlinkSync(kept, join(home.data, 'instances', 'logtest2', 'crash-reports'));
      await page.evaluate(() => {
        S.logKeepDays = '7';
        go('settings');
      });
      const said = /^Removed \d+ old files \([\d.]+ MB\)\. Not cleaned \(a link to another place\): Fresh One\/crash-reports$/;
      await page.click('#cleanLogsBtn');
      await toasted(page, said);
      assert.equal(readFileSync(old, 'utf8'), 'an old crash');
      await page.evaluate(() => {
        S.lang = 'he';
        applySettings();
      });
      await page.click('#cleanLogsBtn');
      const shown = await until(() => page.evaluate(() => {
        const t = [...document.querySelectorAll('#toasts .toast')].map((e) => e.textContent).find((x) => x.includes('Fresh One'));
        return t && /[\u0590-\u05ff]/.test(t) ? t : null;
      }), 'the Hebrew toast');
      assert.match(shown, /לא נוקתה תיקייה שהיא קישור למקום אחר: \u2068Fresh One\/crash-reports\u2069$/);
      await page.evaluate(() => {
        S.lang = 'en';
        applySettings();
      });
    });

    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
    svc.server.close();
  }
});
