// The Play page's "Minecraft news" card beside the player card: the game's latest patch notes
// (cached under "qm.news", refreshed once at start).
function qmNewsCard() {
  let card = $('#newsCard');
  if (card) return card;
  const panel = $('#playerPanel');
  // (after the play block, which the instances pages place before the player card)
  if (!panel || !panel.parentElement || !$('#playInst')) return null;
  // One row: the news card and, beside it, the player card.
  const row = el('div', 'play-cards');
  panel.before(row);
  card = el('div', 'card play-news');
  card.id = 'newsCard';
  const head = el('div', 'pn-head');
  const link = el('button', 'btn small', 'minecraft.net');
  link.title = 'Open the game\'s website';
  link.addEventListener('click', () => {
    const host = (QM && QM.endpoints && QM.endpoints.linkGameSite) || 'www.minecraft.net';
    Promise.resolve(invoke('open_url', { url: 'https://' + host + '/' })).catch(() => {});
  });
  head.append(el('h3', '', 'Minecraft news'), link);
  const list = el('div', 'pn-list');
  list.id = 'newsCardList';
  list.appendChild(el('div', 'muted', 'Loading...'));
  card.append(head, list);
  row.append(card, panel);
  return card;
}

let qmNewsItems = null;
function paintNews(items) {
  qmNewsItems = items;
  if (!qmNewsCard()) return;
  const list = $('#newsCardList');
  list.replaceChildren();
  if (!items.length) list.appendChild(el('div', 'muted', 'No news right now'));
  for (const n of items) {
    const row = el('div', 'pn-item');
    const line = el('div', 'pn-line');
    line.append(el('span', 'tag' + (n.type === 'release' ? ' new' : ''), n.type || 'news'), el('b', '', n.title));
    row.append(line, el('div', 'muted small', n.text));
    list.appendChild(row);
  }
}

async function loadNews() {
  paintNews(qmCachedNews('qm.news'));
  try {
    const items = qmPatchNotes(JSON.parse(await invoke('fetch_text', { url: qmPatchNotesUrl() })), 5);
    if (!items.length) return;
    store.set('qm.news', items);
    paintNews(items);
  } catch (e) {
    /* the cached list stays */
  }
}
render = (function (inner) {
  return function () {
    const r = inner.apply(this, arguments);
    if (!$('#newsCard') && qmNewsCard() && qmNewsItems) paintNews(qmNewsItems);
    return r;
  };
})(render);
loadNews();
