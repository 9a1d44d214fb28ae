# The joined page files and their parts, in order: each part is appended to the file named
# before it. This list is the only place that decides what goes into app.js, features.js,
# i18n.js and styles.css and in which order.
set(QM_UI_JOIN
  app.js      app/bridge.js
  app.js      app/start.js
  features.js features/title-bar.js
  i18n.js     i18n/languages.js
  styles.css  styles/base.css
  styles.css  styles/title-bar.css
)
