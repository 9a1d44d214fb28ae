// The end of the base script: bind the page, paint it with the settings, show the start page.
function qmStartPage() {
  if (S.startPage !== 'last') return S.startPage;
  const last = store.get('qm.lastPage', null);
  return typeof last === 'string' && $('#page-' + CSS.escape(last)) ? last : 'play';
}

qmBindNav();
qmSettingsScreen();
render();
renderServers();
applySettings();
go(qmStartPage());
