// The page shell in a real browser: the shared helpers' contracts, navigation, toasts and their
// history, the confirmation dialog, focus in dialogs and the error collector; the title bar
// above every page window.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, until } from './app.mjs';
import { buildDir, exitOf } from './support.mjs';

const shots = join(buildDir, 'screenshots');

test('page shell', { timeout: 240_000 }, async (t) => {
  const app = await openApp();
  const { page } = app;
  try {
    await t.test('loads without script errors', async () => {
      assert.deepEqual(app.errors, []);
      assert.deepEqual(await page.evaluate(() => window.qmErrors), []);
      for (const id of ['bgimg', 'embers', 'titlebar', 'shell', 'sidebar', 'content', 'statusbar', 'accountChip', 'avatar',
        'accName', 'pnBadge', 'ver', 'verBtn', 'ctx', 'toasts', 'confirmModal', 'navNews', 'importModal']) {
        assert.equal(await page.locator('#' + id).count(), 1, id);
      }
      assert.equal(await page.textContent('#verBtn'), 'Quillmora v0.34.48');
    });

    await t.test('esc, errText, store and the small helpers', async () => {
      const r = await page.evaluate(() => {
        localStorage.setItem('qm.t1', '{not json');
        localStorage.setItem('qm.t2', 'null');
        localStorage.setItem('qm.t3', '');
        store.set('qm.t4', { a: [1, 'x'] });
        return {
          escMissing: [esc(undefined), esc(null)],
          escAll: esc(`a&b<c>d"e'f`),
          escNum: esc(0),
          err: [errText('plain'), errText(new Error('msg')), errText({}), errText(null)],
          get: [store.get('qm.t1', 'd'), store.get('qm.t2', 'd'), store.get('qm.t3', 'd'), store.get('qm.none', 'd'), store.get('qm.t4')],
          raw4: localStorage.getItem('qm.t4'),
          enc: enc('a b/ü'),
          today: today(),
          el: (() => { const e = el('b', 'x', '<i>'); return [e.tagName, e.className, e.innerHTML]; })(),
          lookup: [$('#sidebar') === document.getElementById('sidebar'), $$('#sidebar .nav').length > 5, Array.isArray($$('nothing'))],
        };
      });
      assert.deepEqual(r.escMissing, ['', '']);
      assert.equal(r.escAll, 'a&amp;b&lt;c&gt;d&quot;e&#39;f');
      assert.equal(r.escNum, '0');
      assert.deepEqual(r.err, ['plain', 'msg', 'Something went wrong', 'Something went wrong']);
      assert.deepEqual(r.get, ['d', null, 'd', 'd', { a: [1, 'x'] }]);
      assert.equal(r.raw4, '{"a":[1,"x"]}');
      assert.equal(r.enc, 'a%20b%2F%C3%BC');
      assert.match(r.today, /^\d{4}-\d{2}-\d{2}$/);
      assert.deepEqual(r.el, ['B', 'x', '&lt;i&gt;']);
      assert.deepEqual(r.lookup, [true, true, true]);
      assert.equal(await page.evaluate(() => sleep(5).then(() => 'slept')), 'slept');
    });

    await t.test('invoke resolves with the reply and rejects with the command text', async () => {
      const r = await page.evaluate(async () => {
        const out = [];
        const copy = await invoke('load_state');
        // (the safety copy's first automatic save, 6 s after start, may have run on a slow machine)
        const saved = localStorage.getItem('qm.stateSaved') !== null && typeof copy === 'string' && JSON.parse(copy).v === 1;
        out.push(saved ? null : copy);
        for (const [cmd, args] of [['no_such_cmd', {}], ['save_state', { json: '{' }], ['save_state', {}]]) {
          out.push(await invoke(cmd, args).then(() => 'resolved', (e) => e));
        }
        return out;
      });
      assert.deepEqual(r, [
        null,
        'Command no_such_cmd not found',
        'The launcher data is not valid',
        'command save_state missing required key json',
      ]);
    });

    await t.test('qmSafe isolates a failing block and logs it', async () => {
      const ran = await page.evaluate(() => {
        const seen = [];
        qmSafe('broken block', () => {
          seen.push('a');
          throw new Error('boom');
        });
        qmSafe('next block', () => seen.push('b'));
        return seen;
      });
      assert.deepEqual(ran, ['a', 'b']);
      await until(() => app.uiLog().includes('broken block failed: boom'), 'the log line');
    });

    await t.test('every sidebar page entry navigates; keys cycle and open the settings', async () => {
      // Visiting every page unlocks two achievements: unlocked beforehand, so that their messages
      // do not reach the later tests of the messages.
      await page.evaluate(() => {
        qmStats.ach.pages8 = qmStats.ach.pagesAll = Date.now();
        store.set('qm.ach', qmStats.ach);
      });
      const keys = await page.$$eval('#sidebar .nav[data-page]', (bs) => bs.map((b) => b.dataset.page));
      assert.deepEqual(keys, ['play', 'instances', 'mods', 'skins', 'shots', 'news', 'tools', 'wiki', 'servers', 'accounts', 'settings']);
      for (const key of keys) {
        await page.click(`#sidebar .nav[data-page="${key}"]`);
        const state = await page.evaluate(() => ({
          page,
          active: $$('#content > .page.active').map((s) => s.id),
          nav: $$('#sidebar .nav.active').map((b) => b.dataset.page),
        }));
        assert.deepEqual(state, { page: key, active: ['page-' + key], nav: [key] });
      }
      const highlighted = () => page.$$eval('#sidebar .nav.active', (bs) => bs.map((b) => b.dataset.page || b.dataset.action));
      await page.click('#sidebar .nav[data-action="modpacks"]');
      assert.equal(await page.evaluate(() => page), 'mods');
      assert.deepEqual(await highlighted(), ['modpacks']);
      await page.click('#sidebar .nav[data-page="mods"]');
      assert.deepEqual(await page.evaluate(() => [page, modsMode]), ['mods', 'mods']);
      assert.deepEqual(await highlighted(), ['mods']);

      await page.click('#sidebar .nav[data-page="settings"]');
      await page.keyboard.press('Control+Tab');
      assert.equal(await page.evaluate(() => page), 'play');
      await page.keyboard.press('Control+Shift+Tab');
      assert.equal(await page.evaluate(() => page), 'settings');
      await page.evaluate(() => go('detail'));
      await page.keyboard.press('Control+Tab');
      assert.equal(await page.evaluate(() => page), 'instances');
      await page.keyboard.press('Control+Comma');
      assert.equal(await page.evaluate(() => page), 'settings');
      assert.equal(await page.evaluate(() => store.get('qm.lastPage')), 'instances');
    });

    await t.test('toasts: plain text, no quick repeats, at most four, history', async () => {
      const r = await page.evaluate(() => {
        $('#toasts').replaceChildren();
        store.set('qm.toasts', []);
        const real = Date.now;
        toast('<b>Same</b>');
        toast('<b>Same</b>');
        const afterRepeat = $$('#toasts .toast').length;
        Date.now = () => real() + 2000;
        toast('<b>Same</b>');
        Date.now = real;
        for (const n of [1, 2, 3, 4]) toast('Message ' + n);
        return {
          afterRepeat,
          shown: $$('#toasts .toast').map((e) => e.textContent),
          bold: $$('#toasts b').length,
          history: store.get('qm.toasts').map((h) => h.msg),
          bell: $('#notifBtn').textContent,
        };
      });
      assert.equal(r.afterRepeat, 1);
      assert.deepEqual(r.shown, ['Message 1', 'Message 2', 'Message 3', 'Message 4']);
      assert.equal(r.bold, 0);
      assert.deepEqual(r.history, ['Message 4', 'Message 3', 'Message 2', 'Message 1', '<b>Same</b>', '<b>Same</b>']);
      assert.equal(r.bell, 'Notifications (6)');

      await page.click('#toasts .toast >> nth=0');
      assert.equal(await page.locator('#toasts .toast').count(), 3);

      const quiet = await page.evaluate(() => {
        $('#toasts').replaceChildren();
        S.quietToasts = true;
        toast('Settings reset');
        toast('Could not copy');
        S.quietToasts = false;
        return [$$('#toasts .toast').map((e) => e.textContent), store.get('qm.toasts').slice(0, 2).map((h) => h.msg)];
      });
      assert.deepEqual(quiet, [['Could not copy'], ['Could not copy', 'Settings reset']]);

      await page.evaluate(() => {
        for (let i = 0; i < 45; i++) toast('Many ' + i);
      });
      await app.reload();
      const kept = await page.evaluate(() => [store.get('qm.toasts').length, store.get('qm.toasts')[0].msg, $('#notifBtn').textContent]);
      assert.deepEqual(kept, [40, 'Many 44', 'Notifications (40)']);

      await page.click('#notifBtn');
      await page.waitForSelector('#sheet:not([hidden])');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Notifications');
      assert.equal(await page.locator('#sheet .notif').count(), 40);
      await page.click('#sheet .actions button:text-is("Clear")');
      assert.equal(await page.locator('#sheet').isHidden(), true);
      assert.equal(await page.textContent('#notifBtn'), 'Notifications (0)');
      await page.click('#notifBtn');
      assert.equal(await page.textContent('#sheet .sheet-body'), 'Nothing yet. Messages that pop up are kept here.');
      await page.click('#sheet .actions button:text-is("Close")');
      assert.equal(await page.locator('#sheet').isHidden(), true);
    });

    await t.test('the confirmation dialog answers once; focus stays inside and comes back', async () => {
      const answer = (action) =>
        page.evaluate(async (act) => {
          const p = confirmBox({ title: 'Sure?', text: 'Really', ok: 'Do it' });
          await sleep(0);
          if (act === 'ok') $('#confirmOk').click();
          if (act === 'cancel') $('#confirmNo').click();
          if (act === 'backdrop') $('#confirmModal').dispatchEvent(new MouseEvent('click', { bubbles: true }));
          if (act === 'escape') document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
          return [await p, $('#confirmModal').hidden, $('#confirmOk').textContent];
        }, action);
      assert.deepEqual(await answer('ok'), [true, true, 'Do it']);
      assert.deepEqual(await answer('cancel'), [false, true, 'Do it']);
      assert.deepEqual(await answer('backdrop'), [false, true, 'Do it']);
      assert.deepEqual(await answer('escape'), [false, true, 'Do it']);
      // Two questions at once (a slow start asks two): the second waits for the first's answer,
      // and both answers arrive. A question whose window was hidden some other way is declined.
      assert.deepEqual(await page.evaluate(async () => {
        const seen = [];
        const first = confirmBox({ title: 'First?', ok: 'Yes' });
        const second = confirmBox({ title: 'Second?', ok: 'Sure' });
        await sleep(0);
        seen.push($('#confirmTitle').textContent);
        $('#confirmOk').click();
        await first;
        await sleep(0);
        seen.push($('#confirmTitle').textContent, $('#confirmModal').hidden);
        $('#confirmNo').click();
        seen.push(await first, await second, $('#confirmModal').hidden);
        const dropped = confirmBox({ title: 'Dropped?' });
        $('#confirmModal').hidden = true;
        const third = confirmBox({ title: 'Third?' });
        seen.push(await dropped, $('#confirmTitle').textContent, $('#confirmModal').hidden);
        $('#confirmOk').click();
        seen.push(await third);
        return seen;
      }), ['First?', 'Second?', false, true, false, true, false, 'Third?', false, true]);

      await page.evaluate(() => go('settings'));
      await page.click('#resetBtn');
      await page.waitForSelector('#confirmModal:not([hidden])');
      assert.equal(await page.getAttribute('#confirmModal', 'role'), 'dialog');
      await until(() => page.evaluate(() => document.activeElement.id === 'confirmOk'), 'focus on the primary button');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'confirmNo');
      await page.keyboard.press('Shift+Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'confirmOk');
      await page.keyboard.press('Escape');
      await until(() => page.evaluate(() => document.activeElement.id === 'resetBtn'), 'focus back on the opener');
      assert.equal(await page.locator('#confirmModal').isHidden(), true);
    });

    await t.test('a dialog with a text field focuses it; Tab wraps both ways', async () => {
      await page.evaluate(() => go('instances'));
      await page.click('#importCode');
      await until(() => page.evaluate(() => document.activeElement.id === 'importText'), 'focus in the text field');
      await page.focus('#importGo');
      await page.keyboard.press('Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'importText');
      await page.keyboard.press('Shift+Tab');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'importGo');
      await page.click('#importCancel');
      await until(() => page.evaluate(() => document.activeElement.id === 'importCode'), 'focus back on the opener');
    });

    await t.test('Escape leaves the Microsoft sign-in dialog open', async () => {
      const r = await page.evaluate(() => {
        const ms = el('div', 'modal');
        ms.id = 'msModal';
        document.body.appendChild(ms);
        $('#importModal').hidden = false;
        document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
        const out = [ms.hidden, $('#importModal').hidden];
        ms.remove();
        return out;
      });
      assert.deepEqual(r, [false, true]);
    });

    await t.test('script errors are collected once each and logged', async () => {
      await page.evaluate(() => {
        const raise = () => setTimeout(() => { throw new Error('same failure'); });
        raise();
        raise();
        Promise.reject(new Error('lost promise'));
      });
      const errs = await until(async () => {
        const e = await page.evaluate(() => window.qmErrors);
        return e.length >= 2 ? e : null;
      }, 'two records');
      // The two lines are sent as separate requests and may arrive in either order.
      await until(() => app.uiLog().includes('promise: lost promise'), 'the promise line');
      await until(() => app.uiLog().includes('error: same failure'), 'the error line');
      assert.equal(errs.length, 2);
      assert.equal(errs.find((e) => e.kind === 'error').msg, 'same failure');
      assert.match(errs.find((e) => e.kind === 'error').where, /:\d+$/);
      assert.equal(errs.find((e) => e.kind === 'promise').where, '');
      assert.equal(app.uiLog().split('error: same failure').length - 1, 1);
    });

    await t.test('the offline banner follows the network', async () => {
      assert.equal(await page.locator('#offlineBanner').isHidden(), true);
      await app.browser.setOffline(true);
      await page.waitForSelector('#offlineBanner:not([hidden])');
      assert.equal(await page.textContent('#offlineBanner'),
        'You are offline. Downloads, Modrinth, news and the wiki will not work until you reconnect.');
      await app.browser.setOffline(false);
      await page.waitForSelector('#offlineBanner', { state: 'hidden' });
      await until(() => page.evaluate(() => store.get('qm.toasts')[0].msg === 'Back online'), 'the toast');
    });

    await t.test('the title bar is 44 px high; the body is never marked as a chosen background', async () => {
      assert.equal(await page.evaluate(() => $('#titlebar').getBoundingClientRect().height), 44);
      const r = await page.evaluate(() => {
        S.bg = 'stars';
        applySettings();
        const a = [document.body.dataset.bg, document.body.classList.contains('on')];
        S.bg = 'embers';
        applySettings();
        return a.concat(document.body.classList.contains('on'));
      });
      assert.deepEqual(r, ['stars', false, false]);
    });

    await t.test('the title bar buttons drive the window', async () => {
      await page.click('[data-win="minimize"]');
      await page.click('[data-win="maximize"]');
      const ops = await until(async () => {
        const j = (await app.journal()).map((e) => e.op);
        return j.includes('maximize') ? j : null;
      }, 'the window operations');
      assert.ok(ops.includes('minimize'));
    });
  } finally {
    await app.close();
  }
});

// Every check of the title bar runs twice: as it stands, and pushed down by the offline banner
// (a player without a connection sees it at every start).
for (const offline of [false, true]) {
test('the title bar stays usable above every page window' + (offline ? ' with the offline banner shown' : ''), { timeout: 180_000 }, async (t) => {
  const app = await openApp({ welcome: true });
  const { page } = app;
  try {
    await page.setViewportSize({ width: 960, height: 620 });
    if (offline) {
      // (the browser's own offline switch would cut the page off from the backend as well)
      await page.evaluate(() => window.dispatchEvent(new Event('offline')));
      await page.waitForSelector('#offlineBanner:not([hidden])');
      assert.ok(await page.evaluate(() => $('#titlebar').getBoundingClientRect().top >= $('#offlineBanner').getBoundingClientRect().bottom));
    }
    // What a pointer reaches along the middle line of the title bar: each window button, and the
    // drag area at its left end, its middle and just before the buttons; and whether the open
    // window's box begins below the bar.
    const reach = (sel) => page.evaluate((sel) => {
      const bar = $('#titlebar').getBoundingClientRect();
      const y = bar.top + bar.height / 2;
      const out = {};
      for (const b of $$('#titlebar [data-win]')) {
        const r = b.getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, y);
        out[b.dataset.win] = !!hit && b.contains(hit);
      }
      const buttons = $('#titlebar .win-buttons').getBoundingClientRect().left;
      out.drag = [4, bar.width / 2, buttons - 4].every((x) => {
        const hit = document.elementFromPoint(x, y);
        return !!hit && !!hit.closest('#titlebar') && !hit.closest('[data-win]');
      });
      const win = $(sel);
      const box = win && win.firstElementChild;
      out.below = !!box && !win.hidden && box.getBoundingClientRect().top >= bar.bottom;
      return out;
    }, sel);
    const usable = { minimize: true, maximize: true, close: true, drag: true, below: true };

    await t.test('over the welcome guide of the first start', async () => {
      await page.waitForSelector('#guide:not([hidden])', { timeout: 30_000 });
      assert.deepEqual(await reach('#guide'), usable);
      mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: join(shots, 'title-bar-guide' + (offline ? '-offline' : '') + '.png') });
    });

    await t.test('over the keys window, the palette, a sheet, the confirmation, What\'s new and the drop overlay', async () => {
      await page.evaluate(() => { $('#guide').hidden = true; });
      const windows = [
        ['#keysModal', () => qmOpenKeys()],
        ['#palette', () => qmPalOpen()],
        ['#sheet', () => sheet('A window', 'Its text')],
        ['#confirmModal', () => { confirmBox({ title: 'Sure?', text: 'Really', ok: 'Yes' }); }],
        ['#whatsNew', () => qmWhatsNew()],
        ['#dropOverlay', () => qmDropOverlay(true)],
      ];
      for (const [sel, open] of windows) {
        await page.evaluate(open);
        await page.waitForSelector(sel + ':not([hidden])');
        assert.deepEqual(await reach(sel), usable, sel);
        await page.evaluate((s) => { $(s).hidden = true; }, sel);
      }
    });

    await t.test('every window, its title and its first controls lie below the bar, at 200 % in the smallest window and at 1400 x 900', async () => {
      // Each window's box and its first line (title, the guide's count and Skip): where they begin
      // against the bar's bottom, and whether a pointer at their middle reaches them.
      const place = (sel, parts) => page.evaluate(({ sel, parts }) => {
        const bottom = $('#titlebar').getBoundingClientRect().bottom;
        const win = $(sel);
        const out = [];
        for (const p of [':scope > *', ...parts]) {
          const e = $(p, win);
          const r = e.getBoundingClientRect();
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          if (r.top < bottom) out.push(p + ' begins at ' + Math.round(r.top) + ' under the bar ending at ' + Math.round(bottom));
          else if (!hit || !e.contains(hit)) out.push(p + ' is covered by ' + (hit ? hit.outerHTML.slice(0, 60) : 'nothing'));
        }
        return out;
      }, { sel, parts });
      const windows = [
        ['#guide', () => qmGuide(), ['.guide-count', '.guide-skip']],
        ['#keysModal', () => qmOpenKeys(), ['h3']],
        ['#sheet', () => qmSelfTest(), ['.sheet-title']],
        ['#confirmModal', () => { confirmBox({ title: 'Sure?', text: 'Really', ok: 'Yes' }); }, ['h3']],
        ['#whatsNew', () => qmWhatsNew(), ['h3']],
        ['#palette', () => qmPalOpen(), ['#palQ']],
      ];
      const wrong = [];
      for (const [w, h] of [[480, 310], [1400, 900]]) {
        await page.setViewportSize({ width: w, height: h });
        for (const [sel, open, parts] of windows) {
          await page.evaluate(open);
          await page.waitForSelector(sel + ':not([hidden])');
          for (const line of await place(sel, parts)) wrong.push(w + 'x' + h + ' ' + sel + ': ' + line);
          if (sel === '#guide' || sel === '#keysModal') {
            await page.screenshot({ path: join(shots, 'title-bar-' + sel.slice(1) + '-' + w + (offline ? '-offline' : '') + '.png') });
          }
          if (sel === '#palette') await page.evaluate(() => qmPalClose());
          else await page.evaluate((s) => { $(s).hidden = true; }, sel);
        }
      }
      assert.deepEqual(wrong, []);
      // A real click on the guide's Skip in the smallest window at 200 % closes it.
      await page.setViewportSize({ width: 480, height: 310 });
      await page.evaluate(() => qmGuide());
      await page.click('#guide .guide-skip');
      await page.waitForSelector('#guide', { state: 'hidden' });
      await page.setViewportSize({ width: 960, height: 620 });
    });

    await t.test('with the guide open the buttons drive the window, the drag area takes a double click, and the first click on close ends it', async () => {
      await page.evaluate(() => qmGuide());
      await page.waitForSelector('#guide:not([hidden])');
      await page.click('[data-win="minimize"]');
      const bar = await page.evaluate(() => {
        const r = $('#titlebar .title').getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      });
      await page.mouse.dblclick(bar.x, bar.y);
      const ops = await until(async () => {
        const j = (await app.journal()).map((e) => e.op);
        return j.includes('maximize') ? j : null;
      }, 'the window operations');
      assert.ok(ops.includes('minimize'), ops.join());
      assert.equal(await page.locator('#guide').isVisible(), true, 'the guide stays open');
      await page.click('[data-win="close"]');
      assert.equal(await exitOf(app.host.child, 30_000), 0);
    });
  } finally {
    await app.close();
  }
});
}
