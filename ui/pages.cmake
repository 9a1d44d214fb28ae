# The joined page files and their parts, in order: each part is appended to the file named
# before it. This list is the only place that decides what goes into app.js, features.js,
# i18n.js and styles.css and in which order. Scripts run in this order in one global scope; a
# later block that wraps a global function (toast, go, applySettings) wraps everything before it.
set(QM_UI_JOIN
  app.js      app/bridge.js
  app.js      app/prelude.js
  app.js      app/settings.js
  app.js      app/shell.js
  app.js      app/import-dialog.js
  app.js      app/settings-screen.js
  app.js      app/instances/store.js
  app.js      app/instances/window.js
  app.js      app/instances/page.js
  app.js      app/instance/page.js
  app.js      app/instance/options.js
  app.js      app/instance/worlds.js
  app.js      app/instance/files.js
  app.js      app/instance/logs.js
  app.js      app/play/rules.js
  app.js      app/play/flow.js
  app.js      app/play/console.js
  app.js      app/play/stats.js
  app.js      app/play/splash.js
  app.js      app/mods/client.js
  app.js      app/mods/page.js
  app.js      app/start.js
  features.js features/title-bar.js
  features.js features/sidebar-highlight.js
  features.js features/notifications.js
  features.js features/window-on-top.js
  features.js features/usability.js
  features.js features/launcher-extras.js
  features.js features/error-collector.js
  features.js features/focus.js
  features.js features/memory.js
  features.js features/state-backup.js
  features.js features/instances/storage.js
  features.js features/instances/lost.js
  features.js features/instances/palette.js
  features.js features/instance-page/backups.js
  features.js features/archive/export-window.js
  features.js features/archive/open-file.js
  features.js features/archive/handover.js
  features.js features/mods/tools.js
  i18n.js     i18n/languages.js
  i18n.js     i18n/apply.js
  styles.css  styles/base.css
  styles.css  styles/title-bar.css
  styles.css  styles/shell.css
  styles.css  styles/settings.css
  styles.css  styles/dialogs.css
  styles.css  styles/instances.css
  features.js features/accounts/accounts.js
  features.js features/accounts/account-menu.js
  styles.css  styles/accounts.css
  features.js features/skins/skins.js
  features.js features/skins/skins-page.js
  features.js features/skins/account-skin.js
  styles.css  styles/skins.css
  styles.css  styles/instance-page.css
  styles.css  styles/play.css
  styles.css  styles/archive.css
  styles.css  styles/mods.css
  features.js features/import/launchers.js
  styles.css  styles/import.css
)
