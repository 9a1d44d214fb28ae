// The Wiki page against a fake wiki (search, reading, in-reader links, history, saved articles),
// the allow-list sanitiser against hostile fragments in the real browser, and the update check
// against a fake GitHub release API.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { noteMark, openApp, serveJson, toasted, until } from './app.mjs';
import { OFFLINE_FETCH, buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');

// Each is inert once cleaned: nothing runs, nothing navigates, nothing reaches the bridge.
const HOSTILE = [
  '<script>parent.__pwned = 1</script>',
  '<img src="x.png" onerror="parent.__pwned = 2">',
  '<a id="h3" href="javascript:parent.__pwned = 3">js link</a>',
  '<a id="h4" href="data:text/html,<script>parent.__pwned = 4</script>">data link</a>',
  '<img id="h5" src="data:image/svg+xml,<svg xmlns=&quot;http://www.w3.org/2000/svg&quot; onload=&quot;parent.__pwned=5&quot;/>">',
  '<meta http-equiv="refresh" content="0;url=https://evil.example/">',
  '<base href="https://evil.example/"><a id="h7" href="/w/Skills">base</a>',
  '<svg><a xlink:href="javascript:parent.__pwned = 8"><text x="0" y="15">svg link</text></a><script>parent.__pwned = 8</script></svg>',
  '<form action="https://evil.example/"><input name="q" value="x"><button id="h9">go</button></form>',
  '<div id="h10" style="position:fixed;inset:0;z-index:99999;background:rgba(255,0,0,.4)">overlay</div>',
  '<iframe src="javascript:parent.__pwned = 11"></iframe>',
  '<div style="background:url(javascript:parent.__pwned = 12)">css</div>',
  '<noscript><p title="</noscript><img src=x onerror=parent.__pwned=13>"></p></noscript>',
  '<math><mtext><table><mglyph><style><img src=x onerror=parent.__pwned=14></style></mglyph></table></mtext></math>',
  '<object data="javascript:parent.__pwned = 15"></object><embed src="javascript:parent.__pwned = 15">',
  '<details open ontoggle="parent.__pwned = 16"><summary>s</summary></details>',
  '<a id="h17" href="https://evil.example/" target="_top">outside</a>',
  '<img id="h18" src="/images/pet.png" srcset="/images/pet@2x.png 2x, javascript:x 3x, https://cdn.example/p.png 1.5x">',
];

// Pictures and styles that would load from another origin, and a fake window over the article.
// `out` is that other origin.
function pictureTricks(out) {
  const host = out.replace(/^http:/, '');
  return [
    '<img id="own" src="/images/own.png">',
    '<img id="t1" src="' + host + '/protocol-relative.png">',
    '<img id="t2" src="' + out + '/absolute.png">',
    '<img id="t3" src="/images/ok.png" srcset="' + host + '/srcset-a.png 2x, ' + out + '/srcset-b.png 3x">',
    '<div id="t4" style="background:\\75 rl(' + out + '/escaped.png);height:20px">escaped url</div>',
    '<div id="t5" style="background-image:image-set(\'' + out + '/image-set.png\' 1x);height:20px">image-set</div>',
    '<div id="t6" style="background-image:-webkit-image-set(\'' + out + '/webkit-set.png\' 1x);height:20px">webkit</div>',
    '<div id="t7" style="background:URL(' + out + '/upper.png);height:20px;color:#0f0">upper case</div>',
    '<div id="t8" style="background:u\\rl(' + out + '/split.png)">split</div>',
    '<div id="fake" style="position:fixed;inset:0;z-index:2147483647;background:#202020;color:#fff;transform:none">' +
      'Session expired: sign in again</div>',
    '<p id="kept" style="color:#ff8800;font-weight:bold;top:-9999px">styled text</p>',
    '<a id="tricksLink" href="/w/Skills">Skills</a>',
  ].join('\n');
}

// Blocks after a link that would lie over it and take its clicks: pulled up by a negative margin
// and painted as a layer of their own, or reaching over the link because the link's own box is
// made smaller than its text.
const COVER = 'background:#101010;color:#eee';
const COVERS = [
  '<div style="margin-top:-3000px;height:3000px;' + COVER + ';opacity:0.99">Session expired: sign in again</div>',
  '<div style="margin-top:-400px;height:400px;' + COVER + ';filter:blur(0px)">Session expired</div>',
  '<div style="margin-top:-400px;height:400px;' + COVER + ';will-change:opacity">Session expired</div>',
  '<div style="margin-top:-400px;height:400px;' + COVER + ';isolation:isolate">Session expired</div>',
  '<div style="margin:-400px 0 0;height:400px;' + COVER + ';mix-blend-mode:normal;contain:paint;clip-path:inset(0)">Session expired</div>',
  // An inline box's vertical padding and borders take no room in its line: they reach up over the link.
  '<span style="padding-top:300px;background-color:#101010;color:#eee">Session expired</span>',
  '<span style="border-top:300px solid #101010;color:#eee">Session expired</span>',
  '<a href="/w/Skills" style="padding:300px 0 0;background-color:#101010;color:#eee">Session expired</a>',
  // Text taller than its line: its background and clicks reach over the lines above. Huge text,
  // lines below the font's own height (also passed down as a percentage), raised or ruby text.
  ...[
    'font-size:4000px;line-height:1', 'font-size:4000px;line-height:1;vertical-align:top', 'font-size:4000px;line-height:100%',
    'font-size:4000px', 'font:4000px/1 serif', 'font-size:calc(4000px + 1em);line-height:1.2', 'font-size:48px;font-size-adjust:9',
  ].map((st) => '<p><span style="' + st + ';background-color:#101010">g</span></p>'),
  '<p><ruby>x<rt style="font-size:4000px;line-height:1;background-color:#101010">g</rt></ruby></p>',
  '<p><sup style="font-size:4000px;line-height:1;background-color:#101010">g</sup></p>',
  '<div style="line-height:100%"><span style="font-size:400%;background-color:#101010">g</span></div>',
  '<p>' + '<span style="font-size:larger">'.repeat(40) + '<span style="background-color:#101010">g</span>' + '</span>'.repeat(40) + '</p>',
  '<p>' + '<big>'.repeat(40) + '<span style="line-height:1.4;background-color:#101010">g</span>' + '</big>'.repeat(40) + '</p>',
  '<h1><span><h1><span><h1><span style="background-color:#101010;line-height:1.4">g</span></span></h1></span></h1></h1>',
];
// The same, on the link's own line: the text wraps below the link and reaches up over it.
const LINE_COVERS = [
  'font-size:4000px;line-height:1', 'font-size:4000px;line-height:1;vertical-align:top', 'font-size:4000px;line-height:1;vertical-align:bottom',
].map((st) => ' <span style="' + st + ';background-color:#101010">g</span>').concat([
  ' <ruby>x<rt style="font-size:4000px;line-height:1;background-color:#101010">g</rt></ruby>',
  ' <sup style="font-size:4000px;line-height:1;background-color:#101010">g</sup>',
]);
function coversArticle() {
  const link = (i) => '<a id="c' + i + '" href="https://hypixel.net/threads/cover-' + i + '/">Thread ' + i + '</a>';
  const parts = COVERS.map((c, i) => '<p>Form ' + i + ': ' + link(i) + '</p>' + c);
  for (const [k, c] of LINE_COVERS.entries()) parts.push('<p>Form ' + (COVERS.length + k) + ': ' + link(COVERS.length + k) + c + '</p>');
  const n = COVERS.length + LINE_COVERS.length;
  // Lines with no height of their own, so the next block starts over the link.
  parts.push('<p style="line-height:0">Form ' + n + ': ' + link(n) + '</p><p><span style="display:inline-block;width:100%;height:300px;' +
    COVER + '">Session expired</span></p>');
  // A box smaller than its text: the link on its third line reaches past it.
  parts.push('<div id="box" style="height:24px">one<br>two<br>' + link(n + 1) + '</div><div style="height:300px;' + COVER + '">Session expired</div>');
  return { html: parts.join('\n'), count: n + 2 };
}

function article(title, out) {
  const bodies = {
    Minions: '<p>Minions <b>work</b> for you.</p><p><a href="/w/Skills#Farming">Skills</a> · <a href="/w/User:Bob">Bob</a> · ' +
      '<a href="/w/Category:Pets">Pets category</a> · <a href="https://hypixel.net/threads/1/">Forum thread</a> · ' +
      '<a href="https://evil.example/">Elsewhere</a></p><table><tr><th>Tier</th><td>I</td></tr></table>',
    Skills: '<h2>Skills</h2><p>Farming, Mining and more.</p>',
    Hostile: HOSTILE.join('\n'),
    Tricks: out ? pictureTricks(out) : undefined,
    Covers: coversArticle().html,
  };
  return bodies[title];
}

test('Wiki page and update check', { timeout: 240_000 }, async (t) => {
  // Another origin that no article may make the reader load from.
  const outside = { hits: [] };
  Object.assign(outside, await serveJson((path) => {
    outside.hits.push(path);
    return undefined;
  }));
  // Articles whose answer waits until the test lets it go: `held` maps the title to its release.
  const wiki = { pages: [], held: new Map() };
  Object.assign(wiki, await serveJson((path) => {
    const u = new URL(path, 'http://x');
    if (u.pathname !== '/api.php') return undefined;
    const p = u.searchParams;
    if (p.get('action') === 'query') {
      if (p.get('srsearch') === 'zzz') return { query: { search: [] } };
      return { query: { search: [{ title: 'Minions', snippet: '<span class="searchmatch">Minion</span>s &amp; &quot;helpers&quot;' },
        { title: 'Minion Slots', snippet: 'More <b>slots</b>' }] } };
    }
    const title = p.get('page') === 'Minion' ? 'Minions' : p.get('page');
    wiki.pages.push(title);
    if (title.startsWith('Slow')) {
      return new Promise((res) => wiki.held.set(title, () => res({ parse: { title, text: '<p id="slow">' + title + ' text</p>' } })));
    }
    const html = article(title, outside.url);
    return html === undefined ? { error: { code: 'missingtitle' } } : { parse: { title, text: html } };
  }));
  const gh = { tag: 'v0.35.0', hits: 0 };
  Object.assign(gh, await serveJson((path) => {
    if (path !== '/repos/owner/quill.mora/releases/latest') return undefined;
    gh.hits++;
    return { tag_name: gh.tag, body: 'Faster <b>starts</b>.\n' + 'x'.repeat(800), html_url: 'https://github.com/owner/quill.mora/releases/tag/v0.35.0' };
  }));
  const app = await openApp({
    prepare: (home) => {
      home.env.QM_ACTION_JOURNAL = join(home.dir, 'actions.jsonl');
      const e = JSON.parse(readFileSync(home.env.QM_ENDPOINTS, 'utf8'));
      writeFileSync(home.env.QM_ENDPOINTS, JSON.stringify({ ...e, ...OFFLINE_FETCH, wikiApi: wiki.url + '/api.php', fetchGithubRepos: gh.url + '/repos/' }));
    },
  });
  const { page, home } = app;
  mkdirSync(shots, { recursive: true });
  const opened = () => (existsSync(home.env.QM_ACTION_JOURNAL) ? readFileSync(home.env.QM_ACTION_JOURNAL, 'utf8') : '')
    .split('\n').filter(Boolean).map((l) => JSON.parse(l)).filter((j) => j.action === 'open').map((j) => j.args[0]);
  const frame = () => page.frameLocator('#wikiFrame');
  // Every request of the browser (the reader's frame included); the wiki's own pictures are
  // answered here, so nothing leaves the machine.
  const requests = [];
  app.browser.on('request', (r) => requests.push(r.url()));
  const wikiOrigin = 'https://wiki.hypixel.net';
  await app.browser.route(wikiOrigin + '/**', (route) => route.fulfill({
    status: 200, contentType: 'image/png',
    body: Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64'),
  }));
  try {
    await page.setViewportSize({ width: 1180, height: 800 });

    await t.test('home: tiles, empty saved and recent lists, outside tools', async () => {
      await page.click('#sidebar [data-page="wiki"]');
      // The twelve of the page and twenty more topics.
      assert.equal(await page.$$eval('.wiki-tile', (x) => x.length), 32);
      assert.equal(await page.textContent('#wikiSaved'), 'Press the star on any article to keep it here.');
      assert.equal(await page.textContent('#wikiRecent'), 'Articles you open will show up here.');
      assert.deepEqual(await page.$$eval('.wiki-home .btn', (b) => b.map((x) => x.textContent)),
        ['SkyCrypt (player stats) ↗', 'Elite (tools) ↗', 'Hypixel forums ↗', 'Hypixel status ↗']);
      await page.screenshot({ path: join(shots, 'wiki.png') });
    });

    await t.test('search shows cleaned hits; a click opens the article', async () => {
      await page.fill('#wikiQuery', 'minion');
      await page.press('#wikiQuery', 'Enter');
      await until(() => page.evaluate(() => document.querySelectorAll('.wiki-hit').length === 2), 'hits');
      assert.equal(await page.textContent('.wiki-hit small'), 'Minions & "helpers"');
      await page.fill('#wikiQuery', 'zzz');
      await until(() => page.isVisible('#wikiNone'), 'no results');
      await page.fill('#wikiQuery', '');
      await until(() => page.isHidden('#wikiNone'), 'cleared');
      await page.fill('#wikiQuery', 'minion');
      await until(() => page.evaluate(() => document.querySelectorAll('.wiki-hit').length === 2), 'hits again');
      await page.click('.wiki-hit');
      await until(() => frame().locator('table').count().then((n) => n === 1).catch(() => false), 'article shown');
      assert.equal(await page.textContent('#wikiTitle'), 'Minions');
      assert.equal(await page.inputValue('#wikiQuery'), '');
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.wikiRecent'))), ['Minions']);
      await page.screenshot({ path: join(shots, 'wiki-article.png') });
    });

    await t.test('links in the article: wiki links in the reader, others outside or inert; back and save', async () => {
      assert.equal(await frame().locator('a').evaluateAll((a) => a.filter((x) => x.hasAttribute('href')).length), 0);
      await frame().locator('a:text("Forum thread")').click();
      await until(() => opened().includes('https://hypixel.net/threads/1/'), 'forum link opened');
      await frame().locator('a:text("Bob")').click();
      await until(() => opened().includes('https://wiki.hypixel.net/w/User:Bob'), 'user page in the browser');
      await frame().locator('a:text("Elsewhere")').click();
      await frame().locator('a:text("Skills")').click();
      await until(async () => (await page.textContent('#wikiTitle')) === 'Skills' && !(await page.isVisible('#wikiStatus')), 'Skills open');
      await until(() => frame().locator('h2').count().then((n) => n === 1).catch(() => false), 'Skills body');
      assert.equal(opened().some((u) => u.includes('evil.example')), false);
      await page.click('#wikiStar');
      assert.equal(await page.textContent('#wikiStar'), '★ Saved');
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.wikiMarks'))), ['Skills']);
      await page.click('#wikiBrowser');
      await until(() => opened().includes('https://wiki.hypixel.net/w/Skills'), 'open in browser');
      await page.click('#wikiBack');
      await until(async () => (await page.textContent('#wikiTitle')) === 'Minions', 'back to Minions');
      await until(() => frame().locator('table').count().then((n) => n === 1).catch(() => false), 'Minions body again');
      await page.click('#wikiBack');
      await until(() => page.isVisible('#wikiHome'), 'home');
      assert.deepEqual(await page.$$eval('#wikiSaved .chip', (c) => c.map((x) => x.textContent)), ['Skills']);
      // Going back opens Minions again, which puts it first.
      assert.deepEqual(await page.$$eval('#wikiRecent .chip', (c) => c.map((x) => x.textContent)), ['Minions', 'Skills']);
      // A missing page is reported and leads home.
      await page.evaluate(() => qmWikiOpen('Nope'));
      await toasted(page, 'That page does not exist');
      await until(() => page.isVisible('#wikiHome'), 'home after a missing page');
    });

    await t.test('hostile fragments are inert in the real browser', async () => {
      const cleaned = await page.evaluate((list) => list.map((h) => {
        const box = document.createElement('div');
        box.appendChild(qmWikiClean(h));
        return box.innerHTML;
      }), HOSTILE);
      for (const [i, html] of cleaned.entries()) {
        assert.doesNotMatch(html, /<(script|style|meta|base|form|input|button|svg|iframe|object|embed|noscript|math)\b/i, HOSTILE[i]);
        assert.doesNotMatch(html, /\son\w+=/i, HOSTILE[i]);
        assert.doesNotMatch(html, /javascript:|data:|href=|xlink|url\(/i, HOSTILE[i]);
      }
      assert.match(cleaned[17], /src="https:\/\/wiki\.hypixel\.net\/images\/pet\.png"/);
      // Pictures come only from the wiki's origin.
      assert.match(cleaned[17], /srcset="https:\/\/wiki\.hypixel\.net\/images\/pet@2x\.png 2x"/);
      assert.match(cleaned[17], /loading="lazy"/);

      const before = page.url();
      await page.evaluate(() => qmWikiOpen('Hostile'));
      await until(() => frame().locator('#h10').count().then((n) => n === 1).catch(() => false), 'hostile article shown');
      // The overlay lost its position and layer: it is a plain block in the article, and every
      // link takes a real click.
      assert.deepEqual(await frame().locator('#h10').evaluate((e) => {
        const cs = getComputedStyle(e);
        return [cs.position, cs.zIndex, e.getAttribute('style')];
      }), ['static', 'auto', 'background: rgba(255, 0, 0, 0.4);']);
      for (const id of ['#h3', '#h4', '#h17']) await frame().locator(id).click();
      assert.equal(await page.textContent('#wikiTitle'), 'Hostile');
      await frame().locator('#h7').click();
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.equal(await page.evaluate(() => document.getElementById('wikiFrame').contentWindow.__pwned), undefined);
      assert.equal(page.url(), before);
      assert.equal(await frame().locator('body :is(form, input, button, script, style, meta, base, iframe, svg)').count(), 0);
      // Only the wiki link went anywhere: into the reader.
      await until(async () => (await page.textContent('#wikiTitle')) === 'Skills', 'the base-tag link opened Skills in the reader');
      // The frame shows the reader's own document again (never another address).
      await until(() => page.evaluate(() => document.getElementById('wikiFrame').contentDocument?.URL === 'about:srcdoc'),
        'the reader\'s own document in the frame');
      assert.equal(opened().some((u) => u.includes('evil.example')), false);
      // Nothing of the article reaches past its frame: the sidebar is still the sidebar.
      await page.evaluate(() => qmWikiOpen('Hostile'));
      await until(() => frame().locator('#h10').count().then((n) => n === 1).catch(() => false), 'hostile article again');
      const onSidebar = await page.evaluate(() => {
        const r = document.querySelector('#sidebar .nav[data-page="play"]').getBoundingClientRect();
        return !!document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2).closest('#sidebar');
      });
      assert.equal(onSidebar, true);
      await page.screenshot({ path: join(shots, 'wiki-hostile.png') });
    });

    await t.test('an article loads pictures only from the wiki and cannot cover itself', async () => {
      const from = requests.length;
      await page.evaluate(() => qmWikiOpen('Tricks'));
      await until(() => frame().locator('#kept').count().then((n) => n === 1).catch(() => false), 'tricks shown');
      // The wiki's own picture is asked for (so the frame's requests are seen), nothing else.
      await until(() => requests.slice(from).includes(wikiOrigin + '/images/own.png'), 'own picture requested');
      await frame().locator('#t8').scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(shots, 'wiki-tricks.png') });
      const origins = new Set(requests.slice(from).filter((u) => /^https?:/.test(u)).map((u) => new URL(u).origin));
      origins.delete(wikiOrigin);
      origins.delete(new URL(app.host.url).origin);
      assert.deepEqual([...origins], []);
      assert.deepEqual(outside.hits, []);
      const kept = await frame().locator('body').evaluate((b) => [...b.querySelectorAll('[style]')].map((e) => e.id + ' ' + e.getAttribute('style')));
      assert.deepEqual(kept, ['fake background: rgb(32, 32, 32); color: rgb(255, 255, 255);', 'kept color: rgb(255, 136, 0); font-weight: bold;']);
      assert.deepEqual(await frame().locator('img').evaluateAll((i) => i.map((x) => x.getAttribute('src') + ' ' + x.getAttribute('srcset'))),
        [wikiOrigin + '/images/own.png null', 'null null', 'null null', wikiOrigin + '/images/ok.png null']);
      // The fake window is a plain block in the article: the article's link takes the click.
      assert.equal(await frame().locator('#fake').evaluate((e) => getComputedStyle(e).position), 'static');
      await frame().locator('#tricksLink').click();
      await until(async () => (await page.textContent('#wikiTitle')) === 'Skills', 'the link under the fake window works');
    });

    await t.test('no block of an article lies over its links', async () => {
      await page.evaluate(() => qmWikiOpen('Covers'));
      const { count } = coversArticle();
      await until(() => frame().locator('#c' + (count - 1)).count().then((n) => n === 1).catch(() => false), 'covers shown');
      await until(async () => !(await page.isVisible('#wikiStatus')), 'loaded');
      for (let i = 0; i < count; i++) {
        const link = frame().locator('#c' + i);
        await link.scrollIntoViewIfNeeded();
        // What lies at the link's middle is the link itself...
        const top = await link.evaluate((a) => {
          const r = a.getBoundingClientRect();
          const hit = a.ownerDocument.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
          return hit === a || a.contains(hit) ? 'link' : hit && hit.outerHTML.slice(0, 80);
        });
        assert.equal(top, 'link', 'form ' + i);
        // ... and no painted box of another element reaches into the link's box.
        const over = await link.evaluate((a) => {
          const r = a.getBoundingClientRect();
          const painted = [...a.ownerDocument.body.querySelectorAll('[style]')].filter((e) => !e.contains(a) && !a.contains(e) &&
            getComputedStyle(e).backgroundColor !== 'rgba(0, 0, 0, 0)');
          return painted.filter((e) => [...e.getClientRects()].some((q) => q.bottom > r.top + 0.5 && q.top < r.bottom - 0.5 &&
            q.right > r.left + 0.5 && q.left < r.right - 0.5)).map((e) => e.outerHTML.slice(0, 80));
        });
        assert.deepEqual(over, [], 'form ' + i);
        // ... and a real click there opens it.
        const box = await link.boundingBox();
        await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
        await until(() => opened().includes('https://hypixel.net/threads/cover-' + i + '/'), 'link ' + i + ' opened');
      }
      // The box smaller than its text keeps it inside (scrolled), the line keeps its height.
      assert.equal(await frame().locator('#box').evaluate((e) => getComputedStyle(e).overflowY), 'auto');
      await page.screenshot({ path: join(shots, 'wiki-covers.png') });
    });

    await t.test('the reader always settles: an emptied search box, a search during a load', async () => {
      const release = async (title) => {
        await until(() => wiki.held.has(title), title + ' asked for');
        wiki.held.get(title)();
        wiki.held.delete(title);
      };
      const reading = async (title) => {
        await until(async () => (await page.textContent('#wikiTitle')) === title && !(await page.isVisible('#wikiStatus')), title + ' shown');
      };
      await page.evaluate(() => qmWikiOpen('Skills'));
      await reading('Skills');
      // A letter typed and taken back while an article loads: the article still arrives. (The
      // loads of held answers are started, not waited for.)
      await page.evaluate(() => {
        qmWikiOpen('Slow one');
      });
      await until(() => page.isVisible('#wikiStatus'), 'loading');
      assert.equal(await page.textContent('#wikiStatus'), 'Loading...');
      await page.evaluate(() => {
        const q = document.getElementById('wikiQuery');
        q.value = 'a';
        q.dispatchEvent(new Event('input'));
        q.value = '';
        q.dispatchEvent(new Event('input'));
      });
      await release('Slow one');
      await reading('Slow one');
      await until(() => frame().locator('#slow').count().then((n) => n === 1).catch(() => false), 'its text');
      // The same after the search has gone out and come back.
      await page.evaluate(() => {
        qmWikiOpen('Slow two');
      });
      await until(() => wiki.held.has('Slow two'), 'Slow two asked for');
      await page.fill('#wikiQuery', 'minion');
      await page.press('#wikiQuery', 'Enter');
      // The search drops the load: the reader shows the article it had, and the hits.
      await until(() => page.evaluate(() => document.querySelectorAll('.wiki-hit').length === 2), 'hits');
      await reading('Slow one');
      await release('Slow two');
      await page.fill('#wikiQuery', '');
      await until(() => page.evaluate(() => document.querySelectorAll('.wiki-hit').length === 0), 'hits cleared');
      // (a later load shows that the dropped answer changed nothing)
      await page.evaluate(() => qmWikiOpen('Skills'));
      await reading('Skills');
      assert.equal(await page.evaluate(() => qmWiki.stack.at(-1)), 'Slow one');
      // From home, a search during a load leads back home.
      await page.click('#wikiHomeBtn');
      await page.evaluate(() => {
        qmWikiOpen('Slow three');
      });
      await until(() => wiki.held.has('Slow three'), 'Slow three asked for');
      await page.fill('#wikiQuery', 'minion');
      await page.press('#wikiQuery', 'Enter');
      await until(() => page.isVisible('#wikiHome'), 'home again');
      assert.equal(await page.isVisible('#wikiReader'), false);
      await release('Slow three');
      await page.fill('#wikiQuery', '');
      await until(() => page.evaluate(() => document.querySelectorAll('.wiki-hit').length === 0), 'hits cleared again');
      assert.equal(await page.isVisible('#wikiHome'), true);
    });

    await t.test('update check: a newer release, the same one, a bad repository, a missing one', async () => {
      // The automatic check is off until the player turns it on; the repository takes 260 characters.
      assert.equal(await page.evaluate(() => S.autoCheckUpdates), false);
      assert.equal(await page.getAttribute('[data-s="updateRepo"]', 'maxlength'), '260');
      // Long values of the card's two text settings survive a restart whole.
      const longRepo = 'o'.repeat(120) + '/' + 'n'.repeat(139);
      const longMirror = '/media/' + 'd'.repeat(253);
      await page.evaluate(([r, m]) => {
        S.updateRepo = r;
        S.backupMirror = m;
        applySettings();
      }, [longRepo, longMirror]);
      await app.reload();
      assert.deepEqual(await page.evaluate(() => [S.updateRepo, S.backupMirror]), [longRepo, longMirror]);
      assert.equal(await page.getAttribute('[data-s="backupMirror"]', 'maxlength'), '260');
      assert.equal(await page.evaluate(() => qmRules.updateRepo.max + qmRules.backupMirror.max), 520);
      await page.evaluate(() => {
        S.updateRepo = '';
        applySettings();
        go('settings');
      });
      await page.click('#updCheckNow');
      await toasted(page, 'Type the GitHub repository (owner/name) in Settings > Launcher > Updates first');
      await page.fill('[data-s="updateRepo"]', 'owner/quill.mora');
      await page.dispatchEvent('[data-s="updateRepo"]', 'change');
      await until(() => page.evaluate(() => S.updateRepo === 'owner/quill.mora'), 'repo setting');
      await page.click('#updCheckNow');
      await page.waitForSelector('#sheet:not([hidden]) .update-box');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Update available');
      assert.equal(await page.textContent('#sheet .update-box p'), 'Quillmora v0.35.0 is available (you have v0.34.48).');
      const notes = await page.textContent('#sheet .update-notes');
      assert.equal(notes.length, 600);
      assert.ok(notes.startsWith('Faster <b>starts</b>.'));
      await page.screenshot({ path: join(shots, 'update.png') });
      await page.click('#sheet .actions .btn:text-is("Open the download page")');
      await until(() => opened().includes('https://github.com/owner/quill.mora/releases/tag/v0.35.0'), 'download page opened');
      gh.tag = '0.34.48';
      await page.evaluate(() => qmCheckUpdates(false));
      await toasted(page, 'Quillmora is up to date (v0.34.48)');
      // Only whole numbers count: "49-beta" and "35abc" read as 0, so neither is newer.
      for (const tag of ['v0.34.48.9', '0.34.49-beta', '0.35abc', 'v0.34.49rc1']) {
        gh.tag = tag;
        await page.evaluate(() => qmCheckUpdates(false));
        assert.equal(await page.evaluate(() => !!document.querySelector('#sheet:not([hidden]) .update-box')), false, tag);
        await toasted(page, 'Quillmora is up to date (v0.34.48)');
      }
      await page.evaluate(() => {
        S.updateRepo = 'owner/missing';
        applySettings();
        return qmCheckUpdates(false);
      });
      await toasted(page, /^Could not check for updates: Network error: .*404/s);
      // A silent check says nothing (the notification list notes every message, also one whose pop-up has faded).
      const mark = await noteMark(page);
      await page.evaluate(() => qmCheckUpdates(true));
      assert.deepEqual(await page.evaluate((t) => store.get('qm.toasts', []).filter((h) => h.t >= t).map((h) => h.msg), mark), []);
    });

    await t.test('the automatic check runs once a day, 9 seconds after start', async () => {
      await page.evaluate(() => {
        S.updateRepo = 'owner/quill.mora';
        S.autoCheckUpdates = true;
        applySettings();
        localStorage.removeItem('qm.updChecked');
      });
      gh.tag = 'v0.35.0';
      const hits = gh.hits;
      await app.reload();
      await until(() => page.evaluate(() => !!document.querySelector('#sheet:not([hidden]) .update-box')), 'update window at start', 30_000);
      assert.equal(gh.hits, hits + 1);
      assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.updChecked'))), await page.evaluate(() => today()));
    });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
    wiki.close();
    gh.close();
    outside.close();
  }
});
