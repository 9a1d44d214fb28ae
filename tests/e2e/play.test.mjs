// The Play page and the game console against the real backend: the launch tests' fake mirror
// (qm-fakemirror) and the real-JVM test game. Play shows every stage, the game prints to the
// console, Stop ends it, a clean end counts play time and launches, a crash opens the console
// with its crash help. Screenshots for review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { quietStart, toasted as toastedWithin, until } from './app.mjs';
import { buildDir, exitOf, launchChromium, loopbackOnly, startMirror, startTestHost, tempHome } from './support.mjs';

const shots = join(buildDir, 'screenshots');

const toasted = (page, text, ms = 60_000) => toastedWithin(page, text, ms);

// An 8 by 8 PNG of one colour, as an instance picture.
const QUICK_PICTURE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAgAAAAIAQMAAAD+wSzIAAAABlBMVEX/AAD///9BHTQRAAAAC0lEQVQI12NgwAUAABAAAUHiMMIAAAAASUVORK5CYII=';

test('play', { timeout: 600_000 }, async (t) => {
  const home = tempHome();
  const mirrorDir = join(home.dir, 'mirror');
  const mirror = await startMirror(mirrorDir);
  home.env.QM_ENDPOINTS = mirror.endpoints;
  const host = await startTestHost(home);
  const browser = await launchChromium(home);
  const page = await browser.newPage();
  await quietStart(page);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  mkdirSync(shots, { recursive: true });
  const java = realpathSync(execFileSync('sh', ['-c', 'command -v java']).toString().trim());
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.goto(host.url);
    await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
    // Three instances of the mirror's versions, no companion mods, the system's Java.
    await page.evaluate((java) => {
      const mk = (id, name, version) => ({ id, name, version, loader: 'Vanilla', ram: 0.5, args: '', hue: 130, mods: [],
        pending: [], last: null, created: Date.now() });
      instances = [mk('waiter01', 'Waiter', '1.21.4'), mk('crash001', 'Crasher', '1.21.3'), mk('clean001', 'Quick', '1.21.2')];
      selectedId = 'waiter01';
      S.java = java;
      S.closeOnPlay = false;
      applySettings();
      window.__stages = [];
      listen('launch-progress', (e) => window.__stages.push(e.payload.stage));
      persist();
      render();
      go('play');
    }, java);
    const state = () => page.evaluate(() => ({
      running: [...running],
      label: document.querySelector('#playBtn .pb-label').textContent,
      status: document.querySelector('#piStatus').textContent,
      panel: !document.querySelector('#launchPanel').hidden,
      panelText: document.querySelector('#launchPanel .lp-text').textContent,
      stop: !document.querySelector('#stopGameBtn').hidden,
    }));

    await t.test('the idle Play page offers a first download', async () => {
      const s = await state();
      assert.equal(s.label, 'DOWNLOAD');
      assert.equal(s.status, 'First launch downloads the game');
      assert.equal(s.panel, false);
      await page.screenshot({ path: join(shots, 'play.png') });
    });

    await t.test('the pre-flight check lists its rows and offers no Play now with a bad row', async () => {
      // More memory than the machine has: a bad row.
      await page.evaluate(() => {
        byId('waiter01').ram = 4096;
      });
      await page.click('#checkBtn');
      await page.waitForSelector('#sheet:not([hidden])');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Pre-flight check: Waiter');
      const rows = await page.$$eval('#sheet .pf-row', (e) => e.map((x) => x.textContent));
      // A first start plays with the default offline account.
      assert.equal(rows[0], '!  Account - Steve is an offline account - online servers will not accept it');
      assert.ok(rows.some((r) => /^X {2}Memory - 4096 GB for the game, \d+ GB in this PC$/.test(r)), rows.join('|'));
      assert.ok(rows.includes('OK  Mods - 0 mods installed'), rows.join('|'));
      assert.ok(rows.includes('OK  Java - Custom Java path'), rows.join('|'));
      assert.ok(rows.some((r) => /^(OK|!|X) {2}Disk space - \d+\.\d GB free$/.test(r)), rows.join('|'));
      const buttons = await page.$$eval('#sheet .actions button', (e) => e.map((x) => x.textContent));
      assert.deepEqual(buttons, ['Close']);
      await page.click('#sheet .actions button');
      await page.evaluate(() => {
        byId('waiter01').ram = 0.5;
      });
    });

    await t.test('Play shows every stage, runs the game, and refuses a second start meanwhile', async () => {
      // Press Play and, while that start is under way, ask for another: it is refused. Both in one
      // turn of the page, so the first start cannot have finished (a warm launch takes a moment only).
      await page.evaluate(() => {
        $('#playBtn').click();
        startGame(byId('clean001'));
      });
      await toasted(page, 'Another launch is still in progress');
      await until(() => page.evaluate(() => window.__stages.length > 0), 'first stage', 60_000);
      await page.screenshot({ path: join(shots, 'play-launching.png') });
      await until(async () => (await state()).running.includes('waiter01'), 'running', 120_000);
      const stages = await page.evaluate(() => [...new Set(window.__stages)]);
      // (no "java" stage: the instance names its Java)
      for (const s of ['manifest', 'libraries', 'assets', 'starting', 'started']) assert.ok(stages.includes(s), s + ' in ' + stages);
      const s = await state();
      assert.equal(s.label, 'RUNNING');
      assert.equal(s.panelText, 'Waiter is running');
      assert.ok(s.stop);
      const steps = await page.$$eval('.lp-step', (e) => e.map((x) => x.className));
      assert.ok(steps.every((c) => c.includes('done')), steps.join());
    });

    await t.test('Play on the running instance opens its console with the game output', async () => {
      await page.click('#playBtn');
      await page.waitForSelector('#consoleModal:not([hidden])');
      assert.equal(await page.textContent('#conTitle'), 'Waiter - console');
      await until(async () => (await page.textContent('#conOut')).includes('stdin -1'), 'game output', 60_000);
      assert.match(await page.textContent('#conOut'), /TestGame wait/);
      assert.equal(await page.textContent('#conState'), 'Running');
      // The search keeps matching lines and marks the match.
      await page.fill('#conSearch', 'STDIN');
      await until(async () => (await page.$$eval('#conOut .ln', (e) => e.length)) === 1, 'one match');
      assert.equal(await page.textContent('#conOut mark'), 'stdin');
      await page.fill('#conSearch', '');
      await until(async () => (await page.$$eval('#conOut .ln', (e) => e.length)) > 2, 'all lines');
      assert.equal(await page.isVisible('#conNotice'), false);
      assert.equal((await state()).running.length, 1, 'nothing else started');
      await page.screenshot({ path: join(shots, 'console.png') });
      await page.click('[data-con="close"]');
      // The sidebar entry opens the current instance's console too.
      await page.click('#sidebar [data-action="console"]');
      await page.waitForSelector('#consoleModal:not([hidden])');
      assert.equal(await page.textContent('#conTitle'), 'Waiter - console');
      await page.click('[data-con="close"]');
    });

    await t.test('Stop ends the game without a crash', async () => {
      await page.click('#stopGameBtn');
      assert.equal(await page.textContent('#confirmTitle'), 'Stop the game?');
      await page.click('#confirmOk');
      await until(async () => (await state()).running.length === 0, 'stopped', 60_000);
      const s = await state();
      assert.equal(s.label, 'START');
      assert.equal(s.panel, false);
      assert.equal(await page.isVisible('#consoleModal'), false, 'no console after a stop');
      const texts = await page.$$eval('#toasts .toast', (e) => e.map((x) => x.textContent));
      assert.ok(!texts.some((x) => x.includes('stopped unexpectedly')), texts.join('|'));
    });

    await t.test('a clean end adds play time, a launch and a recent play', async () => {
      await page.click('#playBtn');
      await until(async () => (await state()).running.includes('waiter01'), 'running again', 120_000);
      await page.waitForTimeout(1200);
      writeFileSync(join(mirrorDir, 'release'), '');
      await until(async () => (await state()).running.length === 0, 'clean end', 60_000);
      const r = await page.evaluate(() => ({
        inst: byId('waiter01'),
        daily: store.get('qm.daily', {}),
        sessions: store.get('qm.sessions', []),
        stored: store.get('qm.instances2', []).find((i) => i.id === 'waiter01'),
      }));
      assert.equal(r.inst.launches, 2, 'the stop and the clean end');
      assert.ok(r.inst.playtime >= 1, 'play time ' + r.inst.playtime);
      assert.equal(r.stored.playtime, r.inst.playtime);
      assert.equal(Object.values(r.daily).reduce((a, b) => a + b, 0), r.inst.playtime);
      assert.equal(r.sessions.length, 2);
      assert.equal(r.sessions[0].n, 'Waiter');
      assert.equal(await page.isVisible('#consoleModal'), false);
      assert.match(await page.textContent('#playTotals'), /^Total playtime: /);
    });

    await t.test('a crash opens the console with the crash help', async () => {
      await page.evaluate(() => {
        selectedId = 'crash001';
        render();
      });
      await page.click('#playBtn');
      await toasted(page, 'Crasher stopped unexpectedly');
      await page.waitForSelector('#consoleModal:not([hidden])');
      await until(async () => (await page.textContent('#conOut')).includes('last line'), 'crash output', 60_000);
      await until(() => page.isVisible('#conNotice'), 'crash help');
      const notice = await page.textContent('#conNotice');
      assert.match(notice, /^What probably went wrong:/);
      assert.match(notice, /Not enough memory\. Raise the memory for this instance \(Edit instance, slider\)\./);
      assert.equal(await page.textContent('#conState'), 'Not running');
      assert.equal(await page.isVisible('[data-con="stop"]'), false);
      await page.screenshot({ path: join(shots, 'crash-help.png') });
      await page.click('[data-con="close"]');
    });

    await t.test('a clean quit whose log names OpenGL and a mod shows no crash help; the crash keeps its help', async () => {
      // Rendering mods print the graphics card's facts at every start, and mods log errors at every
      // start: no sign of a broken driver, nor a mod to switch off.
      await page.evaluate(() => {
        instances.push({ id: 'gl000001', name: 'Shiny', version: '1.21.0', loader: 'Vanilla', ram: 0.5, args: '', hue: 40,
          mods: [], pending: [], last: null, created: Date.now() });
        persist();
        startGame(byId('gl000001'));
      });
      await until(() => page.evaluate(() => store.get('qm.instances2', []).find((i) => i.id === 'gl000001')?.launches === 1 &&
        !running.has('gl000001')), 'the clean game\'s end', 120_000);
      // (the mod the error line names twice, by its title and its slug)
      await page.evaluate(() => {
        byId('gl000001').mods = [{ slug: 'sparkletrails', title: 'Sparkle Trails', file: 'sparkletrails-1.2.jar', version: '1.2', type: 'mod' }];
        openConsole(byId('gl000001'));
      });
      await until(async () => (await page.textContent('#conOut')).includes('last line'), 'the clean game\'s output', 60_000);
      assert.match(await page.textContent('#conOut'), /\(sparkletrails\) has no shaders for OpenGL vendor: Mesa/);
      assert.equal(await page.isVisible('#conNotice'), false);
      assert.equal(await page.textContent('#conNotice'), '');
      assert.equal(await page.locator('.con-suspects').count(), 0);
      // The crashed instance still shows its help when its console is opened again.
      await page.evaluate(() => openConsole(byId('crash001')));
      await until(() => page.isVisible('#conNotice'), 'crash help again');
      assert.match(await page.textContent('#conNotice'), /Not enough memory\./);
      await page.click('[data-con="close"]');
      await page.evaluate(() => {
        instances = instances.filter((i) => i.id !== 'gl000001');
        persist();
        render();
      });
    });

    await t.test('the game\'s own output reaches the console, its copy and the log with the access token hidden', async () => {
      // The game prints its arguments, the old session line and the token split over two writes.
      const token = 'QmOpaqueAccess5f3a9c1e7b2d4068a1c3e5f7092b4d6e';
      const halves = [token.slice(0, token.length / 2), token.slice(token.length / 2)];
      await page.evaluate((token) => {
        instances.push({ id: 'echo0001', name: 'Echo', version: '1.21.1', loader: 'Vanilla', ram: 0.5, args: '', hue: 20,
          mods: [], pending: [], last: null, created: Date.now() });
        window.__prevAcc = activeAcc;
        accounts.push({ id: 'msecho01', type: 'microsoft', name: 'Alex', uuid: '0123456789abcdef0123456789abcdef',
          access: token, refresh: 'r', expires: Math.floor(Date.now() / 1000) + 86400 });
        activeAcc = 'msecho01';
        selectedId = 'echo0001';
        persist();
        render();
      }, token);
      await page.click('#playBtn');
      await until(() => page.evaluate(() => store.get('qm.instances2', []).find((i) => i.id === 'echo0001')?.launches === 1 &&
        !running.has('echo0001')), 'the echo game\'s end', 120_000);
      await page.evaluate(() => openConsole(byId('echo0001')));
      await until(async () => / end$/m.test(await page.textContent('#conOut')), 'the echo output', 60_000);
      const shown = await page.evaluate(() => $('#conOut').innerText);
      await page.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: host.url.replace(/\/$/, '') });
      await page.click('#consoleModal [data-con="copy"]');
      await toasted(page, 'Log copied');
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      const log = readFileSync(join(home.data, 'instances', 'echo0001', 'logs', 'launcher.log'), 'utf8');
      for (const [what, text] of [['console', shown], ['copy', copied], ['launcher.log', log]]) {
        assert.match(text, /args echo --accessToken \*\*\*/, what);
        assert.match(text, /Session ID is token:\*\*\*/, what);
        assert.match(text, /^split \*\*\* end$/m, what);
        for (const part of halves) assert.ok(!text.includes(part), what + ' holds part of the token: ' + text);
      }
      await page.click('[data-con="close"]');
      await page.evaluate(() => {
        activeAcc = window.__prevAcc;
        accounts = accounts.filter((a) => a.id !== 'msecho01');
        instances = instances.filter((i) => i.id !== 'echo0001');
        persist();
        render();
      });
    });

    await t.test('a start that needs more memory than the PC has asks first', async () => {
      await page.evaluate(() => {
        byId('clean001').ram = 4096;
        selectedId = 'clean001';
        render();
      });
      await page.click('#playBtn');
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.textContent('#confirmTitle'), 'Not enough memory?');
      assert.match(await page.textContent('#confirmText'), /^Quick is set to 4096 GB but this PC only has \d+ GB in total\./);
      await page.click('#confirmNo');
      await page.waitForTimeout(300);
      assert.deepEqual((await state()).running, []);
      assert.equal(await page.evaluate(() => launching), null);
      await page.evaluate((img) => {
        byId('clean001').ram = 0.5;
        // The instance's own picture, which the start screen shows.
        byId('clean001').img = img;
        persist();
      }, QUICK_PICTURE);
    });

    await t.test('every sidebar entry shows at the smallest window', async () => {
      await page.setViewportSize({ width: 960, height: 640 });
      const r = await page.evaluate(() => {
        const bar = document.querySelector('#sidebar').getBoundingClientRect();
        return [...document.querySelectorAll('#sidebar .nav')].map((b) => b.getBoundingClientRect().bottom <= bar.bottom + 0.5);
      });
      assert.ok(r.every((x) => x), JSON.stringify(r));
    });
    await t.test('a shortcut start shows the start screen, starts the game and ends the program after a clean exit', async () => {
      host.child.kill();
      await exitOf(host.child);
      const again = await startTestHost(home, ['--port', String(host.port), '--launch', 'clean001']);
      host.child = again.child;
      host.key = again.key;
      await page.goto(again.url);
      await page.waitForSelector('body.splash', { timeout: 60_000 });
      assert.equal(await page.textContent('#spName'), 'Quick');
      assert.equal(await page.getAttribute('#spPic img', 'src'), QUICK_PICTURE);
      assert.equal(await page.isVisible('#sidebar'), false);
      assert.equal(await exitOf(again.child, 120_000), 0, 'exit_app after the clean end');
    });

    assert.deepEqual(errors, []);
  } finally {
    await browser.close().catch(() => {});
    host.child.kill();
    mirror.child.stdin.end();
    mirror.child.kill();
    home.remove();
    loopbackOnly(browser);
  }
});
