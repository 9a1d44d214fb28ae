// The page's own title bar: its buttons drive the window, the rest of it moves the window.
window.addEventListener('DOMContentLoaded', () => {
  const bar = document.getElementById('titlebar');
  if (!bar) return;
  for (const b of bar.querySelectorAll('[data-win]')) {
    b.addEventListener('click', () => {
      const r = invoke('win_' + b.dataset.win);
      if (r) r.catch(() => {});
    });
  }
  bar.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || e.target.closest('[data-win]')) return;
    if (e.detail === 2) {
      const r = invoke('win_maximize');
      if (r) r.catch(() => {});
      return;
    }
    if (QM && QM.startDrag) QM.startDrag();
  });
});
