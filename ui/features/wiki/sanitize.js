// The wiki's article HTML is edited by anyone: it is parsed inert (a document that runs nothing
// and loads nothing), and only listed elements and attributes are kept. Links lose their
// addresses and get marks instead (a wiki title or an outside address), pictures load only from
// the wiki's own origin, and styles keep no way to load anything or to leave the article's flow.
const QM_WIKI_ORIGIN = 'https://' + ((QM && QM.endpoints && QM.endpoints.linkWiki) || 'wiki.hypixel.net');
const QM_WIKI_OUT_HOSTS = ['linkForums', 'linkSkyStats', 'linkSkyTools'].map((k) =>
  (QM && QM.endpoints && QM.endpoints[k]) || { linkForums: 'hypixel.net', linkSkyStats: 'sky.shiiyu.moe', linkSkyTools: 'elitebot.dev' }[k]);

// Removed with everything inside them.
const QM_WIKI_DROP = new Set(['script', 'style', 'link', 'iframe', 'object', 'embed', 'form', 'input', 'button', 'noscript', 'video',
  'audio', 'meta', 'base', 'template', 'svg', 'math', 'textarea', 'select', 'option', 'title', 'head', 'frame', 'frameset', 'applet',
  'canvas', 'source', 'track', 'param', 'map', 'area', 'dialog', 'portal', 'slot', 'xmp', 'plaintext', 'noembed', 'noframes']);
// Kept; any other element is replaced by its children.
const QM_WIKI_KEEP = new Set(['a', 'abbr', 'article', 'aside', 'b', 'bdi', 'bdo', 'big', 'blockquote', 'br', 'caption', 'center', 'cite',
  'code', 'col', 'colgroup', 'dd', 'del', 'details', 'dfn', 'div', 'dl', 'dt', 'em', 'figcaption', 'figure', 'font', 'footer', 'h1', 'h2',
  'h3', 'h4', 'h5', 'h6', 'header', 'hr', 'i', 'img', 'ins', 'kbd', 'li', 'mark', 'ol', 'p', 'pre', 'q', 'rp', 'rt', 'ruby', 's', 'samp',
  'section', 'small', 'span', 'strike', 'strong', 'sub', 'summary', 'sup', 'table', 'tbody', 'td', 'tfoot', 'th', 'thead', 'time', 'tr',
  'tt', 'u', 'ul', 'var', 'wbr']);
const QM_WIKI_ATTRS = new Set(['id', 'class', 'title', 'alt', 'width', 'height', 'colspan', 'rowspan', 'align', 'valign', 'style', 'lang', 'dir',
  'scope', 'span', 'start', 'reversed', 'open', 'color', 'size']);
const QM_WIKI_SKIP_NS = /^(file|special|category|template|help|user)[:_]/i;

// Style values that could load something (a picture, a font, another sheet) or hide it behind an
// escape: the whole attribute goes.
const QM_WIKI_STYLE_BAD = /\\|url|image-set|expression|@import|javascript:|behavior|-moz-binding/i;
// The style properties an article may set: colours, fonts, text alignment, borders, padding,
// sizes, margins and table and list layout. Nothing else stays: no position, offset, transform,
// negative margin or layer of its own (opacity, filter, will-change, isolation...), any of which
// lets a block lie over the article's links (a fake sign-in window over the article).
const QM_WIKI_STYLE_KEEP = new Set(['color', 'text-align', 'text-align-last', 'text-transform', 'text-overflow', 'white-space',
  'white-space-collapse', 'text-wrap', 'text-wrap-mode', 'text-wrap-style', 'word-break', 'overflow-wrap', 'word-wrap', 'hyphens',
  'border-collapse', 'border-spacing', 'caption-side', 'empty-cells', 'table-layout', 'list-style-type', 'list-style-position', 'float',
  'clear', 'overflow-x', 'overflow-y', 'visibility', 'width', 'height', 'min-width', 'min-height', 'max-width', 'max-height']);
// Fonts, backgrounds (pictures are refused above), underlines, padding, and borders without
// border pictures (those may paint outside the box).
const QM_WIKI_STYLE_FAMILY = /^(font|background|text-decoration|padding)-|^border-(?!image)[a-z-]*-(width|style|color|radius)$/;
// Margins only when not negative: a length, a percentage, 0 or auto (no calc(), no var()).
const QM_WIKI_STYLE_MARGIN = /^margin-/;
const QM_WIKI_NONNEG = /^(auto|0|(\d+(\.\d+)?|\.\d+)(px|em|rem|ex|ch|pt|pc|cm|mm|in|q|%|vw|vh))$/i;
// Layouts that keep every box in the article's flow (no grid or flex placement).
const QM_WIKI_DISPLAY = /^(none|block|inline|inline-block|flow-root|list-item|table|inline-table|table-row|table-cell|table-caption|table-row-group|table-header-group|table-footer-group|table-column|table-column-group)$/i;
// Alignment by keyword only: a length would lift a box over other lines.
const QM_WIKI_VALIGN = /^(baseline|top|middle|bottom|text-top|text-bottom|sub|super)$/i;
// An inline box's background and its clicks cover its text's full height (the font's ascent and
// descent), however small its line is: with a line height below the font's own the text reaches
// over the lines above and below it. So a line height is "normal" or a number of at least 1.4
// (above the usual fonts' own); a percentage becomes that number, since a percentage is passed
// down as a length and a larger text inside would outgrow it. A fixed length is dropped.
const QM_WIKI_LINE_MIN = 1.4;
function qmWikiLineHeight(v) {
  if (v === 'normal') return v;
  const m = /^(\d+(\.\d+)?|\.\d+)(%?)$/.exec(v);
  if (!m) return null;
  const n = m[3] ? Number(m[1]) / 100 : Number(m[1]);
  return n >= QM_WIKI_LINE_MIN ? String(n) : null;
}
// Text is at most this large (a 4000 px letter fills the reader and more than the line can hold:
// ruby text over it reaches the lines above). Each size the article sets becomes min(size, bound),
// and the frame bounds the elements that grow their text by themselves (headings, big).
const QM_WIKI_FONT_MAX = '48px';
const QM_WIKI_FONT_KEYWORD = /^(xx-small|x-small|small|medium|large|x-large|xx-large|xxx-large|smaller)$/;
function qmWikiFontSize(v) {
  if (QM_WIKI_FONT_KEYWORD.test(v)) return v;
  if (v === 'larger') return 'min(1.2em, ' + QM_WIKI_FONT_MAX + ')';
  return 'min(' + v + ', ' + QM_WIKI_FONT_MAX + ')';
}
// Kept family members that would still paint beyond the line: a size adjustment scales the text
// past the bound above, a thick underline reaches into the next lines.
const QM_WIKI_STYLE_UNBOUNDED = new Set(['font-size-adjust', 'text-decoration-thickness']);

// The bounded form of a size the article may set (null: drop it), or undefined for other properties.
function qmWikiStyleBounded(name, v) {
  if (name === 'font-size') return qmWikiFontSize(v);
  if (name === 'line-height') return qmWikiLineHeight(v);
  return undefined;
}

function qmWikiStyleKept(name, value) {
  const v = value.trim().toLowerCase();
  if (/\bvar\(|\benv\(/.test(v)) return false;
  if (QM_WIKI_STYLE_UNBOUNDED.has(name)) return false;
  if (QM_WIKI_STYLE_KEEP.has(name) || QM_WIKI_STYLE_FAMILY.test(name)) return true;
  if (QM_WIKI_STYLE_MARGIN.test(name)) return QM_WIKI_NONNEG.test(v);
  if (name === 'display') return QM_WIKI_DISPLAY.test(v);
  if (name === 'vertical-align') return QM_WIKI_VALIGN.test(v);
  return false;
}

// Tables grow around what they hold; any other box given a size keeps what does not fit inside
// it, so nothing of it reaches over the boxes that follow.
const QM_WIKI_GROWS = new Set(['table', 'tbody', 'thead', 'tfoot', 'tr', 'td', 'th', 'col', 'colgroup', 'caption', 'img']);

// A picture address as kept: only the wiki's own origin, as "/path" or as the whole address.
// Anything else ("//host/x", another host, another scheme) loads nothing.
function qmWikiPicture(src) {
  const s = String(src || '').trim();
  if (/[\u0000-\u001f\u007f\s"'<>\\]/.test(s)) return null;
  if (s.startsWith('/') && !s.startsWith('//')) return QM_WIKI_ORIGIN + s;
  if (s.startsWith(QM_WIKI_ORIGIN + '/')) return s;
  return null;
}

// Elements laid out inline unless their style says otherwise. An inline box's vertical padding
// and borders take no room in its line: they paint over the lines above and below (and take their
// clicks), so such a box keeps only its horizontal ones.
const QM_WIKI_INLINE = new Set(['a', 'abbr', 'b', 'bdi', 'bdo', 'big', 'cite', 'code', 'del', 'dfn', 'em', 'font', 'i', 'ins', 'kbd',
  'mark', 'q', 'rp', 'rt', 'ruby', 's', 'samp', 'small', 'span', 'strike', 'strong', 'sub', 'sup', 'time', 'tt', 'u', 'var']);
const QM_WIKI_VERTICAL_EDGE = /^(padding|border)-(top|bottom|block)/;

// The style attribute's value as kept, or '' when none of it may stay.
function qmWikiStyle(el) {
  const raw = el.getAttribute('style') || '';
  if (QM_WIKI_STYLE_BAD.test(raw)) return '';
  const st = el.style;
  for (const name of Array.from(st)) {
    const value = st.getPropertyValue(name).trim().toLowerCase();
    const bounded = qmWikiStyleBounded(name, value);
    if (bounded !== undefined) {
      const priority = st.getPropertyPriority(name);
      st.removeProperty(name);
      // A value the bound does not take (an unknown form) leaves nothing behind.
      if (bounded !== null && !/\bvar\(|\benv\(/.test(value)) st.setProperty(name, bounded, priority);
    } else if (!qmWikiStyleKept(name, value)) {
      st.removeProperty(name);
    }
  }
  const display = st.getPropertyValue('display').trim().toLowerCase();
  if (display === 'inline' || (!display && QM_WIKI_INLINE.has(el.localName))) {
    for (const name of Array.from(st)) if (QM_WIKI_VERTICAL_EDGE.test(name)) st.removeProperty(name);
  }
  const sized = ['width', 'height', 'max-width', 'max-height'].some((n) => st.getPropertyValue(n));
  const held = ['overflow-x', 'overflow-y'].every((n) => /^(hidden|auto|scroll|clip)$/.test(st.getPropertyValue(n)));
  if (sized && !held && !QM_WIKI_GROWS.has(el.localName)) {
    st.setProperty('overflow', 'auto');
  }
  return st.cssText;
}

function qmWikiSrcset(v) {
  const out = [];
  for (const part of String(v || '').split(',')) {
    const bits = part.trim().split(/\s+/);
    const url = qmWikiPicture(bits[0]);
    const desc = bits.slice(1).join(' ');
    if (url && /^(\d+(\.\d+)?[wx])?$/.test(desc)) out.push(desc ? url + ' ' + desc : url);
  }
  return out.join(', ');
}

function qmWikiDecode(t) {
  try {
    return decodeURIComponent(t);
  } catch (e) {
    return t;
  }
}

// The mark of a link: {wiki: title} for an article, {out: address} for an outside page, or null.
function qmWikiLinkMark(href) {
  if (typeof href !== 'string') return null;
  const h = href.trim();
  if (h.startsWith('/w/')) {
    const raw = h.slice(3).split(/[#?]/)[0];
    const title = qmWikiDecode(raw);
    if (raw && !QM_WIKI_SKIP_NS.test(title)) return { wiki: title.replace(/_/g, ' ') };
  }
  if (/^https:\/\//.test(h) && !/[\s"'<>\\\u0000-\u001f]/.test(h)) {
    for (const host of QM_WIKI_OUT_HOSTS) if (h.startsWith('https://' + host + '/')) return { out: h };
  }
  if (h.startsWith('/w/') && !/[\s"'<>\\\u0000-\u001f]/.test(h)) return { out: QM_WIKI_ORIGIN + h };
  return null;
}

function qmWikiCleanNode(node, doc) {
  for (const child of Array.from(node.childNodes)) {
    if (child.nodeType === Node.TEXT_NODE) continue;
    if (child.nodeType !== Node.ELEMENT_NODE) {
      child.remove(); // comments, processing instructions
      continue;
    }
    const tag = child.localName;
    if (child.namespaceURI !== 'http://www.w3.org/1999/xhtml' || QM_WIKI_DROP.has(tag)) {
      child.remove();
      continue;
    }
    qmWikiCleanNode(child, doc);
    if (!QM_WIKI_KEEP.has(tag)) {
      child.replaceWith(...Array.from(child.childNodes));
      continue;
    }
    const href = tag === 'a' ? child.getAttribute('href') : null;
    const src = tag === 'img' ? child.getAttribute('src') : null;
    const srcset = tag === 'img' ? child.getAttribute('srcset') : null;
    const style = child.hasAttribute('style') ? qmWikiStyle(child) : '';
    for (const attr of Array.from(child.attributes)) {
      if (!QM_WIKI_ATTRS.has(attr.name.toLowerCase()) || attr.name.toLowerCase() === 'style') child.removeAttribute(attr.name);
    }
    if (style) child.setAttribute('style', style);
    if (tag === 'img') {
      const s = qmWikiPicture(src);
      if (s) child.setAttribute('src', s);
      const ss = srcset ? qmWikiSrcset(srcset) : '';
      if (ss) child.setAttribute('srcset', ss);
      child.setAttribute('loading', 'lazy');
    }
    if (tag === 'a') {
      const mark = qmWikiLinkMark(href);
      if (mark && mark.wiki) child.setAttribute('data-wiki', mark.wiki);
      else if (mark && mark.out) child.setAttribute('data-out', mark.out);
    }
  }
}

// The article's HTML as a clean fragment (nodes of `into`'s document).
function qmWikiClean(html, into) {
  const doc = new DOMParser().parseFromString('<!DOCTYPE html><html><body>' + String(html || '') + '</body></html>', 'text/html');
  qmWikiCleanNode(doc.body, doc);
  const frag = (into || document).createDocumentFragment();
  for (const n of Array.from(doc.body.childNodes)) frag.appendChild((into || document).importNode(n, true));
  return frag;
}
