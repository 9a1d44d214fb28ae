// Every tool window and dialog at the smallest window (960 x 620) at the interface sizes 100 and
// 200 % (a size of z % leaves 960 / z x 620 / z CSS pixels, the viewport here), in English and in
// Hebrew (right to left), with the offline banner: each control lies inside its box from side to
// side and can be scrolled fully into view. The console opens as it does after a crash: its crash
// help shows whole, and its log keeps room for a few lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp } from './app.mjs';
import { CRASH_MOD, crashHelpFaults, crashLog } from './crash-help.mjs';
import { outOfReach } from './page-layout.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');
const ID = 'reach001';

// The tool windows of the Tools page, opened by their cards' Open buttons.
const TOOL_WINDOWS = `(() => $$('#toolsGrid [data-open]').map((b) => b.dataset.open))()`;

// The other windows the pages open: [name, the open window's selector, how it opens].
const WINDOWS = [
  ['the console after a crash', '#consoleModal', 'openConsole(byId("' + ID + '"))'],
  ['the notepad', '#sheet', 'qmNotepad()'],
  ['the error report', '#sheet', 'navigator.clipboard.writeText = () => Promise.reject(new Error("no")); qmErrorReport()'],
  ...Array.from({ length: 9 }, (_, i) => ['the guide step ' + (i + 1), '#guide', 'qmGuide(); qmGuideShow(' + i + ')']),
  ["What's new", '#whatsNew', 'qmWhatsNew()'],
  ['the palette', '#palette', 'qmPalOpen()'],
  ['the keys window', '#keysModal', 'qmOpenKeys()'],
  ['the welcome sheet', '#sheet', 'qmQuickTips()'],
  ['the confirmation', '#confirmModal', 'confirmBox({ title: "Delete the instance?", text: "Its worlds and mods are removed.", ok: "Delete" })'],
  ['the new instance', '#instModal', 'openInstModal()'],
  ['the instance edit', '#instModal', 'openInstModal(byId("' + ID + '"))'],
  ['the offline account', '#acctModal', '$("#acctModal").hidden = false'],
  ['the Microsoft sign-in', '#msModal', '$("#msModal").hidden = false'],
  ['the notifications', '#sheet', 'qmShowNotifications()'],
  ['the shortcut', '#scModal', 'openShortcutModal(byId("' + ID + '"))'],
  ['the server', '#srvModal', 'qmOpenServerDialog()'],
  ['the log window', '#logModal', 'qmShowLog("latest.log", Array.from({ length: 200 }, (_, i) => "[10:00:00] [main/INFO]: line " + i).join("\\n"))'],
  ['the export', '#sheet', 'qmExportInstance("' + ID + '")'],
  ['tags and extras', '#sheet', 'qmOpenExtras(byId("' + ID + '"))'],
  ['the templates', '#sheet', 'qmTemplates()'],
  ['the launch presets', '#sheet', 'qmManagePresets()'],
  ['the lost instances', '#sheet', 'qmOpenLost()'],
  ['the disk use', '#sheet', 'qmDisk()'],
  ['the import from launchers', '#sheet', 'window.qmImportLaunchers()'],
  ['the instance file', '#sheet', 'window.qmOpenInstancePicker()'],
  ['the mod collections', '#sheet', 'qmCollectionsWindow()'],
  ['the save of a mod collection', '#sheet', 'qmSaveCollection(byId("' + ID + '"))'],
  ['the mod profiles', '#sheet', 'qmModProfiles(byId("' + ID + '"))'],
  ['the version upgrade', '#sheet', 'qmUpgrade(byId("' + ID + '"))'],
  ['the import by code', '#importModal', '$("#importModal").hidden = false'],
  ['the game options', '#sheet', 'qmOptions(byId("' + ID + '"))'],
  ['the pre-flight check', '#sheet', 'qmPreflight(byId("' + ID + '"))'],
  ['the duplicate mods', '#sheet', 'qmDupes({ mods: [{ slug: "sodium", title: "Sodium" }, { slug: "sodium", title: "Sodium" }] })'],
  ['the launcher memory', '#sheet', 'window.qmMeasureMemory()'],
  ['the shortcuts list', '#sheet', 'window.qmShortcuts()'],
  ['the self-test', '#sheet .selftest', 'qmSelfTest()'],
  ['the uninstall', '#uninstallModal', '$("#uninstallModal").hidden = false'],
  ['the instance picker', '#instPicker', 'go("play"); openPicker()'],
  ['the card menu', '#ctx', 'go("instances"); openCtx(byId("' + ID + '"), $("#instGrid .inst-card") || $("#titlebar"))'],
  ['the account menu', '#accMenu', 'go("play"); $("#accountChip").click()'],
  ['the Modrinth project', '#projModal', 'go("mods"); openProject({ project_id: "sparkle", slug: "sparkletrails", project_type: "mod", ' +
    'title: "Sparkle Trails: particles behind every moving entity", author: "AnAuthorWithAVeryLongNameIndeed", downloads: 1234567, ' +
    'description: "Adds trails of particles behind players, mobs and arrows. ".repeat(4), categories: ["decoration", "cursed", "library", "utility"] })'],
  ['the dependencies', '#sheet', 'qmAudit(byId("' + ID + '"))'],
  ['the world rename', '#sheet', 'qmWorldBtn("Rename")'],
  ['the world copy', '#sheet', 'qmWorldBtn("Copy to...")'],
  ['the world delete', '#confirmModal', 'qmWorldBtn("Delete")'],
  ['the rename of an instance', '#sheet', 'qmAskText("Rename Survival with a long name", "", 32, () => true)'],
  ['the tag of many instances', '#sheet', 'qmAskText("Add a tag to 12 instances", "tag", 20, () => true)'],
  ['the comparison', '#sheet', 'qmCompare(byId("' + ID + '"), byId("reach002"))'],
  ['the comparison of mods', '#sheet', 'qmCompareMods(byId("' + ID + '"), byId("reach002"))'],
  ['the log share', '#confirmModal', 'qmAskShare()'],
  ['Add this instance?', '#sheet', 'qmOpenInstanceFile("/home/player/Downloads/Survival with a long name.qminst")'],
  ['the update', '#sheet', 'S.updateRepo = "quillmora/quillmora"; qmCheckUpdates(false)'],
  ['the shortcut created', '#sheet', 'openShortcutModal(byId("' + ID + '")); $("#scModal .btn.primary").click()'],
  ['my team', '#sheet', 'qmNetOpenTeam()'],
  ['the friends', '#sheet', 'qmFriends()'],
  ['the cosmetics', '#sheet', 'qmCosmetics()'],
  ['Discord: how to set up', '#sheet', '__palExtra().find((e) => e.hint === "discord").run()'],
  ['Discord: the test', '#sheet', 'S.discordId = "123456789012345678"; __palExtra().filter((e) => e.hint === "discord")[1].run()'],
  ['the logo in the TAB list', '#sheet', 'qmInstallLogoMods()'],
];

// What the windows above show comes from the backend, Modrinth and the Quillmora network: here
// answers of the longest kind, in the page (a second instance to compare and copy to, mods that
// need others and clash, a world with a long name, friends and capes).
function fakes(id) {
  const long = 'Survival with a long name';
  const mods = Array.from({ length: 14 }, (_, i) => ({ slug: 'mod' + i, project: 'p' + i, vid: 'v' + i, file: 'mod' + i + '.jar',
    title: ['Sodium', 'Lithium', 'Iris Shaders', 'Entity Culling', 'A Mod With A Name Far Longer Than Most'][i % 5] + ' ' + i,
    version: '1.' + i, type: 'mod' }));
  const main = byId(id);
  main.mods = main.mods.concat(mods);
  main.args = '-XX:+UseG1GC -XX:+ParallelRefProcEnabled -XX:MaxGCPauseMillis=200 -XX:+UnlockExperimentalVMOptions';
  instances.push({ id: 'reach002', name: 'Another instance with an even longer name', version: '1.20.1', loader: 'Forge', ram: 8,
    args: '-XX:+UseZGC', hue: 200, mods: mods.slice(4).map((m) => ({ ...m, version: m.version + '.1' })), pending: [], last: null,
    created: Date.now() });
  persist();
  // Accounts enough to fill the account menu, with names of the longest kind.
  for (let i = 0; i < 6; i++) accounts.push({ id: 'acc' + i, type: 'offline', name: 'A_Long_Name_' + i + 'xyz' });
  window.qmWorldBtn = (label) => {
    const row = qmWorldRow(main, { name: 'The world with the longest name anyone ever typed in', size: 123456789, modified: Date.now() / 1000 });
    $$('button', row).find((b) => b.textContent === label).click();
  };
  const fake = {
    read_instance_file: () => ({ files: 4321, size: 987654321, worlds: Array.from({ length: 9 }, (_, i) => 'A world with a long name ' + i),
      manifest: JSON.stringify({ name: long, loader: 'Fabric', version: '1.21.4', ram: 6, mods: mods.slice(0, 5), withFiles: false,
        args: '-Xss4M', javaPath: '/opt/java', preLaunch: 'echo hi', postExit: 'echo bye' }) }),
    fetch_text: () => JSON.stringify({ tag_name: 'v99.1.0', html_url: 'http://127.0.0.1:9/releases',
      body: Array.from({ length: 30 }, (_, i) => '- A change with a long description that runs on and on, number ' + i).join('\n') }),
    create_shortcut: () => ['/home/player/Desktop/' + long + '.desktop'],
    discord_set: () => 'connected to the Discord client of a player with a long name',
  };
  const realInvoke = invoke;
  invoke = (cmd, args) => (fake[cmd] ? Promise.resolve().then(() => fake[cmd](args)) : realInvoke(cmd, args));
  // Modrinth: versions of a project, and mods that need a missing one and clash with another.
  mr = async (path) => {
    const v = (id, i) => ({ id, project_id: 'p' + i, name: 'Sparkle Trails ' + i + '.0.0 for Fabric and Quilt', version_number: i + '.0.0',
      version_type: ['release', 'beta', 'alpha'][i % 3], game_versions: ['1.21.2', '1.21.3', '1.21.4'], loaders: ['fabric', 'quilt'],
      date_published: '2025-01-0' + (i % 9 + 1), files: [{ url: 'http://127.0.0.1:9/a.jar', filename: 'a.jar', primary: true }],
      dependencies: [{ project_id: 'needed' + (i % 3), dependency_type: 'required' }, { project_id: 'p' + ((i + 1) % 14), dependency_type: 'incompatible' }] });
    const one = /^\/version\/v(\d+)$/.exec(path);
    if (one) return v('v' + one[1], Number(one[1]));
    return Array.from({ length: 15 }, (_, i) => v('x' + i, i));
  };
  // The Quillmora network.
  const player = (i, extra) => ({ uuid: 'u' + i, name: ['Steve', 'Alex', 'AVeryLongPlayerName1'][i % 3] + i, ...extra });
  qmNetEnsure = async () => true;
  qmNetCall = async (method, path) => ({
    '/api/team': { team: { name: 'The Longest Team Name', tag: 'LONG', color: '#33aaff', role: 'owner', code: 'AB12CD34',
      members: Array.from({ length: 20 }, (_, i) => player(i, { online: i % 2 === 0, role: i ? 'member' : 'owner' })) } },
    '/api/friends': { incoming: [player(30), player(31)], outgoing: [player(40)],
      friends: Array.from({ length: 12 }, (_, i) => player(i, { online: i % 3 === 0, status: 'Playing ' + long + ' on a server far away', lastSeen: Date.now() - i * 3600e3 })) },
    '/api/cosmetics': { cosmetics: Array.from({ length: 9 }, (_, i) => ({ id: i, type: 'cape', files: ['cape.png'],
      name: 'A cape with a name as long as can be ' + i, rank: i % 2 ? 'Supporter of the longest rank' : '' })) },
  })[path] || {};
}

const closeAll = `(() => {
  for (const m of $$('.modal')) m.hidden = true;
  if ($('#palette') && !$('#palette').hidden) qmPalClose();
  closeConsole();
  $('#ctx').hidden = true;
  if ($('#accMenu')) $('#accMenu').hidden = true;
  if (typeof closePicker === 'function') closePicker();
  $('#toasts').replaceChildren();
})()`;

test('at the smallest window every tool window and dialog keeps each control inside its box and in reach, at 100 and 200 %, in English and Hebrew', { timeout: 600_000 }, async () => {
  const app = await openApp();
  const { page, home } = app;
  try {
    mkdirSync(shots, { recursive: true });
    const logs = join(home.data, 'instances', ID, 'logs');
    mkdirSync(logs, { recursive: true });
    writeFileSync(join(logs, 'launcher.log'), crashLog());
    await page.evaluate(({ id, mod }) => {
      instances.unshift({ id, name: 'Survival with a long name', version: '1.21.4', loader: 'Fabric', ram: 4, args: '', hue: 20,
        mods: [mod],
        pending: [], last: null, created: Date.now() });
      selectedId = id;
      persist();
      render();
      // Waypoints with rows to copy and delete, one with a name of the longest kind.
      store.set('qm.waypoints', [{ id: 'wp000001', n: 'Base under the big mountain', x: -123456, y: 64, z: 987654, d: 'Overworld' },
        { id: 'wp000002', n: 'Village', x: 10, y: 70, z: -20, d: 'Nether' }]);
      // The console's last game crashed.
      store.set('qm.crashed', [id]);
    }, { id: ID, mod: CRASH_MOD });
    await page.evaluate(fakes, ID);
    await page.evaluate('window.qmOutOfReach = ' + outOfReach.toString());
    await page.evaluate('window.qmCrashHelpFaults = ' + crashHelpFaults.toString());
    await page.evaluate(() => window.dispatchEvent(new Event('offline')));
    await page.waitForSelector('#offlineBanner:not([hidden])');
    const tools = await page.evaluate(TOOL_WINDOWS);
    assert.equal(tools.length, await page.evaluate(() => window.qmToolCount));
    const windows = [...tools.map((t) => ['the tool "' + t + '"', '#sheet', 'go("tools"); $$("#toolsGrid [data-open]").find((b) => b.dataset.open === ' + JSON.stringify(t) + ').click()']),
      ...WINDOWS];
    const found = [];
    for (const [lang, zoom] of [['en', 100], ['en', 200], ['he', 100], ['he', 200]]) {
      await page.evaluate((l) => { if (S.lang !== l) { S.lang = l; applySettings(); } }, lang);
      await page.setViewportSize({ width: Math.round((960 * 100) / zoom), height: Math.round((620 * 100) / zoom) });
      for (const [name, sel, open] of windows) {
        await page.evaluate(closeAll);
        await page.evaluate(`(async () => { ${open}; })()`);
        if (!await page.waitForSelector(sel + ':not([hidden])').catch(() => null)) {
          found.push(lang + ' ' + zoom + '% ' + name + ': it did not open');
          continue;
        }
        // (the console shows the crash help once its first read came back)
        // (and the focus, which a dialog takes as it opens)
        if (sel === '#consoleModal') {
          await page.waitForFunction(() => qmCon.lines.length > 100 && !$('#conNotice').hidden && $('.con-suspects') &&
            $('#consoleModal').contains(document.activeElement));
        }
        const lines = await page.evaluate(async (s) => {
          await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
          $('#toasts').replaceChildren();
          // The crash help whole as the console opens.
          const out = s === '#consoleModal' ? window.qmCrashHelpFaults(4) : [];
          // (and nothing in it scrolls sideways: a bar of a few pixels beside the log)
          if (s === '#consoleModal') {
            for (const e of [$('#consoleModal'), ...$$('#consoleModal *')]) {
              if (e.scrollWidth > e.clientWidth && /auto|scroll/.test(getComputedStyle(e).overflowX)) {
                out.push((e.id || e.className) + ' scrolls sideways by ' + (e.scrollWidth - e.clientWidth) + ' px');
              }
            }
          }
          return out.concat(window.qmOutOfReach(s));
        }, sel);
        for (const l of lines) found.push(lang + ' ' + zoom + '% ' + name + ': ' + l);
        if (zoom === 200 && (/Waypoints|Stack|console|picker|menu|Modrinth|friends|Add this|dependencies/.test(name))) {
          if (!/console/.test(name)) await page.evaluate(() => { for (const b of $$('.modal:not([hidden]) .sheet-body')) b.scrollTop = 0; });
          await page.screenshot({ path: join(shots, 'reach-' + lang + '-200-' + name.replace(/\W+/g, '-').replace(/^-|-$/g, '') + '.png') });
        }
      }
    }
    await page.evaluate(closeAll);
    assert.deepEqual(found, [], found.length + ' faults:\n' + found.join('\n'));
  } finally {
    await app.close();
  }
});
