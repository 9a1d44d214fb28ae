// Keyboard focus in dialogs: a dialog that opens takes the focus, gives it back when it closes,
// and keeps Tab and Shift+Tab inside itself.
qmSafe('focus handling', () => {
  const DIALOGS = '.modal, .palette';
  const FOCUSABLE = 'button, input, select, textarea, a[href], [tabindex]';
  const remembered = new Map();

  const visible = (e) => !e.hidden && e.getClientRects().length > 0;
  const focusables = (d) =>
    $$(FOCUSABLE, d).filter((e) => {
      if (e.disabled || e.closest('[hidden]')) return false;
      if (e.type === 'hidden') return false;
      if (e.hasAttribute('tabindex') && e.getAttribute('tabindex') === '-1') return false;
      return visible(e);
    });

  const mark = (d) => {
    d.setAttribute('role', 'dialog');
    d.setAttribute('aria-modal', 'true');
  };

  const opened = (d) => {
    remembered.set(d, document.activeElement);
    setTimeout(() => {
      if (d.hidden || d.contains(document.activeElement)) return;
      const target =
        $$('input, textarea', d).find((e) => e.tagName === 'TEXTAREA' || !['checkbox', 'hidden', 'radio', 'range', 'button'].includes(e.type)) ||
        $('.primary', d) ||
        focusables(d)[0];
      if (target && visible(target)) target.focus();
    }, 40);
  };

  const closed = (d) => {
    const back = remembered.get(d);
    remembered.delete(d);
    if (back && back.isConnected && !d.contains(back) && typeof back.focus === 'function') back.focus();
  };

  for (const d of $$(DIALOGS)) mark(d);
  new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === 'childList') {
        for (const n of r.addedNodes) {
          if (!(n instanceof Element)) continue;
          if (n.matches(DIALOGS)) mark(n);
          for (const d of $$(DIALOGS, n)) mark(d);
        }
      } else if (r.type === 'attributes' && r.target.matches(DIALOGS)) {
        const d = r.target;
        const wasHidden = r.oldValue !== null;
        if (wasHidden && !d.hidden) opened(d);
        else if (!wasHidden && d.hidden) closed(d);
      }
    }
  }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['hidden'], attributeOldValue: true });

  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Tab' || e.ctrlKey || e.altKey || e.metaKey) return;
    const open = $$(DIALOGS).filter((d) => !d.hidden);
    if (!open.length) return;
    const d = open[open.length - 1];
    const items = focusables(d);
    if (!items.length) return;
    const at = items.indexOf(document.activeElement);
    e.preventDefault();
    if (e.shiftKey) items[at <= 0 ? items.length - 1 : at - 1].focus();
    else items[at < 0 || at === items.length - 1 ? 0 : at + 1].focus();
  });
});
