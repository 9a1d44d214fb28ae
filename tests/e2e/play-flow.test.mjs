// The Play page as a new player meets it, against the real backend, the launch tests' fake mirror
// (qm-fakemirror) and the real-JVM test game: a failed start keeps its error in the panel, Stop
// ends a start still being prepared (its pre-launch command with it), a Stop that comes once the
// game started asks before ending it, a reload while a game runs shows it running, the console
// starts afresh with a new launch and gives no crash help after a clean exit, the backup waits
// for the start questions, launch presets and quick actions, the player card and the account
// menu, skins that carry extra data, select boxes and a small window, and a shortcut start whose
// game crashes at once. Screenshots for review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, realpathSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

import { quietStart, toasted as toastedWithin, until } from './app.mjs';
import { pngChunk } from './screen-capture.mjs';
import { buildDir, exitOf, launchChromium, loopbackOnly, startMirror, startTestHost, tempHome } from './support.mjs';

const shots = join(buildDir, 'screenshots');

const toasted = (page, text, ms = 60_000) => toastedWithin(page, text, ms);
const toasts = (page) => page.$$eval('#toasts .toast', (e) => e.map((x) => x.textContent));

// A valid 64x64 PNG whose text chunk makes the file `extra` bytes larger.
function bigPng(extra) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(64, 0);
  ihdr.writeUInt32BE(64, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 6; // RGBA
  const rows = Buffer.alloc(64 * (1 + 64 * 4));
  for (let y = 0; y < 64; y++) for (let x = 0; x < 64; x++) rows.writeUInt32BE(0x3366ccff, y * 257 + 1 + x * 4);
  const text = Buffer.concat([Buffer.from('Comment\0'), Buffer.alloc(extra, 'x')]);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', ihdr), pngChunk('tEXt', text), pngChunk('IDAT', deflateSync(rows)), pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

test('play flow', { timeout: 900_000 }, async (t) => {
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
  const setup = (java) => {
    const mk = (id, name, version) => ({ id, name, version, loader: 'Vanilla', ram: 0.5, args: '', hue: 200, mods: [],
      pending: [], last: null, created: Date.now() });
    instances = [mk('waiter01', 'Waiter', '1.21.4'), mk('crash001', 'Crasher', '1.21.3'), mk('clean001', 'Quick', '1.21.2'),
      mk('broken01', 'Broken', '9.9.9')];
    selectedId = 'waiter01';
    S.java = java;
    S.closeOnPlay = false;
    S.crashConsole = false;
    applySettings();
    persist();
    render();
    go('play');
  };
  const state = () => page.evaluate(() => ({
    running: [...running],
    label: document.querySelector('#playBtn .pb-label').textContent,
    status: document.querySelector('#piStatus').textContent,
    panel: !document.querySelector('#launchPanel').hidden,
    panelClass: document.querySelector('#launchPanel').className,
    panelText: document.querySelector('#launchPanel .lp-text').textContent,
    stop: !document.querySelector('#stopGameBtn').hidden,
    stopText: document.querySelector('#stopGameBtn').textContent,
  }));
  const select = (id) => page.evaluate((id) => {
    selectedId = id;
    render();
  }, id);
  const release = () => writeFileSync(join(mirrorDir, 'release'), '');
  // A pre-launch command of Quick's that would run for ten minutes, with a child of its own; each
  // notes its process id in the instance folder.
  const longPre = 'echo $$ >pre.tmp && mv pre.tmp pre.pid; sleep 600 & echo $! >child.tmp && mv child.tmp child.pid; wait';
  const preDir = join(home.env.APPDATA, 'com.ostrevik.quillmora', 'instances', 'clean001');
  const pid = (name) => (existsSync(join(preDir, name)) ? Number(readFileSync(join(preDir, name), 'utf8')) : 0);
  // Whether the process runs (an ended one that nobody collected yet does not).
  const alive = (pid) => {
    try {
      return !/^\d+ \(.*\) Z /s.test(readFileSync(`/proc/${pid}/stat`, 'utf8'));
    } catch {
      return false;
    }
  };
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.goto(host.url, { timeout: 120_000 });
    await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
    await page.evaluate(setup, java);

    await t.test('the pre-flight check names the default offline account and the duplicates the finder sees', async () => {
      await page.evaluate(() => {
        byId('waiter01').mods = [
          { project: 'local:a.jar', slug: 'alpha', title: 'Alpha', file: 'same.jar', type: 'mod' },
          { project: 'beta-id', slug: 'beta', title: 'Beta', file: 'same.jar', type: 'mod' },
        ];
      });
      await page.click('#checkBtn');
      await page.waitForSelector('#sheet:not([hidden])');
      const rows = await page.$$eval('#sheet .pf-row', (e) => e.map((x) => x.textContent));
      assert.equal(rows[0], '!  Account - Steve is an offline account - online servers will not accept it');
      assert.ok(rows.includes('!  Duplicate mods - same.jar'), rows.join('|'));
      await page.click('#sheet .actions button');
      await page.evaluate(() => {
        byId('waiter01').mods = [];
        persist();
      });
    });

    await t.test('a failed start keeps its error in the launch panel', async () => {
      await select('broken01');
      await page.click('#playBtn');
      await until(async () => !(await page.evaluate(() => launching)), 'the start to end', 60_000);
      const s = await state();
      assert.ok(s.panel, 'the panel stays');
      assert.match(s.panelClass, /\bbad\b/);
      assert.ok(s.panelText.length > 0, 'the error in the panel');
      await toasted(page, s.panelText);
      assert.equal(s.label, 'DOWNLOAD');
      await page.screenshot({ path: join(shots, 'play-failed-start.png') });
      // Another instance hides it; coming back shows it again until that instance starts anew.
      await select('waiter01');
      assert.equal((await state()).panel, false);
      await select('broken01');
      assert.equal((await state()).panelText, s.panelText);
    });

    await t.test('progress reports that are not numbers paint the stage base, not NaN', async () => {
      const r = await page.evaluate(() => [qmStagePercent('assets', 'x', 'y'), qmStagePercent('libraries', undefined, 4),
        qmStagePercent('assets', 1, 2)]);
      assert.deepEqual(r, [50, 30, 70]);
    });

    await t.test('the version list keeps only ids that can name a folder', async () => {
      const ids = await page.evaluate(() => qmReleaseIds({ versions: [
        { id: '1.21.5', type: 'release' }, { id: '../../evil', type: 'release' }, { id: 'a/b', type: 'release' },
        { id: 'c:d', type: 'release' }, { id: '.', type: 'release' }, { id: 'x\u0001', type: 'release' }, { id: 5, type: 'release' },
        { id: '1.21.4', type: 'release' }, { id: '25w01a', type: 'snapshot' },
        // Names Windows cannot store, and an id too long for a folder name.
        { id: 'CON', type: 'release' }, { id: 'com1.x', type: 'release' }, { id: ' ', type: 'release' }, { id: '1.0 ', type: 'release' },
        { id: '1.0.', type: 'release' }, { id: '1'.repeat(300), type: 'release' }, { id: 'x\u0085', type: 'release' },
      ] }));
      assert.deepEqual(ids, ['1.21.5', '1.21.4']);
    });

    await t.test('Stop while the pre-launch command runs ends it with its child, and Play works again', async () => {
      await page.evaluate((pre) => {
        byId('clean001').preCmd = pre;
        selectedId = 'clean001';
        render();
      }, longPre);
      await page.click('#playBtn');
      await until(async () => (await state()).stop, 'Stop while preparing', 60_000);
      assert.equal((await state()).stopText, 'Stop');
      // The backend's launch waits for the command.
      await until(async () => pid('pre.pid') && pid('child.pid'), 'the pre-launch command', 60_000);
      const [sh, child] = [pid('pre.pid'), pid('child.pid')];
      assert.ok(alive(sh) && alive(child));
      // Another instance chosen meanwhile: Stop still ends the start under way, and asks nothing.
      await select('waiter01');
      assert.equal((await state()).stop, true);
      await page.click('#stopGameBtn');
      await toasted(page, 'The start was cancelled');
      assert.equal(await page.$eval('#confirmModal', (m) => m.hidden), true, 'no question about a game');
      await until(async () => !alive(sh) && !alive(child), 'the command and its child to end');
      await select('clean001');
      const s = await state();
      assert.deepEqual(s.running, []);
      assert.equal(s.panelText, 'The start was cancelled');
      assert.equal(await page.evaluate(() => invoke('running_instances')).then((x) => x.length), 0);
      await page.waitForTimeout(2500);
      assert.deepEqual(await page.evaluate(() => invoke('running_instances')), [], 'the game never starts');
      assert.ok(!(await toasts(page)).some((x) => x.includes('stopped unexpectedly')));
      // Play works again at once: the quick game starts and ends.
      await page.evaluate(() => {
        byId('clean001').preCmd = '';
        persist();
      });
      const launches = await page.evaluate(() => byId('clean001').launches || 0);
      await page.click('#playBtn');
      await until(() => page.evaluate((n) => (byId('clean001').launches || 0) === n + 1 && !launching && !running.size, launches),
        'the quick game', 60_000);
      assert.ok(!(await toasts(page)).some((x) => x.includes('Another launch is still in progress')));
    });

    await t.test('Stop that comes once the backend started the game asks the game\'s Stop question', async () => {
      // The game's start is on its way to the page (its "started" report and the reply held) when
      // Stop is pressed: the backend's cancel finds no start left.
      await page.evaluate(() => {
        const pass = invoke;
        window.qmPassInvoke = pass;
        window.qmCancels = [];
        invoke = async (cmd, args) => {
          if (cmd !== 'launch_game') {
            const r = await pass(cmd, args);
            if (cmd === 'cancel_launch') window.qmCancels.push(r);
            return r;
          }
          const paint = progressCb;
          progressCb = (p, text, stage) => (stage === 'started' ? undefined : paint(p, text, stage));
          const r = await pass(cmd, args);
          await new Promise((resolve) => {
            window.qmReleaseReply = resolve;
          });
          return r;
        };
        selectedId = 'waiter01';
        render();
      });
      try {
        await page.click('#playBtn');
        await until(() => page.evaluate(() => !!window.qmReleaseReply), 'the game started', 120_000);
        assert.deepEqual((await state()).running, [], 'not yet known to the page');
        await page.click('#stopGameBtn');
        await until(() => page.evaluate(() => window.qmCancels.length > 0), 'the cancel\'s answer');
        const cancels = await page.evaluate(() => window.qmCancels);
        assert.ok(cancels.every((x) => x === false), JSON.stringify(cancels));
        await page.evaluate(() => window.qmReleaseReply());
        await page.waitForSelector('#confirmModal:not([hidden])');
        assert.equal(await page.textContent('#confirmTitle'), 'Stop the game?');
        assert.deepEqual((await state()).running, ['waiter01']);
        await page.screenshot({ path: join(shots, 'play-stop-after-start.png') });
        await page.click('#confirmOk');
        await until(async () => (await state()).running.length === 0, 'the game to end', 60_000);
        assert.deepEqual(await page.evaluate(() => invoke('running_instances')), []);
        assert.ok(!(await toasts(page)).some((x) => x.includes('stopped unexpectedly')), 'a stop is no crash');
      } finally {
        await page.evaluate(() => {
          invoke = window.qmPassInvoke;
          window.qmReleaseReply = null;
        });
      }
    });

    await t.test('Stop during a start never ends the game that another copy runs of the instance', async () => {
      // Another copy of the launcher (a shortcut start) runs the instance's game: its lock held, its
      // pid file written.
      const locks = join(home.env.APPDATA, 'com.ostrevik.quillmora', 'locks');
      mkdirSync(locks, { recursive: true });
      const other = spawn('flock', [join(locks, 'run-clean001.lock'), 'sh', '-c',
        'echo $$ >game.tmp && mv game.tmp run-clean001.pid && exec sleep 600'], { cwd: locks, stdio: 'ignore' });
      const pidFile = join(locks, 'run-clean001.pid');
      try {
        await until(async () => existsSync(pidFile), 'the other copy\'s game', 30_000);
        const game = Number(readFileSync(pidFile, 'utf8'));
        assert.ok(alive(game));
        // Each step of the start is held open in turn while Stop is pressed: the mods, the sign-in,
        // and the launch request itself.
        await page.evaluate(() => {
          const pass = { installPending, qmAuthOf, invoke };
          window.qmHeldStep = null;
          const hold = (step) => new Promise((resolve) => {
            window.qmHeldStep = step;
            window.qmReleaseStep = resolve;
          });
          installPending = async (...a) => (window.qmHoldAt === 'mods' ? hold('mods') : pass.installPending(...a));
          qmAuthOf = async (...a) => {
            if (window.qmHoldAt === 'signin') await hold('signin');
            return pass.qmAuthOf(...a);
          };
          invoke = async (cmd, args) => {
            if (cmd === 'launch_game' && window.qmHoldAt === 'launch') await hold('launch');
            return pass.invoke(cmd, args);
          };
          window.qmPass = pass;
        });
        for (const step of ['mods', 'signin', 'launch']) {
          await page.evaluate((step) => {
            window.qmHoldAt = step;
            window.qmHeldStep = null;
            byId('clean001').pending = step === 'mods' ? [{ project: 'p', file: 'p.jar' }] : [];
            selectedId = 'clean001';
            render();
          }, step);
          await page.click('#playBtn');
          await until(async () => (await page.evaluate(() => window.qmHeldStep)) === step, `the ${step} step`, 60_000);
          await page.click('#stopGameBtn');
          await page.evaluate(() => window.qmReleaseStep());
          await until(async () => !(await page.evaluate(() => launching)), 'the start to end', 60_000);
          assert.equal((await state()).panelText, 'The start was cancelled', step);
          assert.equal(await page.$eval('#confirmModal', (m) => m.hidden), true, 'no question about a game');
          await page.waitForTimeout(500);
          assert.ok(alive(game), `the other copy's game lives after a Stop at the ${step} step`);
        }
      } finally {
        await page.evaluate(() => {
          ({ installPending, qmAuthOf, invoke } = window.qmPass || { installPending, qmAuthOf, invoke });
          window.qmHoldAt = null;
          byId('clean001').pending = [];
          persist();
        });
        other.kill('SIGKILL');
        spawnSync('sh', ['-c', `kill -9 $(cat ${pidFile}) 2>/dev/null; true`]);
      }
    });

    await t.test('the automatic backup waits for the start questions', async () => {
      await page.evaluate(() => {
        S.autoBackup = true;
        S.dailyLimitMins = 30;
        applySettings();
        store.set('qm.daily', { [qmDayKey(Date.now())]: 3600 });
        selectedId = 'waiter01';
        render();
      });
      await page.click('#playBtn');
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.textContent('#confirmTitle'), 'Daily limit reached');
      await page.click('#confirmNo');
      await page.waitForTimeout(500);
      const r = await page.evaluate(() => ({ last: byId('waiter01').lastBackup, running: [...running] }));
      assert.equal(r.last, undefined, 'no backup for a start the player declined');
      assert.deepEqual(r.running, []);
      await page.evaluate(() => {
        S.autoBackup = false;
        S.dailyLimitMins = 0;
        applySettings();
        store.set('qm.daily', {});
      });
    });

    await t.test('a reload while the game runs shows it running; the status line keeps the timer', async () => {
      await page.click('#playBtn');
      await until(async () => (await state()).running.includes('waiter01'), 'running', 120_000);
      // The status line shows the playing timer through redraws.
      const seen = new Set();
      for (let i = 0; i < 12; i++) {
        seen.add(await page.evaluate(() => {
          render();
          return $('#piStatus').textContent;
        }));
        await page.waitForTimeout(200);
      }
      assert.ok([...seen].every((x) => x.startsWith('Playing Waiter - ')), [...seen].join('|'));
      await page.reload();
      await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
      // The start's look for lost instance folders may ask about the test's folders: declined,
      // so its question never covers the page (it asks some seconds after the start).
      await until(() => page.evaluate(() => {
        if (document.body.dataset.lostPrompt === 'done') return true;
        if (!$('#confirmModal').hidden && $('#confirmTitle').textContent === 'Add your missing instances back?') $('#confirmNo').click();
        return false;
      }), 'the start-up look for lost folders', 60_000);
      await until(() => page.evaluate(() => running.has('waiter01')), 'the running game after the reload');
      await select('waiter01');
      const s = await state();
      assert.equal(s.label, 'RUNNING');
      assert.deepEqual(s.running, ['waiter01']);
      assert.equal(s.status, 'Playing now');
      await page.click('#playBtn');
      await page.waitForSelector('#consoleModal:not([hidden])');
      await page.click('[data-con="close"]');
      assert.ok(!(await toasts(page)).some((x) => x.includes('already running')), (await toasts(page)).join('|'));
      release();
      await until(async () => (await state()).running.length === 0, 'the end after the reload', 60_000);
      await page.evaluate(setup, java);
    });

    await t.test('the console starts afresh with a new launch and gives no crash help after a clean exit', async () => {
      await page.evaluate(() => {
        S.crashConsole = true;
        applySettings();
        selectedId = 'crash001';
        render();
      });
      await page.click('#playBtn');
      await toasted(page, 'Crasher stopped unexpectedly');
      await page.waitForSelector('#consoleModal:not([hidden])');
      await until(async () => (await page.textContent('#conNotice')).includes('Not enough memory'), 'crash help');
      // The game's "java.lang.OutOfMemoryError: Java heap space" is an error line, and counted.
      await until(() => page.evaluate(() => [...document.querySelectorAll('#conOut .ln.err')]
        .some((e) => e.textContent === 'java.lang.OutOfMemoryError: Java heap space')), 'the error line');
      assert.match(await page.textContent('#conStats'), /· [1-9]\d* errors · /);
      // The same instance, now a version that ends cleanly, started while the console is open.
      const before = await page.evaluate(() => {
        byId('crash001').version = '1.21.2';
        startGame(byId('crash001'));
        return byId('crash001').launches || 0;
      });
      await until(async () => (await page.textContent('#conOut')).includes('lwjgl.opengl'), 'the new log', 60_000);
      // Its end: the launch it counts stays (nothing runs also before the game has started).
      await until(() => page.evaluate((n) => (byId('crash001').launches || 0) === n + 1 && !launching && !running.size, before),
        'the clean end', 60_000);
      await until(async () => (await page.textContent('#conState')) === 'Not running', 'not running');
      await page.waitForTimeout(1200);
      const out = await page.textContent('#conOut');
      assert.ok(!out.includes('OutOfMemoryError'), 'the previous run is gone');
      assert.equal(await page.isVisible('#conNotice'), false, 'no crash help after a clean exit');
      assert.match(await page.textContent('#conStats'), /· 0 errors · 0 warnings$/);
      await page.screenshot({ path: join(shots, 'console-clean-exit.png') });
      await page.click('[data-con="close"]');
      await page.evaluate(() => {
        byId('crash001').version = '1.21.3';
        S.crashConsole = false;
        applySettings();
      });
    });

    await t.test('the console follows a flood of output to its end, every character whole', async () => {
      await page.evaluate(() => {
        instances.push({ id: 'flood001', name: 'Flood', version: '1.20.6', loader: 'Vanilla', ram: 0.5, args: '', hue: 200, mods: [],
          pending: [], last: null, created: Date.now() });
        persist();
        selectedId = 'flood001';
        render();
        // The reads that brought text.
        window.__qmReads = 0;
        const prev = invoke;
        invoke = (cmd, args) => {
          const r = prev(cmd, args);
          return cmd === 'read_log' ? r.then((x) => ((window.__qmReads += x && x.text ? 1 : 0), x)) : r;
        };
        openConsole(byId('flood001'));
        startGame(byId('flood001'));
      });
      await until(async () => (await page.textContent('#conOut')).includes('the last line 中文'), 'the last line', 120_000);
      const got = await page.evaluate(() => ({ reads: window.__qmReads, bad: conText.includes('\ufffd'), lines: qmCon.lines.length,
        whole: qmCon.lines.filter(([l]) => l.startsWith('[flood/INFO]: line ')).every(([l]) => / 中文 éè x*$/.test(l)) }));
      // About 6.5 MB: a follower reading every slice of 256 KiB needs at least 25 reads.
      assert.ok(got.reads < 25, JSON.stringify(got));
      assert.equal(got.bad, false);
      assert.equal(got.whole, true);
      assert.ok(got.lines > 1000 && got.lines <= 6000, JSON.stringify(got));
      await until(() => page.evaluate(() => !launching && !running.size), 'the end of the game', 60_000);
      await page.click('[data-con="close"]');
    });

    await t.test('launch presets start their instance with its server and account; quick actions', async () => {
      const quick = await page.$$eval('#quickCard .quick-act b', (e) => e.map((x) => x.textContent));
      assert.deepEqual(quick, ['Pre-flight check', 'Launch presets', 'Console', 'Instance folder', 'Shortcut']);
      await page.evaluate(() => {
        qmRestoreServers([{ id: 's1', name: 'Home', addr: 'play.example.net' }]);
        accounts.push({ id: 'alt00001', type: 'offline', name: 'Alex' });
        selectedId = 'clean001';
        render();
      });
      await page.click('#quickCard [data-quick="presets"]');
      await page.waitForSelector('#sheet:not([hidden])');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Launch presets');
      assert.equal(await page.textContent('#sheet .preset-list'), 'No presets yet. Create one below.');
      await page.click('#presetSave');
      await toasted(page, 'Pick an instance and type a name');
      await page.fill('#presetName', '  Evening on Home server with a long name  ');
      await page.selectOption('#presetServer', 'play.example.net');
      await page.selectOption('#presetAccount', 'alt00001');
      await page.click('#presetSave');
      await toasted(page, 'Preset saved');
      const stored = await page.evaluate(() => store.get('qm.presets', []));
      assert.equal(stored.length, 1);
      assert.deepEqual({ ...stored[0], id: undefined },
        { id: undefined, name: 'Evening on Home server with a ', instId: 'clean001', server: 'play.example.net', accId: 'alt00001' });
      assert.equal(await page.textContent('#sheet .preset-text'), 'Evening on Home server with a  - Quick - play.example.net');
      await page.screenshot({ path: join(shots, 'launch-presets.png') });
      const launches = await page.evaluate(() => byId('clean001').launches || 0);
      await page.click('#sheet .preset-row .btn.primary');
      await until(async () => (await page.evaluate(() => store.get('qm.serverHist', {})))['play.example.net'], 'server history');
      const r = await page.evaluate(() => ({ acc: byId('clean001').accId, sel: selectedId, page }));
      assert.deepEqual(r, { acc: 'alt00001', sel: 'clean001', page: 'play' });
      // The quick game's end: the launch it counts stays (nothing runs also before it has started).
      await until(() => page.evaluate((n) => (byId('clean001').launches || 0) === n + 1 && !launching && !running.size, launches),
        'the quick game', 60_000);
      // A preset whose instance is gone.
      await page.evaluate(() => qmRunPreset({ id: 'x', name: 'Gone', instId: 'nothere1', server: '', accId: '' }));
      await toasted(page, 'That instance no longer exists');
      await page.evaluate(() => {
        S.showQuick = false;
        render();
      });
      assert.equal(await page.isVisible('#quickCard'), false);
      await page.evaluate(() => {
        delete S.showQuick;
        byId('clean001').accId = undefined;
        render();
      });
    });

    await t.test('the player card names the account in use; the account menu opens the achievements', async () => {
      await page.evaluate(() => {
        activeAcc = 'alt00001';
        syncAccount();
      });
      assert.equal(await page.textContent('#pcLabel'), 'Alex');
      await page.click('#accountChip');
      await page.click('#accMenu .acc-item:has(.lbl:text-is("Achievements"))');
      await until(() => page.evaluate(() => page === 'news' && !!$('#newsStats') && !$('#newsStats').hidden), 'the achievements');
      assert.ok(await page.evaluate(() => $('#newsStats').textContent.includes('Achievements (')));
      await page.evaluate(() => {
        activeAcc = accounts[0].id;
        syncAccount();
        go('play');
      });
    });

    await t.test('a skin file with a large text chunk is stored as its picture only', async () => {
      await page.click('#pcCustomize');
      const file = join(home.dir, 'big-skin.png');
      writeFileSync(file, bigPng(20 * 1024 * 1024));
      await page.setInputFiles('#pcFile', file, { timeout: 120_000 });
      await toasted(page, 'Skin applied');
      const r = await page.evaluate(() => ({ shown: skinCfg.skin.length, stored: (store.get('qm.skin', {}).skin || '').length }));
      assert.ok(r.shown < 100_000, 'shown ' + r.shown);
      assert.equal(r.stored, r.shown, 'what is shown is what is kept');
      await page.click('#pcCustomize');
    });

    await t.test('the 3D figure is made only while its stage can be seen, and let go of after it cannot', async () => {
      // A stage far below the fold (a tall block pushes it down): no figure.
      await page.evaluate(() => {
        go('instances');
        qmDisposeSkinViewer();
        const spacer = el('div');
        spacer.id = 'qmTestSpacer';
        spacer.style.height = '4000px';
        $('#pcStage').before(spacer);
      });
      await page.waitForTimeout(300);
      await page.evaluate(() => {
        go('play');
        $('#page-play').scrollIntoView();
      });
      await page.waitForTimeout(400);
      assert.deepEqual(
        await page.evaluate(() => ({ made: !!qmPlayerViewer, below: $('#pcStage').getBoundingClientRect().top > innerHeight + 120 })),
        { made: false, below: true },
      );
      // Scrolled into view, it is made and draws.
      await page.evaluate(() => {
        $('#qmTestSpacer').remove();
        $('#pcStage').scrollIntoView();
      });
      await until(() => page.evaluate(() => !!qmPlayerViewer && !qmPlayerViewer.renderPaused), 'the 3D view');
      // Another page: drawing pauses at once, and the figure with its canvas is let go of a few
      // seconds later; back on the Play page a new one is made.
      const canvas = await page.evaluate(() => {
        go('instances');
        window.qmOldCanvas = $('#skinCanvas');
        return qmPlayerViewer.renderPaused;
      });
      assert.equal(canvas, true);
      await until(() => page.evaluate(() => qmPlayerViewer === null), 'the figure let go of', 10_000);
      assert.equal(await page.evaluate(() => $('#skinCanvas') !== window.qmOldCanvas && !!$('#skinCanvas')), true);
      await page.evaluate(() => {
        go('play');
        $('#pcStage').scrollIntoView();
      });
      await until(() => page.evaluate(() => !!qmPlayerViewer && !qmPlayerViewer.renderPaused), 'a new 3D view');
    });

    await t.test('low memory mode lets go of the 3D skin view and makes it again', async () => {
      await page.evaluate(() => $('#pcStage').scrollIntoView());
      await until(() => page.evaluate(() => !!qmPlayerViewer), 'the 3D view');
      const r = await page.evaluate(() => {
        window.qmTestBg = { hidden: true, focus: false };
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => window.qmTestBg.hidden });
        document.hasFocus = () => window.qmTestBg.focus;
        running.add('waiter01');
        const before = $('#skinCanvas');
        qmLowMemCheck();
        const freed = { viewer: qmPlayerViewer, same: $('#skinCanvas') === before, has: !!$('#skinCanvas') };
        running.clear();
        window.qmTestBg = { hidden: false, focus: true };
        qmLowMemCheck();
        return freed;
      });
      assert.deepEqual(r, { viewer: null, same: false, has: true });
      await until(() => page.evaluate(() => !!qmPlayerViewer), 'the 3D view made again');
    });

    await t.test('select boxes are drawn in the theme colours', async () => {
      await page.evaluate(() => go('instances'));
      const r = await page.evaluate(() => {
        const s = getComputedStyle($('#instSort'));
        const rgb = (c) => c.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);
        const lum = (c) => {
          const [r, g, b] = rgb(c).map((v) => {
            v /= 255;
            return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
          });
          return 0.2126 * r + 0.7152 * g + 0.0722 * b;
        };
        const a = lum(s.color);
        const b = lum(s.backgroundColor);
        return { appearance: s.appearance, contrast: (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05) };
      });
      assert.equal(r.appearance, 'none', 'the page draws the box, not the desktop theme');
      assert.ok(r.contrast >= 4.5, 'contrast ' + r.contrast);
      await page.screenshot({ path: join(shots, 'select-boxes.png') });
      await page.evaluate(() => go('play'));
    });

    await t.test('a small window (1000x650 at the default zoom) keeps the Play page readable', async () => {
      // 1000x650 window pixels at 125% are 800x520 page pixels.
      await page.setViewportSize({ width: 800, height: 520 });
      await page.evaluate(() => {
        byId('waiter01').playtime = 5400;
        selectedId = 'waiter01';
        render();
      });
      await page.waitForTimeout(300);
      const r = await page.evaluate(() => {
        const line = $('.play-hero-line');
        const lh = parseFloat(getComputedStyle(line).lineHeight) || 20;
        const box = $('#playInst').getBoundingClientRect();
        const check = $('#checkBtn').getBoundingClientRect();
        const bar = $('#sidebar').getBoundingClientRect();
        const navs = [...$$('#sidebar .nav')];
        const lastNav = navs[navs.length - 1].getBoundingClientRect();
        return {
          heroLines: Math.round(line.getBoundingClientRect().height / lh),
          checkInside: check.right <= box.right + 0.5 && check.bottom <= box.bottom + 0.5,
          lastNavShown: lastNav.bottom <= bar.bottom + 0.5 && lastNav.bottom <= innerHeight && lastNav.height > 20,
        };
      });
      await page.screenshot({ path: join(shots, 'play-small-window.png') });
      assert.ok(r.heroLines <= 2, 'hero line in ' + r.heroLines + ' lines');
      assert.ok(r.checkInside, 'Check stays in its card');
      assert.ok(r.lastNavShown, 'the last sidebar entry shows whole');
      await page.setViewportSize({ width: 1180, height: 760 });
    });

    await t.test('a long error on the start screen leaves the title bar in place', async () => {
      const r = await page.evaluate(() => {
        qmSplashBox().hidden = false;
        document.body.classList.add('splash');
        const msg = 'Could not download https://example.invalid/' + 'very/long/path/'.repeat(60) + 'client.jar (status code 404)';
        qmSplashFailed(msg);
        const bar = $('#titlebar').getBoundingClientRect();
        const btns = $('#spBtns').getBoundingClientRect();
        const t = $('#spText');
        const cs = getComputedStyle(t);
        const out = { barShown: bar.top >= 0 && bar.bottom <= innerHeight, height: bar.height,
          buttonsShown: btns.bottom <= innerHeight && btns.height > 0,
          // Cut with an ellipsis after three whole lines, the whole text in the tooltip; a word longer
          // than the line (an address) breaks where it must, so the box never grows past the screen.
          tooltip: t.title === msg, clamped: cs.webkitLineClamp === '3' && t.getBoundingClientRect().height <= 3 * 1.6 * parseFloat(cs.fontSize),
          wrap: cs.overflowWrap };
        document.body.classList.remove('splash');
        $('#splash').hidden = true;
        return out;
      });
      assert.deepEqual(r, { barShown: true, height: 44, buttonsShown: true, tooltip: true, clamped: true, wrap: 'anywhere' });
    });

    await t.test('a shortcut start whose game crashes at once brings the launcher back and keeps it', async () => {
      host.child.kill();
      await exitOf(host.child);
      const again = await startTestHost(home, ['--port', String(host.port), '--launch', 'crash001']);
      host.child = again.child;
      host.key = again.key;
      await page.goto(again.url, { timeout: 120_000 });
      await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
      const journal = async () => {
        const res = await fetch(again.url + '__qm/journal', { headers: { 'X-QM-Key': again.key } });
        return (await res.json()).journal.map((e) => e.op);
      };
      await until(async () => (await journal()).includes('show'), 'the window shown after the crash', 60_000);
      await until(() => page.evaluate(() => !splashMode), 'the full launcher');
      await page.waitForTimeout(5000);
      const ops = await journal();
      assert.ok(ops.lastIndexOf('hide') < ops.lastIndexOf('show'), ops.join(','));
      assert.equal(again.child.exitCode, null, 'the program goes on');
    });

    await t.test('a shortcut start whose game already runs says so with its buttons; a bad join is told, a LAN name joined', async () => {
      // Another copy runs Waiter's game: its lock held, its pid file written.
      const locks = join(home.env.APPDATA, 'com.ostrevik.quillmora', 'locks');
      mkdirSync(locks, { recursive: true });
      const pidFile = join(locks, 'run-waiter01.pid');
      const other = spawn('flock', [join(locks, 'run-waiter01.lock'), 'sh', '-c',
        'echo $$ >game.tmp && mv game.tmp run-waiter01.pid && exec sleep 600'], { cwd: locks, stdio: 'ignore' });
      try {
        await until(async () => existsSync(pidFile), 'the other copy\'s game', 30_000);
        host.child.kill();
        await exitOf(host.child);
        // (its join an address no server list takes: the start goes on without it, and says so)
        const again = await startTestHost(home, ['--port', String(host.port), '--launch', 'waiter01', '--join', '-evil']);
        host.child = again.child;
        host.key = again.key;
        await page.goto(again.url, { timeout: 120_000 });
        await page.waitForSelector('body.splash', { timeout: 60_000 });
        await toasted(page, 'The server address of this shortcut is not valid. Not joining');
        await page.waitForSelector('#spBtns:not([hidden])', { timeout: 60_000 });
        assert.equal(await page.textContent('#spText'), 'This instance is already running');
        assert.equal(await page.evaluate(() => conInst), null, 'no console on the start screen');
        assert.equal(await page.evaluate(() => splashMode), true);
      } finally {
        other.kill('SIGKILL');
        spawnSync('sh', ['-c', `kill -9 $(cat ${pidFile}) 2>/dev/null; true`]);
      }

      // A single-name LAN server: the start screen joins it (in its stored form) and the game starts.
      host.child.kill();
      await exitOf(host.child);
      const lan = await startTestHost(home, ['--port', String(host.port), '--launch', 'clean001', '--join', 'MyServer']);
      host.child = lan.child;
      host.key = lan.key;
      await page.goto(lan.url, { timeout: 120_000 });
      await page.waitForSelector('body.splash', { timeout: 60_000 });
      await until(async () => /^(Joining myserver\.\.\.|Game is starting)/.test(await page.textContent('#spText')),
        'the join shown', 60_000);
      assert.equal(await exitOf(lan.child, 120_000), 0, 'the game ran and ended cleanly: the program ends');
      const log = readFileSync(join(home.env.APPDATA, 'com.ostrevik.quillmora', 'instances', 'clean001', 'logs', 'launcher.log'), 'utf8');
      assert.match(log, /myserver/, 'the game was given the server');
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
