// One copy of the program owns the data folder and the pages' storage, in the real window under
// Xvfb: a shortcut start and a second plain start beside the open window hand their requests to it
// and end, so the window's later edits survive and the shortcut's game (a real JVM from the fake
// mirror) is counted in the window's own list. The window closed while a shortcut's game runs
// hides, and the program ends only after that game, recorded and its post-exit command run. A
// shortcut start with no copy running shows its start screen from the first frame, and becomes
// the launcher when a later start hands over to it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';

import { endGroup, geometry, haveTools, installedCopy, openWindow, probeLibrary, program, startXvfb, waitFor } from './real-window.mjs';
import { exitOf, startMirror, tempHome } from './support.mjs';

const run = promisify(execFile);

// How many windows named "Quillmora" are shown on the display.
function windowsShown(display) {
  const out = execFileSync('xwininfo', ['-display', display, '-root', '-children'], { encoding: 'utf8' });
  const ids = out.split('\n').filter((l) => l.includes('"Quillmora"')).map((l) => l.trim().split(/\s+/)[0]);
  return ids.filter((id) => {
    try {
      return /Map State:\s+IsViewable/.test(execFileSync('xwininfo', ['-display', display, '-id', id], { encoding: 'utf8' }));
    } catch (e) {
      return false;
    }
  }).length;
}

// The window's map state and size as xwininfo reports them, or null while there is none.
async function mapped(display) {
  try {
    const { stdout } = await run('xwininfo', ['-display', display, '-name', 'Quillmora'], { encoding: 'utf8' });
    const n = (label) => Number(new RegExp(label + ':\\s+(-?\\d+)').exec(stdout)[1]);
    return { viewable: /Map State:\s+IsViewable/.test(stdout), width: n('Width'), height: n('Height') };
  } catch (e) {
    return null;
  }
}

// A start of the program with `args` in `home` that is not the window under test (no probe); the
// test ends it with its processes should it still run at the end.
const started = [];
function startPlain(home, display, args) {
  const env = { ...process.env, ...home.env, DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: '1', NO_AT_BRIDGE: '1' };
  delete env.WAYLAND_DISPLAY;
  delete env.LD_PRELOAD;
  const copy = join(home.env.LOCALAPPDATA, 'Programs', 'Quillmora', 'quillmora');
  const child = spawn(existsSync(copy) ? copy : installedCopy(home), args, { env, stdio: ['ignore', 'inherit', 'inherit'], detached: true });
  started.push(child);
  return child;
}

const java = () => execFileSync('sh', ['-c', 'command -v java']).toString().trim();

// The player's data as the window keeps it, written through the page and read back after a reload.
async function givePlayerData(win, javaPath) {
  await win.probe(`(() => {
    store.set('qm.accounts', [{ id: 'acc00001', type: 'offline', name: 'Steve' }, { id: 'acc00002', type: 'offline', name: 'Alex' }]);
    store.set('qm.account', 'acc00001');
    instances = [{ id: 'quick001', name: 'Quick Run', version: '1.21.2', loader: 'Vanilla', ram: 0.5, args: '', hue: 130,
      mods: [], pending: [], last: null, created: Date.now() }];
    selectedId = 'quick001';
    S.java = ${JSON.stringify(javaPath)};
    store.set('qm.guideDone', true);
    applySettings();
    persist();
  })()`);
  // (the page before the reload is marked: it may still answer while the reload is on its way)
  await win.probe('window.__beforeReload = true; location.reload()').catch(() => {});
  await waitFor(async () => (await win.probe('!window.__beforeReload && !!document.body.dataset.ready && !!byId("quick001")').catch(() => false)),
    120_000, 'the reloaded page');
}

async function withDisplay(t, body) {
  if (!existsSync(program) || !existsSync(probeLibrary)) return t.skip('quillmora or the page probe is not built');
  if (!haveTools(['xwininfo'])) return t.skip('xwininfo missing (scripts/setup installs it)');
  const x = await startXvfb('1400x900');
  if (!x) return t.skip('no display server could be started');
  const home = tempHome();
  const opened = [];
  try {
    await body({ home, display: x.display, opened });
  } finally {
    for (const w of opened) await w.close();
    for (const child of started.splice(0)) await endGroup(child);
    x.child.kill();
    await exitOf(x.child, 30_000).catch(() => {});
    home.remove();
  }
}

test('a shortcut start and a second plain start beside the window hand over to it, and its edits survive', { timeout: 600_000 }, async (t) => {
  await withDisplay(t, async ({ home, display, opened }) => {
    const mirrorDir = join(home.dir, 'mirror');
    const mirror = await startMirror(mirrorDir);
    home.env.QM_ENDPOINTS = mirror.endpoints;
    try {
      const win = await openWindow({ home, display });
      opened.push(win);
      await givePlayerData(win, java());

      // (the shortcut account each of the window's starts reads)
      await win.probe(`(() => {
        window.__accountsRead = [];
        let value;
        Object.defineProperty(window, 'qmLaunchAcc', { configurable: true,
          get() {
            window.__accountsRead.push(value);
            return value;
          },
          set(v) {
            value = v;
          } });
      })()`);
      // The shortcut's start hands its instance and account to the window and ends at once.
      const shortcut = startPlain(home, display, ['--launch', 'quick001', '--account', 'acc00002']);
      assert.equal(await exitOf(shortcut, 120_000), 0);
      assert.equal(windowsShown(display), 1, 'no second window');
      // The window starts the game with the shortcut's account; the game ends by itself.
      await waitFor(async () => (await win.probe('(byId("quick001").launches || 0) >= 1 && !running.has("quick001")')), 300_000, 'the game to run and end');
      const played = await win.probe('({ last: byId("quick001").last, launches: byId("quick001").launches, acc: window.qmLaunchAcc || null })');
      assert.ok(played.last > 0, JSON.stringify(played));
      assert.equal(played.acc, null, 'the shortcut\'s account was for its own start only');
      assert.match(readFileSync(join(home.data, 'instances', 'quick001', 'logs', 'launcher.log'), 'utf8'), /TestGame exit 0/);
      assert.ok((await win.probe('window.__accountsRead')).includes('acc00002'), 'the start signs in with the shortcut\'s account');

      // A second plain start brings the hidden window forward and opens none of its own.
      await win.probe('invoke("hide_window")');
      await waitFor(async () => (await mapped(display))?.viewable === false, 30_000, 'the window to hide');
      const plain = startPlain(home, display, []);
      assert.equal(await exitOf(plain, 120_000), 0);
      await waitFor(async () => (await mapped(display))?.viewable === true, 60_000, 'the window to come forward');
      assert.equal(windowsShown(display), 1, 'no second window');

      // The player's edit in the window after both starts is kept through a restart.
      await win.probe('(() => { byId("quick001").name = "Quick Run (edited)"; persist(); })()');

      // A shortcut's game that runs until it is let go, with a post-exit command.
      const after = join(home.dir, 'after-game');
      await win.probe(`(() => {
        instances.push({ id: 'wait0001', name: 'Long Run', version: '1.21.4', loader: 'Vanilla', ram: 0.5, args: '', hue: 30, mods: [],
          pending: [], last: null, created: Date.now(), postCmd: ${JSON.stringify(`echo done >'${after}'`)} });
        persist();
      })()`);
      const long = startPlain(home, display, ['--launch', 'wait0001']);
      assert.equal(await exitOf(long, 120_000), 0);
      await waitFor(async () => (await win.probe('running.has("wait0001")')), 300_000, 'the shortcut\'s game to run');
      // Closed by its title bar while that game runs: the window hides, the program goes on.
      await win.probe('document.querySelector(\'#titlebar [data-win="close"]\').click()');
      await waitFor(async () => (await mapped(display))?.viewable === false, 30_000, 'the window to hide');
      assert.equal(win.child.exitCode, null, 'the program waits for the game');
      writeFileSync(join(mirrorDir, 'release'), '');
      // The game ends: its post-exit command runs, the page records it, and then the program ends.
      assert.equal(await exitOf(win.child, 120_000), 0);
      assert.equal(readFileSync(after, 'utf8').trim(), 'done');
      opened.length = 0;
      const again = await openWindow({ home, display });
      opened.push(again);
      await waitFor(async () => !!(await again.probe('!!document.body.dataset.ready')), 120_000, 'the page');
      const kept = await again.probe(`({ name: byId("quick001").name, launches: byId("quick001").launches, last: byId("quick001").last,
        long: byId("wait0001").launches || 0 })`);
      assert.equal(kept.name, 'Quick Run (edited)');
      assert.equal(kept.launches, played.launches);
      assert.equal(kept.last, played.last);
      assert.equal(kept.long, 1, 'the game that outlived the window is recorded');
    } finally {
      mirror.child.stdin.end();
      mirror.child.kill();
    }
  });
});

test('a shortcut start shows its start screen from the first frame, and a later start makes it the launcher', { timeout: 600_000 }, async (t) => {
  await withDisplay(t, async ({ home, display, opened }) => {
    const first = await openWindow({ home, display });
    opened.push(first);
    await givePlayerData(first, java());
    first.child.kill('SIGTERM');
    assert.equal(await exitOf(first.child, 60_000), 0);
    opened.length = 0;
    await waitFor(async () => (await mapped(display)) === null, 30_000, 'the first window to go');

    // Watch the window from its creation: the first time it is viewable it has the start screen's
    // size, and its page is in start-screen mode.
    let firstSeen = null;
    let watching = true;
    const watch = (async () => {
      while (watching && !firstSeen) {
        const m = await mapped(display);
        if (m && m.viewable) firstSeen = m;
      }
    })();
    let win;
    try {
      win = await openWindow({ home, display, args: ['--launch', 'quick001'] });
      opened.push(win);
      await waitFor(() => firstSeen !== null, 120_000, 'the window to show');
    } finally {
      watching = false;
      await watch;
    }
    assert.deepEqual([firstSeen.width, firstSeen.height], [520, 330]);
    assert.ok(await win.probe('document.body.classList.contains("splash") && !$("#splash").hidden'), 'the page is the start screen');

    // A plain start now hands over to the start screen's copy, which becomes the launcher.
    const plain = startPlain(home, display, []);
    assert.equal(await exitOf(plain, 120_000), 0);
    await waitFor(async () => (await win.probe('!document.body.classList.contains("splash")')), 60_000, 'the launcher');
    await waitFor(() => (geometry(display)?.width ?? 0) > 520, 30_000, 'the normal window');
    assert.equal(windowsShown(display), 1, 'no second window');
  });
});
