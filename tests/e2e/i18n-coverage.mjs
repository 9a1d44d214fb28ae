// The translation coverage walk: switches the pages to a language, opens every page, settings
// category, instance tab and the main windows one after another, and lists each visible text or
// tooltip that still reads as English. Used by the browser test and on its own:
//   QM_BUILD_DIR=build node tests/e2e/i18n-coverage.mjs [he]
// prints the English phrases that have no translation yet (add them to ui/i18n/he/*.js).
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { startFakeNetwork } from '../support/fake-network.mjs';
import { openApp, serveJson } from './app.mjs';
import { CRASH_MOD, crashLog } from './crash-help.mjs';
import { fakeDiscord } from './fake-discord.mjs';

const root = fileURLToPath(new URL('../../', import.meta.url));

// Texts that stay as they are in every language: names of products, loaders and services, units,
// key names and the like.
export const KEEP = new Set([
  'Quillmora', 'Quill', 'mora', 'Minecraft', 'Modrinth', 'Fabric', 'Quilt', 'Forge', 'NeoForge', 'Vanilla', 'Java', 'Discord',
  'Microsoft', 'Xbox', 'SkyBlock', 'Hypixel', 'GB', 'MB', 'KB', 'ms', 'px', 'FPS', 'RAM', 'JVM', 'GC', 'G1GC', 'ZGC', 'VSync',
  'OptiFine', 'Sodium', 'Iris', 'Lithium', 'Prism', 'CurseForge', 'ATLauncher', 'MultiMC', 'Lunar', 'Badlion', 'TLauncher',
  'Quillmora Master', 'Quillmora Badge', 'Quillmora v0.34.48', 'Steve', 'Alex', 'Ctrl', 'Shift', 'Alt', 'Esc', 'Tab', 'F1', 'F2',
  'Ctrl + P', 'Ctrl + K', 'Ctrl + N', 'Ctrl + 1 .. 6', 'Ctrl + ,', 'Ctrl + Tab', 'Alt + 1 .. 9', 'Ctrl + + / - / 0', 'Ctrl + F',
  'Ctrl + Shift + P', 'Ctrl + Space', 'Alt + P', 'Ctrl + /', 'QML1.', 'English', 'OK', 'Master', 'minecraft.net', 'sodium', 'lithium',
]);

// Lower-case words that Hebrew texts quote as they are: values to type and default names.
const GAME_WORDS = new Set(['logo', 'redstone', 'false', 'true', 'sword', 'diamond']);

// True when a text still reads as English: two Latin letters in a row, not a kept name, not a
// version, file name, address or key combination.
export function looksEnglish(text) {
  let t = text.replace(/\s+/g, ' ').trim();
  if (!t || !/[A-Za-z]{2}/.test(t) || KEEP.has(t)) return false;
  // Hebrew text: English words left inside it count too ("שחק ב-for 250 hours"), also inside the
  // isolates that set names apart when they hold more than one word (a pattern that caught too much
  // puts English there: "שחק ב-⁨14 days in a row⁩"); one word there is a name (a folder, a file).
  // Names (capitalised: products, services, keys, the player's own), quoted or bracketed examples,
  // commands, file names and game ids are no untranslated text.
  if (/[\u0590-\u05ff]/.test(t)) {
    const rest = t.replace(/\u2068([^\u2069\s]*)\u2069/g, ' ').replace(/[\u2068\u2069]/g, ' ').replace(/\([^)]*\)|"[^"]*"|'[^']*'/g, ' ');
    return rest.split(/[^A-Za-z0-9/._-]+/).map((w) => w.replace(/^-+/, ''))
      .some((w) => /^[a-z]{2,}$/.test(w) && !KEEP.has(w) && !GAME_WORDS.has(w));
  }
  // (the marks that keep a number with its unit left to right are no text)
  t = t.replace(/[\u2066-\u2069\u200e\u200f]/g, '');
  if (/^[\w.+-]+\.(jar|zip|png|json|log|txt|mrpack|qminst|exe|bat)$/i.test(t)) return false;
  if (/^(https?:\/\/|[\w-]+\.[\w.-]+\/)/.test(t)) return false;
  if (/^v?\d+(\.\d+)+[\w.+-]*$/.test(t)) return false;
  if (/^(Ctrl|Alt|Shift)\+\S+$/.test(t)) return false;
  // Dates and times the browser writes.
  if (/^\d{1,2}\/\d{1,2}\/\d{4},? \d{1,2}:\d{2}(:\d{2})?( [AP]M)?$/.test(t)) return false;
  // Java flags, sizes in pixels, and identifiers such as mod slugs.
  if (/^-X\S*$/.test(t) || /^\d+px$/.test(t) || /^[a-z0-9]+(-[a-z0-9]+)*$/.test(t) && !/^[a-z]+$/.test(t)) return false;
  // Only kept names, numbers and signs (a version and its loader, a size).
  const file = (w) => /^[\w.+-]+\.(jar|zip|png|json|log|txt|mrpack|qminst|exe|bat)$/i.test(w);
  if (t.split(/[\s·,()+/]+/).filter(Boolean).every((w) => KEEP.has(w) || file(w) || !/[A-Za-z]{2}/.test(w))) return false;
  if (/^[A-Z][\w]*( [A-Z][\w]*)* \d+(\.\d+)+$/.test(t) && t.split(' ').every((w) => KEEP.has(w) || /^\d/.test(w))) return false;
  return true;
}

// The untranslated phrases in the page's current state: visible text nodes and the tooltips,
// placeholders and labels read out of visible elements, outside user content.
export function collect(page) {
  return page.evaluate(() => {
    const out = [];
    const skip = '[data-notr], .log-text, .wiki-article, script, style, textarea, pre, code';
    const shown = (e) => e && e.checkVisibility && e.checkVisibility({ checkOpacity: false, checkVisibilityCSS: true });
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const p = n.parentElement;
      if (!p || p.closest(skip) || !shown(p)) continue;
      const t = n.nodeValue.replace(/\s+/g, ' ').trim();
      if (t) out.push(t);
    }
    for (const e of document.querySelectorAll('[title], [placeholder], [aria-label]')) {
      if (e.closest(skip) || !shown(e)) continue;
      for (const a of ['title', 'placeholder', 'aria-label']) if (e.getAttribute(a)) out.push(e.getAttribute(a).replace(/\s+/g, ' ').trim());
    }
    return out;
  });
}

// Every file below `dir` whose name ends with `ext`.
function sourceFiles(dir, ext, out = []) {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    if (e.isDirectory()) sourceFiles(join(dir, e.name), ext, out);
    else if (e.name.endsWith(ext)) out.push(join(dir, e.name));
  }
  return out;
}

// The expression `text` split at its top level by `sep` (outside brackets and string literals).
function splitTop(text, sep) {
  const out = [];
  let depth = 0;
  let from = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === '"') {
      for (i++; i < text.length && text[i] !== '"'; i++) if (text[i] === '\\') i++;
    } else if (c === sep && depth === 0) {
      out.push(text.slice(from, i));
      from = i + 1;
    } else if ('([{'.includes(c)) depth++;
    else if (')]}'.includes(c)) depth--;
  }
  out.push(text.slice(from));
  return out.map((x) => x.trim());
}

// A text the backend builds, with a sample in place of each piece that is not written out: a
// number for a count, "Sample" for a name. Null when no piece is written out (outside text).
function sampleOf(expr) {
  let written = false;
  const pieces = splitTop(expr, '+').map((p) => {
    const lit = /^(?:std::string\()?("(?:[^"\\]|\\.)*")\)?$/.exec(p);
    if (lit) {
      written = true;
      return JSON.parse(lit[1]);
    }
    return /^std::to_string\(/.test(p) ? '3' : 'Sample';
  });
  return written ? pieces.join('') : null;
}

// The texts the backend reports while it works and the pages show ("launch-progress",
// "pack-progress", "import-progress", "export-progress"), read from its sources: the text of every
// progress call, with samples for its names and counts ("Copying world 3 of 3: Sample"), and the
// modpack install's texts as the Mods page shows them with their count too.
export function backendTexts() {
  const out = new Set();
  for (const f of sourceFiles(join(root, 'src'), '.cpp')) {
    const src = readFileSync(f, 'utf8');
    // The call's arguments: from its "(" to the matching ")".
    const argsAt = (open) => {
      let depth = 0;
      for (let i = open; i < src.length; i++) {
        const c = src[i];
        if (c === '"') {
          for (i++; i < src.length && src[i] !== '"'; i++) if (src[i] === '\\') i++;
        } else if (c === '(') depth++;
        else if (c === ')' && --depth === 0) return splitTop(src.slice(open + 1, i), ',');
      }
      return [];
    };
    const pack = f.endsWith('mrpack_install.cpp');
    for (const m of src.matchAll(/\b(progress|report|say|download_all)\s*\(|emit\("(?:import|export|pack|launch)-progress", Json\{\{"text", /g)) {
      let expr;
      if (m[1] === 'download_all') expr = argsAt(m.index + m[0].length - 1)[3];
      else if (m[1]) expr = argsAt(m.index + m[0].length - 1).pop();
      else expr = splitTop(src.slice(m.index + m[0].length), '}')[0];
      const text = expr && sampleOf(expr);
      if (!text) continue;
      out.add(text);
      if (pack) out.add(text + ' 3/10');
    }
  }
  return [...out];
}

// The messages the pages pass to `toast` written out whole.
export function pageMessages() {
  const out = new Set();
  for (const f of [...sourceFiles(join(root, 'ui', 'app'), '.js'), ...sourceFiles(join(root, 'ui', 'features'), '.js')]) {
    for (const m of readFileSync(f, 'utf8').matchAll(/\b(?:toast|qmToastStored)\('((?:[^'\\]|\\.)*)'\)/g)) out.add(m[1].replace(/\\(.)/g, '$1'));
  }
  return [...out];
}

// Every state the walk visits: [name, function(page) that brings the page there].
export const STATES = [
  ['play', (p) => p.evaluate(() => go('play'))],
  ['instances', (p) => p.evaluate(() => go('instances'))],
  ['new instance', (p) => p.evaluate(() => openInstModal())],
  ['instance page', (p) => p.evaluate(() => { $$('.modal').forEach((m) => (m.hidden = true)); if (current()) openDetail(current(), 'overview'); })],
  ...['mods', 'worlds', 'logs', 'settings', 'shots'].map((tab) => ['instance ' + tab, (p) => p.evaluate((t) => {
    const b = document.querySelector('[data-dtab="' + t + '"]');
    if (b) b.click();
  }, tab)]),
  ['mods', (p) => p.evaluate(() => go('mods'))],
  ['mods installed', (p) => p.evaluate(() => { const b = $('#modTabs [data-tab="installed"]'); if (b) b.click(); })],
  ['modpacks', (p) => p.evaluate(() => { const b = $('#sidebar .nav[data-action="modpacks"]'); if (b) b.click(); })],
  ['skins', (p) => p.evaluate(() => go('skins'))],
  ['shots', (p) => p.evaluate(() => go('shots'))],
  ['news', (p) => p.evaluate(() => go('news'))],
  ...['tools', 'wiki', 'servers', 'accounts'].map((k) => [k, (p) => p.evaluate((x) => go(x), k)]),
  ...['all', 'appearance', 'mouse', 'game', 'launcher'].map((c) => ['settings ' + c, (p) => p.evaluate((x) => {
    go('settings');
    const b = $('#setCats .scat[data-cat="' + x + '"]');
    if (b) b.click();
  }, c)]),
  // The game console; after a crash (the instance that `seedInstances` gave a crashed game's log)
  // with its crash help: the hints and the button that switches off the mod the errors name.
  ['game console', async (p) => {
    await p.evaluate(() => { $$('.modal').forEach((m) => (m.hidden = true)); openConsole(current()); });
    if (await p.evaluate(() => store.get('qm.crashed', []).includes(current().id))) {
      await p.waitForFunction(() => $('#conNotice .con-suspects button'), null, { timeout: 30_000 });
    }
  }],
  ...[
    ['instance picker', 'go("play"); openPicker()'],
    ['tags and extras', 'closePicker(); qmOpenExtras(current())'],
    ['templates', 'qmTemplates()'],
    ['lost instances', 'qmOpenLost()'],
    // The start-up question about folders that are not in the list (when there are such folders).
    ['lost instances question', 'store.set("qm.lostIgnored", []); qmLostPrompt()'],
    ['disk use', 'qmDisk()'],
    ['import launchers', 'window.qmImportLaunchers()'],
    ['instance files', 'window.qmOpenInstancePicker()'],
    ['logo mods report', 'go("settings"); qmInstallLogoMods()'],
    ['palette', 'go("play"); qmPalOpen()'],
    // The windows around an instance: its shortcut, its export, the mod tools, a Modrinth project.
    ['shortcut dialog', 'qmPalClose(); openShortcutModal(current())'],
    ['export window', 'window.openExportWindow(current().id)'],
    ['mod upgrade', 'qmUpgrade(current())'],
    ['mod collections', 'store.set("qm.collections", []); qmCollectionsWindow()'],
    ['save mod collection', 'qmSaveCollection(current())'],
    ['Modrinth project', 'openProject({ project_id: "cov-proj", slug: "sodium", title: "Sodium", author: "jellysquid3", downloads: 1234567, description: "", categories: [], icon_url: "" })'],
    ['sign-in', '$("#msModal").hidden = false'],
  ].map(([name, code]) => [name, async (p) => {
    await p.evaluate(() => { $$('.modal').forEach((m) => (m.hidden = true)); if (typeof closeConsole === 'function') closeConsole(); });
    await p.evaluate((c) => { try { Promise.resolve(new Function(c)()).catch(() => {}); } catch (e) { /* a window this build lacks */ } }, code);
    await p.waitForTimeout(400);
  }]),
  ['keys window', (p) => p.evaluate(() => { qmPalClose(); $$('.modal').forEach((m) => (m.hidden = true)); qmOpenKeys(); })],
  ['notifications', (p) => p.evaluate(() => { $('#keysModal').hidden = true; if (window.qmShowNotifications) window.qmShowNotifications(); })],
  ['import code', (p) => p.evaluate(() => { $$('.modal').forEach((m) => (m.hidden = true)); const b = $('#importCode'); go('instances'); if (b) b.click(); })],
  // Stop pressed while a start is prepared (the panel of a start under way, then its cancel); the
  // page is put back afterwards.
  ['stopping a start', async (p) => {
    await p.evaluate(() => {
      $$('.modal').forEach((m) => (m.hidden = true));
      go('play');
      paintPanel('java', 10, 'Checking Java...', '');
      launching = current().id;
      qmCancelStart(current());
    });
    return () => p.evaluate(() => {
      launching = null;
      qmCancelled.clear();
      hidePanel();
      updatePlayButton();
    });
  }],
  // The dependencies window of an instance whose mods need one more and clash with each other
  // (Modrinth's answers given in the page); the instance's own mods are put back afterwards.
  ['dependencies window', async (p) => {
    await p.evaluate(async () => {
      $$('.modal').forEach((m) => (m.hidden = true));
      const inst = current();
      window.__covDeps = { mods: inst.mods, mr };
      inst.mods = [{ slug: 'sodium', title: 'Sodium', file: 'sodium.jar', project: 'AANobbMI', vid: 'v1', type: 'mod' },
        { slug: 'optifabric', title: 'OptiFabric', file: 'optifabric.jar', project: 'ofab', vid: 'v2', type: 'mod' }];
      mr = async (path) => ({ id: path.split('/').pop(), project_id: 'x', files: [], dependencies: [
        { project_id: 'P7dR8mSH', dependency_type: 'required' }, { project_id: path.endsWith('v1') ? 'ofab' : 'none', dependency_type: 'incompatible' }] });
      await qmAudit(inst);
    });
    return () => p.evaluate(() => {
      current().mods = window.__covDeps.mods;
      mr = window.__covDeps.mr;
      $('#sheet').hidden = true;
    });
  }],
  // The windows around playing: the pre-flight check, the launcher's own memory, the self-test,
  // the two comparisons of instances, the guide (its step dots' labels) and the uninstall dialog.
  ['pre-flight check', async (p) => {
    await p.evaluate(() => { $$('.modal').forEach((m) => (m.hidden = true)); qmPreflight(current()); });
    await p.waitForSelector('#sheet:not([hidden]) .preflight');
  }],
  ...[
    ['launcher memory', () => qmMeasureMemory(true)],
    ['self-test', () => qmSelfTest()],
    ['comparison', () => qmCompare(byId('cov00001'), byId('cov00002'))],
    ['mod comparison', () => qmCompareMods(byId('cov00001'), byId('cov00002'))],
    ['guide', () => qmGuide()],
    ['uninstall dialog', () => qmUninstallDialog()],
  ].map(([name, open]) => [name, (p) => p.evaluate(async (code) => {
    $$('.modal').forEach((m) => (m.hidden = true));
    await new Function('return (' + code + ')()')();
  }, String(open))]),
  // The shortcut made for real, and the sheet that says so.
  ['shortcut created', async (p) => {
    await p.evaluate(() => { $$('.modal').forEach((m) => (m.hidden = true)); openShortcutModal(current(), 'play.example.net'); });
    await p.click('#scCreate');
    await p.waitForSelector('#sheet:not([hidden])');
  }],
  // The Servers page with a server joined a moment ago.
  ['servers joined', async (p) => {
    await p.evaluate(() => {
      $$('.modal').forEach((m) => (m.hidden = true));
      store.set('qm.serverHist', { '127.0.0.1:9': Date.now() });
      qmRestoreServers([{ id: 'covsrv01', name: 'Cove', addr: '127.0.0.1:9' }]);
      go('servers');
    });
    await p.waitForSelector('#srvList .srv-joined');
  }],
  // The network's windows against the fake service, signed in as its player with a team.
  ...[
    ['team', 'nt-owner', () => qmNetOpenTeam(), '.net-members'],
    ['no team', 'nt-loner', () => qmNetOpenTeam(), '.net-team input'],
    ['friends', 'nt-owner', () => openFriends(), '.net-friend'],
    ['cosmetics', 'nt-owner', () => qmCosmetics(), '.cos-card'],
  ].map(([name, token, open, shown]) => [name, async (p, ctx) => {
    await p.evaluate(async ({ token, code }) => {
      $$('.modal').forEach((m) => (m.hidden = true));
      qmNetRec = { ...qmNetRec, token };
      await new Function('return (' + code + ')()')();
    }, { token, code: String(open) });
    await p.waitForSelector('#sheet:not([hidden]) ' + shown);
    return () => p.evaluate(() => (qmNetRec = { ...qmNetRec, token: '' }));
  }]),
  // Discord: the set-up steps, the test with no Discord running and with one that answers.
  ...[
    ['Discord set-up', 'Discord activity: how to set up', null],
    ['Discord test failed', 'Discord activity: test', '.err'],
    ['Discord test', 'Discord activity: test', 'p:not(.err)'],
  ].map(([name, entry, shown]) => [name, async (p, ctx) => {
    const discord = name === 'Discord test' ? fakeDiscord(ctx.discordDir) : null;
    if (discord) await discord.listening;
    await p.evaluate((label) => {
      $$('.modal').forEach((m) => (m.hidden = true));
      __palExtra().find((x) => x.label === label).run();
    }, entry);
    if (shown) await p.waitForSelector('#sheet:not([hidden]) .sheet-body > div > ' + shown);
    if (discord) return () => discord.close();
  }]),
  // What every player without Discord sees at the first Play: the activity's answer from the
  // backend, as the page shows it.
  ['Discord not running', (p) => p.evaluate(async () => {
    try {
      await invoke('discord_set', { clientId: '1318204637201928212', details: 'Playing Survival', state: 'Fabric 1.21.4',
        start: Math.floor(Date.now() / 1000), largeImage: 'logo', largeText: 'Quillmora' });
    } catch (e) {
      toast('Discord activity: ' + errText(e));
    }
  })],
];

// Walks every state in `code` and returns {state: [phrases]} of what stayed English.
// `services` are the fakes the windows need (`startServices`).
export async function walk(page, code = 'he', services = {}) {
  // Instance names are the player's own.
  for (const name of await page.evaluate(() => instances.map((r) => r.name))) KEEP.add(name);
  await page.evaluate((c) => {
    S.lang = c;
    applySettings();
  }, code);
  const missing = {};
  const seen = new Set();
  for (const [name, step] of STATES) {
    // A step may hand back what puts the page back once its state was read.
    const undo = await step(page, services);
    await page.waitForTimeout(120);
    for (const t of await collect(page)) {
      if (!looksEnglish(t) || seen.has(t)) continue;
      seen.add(t);
      (missing[name] ||= []).push(t);
    }
    if (typeof undo === 'function') await undo();
  }
  await page.evaluate(() => { $$('.modal').forEach((m) => (m.hidden = true)); go('play'); });
  return missing;
}

// The fakes the walk's windows use: the network service with a team, friends and capes, and the
// folder where a Discord would be. Started before the program: `services.prepare` is the
// `prepare` of `openApp` that points the home at them.
export async function startServices() {
  const owner = '0a000000000000000000000000000a01';
  const now = Math.floor(Date.now() / 1000);
  const user = (id, name, extra = {}) => [id, { uuid: id, name, visible: true, ...extra }];
  const ids = ['f1', 'f2', 'f3', 'f4', 'f5', 'f6'].map((x) => x.padStart(32, '0'));
  const net = await startFakeNetwork({
    users: Object.fromEntries([user(owner, 'Alex'), user(ids[0], 'Sam', { lastBeat: now, status: 'Playing 1.21.4' }),
      user(ids[1], 'Jo', { lastBeat: now - 600 }), user(ids[2], 'Kim', { lastBeat: now - 3 * 3600 }), user(ids[3], 'Max', { lastBeat: now - 2 * 86400 }),
      user(ids[4], 'Ray'), user(ids[5], 'Lou')]),
    sessions: { 'nt-owner': owner, 'nt-loner': ids[5] },
    friendships: [[owner, ids[0]], [owner, ids[1]], [owner, ids[2]], [owner, ids[3]]],
    friendRequests: [{ from: ids[4], to: owner }, { from: owner, to: ids[5] }],
    teams: { t0: { name: 'Quill Crew', tag: 'QC', color: '#43d17a', code: 'C00042', members: [{ uuid: owner, role: 'owner' }, { uuid: ids[0], role: 'member' }] } },
    cosmetics: [{ id: 1, name: 'Red cape', type: 'cape', version: 1, files: ['cape.png'] },
      { id: 2, name: 'Gold cape', type: 'cape', version: 1, rank: 'VIP', files: ['cape.png'] }],
  });
  // The wiki, so that the self-test's search finds something.
  const wiki = await serveJson((url) => (url.startsWith('/api.php?') ? { query: { search: [{ title: 'Minions', snippet: 'Minions' }] } } : undefined));
  const services = {
    net,
    discordDir: null,
    prepare(home) {
      home.env.XDG_RUNTIME_DIR = services.discordDir = join(home.dir, 'run');
      const e = JSON.parse(readFileSync(home.env.QM_ENDPOINTS, 'utf8'));
      writeFileSync(home.env.QM_ENDPOINTS, JSON.stringify({ ...e, netService: net.url, wikiApi: wiki.url + '/api.php' }));
    },
    close: () => Promise.all([net.close(), wiki.close()]),
  };
  return services;
}

// A few instances, so the instance page and the lists have content.
// Two instances; given the data folder, the first one's last game crashed: its log names causes
// the crash help explains and a mod of the instance.
export async function seedInstances(page, data) {
  if (data) {
    // (the mod's name is the mod's own)
    KEEP.add(CRASH_MOD.title);
    KEEP.add('Sparkle');
    mkdirSync(join(data, 'instances', 'cov00001', 'logs'), { recursive: true });
    writeFileSync(join(data, 'instances', 'cov00001', 'logs', 'launcher.log'), crashLog());
  }
  await page.evaluate(({ mod, crashed }) => {
    instances.push({ id: 'cov00001', name: 'Survival', version: '1.21.4', loader: 'Fabric', ram: 4,
      mods: [{ slug: 'sodium', title: 'Sodium', file: 'sodium.jar', version: '0.6' }, mod,
        { slug: 'sparkle', title: 'Sparkle', file: 'sparkle.jar', project: 'local:sparkle.jar', version: 'bundled' }],
      pending: [{ slug: 'lithium', title: 'Lithium' }], playtime: 5400, last: Date.now() - 7200000, launches: 3, hue: 130 });
    instances.push({ id: 'cov00002', name: 'Skyblock', version: '1.21.1', loader: 'Vanilla', ram: 6, playtime: 180, hue: 200,
      mods: [{ slug: 'sodium', title: 'Sodium', file: 'sodium.jar', version: '0.5' }] });
    selectedId = 'cov00001';
    if (crashed) store.set('qm.crashed', ['cov00001']);
    render();
  }, { mod: CRASH_MOD, crashed: !!data });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const services = await startServices();
  const app = await openApp({ prepare: services.prepare });
  try {
    await app.page.setViewportSize({ width: 1280, height: 800 });
    await seedInstances(app.page, app.home.data);
    const missing = await walk(app.page, process.argv[2] || 'he', services);
    let n = 0;
    for (const [state, list] of Object.entries(missing)) {
      console.log('## ' + state);
      for (const t of list) console.log(JSON.stringify(t));
      n += list.length;
    }
    console.log(n + ' phrases stayed English');
  } finally {
    await services.close();
    await app.close();
  }
}
