// Import from other launchers, from the official .minecraft folder and from share codes, through
// the real backend: fixture folders of several launchers laid out as each keeps them (under the
// home's APPDATA and USERPROFILE), a fake Modrinth that recognises some of the copied files.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, realpathSync, renameSync, rmSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { noteMark, notified, openApp, until } from './app.mjs';
import { startFakeModrinth } from './fake-modrinth.mjs';
import { buildDir, startMirror } from './support.mjs';

const put = (file, data) => {
  mkdirSync(join(file, '..'), { recursive: true });
  writeFileSync(file, data);
};
const shot = async (page, name) => {
  const dir = join(buildDir, 'screenshots');
  mkdirSync(dir, { recursive: true });
  await page.screenshot({ path: join(dir, name + '.png') });
};
const ls = (dir) => (existsSync(dir) ? readdirSync(dir).sort() : []);
const b64 = (obj) => Buffer.from(typeof obj === 'string' ? obj : JSON.stringify(obj), 'utf8').toString('base64');

// The launchers' folders: Prism (a Fabric pack with settings, worlds and Java arguments),
// CurseForge (Forge, known version), ATLauncher (twelve worlds), GDLauncher (version and loader
// unknown, mods that Modrinth knows), a bare Modrinth App profile, and the official folder
// with Lunar Client's folder beside it.
function makeLaunchers(home, mr) {
  const roaming = home.env.APPDATA;
  const profile = home.env.USERPROFILE;
  const paths = {};

  const prism = join(roaming, 'PrismLauncher', 'instances', 'sky');
  put(join(prism, 'instance.cfg'), 'InstanceType=OneSix\nname=Sky <b>Pack</b>\nMaxMemAlloc=6144\nOverrideJavaArgs=true\n' +
    'JvmArgs=-Xms2G -Xmx6G -XX:+UseG1GC\ntotalTimePlayed=3600\n');
  put(join(prism, 'mmc-pack.json'), JSON.stringify({ components: [{ uid: 'net.minecraft', version: '1.21.1' },
    { uid: 'net.fabricmc.fabric-loader', version: '0.16.5' }] }));
  const game = join(prism, 'minecraft');
  put(join(game, 'mods', 'sodium-0.6.0.jar'), mr.file('sodium-0.6.0.jar'));
  put(join(game, 'mods', 'homemade.jar'), 'not on modrinth');
  put(join(game, 'mods', 'notes.txt'), 'not a mod');
  put(join(game, 'config', 'sodium-options.json'), '{"quality":{}}');
  put(join(game, 'resourcepacks', 'fresh-pack-3.0.zip'), mr.file('fresh-pack-3.0.zip'));
  put(join(game, 'saves', 'World A', 'level.dat'), 'world a');
  put(join(game, 'options.txt'), 'fov:90\n');
  put(join(game, 'servers.dat'), 'servers');
  put(join(game, 'screenshots', 'shot.png'), 'png');
  paths.prism = game;

  const cf = join(profile, 'curseforge', 'minecraft', 'Instances', 'ATM');
  put(join(cf, 'minecraftinstance.json'), JSON.stringify({ name: 'All the Mods', allocatedMemory: 8192,
    baseModLoader: { name: 'forge-47.2.0', minecraftVersion: '1.20.1' } }));
  put(join(cf, 'options.txt'), 'fov:70\n');
  paths.cf = cf;

  const at = join(roaming, 'ATLauncher', 'instances', 'Worlds');
  put(join(at, 'instance.json'), JSON.stringify({ id: '1.21.1', launcher: { name: 'World Hoarder', maximumMemory: 3072 } }));
  put(join(at, 'options.txt'), 'fov:80\n');
  for (let i = 1; i <= 12; i++) {
    const w = join(at, 'saves', 'World ' + String(i).padStart(2, '0'));
    put(join(w, 'level.dat'), 'x'.repeat(1000 * i));
    const t = new Date(Date.UTC(2026, 0, i));
    utimesSync(w, t, t);
  }
  paths.at = at;

  const gd = join(roaming, 'gdlauncher_carbon', 'data', 'instances', 'Mystery', 'instance');
  put(join(gd, 'mods', 'lithium-0.13.0.jar'), mr.file('lithium-0.13.0.jar'));
  put(join(gd, 'mods', 'ferrite-core-7.0.0.jar'), mr.file('ferrite-core-7.0.0.jar'));
  paths.gd = gd;

  mkdirSync(join(roaming, 'ModrinthApp', 'profiles', 'Bare Profile'), { recursive: true });

  const mc = join(roaming, '.minecraft');
  put(join(mc, 'versions', '1.21.1', '1.21.1.json'), '{}');
  put(join(mc, 'versions', 'fabric-loader-0.16.5-1.21.1', 'fabric-loader-0.16.5-1.21.1.json'), '{}');
  put(join(mc, 'mods', 'sodium-0.6.0.jar'), mr.file('sodium-0.6.0.jar'));
  put(join(mc, 'saves', 'Survival', 'level.dat'), 'survival');
  put(join(mc, 'options.txt'), 'fov:100\n');
  put(join(mc, 'optionsof.txt'), 'ofFog:true\n');
  put(join(mc, 'servers.dat'), 'servers');
  mkdirSync(join(profile, '.lunarclient'), { recursive: true });
  paths.mc = mc;
  return paths;
}

async function openImportApp() {
  const mr = await startFakeModrinth();
  let paths;
  const app = await openApp({
    prepare: (home) => {
      const file = home.env.QM_ENDPOINTS;
      const current = JSON.parse(readFileSync(file, 'utf8'));
      writeFileSync(file, JSON.stringify({ ...current, modrinthApi: mr.api, modrinthCdn: mr.cdn, modrinthSite: 'http://127.0.0.1:1' }));
      paths = makeLaunchers(home, mr);
    },
  });
  const { page } = app;
  await until(() => page.evaluate(() => window.qmStartSyncDone === true), 'the start-up folder sync', 30_000);
  let since = await noteMark(page);
  return {
    app, mr, paths, page, home: app.home,
    // Messages are read from the notification list, which keeps them after their pop-up fades.
    toasted: (pred, what) => notified(page, since, pred, what),
    // Later waits look only at messages noted from now on.
    clearToasts: async () => {
      since = await noteMark(page);
    },
    // Every test starts on the Instances page with no dialog or question open, whatever the one
    // before it left behind.
    async reset() {
      await page.evaluate(() => {
        const modal = $('#confirmModal');
        if (modal && !modal.hidden && modal.qmCancel) modal.qmCancel();
        if ($('#sheet')) $('#sheet').hidden = true;
        go('instances');
      });
      since = await noteMark(page);
    },
    sheetTitle: () => page.evaluate(() => ($('#sheet') && !$('#sheet').hidden ? $('#sheet .sheet-title').textContent : null)),
    records: () => page.evaluate(() => JSON.parse(JSON.stringify(instances))),
    instDir: (id, ...sub) => join(app.home.data, 'instances', id, ...sub),
    async close() {
      await app.close();
      await mr.close();
    },
  };
}

// Opens the dialog from the Instances page and waits for the scan's cards.
async function openDialog(t) {
  await t.page.evaluate(() => {
    if ($('#sheet')) $('#sheet').hidden = true;
    go('instances');
  });
  await t.page.click('#importLaunchers');
  await until(async () => (await t.sheetTitle()) === 'Import from other launchers', 'the import dialog');
  await until(() => t.page.evaluate(() => $$('#sheet .qi-card').length > 0), 'the launcher cards');
}
const cardOf = (name) => `#sheet .qi-card:has(.qi-name:text-is(${JSON.stringify(name)}))`;

test('import from other launchers and the official folder', { timeout: 300_000 }, async (tt) => {
  const t = await openImportApp();
  const { page } = t;
  tt.beforeEach(() => t.reset());
  try {
    await tt.test('the dialog lists every launcher with its instances', async () => {
      await openDialog(t);
      const heads = await page.$$eval('#sheet .qi-head', (els) => els.map((e) => e.textContent));
      assert.deepEqual(heads, ['Prism Launcher (1)', 'CurseForge (1)', 'ATLauncher (1)', 'Modrinth App (1)', 'GDLauncher (1)',
        'Lunar Client (1)']);
      const cards = await page.$$eval('#sheet .qi-card', (els) => els.map((e) => ({
        name: e.querySelector('.qi-name').textContent, path: e.querySelector('.qi-name').title,
        line: e.querySelector('.qi-line').textContent,
        selects: [...e.querySelectorAll('select')].map((s) => !s.hidden),
      })));
      // A name with markup stays text.
      assert.equal(cards[0].name, 'Sky <b>Pack</b>');
      assert.equal(await page.$$eval('#sheet .qi-name b', (els) => els.length), 0);
      assert.equal(cards[0].path, t.paths.prism);
      assert.equal(cards[0].line, 'Fabric 1.21.1 · 2 mods · 1 worlds · 1 resource packs · 6 GB');
      assert.deepEqual(cards[0].selects, [false, false]);
      assert.equal(cards[1].line, 'Forge 1.20.1 · 0 mods · 0 worlds · 0 resource packs · 8 GB');
      assert.equal(cards[4].name, 'Mystery');
      assert.equal(cards[4].line, 'Version and loader: detected from your mods · 2 mods · 0 worlds · 0 resource packs');
      assert.deepEqual(cards[4].selects, [true, true]);
      assert.equal(cards[5].path, t.paths.mc);
      // Sizes reach the chips; screenshots start off, worlds on.
      await until(() => page.$eval(cardOf('Sky <b>Pack</b>') + ' [data-part="mods"]', (c) => /\(\d+ MB\)$/.test(c.textContent)),
        'sizes on the chips');
      const on = await page.$$eval(cardOf('Sky <b>Pack</b>') + ' .chip.on', (els) => els.map((e) => e.dataset.part));
      assert.deepEqual(on, ['mods', 'config', 'moddata', 'saves', 'resourcepacks', 'shaderpacks', 'options', 'servers']);
      await shot(page, 'import-dialog');
    });

    let prismId;
    await tt.test('a Prism instance becomes a new instance with its files and recognised mods', async () => {
      await openDialog(t);
      const before = (await t.records()).length;
      await page.click(cardOf('Sky <b>Pack</b>') + ' .qi-import');
      await until(async () => (await t.sheetTitle()) === 'Import finished', 'the summary');
      const paras = await page.$$eval('#sheet .qi-summary p', (els) => els.map((e) => e.textContent));
      assert.equal(paras[0], '"Sky bPackb" is ready: Fabric 1.21.1, 6 GB.');
      assert.equal(paras[1], '2 of 3 mods and packs were recognized on Modrinth (they show up in Installed and can be updated). ' +
        '1 are kept as local files.');
      assert.match(paras[2], /^Copied \d+ folders and files\. .* Your original Prism Launcher files were not changed\.$/);
      await shot(page, 'import-finished');
      const recs = await t.records();
      assert.equal(recs.length, before + 1);
      const r = recs[recs.length - 1];
      prismId = r.id;
      assert.equal(r.name, 'Sky bPackb');
      assert.equal(r.version, '1.21.1');
      assert.equal(r.loader, 'Fabric');
      assert.equal(r.ram, 6);
      assert.equal(r.args, '-XX:+UseG1GC');
      assert.equal(r.playtime, 3600);
      assert.equal(r.group, 'Imported');
      assert.equal(r.importedFrom, t.paths.prism);
      assert.equal(r.importedProfile, 'Sky <b>Pack</b>');
      const sodium = r.mods.find((m) => m.file === 'sodium-0.6.0.jar');
      assert.equal(sodium.slug, 'sodium');
      assert.equal(sodium.version, '0.6.0');
      assert.match(sodium.url, /sodium-0\.6\.0\.jar$/);
      assert.deepEqual(r.mods.find((m) => m.file === 'homemade.jar'),
        { project: 'local:homemade.jar', slug: 'homemade.jar', title: 'homemade', icon: '', file: 'homemade.jar', version: '', vid: '',
          type: 'mod', disabled: false });
      assert.equal(r.mods.find((m) => m.file === 'fresh-pack-3.0.zip').type, 'resourcepack');
      assert.equal(r.mods.length, 3);
      // The files are on disk; the screenshots chip was off.
      assert.deepEqual(ls(t.instDir(r.id, 'mods')), ['homemade.jar', 'notes.txt', 'sodium-0.6.0.jar']);
      assert.deepEqual(ls(t.instDir(r.id, 'config')), ['sodium-options.json']);
      assert.equal(readFileSync(t.instDir(r.id, 'saves', 'World A', 'level.dat'), 'utf8'), 'world a');
      assert.equal(readFileSync(t.instDir(r.id, 'options.txt'), 'utf8'), 'fov:90\n');
      assert.ok(existsSync(t.instDir(r.id, 'servers.dat')));
      assert.ok(!existsSync(t.instDir(r.id, 'screenshots')));
      // The lookup by hashes is a JSON POST.
      const post = t.mr.requests.find((q) => q.path === '/v2/version_files' && q.method === 'POST');
      assert.equal(post.contentType, 'application/json');
      // "Open the instance" shows its page; the Instances list has it.
      await page.click('#sheet .actions .btn.primary');
      await until(() => page.evaluate(() => $('#page-detail').classList.contains('active')), 'the instance page');
      await page.evaluate(() => go('instances'));
      await until(() => page.evaluate((id) => !!$(`#instGrid [data-id="${id}"]`) ||
        $$('#instGrid .inst').some((e) => e.textContent.includes('Sky bPackb')), r.id), 'the card in the Instances list');
      await shot(page, 'import-instances');
    });

    await tt.test('importing the same instance again asks first', async () => {
      await openDialog(t);
      const before = (await t.records()).length;
      await page.click(cardOf('Sky <b>Pack</b>') + ' .qi-import');
      await until(() => page.evaluate(() => !$('#confirmModal').hidden), 'the question');
      assert.equal(await page.textContent('#confirmTitle'), 'Import again?');
      assert.equal(await page.textContent('#confirmText'), '"Sky <b>Pack</b>" was already imported once. Importing again creates another copy.');
      await page.click('#confirmNo');
      await until(() => page.$eval(cardOf('Sky <b>Pack</b>') + ' .qi-import', (b) => b.textContent === 'Import' && !b.disabled),
        'the button back');
      assert.equal((await t.records()).length, before);
    });

    await tt.test('twelve worlds: the picker first, then no world at all', async () => {
      await openDialog(t);
      const card = cardOf('World Hoarder');
      assert.equal(await page.$eval(card + ' [data-part="saves"]', (c) => c.classList.contains('on')), false);
      await t.clearToasts();
      await page.click(card + ' [data-part="saves"]');
      await page.click(card + ' .qi-import');
      await t.toasted((x) => x === 'This folder has many worlds. Choose which ones to copy first', 'many worlds');
      await until(() => page.$$eval(card + ' .qi-world input', (els) => els.length === 12), 'the world picker');
      const ticked = await page.$$eval(card + ' .qi-world', (els) => els.filter((e) => e.querySelector('input').checked)
        .map((e) => e.textContent.trim().split('  ')[0]));
      assert.deepEqual(ticked, ['World 12', 'World 11', 'World 10', 'World 09', 'World 08']);
      assert.match(await page.textContent(card + ' .qi-wsum'), /^5 of 12 worlds · 1 MB$/);
      await shot(page, 'import-dialog-worlds');
      await page.click(card + ' .qi-wbar .btn:text-is("None")');
      assert.match(await page.textContent(card + ' .qi-wsum'), /^0 of 12 worlds/);
      await page.click(card + ' .qi-import');
      await until(async () => (await t.sheetTitle()) === 'Import finished', 'the summary');
      const r = (await t.records()).at(-1);
      assert.equal(r.name, 'World Hoarder');
      assert.equal(r.ram, 3);
      assert.equal(r.args, '');
      assert.ok(!existsSync(t.instDir(r.id, 'saves')) || ls(t.instDir(r.id, 'saves')).length === 0);
      assert.equal(readFileSync(t.instDir(r.id, 'options.txt'), 'utf8'), 'fov:80\n');
    });

    await tt.test('version and loader unknown: detected from the mods', async () => {
      await openDialog(t);
      await page.click(cardOf('Mystery') + ' .qi-import');
      await until(async () => (await t.sheetTitle()) === 'Import finished', 'the summary');
      const first = await page.textContent('#sheet .qi-summary p');
      assert.equal(first, '"Mystery" is ready: Fabric 1.21.1 (detected from your mods), 4 GB.');
      const r = (await t.records()).at(-1);
      assert.equal(r.loader, 'Fabric');
      assert.equal(r.version, '1.21.1');
      assert.deepEqual(r.mods.map((m) => m.slug).sort(), ['ferrite-core', 'lithium']);
      await page.click('#sheet .actions .btn:text-is("Close")');
    });

    await tt.test('votes tied between two game versions: the newer one wins', async () => {
      // Lithium 0.13.0 is made for 1.21.1 and 1.21.4 alike: one vote each.
      put(join(t.home.env.APPDATA, 'gdlauncher_carbon', 'data', 'instances', 'Tied', 'instance', 'mods', 'lithium-0.13.0.jar'),
        t.mr.file('lithium-0.13.0.jar'));
      await openDialog(t);
      await page.click(cardOf('Tied') + ' .qi-import');
      await until(async () => (await t.sheetTitle()) === 'Import finished', 'the summary');
      assert.equal(await page.textContent('#sheet .qi-summary p'), '"Tied" is ready: Fabric 1.21.4 (detected from your mods), 4 GB.');
      const r = (await t.records()).at(-1);
      assert.deepEqual([r.name, r.version, r.loader], ['Tied', '1.21.4', 'Fabric']);
      await page.click('#sheet .actions .btn:text-is("Close")');
    });

    await tt.test('a source that vanished: the error shows and no record is left', async () => {
      await openDialog(t);
      const before = await t.records();
      rmSync(t.paths.cf, { recursive: true, force: true });
      await t.clearToasts();
      await page.click(cardOf('All the Mods') + ' .qi-import');
      // The status line shows progress while the import works; once it has ended the button
      // offers "Import" again and the line holds the error.
      const msg = await until(() => page.$eval(cardOf('All the Mods'), (card) => {
        const b = card.querySelector('.qi-import');
        return b.textContent === 'Import' && !b.disabled && card.querySelector('.qi-status').textContent;
      }), 'the error line');
      assert.notEqual(msg, 'Done.');
      await t.toasted((x) => x === msg, 'the error');
      const after = await t.records();
      assert.deepEqual(after.map((r) => r.id), before.map((r) => r.id));
    });

    await tt.test('the official .minecraft folder becomes an instance', async () => {
      await page.click('#importMc');
      await until(() => page.evaluate(() => !$('#confirmModal').hidden), 'the question');
      assert.equal(await page.textContent('#confirmTitle'), 'Import from the official launcher?');
      assert.equal(await page.textContent('#confirmText'), 'A new Fabric 1.21.1 instance is created with a copy of: 1 mods, 1 worlds, ' +
        'your game options, your server list. Your original .minecraft folder is not changed. Mods are copied as files (they are not ' +
        'listed in "Installed" until you reinstall them from Modrinth).');
      await t.clearToasts();
      await page.click('#confirmOk');
      await t.toasted((x) => x === 'Imported Minecraft import (5 folders and files)', 'the official import');
      const r = (await t.records()).at(-1);
      assert.equal(r.name, 'Minecraft import');
      assert.equal(r.loader, 'Fabric');
      assert.deepEqual(ls(t.instDir(r.id)), ['mods', 'options.txt', 'optionsof.txt', 'saves', 'servers.dat']);
      assert.equal(readFileSync(t.instDir(r.id, 'saves', 'Survival', 'level.dat'), 'utf8'), 'survival');
    });

    await tt.test('the official import reads the player\'s links through and names what it left out', async () => {
      // "saves" moved to another drive and linked back, a world name the world commands refuse,
      // and a jar link that leads nowhere.
      const away = join(t.home.dir, 'other-drive', 'saves');
      mkdirSync(join(t.home.dir, 'other-drive'), { recursive: true });
      renameSync(join(t.paths.mc, 'saves'), away);
      mkdirSync(join(away, 'bad\u0001name'));
      symlinkSync(away, join(t.paths.mc, 'saves'));
      symlinkSync(join(t.home.dir, 'nowhere.jar'), join(t.paths.mc, 'mods', 'gone.jar'));
      try {
        await page.click('#importMc');
        await until(() => page.evaluate(() => !$('#confirmModal').hidden), 'the question');
        await t.clearToasts();
        await page.click('#confirmOk');
        await t.toasted((x) => x === 'Imported Minecraft import 2 (5 folders and files). Left out 1 entry that is no plain file of ' +
          'the launcher\'s folders (a link to another place, a pipe or a device): mods/gone.jar. Left out 1 world whose names ' +
          'Quillmora cannot use (a control character, a character the system refuses, or a name that leads out of the folder): ' +
          'saves/bad\ufffdname', 'the official import');
        const r = (await t.records()).at(-1);
        assert.equal(r.name, 'Minecraft import 2');
        assert.deepEqual(ls(t.instDir(r.id, 'saves')), ['Survival']);
        assert.equal(readFileSync(t.instDir(r.id, 'saves', 'Survival', 'level.dat'), 'utf8'), 'survival');
        assert.deepEqual(ls(t.instDir(r.id, 'mods')), ['sodium-0.6.0.jar']);
      } finally {
        rmSync(join(t.paths.mc, 'saves'));
        rmSync(join(t.paths.mc, 'mods', 'gone.jar'));
        rmSync(join(away, 'bad\u0001name'), { recursive: true });
        renameSync(away, join(t.paths.mc, 'saves'));
      }
    });

    await tt.test('an official import whose copy fails leaves no record and no folder', async () => {
      // A folder nested so deep that its copy under the (longer) instance path exceeds the
      // system's path limit: the copy fails part-way.
      let deep = join(t.paths.mc, 'mods');
      while (deep.length < 3800) deep = join(deep, 'd'.repeat(200));
      deep = join(deep, 'e'.repeat(Math.min(250, 4090 - deep.length - 1)));
      mkdirSync(deep, { recursive: true });
      const before = await t.records();
      const folders = ls(join(t.home.data, 'instances'));
      await page.click('#importMc');
      await until(() => page.evaluate(() => !$('#confirmModal').hidden), 'the question');
      await t.clearToasts();
      await page.click('#confirmOk');
      // The import's own answer: an achievement the earlier imports earned can be noted meanwhile.
      const error = await t.toasted((x) => x !== 'Copying files...' && !x.startsWith('Achievement unlocked: '), 'the error');
      assert.ok(!error.startsWith('Imported'), error);
      assert.deepEqual((await t.records()).map((x) => x.id), before.map((x) => x.id));
      assert.deepEqual(ls(join(t.home.data, 'instances')), folders);
      rmSync(join(t.paths.mc, 'mods', 'd'.repeat(200)), { recursive: true, force: true });
    });

    await tt.test('the palette offers the import once', async () => {
      const labels = await page.evaluate(() => window.__palExtra().map((x) => x.label));
      assert.equal(labels.filter((l) => l === 'Import instances from other launchers').length, 1);
      assert.ok(!labels.includes('Import from the official Minecraft launcher'));
    });

    await tt.test('at the smallest window the sheet body is the one scrolling part', async () => {
      for (let i = 1; i <= 12; i++) {
        const x = join(t.home.env.APPDATA, 'PrismLauncher', 'instances', 'more' + i);
        put(join(x, 'instance.cfg'), 'name=More Pack ' + i + '\n');
        mkdirSync(join(x, 'minecraft'), { recursive: true });
      }
      for (const [width, height] of [[960, 620], [900, 600]]) {
        await page.setViewportSize({ width, height });
        await openDialog(t);
        const facts = await page.evaluate(() => {
          const scrolls = (e) => e.scrollHeight > e.clientHeight + 1;
          const body = $('#sheet .sheet-body');
          const close = $('#sheet .actions .btn').getBoundingClientRect();
          const card = $('#sheet .qi-card').getBoundingClientRect();
          return {
            cards: $$('#sheet .qi-card').length,
            boxScrolls: scrolls($('#sheet .sheet-box')),
            listScrolls: scrolls($('#sheet .qi-list')),
            shown: body.clientHeight / card.height,
            closeInView: close.top >= 0 && close.bottom <= innerHeight && close.height > 0,
          };
        });
        await shot(page, 'import-dialog-' + width + 'x' + height);
        assert.ok(facts.cards >= 17, facts.cards + ' cards');
        assert.equal(facts.boxScrolls, false);
        assert.equal(facts.listScrolls, false);
        assert.ok(facts.shown >= 2.5, 'only ' + facts.shown.toFixed(1) + ' cards are visible');
        assert.equal(facts.closeInView, true);
      }
      await page.setViewportSize({ width: 1180, height: 730 });
    });
    assert.deepEqual(t.app.errors, []);
  } finally {
    await t.close();
  }
});

test('share codes create an instance; bad ones are refused', { timeout: 120_000 }, async (tt) => {
  const app = await openApp();
  const { page } = app;
  const code = (doc) => 'QM1.' + b64(doc);
  const paste = async (text) => {
    await page.evaluate(() => {
      go('instances');
      $('#importCode').click();
    });
    await page.fill('#importText', text);
    await page.click('#importGo');
  };
  try {
    await tt.test('a valid code with a hostile name', async () => {
      const before = await page.evaluate(() => instances.length);
      const hostile = '<img src=x onerror=__pwned=1>Base';
      const since = await noteMark(page);
      await paste('  ' + code({ n: hostile, v: '1.21.1', l: 'Fabric', r: 64,
        m: ['sodium', 'fabric-api', 'a.b_c-D'] }) + '\n');
      await until(() => page.evaluate(() => $('#importModal').hidden), 'the dialog closed');
      const r = await page.evaluate(() => JSON.parse(JSON.stringify(instances.at(-1))));
      assert.equal(await page.evaluate(() => instances.length), before + 1);
      assert.equal(r.name, hostile.slice(0, 32));
      assert.equal(r.version, '1.21.1');
      assert.equal(r.loader, 'Fabric');
      assert.equal(r.ram, 16);
      assert.equal(r.args, '');
      assert.deepEqual(r.pending, ['sodium', 'fabric-api', 'a.b_c-D']);
      assert.deepEqual(r.mods, []);
      assert.equal(await page.evaluate(() => selectedId), r.id);
      const toastText = await notified(page, since, (x) => x.startsWith('Imported '), 'the import');
      assert.equal(toastText, 'Imported ' + r.name + ' - mods install when you press Play');
      assert.ok(await page.evaluate(() => $('#page-instances').classList.contains('active')));
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.equal(await page.$$eval('#instGrid img[src="x"]', (els) => els.length), 0);
      await shot(page, 'import-share-code');
    });

    await tt.test('memory, name and loader edges', async () => {
      for (const [doc, want] of [
        [{ v: '1.20.1', l: 'Vanilla', r: 1, m: [] }, { name: 'Imported', ram: 2 }],
        [{ n: '', v: '1.20.1', l: 'NeoForge', r: 'lots', m: [] }, { name: 'Imported 2', ram: 4 }],
        [{ n: 'x'.repeat(5000), v: 'a+b_c-1.2', l: 'Quilt', r: -3, m: Array(150).fill('m') }, { name: 'x'.repeat(32), ram: 4 }],
        // Control, line-end and direction characters go, as from every other import.
        [{ n: ' a\u202egpj\u0085\u2028b\u2066.jar\u0007 ', v: '1.20.1', l: 'Fabric', r: 4, m: [] }, { name: 'agpjb.jar', ram: 4 }],
      ]) {
        await paste(code(doc));
        await until(() => page.evaluate(() => $('#importModal').hidden), 'the dialog closed');
        const r = await page.evaluate(() => JSON.parse(JSON.stringify(instances.at(-1))));
        assert.equal(r.name, want.name);
        assert.equal(r.ram, want.ram);
        assert.equal(r.loader, doc.l);
      }
    });

    await tt.test('bad codes show the error and create nothing', async () => {
      const ok = { n: 'x', v: '1.21.1', l: 'Fabric', r: 4, m: [] };
      const bad = [
        'hello',
        'QM1.',
        'QM1.%%%not base64%%%',
        'QM1.' + b64('not json'),
        'QM1.' + Buffer.from([0xff, 0xfe, 0x7b, 0x7d]).toString('base64'),
        code([1, 2]),
        code(null),
        code('text'),
        code({ ...ok, l: 'LiteLoader' }),
        code({ ...ok, l: undefined }),
        code({ ...ok, v: '../1.21' }),
        code({ ...ok, v: 'x'.repeat(25) }),
        code({ ...ok, v: 7 }),
        code({ ...ok, m: 'sodium' }),
        code({ ...ok, m: undefined }),
        code({ ...ok, m: Array(151).fill('m') }),
        code({ ...ok, m: ['..'] }),
        code({ ...ok, m: ['a/b'] }),
        code({ ...ok, m: ['sodium?x=1'] }),
        code({ ...ok, m: ['x'.repeat(65)] }),
        code({ ...ok, m: [''] }),
        code({ ...ok, m: [{}] }),
        'qm1.' + b64(ok),
      ];
      const before = await page.evaluate(() => instances.length);
      for (const text of bad) {
        await paste(text);
        await until(() => page.textContent('#importErr').then((x) => x === 'That is not a valid Quillmora share code'),
          'the error for ' + text.slice(0, 40));
        assert.equal(await page.evaluate(() => $('#importModal').hidden), false, text);
      }
      await shot(page, 'import-share-code-error');
      assert.equal(await page.evaluate(() => instances.length), before);
      await page.click('#importCancel');
    });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});

test('an imported instance plays with the test game', { timeout: 600_000 }, async () => {
  const mirrorDir = join(tmpdir(), 'qm-import-mirror-' + process.pid);
  const mirror = await startMirror(mirrorDir);
  let app;
  try {
    app = await openApp({
      env: { QM_ENDPOINTS: mirror.endpoints },
      prepare: (home) => {
        const inst = join(home.env.APPDATA, 'PolyMC', 'instances', 'quick');
        put(join(inst, 'instance.cfg'), 'name=Quick Vanilla\nMaxMemAlloc=2048\n');
        put(join(inst, 'mmc-pack.json'), JSON.stringify({ components: [{ uid: 'net.minecraft', version: '1.21.4' }] }));
        put(join(inst, '.minecraft', 'options.txt'), 'fov:90\n');
        put(join(inst, '.minecraft', 'saves', 'Home', 'level.dat'), 'home');
      },
    });
    const { page } = app;
    const java = realpathSync(execFileSync('sh', ['-c', 'command -v java']).toString().trim());
    await page.evaluate((j) => {
      S.java = j;
      S.closeOnPlay = false;
      applySettings();
      go('instances');
    }, java);
    await page.click('#importLaunchers');
    await until(() => page.evaluate(() => $$('#sheet .qi-card').length === 1), 'the PolyMC card');
    assert.equal(await page.textContent('#sheet .qi-head'), 'PolyMC (1)');
    await page.click('#sheet .qi-import');
    await until(() => page.evaluate(() => $('#sheet .sheet-title').textContent === 'Import finished'), 'the summary');
    const r = await page.evaluate(() => JSON.parse(JSON.stringify(instances.at(-1))));
    assert.equal(r.name, 'Quick Vanilla');
    assert.equal(r.version, '1.21.4');
    assert.equal(r.loader, 'Vanilla');
    assert.equal(r.ram, 2);
    const dir = join(app.home.data, 'instances', r.id);
    assert.equal(readFileSync(join(dir, 'saves', 'Home', 'level.dat'), 'utf8'), 'home');
    // "Open the instance", then Play from the Play page.
    await page.click('#sheet .actions .btn.primary');
    await page.evaluate(() => go('play'));
    await page.click('#playBtn');
    await until(() => page.evaluate((id) => running.has(id), r.id), 'the game running', 180_000);
    await page.evaluate(() => openConsole(current()));
    await until(async () => (await page.textContent('#conOut')).includes('stdin -1'), 'the game output', 60_000);
    await shot(page, 'import-played');
    await page.click('[data-con="close"]');
    writeFileSync(join(mirrorDir, 'release'), '');
    await until(() => page.evaluate((id) => !running.has(id) && byId(id).launches === 1, r.id), 'a clean end', 60_000);
    // The game ran in the imported folder: the copied options are still there.
    assert.equal(readFileSync(join(dir, 'options.txt'), 'utf8').startsWith('fov:90'), true);
    assert.deepEqual(app.errors, []);
  } finally {
    if (app) await app.close();
    mirror.child.kill();
    rmSync(mirrorDir, { recursive: true, force: true });
  }
});
