// The News page: the launcher's release notes with the sidebar dot, the game's patch notes from a
// fake launcher-content service (through fetch_text), the 7-day play-time chart, the Stats tab
// and the palette entry that opens it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, serveJson, toasted, until } from './app.mjs';
import { OFFLINE_FETCH, buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');

async function startContent() {
  const svc = { hits: 0 };
  const entries = [
    { title: '', version: '1.22', type: 'release', shortText: 'The <b>big</b> update.' },
    { title: 'Snapshot 26w02a', version: '26w02a', type: 'snapshot', shortText: 'Try new things.' },
    { title: 'Notes without text', version: 'x', type: '' },
    // Values of the wrong kind count as missing: the version stands in for the title.
    { title: { text: 'odd' }, version: '1.21.9', type: ['release'], shortText: { text: 'odd' } },
  ];
  for (let i = 0; i < 12; i++) entries.push({ title: 'Old notes ' + i, type: 'release', shortText: 'Older.' });
  Object.assign(svc, await serveJson((path) => {
    if (path !== '/content/v2/javaPatchNotes.json') return undefined;
    svc.hits++;
    return { version: 1, entries };
  }));
  return svc;
}

test('news page, 7-day chart and stats', { timeout: 240_000 }, async (t) => {
  const content = await startContent();
  const app = await openApp({
    prepare: (home) => {
      writeFileSync(home.env.QM_ENDPOINTS, JSON.stringify({ ...OFFLINE_FETCH, fetchLauncherContent: content.url + '/content/' }));
    },
  });
  const { page } = app;
  mkdirSync(shots, { recursive: true });
  try {
    await page.setViewportSize({ width: 1180, height: 760 });
    // Play today (1.5 h), yesterday (30 min) and three days ago (10 min); two recent sessions.
    await page.evaluate(() => {
      const day = (n) => qmDayKey(qmDaysBefore(Date.now(), n));
      localStorage.setItem('qm.daily', JSON.stringify({ [day(0)]: 5400, [day(1)]: 1800, [day(3)]: 600 }));
      localStorage.setItem('qm.sessions', JSON.stringify([
        { n: 'Survival', t: Date.now() - 60_000, s: 5400 },
        { n: '<i>Creative</i>', t: Date.now() - 86_400_000, s: 1800 },
      ]));
    });
    await app.reload();
    await page.evaluate(() => {
      const mk = (id, name, playtime, launches) => ({ id, name, version: '1.21.4', loader: 'Fabric', ram: 4, hue: 200,
        mods: [], pending: [], last: Date.now(), created: Date.now(), playtime, launches });
      instances = [mk('nnnn0001', 'Survival', 7200, 3), mk('nnnn0002', '<i>Creative</i>', 1800, 1), mk('nnnn0003', 'Unplayed', 0, 0)];
      selectedId = 'nnnn0001';
      persist();
      render();
    });
    const dot = () => page.evaluate(() => !document.querySelector('#navNews .nav-dot').hidden);

    await t.test('the Play page news card shows the first five patch notes', async () => {
      await until(() => page.evaluate(() => document.querySelectorAll('#newsCard .pn-item').length === 5), 'news card');
      const items = await page.$$eval('#newsCard .pn-item', (r) => r.map((x) => [x.querySelector('.tag').textContent,
        x.querySelector('.tag').classList.contains('new'), x.querySelector('b').textContent, x.querySelector('.muted').textContent]));
      assert.deepEqual(items.slice(0, 4), [['release', true, '1.22', 'The <b>big</b> update.'],
        ['snapshot', false, 'Snapshot 26w02a', 'Try new things.'], ['news', false, 'Notes without text', ''], ['news', false, '1.21.9', '']]);
      assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.news'))).length, 5);
      assert.equal(await page.textContent('#newsCard h3'), 'Minecraft news');
      await page.screenshot({ path: join(shots, 'play-news.png') });
    });

    await t.test('the sidebar dot until the News page was opened; the Quillmora tab', async () => {
      // Release notes not seen yet.
      await page.evaluate(() => {
        store.set('qm.seenVersion', '0.34.40');
        qmNewsDot();
      });
      assert.equal(await dot(), true);
      await page.click('#navNews');
      assert.equal(await dot(), false);
      assert.equal(await page.evaluate(() => localStorage.getItem('qm.seenVersion')), '"0.34.48"');
      assert.deepEqual(await page.$$eval('#newsTabs button', (b) => b.map((x) => x.textContent)), ['Quillmora', 'Minecraft', 'Stats', 'Achievements']);
      assert.equal(await page.textContent('#newsTabs .on'), 'Quillmora');
      const first = await page.textContent('#newsApp .news-card h3');
      assert.match(first, /^Quillmora v0\.34\.48 - \w{3} \d+, \d{4}NEW$/);
      assert.equal(await page.$$eval('#newsApp .news-card', (c) => c.length), await page.evaluate(() => QM_LOG.length));
      assert.equal(await page.$$eval('#newsApp .tag.new', (c) => c.length), 1, 'NEW only on the current version');
    });

    await t.test('the 7-day chart', async () => {
      // Right after the statistics strip.
      assert.deepEqual(await page.evaluate(() => [...document.querySelector('#newsApp').children].slice(0, 2).map((e) => e.id)),
        ['statsStrip', 'weekChart']);
      assert.equal(await page.textContent('#weekChart h3'), 'Play time, last 7 days');
      assert.equal(await page.textContent('#weekChart .muted'), '4 launches · 2 day streak');
      const bars = await page.$$eval('#weekChart .wc-col', (c) => c.map((x) => ({
        h: x.querySelector('.wc-bar').style.height, v: x.querySelector('.wc-val').textContent,
        d: x.querySelector('.wc-day').textContent, tip: x.title })));
      assert.equal(bars.length, 7);
      const want = await page.evaluate(() => [6, 5, 4, 3, 2, 1, 0].map((n) =>
        new Date(qmDaysBefore(Date.now(), n)).toLocaleDateString(undefined, { weekday: 'short' })));
      assert.deepEqual(bars.map((b) => b.d), want);
      assert.deepEqual(bars.map((b) => b.h), ['3%', '3%', '3%', '11%', '3%', '33%', '100%']);
      assert.deepEqual(bars.map((b) => b.v), ['', '', '', '10 min', '', '30 min', '1.5 h']);
      assert.equal(bars[6].tip, '1.5 h');
      // Opening the page again draws one chart, not two.
      await page.evaluate(() => go('play'));
      await page.click('#navNews');
      assert.equal(await page.$$eval('#weekChart', (c) => c.length), 1);
      await page.screenshot({ path: join(shots, 'news.png') });
    });

    await t.test('the Minecraft tab loads the patch notes once, as text', async () => {
      const before = content.hits; // (the Play page's card fetched them at start)
      await page.click('#newsTabs [data-tab="mc"]');
      await until(() => page.evaluate(() => document.querySelectorAll('#newsMc .news-card').length === 12), 'patch notes');
      assert.equal(await page.isHidden('#newsApp'), true);
      const cards = await page.$$eval('#newsMc .news-card', (c) => c.map((x) => ({
        title: x.querySelector('h3').firstChild.textContent, tag: x.querySelector('.tag') ? x.querySelector('.tag').textContent : null,
        text: x.querySelector('p').textContent, html: x.querySelector('p').innerHTML })));
      assert.deepEqual(cards[0], { title: '1.22', tag: 'release', text: 'The <b>big</b> update.', html: 'The &lt;b&gt;big&lt;/b&gt; update.' });
      assert.deepEqual(cards[2], { title: 'Notes without text', tag: null, text: '', html: '' });
      assert.deepEqual(cards[3], { title: '1.21.9', tag: null, text: '', html: '' });
      const cached = JSON.parse(await page.evaluate(() => localStorage.getItem('qm.news12')));
      assert.equal(cached.length, 12);
      assert.deepEqual(cached[1], { title: 'Snapshot 26w02a', type: 'snapshot', text: 'Try new things.' });
      assert.deepEqual(cached[3], { title: '1.21.9', type: '', text: '' });
      // A cached list from an older copy holding such values paints them as missing too.
      const painted = await page.evaluate(() => {
        store.set('qm.news', [{ title: { text: 'odd' }, type: 7, text: ['x'] }]);
        paintNews(qmCachedNews('qm.news'));
        const r = [$('#newsCardList .pn-item b').textContent, $('#newsCardList .tag').textContent, $('#newsCardList .pn-item .muted').textContent];
        paintNews(qmCachedNews('qm.news12').slice(0, 5));
        return r;
      });
      assert.deepEqual(painted, ['', '7', '']);
      await page.screenshot({ path: join(shots, 'news-minecraft.png') });
      await page.click('#newsTabs [data-tab="app"]');
      await page.click('#newsTabs [data-tab="mc"]');
      assert.equal(content.hits, before + 1, 'loaded once per run of the pages');
    });

    await t.test('the Stats tab', async () => {
      await page.click('#newsTabs [data-tab="stats"]');
      assert.equal(await page.isHidden('#newsApp'), true);
      assert.equal(await page.isHidden('#newsMcBox'), true);
      assert.equal(await page.textContent('#newsTabs .on'), 'Stats');
      const titles = await page.$$eval('#newsStats .stats-card h3', (h) => h.map((x) => x.textContent));
      assert.equal(titles[0], 'Play time by instance');
      assert.match(titles[1], /^Achievements \(\d+\/77\)$/);
      assert.equal(titles[2], 'Recent sessions');
      const byInst = await page.$$eval('#newsStats .st-inst', (r) => r.map((x) => [x.querySelector('span').textContent,
        x.querySelector('.muted').textContent, x.querySelector('.st-track i').style.width]));
      assert.deepEqual(byInst, [['Survival', '2.0 h', '100%'], ['<i>Creative</i>', '30 min', '25%']]);
      const sess = await page.$$eval('#newsStats .st-sess', (r) => r.map((x) => x.firstChild.textContent + '|' + x.lastChild.textContent));
      assert.equal(sess.length, 2);
      assert.ok(sess[0].startsWith('Survival|1.5 h - '), sess[0]);
      assert.ok(sess[1].startsWith('<i>Creative</i>|30 min - '), sess[1]);
      // Opening the tab checks the achievements aloud: 4 launches and 2.5 hours played.
      await toasted(page, 'Achievement unlocked: First launch');
      await toasted(page, 'Achievement unlocked: Warming up');
      const ach = await page.evaluate(() => Object.keys(JSON.parse(localStorage.getItem('qm.ach'))));
      assert.ok(ach.includes('first') && ach.includes('h1') && !ach.includes('h10'), ach.join());
      assert.equal(await page.textContent('#newsStats [data-ach="first"] b'), '✓ First launch');
      assert.equal(await page.textContent('#newsStats [data-ach="h10"] b'), 'Regular');
      await page.screenshot({ path: join(shots, 'stats.png') });

      await page.evaluate(() => {
        window.__copied = null;
        navigator.clipboard.writeText = async (t) => {
          window.__copied = t;
        };
      });
      await page.click('#copyStats');
      await toasted(page, 'Stats copied');
      assert.equal(await page.evaluate(() => window.__copied),
        'Quillmora stats: 2.5 h played, 4 launches, 3 instances, 0 mods, 2 day streak');

      // Another tab hides it.
      await page.click('#newsTabs [data-tab="app"]');
      assert.equal(await page.isHidden('#newsStats'), true);
      assert.equal(await page.isVisible('#newsApp'), true);
    });

    await t.test('the palette entry opens the News page on its Stats tab', async () => {
      await page.evaluate(() => go('play'));
      const entry = await page.evaluate(() => window.__palExtra().find((x) => x.label === 'Show stats, achievements and history'));
      assert.equal(entry.hint, 'stats');
      await page.evaluate(() => window.__palExtra().find((x) => x.label === 'Show stats, achievements and history').run());
      assert.ok(await page.evaluate(() => document.querySelector('#page-news').classList.contains('active')));
      assert.equal(await page.isVisible('#newsStats'), true);
      assert.equal(await page.textContent('#newsTabs .on'), 'Stats');
    });

    await t.test('with nothing played the Stats tab says so', async () => {
      await page.evaluate(() => {
        instances.forEach((r) => (r.playtime = 0));
        qmStats.sessions.length = 0;
        qmNewsShow('stats');
      });
      const texts = await page.$$eval('#newsStats .stats-card > .muted', (e) => e.map((x) => x.textContent));
      assert.deepEqual(texts, ['Nothing yet. Play a game and it shows up here.', 'No sessions recorded yet.']);
    });

    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
    content.close();
  }
});
