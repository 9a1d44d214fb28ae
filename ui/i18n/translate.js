// The translator: walks the page and everything the scripts add or change later, writes the
// translation of each exact phrase (text nodes, title and placeholder attributes), keeps what it
// wrote so that switching back restores the English texts, and sets the direction.
const QM_NO_TEXT_PARENTS = new Set(['SCRIPT', 'STYLE', 'TEXTAREA', 'PRE', 'CODE']);
const QM_SKIP_INSIDE = '[data-notr], .log-text, .wiki-article';
const QM_COLOUR_WORDS = new Set(['Red', 'Orange', 'Gold', 'Green', 'Teal', 'Blue', 'Purple', 'Pink', 'Slate']);
// Tooltips, placeholders and the labels read out for an element that shows no text of its own.
const QM_TR_ATTRS = ['title', 'placeholder', 'aria-label'];
// A number with its Latin unit ("4 GB", "12 ms") in a translation for a right-to-left language: kept
// as one piece read left to right, or the line would show it as "GB 4".
const QM_UNIT = /(^|[^\d\u2066.,-])(-?\d+(?:[.,]\d+)*) (GB|MB|KB|ms|px|FPS)(?![A-Za-z])/g;
// Elements that show user content in its own direction while the page is right-to-left.
const QM_DIR_AUTO = [
  'input:not([type="range"]):not([type="checkbox"]):not([type="color"]):not([type="file"])', 'textarea',
  '.mod-title', '.mod-desc', '.news-card li', '.news-list li', '.whats-new li', '.news-card p', '.wiki-result',
  '.storage-row > :first-child', '.proj-desc', '.log-text', '[data-username]', '.pi-name', '.inst-name',
].join(', ');

const qmLang = (() => {
  let code = 'en';
  let busy = false;
  let observer = null;
  const textRec = new Map(); // text node -> {en, tr}
  const attrRec = new Map(); // element -> {attr: {en, tr}}
  const dirMarked = new Set();
  // Each pattern with the start of its parts reported (the "d" flag).
  const withIndices = new WeakMap();

  const norm = (s) => String(s).replace(/\s+/g, ' ').trim();

  // The characters of a matched phrase that lie outside every captured part.
  function fixedChars(m, length) {
    if (!m.indices) return 0;
    const spans = m.indices.slice(1).filter(Boolean).sort((a, b) => a[0] - b[0]);
    let covered = 0;
    let end = 0;
    for (const [from, to] of spans) {
      const start = Math.max(from, end);
      if (to > start) covered += to - start;
      end = Math.max(end, to);
    }
    return length - covered;
  }

  function lookup(text) {
    const lang = QM_LANGUAGES[code];
    if (!lang || !lang.dict) return null;
    const phrase = norm(text);
    if (!phrase) return null;
    let tr = lang.dict.get(phrase);
    if (tr === undefined) {
      // The most specific pattern wins, whatever order the pattern files were loaded in: the one
      // that fixes the most characters of the phrase outside its parts ("Play (\d+) days in a row"
      // before "Play (.+)"); among equals, the first loaded.
      tr = null;
      let best = -1;
      for (const [re, build] of lang.patterns) {
        // A pattern is a RegExp, or an object with its own exec (which counts as no fixed characters).
        let at = re instanceof RegExp ? withIndices.get(re) : re;
        if (!at) withIndices.set(re, (at = new RegExp(re.source, re.flags.replace('g', '') + 'd')));
        const m = at.exec(phrase);
        if (!m) continue;
        const fixed = fixedChars(m, phrase.length);
        if (fixed <= best) continue;
        const built = build(m, lang) || null;
        if (built === null) continue;
        tr = built;
        best = fixed;
      }
    }
    if (tr === null || tr === undefined) return null;
    if (lang.rtl) tr = String(tr).replace(QM_UNIT, '$1\u2066$2 $3\u2069');
    const lead = /^\s*/.exec(text)[0];
    const trail = /\s*$/.exec(text)[0];
    return lead + tr + trail;
  }

  function skipped(node) {
    const p = node.parentElement;
    if (!p) return true;
    if (QM_NO_TEXT_PARENTS.has(p.tagName)) return true;
    return !!p.closest(QM_SKIP_INSIDE);
  }

  function textNode(n) {
    if (!n.parentNode || skipped(n)) return;
    const cur = n.nodeValue;
    const rec = textRec.get(n);
    if (rec && cur === rec.tr) return;
    if (QM_COLOUR_WORDS.has(cur.trim())) return;
    const tr = lookup(cur);
    if (tr !== null && tr !== cur) {
      textRec.set(n, { en: cur, tr });
      n.nodeValue = tr;
    }
  }

  function attrs(e) {
    if (e.closest(QM_SKIP_INSIDE)) return;
    for (const a of QM_TR_ATTRS) {
      if (!e.hasAttribute(a)) continue;
      const cur = e.getAttribute(a);
      const recs = attrRec.get(e) || {};
      if (recs[a] && recs[a].tr === cur) continue;
      const tr = lookup(cur);
      if (tr !== null && tr !== cur) {
        recs[a] = { en: cur, tr };
        attrRec.set(e, recs);
        e.setAttribute(a, tr);
      }
    }
  }

  function marks(root) {
    if (document.documentElement.dir !== 'rtl' || !(root instanceof Element)) return;
    const list = root.matches(QM_DIR_AUTO) ? [root, ...root.querySelectorAll(QM_DIR_AUTO)] : root.querySelectorAll(QM_DIR_AUTO);
    for (const e of list) {
      if (e.hasAttribute('dir')) continue;
      e.setAttribute('dir', 'auto');
      dirMarked.add(e);
    }
  }

  function walk(root) {
    marks(root);
    if (root.nodeType === Node.TEXT_NODE) return textNode(root);
    if (!(root instanceof Element)) return;
    const it = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    const nodes = [];
    for (let n = it.nextNode(); n; n = it.nextNode()) nodes.push(n);
    for (const n of nodes) textNode(n);
    const sel = QM_TR_ATTRS.map((a) => '[' + a + ']').join(', ');
    if (root.matches(sel)) attrs(root);
    for (const e of root.querySelectorAll(sel)) attrs(e);
  }

  function handle(reports) {
    busy = true;
    try {
      for (const r of reports) {
        if (r.type === 'childList') for (const n of r.addedNodes) walk(n);
        else if (r.type === 'characterData') textNode(r.target);
        else if (r.type === 'attributes') attrs(r.target);
      }
    } finally {
      busy = false;
    }
  }

  function undo() {
    for (const e of dirMarked) e.removeAttribute('dir');
    dirMarked.clear();
    for (const [n, rec] of textRec) if (n.nodeValue === rec.tr) n.nodeValue = rec.en;
    for (const [e, recs] of attrRec) {
      for (const [a, rec] of Object.entries(recs)) if (e.getAttribute(a) === rec.tr) e.setAttribute(a, rec.en);
    }
    textRec.clear();
    attrRec.clear();
  }

  function set(next) {
    const c = Object.prototype.hasOwnProperty.call(QM_LANGUAGES, next) ? next : 'en';
    busy = true;
    if (observer) {
      observer.takeRecords();
      observer.disconnect();
    }
    undo();
    code = c;
    const lang = QM_LANGUAGES[c];
    const rtl = !!lang.rtl && S.rtl !== false;
    const html = document.documentElement;
    html.lang = c;
    html.dir = rtl ? 'rtl' : 'ltr';
    document.body.classList.toggle('rtl', rtl);
    document.body.classList.toggle('lang-' + c, true);
    for (const k of Object.keys(QM_LANGUAGES)) if (k !== c) document.body.classList.remove('lang-' + k);
    if (lang.dict) {
      walk(document.body);
      busy = false;
      if (!observer) observer = new MutationObserver(handle);
      observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: QM_TR_ATTRS });
    } else busy = false;
  }

  const langs = {};
  for (const [k, v] of Object.entries(QM_LANGUAGES)) langs[k] = v.name;
  return {
    set,
    get: () => code,
    langs,
    // The translation of one phrase in the current language, or null (for tests and tools).
    phrase: (text) => lookup(String(text)),
    // The English text of an element whose texts may have been translated.
    english(e) {
      let out = '';
      const w = document.createTreeWalker(e, NodeFilter.SHOW_TEXT);
      for (let n = w.nextNode(); n; n = w.nextNode()) {
        const rec = textRec.get(n);
        out += rec && n.nodeValue === rec.tr ? rec.en : n.nodeValue;
      }
      return out;
    },
    isBusy: () => busy,
  };
})();
window.qmLang = qmLang;

qmSafe('language settings', () => {
  const opts = Object.entries(qmLang.langs).map(([k, name]) => [k, name]);
  const card = qmCard('Language', 'launcher', [
    ['s', 'lang', 'Interface language', 'The language of the launcher. Texts that are not translated yet stay in English', opts, 'en'],
    ['t', 'rtl', 'Right-to-left layout', 'Mirror the layout for languages written from right to left (Hebrew)', true],
  ], $('#cardDisplay'));
  card.id = 'cardLanguage';
  // The language names are shown in their own language.
  $('[data-s="lang"]', card).setAttribute('data-notr', '');
  const inner = applySettings;
  applySettings = function () {
    inner();
    const want = Object.prototype.hasOwnProperty.call(QM_LANGUAGES, S.lang) ? S.lang : 'en';
    const rtl = !!QM_LANGUAGES[want].rtl && S.rtl !== false;
    if (want !== qmLang.get() || (document.documentElement.dir === 'rtl') !== rtl) qmLang.set(want);
  };
});
