// The real window under Xvfb, with its page open to measurement: the program runs unmodified, and
// the test-side probe (libqm-pageprobe.so, preloaded) evaluates expressions in its page, so a test
// sees the boxes the program's own engine lays out at the window's own size and zoom.
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { dumpDisplay, readXwd, savePicture } from './screen-capture.mjs';
import { buildDir, exitOf, tempHome } from './support.mjs';

export const program = join(buildDir, 'src', 'shell', 'quillmora');
export const probeLibrary = join(buildDir, 'tests', 'host', 'libqm-pageprobe.so');

export async function waitFor(pred, ms, what) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await pred()) return;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error('timed out waiting for ' + what);
}

// Whether every tool is on the path.
export const haveTools = (tools) => tools.every((tool) => {
  try {
    execFileSync('sh', ['-c', 'command -v ' + tool], { stdio: 'ignore' });
    return true;
  } catch (e) {
    return false;
  }
});

// Starts Xvfb on a free display with a screen of `screen` ("WxH"); {child, display} or null.
export async function startXvfb(screen) {
  if (!existsSync('/usr/bin/Xvfb')) return null;
  const child = spawn('/usr/bin/Xvfb', ['-displayfd', '3', '-screen', '0', screen + 'x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((res) => {
    let text = '';
    const t = setTimeout(() => res(null), 30_000);
    child.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(t);
        res(':' + text.trim());
      }
    });
    child.once('exit', () => {
      clearTimeout(t);
      res(null);
    });
  });
  if (!display) {
    child.kill();
    return null;
  }
  return { child, display };
}

// The top-level window titled "Quillmora": {x, y, width, height}, or null.
export function geometry(display) {
  try {
    const out = execFileSync('xwininfo', ['-display', display, '-name', 'Quillmora'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    const n = (label) => Number(new RegExp(label + ':\\s+(-?\\d+)').exec(out)[1]);
    return { x: n('Absolute upper-left X'), y: n('Absolute upper-left Y'), width: n('Width'), height: n('Height') };
  } catch (e) {
    return null;
  }
}

const groupAlive = (pgid) => {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch (e) {
    return e.code !== 'ESRCH';
  }
};

// Ends the window's whole process group (the program and its web processes) and waits until none
// is left, so that nothing writes into the temporary folder while it is removed.
export async function endGroup(child) {
  if (!child.pid) return;
  if (groupAlive(child.pid)) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch (e) {
      /* already gone */
    }
  }
  await waitFor(() => !groupAlive(child.pid), 60_000, 'the window processes to end');
}

// The program as a player's later starts run it: the installed copy (a plain start from anywhere
// else installs first).
export function installedCopy(home) {
  const folder = join(home.env.LOCALAPPDATA, 'Programs', 'Quillmora');
  mkdirSync(folder, { recursive: true });
  copyFileSync(program, join(folder, 'quillmora'));
  return join(folder, 'quillmora');
}

// Starts the real window on `display` with `args` in `home`, with the probe in it, and waits until
// its page is ready (`env` adds to its environment). {child, probe(expr, {world}), log(), close()}:
// probe evaluates the expression text (or a function's source, called without arguments) in the
// page (in its script world `world` when given) and resolves with its value. `wrap(program, args)`,
// when given, names the command that starts the program ([command, ...its arguments]), which ends by
// replacing itself with the program (exec): the probe is then not preloaded into the command but
// named in QM_PAGE_PROBE_LIBRARY, for the command to preload into the program.
export async function openWindow({ home, display, args = [], env: extra = {}, wrap }) {
  const env = { ...process.env, ...home.env, DISPLAY: display, WEBKIT_DISABLE_COMPOSITING_MODE: '1', NO_AT_BRIDGE: '1',
    LD_PRELOAD: probeLibrary, QM_PAGE_PROBE_FD: '3', ...extra };
  delete env.WAYLAND_DISPLAY;
  if (wrap) {
    delete env.LD_PRELOAD;
    env.QM_PAGE_PROBE_LIBRARY = probeLibrary;
  }
  const [command, ...argv] = wrap ? wrap(installedCopy(home), args) : [installedCopy(home), ...args];
  const child = spawn(command, argv, { env, stdio: ['ignore', 'inherit', 'inherit', 'pipe'], detached: true });
  const waiting = [];
  createInterface({ input: child.stdio[3] }).on('line', (line) => {
    const w = waiting.shift();
    if (!w) return;
    // (a call that the page's reload ended gives no value)
    try {
      if (line.startsWith('ok ')) w.res(line === 'ok undefined' ? null : JSON.parse(line.slice(3)));
      else w.rej(new Error('in the page: ' + line.replace(/^err /, '')));
    } catch (e) {
      w.rej(e);
    }
  });
  child.once('exit', () => {
    for (const w of waiting.splice(0)) w.rej(new Error('the window ended'));
  });
  let queue = Promise.resolve();
  const probe = (expr, { world } = {}) => {
    const text = typeof expr === 'function' ? '(' + expr.toString() + ')()' : expr;
    const run = () => new Promise((res, rej) => {
      waiting.push({ res, rej });
      child.stdio[3].write((world ? 'world:' + world + ' ' : '') + JSON.stringify(text) + '\n');
    });
    const p = queue.then(run, run);
    queue = p.catch(() => {});
    return p;
  };
  const logFile = join(home.data, 'ui.log');
  const log = () => (existsSync(logFile) ? readFileSync(logFile, 'utf8') : '');
  const close = async () => {
    await endGroup(child);
    await exitOf(child, 30_000).catch(() => {});
  };
  try {
    await waitFor(() => log().includes('page ready'), 120_000, 'the page');
    await waitFor(() => geometry(display) !== null, 60_000, 'the window');
  } catch (e) {
    await close();
    throw e;
  }
  return { child, probe, log, close };
}

// Resolves once the window's page has drawn two frames.
export const nextFrames = (win) => win.probe('new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))');

// Saves the screen as a PNG file once the window shows the page's latest frame: the page draws two
// more frames between two captures until both captures are the same. What the toolkit itself
// animates for a while (an overlay scroll bar fading after a box scrolled) takes its time, however
// fast the frames come: the captures go on for up to 30 s.
export async function captureWindow(win, display, file) {
  await nextFrames(win);
  let last = dumpDisplay(display);
  const end = Date.now() + 30_000;
  for (;;) {
    await nextFrames(win);
    const now = dumpDisplay(display);
    if (now.equals(last)) return savePicture(now, file);
    if (Date.now() > end) {
      // (the last frame is saved, and the error names where the two last ones differ)
      savePicture(now, file);
      throw new Error('the screen kept changing: ' + file + ', at ' + changedBox(readXwd(last), readXwd(now)));
    }
    last = now;
  }
}

// The box of the pixels in which two pictures of one size differ, as text.
function changedBox(a, b) {
  let [x0, y0, x1, y1] = [Infinity, Infinity, -1, -1];
  for (let y = 0; y < a.height; y++) {
    for (let x = 0; x < a.width; x++) {
      if (a.rgb(x, y).join() === b.rgb(x, y).join()) continue;
      [x0, y0, x1, y1] = [Math.min(x0, x), Math.min(y0, y), Math.max(x1, x), Math.max(y1, y)];
    }
  }
  return x1 < 0 ? 'no pixel' : `${x0},${y0} to ${x1},${y1}`;
}

// Runs `body({win, home, display})` in the real window with the probe, opened with `args` (and
// `wrap`, see openWindow) on a fresh Xvfb screen of `screen` in a home of its own, made ready by
// `prepare(home)` when given, and ends them all after; skips where the window, the probe or the X
// tools are missing.
export async function inRealWindow(t, { screen, args = [], wrap, prepare }, body) {
  if (!existsSync(program) || !existsSync(probeLibrary)) return t.skip('quillmora or the page probe is not built');
  if (!haveTools(['xwd', 'xwininfo'])) return t.skip('xwd or xwininfo missing (scripts/setup installs them)');
  const x = await startXvfb(screen);
  if (!x) return t.skip('no display server could be started');
  const home = tempHome();
  let win = null;
  try {
    if (prepare) await prepare(home);
    win = await openWindow({ home, display: x.display, args, wrap });
    return await body({ win, home, display: x.display });
  } finally {
    if (win) await win.close();
    x.child.kill();
    await exitOf(x.child, 30_000).catch(() => {});
    home.remove();
  }
}
