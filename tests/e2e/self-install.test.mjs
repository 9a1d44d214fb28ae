// A plain start of the program while a newer version is installed: the program does not replace
// it on its own but asks. Kept, nothing changes and this copy does not take the menu entries;
// replaced, this copy is installed over the newer one, started from there, and this one ends; its
// uninstall leaves no version file behind.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, readlinkSync, realpathSync, renameSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';

import { until } from './app.mjs';
import { buildDir, exitOf, launchChromium, loopbackOnly, tempHome } from './support.mjs';

delete process.env.QM_TESTHOST_PORT;

const LISTENING = /^listening (http:\/\/127\.0\.0\.1:(\d+)\/) key (\S{20})$/;

test('a newer installed version is replaced only when the player says so', { timeout: 240_000 }, async (t) => {
  const home = tempHome();
  const folder = join(home.env.LOCALAPPDATA, 'Programs', 'Quillmora');
  const installed = join(folder, 'quillmora');
  mkdirSync(folder, { recursive: true });
  writeFileSync(installed, '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  writeFileSync(join(folder, 'quillmora.version'), '0.9.1\n');
  const hostFile = join(buildDir, 'tests', 'host', 'qm-testhost');
  // Every line the host prints: the first is its own address, a copy it starts prints on the same
  // output (it inherits it).
  const child = spawn(hostFile, [], { env: { ...process.env, ...home.env, QM_TESTHOST_INSTALL: '1' }, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  createInterface({ input: child.stdout }).on('line', (l) => lines.push(l));
  const first = LISTENING.exec(await until(() => lines[0], 'the first line', 60_000));
  assert.ok(first, lines[0]);
  let copy = null;
  const browser = await launchChromium(home);
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  try {
    await page.setViewportSize({ width: 1000, height: 650 });
    await page.goto(first[1]);
    await page.waitForSelector('body[data-ready]', { timeout: 60_000 });

    await t.test('the start asks, and keeping changes nothing', async () => {
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.textContent('#confirmTitle'), 'A newer Quillmora is installed');
      assert.equal(await page.textContent('#confirmText'),
        'Version 0.9.1 is installed on this computer and this file is version 0.5.0. Replace the installed program with this older one? ' +
        'Cancel keeps the installed one; your instances and settings stay either way.');
      assert.equal(await page.textContent('#confirmOk'), 'Replace');
      await page.screenshot({ path: join(buildDir, 'screenshots', 'self-install-ask.png') });
      await page.click('#confirmNo');
      await page.waitForTimeout(500);
      assert.equal(readFileSync(installed, 'utf8'), '#!/bin/sh\nexit 0\n');
      assert.equal(readFileSync(join(folder, 'quillmora.version'), 'utf8'), '0.9.1\n');
      // The menu entries stay with the installed program.
      assert.ok(!existsSync(join(home.data, 'registered.txt')));
      assert.ok(!existsSync(join(home.env.LOCALAPPDATA, 'applications', 'com.ostrevik.quillmora.desktop')));
    });

    await t.test('in Hebrew the question is translated', async () => {
      await page.evaluate(() => {
        S.lang = 'he';
        applySettings();
      });
      await page.reload();
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.textContent('#confirmTitle'), 'גרסה חדשה יותר של Quillmora מותקנת');
      assert.match(await page.textContent('#confirmText'), /^גרסה \u20680\.9\.1\u2069 מותקנת במחשב הזה/);
      await page.click('#confirmNo');
      await page.evaluate(() => {
        S.lang = 'en';
        applySettings();
      });
    });

    await t.test('replacing installs this copy, starts it and ends this one', async () => {
      await page.reload();
      await page.waitForSelector('#confirmModal:not([hidden])');
      await page.click('#confirmOk');
      assert.equal(await exitOf(child, 60_000), 0);
      assert.equal(statSync(installed).size, statSync(hostFile).size);
      assert.ok(statSync(installed).mode & 0o100);
      assert.equal(readFileSync(join(folder, 'quillmora.version'), 'utf8'), '0.5.0');
      // The installed copy runs and answers.
      copy = LISTENING.exec(await until(() => lines[1], 'the installed copy', 60_000));
      assert.ok(copy, lines[1]);
      await page.goto(copy[1]);
      await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
      await page.waitForTimeout(500);
      assert.equal(await page.isVisible('#confirmModal'), false, 'the installed copy asks nothing');
    });

    await t.test('uninstall takes the version file with the program', async () => {
      const r = await fetch(copy[1] + '__qm/invoke', {
        method: 'POST',
        headers: { 'X-QM-Key': copy[3], 'Content-Type': 'application/json' },
        body: JSON.stringify({ cmd: 'uninstall', args: { deleteData: false } }),
      });
      assert.deepEqual(await r.json(), { ok: null });
      await until(() => !existsSync(installed), 'the clean-up of the program', 30_000);
      assert.ok(!existsSync(join(folder, 'quillmora.version')));
      copy = null;
    });

    assert.deepEqual(errors, []);
  } finally {
    await browser.close().catch(() => {});
    child.kill();
    if (copy) {
      await fetch(copy[1] + '__qm/invoke', {
        method: 'POST',
        headers: { 'X-QM-Key': copy[3], 'Content-Type': 'application/json' },
        body: JSON.stringify({ cmd: 'exit_app', args: {} }),
      }).catch(() => {});
    }
    home.remove();
    loopbackOnly(browser);
  }
});

// The local data folder as a player may have it: reached through a link (a linked home folder),
// or written with "//" or "/./". The first start installs the program once and the installed copy
// opens its page, working in the install folder, rather than installing itself again and again.
test('a first start from any spelling of the install folder opens its page', { timeout: 240_000 }, async () => {
  const hostFile = join(buildDir, 'tests', 'host', 'qm-testhost');
  const homes = [];
  const children = [];
  try {
    const spellings = [
      (local) => {
        const link = join(dirname(local), 'linked-local');
        symlinkSync(local, link);
        return link;
      },
      (local) => dirname(local) + '//local',
      (local) => local + '/./',
    ];
    await Promise.all(spellings.map(async (spell) => {
      const home = tempHome();
      homes.push(home);
      const local = spell(home.env.LOCALAPPDATA);
      // Started from another folder (a USB stick), which the installed copy must not keep busy.
      const started = join(home.dir, 'stick');
      mkdirSync(started, { recursive: true });
      const child = spawn(hostFile, [], { cwd: started, env: { ...process.env, ...home.env, LOCALAPPDATA: local, QM_TESTHOST_INSTALL: '1' }, stdio: ['ignore', 'pipe', 'inherit'] });
      children.push(child);
      const lines = [];
      createInterface({ input: child.stdout }).on('line', (l) => lines.push(l));
      const m = LISTENING.exec(await until(() => lines[0], 'the first line with LOCALAPPDATA ' + local, 60_000));
      assert.ok(m, lines[0]);
      // This process is now the installed copy (the first start replaced itself with it once).
      const installed = join(home.env.LOCALAPPDATA, 'Programs', 'Quillmora', 'quillmora');
      assert.equal(readlinkSync('/proc/' + child.pid + '/exe'), realpathSync(installed), local);
      // It works in the install folder, not in the folder it was started from.
      assert.equal(readlinkSync('/proc/' + child.pid + '/cwd'), realpathSync(dirname(installed)), local);
      const r = await fetch(m[1], { headers: { 'X-QM-Key': m[3] } });
      assert.equal(r.status, 200);
      assert.match(await r.text(), /<html/i);
      assert.equal(child.exitCode, null, 'still running');
    }));
  } finally {
    for (const c of children) c.kill();
    for (const c of children) await exitOf(c, 10_000).catch(() => {});
    for (const h of homes) h.remove();
  }
});

// A first start while an older copy is still ending (it holds the data folder's lock a moment
// longer): the installed copy that replaces the first start waits for that lock and opens its own
// page, instead of handing its start to the copy that is going away.
test('a first start waits for the copy that is still ending', { timeout: 120_000 }, async () => {
  const hostFile = join(buildDir, 'tests', 'host', 'qm-testhost');
  const home = tempHome();
  mkdirSync(home.data, { recursive: true });
  const release = join(home.dir, 'release');
  const old = spawn('flock', [join(home.data, 'main.lock'), 'sh', '-c', `touch '${home.dir}/held'; until [ -e '${release}' ]; do sleep 0.1; done`],
    { stdio: 'ignore' });
  let child = null;
  try {
    await until(() => existsSync(join(home.dir, 'held')), 'the old copy to hold the lock', 30_000);
    const started = join(home.dir, 'stick');
    mkdirSync(started, { recursive: true });
    child = spawn(hostFile, [], { cwd: started, env: { ...process.env, ...home.env, QM_TESTHOST_INSTALL: '1' }, stdio: ['ignore', 'pipe', 'inherit'] });
    const lines = [];
    createInterface({ input: child.stdout }).on('line', (l) => lines.push(l));
    const installed = join(home.env.LOCALAPPDATA, 'Programs', 'Quillmora', 'quillmora');
    await until(() => {
      try {
        return readlinkSync('/proc/' + child.pid + '/exe') === realpathSync(installed);
      } catch (e) {
        return false;
      }
    }, 'the installed copy in its place', 60_000);
    writeFileSync(release, '');
    const m = LISTENING.exec(await until(() => lines[0] || (child.exitCode !== null && 'ended ' + child.exitCode), 'the page', 60_000));
    assert.ok(m, lines[0]);
    assert.ok(!existsSync(join(home.data, 'inbox')) || readdirSync(join(home.data, 'inbox')).length === 0, 'nothing handed over');
  } finally {
    writeFileSync(release, '');
    if (child) child.kill();
    if (child) await exitOf(child, 10_000).catch(() => {});
    await exitOf(old, 10_000).catch(() => {});
    home.remove();
  }
});

// The program file replaced while the program runs (an update installed over it): what the
// running program makes from then on names the program's path, not the replaced file's.
test('a program replaced while it runs names its own path in new shortcuts', { timeout: 120_000 }, async () => {
  const home = tempHome();
  const folder = join(home.dir, 'prog');
  mkdirSync(folder, { recursive: true });
  const program = join(folder, 'quillmora');
  copyFileSync(join(buildDir, 'tests', 'host', 'qm-testhost'), program);
  const env = { ...process.env, ...home.env };
  delete env.XDG_DESKTOP_DIR;
  delete env.QM_POWERSHELL;
  const child = spawn(program, [], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  try {
    const lines = [];
    createInterface({ input: child.stdout }).on('line', (l) => lines.push(l));
    const m = LISTENING.exec(await until(() => lines[0], 'the first line', 60_000));
    assert.ok(m, lines[0]);
    // Another file takes the program's name while it runs.
    copyFileSync(program, program + '.new');
    renameSync(program + '.new', program);
    assert.match(readlinkSync('/proc/' + child.pid + '/exe'), / \(deleted\)$/);
    const r = await fetch(m[1] + '__qm/invoke', {
      method: 'POST',
      headers: { 'X-QM-Key': m[3], 'Content-Type': 'application/json' },
      body: JSON.stringify({ cmd: 'create_shortcut', args: {
        instanceId: 'ab12cd34', name: 'My World', desktop: true, startMenu: false, join: null, account: null,
        iconPng: 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==',
      } }),
    });
    const made = await r.json();
    assert.equal(made.ok?.length, 1, JSON.stringify(made));
    const entry = readFileSync(made.ok[0], 'utf8');
    assert.match(entry, new RegExp('\\nExec=' + program.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&') + ' --launch ab12cd34\\n'), entry);
    assert.doesNotMatch(entry, /deleted/);
  } finally {
    child.kill();
    await exitOf(child, 10_000).catch(() => {});
    home.remove();
  }
});
