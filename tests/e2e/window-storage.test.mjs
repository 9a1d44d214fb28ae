// The pages' storage on the disk, in the real window under Xvfb: the web engine takes a page's
// write at once and puts it into its database a moment later, telling the page nothing when that
// fails. The window's storage folder is a small file system of its own (a tmpfs mounted in a mount
// namespace that lives and dies with the window's processes): an edit on the full file system is
// told within seconds, once for a burst of writes, and logged; an edit whose write the engine
// holds back for a while (its storage process paused, as a slow disk would) is never told.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, unlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { captureWindow, inRealWindow, waitFor } from './real-window.mjs';
import { buildDir, fillFileSystem } from './support.mjs';

const ID = 'disk0001';
const FULL = 'No space left on device (os error 28)';

// Whether this machine lets a test mount a small file system in a mount namespace of its own
// (root, as the developers and CI run the tests).
function canMount() {
  const dir = mkdtempSync(join(tmpdir(), 'qm-mount-'));
  try {
    execFileSync('unshare', ['--mount', '--propagation', 'private', 'mount', '-t', 'tmpfs', '-o', 'size=64k', 'tmpfs', dir], { stdio: 'ignore' });
    return true;
  } catch (e) {
    return false;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The window's processes with this command name (the first 15 characters, as the system keeps it).
function processesNamed(pgid, name) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(join('/proc', pid, 'stat'), 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const group = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]);
      if (group === pgid && comm === name.slice(0, 15)) found.push(Number(pid));
    } catch (e) {
      /* ended meanwhile */
    }
  }
  return found;
}

test('a storage write that the disk refuses is told in the real window', { timeout: 300_000 }, async (t) => {
  if (!canMount()) return t.skip('mounting a file system is not permitted here (the tests run as root)');
  let storage;
  // The window starts in a mount namespace of its own with a 4 MiB tmpfs over its storage folder,
  // and replaces the shell with the program (the probe preloaded into it).
  const wrap = (program, args) => ['unshare', '--mount', '--propagation', 'private', 'sh', '-c',
    'mount -t tmpfs -o size=4m tmpfs "$QM_TEST_STORAGE" && LD_PRELOAD="$QM_PAGE_PROBE_LIBRARY" exec "$0" "$@"', program, ...args];
  const prepare = (home) => {
    storage = join(home.env.LOCALAPPDATA, 'com.ostrevik.quillmora', 'webview');
    mkdirSync(storage, { recursive: true });
    home.env.QM_TEST_STORAGE = storage;
  };
  await inRealWindow(t, { screen: '1400x900', wrap, prepare }, async ({ win, display }) => {
    // The storage folder as the window's processes see it.
    const mounted = join('/proc', String(win.child.pid), 'root', storage);
    const diskState = () => win.probe('store.diskState()');
    const noted = (since) => win.probe(`store.get('qm.toasts', []).filter((h) => h.t >= ${since}).map((h) => h.msg)`);
    const now = () => win.probe('Date.now()');
    const rename = (name) => win.probe(`(() => {
      openInstModal(byId(${JSON.stringify(ID)}));
      $('#imName').value = ${JSON.stringify(name)};
      $('#imSave').click();
    })()`);
    // The disk checks have settled: every write made so far was asked about.
    const settled = async (what) => {
      await waitFor(async () => (await diskState()).waiting === 0, 60_000, what);
      return diskState();
    };

    await win.probe(`(() => {
      instances.push({ id: ${JSON.stringify(ID)}, name: 'On the disk', version: '1.21.4', loader: 'Vanilla', mods: [], pending: [], created: Date.now() });
      persist();
      render();
    })()`);
    assert.equal((await settled('the first check')).last, 'held');

    await t.test('a write the engine holds back for a while is asked about again, never told', async () => {
      const [network] = processesNamed(win.child.pid, 'WebKitNetworkProcess');
      assert.ok(network, 'the window\'s storage process');
      const since = await now();
      const checks = (await diskState()).checks;
      process.kill(network, 'SIGSTOP');
      try {
        await rename('Held back');
        await waitFor(async () => {
          const s = await diskState();
          return s.checks > checks && s.last === 'pending';
        }, 60_000, 'a check that finds the write on its way');
      } finally {
        process.kill(network, 'SIGCONT');
      }
      assert.equal((await settled('the write to land')).last, 'held');
      assert.deepEqual((await noted(since)).filter((m) => m.startsWith('Could not save')), []);
    });

    await t.test('writes on a full disk are told once for their burst and logged; a later edit says so in place of "Saved"', async () => {
      fillFileSystem(join(mounted, 'filler'));
      const since = await now();
      // A burst longer than one check: notes typed at a player's pace for some seconds, each
      // letter stored.
      await win.probe(`new Promise((done) => {
        const r = byId(${JSON.stringify(ID)});
        const text = 'Seed 42';
        let n = 0;
        const key = setInterval(() => {
          r.notes = text.slice(0, ++n);
          persist();
          if (n === text.length) {
            clearInterval(key);
            done(true);
          }
        }, 800);
      })`);
      const said = 'Could not save your changes: ' + FULL;
      await waitFor(async () => (await noted(since)).includes(said), 60_000, 'the message of the failure');
      await waitFor(() => win.log().includes('storage: could not save qm.instances2: ' + FULL), 30_000, 'the log line');
      assert.equal((await settled('the burst\'s checks')).last, 'refused');
      assert.deepEqual((await noted(since)).filter((m) => m.startsWith('Could not save')), [said]);

      const mark = await now();
      await rename('Lost Name');
      await waitFor(async () => (await noted(mark)).includes(said), 60_000, 'the failure in place of "Saved"');
      assert.deepEqual((await noted(mark)).filter((m) => m === 'Saved'), []);
      mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
      await captureWindow(win, display, join(buildDir, 'screenshots', 'storage-disk-full.png'));
    });

    await t.test('once the disk has room again, an edit is stored and nothing is told', async () => {
      unlinkSync(join(mounted, 'filler'));
      const since = await now();
      await rename('Stored Again');
      await waitFor(async () => (await noted(since)).includes('Saved'), 60_000, '"Saved"');
      assert.equal((await settled('the check of the edit')).last, 'held');
      assert.deepEqual((await noted(since)).filter((m) => m.startsWith('Could not save')), []);
    });
  });
});
