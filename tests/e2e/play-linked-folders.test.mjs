// Play with a mods or config folder the player made a link (a folder shared between instances), a
// file in its place, or no folder at all, on a 26.3 Fabric instance (the master client) and a
// 1.21.4 one (the logo mod and the 1.21 client): the real backend, the fake game mirror and the
// real-JVM test game. The game starts in every row; a client that cannot go in is named, never a
// reason to stop; nothing is written through a link or over the file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, realpathSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { until } from './app.mjs';
import { openModsApp } from './mods-app.mjs';
import { startMirror } from './support.mjs';

// Every entry below a folder with its bytes, links shown as links: what a row may not change.
function snapshot(dir) {
  const out = {};
  const walk = (d, rel) => {
    for (const name of readdirSync(d).sort()) {
      const p = join(d, name);
      const st = lstatSync(p);
      if (st.isSymbolicLink()) out[rel + name] = 'link';
      else if (st.isDirectory()) walk(p, rel + name + '/');
      else out[rel + name] = readFileSync(p, 'utf8');
    }
  };
  walk(dir, '');
  return out;
}

const SKIP = 'The Quillmora client was not added (the game starts without it): ';
const LINKED = (f) => 'The ' + f + ' folder of this instance is a link to another place: Quillmora does not follow it';
const FILE = (f) => 'The ' + f + ' folder of this instance is a file, not a folder: Quillmora does not replace it';
const THEME = 'The client\'s theme was not written (the client keeps its default look): ';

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

    const rows = [];
    for (const version of ['26.3', '1.21.4']) {
      for (const folder of ['mods', 'config']) {
        for (const kind of ['link', 'file', 'missing']) rows.push({ version, folder, kind });
      }
    }
    for (const [n, row] of rows.entries()) {
      const { version, folder, kind } = row;
      const id = 'lnk' + String(n).padStart(5, '0');
      await t.test(`${version} with ${folder} ${kind === 'missing' ? 'missing' : 'as a ' + kind}`, async () => {
        mkdirSync(inst(id), { recursive: true });
        if (kind === 'link') symlinkSync(shared, join(inst(id), folder));
        if (kind === 'file') writeFileSync(join(inst(id), folder), 'the player\'s file');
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

        const said = app.uiLog().slice(log);
        const files = await page.evaluate((i) => byId(i).mods.map((m) => m.file).sort(), id);
        const clientJar = version === '26.3' ? 'quillmora-master.jar' : 'quillmora-master-121.jar';
        const label = version === '26.3' ? 'master: ' : 'master 1.21: ';
        if (folder === 'mods' && kind !== 'missing') {
          // The client is skipped and named, in the log and to the player; no list entry.
          const why = kind === 'link' ? LINKED('mods') : FILE('mods');
          assert.ok(said.includes(label + SKIP + why), said);
          assert.ok(!files.includes(clientJar), files.join());
          if (kind === 'file') assert.equal(readFileSync(join(inst(id), 'mods'), 'utf8'), 'the player\'s file');
          assert.ok(!existsSync(join(inst(id), 'config')), 'nothing of the client was written');
        } else {
          assert.ok(readdirSync(join(inst(id), 'mods')).includes(clientJar));
          assert.ok(files.includes(clientJar), files.join());
          if (folder === 'config' && kind !== 'missing') {
            assert.ok(said.includes(label + THEME + (kind === 'link' ? LINKED('config') : FILE('config'))), said);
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
