// The Skins page in a real browser against fake game services and texture server: the 3D figure
// drawn, a skin lookup by name, skin files, the library, the account card with its capes, a cape
// change and a skin upload with the token refreshed first, and the offline account's card.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';
import { startFakes } from './fakes.mjs';
import { buildDir } from './support.mjs';

const text = (page, sel) => page.$eval(sel, (e) => e.textContent);
// (read from the notification list too: a pop-up may have faded before a busy machine looks)
const hasToast = (page, msg) => toasted(page, msg);
const tiles = (page) =>
  page.$$eval('#acctSkinCard .cape-tile', (ts) => ts.map((t) => t.querySelector('.cape-name').textContent + (t.classList.contains('on') ? '*' : '')));

// A PNG file of the given size, drawn by the page.
async function pngFile(page, w, h) {
  const url = await page.evaluate(([w, h]) => {
    const c = document.createElement('canvas');
    c.width = w;
    c.height = h;
    const g = c.getContext('2d');
    g.fillStyle = '#30c060';
    g.fillRect(0, 0, w, h);
    return c.toDataURL('image/png');
  }, [w, h]);
  return { name: 'pic.png', mimeType: 'image/png', buffer: Buffer.from(url.split(',')[1], 'base64') };
}

// Share of the stage's pixels, as the player sees them, close to the colour (r, g, b).
async function shareOfColour(page, sel, [r, g, b]) {
  const shot = await page.locator(sel).screenshot();
  return page.evaluate(async ([b64, r, g, b]) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const x = c.getContext('2d');
    x.drawImage(img, 0, 0);
    const d = x.getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) {
      const near = Math.abs(d[i] - r) < 60 && Math.abs(d[i + 1] - g) < 60 && Math.abs(d[i + 2] - b) < 60;
      const hue = d[i] > d[i + 1] && d[i + 2] > d[i + 1];
      if (near && hue) n++;
    }
    return n / (d.length / 4);
  }, [shot.toString('base64'), r, g, b]);
}

test('skins page', { timeout: 300_000 }, async (t) => {
  const fakes = await startFakes();
  const app = await openApp({ prepare: (home) => fakes.prepare(home) });
  const { page } = app;
  const confirm = async (title, ok) => {
    await until(async () => !(await page.$eval('#confirmModal', (m) => m.hidden)), 'the confirmation');
    assert.equal(await text(page, '#confirmTitle'), title);
    assert.equal(await text(page, '#confirmOk'), ok);
    await page.click('#confirmOk');
  };
  const seen = async (method, path) => (await fakes.seen()).filter((s) => s.method === method && s.path === path);
  try {
    await page.setViewportSize({ width: 1280, height: 860 });

    await t.test('an offline account shows its card and the skin of the player of that name', async () => {
      await page.click('#sidebar .nav[data-page="skins"]');
      await until(async () => (await text(page, '#acctSkinCard .acct-status')).includes('(Showing the skin of the Minecraft player called Steve.)'),
        'the offline card');
      assert.equal(await text(page, '#acctSkinCard h3'), 'Your Minecraft account: Steve');
      assert.equal(await page.$$eval('#acctSkinCard .cape-tile', (x) => x.length), 0);
      await page.click('text=Use on my Minecraft account');
      await hasToast(page, 'Sign in with a Microsoft account first (Settings > Accounts)');
    });

    await t.test('a Microsoft account shows its skin and capes', async () => {
      await page.evaluate(() =>
        addMicrosoft({ name: 'Alex_Fake', uuid: 'a-uuid', accessToken: 'mc-access-seed', refreshToken: 'ms-refresh-seed',
          expiresAt: Math.floor(Date.now() / 1000) + 86400 }));
      await until(async () => (await text(page, '#acctSkinCard h3')) === 'Your Minecraft account: Alex_Fake', 'the account card');
      // The card's title comes first; its status reads "Loading your skin and capes..." until the profile is in.
      await until(async () => (await text(page, '#acctSkinCard .acct-status')) === 'This is the skin and cape other players see on every server.',
        'the loaded status');
      await until(async () => (await tiles(page)).length === 3, 'the cape tiles');
      assert.deepEqual(await tiles(page), ['No cape', 'Migrator*', 'Cape']);
      const cfg = await page.evaluate(() => ({ ...skinCfg }));
      assert.equal(cfg.syncKey.endsWith(':skin-1:cape-1'), true);
      assert.equal(cfg.capeMode, 'account');
      assert.equal(cfg.name, 'Alex_Fake');
      assert.match(cfg.skin, /^data:image\/png;base64,/);
      const profiles = await seen('GET', '/minecraft/profile');
      assert.equal(profiles.at(-1).auth, 'Bearer mc-access-seed');
    });

    await t.test('the figure is drawn and shows a looked-up skin', async () => {
      await page.fill('#skName', ' Some_Player ');
      await page.click('#skLoad');
      await hasToast(page, "Loaded Some_Player's skin and cape");
      const cfg = await page.evaluate(() => ({ ...skinCfg }));
      assert.equal(cfg.name, 'Some_Player');
      assert.equal(cfg.capeMode, 'account');
      assert.equal(cfg.model, 'default');
      assert.equal(await page.evaluate(() => qmSkinsViewer !== null), true, 'the 3D viewer was made');
      // The lookup's skin is purple (0x8040C0): the figure on the stage shows it.
      await until(async () => (await shareOfColour(page, '#skStage', [0x80, 0x40, 0xc0])) > 0.01, 'the purple figure', 20_000);
      assert.deepEqual(await page.$$eval('#skRecent .chip', (cs) => cs.map((c) => c.textContent)), ['Some_Player']);
      mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
      await page.screenshot({ path: join(buildDir, 'screenshots', 'skins.png') });
      // Opening the page again without a change on the account keeps the loaded skin.
      await page.click('#sidebar .nav[data-page="play"]');
      await page.click('#sidebar .nav[data-page="skins"]');
      await until(async () => (await text(page, '#acctSkinCard .acct-status')).startsWith('This is the skin'), 'the refresh');
      assert.equal(await page.evaluate(() => skinCfg.name), 'Some_Player');
    });

    await t.test('leaving the page lets go of its figure; the next visit draws a new one with the same skin', async () => {
      const zoom = await page.evaluate(() => {
        $('#skZoom').value = '120';
        $('#skZoom').dispatchEvent(new Event('input'));
        go('play');
        return qmSkinsViewer.renderPaused;
      });
      assert.equal(zoom, true, 'drawing pauses at once');
      await until(() => page.evaluate(() => qmSkinsViewer === null), 'the figure let go of', 10_000);
      await page.click('#sidebar .nav[data-page="skins"]');
      assert.deepEqual(await page.evaluate(() => ({ made: qmSkinsViewer !== null, zoom: qmSkinsViewer.zoom })), { made: true, zoom: 1.2 });
      await until(async () => (await shareOfColour(page, '#skStage', [0x80, 0x40, 0xc0])) > 0.01, 'the purple figure again', 20_000);
    });

    await t.test('lookup failures show in the error line', async () => {
      for (const [name, want] of [['Nobody_Here', 'Player not found'], ['ab', 'Enter a valid Minecraft username'], ['bad-name', 'Enter a valid Minecraft username']]) {
        await page.fill('#skName', name);
        await page.click('#skLoad');
        await until(async () => (await text(page, '#skErr')) === want, want);
      }
      await page.fill('#skName', '');
    });

    await t.test('skin and cape files are checked', async () => {
      await page.setInputFiles('#pcFile', await pngFile(page, 64, 48));
      await until(async () => (await text(page, '#skErr')) === 'Skin must be a 64x64 (or 64x32) PNG', 'the size error');
      await page.setInputFiles('#pcFile', await pngFile(page, 64, 32));
      await hasToast(page, 'Skin applied');
      await page.setInputFiles('#pcCapeFile', await pngFile(page, 20, 10));
      await hasToast(page, 'Cape must be a PNG like 64x32');
      await page.setInputFiles('#pcCapeFile', await pngFile(page, 64, 32));
      await hasToast(page, 'Cape applied');
      assert.equal(await page.evaluate(() => skinCfg.capeMode), 'custom');
    });

    await t.test('the library keeps skins', async () => {
      await page.click('#skHeadBtns >> text=Save to library');
      await hasToast(page, 'Saved "Some_Player"');
      await page.click('#skHeadBtns >> text=Save to library');
      await hasToast(page, 'Saved "Some_Player 2"');
      assert.deepEqual(await page.$$eval('#skLib .lib-name', (ns) => ns.map((n) => n.textContent)), ['Some_Player 2', 'Some_Player']);
      await page.click('#skLib .lib-item:first-child .lib-del');
      assert.equal(await page.$$eval('#skLib .lib-item', (x) => x.length), 1);
    });

    await t.test('wearing another cape and taking it off', async () => {
      await page.click('#acctSkinCard .cape-tile[data-cape-id="cape-2"]');
      await confirm('Wear the cape?', 'Wear it');
      await hasToast(page, 'Cape changed');
      await until(async () => (await tiles(page)).join() === 'No cape,Migrator,Cape*', 'the new cape marked');
      const put = await seen('PUT', '/minecraft/profile/capes/active');
      assert.equal(JSON.parse(put.at(-1).body).capeId, 'cape-2');
      assert.equal(await page.evaluate(() => skinCfg.syncKey.endsWith(':cape-2')), true);
      await page.click('#acctSkinCard .cape-tile >> nth=0');
      await confirm('Take your cape off?', 'Take it off');
      await hasToast(page, 'Cape removed');
      await until(async () => (await tiles(page)).join() === 'No cape*,Migrator,Cape', 'no cape marked');
      assert.equal((await seen('DELETE', '/minecraft/profile/capes/active')).length, 1);
      assert.equal(await page.evaluate(() => skinCfg.capeMode), 'none');
    });

    await t.test('uploading the shown skin refreshes an expiring token first', async () => {
      await page.fill('#skName', 'Some_Player');
      await page.click('#skLoad');
      await hasToast(page, "Loaded Some_Player's skin and cape (saved copy)");
      await page.evaluate(() => {
        account().expires = Date.now() / 1000 + 100;
      });
      const reloads = () => page.$eval('#acctSkinCard', (c) => Number(c.dataset.reloads || 0));
      const before = await reloads();
      await page.click('#skHeadBtns >> text=Use on my Minecraft account');
      await confirm('Change your Minecraft skin?', 'Change skin');
      await hasToast(page, 'Skin changed. It can take a minute to show up in game');
      const refresh = (await seen('POST', '/oauth20_token.srf')).filter((s) => s.body.includes('grant_type=refresh_token'));
      assert.equal(refresh.length, 1);
      const up = await seen('POST', '/minecraft/profile/skins');
      assert.equal(up.length, 1);
      const token = await page.evaluate(() => account().access);
      assert.notEqual(token, 'mc-access-seed');
      assert.equal(up[0].auth, 'Bearer ' + token);
      // The forced reload after the upload takes the account's new skin (a lookup that the token
      // refresh started may read it first: the wait is for the reload itself).
      await until(async () => (await reloads()) > before, 'the reload after the upload', 10_000);
      assert.match(await page.evaluate(() => skinCfg.syncKey || ''), /:skin-2:/);
      await page.click('#skDefault');
      await page.click('#skHeadBtns >> text=Use on my Minecraft account');
      await hasToast(page, 'Pick or load a skin first');
    });

    await t.test('service texts reach the page as text', async () => {
      await fakes.set({ name: 'Bad<img src=x onerror=alert(1)>', capes: [{ id: 'cape-1', alias: '<b>x</b>' }], activeCape: '' });
      await page.click('#acctSkinCard >> text=Reload from my account');
      await until(async () => (await text(page, '#acctSkinCard h3')).includes('<img'), 'the hostile name');
      assert.equal(await page.$$eval('#page-skins img, #acctSkinCard b b', (x) => x.length), 0);
      assert.deepEqual(await tiles(page), ['No cape*', '<b>x</b>']);
    });

    await t.test('no script errors', () => assert.deepEqual(app.errors, []));
  } finally {
    await app.close();
    fakes.stop();
  }
});
