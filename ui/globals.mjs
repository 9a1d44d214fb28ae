// The pages run as plain scripts in one global scope, joined in the order of ui/pages.cmake.
// This is the one list of the names one block defines at its top level (or as `window.NAME`)
// and other blocks use, each under the block that owns it. ESLint's no-undef takes every name
// here as a global, and the `qm/owned-globals` rule checks that each owner still defines its
// names and that no other block defines them again: a name read by one block but defined by
// none fails the lint instead of hiding behind a `typeof` guard.
export const sharedGlobals = {
  "app/bridge.js": ["QM", "convertSrc", "errText", "invoke", "listen", "qmIsBlocked", "qmUninstallMode"],
  "app/prelude.js": ["$", "$$", "el", "enc", "esc", "launching", "page", "progressCb", "qmClipboard", "qmCopy", "qmOsText", "qmRandomId", "qmSafe", "qmStartKind", "running", "sleep", "splashMode", "stopping", "store", "today", "uiLog"],
  "app/settings.js": ["QM_PICTURE_SURFACE", "S", "applySettings", "defaults", "qmBindSettings", "qmClampSetting", "qmImportedInstance", "qmImportedSettings", "qmLuminance", "qmRowDefaults", "qmRules", "qmSetAccent", "qmWindowZoom"],
  "app/shell.js": ["confirmBox", "go", "modsMode", "qmBindNav", "qmSheetIn", "sheet", "toast"],
  "app/settings-screen.js": ["filterSettings", "qmCard", "qmChooseCategory", "qmDeclareKey", "qmRowLine", "qmSettingsScreen", "qmShortcutOff", "qmSwitch", "setCat"],
  "app/instances/store.js": ["HUES", "LOADERS", "VERSIONS", "ago", "byId", "cmpVersion", "current", "instances", "meta", "modCount", "modTargetId", "persist", "qmCleanName", "qmCleanTags", "qmImportedName", "qmIssuedIds", "qmKnownFolders", "qmRandomHue", "qmRestoreInstances", "qmSelectInstance", "qmValidName", "ranked", "restoreOfficial", "selectedId", "uid", "uniqueName"],
  "app/instances/window.js": ["deleteInstance", "duplicate", "openInstModal", "qmRemoveInstance"],
  "app/instances/page.js": ["QM_HEX", "QM_JVM", "pickImageFor", "qmCompareMods", "qmDupes", "qmGroups", "qmIcon", "qmOpenExtras", "qmPlayTime", "qmRename", "qmSelMode", "qmSetSelMode", "qmStart", "qmTemplates", "render", "squareDataUrl"],
  "app/instance/page.js": ["dTab", "detailMods", "detailOverview", "detailSettings", "openDetail", "qmDetailBtn", "qmEmptyState", "qmPane", "qmTile", "renderDetail"],
  "app/instance/worlds.js": ["detailWorlds", "qmAutoBackup", "qmLoadList", "qmMirrorAll"],
  "app/instance/files.js": ["detailShots", "renderShots"],
  "app/instance/logs.js": ["detailLogs", "qmPasteHost"],
  "app/play/rules.js": ["STEP_NAMES", "STEP_OF", "fmtClock", "qmAddDaily", "qmCrashHints", "qmDayKey", "qmDaysBefore", "qmLaunchParams", "qmLineClass", "qmMinFmt", "qmStagePercent", "qmStreak", "qmSuspects"],
  "app/play/flow.js": ["QM_MOD_BADGE", "QM_MOD_LEGACY", "QM_MOD_MASTER", "onGameExit", "play", "qmAddBundled", "qmAskStop", "qmClientSkipped", "qmClientWritten", "qmStartInner", "startGame", "startedAt"],
  "app/play/console.js": ["conInst", "openConsole", "qmConRestart"],
  "app/play/stats.js": ["ACH", "checkAch", "qmOwnInstances", "qmPlayingText", "qmPreflight", "qmStats", "statsNow"],
  "app/play/splash.js": ["exitSplash", "qmSplashFailed"],
  "app/play/picker.js": ["closePicker"],
  "app/news/page.js": ["qmCachedNews", "qmNewsDot", "qmNewsShow", "qmPatchNotes", "qmPatchNotesUrl"],
  "app/mods/client.js": ["CATS", "FOLDER", "MR_SILENT", "MR_SITE", "MR_UNREADABLE", "TYPE_LABEL", "fmt", "fmtTime", "isModrinthItem", "loadersFor", "modFolder", "mr", "mrPost", "mrPrimaryFile", "mrProject", "mrSearchReply", "mrVersion", "mrVersions", "mrVersionsPath", "versionQuery"],
  "app/mods/page.js": ["installMod", "installPending", "modInFlight", "modQuery", "modSwitchVersion", "modTab", "modType", "modsSave", "qmModsPage", "refreshMods", "searchMods", "showModpacks", "showMods", "updateAll"],
  "app/servers/page.js": ["pingAllServers", "qmRestoreServers", "qmServerAddress", "qmServerAddressOk", "qmServerList", "refreshServers", "renderServers", "servers", "srvState"],
  "features/error-collector.js": ["qmErrorMessage"],
  "features/memory.js": ["qmMeasureMemory", "qmRecommendRam"],
  "features/mods/tools.js": ["qmAudit"],
  "i18n/languages.js": ["QM_LANGUAGES", "qmAddPatterns", "qmAddPhrases", "qmAddTips"],
  "i18n/translate.js": ["qmLang"],
  "features/accounts/accounts.js": ["account", "accounts", "activeAcc", "authFor", "qmAccountKind", "qmNewId", "qmRestoreOfflineAccounts", "qmUseAccount", "renderAccounts", "syncAccount"],
  "features/accounts/account-menu.js": ["qmFriendRequests", "qmHeadBox", "qmLoadImage"],
  "features/skins/skins.js": ["QM_FIGURE_LINGER_MS", "QM_PNG_DATA", "QM_POSES", "QM_POSE_LABELS", "applyCape", "applySkin", "defaultSkin", "fetchSkin", "paintSkinUI", "playerVisible", "qmDefaultSkinChoice", "qmDisposeSkinViewer", "qmFollowSize", "qmMakeViewer", "qmMarkSkinChoices", "qmReleaseViewer", "qmRestoreSkin", "qmSetCapeMode", "qmSetElytra", "qmSetModel", "qmSetRotate", "qmSkinPicture", "qmSkinRecord", "qmTakeLookup", "qmViewerCape", "qmViewerPose", "qmViewerReady", "qmViewerSkin", "saveSkin", "setPose", "skinCfg"],
  "features/skins/skins-page.js": ["qmSkinsHeadButton"],
  "features/desktop/shortcuts.js": ["createShortcut", "openShortcutModal", "qmShortcuts", "syncShortcutIcon"],
  "features/desktop/desktop-settings.js": ["qmUninstallDialog"],
  "features/palette/palette.js": ["qmPalBuild", "qmPalToggle"],
  "features/palette/keys.js": ["qmOpenKeys"],
  "features/looks/looks.js": ["QM_ACCENTS", "QM_BG_STYLES", "QM_MORE_LOOKS", "QM_PRESETS", "QM_TINTS", "qmAccentList", "qmChooseBg", "qmExtraAccents", "qmUsePreset"],
  "features/network/client.js": ["QM_COLOUR", "qmNet", "qmNetBase", "qmNetCall", "qmNetConnect", "qmNetConnected", "qmNetOpenSite", "qmNetReady", "qmNetText"],
  "features/network/windows.js": ["openFriends", "qmCosmetics", "qmNetOpenTeam"],
  "features/wiki/sanitize.js": ["QM_WIKI_ORIGIN", "QM_WIKI_FONT_MAX", "qmWikiClean"],
  "features/wiki/page.js": ["qmWikiOpen"],
  "features/tools/tips.js": ["QM_TIPS"],
  "features/tools/tools-data.js": ["QM_COMMANDS", "QM_ENCHANTS", "QM_FMT_COLORS", "QM_FMT_STYLES", "qmEnchantId"],
  "features/tools/tools.js": ["qmCountOf"],
  "features/tools/diagnostics.js": ["qmBugReport"],
  "features/tools/achievements.js": ["qmFlag"],
  "features/tools/owner.js": ["qmOwnerMode"],
  "features/companion/companion.js": ["qmAddQuillmoraMod", "qmBadgeVariant", "qmCompanionMenuItems", "qmInstallAll", "qmInstallLogoMods", "qmIsFabric", "qmLegacyVariant", "qmMasterServes", "qmMasterTheme", "qmModsOf", "qmPruneCompanion", "qmWantsMaster"],
  "features/companion/client-settings.js": ["qmClientSettings", "qmClientSettingsReady"],
};

// Globals that come from outside the pages' own blocks.
export const outsideGlobals = {
  // the 3D skin viewer bundle, served as /vendor/skinview3d.bundle.js
  'vendor/skinview3d.bundle.js': ['skinview3d'],
};
