// Starts handed to the running copy while it is busy, against the real backend, the launch tests'
// fake mirror and the real-JVM test game: a shortcut start that comes while the launcher's own
// start is still being prepared waits for it and then starts its game with its own account; a
// second start of the instance being started starts nothing more and says so. On a start screen
// the same holds (a double-click on its shortcut, another shortcut, an id no instance can have),
// the start screen keeps its mode for every one of them and ends once their games have ended.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { quietStart, toasted, until } from './app.mjs';
import { buildDir, exitOf, launchChromium, loopbackOnly, startMirror, startTestHost, tempHome } from './support.mjs';

// A later start of the program in `home`: it finds the lock held, hands its request over and ends.
async function handOver(home, args) {
  const child = spawn(join(buildDir, 'tests', 'host', 'qm-testhost'), args, { env: { ...process.env, ...home.env }, stdio: 'ignore' });
  assert.equal(await exitOf(child, 60_000), 0, args.join(' '));
}

test('starts handed over while a start is being prepared', { timeout: 600_000 }, async (t) => {
  const home = tempHome();
  const mirrorDir = join(home.dir, 'mirror');
  const mirror = await startMirror(mirrorDir);
  home.env.QM_ENDPOINTS = mirror.endpoints;
  let host = await startTestHost(home);
  const browser = await launchChromium(home);
  const page = await browser.newPage();
  await quietStart(page);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const shots = join(buildDir, 'screenshots');
  mkdirSync(shots, { recursive: true });
  const java = realpathSync(execFileSync('sh', ['-c', 'command -v java']).toString().trim());
  const data = join(home.env.APPDATA, 'com.ostrevik.quillmora');
  const log = (id) => {
    const f = join(data, 'instances', id, 'logs', 'launcher.log');
    return existsSync(f) ? readFileSync(f, 'utf8') : '';
  };
  // Gate's pre-launch command holds its start in preparation until the test lets it go.
  const gate = join(home.dir, 'gate');
  // Each start's instance and player name, as the page asks the backend for them.
  const spyStarts = () => page.evaluate(() => {
    window.__starts = [];
    const inner = qmLaunchParams;
    qmLaunchParams = function (inst) {
      const p = inner.apply(this, arguments);
      window.__starts.push(inst.id + ' ' + p.username);
      return p;
    };
  });
  const open = () => page.goto(host.url, { timeout: 120_000 }).then(() => page.waitForSelector('body[data-ready]', { timeout: 60_000 }));
  const restart = async (args) => {
    host.child.kill();
    await exitOf(host.child);
    host = await startTestHost(home, ['--port', String(host.port), ...args]);
    await page.goto(host.url, { timeout: 120_000 });
  };
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    await open();
    await page.evaluate(({ java, gate }) => {
      const mk = (id, name, version, more = {}) => ({ id, name, version, loader: 'Vanilla', ram: 0.5, args: '', hue: 200, mods: [],
        pending: [], last: null, created: Date.now(), ...more });
      accounts = [{ id: 'acc00001', type: 'offline', name: 'Steve' }, { id: 'acc00002', type: 'offline', name: 'Alex' }];
      activeAcc = 'acc00001';
      store.set('qm.accounts', accounts);
      store.set('qm.account', activeAcc);
      instances = [mk('gate0001', 'Gate', '1.21.2', { preCmd: `while [ ! -e '${gate}' ]; do sleep 0.1; done` }),
        mk('quick001', 'Quick', '1.21.2'), mk('waiter01', 'Waiter', '1.21.4')];
      selectedId = 'gate0001';
      S.java = java;
      S.closeOnPlay = false;
      S.crashConsole = false;
      applySettings();
      persist();
      render();
      go('play');
    }, { java, gate });
    await spyStarts();

    await t.test('in the launcher: a shortcut start waits for the start being prepared, then starts its game', async () => {
      await page.click('#playBtn');
      await until(() => page.evaluate(() => launching === 'gate0001'), 'Gate being prepared');
      await handOver(home, ['--launch', 'quick001', '--account', 'acc00002']);
      await toasted(page, 'Waiting to start: Quick', 30_000);
      assert.equal(await page.textContent('#launchPanel .lp-wait'), 'Waiting to start: Quick');
      await page.screenshot({ path: join(shots, 'start-waiting.png') });
      // The shortcut of the instance being started: nothing more starts, and the player hears why.
      await handOver(home, ['--launch', 'gate0001']);
      await toasted(page, 'This instance is already starting', 30_000);
      writeFileSync(gate, '');
      await until(() => page.evaluate(() => (byId('gate0001').launches || 0) === 1 && (byId('quick001').launches || 0) === 1 &&
        !launching && !running.size), 'both games to run and end', 120_000);
      assert.deepEqual(await page.evaluate(() => window.__starts), ['gate0001 Steve', 'quick001 Alex'], 'the shortcut\'s account');
      assert.equal(await page.isVisible('#launchPanel .lp-wait'), false);
      assert.equal(await page.evaluate(() => window.qmLaunchAcc || null), null, 'the account was for that start only');
      assert.ok(!(await page.evaluate(() => store.get('qm.toasts', []).map((h) => h.msg))).includes('Another launch is still in progress'));
    });

    await t.test('on a start screen: every request keeps its mode, and it ends once their games have ended', async () => {
      rmSync(gate, { force: true });
      // (the start screen's own size)
      await page.setViewportSize({ width: 520, height: 330 });
      await restart(['--launch', 'gate0001']);
      await page.waitForSelector('body.splash', { timeout: 60_000 });
      await until(() => page.evaluate(() => launching === 'gate0001'), 'Gate being prepared on the start screen', 60_000);
      // A double-click on the shortcut: the second start finds its own start under way.
      await handOver(home, ['--launch', 'gate0001']);
      await until(async () => (await page.textContent('#spNote')) === 'This instance is already starting', 'the note', 30_000);
      // An id no instance can have.
      await handOver(home, ['--launch', 'not an id']);
      await until(async () => (await page.textContent('#spNote')) === 'That instance no longer exists', 'the unknown id', 30_000);
      // Another shortcut waits its turn on the start screen.
      await handOver(home, ['--launch', 'waiter01', '--account', 'acc00002']);
      await until(() => page.evaluate(() => $('#spNote').textContent === 'Waiting to start: Waiter'), 'Waiter waiting', 30_000);
      assert.equal(await page.evaluate(() => splashMode && document.body.classList.contains('splash') && $('#spName').textContent), 'Gate');
      await page.screenshot({ path: join(shots, 'start-screen-waiting.png') });
      writeFileSync(gate, '');
      // Gate's game ends at once; the start screen goes on to Waiter's start, whose game waits.
      await until(() => page.evaluate(() => running.has('waiter01')), 'Waiter\'s game', 120_000);
      assert.equal(await page.evaluate(() => splashMode && $('#spName').textContent), 'Waiter');
      assert.equal(host.child.exitCode, null, 'the program waits for Waiter\'s game');
      assert.match(log('waiter01'), /--username Alex/, 'the shortcut\'s account');
      assert.match(log('gate0001'), /TestGame exit 0/);
      writeFileSync(join(mirrorDir, 'release'), '');
      assert.equal(await exitOf(host.child, 120_000), 0, 'the start screen ends with the last game');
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
