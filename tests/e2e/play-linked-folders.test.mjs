// Play with a mods or config folder the player made a link (a folder shared between instances), a
// file in its place, or no folder at all, on a 26.3 Fabric instance (the master client) and a
// 1.21.4 one (the logo mod and the 1.21 client); then with a linked logs, saves, backups,
// screenshots or resourcepacks folder, and with the client's own jar a link, a link to nothing or a
// folder: the real backend, the fake game mirror and the real-JVM test game. The game starts in
// every row; what cannot go in is named (to the player once, in one message of the start), never a
// reason to stop; nothing is written through a link or over the player's file; a world in a linked saves folder is backed up before the start, a
// linked backups folder takes the backups made before the start, and a linked logs folder the
// launcher log.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { toasted, until } from './app.mjs';
import { openModsApp } from './mods-app.mjs';
import { buildDir, folderSnapshot, startMirror } from './support.mjs';

// What a row may not change.
const snapshot = (dir) => folderSnapshot(dir);

const SKIP = 'The Quillmora client was not added (the game starts without it): ';
const LINKED = (f) => 'The ' + f + ' folder of this instance is a link to another place: Quillmora does not follow it';
const FILE = (f) => 'The ' + f + ' folder of this instance is a file, not a folder: Quillmora does not replace it';
const THEME = 'The client\'s theme was not written (the client keeps its default look): ';
const ENTRY_LINKED = (name) => name + ' is a link to another place: Quillmora does not follow it';
const ENTRY_FOLDER = (name) => name + ' is a folder, not a file: Quillmora does not replace it';

test('a linked, file or missing mods or config folder never stops Play', { timeout: 600_000 }, async (t) => {
  const mirrorDir = mkdtempSync(join(tmpdir(), 'qm-mirror-'));
  const mirror = await startMirror(mirrorDir);
  const env = await openModsApp({ endpoints: mirror.endpoints });
  const { app } = env;
  const { page, home } = app;
  const java = realpathSync(execFileSync('sh', ['-c', 'command -v java']).toString().trim());
  const inst = (id) => join(home.data, 'instances', id);
  // The folder the player shares between instances, and what it holds before any start.
  const shared = join(home.dir, 'shared');
  mkdirSync(shared, { recursive: true });
  writeFileSync(join(shared, 'theirs.jar'), 'the other instance\'s mod');
  writeFileSync(join(shared, 'quillmoramaster-theme.json'), 'the other instance\'s theme');
  const sharedBefore = snapshot(shared);
  const releaseFile = join(mirrorDir, 'release');
  try {
    await page.evaluate((java) => {
      S.java = java;
      S.closeOnPlay = false;
      S.consoleOnLaunch = false;
      applySettings();
    }, java);

    // Adds the record of a Fabric instance, starts it, lets the game end; the ui.log lines written.
    const play = async (id, version) => {
      await page.evaluate(([i, v]) => {
        instances.push({ id: i, name: i, version: v, loader: 'Fabric', ram: 0.5, args: '', fav: false, hue: 0, mods: [],
          pending: [], last: null, created: Date.now(), tags: [] });
        persist();
      }, [id, version]);
      rmSync(releaseFile, { force: true });
      const log = app.uiLog().length;
      await page.evaluate((i) => startGame(byId(i)), id);
      const outcome = await until(() => page.evaluate((i) => {
        if (qmFailed && qmFailed.id === i) return { failed: qmFailed.msg };
        return byId(i).last !== null && { failed: null };
      }, id), 'the game started', 180_000);
      assert.equal(outcome.failed, null, 'the start failed');
      writeFileSync(releaseFile, '');
      await until(() => page.evaluate((i) => !running.has(i), id), 'the game ended', 60_000);
      return app.uiLog().slice(log);
    };

    const ownRow = async (id, { version, folder, kind }) => {
      const own = join(home.dir, 'own-' + id);
      mkdirSync(join(own, 'World'), { recursive: true });
      writeFileSync(join(own, 'World', 'level.dat'), 'world');
      writeFileSync(join(own, 'pack.zip'), 'pack');
      writeFileSync(join(own, 'shot.png'), 'png');
      writeFileSync(join(own, 'client.jar'), 'the player\'s own build');
      const before = snapshot(own);
      const jar = version === '26.3' ? 'quillmora-master.jar' : 'quillmora-master-121.jar';
      mkdirSync(join(inst(id), 'mods'), { recursive: true });
      if (folder === 'jar') {
        // (on 1.21.4, a client build for 26.3 left from an earlier version, after the linked jar in
        // the order the start looks at them: it still goes)
        if (version === '1.21.4') writeFileSync(join(inst(id), 'mods', 'quillmora-master.jar'), 'a client for 26.3');
        if (kind === 'link') symlinkSync(join(own, 'client.jar'), join(inst(id), 'mods', jar));
        if (kind === 'dangling') symlinkSync(join(own, 'nowhere.jar'), join(inst(id), 'mods', jar));
        if (kind === 'folder') {
          mkdirSync(join(inst(id), 'mods', jar));
          writeFileSync(join(inst(id), 'mods', jar, 'kept.txt'), 'the player\'s');
        }
      } else {
        symlinkSync(own, join(inst(id), folder));
      }
      if (folder === 'backups') {
        mkdirSync(join(inst(id), 'saves', 'Mine'), { recursive: true });
        writeFileSync(join(inst(id), 'saves', 'Mine', 'level.dat'), 'mine');
      }
      const backs = folder === 'saves' || folder === 'backups';
      if (backs) await page.evaluate(() => { S.autoBackup = true; applySettings(); });
      let said;
      try {
        said = await play(id, version);
      } finally {
        if (backs) await page.evaluate(() => { S.autoBackup = false; applySettings(); });
      }
      let made = {};
      if (folder === 'logs') {
        // The launcher log is written where the player keeps the logs, and nothing is left out.
        assert.ok(!said.includes('launch: '), said);
        const log = readFileSync(join(own, 'launcher.log'), 'utf8');
        assert.ok(log.startsWith('[Quillmora] '), log);
        made = { 'launcher.log': log };
      }
      if (folder === 'backups') {
        // The world is backed up before the start into the player's backups folder.
        assert.ok(!said.includes('auto backup failed'), said);
        const backup = readdirSync(own).find((n) => /^Mine-\d+$/.test(n));
        assert.ok(backup, readdirSync(own).join());
        await toasted(page, 'Backed up 1 world(s) before launching');
        made = { [backup + '/level.dat']: 'mine' };
      }
      if (folder === 'saves') {
        // The world in the shared saves folder is backed up before the start, into the instance.
        assert.ok(!said.includes('auto backup failed'), said);
        const backups = readdirSync(join(inst(id), 'backups'));
        assert.equal(backups.length, 1, backups.join());
        assert.match(backups[0], /^World-\d+$/);
        assert.equal(readFileSync(join(inst(id), 'backups', backups[0], 'level.dat'), 'utf8'), 'world');
        await toasted(page, 'Backed up 1 world(s) before launching');
      }
      if (folder === 'jar') {
        // The client is skipped and named, to the player too; its list entry is not added.
        const why = SKIP + (kind === 'folder' ? ENTRY_FOLDER('mods/' + jar) : ENTRY_LINKED('mods/' + jar));
        const label = version === '26.3' ? 'master: ' : 'master 1.21: ';
        assert.ok(said.includes(label + why), said);
        if (kind !== 'folder') {
          // The clean-up of builds that do not fit, before it, leaves the link, names it, and goes on
          // with the others; the start names both in one message.
          assert.ok(said.includes('companion mods: ' + ENTRY_LINKED('mods/' + jar)), said);
          await toasted(page, id + ': ' + ENTRY_LINKED('mods/' + jar) + '; ' + why);
        } else {
          await toasted(page, id + ': ' + why);
        }
        if (version === '1.21.4' && kind === 'link') {
          mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
          await page.screenshot({ path: join(buildDir, 'screenshots', 'play-linked-client-jar.png') });
        }
        const files = await page.evaluate((i) => byId(i).mods.map((m) => m.file), id);
        assert.ok(!files.includes(jar), files.join());
        if (kind === 'folder') assert.equal(readFileSync(join(inst(id), 'mods', jar, 'kept.txt'), 'utf8'), 'the player\'s');
        else assert.ok(lstatSync(join(inst(id), 'mods', jar)).isSymbolicLink());
        if (version === '1.21.4') assert.ok(!existsSync(join(inst(id), 'mods', 'quillmora-master.jar')), 'the build for 26.3 stayed');
      } else {
        assert.ok(lstatSync(join(inst(id), folder)).isSymbolicLink());
      }
      assert.ok(!existsSync(join(own, 'nowhere.jar')));
      assert.deepEqual(snapshot(own), { ...before, ...made }, 'nothing else was written through the link');
    };

    const rows = [];
    for (const version of ['26.3', '1.21.4']) {
      for (const folder of ['mods', 'config']) {
        for (const kind of ['link', 'file', 'missing']) rows.push({ version, folder, kind });
      }
    }
    // A folder of the player's own, or the client's jar (folder "jar"): each row has its own place
    // the link leads to.
    rows.push({ version: '26.3', folder: 'logs', kind: 'link', own: true },
      { version: '1.21.4', folder: 'saves', kind: 'link', own: true },
      { version: '26.3', folder: 'backups', kind: 'link', own: true },
      { version: '26.3', folder: 'screenshots', kind: 'link', own: true },
      { version: '1.21.4', folder: 'resourcepacks', kind: 'link', own: true },
      { version: '26.3', folder: 'jar', kind: 'link', own: true },
      { version: '26.3', folder: 'jar', kind: 'dangling', own: true },
      { version: '26.3', folder: 'jar', kind: 'folder', own: true },
      { version: '1.21.4', folder: 'jar', kind: 'link', own: true },
      { version: '1.21.4', folder: 'jar', kind: 'dangling', own: true });
    for (const [n, row] of rows.entries()) {
      const { version, folder, kind } = row;
      const id = 'lnk' + String(n).padStart(5, '0');
      if (row.own) {
        await t.test(`${version} with ${folder} as a ${kind}`, () => ownRow(id, row));
        continue;
      }
      await t.test(`${version} with ${folder} ${kind === 'missing' ? 'missing' : 'as a ' + kind}`, async () => {
        mkdirSync(inst(id), { recursive: true });
        if (kind === 'link') symlinkSync(shared, join(inst(id), folder));
        if (kind === 'file') writeFileSync(join(inst(id), folder), 'the player\'s file');
        const said = await play(id, version);
        const files = await page.evaluate((i) => byId(i).mods.map((m) => m.file).sort(), id);
        const clientJar = version === '26.3' ? 'quillmora-master.jar' : 'quillmora-master-121.jar';
        const label = version === '26.3' ? 'master: ' : 'master 1.21: ';
        if (folder === 'mods' && kind !== 'missing') {
          // The client is skipped and named, in the log and to the player; no list entry.
          const why = kind === 'link' ? LINKED('mods') : FILE('mods');
          assert.ok(said.includes(label + SKIP + why), said);
          // The start names it once, in one message (the clean-up of builds that do not fit met the
          // linked folder first).
          await toasted(page, id + ': ' + (kind === 'link' ? why + '; ' : '') + SKIP + why);
          assert.ok(!files.includes(clientJar), files.join());
          if (kind === 'file') assert.equal(readFileSync(join(inst(id), 'mods'), 'utf8'), 'the player\'s file');
          assert.ok(!existsSync(join(inst(id), 'config')), 'nothing of the client was written');
        } else {
          assert.ok(readdirSync(join(inst(id), 'mods')).includes(clientJar));
          assert.ok(files.includes(clientJar), files.join());
          if (folder === 'config' && kind !== 'missing') {
            // The skipped theme is named to the player, not only in the log.
            const why = THEME + (kind === 'link' ? LINKED('config') : FILE('config'));
            assert.ok(said.includes(label + why), said);
            await toasted(page, id + ': ' + why);
          } else {
            assert.ok(existsSync(join(inst(id), 'config', 'quillmoramaster-theme.json')));
          }
          if (folder === 'config' && kind === 'file') {
            assert.equal(readFileSync(join(inst(id), 'config'), 'utf8'), 'the player\'s file');
          }
        }
        assert.deepEqual(snapshot(shared), sharedBefore, 'nothing was written through the link');
      });
    }
  } finally {
    writeFileSync(releaseFile, '');
    // The app and the fake Modrinth service both: a server left open keeps the test running.
    await env.close();
    mirror.child.stdin.end();
    mirror.child.kill();
    rmSync(mirrorDir, { recursive: true, force: true });
  }
});
