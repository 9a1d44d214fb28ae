// The tool windows and dialogs of the pages for the reach walks (in chromium at the smallest
// window's viewport, and in the real window): how each opens, and the page's data and services'
// answers of the longest kind that fill them.
export const ID = 'reach001';

// The tool windows of the Tools page, opened by their cards' Open buttons.
export const TOOL_WINDOWS = `(() => $$('#toolsGrid [data-open]').map((b) => b.dataset.open))()`;

// The other windows the pages open: [name, the open window's selector, how it opens].
export const WINDOWS = [
  ['the console after a crash', '#consoleModal', 'openConsole(byId("' + ID + '"))'],
  ['the notepad', '#sheet', 'qmNotepad()'],
  // (the copy fails: the report shows in a window)
  ['the error report', '#sheet', 'navigator.clipboard.writeText = () => Promise.reject(new Error("no")); const keep = qmClipboard; ' +
    'qmClipboard = async () => false; return qmErrorReport().finally(() => { qmClipboard = keep; })'],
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
export function fakes(id) {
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

export const closeAll = `(() => {
  for (const m of $$('.modal')) m.hidden = true;
  if ($('#palette') && !$('#palette').hidden) qmPalClose();
  closeConsole();
  $('#ctx').hidden = true;
  if ($('#accMenu')) $('#accMenu').hidden = true;
  if (typeof closePicker === 'function') closePicker();
  $('#toasts').replaceChildren();
})()`;

// The walk's player, in the page: the instance (its last game crashed, with a mod named in the
// errors) and waypoints with rows to copy and delete, one with a name of the longest kind.
export function reachData({ id, mod }) {
  instances.unshift({ id, name: 'Survival with a long name', version: '1.21.4', loader: 'Fabric', ram: 4, args: '', hue: 20,
    mods: [mod],
    pending: [], last: null, created: Date.now() });
  selectedId = id;
  persist();
  render();
  store.set('qm.waypoints', [{ id: 'wp000001', n: 'Base under the big mountain', x: -123456, y: 64, z: 987654, d: 'Overworld' },
    { id: 'wp000002', n: 'Village', x: 10, y: 70, z: -20, d: 'Nether' }]);
  store.set('qm.crashed', [id]);
}
