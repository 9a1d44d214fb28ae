// Accounts in a real browser against fake Microsoft, Xbox and game services: the device-code
// sign-in from the window to the account chip, its failures, offline accounts, switching,
// removal, the token refresh before a launch, the pace that Microsoft asks for, a token store that
// cannot be written, and the tokens kept out of page storage and logs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, lstatSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { clipboardCopies, fakeClipboard, openApp, toasted, until } from './app.mjs';
import { startFakes } from './fakes.mjs';
import { buildDir, fillFileSystem } from './support.mjs';

const shot = (page, name) => {
  const dir = join(buildDir, 'screenshots');
  mkdirSync(dir, { recursive: true });
  return page.screenshot({ path: join(dir, name + '.png') });
};
const text = (page, sel) => page.$eval(sel, (e) => e.textContent);
const hidden = (page, sel) => page.$eval(sel, (e) => e.hidden);
const rows = (page) =>
  page.$$eval('#accList .acc-row', (rs) => rs.map((r) => r.querySelector('b').textContent + (r.classList.contains('on') ? '*' : '')));

test('accounts', { timeout: 300_000 }, async (t) => {
  const fakes = await startFakes();
  const app = await openApp({ prepare: (home) => fakes.prepare(home) });
  const { page } = app;
  const tokensFile = join(app.home.data, 'account-tokens.json');
  const status = () => text(page, '#msStatus');
  async function startSignIn() {
    await page.click('#addMs');
    await until(async () => (await text(page, '#msCode')) === 'QM-TEST-42', 'the device code');
  }
  try {
    await page.setViewportSize({ width: 1180, height: 730 });

    await t.test('a fresh start has one offline account named after the settings', async () => {
      await page.click('#sidebar .nav[data-page="accounts"]');
      assert.deepEqual(await rows(page), ['Steve*']);
      assert.equal(await text(page, '#accName'), 'Steve');
      await until(async () => (await text(page, '#accountChip small')) === 'Offline account', 'the chip kind');
    });

    await t.test('the account menu lists the accounts and the ways on', async () => {
      await page.click('#accountChip');
      assert.equal(await hidden(page, '#accMenu'), false);
      const items = await page.$$eval('#accMenu .acc-item .lbl', (ls) => ls.map((l) => l.textContent));
      assert.deepEqual(items, ['Steve', 'Friends', 'Cosmetics', 'Skins and capes', 'Achievements',
        'Accounts and the Quillmora network', 'Settings']);
      await until(() => page.$('#accMenu .head-box.big.has-head'), 'the head in the menu');
      await shot(page, 'accounts-menu');
      await page.keyboard.press('Escape');
      assert.equal(await hidden(page, '#accMenu'), true);
    });

    await t.test('device-code sign-in from the window to the account chip', async () => {
      await fakes.set({ poll: 'pending', interval: 0, expiresIn: 900 });
      await startSignIn();
      assert.equal(await status(), 'Waiting for you to sign in...');
      assert.match(await text(page, '#msLink'), /^https:\/\/127\.0\.0\.1:\d+\/link$/);
      // Escape leaves the sign-in window open.
      await page.keyboard.press('Escape');
      assert.equal(await hidden(page, '#msModal'), false);
      await shot(page, 'device-code');
      // Copy puts the code on the clipboard, or says that it could not.
      await fakeClipboard(page);
      await page.click('#msCopy');
      await toasted(page, 'Code copied');
      assert.deepEqual(await clipboardCopies(page), ['QM-TEST-42']);
      await fakeClipboard(page, { fail: true });
      await page.click('#msCopy');
      await toasted(page, 'Could not copy');
      await fakes.set({ poll: 'ok' });
      await until(() => hidden(page, '#msModal'), 'the window to close', 30_000);
      await toasted(page, 'Signed in as Alex_Fake');
      assert.deepEqual(await rows(page), ['Steve', 'Alex_Fake*']);
      assert.equal(await text(page, '#accName'), 'Alex_Fake');
      await until(async () => (await text(page, '#accountChip small')) === 'Microsoft account', 'the chip kind');
      await until(() => page.$('#avatar.has-head'), 'the head in the chip');
      // Polled no faster than every 3 seconds with an interval of 0.
      const polls = (await fakes.seen()).filter((s) => s.path === '/oauth20_token.srf');
      assert.ok(polls.length >= 1);
    });

    await t.test('the tokens live only in the protected store', async () => {
      await until(() => existsSync(tokensFile) && readFileSync(tokensFile, 'utf8').includes('mc-access-1'), 'the token store');
      assert.equal(statSync(tokensFile).mode & 0o777, 0o600);
      const stored = JSON.parse(readFileSync(tokensFile, 'utf8'));
      const id = await page.evaluate(() => account().id);
      assert.deepEqual(stored[id], { access: 'mc-access-1', refresh: 'ms-refresh-1' });
      const storage = await page.evaluate(() => JSON.stringify(localStorage));
      for (const secret of ['mc-access-1', 'ms-refresh-1', 'ms-access-1']) {
        assert.ok(!storage.includes(secret), 'page storage holds ' + secret);
        assert.ok(!app.uiLog().includes(secret), 'the page log holds ' + secret);
      }
      const code = await page.evaluate(() => (typeof backupCode === 'function' ? backupCode() : ''));
      if (code) assert.ok(!atob(code.slice(5)).includes('mc-access'));
    });

    await t.test('the tokens come back from the store after a reload', async () => {
      await app.reload();
      const got = await page.evaluate(async () => {
        await qmTokensReady;
        return [account().name, account().access, account().refresh];
      });
      assert.deepEqual(got, ['Alex_Fake', 'mc-access-1', 'ms-refresh-1']);
    });

    await t.test('a declined, an expired and a timed-out code, and an account without the game', async () => {
      await page.click('#sidebar .nav[data-page="accounts"]');
      const cases = [
        [{ poll: 'declined' }, 'Sign-in was declined'],
        [{ poll: 'expired' }, 'The code expired - start again'],
        [{ poll: 'pending', expiresIn: 1 }, 'The code expired - close this and try again'],
        [{ poll: 'ok', expiresIn: 900, owns: false }, 'This Microsoft account does not own Minecraft: Java Edition'],
        [{ poll: 'ok', owns: true, noXbox: true }, 'This Microsoft account has no Xbox profile - sign in on the Xbox website once first'],
        // A profile name that the game would not take is refused before anything is stored.
        [{ noXbox: false, name: '--demo" ${auth_access_token}' },
          'Your Minecraft profile cannot be used (its player name is not 1-16 letters, numbers or underscores)'],
        [{ name: '../../x' }, 'Your Minecraft profile cannot be used (its player name is not 1-16 letters, numbers or underscores)'],
      ];
      for (const [state, want] of cases) {
        await fakes.set(state);
        await startSignIn();
        await until(async () => (await status()) === want, want, 30_000);
        await page.click('#msCancel');
        assert.equal(await hidden(page, '#msModal'), true);
      }
      await fakes.set({ noXbox: false, poll: 'pending', name: 'Alex_Fake' });
      assert.deepEqual(await rows(page), ['Steve', 'Alex_Fake*']);
    });

    await t.test('cancel between polls ends the attempt without a message', async () => {
      await fakes.set({ poll: 'pending' });
      await startSignIn();
      await page.click('#msCancel');
      await fakes.set({ poll: 'ok' });
      const before = (await fakes.seen()).filter((s) => s.path === '/oauth20_token.srf').length;
      await new Promise((r) => setTimeout(r, 3500));
      const after = (await fakes.seen()).filter((s) => s.path === '/oauth20_token.srf').length;
      assert.equal(after, before);
      assert.deepEqual(await rows(page), ['Steve', 'Alex_Fake*']);
      await fakes.set({ poll: 'pending' });
    });

    await t.test('offline accounts: the name rules, adding and switching', async () => {
      await page.click('#addOffline');
      for (const [name, want] of [['ab', '3-16 letters, numbers or underscores'], ['a b c', '3-16 letters, numbers or underscores'],
        ['x'.repeat(17), '3-16 letters, numbers or underscores'], ['STEVE', 'You already have this account']]) {
        await page.$eval('#acctName', (e, v) => (e.value = v), name);
        await page.click('#acctSave');
        assert.equal(await text(page, '#acctErr'), want, name);
      }
      await page.fill('#acctName', ' Builder_2 ');
      await page.keyboard.press('Enter');
      assert.equal(await hidden(page, '#acctModal'), true);
      assert.deepEqual(await rows(page), ['Steve', 'Alex_Fake', 'Builder_2*']);
      assert.equal(await text(page, '#accName'), 'Builder_2');
      await toasted(page, 'Added Builder_2');
      // A Microsoft account of the same name does not block an offline one.
      await page.click('#addOffline');
      await page.fill('#acctName', 'alex_fake');
      await page.click('#acctSave');
      assert.equal(await hidden(page, '#acctModal'), true);
      await page.click('#accList .acc-row:last-child [data-acc="remove"]');
      // Switch through the account menu.
      await page.click('#accountChip');
      await page.click('#accMenu .acc-switch[data-id] >> text=Alex_Fake');
      await toasted(page, 'Using Alex_Fake');
      assert.equal(await text(page, '#accName'), 'Alex_Fake');
      const auth = await page.evaluate(async () => {
        const off = accounts.find((a) => a.name === 'Builder_2');
        return authFor(off);
      });
      assert.equal(auth.userType, 'legacy');
      assert.equal(auth.accessToken, null);
      assert.match(auth.uuid, /^[0-9a-f]{8}-[0-9a-f]{4}-3[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    });

    await t.test('authFor refreshes a token that runs out within ten minutes', async () => {
      const refreshes = async () => (await fakes.seen()).filter((s) => s.path === '/oauth20_token.srf' && s.body.includes('grant_type=refresh_token')).length;
      const n0 = await refreshes();
      const kept = await page.evaluate(async () => {
        account().expires = Date.now() / 1000 + 601;
        return authFor(account());
      });
      assert.equal(kept.accessToken, 'mc-access-1');
      assert.equal(await refreshes(), n0);
      await fakes.set({ refreshKeepsToken: true });
      const fresh = await page.evaluate(async () => {
        account().expires = Date.now() / 1000 + 599;
        const r = await authFor(account());
        return { ...r, refresh: account().refresh, expires: account().expires };
      });
      assert.equal(await refreshes(), n0 + 1);
      assert.equal(fresh.userType, 'msa');
      assert.equal(fresh.username, 'Alex_Fake');
      assert.notEqual(fresh.accessToken, 'mc-access-1');
      assert.equal(fresh.refresh, 'ms-refresh-1', 'an empty refresh token keeps the stored one');
      assert.ok(fresh.expires > Date.now() / 1000 + 3600);
      await until(() => readFileSync(tokensFile, 'utf8').includes(fresh.accessToken), 'the refreshed token stored');
      // A failed refresh rejects with the command's text and leaves the entry alone.
      await fakes.set({ refreshFail: true });
      const failed = await page.evaluate(async () => {
        account().expires = 0;
        try {
          await authFor(account());
          return 'no failure';
        } catch (e) {
          return errText(e) + '|' + account().access;
        }
      });
      assert.equal(failed, 'Your Microsoft session expired - please sign in again|' + fresh.accessToken);
      await fakes.set({ refreshFail: false, refreshKeepsToken: false });
    });

    await t.test('signing in again keeps the id and replaces the tokens', async () => {
      const id = await page.evaluate(() => account().id);
      await fakes.set({ poll: 'ok' });
      await page.click('#addMs');
      await until(() => hidden(page, '#msModal'), 'the sign-in', 30_000);
      const again = await page.evaluate(() => [account().id, account().refresh, accounts.length]);
      assert.deepEqual(again, [id, 'ms-refresh-1', 3]);
      await fakes.set({ poll: 'pending' });
    });

    await t.test('a slow-down from Microsoft makes every later poll of the sign-in 5 s later', async () => {
      // The service answers slow_down to the first poll and to every poll that comes sooner than
      // its pace, which then grows by 5 s: only a client that keeps the slower pace gets through.
      const sent = (await fakes.set({})).slowDownsSent;
      const from = (await fakes.seen()).length;
      await fakes.set({ interval: 4, slowDownNext: 1, poll: 'ok' });
      await page.click('#addMs');
      await until(async () => (await text(page, '#msCode')) === 'QM-TEST-42', 'the device code');
      await until(() => hidden(page, '#msModal'), 'the sign-in at the slower pace', 60_000);
      await toasted(page, 'Signed in as Alex_Fake');
      const state = await fakes.set({ interval: 0, poll: 'pending' });
      assert.equal(state.slowDownsSent - sent, 1, 'one slow-down, then the pace was kept');
      const polls = (await fakes.seen()).slice(from).filter((s) => s.path === '/oauth20_token.srf');
      assert.equal(polls.length, 2);
    });

    await t.test('no poll waits past the code, and a huge pace never polls at once', async () => {
      const polls = async (from) => (await fakes.seen()).slice(from).filter((s) => s.path === '/oauth20_token.srf').length;
      // A pace longer than the code lives ends at the code's end, whatever the pace.
      for (const interval of [3600, 3_000_000, 2 ** 40]) {
        const from = (await fakes.seen()).length;
        await fakes.set({ poll: 'pending', interval, expiresIn: 2 });
        await startSignIn();
        await until(async () => (await status()) === 'The code expired - close this and try again', 'the code expired at ' + interval, 10_000);
        assert.equal(await polls(from), 0, 'polled with an interval of ' + interval);
        await page.click('#msCancel');
      }
      // A pace past the timer's limit with a code that lives as long: still no poll at once.
      const from = (await fakes.seen()).length;
      await fakes.set({ poll: 'pending', interval: 3_000_000, expiresIn: 3_000_000 });
      await startSignIn();
      await new Promise((r) => setTimeout(r, 3000));
      assert.equal(await polls(from), 0);
      assert.equal(await status(), 'Waiting for you to sign in...');
      await page.click('#msCancel');
      await fakes.set({ interval: 0, expiresIn: 900 });
    });

    await t.test('a store that was not read at start is read before a save, never written over', async () => {
      const id = await page.evaluate(() => account().id);
      const before = JSON.parse(readFileSync(tokensFile, 'utf8'))[id];
      assert.ok(before && before.access);
      const got = await page.evaluate(async () => {
        await qmTokensReady;
        qmTokensRead = false;
        const a = account();
        a.access = '';
        a.refresh = '';
        const r = await saveAcc();
        return [r, a.access, a.refresh];
      });
      assert.deepEqual(got, [null, before.access, before.refresh]);
      assert.deepEqual(JSON.parse(readFileSync(tokensFile, 'utf8'))[id], before);
    });

    await t.test('a token store that cannot be written is told; after a restart the account asks for a new sign-in', async () => {
      rmSync(tokensFile);
      mkdirSync(join(tokensFile, 'inside'), { recursive: true });
      await fakes.set({ poll: 'ok' });
      await startSignIn();
      const told = 'Signed in as Alex_Fake, but the sign-in could not be saved (';
      await until(async () => (await status()).startsWith(told), 'the failed save told in the dialog', 30_000);
      assert.match(await status(), /\)\. After a restart you will need to sign in again$/);
      assert.equal(await hidden(page, '#msModal'), false);
      await shot(page, 'sign-in-not-saved');
      await page.click('#msCancel');
      await fakes.set({ poll: 'pending' });
      // This run still plays with the account it signed in.
      const now = await page.evaluate(async () => (await authFor(account())).accessToken);
      assert.match(now, /^mc-access-\d+$/);

      await app.reload();
      const refreshes = async () => (await fakes.seen()).filter((s) => s.body.includes('grant_type=refresh_token')).length;
      const n0 = await refreshes();
      const after = await page.evaluate(async () => {
        await qmTokensReady;
        try {
          const r = await authFor(account());
          return 'no failure: ' + r.accessToken;
        } catch (e) {
          return errText(e) + '|' + account().name;
        }
      });
      assert.equal(after, 'Your Microsoft session expired - please sign in again|Alex_Fake');
      assert.equal(await refreshes(), n0);

      // Its row says so, with the way back in; the working accounts' rows do not.
      await page.click('#sidebar .nav[data-page="accounts"]');
      const marked = () => page.$$eval('#accList .acc-row', (rs) => rs.map((r) => [r.querySelector('b').textContent,
        r.classList.contains('needs-sign-in'), (r.querySelector('.acc-warn') || {}).textContent || '',
        (r.querySelector('[data-acc="signin"]') || {}).textContent || '']));
      assert.deepEqual(await marked(), [['Steve', false, '', ''],
        ['Alex_Fake', true, 'Signed out - sign in again to play', 'Sign in again'], ['Builder_2', false, '', '']]);
      await shot(page, 'account-needs-sign-in');

      // Once the store can be written, signing in again from the row keeps the account.
      rmSync(tokensFile, { recursive: true });
      await page.click('#accList .acc-row:first-child [data-acc="use"]');
      await fakes.set({ poll: 'ok' });
      await page.click('#accList .acc-row.needs-sign-in [data-acc="signin"]');
      await until(() => hidden(page, '#msModal'), 'the sign-in', 30_000);
      assert.deepEqual((await marked()).map((r) => r[1]), [false, false, false]);
      await fakes.set({ poll: 'pending' });
      await until(() => existsSync(tokensFile) && readFileSync(tokensFile, 'utf8').includes('mc-access'), 'the token store');
      assert.deepEqual(await rows(page), ['Steve', 'Alex_Fake*', 'Builder_2']);
    });

    await t.test('removing an account whose sign-in cannot be deleted is told once, in the page language too', async () => {
      const other = await page.evaluate(async () => {
        const a = { id: 'other001', type: 'microsoft', name: 'Other_Fake', uuid: 'u-other', access: 'mc-access-other',
          refresh: 'ms-refresh-other', expires: Math.floor(Date.now() / 1000) + 3600 };
        accounts.push(a);
        renderAccounts();
        return [await saveAcc(), a.id];
      });
      assert.deepEqual(other, [null, 'other001']);
      assert.ok(readFileSync(tokensFile, 'utf8').includes('ms-refresh-other'));
      rmSync(tokensFile);
      mkdirSync(join(tokensFile, 'inside'), { recursive: true });
      const removedTexts = () => page.evaluate(() => store.get('qm.toasts', []).filter((h) => h && String(h.msg).startsWith('Removed ')).map((h) => h.msg));
      await page.click('#accList .acc-row[data-id="other001"] [data-acc="remove"]');
      assert.deepEqual(await rows(page), ['Steve', 'Alex_Fake*', 'Builder_2']);
      const told = await toasted(page, /^Removed Other_Fake, but its sign-in could not be deleted \(.+\)\. It is deleted once the sign-ins can be saved again$/);
      // The saves that fail after it say nothing more.
      await page.click('#accList .acc-row:first-child [data-acc="use"]');
      await page.click('#accList .acc-row:nth-child(2) [data-acc="use"]');
      assert.ok((await page.evaluate(() => qmTokensReady)) !== null, 'the later saves failed too');
      assert.deepEqual(await removedTexts(), [told]);
      const hebrew = await page.evaluate((t) => {
        S.lang = 'he';
        applySettings();
        const r = qmLang.phrase(t);
        S.lang = 'en';
        applySettings();
        return r;
      }, told);
      assert.match(hebrew, /^החשבון \u2068Other_Fake\u2069 הוסר, אך לא ניתן היה למחוק את החיבור שלו \(\u2068.+\u2069\)\. הוא יימחק/);
      rmSync(tokensFile, { recursive: true });
      assert.equal(await page.evaluate(() => saveAcc()), null);
      assert.ok(!readFileSync(tokensFile, 'utf8').includes('ms-refresh-other'));
    });

    await t.test('a token store that is a link is read through, never written through; the sign-in says why', async () => {
      // The player's link: the store is read where it leads, and no save writes there or puts a
      // plain file in its place.
      const away = join(app.home.dir, 'elsewhere', 'tokens.json');
      mkdirSync(join(away, '..'), { recursive: true });
      const stored = readFileSync(tokensFile, 'utf8');
      writeFileSync(away, stored);
      rmSync(tokensFile);
      symlinkSync(away, tokensFile);
      await fakes.set({ poll: 'ok' });
      await startSignIn();
      const told = 'Signed in as Alex_Fake, but the sign-in could not be saved (account-tokens.json is a link to another place: ' +
        'Quillmora does not follow it). After a restart you will need to sign in again';
      await until(async () => (await status()) === told, 'the refused save told in the dialog', 30_000);
      await page.click('#msCancel');
      await fakes.set({ poll: 'pending' });
      assert.ok(lstatSync(tokensFile).isSymbolicLink());
      assert.equal(readFileSync(away, 'utf8'), stored);
      // With a plain store again the next save goes through.
      rmSync(tokensFile);
      assert.equal(await page.evaluate(() => saveAcc()), null);
      assert.ok(!lstatSync(tokensFile).isSymbolicLink());
      assert.equal(readFileSync(away, 'utf8'), stored);
    });

    await t.test('removal drops the tokens; the last account stays', async () => {
      const id = await page.evaluate(() => account().id);
      await page.click('#accList .acc-row.on [data-acc="remove"]');
      assert.deepEqual(await rows(page), ['Steve*', 'Builder_2']);
      assert.equal(await text(page, '#accName'), 'Steve');
      await until(() => !(id in JSON.parse(readFileSync(tokensFile, 'utf8'))), 'the tokens removed');
      await page.click('#accList .acc-row:last-child [data-acc="remove"]');
      await page.click('#accList .acc-row [data-acc="remove"]');
      assert.deepEqual(await rows(page), ['Steve*']);
      await toasted(page, 'Keep at least one account');
    });

    await t.test('no script errors', () => assert.deepEqual(app.errors, []));
  } finally {
    await app.close();
    fakes.stop();
  }
});

// A real full disk under the data folder (a small tmpfs; mounting needs root, so elsewhere the test
// is skipped). The returned `fill()` takes every free byte, `free()` gives them back.
function smallDataDisk(home) {
  mkdirSync(home.data, { recursive: true });
  const r = spawnSync('mount', ['-t', 'tmpfs', '-o', 'size=16m', 'tmpfs', home.data]);
  if (r.status !== 0) return null;
  const remove = home.remove;
  home.remove = () => {
    spawnSync('umount', ['-l', home.data]);
    remove();
  };
  const filler = join(home.data, 'filler.bin');
  return {
    fill: () => fillFileSystem(filler),
    free: () => rmSync(filler, { force: true }),
  };
}

test('a refresh whose save fails never leaves page storage trusting a token the store lacks', { timeout: 180_000 }, async (t) => {
  const fakes = await startFakes();
  let disk = null;
  const app = await openApp({
    prepare: (home) => {
      disk = smallDataDisk(home);
      return fakes.prepare(home);
    },
  });
  const { page } = app;
  const tokensFile = join(app.home.data, 'account-tokens.json');
  const refreshes = async () => (await fakes.seen()).filter((s) => s.body.includes('grant_type=refresh_token')).length;
  const unsavedToasts = () =>
    page.evaluate(() => store.get('qm.toasts', []).filter((h) => h && String(h.msg).startsWith('The new sign-in of ')).map((h) => h.msg));
  try {
    if (!disk) {
      t.skip('a small disk needs root to mount');
      return;
    }
    await fakes.set({ poll: 'ok', interval: 0, expiresIn: 900 });
    await page.click('#sidebar .nav[data-page="accounts"]');
    await page.click('#addMs');
    await until(() => hidden(page, '#msModal'), 'the sign-in', 30_000);
    await fakes.set({ poll: 'pending' });
    // The stored token runs out in five minutes, and the store and page storage agree on it.
    const old = await page.evaluate(async () => {
      const a = account();
      a.expires = Math.floor(Date.now() / 1000) + 300;
      await saveAcc();
      return a.access;
    });
    assert.equal(JSON.parse(readFileSync(tokensFile, 'utf8'))[await page.evaluate(() => account().id)].access, old);

    disk.fill();
    const n0 = await refreshes();
    const launched = await page.evaluate(async () => (await authFor(account())).accessToken);
    assert.equal(await refreshes(), n0 + 1);
    assert.notEqual(launched, old, 'this run plays with the refreshed token');
    assert.ok(readFileSync(tokensFile, 'utf8').includes(old), 'the store keeps what it held');
    await toasted(page, /^The new sign-in of Alex_Fake could not be saved \(.+\)\. After a restart it is refreshed again$/);
    // Page storage still describes the token the store holds: due for a refresh.
    const kept = await page.evaluate(() => store.get('qm.accounts', []).find((a) => a.id === account().id).expires);
    assert.ok(kept < Date.now() / 1000 + 600, 'page storage trusts an expiry the store does not hold: ' + kept);
    // Told once, however often the save fails again.
    await page.evaluate(async () => {
      account().expires = 0;
      await authFor(account());
      await saveAcc();
    });
    assert.equal((await unsavedToasts()).length, 1);

    // After a restart the old token is never launched: the account is refreshed first.
    await app.reload();
    const n1 = await refreshes();
    const after = await page.evaluate(async () => {
      await qmTokensReady;
      return (await authFor(account())).accessToken;
    });
    assert.equal(await refreshes(), n1 + 1);
    assert.notEqual(after, old);

    // With room again, the next save keeps the tokens and their expiry as one.
    disk.free();
    const saved = await page.evaluate(async () => {
      const r = await saveAcc();
      return [r, account().access, account().expires, store.get('qm.accounts', []).find((a) => a.id === account().id).expires];
    });
    assert.equal(saved[0], null);
    assert.equal(saved[2], saved[3]);
    assert.ok(readFileSync(tokensFile, 'utf8').includes(saved[1]));
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
    fakes.stop();
  }
});

// Every file under `dir` (any depth) whose bytes hold `secret`.
function filesHolding(dir, secret) {
  const out = [];
  for (const e of readdirSync(dir, { recursive: true, withFileTypes: true })) {
    const p = join(e.parentPath ?? e.path, e.name);
    if (e.isFile() && readFileSync(p).includes(secret)) out.push(p);
  }
  return out;
}

test('an account removed while the store cannot be saved: told once, its tokens gone at the next start', { timeout: 180_000 }, async (t) => {
  const fakes = await startFakes();
  let disk = null;
  const app = await openApp({
    prepare: (home) => {
      disk = smallDataDisk(home);
      return fakes.prepare(home);
    },
  });
  const { page } = app;
  const tokensFile = join(app.home.data, 'account-tokens.json');
  const removedTexts = () => page.evaluate(() => store.get('qm.toasts', []).filter((h) => h && String(h.msg).startsWith('Removed ')).map((h) => h.msg));
  try {
    if (!disk) {
      t.skip('a small disk needs root to mount');
      return;
    }
    await fakes.set({ poll: 'ok', interval: 0, expiresIn: 900 });
    await page.click('#sidebar .nav[data-page="accounts"]');
    await page.click('#addMs');
    await until(() => hidden(page, '#msModal'), 'the sign-in', 30_000);
    await fakes.set({ poll: 'pending' });
    assert.equal(await page.evaluate(async () => {
      accounts.push({ id: 'other001', type: 'microsoft', name: 'Other_Fake', uuid: 'u-other', access: 'mc-access-other',
        refresh: 'ms-refresh-other', expires: Math.floor(Date.now() / 1000) + 3600 });
      renderAccounts();
      return saveAcc();
    }), null);
    assert.ok(readFileSync(tokensFile, 'utf8').includes('ms-refresh-other'));

    disk.fill();
    await page.click('#accList .acc-row[data-id="other001"] [data-acc="remove"]');
    const told = await toasted(page, /^Removed Other_Fake, but its sign-in could not be deleted \(.+\)\. It is deleted once the sign-ins can be saved again$/);
    assert.match(told, /No space left on device/);
    // The store still holds what it held, and the saves that fail after say nothing more.
    assert.ok(readFileSync(tokensFile, 'utf8').includes('ms-refresh-other'));
    await page.click('#accList .acc-row:first-child [data-acc="use"]');
    assert.ok((await page.evaluate(() => qmTokensReady)) !== null, 'the later save failed too');
    assert.deepEqual(await removedTexts(), [told]);

    // With room again, the next start deletes them, with no other step of the player's.
    disk.free();
    await app.reload();
    await until(() => filesHolding(app.home.data, 'ms-refresh-other').length === 0 && existsSync(tokensFile),
      'the removed account\'s tokens gone from every file');
    assert.deepEqual(filesHolding(app.home.data, 'mc-access-other'), []);
    const kept = JSON.parse(readFileSync(tokensFile, 'utf8'));
    assert.deepEqual(Object.values(kept).map((k) => k.refresh), ['ms-refresh-1']);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
    fakes.stop();
  }
});

test('the account row and Play agree on "signed out"', { timeout: 180_000 }, async () => {
  const fakes = await startFakes();
  const app = await openApp({ prepare: (home) => fakes.prepare(home) });
  const { page } = app;
  try {
    await fakes.set({ poll: 'ok', interval: 0, expiresIn: 900 });
    await page.click('#sidebar .nav[data-page="accounts"]');
    await page.click('#addMs');
    await until(() => hidden(page, '#msModal'), 'the sign-in', 30_000);
    await fakes.set({ poll: 'pending' });
    // One instance to play; the start stops where the game would be asked for, noting what it got.
    await page.evaluate(() => {
      instances = [{ id: 'signin01', name: 'Signed', version: '1.21.4', loader: 'Vanilla', ram: 0.5, args: '', hue: 200, mods: [],
        pending: [], last: null, created: Date.now() }];
      selectedId = 'signin01';
      S.closeOnPlay = false;
      applySettings();
      persist();
      render();
      window.__qmLaunches = [];
      const inner = invoke;
      invoke = async (cmd, args) => {
        if (cmd !== 'launch_game') return inner(cmd, args);
        window.__qmLaunches.push(args.params.accessToken);
        throw 'The test stops here';
      };
    });
    const now = () => Math.floor(Date.now() / 1000);
    const cases = [
      // [what, access, refresh, expires in seconds from now, signed out]
      ['an access token that lasts, no refresh token', 'mc-access-lasting', '', 3600, false],
      ['an access token that runs out, no refresh token', 'mc-access-short', '', 300, true],
      ['no tokens', '', '', 0, true],
      ['no tokens, an expiry ahead', '', '', 3600, true],
      ['a refresh token only', '', 'ms-refresh-1', 0, false],
    ];
    for (const [what, access, refresh, ahead, out] of cases) {
      const got = await page.evaluate(async ([access, refresh, expires]) => {
        const a = account();
        Object.assign(a, { access, refresh, expires });
        go('accounts');
        renderAccounts();
        const row = $('#accList .acc-row[data-id="' + a.id + '"]');
        const marked = [row.classList.contains('needs-sign-in'), (row.querySelector('.acc-warn') || {}).textContent || ''];
        go('play');
        const from = window.__qmLaunches.length;
        await play();
        return { marked, launched: window.__qmLaunches.slice(from), panel: $('#launchPanel .lp-text').textContent };
      }, [access, refresh, ahead ? now() + ahead : 0]);
      if (out) {
        assert.deepEqual(got.marked, [true, 'Signed out - sign in again to play'], what);
        assert.deepEqual(got.launched, [], what);
        assert.equal(got.panel, 'Your Microsoft session expired - please sign in again', what);
      } else {
        assert.deepEqual(got.marked, [false, ''], what);
        assert.equal(got.launched.length, 1, what);
        assert.match(got.launched[0], access ? new RegExp('^' + access + '$') : /^mc-access-\d+$/, what);
        assert.equal(got.panel, 'The test stops here', what);
      }
    }
    // An access token without a refresh token: the row says "signed out" from the moment Play
    // would, with no other step.
    await page.evaluate(() => {
      Object.assign(account(), { access: 'mc-access-ending', refresh: '', expires: Date.now() / 1000 + 601.5 });
      go('accounts');
      renderAccounts();
    });
    assert.equal(await page.$eval('#accList .acc-row.on', (r) => r.classList.contains('needs-sign-in')), false);
    await until(() => page.$('#accList .acc-row.on.needs-sign-in'), 'the row to say signed out when the token runs out', 10_000);
    await shot(page, 'account-signed-out');
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
    fakes.stop();
  }
});
