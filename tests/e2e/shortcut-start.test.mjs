// A new player's round trip with an instance shortcut: the program (the test host, copied to a
// folder whose name has blanks, under the launcher's own file name) makes a desktop launcher for an
// instance and an IPv6 server with its port through the shortcut dialog; then a second process
// starts exactly as the launcher's Exec line and Path say, shows the start screen, starts the game
// from the fake mirror with the shortcut's account and server, and ends after the game's clean exit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, realpathSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { until } from './app.mjs';
import { fakeDiscord } from './fake-discord.mjs';
import { buildDir, exitOf, launchChromium, loopbackOnly, startMirror, tempHome } from './support.mjs';

delete process.env.QM_POWERSHELL;
delete process.env.XDG_DESKTOP_DIR;
delete process.env.QM_TESTHOST_PORT;

// Starts `program` with `args` and reads the test host's first line: {child, url, port, key}.
function startHost(program, args, { env, cwd }) {
  const child = spawn(program, args, { env: { ...process.env, ...env }, cwd, stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((res, rej) => {
    const t = setTimeout(() => rej(new Error(program + ' printed no first line')), 60_000);
    child.once('error', rej);
    child.once('exit', (code) => rej(new Error(program + ' ended early with ' + code)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(t);
      const m = /^listening (http:\/\/127\.0\.0\.1:(\d+)\/) key (\S{20})$/.exec(line);
      if (!m) return rej(new Error('unexpected first line: ' + line));
      res({ child, url: m[1], port: Number(m[2]), key: m[3] });
    });
  });
}

// The keys of a desktop entry's main group, values unescaped (\s, \n, \t, \r, \\).
function desktopEntry(text) {
  const keys = {};
  let main = false;
  for (const line of text.split('\n')) {
    if (/^\[.*\]$/.test(line)) main = line === '[Desktop Entry]';
    const m = main && /^([A-Za-z0-9-]+)=(.*)$/.exec(line);
    if (m) keys[m[1]] = m[2].replace(/\\([sntr\\])/g, (_, c) => ({ s: ' ', n: '\n', t: '\t', r: '\r', '\\': '\\' })[c]);
  }
  return keys;
}

// The Exec value split as the desktop does: blanks separate arguments, double quotes group them
// (inside, a backslash escapes ", `, $ and \), field codes such as %f are dropped, %% is %.
function execArgs(value) {
  const out = [];
  let cur = null;
  for (let i = 0; i < value.length; i++) {
    const c = value[i];
    if (c === ' ') {
      if (cur !== null) out.push(cur);
      cur = null;
    } else if (c === '"') {
      cur ??= '';
      for (i++; i < value.length && value[i] !== '"'; i++) {
        if (value[i] === '\\' && '"`$\\'.includes(value[i + 1])) i++;
        cur += value[i];
      }
    } else {
      cur = (cur ?? '') + c;
    }
  }
  if (cur !== null) out.push(cur);
  return out.filter((a) => !/^%[a-zA-Z]$/.test(a)).map((a) => a.replace(/%%/g, '%'));
}

test('an instance shortcut starts the instance', { timeout: 600_000 }, async (t) => {
  const home = tempHome();
  const mirror = await startMirror(join(home.dir, 'mirror'));
  home.env.QM_ENDPOINTS = mirror.endpoints;
  // Discord runs: the game's activity shows while it plays and is cleared before the program ends.
  home.env.XDG_RUNTIME_DIR = join(home.dir, 'run');
  const discord = fakeDiscord(home.env.XDG_RUNTIME_DIR);
  const desktop = join(home.env.USERPROFILE, 'Desktop');
  mkdirSync(desktop, { recursive: true });
  // The program as a player has it: its own file name, in a folder whose path has blanks.
  const folder = join(home.dir, 'My Programs', 'Quill mora');
  mkdirSync(folder, { recursive: true });
  const program = join(folder, 'quillmora');
  copyFileSync(join(buildDir, 'tests', 'host', 'qm-testhost'), program);
  const java = realpathSync(execFileSync('sh', ['-c', 'command -v java']).toString().trim());
  let host = await startHost(program, [], { env: home.env, cwd: home.dir });
  let second = null;
  const browser = await launchChromium(home);
  const page = await browser.newPage();
  // The start-up steps that come seconds after each page start (the companion mods' pass and its
  // message, the question about lost instance folders) would land in the middle of a step on a
  // busy machine, over the buttons it clicks: this test is about neither.
  await page.addInitScript(() => {
    window.__qmNoCompanionPass = true;
    window.__qmNoLostPrompt = true;
  });
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  try {
    await page.setViewportSize({ width: 1000, height: 650 });
    await page.goto(host.url);
    await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
    await page.evaluate((java) => {
      store.set('qm.accounts', [{ id: 'acc00001', type: 'offline', name: 'Steve' }, { id: 'acc00002', type: 'offline', name: 'Alex' }]);
      store.set('qm.account', 'acc00001');
      instances = [{ id: 'quick001', name: 'Quick Run', version: '1.21.2', loader: 'Vanilla', ram: 0.5, args: '', hue: 130,
        mods: [], pending: [], last: null, created: Date.now() }];
      selectedId = 'quick001';
      S.java = java;
      applySettings();
      persist();
    }, java);
    await page.reload();
    await page.waitForSelector('body[data-ready]', { timeout: 60_000 });

    let entry = null;
    await t.test('the shortcut dialog makes a desktop launcher with the account and the server', async () => {
      // The server as the Servers page takes it: an IPv6 address in brackets with its port.
      await page.evaluate(() => openShortcutModal(instances.find((i) => i.id === 'quick001'), '[::1]:25570'));
      assert.equal(await page.inputValue('#scAddr'), '[::1]:25570');
      await page.fill('#scName', 'Quick Run');
      await page.selectOption('#scAccount', 'acc00002');
      await page.click('#scCreate');
      await page.waitForSelector('#sheet:not([hidden])');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Shortcut created');
      assert.deepEqual(readdirSync(desktop), ['Quick Run.desktop']);
      entry = desktopEntry(readFileSync(join(desktop, 'Quick Run.desktop'), 'utf8'));
      assert.deepEqual(execArgs(entry.Exec), [program, '--launch', 'quick001', '--join', '[::1]:25570', '--account', 'acc00002']);
      assert.equal(entry.Path, folder);
      assert.ok(existsSync(join(home.env.LOCALAPPDATA, 'applications', 'Quick Run.desktop')));
    });

    await t.test('starting the launcher\'s command shows the start screen, plays and ends after a clean exit', async () => {
      host.child.kill();
      await exitOf(host.child);
      const [exe, ...args] = execArgs(entry.Exec);
      // (the page's origin, and so its stored instances, stays that of the first start)
      second = await startHost(exe, args, { env: { ...home.env, QM_TESTHOST_PORT: String(host.port) }, cwd: entry.Path });
      host = second;
      // What the start screen asks the backend to launch.
      const launches = [];
      page.on('request', (r) => {
        let body = null;
        try {
          body = r.method() === 'POST' && r.url().endsWith('/__qm/invoke') ? JSON.parse(r.postData() || '') : null;
        } catch {
          /* not a command */
        }
        if (body && body.cmd === 'launch_game') launches.push(body.args.params);
      });
      await page.goto(second.url);
      await page.waitForSelector('body.splash', { timeout: 60_000 });
      assert.equal(await page.textContent('#spName'), 'Quick Run');
      // The start screen shows before it has asked for the shortcut's account; its launch comes after.
      await until(() => launches.length > 0, 'the start screen\'s launch', 60_000);
      assert.equal(await page.evaluate(() => window.qmLaunchAcc), 'acc00002');
      assert.equal(await exitOf(second.child, 300_000), 0, 'ends after the game\'s clean exit');
      // The activity was set while the game ran and cleared before the program ended.
      assert.ok(discord.activities.length >= 2, JSON.stringify(discord.activities));
      assert.equal(discord.activities[0]?.details, 'Playing Quick Run');
      assert.equal(discord.activities.at(-1), null, JSON.stringify(discord.activities));
      assert.deepEqual(launches.map((p) => [p.instanceId, p.mcVersion, p.username, p.join]), [['quick001', '1.21.2', 'Alex', '[::1]:25570']]);
      // The game really ran, from the instance folder, given the server (the address without its
      // brackets, and its port), and ended cleanly.
      const log = readFileSync(join(home.data, 'instances', 'quick001', 'logs', 'launcher.log'), 'utf8');
      assert.match(log, /TestGame exit 0 --server ::1 --port 25570\n[\s\S]*\ncwd .*\/instances\/quick001\n[\s\S]*last line/);
    });

    assert.deepEqual(errors, []);
  } finally {
    await browser.close().catch(() => {});
    host.child.kill();
    discord.close();
    mirror.child.stdin.end();
    mirror.child.kill();
    await until(() => host.child.exitCode !== null || host.child.signalCode !== null, 'the host to end', 10_000).catch(() => {});
    home.remove();
    loopbackOnly(browser);
  }
});
