// The real window under Xvfb: quillmora starts, loads its pages, the page round-trips commands
// (it writes "page ready" to the launcher log through ui_log after system_info answered), a
// file dragged onto the window reaches the pages, a second start with an archive hands it over
// and ends, the window carries the taskbar identity as its class, and the window ends cleanly
// when asked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { captureDisplay } from './screen-capture.mjs';
import { endGroup, geometry, haveTools, installedCopy, program, startXvfb, waitFor } from './real-window.mjs';
import { buildDir, exitOf, tempHome } from './support.mjs';

const dragSource = join(buildDir, 'tests', 'host', 'qm-dragsource');
// A 1 x 1 PNG picture.
const TINY_PNG = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

// WM_CLASS of the top-level window titled "Quillmora", as xprop prints it, or null.
const wmClass = (display) => {
  try {
    const out = execFileSync('xprop', ['-display', display, '-name', 'Quillmora', 'WM_CLASS'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    const m = /WM_CLASS\(STRING\) = (.*)$/m.exec(out);
    return m ? m[1] : null;
  } catch (e) {
    return null;
  }
};

// Whether the window's page below its title bar is shaded by a page-wide overlay in `now` against
// `before`: 'shaded' when nearly every lit point of `ring` is at most 60 % as bright, 'clear' when
// nearly none is, else 'between'. The ring keeps away from the middle (where an overlay's own box
// sits) and from the lower right (where messages come and go).
const ring = (g) => [[0.04, 0.12], [0.88, 0.96]].flatMap(([a, b], right) => [0.15, 0.3, 0.5, 0.7, 0.85, 0.95]
  .filter((fy) => !(right && fy > 0.72))
  .flatMap((fy) => (fy === 0.5 ? [right ? b : a] : [a, b]).map((fx) => [g.x + Math.floor(g.width * fx), g.y + Math.floor(g.height * fy)])));
function shaded(before, now, g) {
  let lit = 0;
  let dark = 0;
  for (const [px, py] of ring(g)) {
    const sum = (pic) => pic.rgb(px, py).reduce((a, b) => a + b, 0);
    if (sum(before) < 15) continue;
    lit++;
    if (sum(now) <= 0.6 * sum(before)) dark++;
  }
  if (lit < 10) throw new Error('too few lit points to see an overlay: ' + lit);
  return dark >= 0.85 * lit ? 'shaded' : dark <= 0.15 * lit ? 'clear' : 'between';
}

// A picture of the display once the window's page has settled: two pictures in a row alike on `ring`.
async function settled(display, file, g) {
  let last = null;
  let pic = null;
  await waitFor(() => {
    pic = captureDisplay(display, file);
    const points = JSON.stringify(ring(g).map(([px, py]) => pic.rgb(px, py)));
    const same = points === last;
    last = points;
    return same;
  }, 60_000, 'the page to settle');
  return pic;
}

const inboxFiles = (home) => {
  const dir = join(home.data, 'inbox');
  return existsSync(dir) ? readdirSync(dir).sort() : [];
};

test('the window shows its page, hands over archives and ends when asked', { timeout: 300_000 }, async (t) => {
  if (!existsSync(program)) return t.skip('quillmora is not built at ' + program);
  const x = await startXvfb('1400x900');
  if (!x) return t.skip('no display server could be started (Xvfb missing or failing)');
  const home = tempHome();
  const env = { ...process.env, ...home.env, DISPLAY: x.display, WEBKIT_DISABLE_COMPOSITING_MODE: '1', NO_AT_BRIDGE: '1' };
  delete env.WAYLAND_DISPLAY;
  // Each start leads a process group of its own, which its web processes join.
  const started = [];
  const installed = installedCopy(home);
  const run = (args) => {
    const child = spawn(installed, args, { env, stdio: ['ignore', 'inherit', 'inherit'], detached: true });
    started.push(child);
    return child;
  };
  const first = run([]);
  try {
    const log = join(home.data, 'ui.log');
    await waitFor(() => existsSync(log) && readFileSync(log, 'utf8').includes('page ready'), 120_000, 'the page');
    assert.ok(existsSync(join(home.data, 'main.lock')));

    // A drag of files from another program over the window shows the drop overlay over the page
    // while it is over the window, and takes it away when it leaves or drops (seen on the screen).
    if (haveTools(['xwd', 'xwininfo'])) {
      await waitFor(() => geometry(x.display) !== null, 60_000, 'the window');
      const g = geometry(x.display);
      const shots = join(buildDir, 'screenshots');
      mkdirSync(shots, { recursive: true });
      const jar = join(home.dir, 'Hovered Mod.txt');
      writeFileSync(jar, 'not a mod: the drop adds nothing');
      // (the first start's guide opens by itself and stays: the page is seen once it has)
      await waitFor(() => readFileSync(log, 'utf8').includes('first-run welcome: '), 120_000, 'the first-run welcome');
      const before = await settled(x.display, join(shots, 'window-drag-before.png'), g);
      const hover = spawn(dragSource, ['--hold', '590', '360', jar], { env, stdio: ['pipe', 'inherit', 'inherit'] });
      const seen = (want, file) => waitFor(() => shaded(before, captureDisplay(x.display, join(shots, file)), g) === want, 60_000,
        'the page ' + want + ' (' + file + ')');
      await seen('shaded', 'window-drag-over.png');
      // Off the window (over the drag's own source window), the button still down; and back.
      hover.stdin.write('leave\n');
      await seen('clear', 'window-drag-left.png');
      hover.stdin.write('enter\n');
      await seen('shaded', 'window-drag-over-again.png');
      // A drop ends it: the window takes the file (which adds nothing) and the overlay goes.
      hover.stdin.end('drop\n');
      assert.equal(await exitOf(hover, 60_000), 0, 'the window took the drop');
      await seen('clear', 'window-drag-dropped.png');
    } else {
      t.diagnostic('xwd or xwininfo missing: the drag over the window is not checked');
    }

    // Files dragged from another program onto the window reach the pages with their paths: the
    // selected instance takes the dropped picture as its icon (and logs the path it got).
    const picture = join(home.dir, 'Dropped Icon.png');
    writeFileSync(picture, Buffer.from(TINY_PNG, 'base64'));
    const dropped = join(home.dir, 'Dropped Pack.qminst');
    writeFileSync(dropped, 'not really an archive');
    const drag = spawn(dragSource, ['590', '360', picture, dropped], { env, stdio: ['ignore', 'inherit', 'inherit'] });
    assert.equal(await exitOf(drag, 60_000), 0, 'the window took the drop');
    await waitFor(() => readFileSync(log, 'utf8').includes('icon file dropped: ' + picture), 30_000, 'the dropped path in the page');

    const archive = '/home/Player/Downloads/Big Pack.QMINST';
    const second = run([archive]);
    assert.equal(await exitOf(second, 60_000), 0);
    // The running window's page takes the handed-over path from the inbox (it looks every two
    // seconds, so the file may already be gone) and says so in its log.
    await waitFor(() => readFileSync(log, 'utf8').includes('instance file handed over: ' + archive), 30_000, 'the hand-over in the page');
    assert.deepEqual(inboxFiles(home), []);

    // The taskbar identity reaches the real window as its class.
    await waitFor(() => wmClass(x.display) !== null, 60_000, 'the window class');
    assert.equal(wmClass(x.display), '"quillmora", "Quillmora.Launcher"');

    first.kill('SIGTERM');
    assert.equal(await exitOf(first, 60_000), 0);
    await endGroup(first);

    // A shortcut start carries the instance's identity.
    const shortcut = run(['--launch', 'abc12345']);
    await waitFor(() => wmClass(x.display) !== null, 120_000, 'the shortcut window class');
    assert.equal(wmClass(x.display), '"quillmora", "Quillmora.abc12345"');
    shortcut.kill('SIGTERM');
    assert.equal(await exitOf(shortcut, 60_000), 0);
  } finally {
    for (const child of started) await endGroup(child);
    x.child.kill();
    await exitOf(x.child, 30_000).catch(() => {});
    home.remove();
  }
});

// On a screen of 1000x650 the window fits the screen; on a large one it keeps its normal size.
// Pictures of both, on the Play page (the sidebar's last entry) and on the Instances page (its
// select boxes), are saved for review.
test('the window fits the screen and its pages read at a small and the default size', { timeout: 300_000 }, async (t) => {
  if (!existsSync(program)) return t.skip('quillmora is not built at ' + program);
  if (!haveTools(['xwd', 'xdotool', 'xwininfo'])) return t.skip('xwd, xdotool or xwininfo missing (scripts/setup installs them)');
  const shots = join(buildDir, 'screenshots');
  mkdirSync(shots, { recursive: true });
  for (const [screen, want] of [['1000x650', { width: 1000, height: 650 }], ['1400x900', { width: 1180, height: 730 }]]) {
    const x = await startXvfb(screen);
    if (!x) return t.skip('no display server could be started');
    const home = tempHome();
    const env = { ...process.env, ...home.env, DISPLAY: x.display, WEBKIT_DISABLE_COMPOSITING_MODE: '1', NO_AT_BRIDGE: '1' };
    delete env.WAYLAND_DISPLAY;
    const child = spawn(installedCopy(home), [], { env, stdio: ['ignore', 'inherit', 'inherit'], detached: true });
    try {
      const log = join(home.data, 'ui.log');
      await waitFor(() => existsSync(log) && readFileSync(log, 'utf8').includes('page ready'), 120_000, 'the page');
      await waitFor(() => geometry(x.display) !== null, 60_000, 'the window');
      // (the page has asked for its zoom by now; give the engine a moment to paint it)
      await new Promise((r) => setTimeout(r, 2500));
      const g = geometry(x.display);
      const [sw, sh] = screen.split('x').map(Number);
      assert.deepEqual({ width: g.width, height: g.height }, want, screen);
      assert.ok(g.x >= 0 && g.y >= 0 && g.x + g.width <= sw && g.y + g.height <= sh, JSON.stringify(g));
      const play = captureDisplay(x.display, join(shots, 'window-' + screen + '-play.png'));
      // Something was painted: the page's dark background, not an empty (black) screen.
      const [r, gr, b] = play.rgb(g.x + Math.floor(g.width / 2), g.y + Math.floor(g.height / 2));
      assert.ok(r + gr + b > 0, 'the window is painted');
      // The Instances page (second sidebar entry): its sort and group select boxes.
      const win = execFileSync('xdotool', ['search', '--name', '^Quillmora$'], { env, encoding: 'utf8' }).trim().split('\n')[0];
      execFileSync('xdotool', ['mousemove', '--window', win, '52', '116', 'click', '1'], { env });
      await new Promise((r) => setTimeout(r, 1500));
      captureDisplay(x.display, join(shots, 'window-' + screen + '-instances.png'));
    } finally {
      await endGroup(child);
      x.child.kill();
      await exitOf(x.child, 30_000).catch(() => {});
      home.remove();
    }
  }
});

// A plain start of a copy outside the install folder installs the program and hands over in place:
// the installed copy runs in the started process itself, so whoever started it (a shell, xvfb-run)
// keeps waiting for the window and gets its exit code when the window is closed.
test('the first start keeps its process: the installed copy runs in it until the window closes', { timeout: 300_000 }, async (t) => {
  if (!existsSync(program)) return t.skip('quillmora is not built at ' + program);
  try {
    execFileSync('sh', ['-c', 'command -v xdotool && command -v xwininfo'], { stdio: 'ignore' });
  } catch (e) {
    return t.skip('xdotool or xwininfo missing (scripts/setup installs them)');
  }
  const x = await startXvfb('1400x900');
  if (!x) return t.skip('no display server could be started');
  const home = tempHome();
  const env = { ...process.env, ...home.env, DISPLAY: x.display, WEBKIT_DISABLE_COMPOSITING_MODE: '1', NO_AT_BRIDGE: '1' };
  delete env.WAYLAND_DISPLAY;
  const downloaded = join(home.dir, 'Downloads', 'quillmora');
  mkdirSync(join(home.dir, 'Downloads'), { recursive: true });
  copyFileSync(program, downloaded);
  const installed = join(home.env.LOCALAPPDATA, 'Programs', 'Quillmora', 'quillmora');
  const child = spawn(downloaded, [], { env, stdio: ['ignore', 'inherit', 'inherit'], detached: true });
  try {
    const log = join(home.data, 'ui.log');
    await waitFor(() => existsSync(log) && readFileSync(log, 'utf8').includes('page ready'), 120_000, 'the page');
    // The process that was started is the one that shows the window, now running the installed copy.
    assert.equal(child.exitCode, null, 'the started process is still there');
    assert.equal(readlinkSync('/proc/' + child.pid + '/exe'), installed);
    await waitFor(() => geometry(x.display) !== null, 60_000, 'the window');
    // The page's own close button, at the right end of its title bar.
    const g = geometry(x.display);
    const win = execFileSync('xdotool', ['search', '--name', '^Quillmora$'], { env, encoding: 'utf8' }).trim().split('\n')[0];
    execFileSync('xdotool', ['mousemove', '--window', win, String(g.width - 12), '12', 'click', '1'], { env });
    assert.equal(await exitOf(child, 60_000), 0);
  } finally {
    await endGroup(child);
    x.child.kill();
    await exitOf(x.child, 30_000).catch(() => {});
    home.remove();
  }
});


// The clipboard of the display, as xclip reads it, or null while nothing owns it.
const clipboardText = (display) => {
  try {
    return execFileSync('xclip', ['-display', display, '-selection', 'clipboard', '-o'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'], timeout: 5000 });
  } catch (e) {
    return null;
  }
};

// A copy made after the page awaited the backend (the bug report asks for system facts and logs
// first) reaches the system clipboard: the window copies through its host, as WebKit refuses the
// page's own clipboard write once the click's turn is over.
test('a copy made after a backend call reaches the clipboard in the real window', { timeout: 300_000 }, async (t) => {
  if (!existsSync(program)) return t.skip('quillmora is not built at ' + program);
  const haveTools = ['xdotool', 'xclip', 'xwininfo'].every((tool) => {
    try {
      execFileSync('sh', ['-c', 'command -v ' + tool], { stdio: 'ignore' });
      return true;
    } catch (e) {
      return false;
    }
  });
  if (!haveTools) return t.skip('xdotool, xclip or xwininfo missing (scripts/setup installs them)');
  const x = await startXvfb('1400x900');
  if (!x) return t.skip('no display server could be started');
  const home = tempHome();
  const env = { ...process.env, ...home.env, DISPLAY: x.display, WEBKIT_DISABLE_COMPOSITING_MODE: '1', NO_AT_BRIDGE: '1' };
  delete env.WAYLAND_DISPLAY;
  const child = spawn(installedCopy(home), [], { env, stdio: ['ignore', 'inherit', 'inherit'], detached: true });
  try {
    const log = join(home.data, 'ui.log');
    const logText = () => (existsSync(log) ? readFileSync(log, 'utf8') : '');
    await waitFor(() => logText().includes('page ready'), 120_000, 'the page');
    await waitFor(() => geometry(x.display) !== null, 60_000, 'the window');
    assert.equal(clipboardText(x.display), null, 'the clipboard starts empty');
    // A new player's first start opens the guide, which takes the keyboard: the page logs once it
    // has decided, and from then on nothing opens by itself.
    await waitFor(() => logText().includes('first-run welcome: '), 120_000, 'the first-run welcome');
    const win = execFileSync('xdotool', ['search', '--name', '^Quillmora$'], { env, encoding: 'utf8' }).trim().split('\n')[0];
    // A click on the bottom middle (the guide's backdrop, which closes it, or the empty middle of the
    // status bar) gives the page the keyboard; Escape closes the guide if it is still open.
    const g = geometry(x.display);
    execFileSync('xdotool', ['mousemove', '--window', win, String(Math.floor(g.width / 2)), String(g.height - 12), 'click', '1'], { env });
    execFileSync('xdotool', ['key', '--clearmodifiers', 'Escape'], { env });
    // The palette (Ctrl+P) runs "Copy a bug report": real key presses, which the window hands to the
    // page one after another, so the palette has opened and filtered before Enter arrives.
    execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+p'], { env });
    execFileSync('xdotool', ['type', '--delay', '20', 'copy a bug report'], { env });
    execFileSync('xdotool', ['key', 'Return'], { env });
    await waitFor(() => (clipboardText(x.display) || '').startsWith('Quillmora v'), 60_000, 'the bug report on the clipboard');
    assert.match(clipboardText(x.display), /^Quillmora v[\d.]+\n/);
  } finally {
    await endGroup(child);
    x.child.kill();
    await exitOf(x.child, 30_000).catch(() => {});
    home.remove();
  }
});
