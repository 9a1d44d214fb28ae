// The companion mods as a player meets them, against the real backend and the jars this build
// makes: a new Fabric instance receives its mod a few seconds after the launcher starts, the
// "Add now" report tells what happened in each instance (a running game and a switched-off mod
// are left alone), the instance menu adds the 1.21 client, and the client settings editor reads
// the catalog the client wrote and changes a setting in the client's own file, keeping the
// previous file and refusing while the game runs. Screenshots for review.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, renameSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { clearToasts, noteMark, notified, openApp, toasted, until } from './app.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');
// A game "runs" for the pages: in their running set and in the registry's answer that their
// safety net checks every few seconds.
const fakeRun = (page, id, on) => page.evaluate(([i, o]) => {
  if (!window.__qmFakeRunning) {
    window.__qmFakeRunning = new Set();
    const inner = invoke;
    invoke = async (cmd, args) => {
      const r = await inner(cmd, args);
      return cmd === 'running_instances' ? [...(r || []), ...window.__qmFakeRunning] : r;
    };
  }
  if (o) {
    window.__qmFakeRunning.add(i);
    running.add(i);
  } else {
    window.__qmFakeRunning.delete(i);
    running.delete(i);
  }
}, [id, on]);

// The entries of a jar, listed by unzip (a real zip reader).
const jarList = (file) => execFileSync('unzip', ['-Z1', file], { encoding: 'utf8' }).split('\n').filter(Boolean);
const jarText = (file, entry) => execFileSync('unzip', ['-p', file, entry], { encoding: 'utf8' });

// The module catalog that the client itself writes at its start.
function writeCatalog(kind, dir) {
  const mods = join(buildDir, 'mods');
  const cp = [join(mods, 'tests', 'classes'), join(mods, 'badge', 'classes'), join(mods, 'master', 'classes'),
    join(mods, 'master-legacy', 'classes')].join(':');
  mkdirSync(dir, { recursive: true });
  execFileSync('java', ['-cp', cp, 'com.quillmora.modtest.CatalogDump', kind, dir]);
}

const RECORDS = [
  ['cmp26300', 'Client 26.3', '26.3', 'Fabric'],
  ['cmp12001', 'Badge 1.20.1', '1.20.1', 'Fabric'],
  ['cmp12104', 'Legacy 1.21.4', '1.21.4', 'Fabric'],
  ['cmpoff01', 'Switched off', '1.20.1', 'Fabric'],
  ['cmprun01', 'Running game', '1.21.10', 'Fabric'],
  ['cmpforge', 'Forge pack', '1.20.1', 'Forge'],
  ['cmp11502', 'Too old', '1.15.2', 'Fabric'],
];

// Only the start after the records are in runs the pass: the first page's own pass would meet the
// records being written and the reload (on a slow start it is due before they are in).
const passOnReloadOnly = () => {
  if (window === window.top && !sessionStorage.getItem('qmTestOpened')) {
    sessionStorage.setItem('qmTestOpened', '1');
    window.__qmNoCompanionPass = true;
  }
};

test('companion mods', { timeout: 300_000 }, async (t) => {
  const app = await openApp({ companion: true, init: passOnReloadOnly });
  const { page, home } = app;
  const inst = (id) => join(home.data, 'instances', id);
  mkdirSync(shots, { recursive: true });
  try {
    await page.setViewportSize({ width: 1180, height: 780 });
    // The switched-off instance has the player's ".disabled" file and its list entry.
    mkdirSync(join(inst('cmpoff01'), 'mods'), { recursive: true });
    writeFileSync(join(inst('cmpoff01'), 'mods', 'quillmora-badge.jar.disabled'), 'kept');
    await page.evaluate((recs) => {
      for (const [id, name, version, loader] of recs) {
        instances.push({ id, name, version, loader, ram: 4, args: '', fav: false, hue: 130, pending: [], last: null,
          created: Date.now(), tags: [], group: 'Tests',
          mods: id === 'cmpoff01' ? [{ project: 'local:quillmora-badge.jar', slug: 'quillmora-badge', title: 'Quillmora Badge', icon: '',
            file: 'quillmora-badge.jar.disabled', version: 'bundled', vid: '', type: 'mod', disabled: true }] : [] });
      }
      persist();
    }, RECORDS);

    await t.test('a new start adds the fitting build to each Fabric instance after six seconds', async () => {
      await app.reload();
      await toasted(page, /^The Quillmora logo mod was added to \d+ instances?$/, 30_000);
      // Timed by the page's own clock, not by when this test gets to look (a slow start can take
      // longer than six seconds to report ready): the jar was written six seconds or more after
      // the page began to load.
      const origin = await page.evaluate(() => performance.timeOrigin);
      const badge = join(inst('cmp12001'), 'mods', 'quillmora-badge.jar');
      assert.ok(statSync(badge).mtimeMs >= origin + 5_900, 'not at once: about six seconds after the start');
      assert.ok(jarList(badge).includes('assets/quillmorabadge/font/badge.json'));
      assert.match(jarText(badge, 'META-INF/MANIFEST.MF'), /Quillmora-Build: mid/);
      assert.equal(JSON.parse(jarText(badge, 'fabric.mod.json')).id, 'quillmorabadge');
      const master = join(inst('cmp26300'), 'mods', 'quillmora-master.jar');
      assert.equal(JSON.parse(jarText(master, 'fabric.mod.json')).id, 'quillmoramaster');
      assert.deepEqual(JSON.parse(readFileSync(join(inst('cmp26300'), 'config', 'quillmoramaster-theme.json'), 'utf8')),
        { accent: '#ff2d3d', anim: true, corners: 'round' });
      // 1.21.10 gets the "new9" build; the legacy client is not part of this pass.
      assert.match(jarText(join(inst('cmprun01'), 'mods', 'quillmora-badge.jar'), 'META-INF/MANIFEST.MF'), /Quillmora-Build: new9/);
      assert.equal(existsSync(join(inst('cmp12104'), 'mods', 'quillmora-master-121.jar')), false);
      assert.equal(existsSync(join(inst('cmpoff01'), 'mods', 'quillmora-badge.jar')), false, 'switched off stays off');
      assert.equal(readFileSync(join(inst('cmpoff01'), 'mods', 'quillmora-badge.jar.disabled'), 'utf8'), 'kept');
      assert.equal(existsSync(inst('cmpforge')), false);
      assert.equal(existsSync(inst('cmp11502')), false);
      const entries = await page.evaluate(() => Object.fromEntries(instances.map((r) => [r.id, (r.mods || []).map((m) => m.file + (m.disabled ? '!' : ''))])));
      assert.deepEqual(entries.cmp12001, ['quillmora-badge.jar']);
      assert.deepEqual(entries.cmp26300, ['quillmora-master.jar']);
      assert.deepEqual(entries.cmpoff01, ['quillmora-badge.jar.disabled!']);
    });

    await t.test('the folder sync meeting the pass lists the mod once', async () => {
      // The jar is on disk but not in the record (an earlier window wrote it and closed before it
      // saved). The folder sync has listed the folder and waits for its hashes while the pass adds
      // the mod's entry.
      await page.evaluate(() => {
        const r = byId('cmp26300');
        r.mods = r.mods.filter((m) => m.file !== 'quillmora-master.jar');
        persist();
        window.__qmReal = invoke;
        window.__qmHeld = null;
        invoke = (cmd, args) => {
          if (cmd === 'hash_files' && args.instanceId === 'cmp26300' && window.__qmHeld === null) {
            return new Promise((resolve) => {
              window.__qmHeld = () => resolve([]);
            });
          }
          return window.__qmReal(cmd, args);
        };
      });
      try {
        const sync = page.evaluate(() => qmSyncFolder(byId('cmp26300')));
        await until(() => page.evaluate(() => window.__qmHeld !== null), 'the sync listed the folder');
        const { added } = await page.evaluate(() => qmInstallAll().then(({ added }) => ({ added })));
        assert.equal(added, 1);
        await page.evaluate(() => window.__qmHeld());
        assert.equal(await sync, 0);
        const files = await page.evaluate(() => byId('cmp26300').mods.map((m) => m.file + ':' + m.version));
        assert.deepEqual(files, ['quillmora-master.jar:bundled']);
      } finally {
        await page.evaluate(() => {
          invoke = window.__qmReal;
        });
      }
    });

    await t.test('"Add now" reports each instance and leaves a running game alone', async () => {
      const jar = join(inst('cmprun01'), 'mods', 'quillmora-badge.jar');
      writeFileSync(jar, 'the running game holds this file');
      await fakeRun(page, 'cmprun01', true);
      await page.click('#sidebar .nav[data-page="settings"]');
      await page.click('#badgeNow');
      await page.waitForSelector('#sheet:not([hidden]) .qm-logo-report');
      const rows = await page.$$eval('#sheet .qm-logo-row', (els) => els.map((e) => [e.querySelector('b').textContent,
        e.querySelector('.qm-logo-status').textContent, e.classList.contains('dim')]));
      const by = Object.fromEntries(rows.map((r) => [r[0], r.slice(1)]));
      assert.deepEqual(by['Running game'], ['The game is running: it is added next time', true]);
      assert.deepEqual(by['Switched off'], ['The mod is switched off in this instance', true]);
      assert.deepEqual(by['Forge pack'], ['Not Fabric (Forge)', true]);
      assert.deepEqual(by['Too old'], ['No build for Minecraft 1.15.2 (Quillmora Badge: 1.16 - 1.21.11, Quillmora Master: 26.3)', true]);
      assert.deepEqual(by['Badge 1.20.1'], ['Quillmora Badge is in', false]);
      assert.deepEqual(by['Client 26.3'], ['Quillmora Master is in (it includes the logo)', false]);
      const ok = rows.filter((r) => !r[2]).length;
      assert.equal(await page.textContent('#sheet .qm-logo-sum'), ok + ' of ' + rows.length + ' instances have the logo mod.');
      assert.equal(readFileSync(jar, 'utf8'), 'the running game holds this file');
      await page.screenshot({ path: join(shots, 'companion-logo-report.png') });
      await page.click('#sheet .actions .btn');
      await fakeRun(page, 'cmprun01', false);
    });

    await t.test('the instance menu adds the 1.21 client with the theme', async () => {
      await page.evaluate(() => {
        S.corners = 'sharp';
        byId('cmp12104').color = '#00aa55';
        S.instAccent = true;
      });
      await page.click('#sidebar .nav[data-page="instances"]');
      await page.click('#instGrid .inst[data-id="cmp12104"] [data-act="more"]');
      const items = await page.$$eval('#ctx .ctx-item', (els) => els.map((e) => e.textContent));
      const at = items.indexOf('Update Quillmora client...');
      assert.ok(at >= 0, 'the entry: ' + items.join(' | '));
      assert.equal(items[at + 1], 'Tags & extras...');
      await page.click('#ctx .ctx-item:text-is("Update Quillmora client...")');
      await toasted(page, 'Quillmora client updated to the version of this launcher');
      const jar = join(inst('cmp12104'), 'mods', 'quillmora-master-121.jar');
      assert.equal(JSON.parse(jarText(jar, 'fabric.mod.json')).depends.minecraft, '>=1.21 <=1.21.5');
      assert.deepEqual(JSON.parse(readFileSync(join(inst('cmp12104'), 'config', 'quillmoramaster-theme.json'), 'utf8')),
        { accent: '#00aa55', anim: true, corners: 'sharp' });
      const files = await page.evaluate(() => byId('cmp12104').mods.map((m) => m.file));
      assert.deepEqual(files.sort(), ['quillmora-badge.jar', 'quillmora-master-121.jar']);
      // Not Fabric: told so, nothing written.
      await clearToasts(page);
      await page.evaluate(() => qmAddQuillmoraMod(byId('cmpforge')));
      await toasted(page, 'Quillmora mod needs Fabric (this instance is Forge). Create a Fabric instance first');
      assert.equal(existsSync(inst('cmpforge')), false);
    });

    await t.test('the client settings editor changes a setting in the client file', async () => {
      const cfg = join(inst('cmp12104'), 'config');
      // Before the game ever started there is no catalog.
      await clearToasts(page);
      await page.evaluate(() => qmClientSettings(byId('cmp12104')));
      await toasted(page, 'Start the game once so the client can list its modules, then open this again');
      writeCatalog('legacy', cfg);
      // The player's file with keys the editor does not show.
      const original = { mods: { fps: { enabled: false, opts: { px: 40, py: 50 } } }, globals: { hudScale: 1.5 }, favs: ['zoom'],
        keys: { menu: 345 }, profile: '   ', custom: { keep: true } };
      writeFileSync(join(cfg, 'quillmoramaster-legacy.json'), JSON.stringify(original, null, 2));
      await page.click('#instGrid .inst[data-id="cmp12104"] [data-act="more"]');
      await page.click('#ctx .ctx-item:text-is("Quillmora client settings...")');
      await page.waitForSelector('#sheet:not([hidden]) .qm-cs');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Quillmora client settings: Legacy 1.21.4');
      assert.equal(await page.$$eval('#sheet .qm-cs-mod', (e) => e.length), 105);
      assert.deepEqual(await page.$$eval('#sheet .qm-cs-chips .chip', (e) => e.map((x) => x.textContent)), ['Default']);
      assert.equal(await page.$eval('#sheet .qm-cs-mod[data-id="fps"] input[type=checkbox]', (c) => c.checked), false);
      assert.equal(await page.$eval('#sheet .qm-cs-mod[data-id="zoom"] input[type=checkbox]', (c) => c.checked), true, 'default on');
      // Switch fps on and change the zoom strength.
      await page.click('#sheet .qm-cs-mod[data-id="fps"] input[type=checkbox]');
      assert.equal(await page.textContent('#sheet .qm-cs-status'), 'Saving...');
      await until(() => page.textContent('#sheet .qm-cs-status').then((s) => s === 'Saved'), 'saved');
      // The player's file is kept beside the new one.
      assert.deepEqual(JSON.parse(readFileSync(join(cfg, 'quillmoramaster-legacy.json.quillmora-old'), 'utf8')), original);
      await page.click('#sheet .qm-cs-mod[data-id="zoom"] .btn');
      await page.$eval('#sheet .qm-cs-mod[data-id="zoom"] .qm-cs-set input[type=range]', (r) => {
        r.value = '0.4';
        r.dispatchEvent(new Event('input'));
      });
      assert.equal(await page.textContent('#sheet .qm-cs-status'), 'Saving...');
      await until(() => page.textContent('#sheet .qm-cs-status').then((s) => s === 'Saved'), 'saved');
      const saved = JSON.parse(readFileSync(join(cfg, 'quillmoramaster-legacy.json'), 'utf8'));
      assert.equal(saved.mods.fps.enabled, true);
      assert.deepEqual(saved.mods.fps.opts, { px: 40, py: 50 });
      assert.deepEqual(saved.mods.zoom, { enabled: true, opts: { strength: 0.4 } });
      assert.deepEqual(saved.globals, { hudScale: 1.5 });
      assert.deepEqual(saved.favs, ['zoom']);
      assert.deepEqual(saved.keys, { menu: 345 });
      assert.deepEqual(saved.custom, { keep: true });
      assert.equal(saved.profile, 'Default');
      assert.match(readFileSync(join(cfg, 'quillmoramaster-legacy.json'), 'utf8'), /^\{\n "mods": \{\n  "fps"/, 'one-space indentation');
      // Filters and a new profile.
      await page.fill('#sheet .qm-cs-filters input[type=search]', 'zzz-nothing');
      assert.equal(await page.textContent('#sheet .qm-cs-empty'), 'No modules match');
      await page.fill('#sheet .qm-cs-filters input[type=search]', 'zoom');
      await page.click('#sheet .qm-cs-prof .btn:text-is("+ New")');
      assert.deepEqual(await page.$$eval('#sheet .qm-cs-chips .chip', (e) => e.map((x) => x.textContent)), ['Profile 2', 'Default']);
      await until(() => page.textContent('#sheet .qm-cs-status').then((s) => s === 'Saved'), 'saved');
      await page.screenshot({ path: join(shots, 'companion-client-settings.png') });
      const two = JSON.parse(readFileSync(join(cfg, 'quillmoramaster-legacy.json'), 'utf8'));
      assert.equal(two.profile, 'Profile 2');
      assert.equal(two.profiles.Default.fps.enabled, true);

      // While the game runs nothing changes.
      await clearToasts(page);
      await fakeRun(page, 'cmp12104', true);
      const before = readFileSync(join(cfg, 'quillmoramaster-legacy.json'), 'utf8');
      await page.click('#sheet .qm-cs-mod[data-id="zoom"] input[type=checkbox]');
      await toasted(page, 'The game is running: close it first');
      assert.equal(await page.$eval('#sheet .qm-cs-mod[data-id="zoom"] input[type=checkbox]', (c) => c.checked), true, 'undone');
      assert.equal(await page.isVisible('#sheet .qm-cs-note'), true);
      await new Promise((r) => setTimeout(r, 500));
      assert.equal(readFileSync(join(cfg, 'quillmoramaster-legacy.json'), 'utf8'), before);
      await fakeRun(page, 'cmp12104', false);
      await page.click('#sheet .actions .btn');
    });

    await t.test('a broken settings file is left as it is; the 26.3 client has its own files', async () => {
      const cfg = join(inst('cmp12104'), 'config');
      writeFileSync(join(cfg, 'quillmoramaster-legacy.json'), '{"mods": {');
      await clearToasts(page);
      await page.evaluate(() => qmClientSettings(byId('cmp12104')));
      await toasted(page, 'The client settings file is not readable');
      assert.equal(readFileSync(join(cfg, 'quillmoramaster-legacy.json'), 'utf8'), '{"mods": {');
      // The 26.3 instance reads quillmoramaster.json and edits `modules`; no file yet starts as {}.
      writeCatalog('master', join(inst('cmp26300'), 'config'));
      await page.evaluate(() => qmClientSettings(byId('cmp26300')));
      await page.waitForSelector('#sheet:not([hidden]) .qm-cs');
      assert.equal(await page.$$eval('#sheet .qm-cs-mod', (e) => e.length), 107);
      await page.click('#sheet .qm-cs-mod[data-id="particles"] input[type=checkbox]');
      await until(() => page.textContent('#sheet .qm-cs-status').then((s) => s === 'Saved'), 'saved');
      const saved = JSON.parse(readFileSync(join(inst('cmp26300'), 'config', 'quillmoramaster.json'), 'utf8'));
      assert.deepEqual(saved, { modules: { particles: { enabled: true, opts: {} } }, profiles: {}, profile: 'Default', globals: {} });
      await page.click('#sheet .actions .btn');
      // An instance without the client is told how to add it.
      await clearToasts(page);
      await page.evaluate(() => qmClientSettings(byId('cmp12001')));
      await toasted(page, 'This instance has no Quillmora client yet. Use "Add Quillmora client" in its 3 dots menu first');
    });

    await t.test('profile names that a plain object cannot hold are kept', async () => {
      const cfg = join(inst('cmp12104'), 'config');
      const file = join(cfg, 'quillmoramaster-legacy.json');
      writeFileSync(file, JSON.stringify({ mods: {}, profile: 'Default', profiles: { constructor: { fps: { enabled: true } } } }));
      await page.evaluate(() => qmClientSettings(byId('cmp12104')));
      await page.waitForSelector('#sheet:not([hidden]) .qm-cs');
      const chips = () => page.$$eval('#sheet .qm-cs-chips .chip', (e) => e.map((x) => x.textContent));
      const saved = async () => {
        await until(() => page.textContent('#sheet .qm-cs-status').then((s) => s === 'Saved'), 'saved');
        return JSON.parse(readFileSync(file, 'utf8'));
      };
      const rename = async (name) => {
        await page.fill('#sheet .qm-cs-name', name);
        await page.click('#sheet .qm-cs-prof .btn:text-is("Rename")');
      };
      assert.deepEqual(await chips(), ['Default', 'constructor']);
      await rename('__proto__');
      await saved();
      await page.click('#sheet .qm-cs-prof .btn:text-is("+ New")');
      assert.deepEqual(await chips(), ['Profile 3', 'constructor', '__proto__']);
      let f = await saved();
      assert.equal(f.profile, 'Profile 3');
      assert.deepEqual(Object.keys(f.profiles), ['constructor', '__proto__']);
      await rename('hasOwnProperty');
      await saved();
      await page.click('#sheet .qm-cs-chips .chip:text-is("__proto__")');
      f = await saved();
      assert.equal(f.profile, '__proto__');
      assert.deepEqual(Object.keys(f.profiles), ['constructor', 'hasOwnProperty']);
      assert.deepEqual(f.profiles.constructor, { fps: { enabled: true } });
      assert.deepEqual(await chips(), ['__proto__', 'constructor', 'hasOwnProperty']);
      await page.click('#sheet .actions .btn');
    });

    await t.test('setting keys that a plain object cannot hold are kept', async () => {
      const cfg = join(inst('cmp12104'), 'config');
      const file = join(cfg, 'quillmoramaster-legacy.json');
      writeFileSync(join(cfg, 'quillmoramaster-legacy-catalog.json'), JSON.stringify({ kind: 'legacy', modules: [
        { id: 'zoom', name: 'Zoom', desc: 'Zoom in.', cat: 'Utility', hud: false, def: true, settings: [
          { key: '__proto__', label: 'Odd slider', min: 0, max: 1, def: 0.25, step: 0.05, bool: false },
          { key: 'constructor', label: 'Odd switch', min: 0, max: 1, def: 0, step: 1, bool: true }] },
        { id: 'fps', name: 'FPS', desc: 'Frames.', cat: 'HUD', hud: true, def: false, settings: [
          { key: '__proto__', label: 'Odd too', min: 0, max: 1, def: 0, step: 0.05, bool: false }] }] }));
      writeFileSync(file, JSON.stringify({ mods: { zoom: { enabled: true, opts: { strength: 0.3 } } }, profile: 'Default' }));
      await page.evaluate(() => qmClientSettings(byId('cmp12104')));
      await page.waitForSelector('#sheet:not([hidden]) .qm-cs');
      const saved = async () => {
        await until(() => page.textContent('#sheet .qm-cs-status').then((x) => x === 'Saved'), 'saved');
        return JSON.parse(readFileSync(file, 'utf8'));
      };
      const own = (o, k) => Object.prototype.hasOwnProperty.call(o, k);
      // A module with options from the file, and one without any state yet.
      for (const id of ['zoom', 'fps']) {
        await page.click(`#sheet .qm-cs-mod[data-id="${id}"] .btn`);
        await page.$eval(`#sheet .qm-cs-mod[data-id="${id}"] .qm-cs-set input[type=range]`, (r) => {
          r.value = '0.4';
          r.dispatchEvent(new Event('input'));
        });
      }
      await page.click('#sheet .qm-cs-mod[data-id="zoom"] .qm-cs-set input[type=checkbox]');
      const f = await saved();
      assert.ok(own(f.mods.zoom.opts, '__proto__'), JSON.stringify(f.mods.zoom));
      assert.equal(f.mods.zoom.opts.__proto__, 0.4);
      assert.equal(f.mods.zoom.opts.constructor, 1);
      assert.equal(f.mods.zoom.opts.strength, 0.3);
      assert.ok(own(f.mods.fps.opts, '__proto__'), JSON.stringify(f.mods.fps));
      assert.equal(f.mods.fps.opts.__proto__, 0.4);
      // Read back as stored.
      await page.click('#sheet .actions .btn');
      await page.evaluate(() => qmClientSettings(byId('cmp12104')));
      await page.waitForSelector('#sheet:not([hidden]) .qm-cs');
      await page.click('#sheet .qm-cs-mod[data-id="zoom"] .btn');
      assert.equal(await page.$eval('#sheet .qm-cs-mod[data-id="zoom"] .qm-cs-set input[type=range]', (r) => r.value), '0.4');
      await page.click('#sheet .actions .btn');
    });

    await t.test('Play records the master client only when its file was written', async () => {
      // One 26.3 instance where the player switched the client off by its file alone, one without.
      mkdirSync(join(inst('cmpmoff1'), 'mods'), { recursive: true });
      writeFileSync(join(inst('cmpmoff1'), 'mods', 'quillmora-master.jar.disabled'), 'off');
      await page.evaluate(() => {
        for (const id of ['cmpmoff1', 'cmpmon01']) {
          instances.push({ id, name: id, version: '26.3', loader: 'Fabric', ram: 4, args: '', fav: false, hue: 130, pending: [],
            last: null, created: Date.now(), tags: [], group: 'Tests', mods: [] });
        }
        persist();
        // The start goes as far as the game's launch, which this test does not need.
        const inner = invoke;
        invoke = async (cmd, args) => {
          if (cmd === 'launch_game') throw new Error('no game in this test');
          return inner(cmd, args);
        };
      });
      for (const id of ['cmpmoff1', 'cmpmon01']) await page.evaluate((i) => startGame(byId(i)), id);
      const files = await page.evaluate(() => ['cmpmoff1', 'cmpmon01'].map((i) => byId(i).mods.map((m) => m.file)));
      assert.deepEqual(files, [[], ['quillmora-master.jar']]);
      assert.equal(existsSync(join(inst('cmpmoff1'), 'mods', 'quillmora-master.jar')), false);
      assert.equal(readFileSync(join(inst('cmpmoff1'), 'mods', 'quillmora-master.jar.disabled'), 'utf8'), 'off');
      assert.ok(existsSync(join(inst('cmpmon01'), 'mods', 'quillmora-master.jar')));
    });
    await t.test('a jar made for another game version goes at Play and in the pass', async () => {
      // The mod loader stops the game when a jar's game range is not met: after each move of the
      // version only the jars that serve it stay, with their list entries; the player's
      // switched-off copy stays too.
      const id = 'cmpmove1';
      const dir = join(inst(id), 'mods');
      await page.evaluate((i) => {
        instances.push({ id: i, name: 'Moving', version: '26.3', loader: 'Fabric', ram: 4, args: '', fav: false, hue: 130,
          pending: [], last: null, created: Date.now(), tags: [], group: 'Tests', mods: [] });
        persist();
        const inner = invoke;
        invoke = async (cmd, args) => {
          if (cmd === 'launch_game') throw new Error('no game in this test');
          return inner(cmd, args);
        };
      }, id);
      const playAt = (version, loader) => page.evaluate(([i, v, l]) => {
        Object.assign(byId(i), { version: v, loader: l });
        return startGame(byId(i));
      }, [id, version, loader]);
      const entries = (i) => page.evaluate((x) => byId(x).mods.map((m) => m.file + (m.disabled ? '!' : '')).sort(), i);
      const stored = (i) => page.evaluate((x) => JSON.parse(localStorage.getItem('qm.instances2')).find((r) => r.id === x).mods
        .map((m) => m.file).sort(), i);
      const files = (d) => (existsSync(d) ? readdirSync(d).sort() : []);
      const steps = [
        ['26.3', 'Fabric', ['quillmora-master.jar']],
        ['1.21.4', 'Fabric', ['quillmora-badge.jar', 'quillmora-master-121.jar']],
        ['1.20.6', 'Fabric', ['quillmora-badge.jar']],
        ['1.20.6', 'Forge', []],
      ];
      for (const [version, loader, want] of steps) {
        await playAt(version, loader);
        assert.deepEqual(files(dir), want, 'files at ' + version + ' ' + loader);
        assert.deepEqual(await entries(id), want, 'entries at ' + version + ' ' + loader);
        if (version === '1.21.4') {
          assert.match(jarText(join(dir, 'quillmora-badge.jar'), 'META-INF/MANIFEST.MF'), /Quillmora-Build: mid/);
          assert.equal(JSON.parse(jarText(join(dir, 'quillmora-master-121.jar'), 'fabric.mod.json')).depends.minecraft, '>=1.21 <=1.21.5');
        }
      }
      // The player switches the badge off in the Mods tab; on 26.3 and then Forge the client goes,
      // the switched-off badge and its entry stay.
      await playAt('1.20.6', 'Fabric');
      renameSync(join(dir, 'quillmora-badge.jar'), join(dir, 'quillmora-badge.jar.disabled'));
      await page.evaluate((i) => Object.assign(byId(i).mods.find((m) => m.file === 'quillmora-badge.jar'),
        { file: 'quillmora-badge.jar.disabled', disabled: true }), id);
      await playAt('26.3', 'Fabric');
      assert.deepEqual(files(dir), ['quillmora-badge.jar.disabled', 'quillmora-master.jar']);
      await playAt('26.3', 'Forge');
      assert.deepEqual(files(dir), ['quillmora-badge.jar.disabled']);
      assert.deepEqual(await entries(id), ['quillmora-badge.jar.disabled!']);

      // The built-in Master instance moved to 1.21.4 gets no master client there.
      const master = await page.evaluate(() => {
        const m = instances.find((r) => r.official === 'master');
        m.version = '1.21.4';
        return m.id;
      });
      await page.evaluate((i) => startGame(byId(i)), master);
      assert.equal(existsSync(join(inst(master), 'mods', 'quillmora-master.jar')), false);
      assert.ok(!(await entries(master)).includes('quillmora-master.jar'));

      // The pass over all instances does the same.
      await page.evaluate((i) => Object.assign(byId(i), { version: '26.3', loader: 'Fabric' }), id);
      await page.evaluate(() => qmInstallAll());
      assert.deepEqual(files(dir), ['quillmora-badge.jar.disabled', 'quillmora-master.jar']);
      await page.evaluate((i) => Object.assign(byId(i), { version: '1.21.10' }), id);
      await page.evaluate(() => qmInstallAll());
      assert.deepEqual(files(dir), ['quillmora-badge.jar.disabled']);
      assert.deepEqual(await stored(id), ['quillmora-badge.jar.disabled']);
    });
    await t.test('the 1.21 client the player added stays through moves inside 1.21', async () => {
      // With the client off for all instances (or for this one), the player adds it from the menu;
      // a move to 1.21.7 keeps the choice: Play puts in the 1.21.6-1.21.8 build.
      for (const [id, off] of [['cmpkeep1', 'everywhere'], ['cmpkeep2', 'here']]) {
        const dir = join(inst(id), 'mods');
        await page.evaluate(([i, o]) => {
          instances.push({ id: i, name: i, version: '1.21.4', loader: 'Fabric', ram: 4, args: '', fav: false, hue: 130,
            pending: [], last: null, created: Date.now(), tags: [], group: 'Tests', mods: [], noMaster: o === 'here' });
          S.masterEverywhere = o !== 'everywhere';
          persist();
        }, [id, off]);
        await clearToasts(page);
        await page.evaluate((i) => qmAddQuillmoraMod(byId(i)), id);
        await toasted(page, 'Quillmora Master added: press Right Shift in the game for the menu');
        assert.equal(JSON.parse(jarText(join(dir, 'quillmora-master-121.jar'), 'fabric.mod.json')).depends.minecraft, '>=1.21 <=1.21.5');
        await page.evaluate((i) => {
          byId(i).version = '1.21.7';
          return startGame(byId(i));
        }, id);
        assert.deepEqual(readdirSync(dir).sort(), ['quillmora-badge.jar', 'quillmora-master-121.jar'], id);
        assert.equal(JSON.parse(jarText(join(dir, 'quillmora-master-121.jar'), 'fabric.mod.json')).depends.minecraft,
          '>=1.21.6 <=1.21.8', id);
        const entries = await page.evaluate((i) => byId(i).mods.map((m) => m.file + (m.disabled ? '!' : '')).sort(), id);
        assert.deepEqual(entries, ['quillmora-badge.jar', 'quillmora-master-121.jar'], id);
        // Out of the 1.21 family the client has no build: the jar and its entry go.
        await page.evaluate((i) => {
          byId(i).version = '1.20.1';
          return startGame(byId(i));
        }, id);
        assert.deepEqual(readdirSync(dir).sort(), ['quillmora-badge.jar'], id);
      }
      await page.evaluate(() => {
        S.masterEverywhere = true;
      });
    });

    await t.test('the instance menu removes a client made for another version before it adds', async () => {
      const id = 'cmpmenu1';
      const dir = join(inst(id), 'mods');
      await page.evaluate((i) => {
        instances.push({ id: i, name: i, version: '26.3', loader: 'Fabric', ram: 4, args: '', fav: false, hue: 130,
          pending: [], last: null, created: Date.now(), tags: [], group: 'Tests', mods: [] });
        persist();
      }, id);
      await clearToasts(page);
      await page.evaluate((i) => qmAddQuillmoraMod(byId(i)), id);
      await toasted(page, 'Quillmora Master added: press Right Shift in the game for the menu');
      assert.deepEqual(readdirSync(dir), ['quillmora-master.jar']);
      // Moved to 1.21.4: the 26.3 client goes, so the 1.21 client is added, not "updated".
      await page.evaluate((i) => {
        byId(i).version = '1.21.4';
      }, id);
      await page.evaluate((i) => qmAddQuillmoraMod(byId(i)), id);
      await toasted(page, 'Quillmora Master added: press Right Shift in the game for the menu');
      assert.deepEqual(readdirSync(dir).sort(), ['quillmora-badge.jar', 'quillmora-master-121.jar']);
      assert.deepEqual(await page.evaluate((i) => byId(i).mods.map((m) => m.file).sort(), id),
        ['quillmora-badge.jar', 'quillmora-master-121.jar']);
      const stored = await page.evaluate((i) => JSON.parse(localStorage.getItem('qm.instances2')).find((r) => r.id === i).mods
        .map((m) => m.file).sort(), id);
      assert.deepEqual(stored, ['quillmora-badge.jar', 'quillmora-master-121.jar']);
    });

    await t.test('a linked config folder never stops Play or drops a client; the skipped theme is named', async () => {
      // The player shares one config folder between instances: the theme is not written through
      // the link, the client is, the game starts, and ui.log says why the theme was left out.
      const shared = join(home.dir, 'shared-config');
      mkdirSync(shared, { recursive: true });
      writeFileSync(join(shared, 'quillmoramaster-theme.json'), 'the other instance keeps this');
      const linked = (id) => {
        mkdirSync(inst(id), { recursive: true });
        symlinkSync(shared, join(inst(id), 'config'));
      };
      linked('cmplink1');
      linked('cmplink2');
      await page.evaluate(() => {
        for (const [id, version] of [['cmplink1', '26.3'], ['cmplink2', '1.21.4']]) {
          instances.push({ id, name: id, version, loader: 'Fabric', ram: 4, args: '', fav: false, hue: 130, pending: [],
            last: null, created: Date.now(), tags: [], group: 'Tests', mods: [] });
        }
        persist();
        window.__qmLaunched = [];
        const inner = invoke;
        invoke = async (cmd, args) => {
          if (cmd === 'launch_game') window.__qmLaunched.push(args.params.instanceId);
          return inner(cmd, args);
        };
      });
      await clearToasts(page);
      await page.evaluate(() => startGame(byId('cmplink1')));
      assert.deepEqual(await page.evaluate(() => window.__qmLaunched), ['cmplink1'], 'the start went on to the launch');
      assert.deepEqual(readdirSync(join(inst('cmplink1'), 'mods')), ['quillmora-master.jar']);
      assert.deepEqual(await page.evaluate(() => byId('cmplink1').mods.map((m) => m.file)), ['quillmora-master.jar']);
      const skipped = 'The client\'s theme was not written (the client keeps its default look): The config folder of this instance is a link to another place: Quillmora does not follow it';
      await until(() => app.uiLog().includes('master: ' + skipped), 'the skip in ui.log');

      // The 1.21 client the player added from the menu: the skip is said, and a move to 1.21.7
      // keeps the client and its entry.
      await page.evaluate(() => qmAddQuillmoraMod(byId('cmplink2')));
      await toasted(page, 'Quillmora Master added: press Right Shift in the game for the menu');
      await toasted(page, skipped);
      await page.evaluate(() => {
        byId('cmplink2').version = '1.21.7';
        return startGame(byId('cmplink2'));
      });
      assert.deepEqual(readdirSync(join(inst('cmplink2'), 'mods')).sort(), ['quillmora-badge.jar', 'quillmora-master-121.jar']);
      assert.equal(JSON.parse(jarText(join(inst('cmplink2'), 'mods', 'quillmora-master-121.jar'), 'fabric.mod.json')).depends.minecraft,
        '>=1.21.6 <=1.21.8');
      assert.deepEqual(await page.evaluate(() => byId('cmplink2').mods.map((m) => m.file).sort()),
        ['quillmora-badge.jar', 'quillmora-master-121.jar']);
      assert.ok((await page.evaluate(() => window.__qmLaunched)).includes('cmplink2'));
      assert.deepEqual(readdirSync(shared), ['quillmoramaster-theme.json']);
      assert.equal(readFileSync(join(shared, 'quillmoramaster-theme.json'), 'utf8'), 'the other instance keeps this');
    });

    await t.test('a refit that fails keeps the list entry and says why', async () => {
      const id = 'cmprefit';
      await page.evaluate((i) => {
        instances.push({ id: i, name: i, version: '1.21.4', loader: 'Fabric', ram: 4, args: '', fav: false, hue: 130,
          pending: [], last: null, created: Date.now(), tags: [], group: 'Tests', mods: [] });
        persist();
      }, id);
      await page.evaluate((i) => qmAddQuillmoraMod(byId(i)), id);
      await toasted(page, 'Quillmora Master added: press Right Shift in the game for the menu');
      // The next write of the 1.21 client fails once.
      await page.evaluate(() => {
        const inner = invoke;
        let failed = false;
        invoke = async (cmd, args) => {
          if (cmd === 'install_master_legacy' && !failed) {
            failed = true;
            throw new Error('the disk is full');
          }
          return inner(cmd, args);
        };
      });
      await clearToasts(page);
      await page.evaluate((i) => {
        byId(i).version = '1.21.7';
        return startGame(byId(i));
      }, id);
      const why = 'Could not put the build of quillmora-master-121.jar for Minecraft 1.21.7 in place: the disk is full';
      await toasted(page, why);
      await until(() => app.uiLog().includes('companion mods: ' + why), 'the failure in ui.log');
      assert.deepEqual(await page.evaluate((i) => byId(i).mods.map((m) => m.file).sort(), id),
        ['quillmora-badge.jar', 'quillmora-master-121.jar']);
      // The next start puts the fitting build in.
      await page.evaluate((i) => startGame(byId(i)), id);
      assert.equal(JSON.parse(jarText(join(inst(id), 'mods', 'quillmora-master-121.jar'), 'fabric.mod.json')).depends.minecraft,
        '>=1.21.6 <=1.21.8');
    });

    await t.test('the instance menu names the action as the prune leaves the instance', async () => {
      // Only a 26.3 client in an instance moved to 1.21.4 (or to Forge): the prune takes it, so
      // the menu offers to add, and the action's own toast says the same.
      const id = 'cmplabel';
      await page.evaluate((i) => {
        instances.push({ id: i, name: i, version: '26.3', loader: 'Fabric', ram: 4, args: '', fav: false, hue: 130,
          pending: [], last: null, created: Date.now(), tags: [], group: 'Tests', mods: [] });
        persist();
      }, id);
      await page.evaluate((i) => qmAddQuillmoraMod(byId(i)), id);
      await toasted(page, 'Quillmora Master added: press Right Shift in the game for the menu');
      const label = (version, loader = 'Fabric') => page.evaluate(([i, v, l]) => {
        Object.assign(byId(i), { version: v, loader: l });
        return qmCompanionMenuItems(byId(i))[0][0];
      }, [id, version, loader]);
      assert.equal(await label('26.3'), 'Update Quillmora client...');
      assert.equal(await label('26.4'), 'Update Quillmora client...');
      assert.equal(await label('1.21.4'), 'Add Quillmora client...');
      assert.equal(await label('1.20.1'), 'Add Quillmora mod...');
      assert.equal(await label('26.3', 'Forge'), 'Add Quillmora client...');
      await label('1.21.4');
      await page.evaluate((i) => qmAddQuillmoraMod(byId(i)), id);
      await toasted(page, 'Quillmora Master added: press Right Shift in the game for the menu');
      // Now the 1.21 client is there: an update.
      assert.equal(await label('1.21.4'), 'Update Quillmora client...');
    });

    await t.test('the master client serves 26.3 and later alike', async () => {
      const id = 'cmp26400';
      const dir = join(inst(id), 'mods');
      await page.evaluate((i) => {
        instances.push({ id: i, name: i, version: '26.4', loader: 'Fabric', ram: 4, args: '', fav: false, hue: 130,
          pending: [], last: null, created: Date.now(), tags: [], group: 'Tests', mods: [] });
        persist();
      }, id);
      mkdirSync(dir, { recursive: true });
      writeFileSync(join(dir, 'quillmora-master.jar'), 'an older client');
      const statuses = await page.evaluate(async () => Object.fromEntries((await qmInstallAll()).rows.map((r) => [r.inst.id, r.status])));
      assert.equal(statuses[id], 'Quillmora Master is in (it includes the logo)');
      assert.equal(JSON.parse(jarText(join(dir, 'quillmora-master.jar'), 'fabric.mod.json')).id, 'quillmoramaster');
      assert.deepEqual(await page.evaluate((i) => [qmWantsMaster(byId(i)), qmCompanionMenuItems(byId(i))[0][0]], id),
        [true, 'Update Quillmora client...']);
    });

    await t.test('an instance that opted out gets no companion mod at Play or in the pass', async () => {
      const recs = [['cmpnob01', '1.20.1', { noBadge: true }], ['cmpnom01', '26.3', { noMaster: true }],
        ['cmpnom02', '1.21.4', { noMaster: true }], ['cmpoptin', '1.20.1', { noBadge: false, noMaster: false }]];
      await page.evaluate((rs) => {
        for (const [id, version, extra] of rs) {
          instances.push({ id, name: id, version, loader: 'Fabric', ram: 4, args: '', fav: false, hue: 130, pending: [],
            last: null, created: Date.now(), tags: [], group: 'Tests', mods: [], ...extra });
        }
        persist();
      }, recs);
      const files = (id) => (existsSync(join(inst(id), 'mods')) ? readdirSync(join(inst(id), 'mods')).sort() : []);
      const statuses = await page.evaluate(async () => Object.fromEntries((await qmInstallAll()).rows.map((r) => [r.inst.id, r.status])));
      assert.equal(statuses.cmpnob01, 'The mod is switched off in this instance');
      assert.equal(statuses.cmpnom01, 'The mod is switched off in this instance');
      assert.equal(statuses.cmpnom02, 'Quillmora Badge is in');
      assert.equal(statuses.cmpoptin, 'Quillmora Badge is in');
      assert.deepEqual(files('cmpnob01'), []);
      assert.deepEqual(files('cmpnom01'), []);
      // At Play: the badge only where it was not refused, no client where the client was.
      for (const id of ['cmpnob01', 'cmpnom01', 'cmpnom02']) await page.evaluate((i) => startGame(byId(i)), id);
      assert.deepEqual(files('cmpnob01'), []);
      assert.deepEqual(files('cmpnom01'), []);
      assert.deepEqual(files('cmpnom02'), ['quillmora-badge.jar']);
      const entries = await page.evaluate(() => ['cmpnob01', 'cmpnom01', 'cmpnom02'].map((i) => byId(i).mods.map((m) => m.file)));
      assert.deepEqual(entries, [[], [], ['quillmora-badge.jar']]);
      // The choice functions themselves.
      assert.deepEqual(await page.evaluate(() => [qmBadgeVariant(byId('cmpnob01')), qmBadgeVariant(byId('cmpoptin')),
        qmWantsMaster(byId('cmpnom01')), qmWantsMaster({ ...byId('cmpnom01'), noMaster: false })]), [null, 'mid', false, true]);
    });

    await t.test('switching a logo mod off adds nothing and says only that; switching it on adds it and says where', async () => {
      const since = await noteMark(page);
      const passes = await page.evaluate(async () => {
        const real = window.qmInstallAll;
        let n = 0;
        window.qmInstallAll = () => {
          n++;
          return real();
        };
        const toggle = (key) => window.__palExtra().find((e) => e.label === 'Toggle: ' + key).run();
        const out = [];
        try {
          for (const key of ['Add Quillmora Badge to my Fabric instances', 'Add the Quillmora client to all my Fabric instances (26.3 and 1.21.x)']) {
            toggle(key); // off
            out.push(n);
          }
          toggle('Add Quillmora Badge to my Fabric instances'); // on again
          out.push(n);
          toggle('Add the Quillmora client to all my Fabric instances (26.3 and 1.21.x)');
          out.push(n);
        } finally {
          window.qmInstallAll = real;
        }
        return out;
      });
      assert.deepEqual(passes, [0, 0, 1, 2]);
      await notified(page, since, (m) => /^Added to \d+ instances?$/.test(m), 'the message of the switch turned on');
      const said = await page.evaluate((t) => store.get('qm.toasts', []).filter((h) => h.t >= t).map((h) => h.msg).reverse(), since);
      assert.deepEqual(said.filter((m) => !/^Added to/.test(m)).slice(0, 2),
        ['Add Quillmora Badge to my Fabric instances: off', 'Add the Quillmora client to all my Fabric instances (26.3 and 1.21.x): off']);
      assert.ok(said.indexOf('Add Quillmora Badge to my Fabric instances: on') < said.findIndex((m) => /^Added to/.test(m)), said.join(' | '));
    });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
