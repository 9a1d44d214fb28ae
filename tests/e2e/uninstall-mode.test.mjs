// Uninstall mode and a shortcut's start screen with every start-up block on (the welcome of a new
// profile, the safety-copy offer, the lost-folders question, the companion pass, the backup mirror,
// the update check, the safety copy): in uninstall mode only the uninstall dialog shows, and the
// backend hears nothing but the dialog's own commands and its poll for the starts beside it, which
// the dialog tells that they wait for it; a shortcut start never brings the lost-folders question
// over its start screen.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { quietStart } from './app.mjs';
import { buildDir, exitOf, launchChromium, loopbackOnly, startTestHost, tempHome } from './support.mjs';

delete process.env.QM_TESTHOST_PORT;

// An instance folder that no record names: what the lost-folders question offers back.
function lostFolder(home, id) {
  const dir = join(home.data, 'instances', id);
  mkdirSync(join(dir, 'mods'), { recursive: true });
  writeFileSync(join(dir, 'mods', 'sodium.jar'), 'x');
  mkdirSync(join(dir, 'logs'), { recursive: true });
  writeFileSync(join(dir, 'logs', 'latest.log'), 'Loading Minecraft 1.20.1 with Fabric Loader 0.14.21\n');
}

// Every file under `dir` whose name begins "quillmora-" inside a "mods" folder.
function companionJars(dir) {
  const out = [];
  const walk = (d) => {
    for (const e of existsSync(d) ? readdirSync(d, { withFileTypes: true }) : []) {
      const p = join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name.startsWith('quillmora-') && d.endsWith('mods')) out.push(p);
    }
  };
  walk(dir);
  return out;
}

const visibleModals = (page) => page.evaluate(() => [...document.querySelectorAll('.modal')].filter((m) => !m.hidden).map((m) => m.id));

test('uninstall mode shows only its dialog with every start-up block on', { timeout: 180_000 }, async () => {
  const home = tempHome();
  lostFolder(home, 'lost1abc');
  // No other copy runs: the dialog holds the data folder's lock.
  writeFileSync(join(home.data, 'main.lock'), '');
  const host = await startTestHost(home, ['--uninstall']);
  const browser = await launchChromium(home);
  const errors = [];
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.setViewportSize({ width: 1000, height: 650 });
    // A profile with an instance, an automatic backup mirror and the daily update check.
    const mirror = join(home.dir, 'mirror');
    await page.addInitScript((dest) => {
      // (the app's own page only: frames such as the sandboxed wiki reader have no storage)
      if (window !== window.top || localStorage.getItem('qm.settings') !== null) return;
      localStorage.setItem('qm.settings', JSON.stringify({ backupMirror: dest, mirrorAuto: true, autoCheckUpdates: true, updateRepo: 'owner/name' }));
      localStorage.setItem('qm.instances2', JSON.stringify([{ id: 'home1234', name: 'Home', version: '1.21.4', loader: 'Vanilla', ram: 2, mods: [], pending: [] }]));
    }, mirror);
    // Every request the page makes: its own files, the commands and the event stream only.
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    // A new profile: never welcomed; no test switch turns a block off.
    await page.goto(host.url);
    await page.waitForSelector('#uninstallModal:not([hidden])', { timeout: 60_000 });
    assert.equal(await page.evaluate(() => document.body.classList.contains('uninst-mode')), true);
    // Every start-up block has had its turn.
    for (const flag of ['welcome', 'safety-offer', 'lost-prompt', 'companion-pass']) {
      await page.waitForSelector(`body[data-${flag}="done"]`, { timeout: 60_000 });
    }
    assert.deepEqual(await visibleModals(page), ['uninstallModal']);
    assert.equal(await page.isVisible('#guide'), false);
    // The welcome is still owed to this profile; nothing was written into the instances.
    assert.equal(await page.evaluate(() => localStorage.getItem('qm.welcomed')), null);
    assert.deepEqual(companionJars(join(home.data, 'instances')), []);
    const log = existsSync(join(home.data, 'ui.log')) ? readFileSync(join(home.data, 'ui.log'), 'utf8') : '';
    assert.doesNotMatch(log, /first-run welcome|logo mods/);
    // Past the times the page's own timers start the mirror (6 s), the safety copy (6 s, then every
    // 20 s), the update check (9 s) and the hand-over poll (every 2 s): the backend heard only the
    // dialog's commands, in the dialog's order.
    await page.waitForFunction(() => performance.now() > 12_000, null, { timeout: 60_000, polling: 200 });
    const journal = await (await fetch(host.url + '__qm/journal', { headers: { 'X-QM-Key': host.key } })).json();
    assert.deepEqual([...new Set(journal.commands)].sort(), ['get_launch_arg', 'get_uninstall_mode', 'set_window_mode', 'set_zoom',
      'take_start_requests'], JSON.stringify(journal.commands));
    assert.equal(journal.commands.filter((c) => c === 'get_uninstall_mode').length, 1, JSON.stringify(journal.commands));
    assert.equal(existsSync(mirror), false);
    assert.equal(existsSync(join(home.data, 'state')), false);
    assert.equal(await page.evaluate(() => localStorage.getItem('qm.updChecked')), null, 'the day\'s update check is still owed');
    const origin = new URL(host.url).origin;
    const strange = requests.filter((u) => {
      const url = new URL(u);
      return url.origin !== origin || !(url.pathname === '/' || url.pathname === '/__qm/invoke' || url.pathname === '/__qm/events' ||
        /^\/(index\.html|app\.js|features\.js|i18n\.js|styles\.css|assets\/logo\.svg|vendor\/skinview3d\.bundle\.js)$/.test(url.pathname));
    });
    assert.deepEqual(strange, []);
    // A call uninstall mode does not let out is refused at once by a named error; a caller that
    // shows its failure shows nothing, and one that catches nothing raises no page error.
    const refused = await page.evaluate(() => invoke('list_worlds', { instanceId: 'home1234' })
      .then(() => 'answered', (e) => [e.name, errText(e)].join(': ')));
    assert.equal(refused, 'QmBlocked: Not available while Quillmora is being uninstalled (list_worlds)');
    await page.evaluate(() => invoke('open_folder', { instanceId: 'home1234' }).catch((e) => toast('Could not open: ' + errText(e))));
    await page.evaluate(() => {
      invoke('list_worlds', { instanceId: 'home1234' });
    });
    assert.equal(await page.evaluate(() => $$('#toasts .toast').length), 0);
    assert.equal(await page.evaluate(() => store.get('qm.toasts', []).length), 0);
    // Offline, the banner stays under the hidden shell; back online says nothing over the dialog.
    await page.evaluate(() => window.dispatchEvent(new Event('offline')));
    assert.equal(await page.evaluate(() => $('#offlineBanner').hidden), false);
    assert.equal(await page.isVisible('#offlineBanner'), false);
    await page.evaluate(() => window.dispatchEvent(new Event('online')));
    assert.equal(await page.evaluate(() => $$('#toasts .toast').length), 0);
    await page.evaluate(() => window.dispatchEvent(new Event('offline')));
    // A plain start and a shortcut start beside the dialog hand over to it and end: the dialog says
    // that they wait for it.
    assert.equal(await page.isVisible('#uninstNote'), false);
    for (const args of [[], ['--launch', 'home1234']]) {
      const beside = spawn(join(buildDir, 'tests', 'host', 'qm-testhost'), args, { env: { ...process.env, ...home.env }, stdio: 'ignore' });
      assert.equal(await exitOf(beside, 60_000), 0);
    }
    await page.waitForSelector('#uninstNote:not([hidden])', { timeout: 30_000 });
    assert.equal(await page.textContent('#uninstNote'), 'Quillmora was started while it is being uninstalled. Cancel, then start it again.');
    mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
    await page.screenshot({ path: join(buildDir, 'screenshots', 'uninstall-mode.png') });
    // Escape ends the program.
    await page.keyboard.press('Escape');
    assert.equal(await exitOf(host.child, 30_000), 0);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close().catch(() => {});
    host.child.kill();
    home.remove();
    loopbackOnly(browser);
  }
});

test('the lost-folders question never comes over a shortcut\'s start screen', { timeout: 180_000 }, async () => {
  const home = tempHome();
  let host = await startTestHost(home);
  const browser = await launchChromium(home);
  const errors = [];
  try {
    const page = await browser.newPage();
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.setViewportSize({ width: 1000, height: 650 });
    await quietStart(page);
    await page.goto(host.url);
    await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
    // A record for the shortcut's instance; then a folder without a record.
    await page.evaluate(() => {
      instances.push({ id: 'quick001', name: 'Quick Run', version: '1.21.2', loader: 'Vanilla', ram: 0.5, args: '', hue: 130,
        mods: [], pending: [], last: null, created: Date.now() });
      persist();
    });
    await page.waitForSelector('body[data-lost-prompt="done"]', { timeout: 60_000 });
    lostFolder(home, 'lost1abc');
    host.child.kill();
    await exitOf(host.child);
    // The shortcut's start, on the same page origin (and so the same stored records).
    host = await startTestHost({ ...home, env: { ...home.env, QM_TESTHOST_PORT: String(host.port) } }, ['--launch', 'quick001']);
    await page.goto(host.url);
    await page.waitForSelector('body.splash', { timeout: 60_000 });
    await page.waitForSelector('body[data-lost-prompt="done"]', { timeout: 60_000 });
    assert.equal(await page.isVisible('#confirmModal'), false);
    assert.equal(await page.evaluate(() => store.get('qm.lostIgnored', []).length), 0, 'nothing was asked or declined');
    assert.deepEqual(errors, []);
  } finally {
    await browser.close().catch(() => {});
    host.child.kill();
    home.remove();
    loopbackOnly(browser);
  }
});
