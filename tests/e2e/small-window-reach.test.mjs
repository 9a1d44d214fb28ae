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
];

const closeAll = `(() => {
  for (const m of $$('.modal')) m.hidden = true;
  if ($('#palette') && !$('#palette').hidden) qmPalClose();
  closeConsole();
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
          return out.concat(window.qmOutOfReach(s));
        }, sel);
        for (const l of lines) found.push(lang + ' ' + zoom + '% ' + name + ': ' + l);
        if (zoom === 200 && (/Waypoints|Stack|console|picker/.test(name))) {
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
