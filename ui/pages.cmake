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
  features.js features/mods/tools.js
  i18n.js     i18n/languages.js
  i18n.js     i18n/apply.js
  styles.css  styles/base.css
  styles.css  styles/title-bar.css
  styles.css  styles/shell.css
  styles.css  styles/settings.css
  styles.css  styles/dialogs.css
  styles.css  styles/instances.css
  styles.css  styles/mods.css
)
