// Notifications: every message is kept in a history (newest first, 40 at most) that a status-bar
// button opens; quiet mode pops up only messages that report a problem. Also the offline banner.
qmSafe('notifications', () => {
  const QUIET_WORDS = ['fail', 'error', 'could not', 'not found', 'invalid', 'crash', 'wrong', 'cannot', "can't", 'denied', 'unreachable', 'stopped'];
  let history = store.get('qm.toasts', []);
  if (!Array.isArray(history)) history = [];
  history = history.filter((h) => h && typeof h.msg === 'string' && typeof h.t === 'number').slice(0, 40);

  const ver = $('#ver');
  const bell = el('button', 'link', '');
  bell.id = 'notifBtn';
  const sep = el('span', 'sep', ' \u00b7 ');
  ver.prepend(bell, sep);
  const paint = () => {
    bell.textContent = 'Notifications (' + history.length + ')';
  };
  paint();

  const base = toast;
  toast = function (msg) {
    const text = String(msg);
    // A call refused in uninstall mode is dropped quietly, not kept.
    if (qmIsBlocked(text)) return;
    history.unshift({ t: Date.now(), msg: text });
    history.length = Math.min(history.length, 40);
    // (quiet: a history that cannot be kept must not add a message of its own to every message)
    store.set('qm.toasts', history, { quiet: true });
    paint();
    if (S.quietToasts) {
      const low = text.toLowerCase();
      if (!QUIET_WORDS.some((w) => low.includes(w))) return;
    }
    base(msg);
  };

  function qmShowNotifications() {
    const list = el('div', 'notif-list');
    if (!history.length) list.appendChild(el('p', 'muted', 'Nothing yet. Messages that pop up are kept here.'));
    for (const h of history) {
      const line = el('div', 'notif');
      line.appendChild(el('span', '', h.msg));
      line.appendChild(el('small', 'muted', new Date(h.t).toLocaleString()));
      list.appendChild(line);
    }
    sheet('Notifications', list, [
      {
        label: 'Clear',
        fn: () => {
          history = [];
          store.set('qm.toasts', history);
          paint();
        },
      },
      { label: 'Close', primary: true },
    ]);
  }
  window.qmShowNotifications = qmShowNotifications;
  bell.addEventListener('click', qmShowNotifications);

  const banner = el('div', 'offline-banner', 'You are offline. Downloads, Modrinth, news and the wiki will not work until you reconnect.');
  banner.id = 'offlineBanner';
  banner.hidden = navigator.onLine !== false;
  document.body.prepend(banner);
  // The banner pushes the title bar down: the page's windows (dialogs, the palette, the guide, the
  // keys window) and the messages at the top begin below where the bar really stands.
  const place = () => {
    document.documentElement.style.setProperty('--banner-h', (banner.hidden ? 0 : banner.offsetHeight) + 'px');
  };
  place();
  if (typeof ResizeObserver === 'function') new ResizeObserver(place).observe(banner);
  window.addEventListener('resize', place);
  window.addEventListener('offline', () => {
    banner.hidden = false;
    place();
  });
  window.addEventListener('online', () => {
    banner.hidden = true;
    place();
    // (nothing but the uninstall dialog shows in uninstall mode)
    if (!document.body.classList.contains('uninst-mode')) toast('Back online');
  });
});
