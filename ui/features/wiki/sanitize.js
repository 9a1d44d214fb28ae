// The wiki's article HTML is edited by anyone: it is parsed inert (a document that runs nothing
// and loads nothing), and only listed elements and attributes are kept. Links lose their
// addresses and get marks instead (a wiki title or an outside address), pictures keep only
// http(s) addresses, relative ones made absolute on the wiki's origin.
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

// A picture address as kept: absolute http(s), "//host/..." as https, "/..." on the wiki's origin.
function qmWikiPicture(src) {
  const s = String(src || '').trim();
  if (/[\u0000-\u001f\u007f\s"'<>\\]/.test(s)) return null;
  if (s.startsWith('//')) return 'https:' + s;
  if (s.startsWith('/')) return QM_WIKI_ORIGIN + s;
  if (/^https?:\/\//i.test(s)) return s;
  return null;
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
    for (const attr of Array.from(child.attributes)) {
      const name = attr.name.toLowerCase();
      const keep = QM_WIKI_ATTRS.has(name) && !(name === 'style' && /url\s*\(|expression|javascript:|@import|behavior|-moz-binding/i.test(attr.value));
      if (!keep) child.removeAttribute(attr.name);
    }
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
