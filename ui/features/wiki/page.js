// The Wiki page: home (categories, saved and recent articles, outside tools), search and the
// reader. Articles are shown in a frame that runs no script at all (sandboxed, with a policy that
// allows none), so nothing in an article can reach the page bridge; the frame's own document
// holds only the sanitised nodes.
const QM_WIKI_TILES = [
  ['Skills', 'Skills', '#43d17a'], ['Collections', 'Collections', '#f5b942'], ['Minions', 'Minions', '#5aa9ff'],
  ['Slayers', 'Slayers', '#ff5a6a'], ['Dungeons', 'Dungeons', '#b07bff'], ['Pets', 'Pets', '#ff8fd0'], ['Bazaar', 'Bazaar', '#3ddbc5'],
  ['Auction House', 'Auction_House', '#ffd166'], ['Enchantments', 'Enchantments', '#9d7bff'], ['Reforges', 'Reforges', '#ff9f5a'],
  ['Islands', 'Islands', '#6fd0ff'], ['Fishing', 'Fishing', '#4fb3ff'],
];
const QM_WIKI_TOOLS = [
  ['SkyCrypt (player stats)', 'linkSkyStats', 'sky.shiiyu.moe'], ['Elite (tools)', 'linkSkyTools', 'elitebot.dev'],
  ['Hypixel forums', 'linkForums', 'hypixel.net'], ['Hypixel status', 'linkStatus', 'status.hypixel.net'],
];
// `seq`: the number shared by searches and article loads (only the latest answer is used);
// `search`: the searches' own number, which an emptied box also moves on; `loading`: the number
// of the article load the reader shows "Loading..." for, or 0.
const qmWiki = { seq: 0, search: 0, loading: 0, current: null, stack: [], timer: null };

function qmWikiList(key) {
  const v = store.get(key, []);
  return Array.isArray(v) ? v.filter((t) => typeof t === 'string' && t) : [];
}

function qmWikiOpenLink(url) {
  return Promise.resolve(invoke('open_url', { url })).catch((e) => toast(errText(e)));
}

function qmWikiView(name) {
  $('#wikiHome').hidden = name !== 'home';
  $('#wikiReader').hidden = name !== 'reader';
  $('#wikiBack').hidden = name !== 'reader';
}

function qmWikiChips(box, key, empty) {
  box.replaceChildren();
  const list = qmWikiList(key);
  if (!list.length) box.appendChild(el('p', 'muted', empty));
  for (const t of list) {
    const c = el('button', 'chip', t);
    c.addEventListener('click', () => qmWikiOpen(t));
    box.appendChild(c);
  }
}

function qmWikiHome() {
  qmWiki.seq++;
  qmWikiShowHome();
}

function qmWikiShowHome() {
  qmWiki.current = null;
  qmWiki.stack = [];
  qmWiki.loading = 0;
  qmWikiChips($('#wikiSaved'), 'qm.wikiMarks', 'Press the star on any article to keep it here.');
  qmWikiChips($('#wikiRecent'), 'qm.wikiRecent', 'Articles you open will show up here.');
  qmWikiView('home');
}

function qmWikiStar() {
  const b = $('#wikiStar');
  if (b) b.textContent = qmWiki.current && qmWikiList('qm.wikiMarks').includes(qmWiki.current) ? '★ Saved' : '☆ Save';
}

// Paints the article into the frame once its empty, script-free document is ready.
function qmWikiShow(html) {
  const old = $('#wikiFrame');
  const frame = document.createElement('iframe');
  frame.id = 'wikiFrame';
  frame.className = 'wiki-frame';
  frame.setAttribute('sandbox', 'allow-same-origin');
  frame.setAttribute('referrerpolicy', 'no-referrer');
  const cs = getComputedStyle(document.body);
  const accent = getComputedStyle(document.documentElement).getPropertyValue('--red').trim();
  const colour = QM_COLOUR.test(accent) ? accent : '#ff2d3d';
  frame.srcdoc = '<!DOCTYPE html><html><head><meta charset="utf-8">' +
    '<meta http-equiv="Content-Security-Policy" content="default-src \'none\'; img-src ' + esc(QM_WIKI_ORIGIN) +
    '; style-src \'unsafe-inline\'">' +
    '<style>html,body{margin:0;background:transparent;color:' + esc(cs.color) + ';font:14px/1.55 ' + esc(cs.fontFamily) + ';overflow:hidden}' +
    'body{padding:2px 4px 16px}a{color:inherit;text-decoration:none;cursor:default}a[data-wiki],a[data-out]{color:' + colour + '}a[data-wiki],a[data-out]{cursor:pointer}' +
    'a[data-wiki]:hover,a[data-out]:hover{text-decoration:underline}img{max-width:100%;height:auto}' +
    'table{border-collapse:collapse;max-width:100%}td,th{border:1px solid rgba(255,255,255,.12);padding:4px 6px;vertical-align:top}' +
    'h1,h2,h3{font-weight:700;border-bottom:1px solid rgba(255,255,255,.1);padding-bottom:3px}pre{white-space:pre-wrap}' +
    // Elements that enlarge their text by themselves stay within the article's text bound, nested or not.
    'h1{font-size:min(2em,' + QM_WIKI_FONT_MAX + ')}h2{font-size:min(1.5em,' + QM_WIKI_FONT_MAX + ')}h3{font-size:min(1.17em,' +
    QM_WIKI_FONT_MAX + ')}big{font-size:min(1.2em,' + QM_WIKI_FONT_MAX + ')}</style>' +
    '</head><body></body></html>';
  const fit = () => {
    const d = frame.contentDocument;
    if (d && d.documentElement) frame.style.height = Math.max(120, d.documentElement.scrollHeight) + 'px';
  };
  frame.addEventListener('load', () => {
    const d = frame.contentDocument;
    if (!d || !d.body) return;
    d.body.replaceChildren(qmWikiClean(html, d));
    d.addEventListener('click', (e) => {
      const a = e.target && e.target.closest ? e.target.closest('a') : null;
      if (!a) return;
      e.preventDefault();
      if (a.dataset.wiki) qmWikiOpenPage(a.dataset.wiki, true);
      else if (a.dataset.out) qmWikiOpenLink(a.dataset.out);
    });
    d.addEventListener('load', fit, true); // pictures arriving
    fit();
  }, { once: true });
  old.replaceWith(frame);
}

// A search dropped the article being loaded: the reader goes back to what it showed before
// (the article, or home), so it never waits for an answer that will not be used.
function qmWikiDropLoad() {
  if (!qmWiki.loading) return;
  qmWiki.loading = 0;
  if (!qmWiki.current) {
    qmWikiShowHome();
    return;
  }
  $('#wikiTitle').textContent = qmWiki.current;
  $('#wikiStatus').hidden = true;
  qmWikiStar();
}

async function qmWikiOpenPage(title, push) {
  const n = ++qmWiki.seq;
  const prev = qmWiki.current;
  qmWiki.loading = n;
  qmWikiView('reader');
  $('#wikiTitle').textContent = title;
  $('#wikiStatus').textContent = 'Loading...';
  $('#wikiStatus').hidden = false;
  try {
    const r = await invoke('wiki_page', { title });
    if (n !== qmWiki.seq) return;
    qmWiki.loading = 0;
    if (push && prev) qmWiki.stack.push(prev);
    const shown = typeof r.title === 'string' && r.title ? r.title : title;
    qmWiki.current = shown;
    $('#wikiTitle').textContent = shown;
    $('#wikiStatus').hidden = true;
    qmWikiShow(typeof r.html === 'string' ? r.html : '');
    const scroller = $('#content');
    if (scroller) scroller.scrollTop = 0;
    store.set('qm.wikiRecent', [shown, ...qmWikiList('qm.wikiRecent').filter((t) => t !== shown)].slice(0, 10));
    qmWikiStar();
  } catch (e) {
    if (n !== qmWiki.seq) return;
    qmWiki.loading = 0;
    $('#wikiStatus').hidden = true;
    qmWikiShow('');
    toast(errText(e));
    if (prev) qmWikiOpenPage(prev, false);
    else qmWikiHome();
  }
}

function qmWikiOpen(title) {
  return qmWikiOpenPage(String(title), true);
}
window.qmWikiOpen = qmWikiOpen;

async function qmWikiSearch(q) {
  const box = $('#wikiHits');
  const none = $('#wikiNone');
  // An empty box only clears the results (and drops a search on its way): an article being
  // loaded still arrives.
  if (!q.trim()) {
    qmWiki.search++;
    box.replaceChildren();
    none.hidden = true;
    return;
  }
  const n = ++qmWiki.seq;
  const mine = ++qmWiki.search;
  qmWikiDropLoad();
  try {
    const hits = await invoke('wiki_search', { query: q });
    if (n !== qmWiki.seq || mine !== qmWiki.search) return;
    box.replaceChildren();
    const list = Array.isArray(hits) ? hits.filter((h) => h && typeof h.title === 'string' && h.title) : [];
    none.hidden = list.length > 0;
    for (const h of list) {
      const b = el('button', 'wiki-hit');
      b.appendChild(el('b', '', h.title));
      b.appendChild(el('small', 'muted', typeof h.snippet === 'string' ? h.snippet : ''));
      b.addEventListener('click', () => {
        $('#wikiQuery').value = '';
        box.replaceChildren();
        none.hidden = true;
        qmWikiOpen(h.title);
      });
      box.appendChild(b);
    }
  } catch (e) {
    if (n !== qmWiki.seq || mine !== qmWiki.search) return;
    box.replaceChildren(el('p', 'err', errText(e)));
    none.hidden = true;
  }
}

qmSafe('wiki', () => {
  const pg = $('#page-wiki');
  const head = $('.page-head', pg);
  const back = el('button', 'btn', '← Back');
  back.id = 'wikiBack';
  back.hidden = true;
  const home = el('button', 'btn', 'Wiki home');
  home.id = 'wikiHomeBtn';
  const q = document.createElement('input');
  q.type = 'search';
  q.id = 'wikiQuery';
  q.placeholder = 'Search the wiki: items, minions, pets, slayers...';
  q.autocomplete = 'off';
  q.spellcheck = false;
  head.append(el('div', 'grow'), back, home);
  const search = el('div', 'wiki-search');
  const hits = el('div', 'wiki-hits');
  hits.id = 'wikiHits';
  const none = el('div', 'wiki-none');
  none.id = 'wikiNone';
  none.hidden = true;
  none.append(el('b', '', 'No results'), el('small', 'muted', 'Try a different word.'));
  search.append(q, hits, none);

  const homeView = el('div', 'wiki-home');
  homeView.id = 'wikiHome';
  homeView.appendChild(el('h3', '', 'Browse'));
  const tiles = el('div', 'wiki-tiles');
  for (const [label, article, colour] of QM_WIKI_TILES) {
    const t = el('button', 'wiki-tile', label);
    t.style.setProperty('--tile', colour);
    t.addEventListener('click', () => qmWikiOpen(article.replace(/_/g, ' ')));
    tiles.appendChild(t);
  }
  const saved = el('div', 'wiki-chips');
  saved.id = 'wikiSaved';
  const recent = el('div', 'wiki-chips');
  recent.id = 'wikiRecent';
  const tools = el('div', 'wiki-chips');
  for (const [label, key, def] of QM_WIKI_TOOLS) {
    const host = (QM && QM.endpoints && QM.endpoints[key]) || def;
    const b = el('button', 'btn', label + ' ↗');
    b.addEventListener('click', () => qmWikiOpenLink('https://' + host + '/'));
    tools.appendChild(b);
  }
  const wikiHost = QM_WIKI_ORIGIN.replace(/^https:\/\//, '');
  homeView.append(tiles, el('h3', '', 'Saved'), saved, el('h3', '', 'Recently opened'), recent, el('h3', '', 'Outside tools'), tools,
    el('p', 'muted wiki-note', 'Articles come from the community SkyBlock wiki (' + wikiHost + '). Not affiliated with Hypixel.'));

  const reader = el('div', 'wiki-reader');
  reader.id = 'wikiReader';
  reader.hidden = true;
  const bar = el('div', 'wiki-bar');
  const title = el('h2', 'wiki-title');
  title.id = 'wikiTitle';
  const star = el('button', 'btn', '☆ Save');
  star.id = 'wikiStar';
  const browser = el('button', 'btn', 'Open in browser');
  browser.id = 'wikiBrowser';
  bar.append(title, el('div', 'grow'), star, browser);
  const status = el('p', 'muted');
  status.id = 'wikiStatus';
  const frame = document.createElement('iframe');
  frame.id = 'wikiFrame';
  frame.className = 'wiki-frame';
  frame.setAttribute('sandbox', '');
  reader.append(bar, status, frame);
  pg.append(search, homeView, reader);

  q.addEventListener('input', () => {
    clearTimeout(qmWiki.timer);
    if (!q.value.trim()) {
      qmWikiSearch('');
      return;
    }
    qmWiki.timer = setTimeout(() => qmWikiSearch(q.value), 350);
  });
  q.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter') return;
    e.preventDefault();
    clearTimeout(qmWiki.timer);
    qmWikiSearch(q.value);
  });
  back.addEventListener('click', () => {
    const prev = qmWiki.stack.pop();
    if (prev) qmWikiOpenPage(prev, false);
    else qmWikiHome();
  });
  home.addEventListener('click', qmWikiHome);
  star.addEventListener('click', () => {
    const t = qmWiki.current;
    if (!t) return;
    const marks = qmWikiList('qm.wikiMarks');
    store.set('qm.wikiMarks', marks.includes(t) ? marks.filter((x) => x !== t) : [t, ...marks]);
    qmWikiStar();
  });
  browser.addEventListener('click', () => {
    if (qmWiki.current) qmWikiOpenLink(QM_WIKI_ORIGIN + '/w/' + encodeURIComponent(qmWiki.current.replace(/ /g, '_')));
  });
  qmWikiHome();
});
