// Pending installs and mod updates at launch, in a real browser against the real backend, a fake
// Modrinth (also standing in for the Fabric loader service), the fake game mirror and the
// real-JVM test game: a pending mod whose install failed stays pending, Play installs it before
// the game starts; a pending mod that still fails does not stop the start; "Update mods before
// launching" updates first. With the mods folder a link the player made (shared with another
// instance), Play adds the pending mod there; the update that would replace a jar there leaves it,
// and the start names that once, in one message.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, realpathSync, renameSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { until } from './app.mjs';
import { LOADER_PATH } from './fake-modrinth.mjs';
import { openModsApp } from './mods-app.mjs';
import { buildDir, folderHashes, startMirror } from './support.mjs';

const LINKED = 'The mods folder of this instance is a link to another place: Quillmora does not follow it';

const shots = join(buildDir, 'screenshots');

test('mods at launch', { timeout: 600_000 }, async (t) => {
  const mirrorDir = mkdtempSync(join(tmpdir(), 'qm-mirror-'));
  const mirror = await startMirror(mirrorDir);
  // The mirror's game version that runs until told to end.
  const env = await openModsApp({ endpoints: mirror.endpoints, instance: { version: '1.21.4', ram: 0.5, pending: ['sodium', 'lithium'] } });
  const { app, mr, id, folder, toasted, clearToasts, record } = env;
  const { page } = app;
  const java = realpathSync(execFileSync('sh', ['-c', 'command -v java']).toString().trim());
  mkdirSync(shots, { recursive: true });
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.evaluate((java) => {
      S.java = java;
      S.closeOnPlay = false;
      S.consoleOnLaunch = false;
      // The companion mods would join the folder at Play; this test is about the pending ones.
      S.badgeEverywhere = false;
      S.masterEverywhere = false;
      applySettings();
      // What the record holds when the backend reports its first launch stage.
      window.__atLaunch = [];
      listen('launch-progress', () => {
        const r = current();
        if (window.__atLaunch.length === window.__launches) return;
        window.__atLaunch.push({ mods: r.mods.map((m) => m.file), pending: [...r.pending] });
      });
      window.__launches = 0;
    }, java);
    // The game runs until the release file exists: gone before every start, so a game is never
    // ended at once by the file an earlier one was released with.
    const releaseFile = join(mirrorDir, 'release');
    const release = () => writeFileSync(releaseFile, '');
    // Starts the instance and waits until its game has started: the start time on the record,
    // which stays after the game ends (being in `running` lasts only while it runs), or the
    // start's failure, which the launch panel keeps.
    const launch = async () => {
      rmSync(releaseFile, { force: true });
      const before = await page.evaluate((i) => {
        window.__launches++;
        go('play');
        return byId(i).last;
      }, id);
      await page.click('#playBtn');
      const failed = await until(() => page.evaluate(([i, b]) => {
        if (qmFailed && qmFailed.id === i) return { failed: qmFailed.msg };
        return byId(i).last !== b && { failed: null };
      }, [id, before]), 'the game started', 180_000);
      assert.equal(failed.failed, null, 'the start failed');
    };
    const ended = (n) => until(() => page.evaluate(([i, n]) => !running.has(i) && (byId(i).launches || 0) === n, [id, n]),
      'the game ended', 60_000);

    await t.test('a pending install that fails stays pending and is named', async () => {
      mr.faults.failVersions.add('lithium');
      await page.evaluate(() => {
        modTab = 'installed';
        go('mods');
      });
      await page.waitForSelector('#modInstalledList [data-act="pending"]');
      assert.equal(await page.textContent('#modInstalledList .mod-banner b'), '2 official mods are ready to install');
      await page.click('#modInstalledList [data-act="pending"]');
      await toasted((x) => x === '1 item(s) could not be installed: lithium (Modrinth is having trouble right now (error 500) - try again later)', 'the failure named');
      assert.deepEqual((await record()).pending, ['lithium']);
      assert.deepEqual(folder('mods'), ['sodium-0.6.0.jar']);
      await page.screenshot({ path: join(shots, 'mods-pending.png') });
    });

    await t.test('Play installs the pending mod before the game starts', async () => {
      mr.faults.failVersions.clear();
      await launch();
      assert.deepEqual(folder('mods'), ['lithium-0.13.0.jar', 'sodium-0.6.0.jar']);
      const at = await page.evaluate(() => window.__atLaunch[0]);
      assert.deepEqual(at, { mods: ['sodium-0.6.0.jar', 'lithium-0.13.0.jar'], pending: [] });
      assert.deepEqual((await record()).pending, []);
      // The Fabric profile came from the stand-in loader service, and its loader jar was fetched
      // and checked into the shared libraries.
      assert.ok(mr.requests.some((q) => q.path === '/v2/versions/loader/1.21.4/0.16.5/profile/json'));
      assert.ok(mr.requests.some((q) => q.path === '/maven/' + LOADER_PATH));
      assert.deepEqual(readFileSync(join(app.home.data, 'shared', 'libraries', LOADER_PATH)), mr.loaderJar);
      await page.screenshot({ path: join(shots, 'mods-launch-running.png') });
      release();
      await ended(1);
    });

    await t.test('a pending mod that still fails does not stop the start; updates run first when asked', async () => {
      mr.faults.failVersions.add('modmenu');
      mr.publish('sodium', { n: '0.7.0', games: ['1.21.4'] });
      await page.evaluate((i) => {
        byId(i).pending = ['modmenu'];
        S.autoUpdate = true;
        applySettings();
        persist();
      }, id);
      await clearToasts();
      await launch();
      await toasted((x) => x === '1 item(s) could not be installed: modmenu (Modrinth is having trouble right now (error 500) - try again later)', 'the failure named');
      const at = await page.evaluate(() => window.__atLaunch[1]);
      assert.deepEqual(at, { mods: ['sodium-0.7.0.jar', 'lithium-0.13.0.jar'], pending: ['modmenu'] });
      assert.deepEqual(folder('mods'), ['lithium-0.13.0.jar', 'sodium-0.7.0.jar']);
      release();
      await ended(2);
      assert.deepEqual((await record()).pending, ['modmenu']);
    });

    await t.test('Play adds pending mods into a linked mods folder and names what it left there once', async () => {
      // The instance's mods now live in a folder it shares with another instance; a decoy beside it.
      const { home } = app;
      const shared = join(home.dir, 'shared-mods');
      renameSync(join(home.data, 'instances', id, 'mods'), shared);
      symlinkSync(shared, join(home.data, 'instances', id, 'mods'));
      writeFileSync(join(shared, 'theirs.jar'), 'the other instance\'s mod');
      const decoy = join(home.dir, 'decoy');
      mkdirSync(decoy, { recursive: true });
      writeFileSync(join(decoy, 'lithium-0.13.0.jar'), 'a decoy');
      const before = { shared: folderHashes(shared), decoy: folderHashes(decoy) };
      // Modmenu is pending; a newer Lithium would replace the jar in the shared folder.
      mr.faults.failVersions.clear();
      mr.publish('lithium', { n: '0.14.0', games: ['1.21.4'] });
      await clearToasts();
      const since = await page.evaluate(() => Date.now());
      await launch();
      release();
      await ended(3);
      const modmenu = createHash('sha256').update(mr.file('modmenu-11.0.0.jar')).digest('hex');
      assert.deepEqual({ shared: folderHashes(shared), decoy: folderHashes(decoy) },
        { shared: { ...before.shared, 'modmenu-11.0.0.jar': modmenu }, decoy: before.decoy });
      const r = await record();
      assert.deepEqual(r.pending, []);
      assert.deepEqual(r.mods.map((m) => m.file), ['sodium-0.7.0.jar', 'lithium-0.13.0.jar', 'modmenu-11.0.0.jar']);
      await toasted((x) => x === 'Test Fabric: ' + LINKED, 'the link named');
      const said = await page.evaluate((t) => store.get('qm.toasts', []).filter((h) => h.t >= t).map((h) => h.msg), since);
      assert.deepEqual(said.filter((m) => m.includes('link to another place')), ['Test Fabric: ' + LINKED], said.join('\n') + app.uiLog().slice(-3000));
      assert.ok(!said.some((m) => m.startsWith('Could not check')), said.join('\n'));
      await page.screenshot({ path: join(shots, 'mods-launch-linked.png') });
    });

    assert.deepEqual(app.errors, []);
  } finally {
    await env.close();
    mirror.child.stdin.end();
    mirror.child.kill();
    rmSync(mirrorDir, { recursive: true, force: true });
  }
});
