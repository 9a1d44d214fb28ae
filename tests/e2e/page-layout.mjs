// Layout checks run inside the page (installed there by their source text, in chromium and in the
// real window alike): what runs out of its place, and texts cut short.
export const VIEWS = ['play', 'instances', 'detail', 'mods', 'skins', 'shots', 'news', 'tools', 'wiki', 'servers', 'accounts', 'settings'];
export const TABS = ':is(.d-tabs, .mods-tabs, .news-tabs) .tab, .news-tabs button';

// Texts cut short by their box: lines of "what: shown width of full width", outside `NAMES`. The
// text itself is measured (its range against the box's inner edges): under the window's zoom an
// element's scroll and client widths are rounded alike and read equal while the text is cut.
export function cutTexts(root, names) {
  const out = [];
  for (const e of root.querySelectorAll('*')) {
    if (!e.getClientRects().length || e.closest(names)) continue;
    const st = getComputedStyle(e);
    if (st.textOverflow !== 'ellipsis' || st.overflowX === 'visible' || st.visibility === 'hidden') continue;
    const range = document.createRange();
    range.selectNodeContents(e);
    const text = range.getBoundingClientRect();
    const box = e.getBoundingClientRect();
    const left = box.left + parseFloat(st.borderLeftWidth) + parseFloat(st.paddingLeft);
    const right = box.right - parseFloat(st.borderRightWidth) - parseFloat(st.paddingRight);
    const cut = text.width > 0 && (text.left < left - 1 || text.right > right + 1);
    if (cut || e.scrollWidth > e.clientWidth + 1) {
      out.push('"' + e.textContent.trim().replace(/\s+/g, ' ').slice(0, 30) + '" is cut to ' + Math.round(right - left) + ' of ' +
        Math.round(Math.max(text.width, e.scrollWidth)) + ' px');
    }
  }
  return out;
}

// What runs out of its place on the page shown now: lines of "what: where".
export function overflows() {
  const out = [];
  const content = $('#content');
  if (content.scrollWidth > content.clientWidth + 1) out.push('the page scrolls sideways by ' + (content.scrollWidth - content.clientWidth) + ' px');
  const area = content.getBoundingClientRect();
  const pad = parseFloat(getComputedStyle(content).paddingRight) || 0;
  const page = $('.page.active', content);
  const name = (e) => (e.id ? '#' + e.id : e.tagName.toLowerCase() + (e.className && typeof e.className === 'string' ? '.' + e.className.trim().split(/\s+/).join('.') : '')) +
    ' "' + (e.textContent || e.placeholder || '').trim().replace(/\s+/g, ' ').slice(0, 30) + '"';
  // An element inside a box that scrolls or clips on its own is that box's matter; one that is
  // not drawn is nobody's.
  const inScroller = (e, upTo) => {
    for (let p = e.parentElement; p && p !== upTo; p = p.parentElement) {
      if (getComputedStyle(p).overflowX !== 'visible') return true;
    }
    return false;
  };
  for (const e of page.querySelectorAll('*')) {
    if (!e.getClientRects().length) continue;
    const st = getComputedStyle(e);
    if (st.visibility === 'hidden' || st.position === 'fixed') continue;
    const r = e.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) continue;
    const card = e.parentElement && e.parentElement.closest('.card');
    const box = card && page.contains(card) ? card.getBoundingClientRect() : { left: area.left, right: area.right - pad + 1 };
    if (inScroller(e, card || page)) continue;
    if (r.right > box.right + 1 || r.left < box.left - 1) {
      out.push(name(e) + ' reaches ' + Math.round(r.left) + '..' + Math.round(r.right) + ' past ' + (card ? 'its card ' : 'the page ') +
        Math.round(box.left) + '..' + Math.round(box.right));
    }
  }
  return out;
}
