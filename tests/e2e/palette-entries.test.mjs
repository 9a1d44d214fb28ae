// Every command palette entry that the launcher's features name, in a page with one selected
// instance, two servers in the history and two accounts: each is in the palette's list with its
// hint, and each is run once from the palette and does what it says.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { openApp, until } from './app.mjs';

const A = 'pal00001';
const B = 'pal00002';
const PAGES = [['play', 'Play'], ['instances', 'Instances'], ['mods', 'Mods'], ['shots', 'Screenshots'], ['news', 'News'],
  ['wiki', 'SkyBlock wiki'], ['servers', 'Servers'], ['settings', 'Settings']];
const OPEN_PAGES = [['play', 'Play'], ['instances', 'Instances'], ['mods', 'Mods'], ['skins', 'Skins'], ['shots', 'Screenshots'],
  ['news', 'News'], ['wiki', 'Wiki'], ['servers', 'Servers'], ['tools', 'Tools']];
const CATS = [['appearance', 'Appearance'], ['mouse', 'Mouse'], ['game', 'Game'], ['launcher', 'Launcher and data']];

// [label, hint (null: not checked), what running it does, code run before (optional)]. What it does is
// one of {page}, {sheet: title}, {open: element id}, {started: [instance id, server or null]},
// {toast}, {call: command}, {js: an expression that becomes true}.
const ENTRIES = [
  ...PAGES.map(([key, name]) => ['Go to ' + name, 'page', { page: key }, key === 'play' ? "go('news')" : null]),
  ['Play Alpha', '1.21.4 Fabric', { started: [A, null] }],
  ['Join Home', 'play.one.net', { started: [A, 'play.one.net'] }],
  ['Open folder of Alpha', 'instance', { call: 'open_folder' }],
  ['Open console of Alpha', 'log', { open: 'consoleModal' }],
  ['Keyboard shortcuts', '?', { open: 'keysModal' }],
  ['New instance', 'Ctrl+N', { open: 'instModal' }],
  ["What's new", null, { open: 'whatsNew' }],
  ['Toggle animations', 'on', { toast: 'Animations off' }],
  ['Toggle compact layout', 'off', { js: 'S.compact === true' }],
  ['Toggle high contrast', 'off', { js: 'S.hc === true' }],
  ['Rejoin last server: play.one.net', 'with Alpha', { started: [A, 'play.one.net'] }],
  ['Use account Alex for Alpha', 'offline', { toast: 'Alpha will use Alex' }],
  ['Use the default account for Alpha', 'reset', { toast: 'Back to the default account' }],
  ['Toggle: High contrast', 'on', { toast: 'High contrast: off' }],
  ['Interface size 150%', '', { js: 'S.zoom === 150' }],
  ['Open notepad', 'notes', { sheet: 'Notepad (saved as you type)' }],
  ['Show stats, achievements and history', 'stats', { page: 'news' }],
  ['Show the quick tips', 'help', { sheet: 'Welcome to Quillmora' }],
  ['Show the guide (how to use Quillmora)', 'help', { open: 'guide' }],
  ['Show achievements and rewards', 'achievements', { page: 'news' }],
  ['Copy error report', 'bugs', { toast: 'Error report copied' }],
  ['Launch presets (instance + server + account)', 'presets', { sheet: 'Launch presets' }],
  ['Find lost instances', 'recover', { sheet: 'Find lost instances' }],
  // The launcher's memory.
  ['How much memory does the launcher use?', 'memory', { sheet: 'Launcher memory' }],
  // Play statistics and reminders.
  ['Pre-flight check (is everything ready?)', 'check', { sheet: 'Pre-flight check: Alpha' }],
  ['Join recent server: play.one.net', 'with Alpha', { started: [A, 'play.one.net'] }],
  ['Join recent server: play.two.net', 'with Alpha', { started: [A, 'play.two.net'] }],
  ['Show notifications', 'bell', { sheet: 'Notifications' }],
  // Accounts.
  ['Accounts and the Quillmora network', 'accounts', { page: 'accounts' }],
  // The instance block: pages, settings categories, keys, scrolling and size.
  ...OPEN_PAGES.map(([key, name]) => ['Open ' + name + ' page', 'page', { page: key }, key === 'play' ? "go('news')" : null]),
  ...CATS.map(([cat, name]) => ['Settings: ' + name, 'settings',
    { js: `page === 'settings' && $('#setCats .scat.active').dataset.cat === '${cat}'` }]),
  ['Settings: Accounts', 'settings', { page: 'accounts' }],
  ['Show the keyboard shortcuts', '?', { open: 'keysModal' }],
  ['Scroll the page to the top', 'page', { js: "$('#content').scrollTop === 0" },
    "go('settings'); const c = $('#content'); c.style.scrollBehavior = 'auto'; c.scrollTop = 600; window.scrolled = c.scrollTop; c.style.scrollBehavior = ''"],
  ['Interface bigger', 'Ctrl +', { js: 'S.zoom === 155' }],
  ['Interface smaller', 'Ctrl -', { js: 'S.zoom === 150' }],
  ['Rename Alpha', 'F2', { sheet: 'Rename Alpha' }],
  ['Tags, color and Java preset: Alpha', 'instance', { sheet: 'Tags & extras: Alpha' }],
  ['Find duplicate mods in Alpha', 'mods', { toast: 'No duplicate mods found' }],
  ['Copy mod list of Alpha', 'clipboard', { toast: 'Mod list copied' }],
  ['Select the next instance', 'switch', { toast: 'Selected Bravo' }],
  ['Select the previous instance', 'switch', { toast: 'Selected Alpha' }],
  ['Compare two instances', 'instances', { toast: 'Press Select, pick two instances, then Compare 2' }],
  ['New instance from a template', 'instances', { sheet: 'New instance from a template' }],
  // The mod tools, each from a block of its own.
  ['Mod collections', 'manage', { sheet: 'Mod collections' }],
  ['Save mod collection from Alpha', 'collection', { sheet: 'Save mod collection' }],
  ['Safe mode: disable all mods in Alpha', 'troubleshoot', { toast: '0 mods disabled' }],
  ['Enable all mods in Alpha', 'mods', { toast: '0 mods enabled' }],
  ['Check dependencies and conflicts: Alpha', 'mods', { toast: 'No Modrinth mods to check in Alpha' }],
  ['Mod profiles of Alpha', 'mods', { sheet: 'Mod profiles: Alpha' }],
  ['Upgrade Alpha to another Minecraft version (with its mods)', 'version', { sheet: 'Upgrade the Minecraft version' }],
  // Discord activity: switching it off when nothing was showing says so, rather than seem to do nothing.
  ['Turn off Discord activity', 'discord',
    { toast: 'Discord activity turned off (nothing was showing: it shows only while a game started here runs)' }],
  ['Turn on Discord activity', 'discord', { toast: 'Discord activity turned on: it shows while a game started here runs' }],
];

test('every named palette entry is listed and runs once', { timeout: 300_000 }, async () => {
  const app = await openApp({ env: { QM_NO_OPEN: '1' } });
  const { page } = app;
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    await page.evaluate(([a, b]) => {
      instances.length = 0;
      instances.push({ id: a, name: 'Alpha', version: '1.21.4', loader: 'Fabric', ram: 4, mods: [], last: 200, hue: 0 },
        { id: b, name: 'Bravo', version: '1.20.1', loader: 'Forge', ram: 4, mods: [], last: 100, hue: 0 });
      selectedId = a;
      servers.length = 0;
      servers.push({ id: 's1', name: 'Home', addr: 'play.one.net' }, { id: 's2', name: 'Lobby', addr: 'play.two.net' });
      store.set('qm.serverHist', { 'play.two.net': 1000, 'play.one.net': 2000 });
      store.set('qm.lastServer', 'play.one.net');
      accounts.push({ id: 'alt00001', type: 'offline', name: 'Alex' });
      S.anim = true;
      S.compact = false;
      S.hc = false;
      render();
      renderAccounts();
      // Starting a game and the system's clipboard belong to other tests: record what they get.
      window.started = [];
      startGame = async (inst, join) => {
        window.started.push([inst.id, join || null]);
      };
      navigator.clipboard.writeText = async (t) => {
        window.clip = t;
      };
      window.calls = [];
      const inner = invoke;
      invoke = (cmd, args) => {
        window.calls.push(cmd);
        return inner(cmd, args);
      };
    }, [A, B]);
    assert.equal(await page.evaluate(() => accounts.length), 2);

    const listed = async (label) => {
      await page.fill('#palQ', label);
      return page.$$eval('#palList .pal-row[data-i]', (rows) => rows.map((r) => [r.dataset.i, r.querySelector('.pal-label').textContent,
        r.querySelector('.pal-hint')?.textContent ?? '']));
    };
    const done = (want) => page.evaluate((w) => {
      const visible = (id) => !!document.getElementById(id) && !document.getElementById(id).hidden;
      if (w.page) return page === w.page;
      if (w.sheet) return visible('sheet') && $('#sheet .sheet-title').textContent === w.sheet;
      if (w.open) return visible(w.open);
      if (w.started) return window.started.some((s) => s[0] === w.started[0] && s[1] === w.started[1]);
      // (the notification list keeps the message after its pop-up has faded)
      if (w.toast) return store.get('qm.toasts', []).some((h) => h.t >= window.entryAt && h.msg === w.toast);
      if (w.call) return window.calls.includes(w.call);
      return !!new Function('return ' + w.js)();
    }, want);

    for (const [label, hint, want, before] of ENTRIES) {
      await page.evaluate((code) => {
        qmPalClose();
        for (const m of $$('.modal')) m.hidden = true;
        if (typeof closeConsole === 'function') closeConsole();
        for (const t of $$('#toasts .toast')) t.remove();
        window.entryAt = Date.now();
        window.started.length = 0;
        window.calls.length = 0;
        go('play');
        if (code) new Function(code)();
      }, before || null);
      await page.keyboard.press('Control+p');
      const rows = await listed(label);
      const row = rows.find(([, l]) => l === label);
      assert.ok(row, label + ' is not in ' + JSON.stringify(rows.slice(0, 8)));
      if (hint !== null) assert.equal(row[2], hint, label);
      await page.click(`#palList .pal-row[data-i="${row[0]}"]`);
      await until(() => done(want), label + ' to do ' + JSON.stringify(want));
    }
    // The page was really scrolled before the palette took it to the top.
    assert.ok(await page.evaluate(() => window.scrolled > 0));

    // Without a selected instance the entries that need one are gone.
    await page.evaluate(() => {
      selectedId = null;
      instances.length = 0;
      render();
      qmPalClose();
      for (const m of $$('.modal')) m.hidden = true;
    });
    await page.keyboard.press('Control+p');
    for (const label of ['Join recent server: play.one.net', 'Rejoin last server: play.one.net', 'Rename Alpha', 'Mod profiles of Alpha',
      'Save mod collection from Alpha']) {
      assert.ok(!(await listed(label)).some(([, l]) => l === label), label);
    }
    for (const label of ['Show notifications', 'Mod collections']) assert.ok((await listed(label)).some(([, l]) => l === label), label);
    await page.press('#palQ', 'Escape');

    // The last entry reloads the window: the page starts again.
    await page.evaluate(() => {
      window.beforeReload = true;
    });
    await page.keyboard.press('Control+p');
    const reload = (await listed('Reload the launcher window')).find(([, l]) => l === 'Reload the launcher window');
    assert.equal(reload[2], 'F5');
    await page.click(`#palList .pal-row[data-i="${reload[0]}"]`);
    await page.waitForFunction(() => !window.beforeReload && document.body.dataset.ready !== undefined, null, { timeout: 60_000 });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
