// Usability: repeated messages are dropped, at most four pop-ups stay on screen, a click
// dismisses one; the last page visited is remembered for the start page "The page I used last".
qmSafe('usability', () => {
  let lastMsg = null;
  let lastAt = 0;
  const inner = toast;
  toast = function (msg) {
    const text = String(msg);
    const now = Date.now();
    if (text === lastMsg && now - lastAt < 1500) return;
    lastMsg = text;
    lastAt = now;
    inner(msg);
    const shown = $$('#toasts .toast');
    for (let i = 0; i < shown.length - 4; i++) shown[i].remove();
  };
  $('#toasts').addEventListener('click', (e) => {
    const t = e.target.closest('.toast');
    if (t) t.remove();
  });

  const REMEMBERED = ['play', 'instances', 'mods', 'servers', 'wiki', 'news', 'skins', 'tools'];
  const innerGo = go;
  go = function (name) {
    innerGo(name);
    if (REMEMBERED.includes(name)) store.set('qm.lastPage', name);
  };

  const sel = $('#startPageSel');
  if (sel && !$('option[value="last"]', sel)) {
    const o = el('option', '', 'The page I used last');
    o.value = 'last';
    sel.appendChild(o);
    if (S.startPage === 'last') sel.value = 'last';
  }
});
