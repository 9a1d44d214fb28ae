// The News page: the launcher's release notes ("Quillmora" tab) and the game's patch notes
// ("Minecraft" tab, through the allow-listed text fetch, cached under "qm.news12"); the sidebar's
// News entry carries a dot until the current release notes were seen.
let qmNewsTab = 'app';
let qmMcNewsLoaded = false;

function qmNewsParts() {
  const pg = $('#page-news');
  if (!pg) return null;
  if ($('#newsTabs', pg)) return pg;
  const tabs = el('div', 'news-tabs');
  tabs.id = 'newsTabs';
  for (const [key, label] of [['app', 'Quillmora'], ['mc', 'Minecraft']]) {
    const b = el('button', 'chip', label);
    b.dataset.tab = key;
    b.addEventListener('click', () => qmNewsShow(key));
    tabs.appendChild(b);
  }
  const app = el('div', 'news-list');
  app.id = 'newsApp';
  const mc = el('div', 'news-mc');
  mc.id = 'newsMcBox';
  const list = el('div', 'news-list');
  list.id = 'newsMc';
  const link = el('button', 'btn small news-link', 'More on minecraft.net');
  link.addEventListener('click', () => {
    const host = (QM && QM.endpoints && QM.endpoints.linkGameSite) || 'www.minecraft.net';
    Promise.resolve(invoke('open_url', { url: 'https://' + host + '/' })).catch(() => {});
  });
  mc.append(list, link);
  pg.append(tabs, app, mc);
  return pg;
}

// One card per release of the launcher's changelog; "NEW" on the current one.
function qmPaintAppNews() {
  const box = $('#newsApp');
  if (!box) return;
  box.replaceChildren();
  const log = Array.isArray(QM_LOG) ? QM_LOG : [];
  for (const [version, date, items] of log) {
    const card = el('div', 'card news-card');
    const h = el('h3', '', 'Quillmora v' + version + (date ? ' - ' + date : ''));
    if (version === QM_VERSION) h.appendChild(el('span', 'tag new', 'NEW'));
    card.appendChild(h);
    const ul = el('ul');
    for (const t of Array.isArray(items) ? items : []) ul.appendChild(el('li', '', t));
    card.appendChild(ul);
    box.appendChild(card);
  }
}

function qmPaintMcNews(list) {
  const box = $('#newsMc');
  if (!box) return;
  box.replaceChildren();
  if (!list.length) box.appendChild(el('div', 'muted news-empty', 'Loading Minecraft news...'));
  for (const n of list) {
    const card = el('div', 'card news-card');
    const h = el('h3', '', n.title);
    if (n.type) h.appendChild(el('span', 'tag' + (n.type === 'release' ? ' new' : ''), n.type));
    card.append(h, el('p', 'muted', n.text));
    box.appendChild(card);
  }
}

// A text of the news service as shown: a text or a number; anything else (an object, a list)
// counts as missing rather than showing as "[object Object]".
function qmNewsText(v) {
  if (typeof v === 'string') return v;
  return typeof v === 'number' && Number.isFinite(v) ? String(v) : '';
}

// The first `max` patch notes as {title, type, text}; an entry without a title shows its version.
function qmPatchNotes(doc, max) {
  const entries = doc && Array.isArray(doc.entries) ? doc.entries : [];
  return entries.slice(0, max).map((e) => {
    const o = e && typeof e === 'object' ? e : {};
    return { title: qmNewsText(o.title) || qmNewsText(o.version), type: qmNewsText(o.type), text: qmNewsText(o.shortText) };
  });
}

// A stored list of patch notes as painted: items of the shape above, whatever the storage holds.
function qmCachedNews(key) {
  const l = store.get(key, []);
  return (Array.isArray(l) ? l : []).map((n) => {
    const o = n && typeof n === 'object' ? n : {};
    return { title: qmNewsText(o.title), type: qmNewsText(o.type), text: qmNewsText(o.text) };
  });
}

function qmPatchNotesUrl() {
  const e = QM && QM.endpoints ? QM.endpoints.fetchLauncherContent : null;
  return (typeof e === 'string' && e ? e : 'https://launchercontent.mojang.com/') + 'v2/javaPatchNotes.json';
}

async function qmLoadMcNews() {
  if (qmMcNewsLoaded) return;
  qmMcNewsLoaded = true;
  qmPaintMcNews(qmCachedNews('qm.news12'));
  try {
    const list = qmPatchNotes(JSON.parse(await invoke('fetch_text', { url: qmPatchNotesUrl() })), 12);
    store.set('qm.news12', list);
    qmPaintMcNews(list);
  } catch (e) {
    /* the cached list stays */
  }
}

// Shows one tab: "app", "mc" (and "stats", drawn by the statistics block).
function qmNewsShow(key) {
  qmNewsTab = key;
  for (const b of $$('#newsTabs [data-tab]')) b.classList.toggle('on', b.dataset.tab === key);
  $('#newsApp').hidden = key !== 'app';
  $('#newsMcBox').hidden = key !== 'mc';
  if (key === 'mc') qmLoadMcNews();
}

function qmNewsDot() {
  const nav = $('#navNews');
  if (!nav) return;
  let dot = $('.nav-dot', nav);
  if (!dot) {
    dot = el('i', 'nav-dot');
    nav.appendChild(dot);
  }
  dot.hidden = store.get('qm.seenVersion', '') === QM_VERSION;
}

go = (function (inner) {
  return function (name) {
    const r = inner.apply(this, arguments);
    if (name === 'news' && qmNewsParts()) {
      qmPaintAppNews();
      qmNewsShow(qmNewsTab);
      store.set('qm.seenVersion', QM_VERSION);
      qmNewsDot();
    }
    return r;
  };
})(go);

qmNewsDot();
