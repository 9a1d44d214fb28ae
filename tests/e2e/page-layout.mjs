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

// What of the open window `sel` (a dialog, a sheet, the palette) lies out of the player's reach:
// lines of "what: where". Every control (button, field, choice, text area, link) must lie inside
// its box from side to side as the window opens (what lies past an edge, or in a row that scrolls
// sideways without a bar, cannot be reached), and must come fully into view below the title bar
// and the offline banner when scrolled to, uncovered by the box's own heading or buttons.
export function outOfReach(sel) {
  const out = [];
  const m = document.querySelector(sel);
  if (!m || m.hidden || !m.getClientRects().length) return ['it did not open'];
  const shown = (e) => e.getClientRects().length && getComputedStyle(e).visibility !== 'hidden';
  let top = 0;
  for (const e of [document.querySelector('#titlebar'), document.querySelector('#offlineBanner')]) {
    if (e && shown(e)) top = Math.max(top, e.getBoundingClientRect().bottom);
  }
  const px = (n) => Math.round(n);
  const what = (e) => e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + ' "' +
    (e.textContent || e.value || e.placeholder || e.title || e.className || '').trim().replace(/\s+/g, ' ').slice(0, 30) + '"';
  // The part of the window that shows of element `e` along one axis: its ancestors that clip.
  const room = (e, axis) => {
    let r = axis === 'x' ? { a: 0, b: innerWidth } : { a: top, b: innerHeight };
    for (let p = e.parentElement; p && p !== document.body; p = p.parentElement) {
      const st = getComputedStyle(p);
      if ((axis === 'x' ? st.overflowX : st.overflowY) === 'visible') continue;
      const c = p.getBoundingClientRect();
      const a = axis === 'x' ? c.left + p.clientLeft : c.top + p.clientTop;
      const size = axis === 'x' ? p.clientWidth : p.clientHeight;
      r = { a: Math.max(r.a, a), b: Math.min(r.b, a + size) };
    }
    return r;
  };
  // (the scrolls below are undone at the end: the window stays as it opened)
  const scrolled = [document.scrollingElement, m, ...m.querySelectorAll('*')].map((e) => [e, e.scrollTop, e.scrollLeft]);
  const controls = [...m.querySelectorAll('button, input, select, textarea, a[href]')]
    .filter((e) => shown(e) && e.type !== 'hidden' && !e.closest('[hidden]') &&
      !(e.closest('details:not([open])') && !e.closest('summary')));
  // Sideways first, as the window opens (a sideways scroll is the fault itself).
  for (const e of controls) {
    const r = e.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    const x = room(e, 'x');
    if (r.left < x.a - 1 || r.right > x.b + 1) out.push(what(e) + ' spans ' + px(r.left) + '..' + px(r.right) + ' across, outside ' + px(x.a) + '..' + px(x.b));
  }
  for (const e of controls) {
    if (!shown(e)) continue;
    // (to the middle, as the wheel brings it clear of a heading or buttons that stay in view)
    e.scrollIntoView({ block: 'center', inline: 'nearest' });
    const r = e.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    const y = room(e, 'y');
    // (a text area taller than the room it shows in fills it, and scrolls its own text)
    const fills = r.top <= y.a + 1 && r.bottom >= y.b - 1;
    if ((r.top < y.a - 1 || r.bottom > y.b + 1) && !fills) {
      out.push(what(e) + ' spans ' + px(r.top) + '..' + px(r.bottom) + ' down, outside what shows of it ' + px(y.a) + '..' + px(y.b));
      continue;
    }
    // (a heading or a button row that stays in view while the box scrolls may lie over it)
    const hit = document.elementFromPoint((Math.max(r.left, 0) + Math.min(r.right, innerWidth)) / 2, (r.top + r.bottom) / 2);
    if (hit && !e.contains(hit) && !hit.contains(e) && !hit.closest('label')?.contains(e)) out.push(what(e) + ' lies under ' + what(hit));
  }
  for (const [e, y, x] of scrolled) {
    e.scrollTop = y;
    e.scrollLeft = x;
  }
  return out;
}
