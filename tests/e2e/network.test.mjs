// The Quillmora network pages against the fake product service: connect (with the website code),
// the token kept out of page storage, presence, friends, the team window, capes, visibility, a
// sign-in that ends with 401, and disconnect; the relay's refusals as the pages meet them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { clipboardCopies, fakeClipboard, openApp, toasted, until } from './app.mjs';
import { OFFLINE_FETCH, buildDir } from './support.mjs';
import { capePng, startFakeNetwork } from '../support/fake-network.mjs';

const shots = join(buildDir, 'screenshots');
const ALEX = 'a1e0000000000000000000000000a1e0';
const SAM = '5a0000000000000000000000000005a0';
const JO = '10000000000000000000000000000010';
const KIM = 'c1000000000000000000000000000c10';

test('Quillmora network', { timeout: 240_000 }, async (t) => {
  const now = Math.floor(Date.now() / 1000);
  const net = await startFakeNetwork({
    players: { 'game-tok-alex': { uuid: ALEX, name: 'Alex' }, 'game-tok-sam': { uuid: SAM, name: 'Sam' } },
    users: {
      [ALEX]: { uuid: ALEX, name: 'Alex', admin: true, rank: { name: 'Founder', color: '#ffcc00' }, visible: true },
      [SAM]: { uuid: SAM, name: 'Sam', visible: true, lastBeat: now, status: 'Playing 1.21.4' },
      [JO]: { uuid: JO, name: '<b>Jo</b>', visible: true },
      [KIM]: { uuid: KIM, name: 'Kim', visible: true },
    },
    friendships: [[ALEX, SAM], [ALEX, JO]],
    friendRequests: [{ from: KIM, to: ALEX }],
    teams: { t0: { name: 'Quill Crew', tag: 'QC', color: '#43d17a', code: 'C00042', members: [{ uuid: ALEX, role: 'owner' }, { uuid: SAM, role: 'member' }] } },
    cosmetics: [
      { id: 1, name: 'Red cape', type: 'cape', version: 2, files: ['cape.png'], png: capePng(0xc41e2dff).toString('base64') },
      { id: 2, name: 'Gold cape', type: 'cape', version: 1, rank: 'VIP', files: ['cape.png'], png: capePng(0xf5b942ff).toString('base64') },
      { id: 3, name: 'A hat', type: 'hat', version: 1, files: ['hat.png'] },
    ],
  });
  const port = new URL(net.url).port;
  const app = await openApp({
    prepare: (home) => {
      home.env.QM_ACTION_JOURNAL = join(home.dir, 'actions.jsonl');
      const e = JSON.parse(readFileSync(home.env.QM_ENDPOINTS, 'utf8'));
      writeFileSync(home.env.QM_ENDPOINTS, JSON.stringify({ ...e, ...OFFLINE_FETCH, netService: net.url, linkDevServer: '127.0.0.1:' + port }));
    },
  });
  const { page, home } = app;
  mkdirSync(shots, { recursive: true });
  const opened = () => (existsSync(home.env.QM_ACTION_JOURNAL) ? readFileSync(home.env.QM_ACTION_JOURNAL, 'utf8') : '')
    .split('\n').filter(Boolean).map((l) => JSON.parse(l)).filter((j) => j.action === 'open').map((j) => j.args[0]);
  const status = () => page.textContent('#netStatus');
  const seen = (method, path) => net.seen.filter((s) => s.method === method && s.path === path);
  try {
    await page.setViewportSize({ width: 1180, height: 800 });
    // A Microsoft account whose game token the fake service knows.
    await page.evaluate(async () => {
      accounts = [{ id: 'acc00001', type: 'microsoft', name: 'Alex', uuid: 'a1e00000-0000-0000-0000-00000000a1e0', access: 'game-tok-alex',
        refresh: 'r', expires: Math.floor(Date.now() / 1000) + 86400 }];
      activeAcc = 'acc00001';
      await saveAcc();
    });
    await app.reload();

    await t.test('the card starts disconnected; connect opens the website with its code', async () => {
      await page.evaluate(() => go('accounts'));
      assert.equal(await status(), 'Not connected');
      assert.equal(await page.isHidden('#netAdmin'), true);
      assert.equal(await page.isDisabled('#netOff'), true);
      assert.equal(await page.getAttribute('[data-s="netBase"]', 'placeholder'), net.url);
      await page.click('#netConnect');
      await toasted(page, 'Connected as Alex. Opening the website...');
      await until(() => opened().some((u) => u.startsWith(net.url + '/login#code=C')), 'website opened');
      const login = seen('POST', '/api/login')[0];
      assert.deepEqual(login.body, { token: 'game-tok-alex', web: true });
      assert.equal(login.token, null, 'login goes without a sign-in token');
      assert.equal(login.agent, 'Quillmora-Launcher/0.34');
      await until(async () => (await status()) === 'Connected as Alex [Founder] (admin)', 'status line');
      assert.equal(await page.isHidden('#netAdmin'), false);
      await until(() => seen('POST', '/api/heartbeat').length > 0, 'a heartbeat');
      assert.deepEqual(seen('POST', '/api/heartbeat')[0].body, { status: 'In the launcher' });
      await page.screenshot({ path: join(shots, 'network-card.png') });
      // Every button shows its whole label, also while it ripples from a click, and at the smallest window.
      const cut = () => page.$$eval('#netCard button', (bs) => bs.filter((b) => b.offsetParent).filter((b) => {
        // (a ripple still on its way out is left out: its circle reaches past the button on purpose)
        const waves = [...b.querySelectorAll('.qm-ripple')];
        for (const w of waves) w.style.display = 'none';
        const cls = ['rippling', 'ripple-rel'].filter((c) => !b.classList.contains(c));
        b.classList.add(...cls);
        const bad = b.scrollWidth > b.clientWidth + 1;
        b.classList.remove(...cls);
        for (const w of waves) w.style.display = '';
        return bad;
      }).map((b) => b.textContent));
      assert.deepEqual(await cut(), []);
      await page.setViewportSize({ width: 1000, height: 650 });
      assert.deepEqual(await cut(), []);
      await page.setViewportSize({ width: 1180, height: 800 });
    });

    await t.test('the token lives in the protected store, not in page storage', async () => {
      const rec = JSON.parse(await page.evaluate(() => localStorage.getItem('qm.net')));
      assert.equal(rec.token, '');
      assert.equal(rec.uuid, ALEX);
      const file = join(home.data, 'network-token.json');
      const token = JSON.parse(readFileSync(file, 'utf8')).token;
      assert.match(token, /^nt-/);
      assert.equal(statSync(file).mode & 0o777, 0o600);
      const all = await page.evaluate(() => JSON.stringify(Object.fromEntries(Object.entries(localStorage))));
      assert.equal(all.includes(token), false);
      // After a restart the sign-in is still there.
      await app.reload();
      await page.evaluate(() => go('accounts'));
      await until(async () => (await status()) === 'Connected as Alex [Founder] (admin)', 'status after reload');
      // The start's look at the worn cape is over, so it cannot meet the cape tests below.
      await until(() => page.evaluate(() => window.qmCosStartDone === true), 'the start-up cape look', 30_000);
    });

    await t.test('friends: online first, offline times, names as text, accept a request', async () => {
      // Presence as of now: Sam online, Jo last seen three and a half minutes ago.
      net.beat(SAM, 'Playing 1.21.4');
      net.state.users[JO].lastBeat = Math.floor(Date.now() / 1000) - 209;
      await page.evaluate(() => openFriends());
      await until(() => page.evaluate(() => document.querySelectorAll('#sheet .net-friend').length === 3), 'friend rows');
      const rows = await page.$$eval('#sheet .net-friend', (r) => r.map((x) => [x.querySelector('b').textContent, x.querySelector('small').textContent]));
      assert.deepEqual(rows, [['Kim', 'Wants to be your friend'], ['Sam', 'Playing 1.21.4'], ['<b>Jo</b>', 'Offline - 3 min ago']]);
      assert.equal(await page.$$eval('#sheet .net-friend b', (b) => b.some((x) => x.children.length)), false);
      await page.screenshot({ path: join(shots, 'network-friends.png') });
      await page.click('#sheet .net-friend .btn:text-is("Accept")');
      await toasted(page, 'Friend added');
      await until(() => page.evaluate(() => document.querySelectorAll('#sheet .net-friend').length === 3 &&
        !document.querySelector('#sheet .net-flist').textContent.includes('Friend requests')), 'request accepted');
      // Asking someone who already asked makes friends at once.
      net.state.friendships = net.state.friendships.filter((f) => !f.includes(KIM));
      net.state.friendRequests.push({ from: KIM, to: ALEX });
      await page.fill('#sheet .net-form input', 'Kim');
      await page.press('#sheet .net-form input', 'Enter');
      await toasted(page, 'You are now friends');
      await page.fill('#sheet .net-form input', 'Nobody');
      await page.click('#sheet .net-form .btn');
      await toasted(page, 'Nobody with that name has connected to the Quillmora network');
      await page.click('#sheet .actions .btn:text-is("Close")');
    });

    await t.test('the team window', async () => {
      await page.evaluate(() => qmNetOpenTeam());
      await page.waitForSelector('#sheet .net-team-head');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'My team');
      assert.equal(await page.textContent('#sheet .net-team-name'), '[QC] Quill Crew');
      assert.equal(await page.$eval('#sheet .net-team-name', (e) => e.style.color), 'rgb(67, 209, 122)');
      assert.equal(await page.textContent('#sheet .net-team-head .muted'), '2 / 20');
      const members = await page.$$eval('#sheet .net-member', (r) => r.map((x) => x.textContent));
      assert.deepEqual(members, ['●Alex (owner)', '●Sam']);
      assert.match(await page.textContent('#sheet .net-team'), /Invite code: C00042/);
      await page.screenshot({ path: join(shots, 'network-team.png') });
      // The invite code's Copy: the code on the clipboard, or a refusal said as one.
      await fakeClipboard(page);
      await page.click('#sheet .btn:text-is("Copy")');
      await toasted(page, 'Code copied');
      assert.deepEqual(await clipboardCopies(page), ['C00042']);
      await fakeClipboard(page, { fail: true });
      await page.click('#sheet .btn:text-is("Copy")');
      await toasted(page, 'Could not copy');
      await page.click('#sheet .btn:text-is("New code")');
      await toasted(page, 'New code made');
      await until(async () => !(await page.textContent('#sheet .net-team')).includes('C00042'), 'new code shown');
      // A colour that is not #rrggbb is not used.
      net.state.teams.t0.color = 'red;background:url(x)';
      await page.evaluate(() => qmNetOpenTeam());
      await until(() => page.$eval('#sheet .net-team-name', (e) => e.getAttribute('style') === null), 'no style');
      // A code of another kind is no code: nothing of it is shown or copied.
      const code = net.state.teams.t0.code;
      for (const odd of [{ code: 'X1' }, ['X1'], true]) {
        net.state.teams.t0.code = odd;
        await page.evaluate(() => qmNetOpenTeam());
        await until(async () => (await page.$eval('#sheet .net-team .net-form span', (e) => e.textContent)) === 'Invite code: ', 'empty code ' + JSON.stringify(odd));
        assert.doesNotMatch(await page.textContent('#sheet .net-team'), /object|X1|true/);
        assert.equal(await page.isVisible('#sheet .btn:text-is("Copy")'), false);
      }
      net.state.teams.t0.code = code;
      await page.click('#sheet .btn:text-is("Leave the team")');
      assert.equal(await page.textContent('#confirmText'), 'You are the owner. Hand the team to someone on the website first.');
      await page.click('#confirmNo');
      await page.click('#sheet .actions .btn:text-is("Close")');
    });

    await t.test('cosmetics: capes with thumbnails, equip one', async () => {
      await page.evaluate(() => qmCosmetics());
      await until(() => page.evaluate(() => document.querySelectorAll('#sheet .cos-card').length === 2), 'two capes');
      const cards = await page.$$eval('#sheet .cos-card', (c) => c.map((x) => x.textContent));
      assert.deepEqual(cards, ['Red cape', 'Gold capeOnly for the rank VIP']);
      // The thumbnail shows the cape's outer face.
      await until(() => page.$eval('#sheet .cos-card canvas', (c) => c.getContext('2d').getImageData(30, 48, 1, 1).data[0] === 0xc4), 'thumbnail');
      // (the two thumbnails are asked for at once, in either order)
      const files = seen('GET', '/api/cosmetic-file').map((f) => f.query);
      assert.ok(files.includes('?id=1&name=cape.png&v=2'), JSON.stringify(files));
      await page.click('#sheet .cos-card[data-id="1"]');
      await toasted(page, 'Wearing Red cape');
      assert.equal(net.state.users[ALEX].cape, 1);
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.cosWear'))), { cape: 1 });
      assert.equal(await page.evaluate(() => skinCfg.capeMode), 'custom');
      await until(() => page.evaluate(() => !!document.querySelector('#sheet .cos-card.on .tick')), 'tick on the worn cape');
      await page.screenshot({ path: join(shots, 'network-cosmetics.png') });
      await page.click('#sheet .cos-card[data-id="2"]');
      await toasted(page, 'This cape is only for the rank VIP');
      // The look-up the companion mods read shows the cape.
      const lookup = await (await fetch(net.url + '/api/lookup?uuids=' + [ALEX, SAM].join(','))).json();
      assert.deepEqual(lookup.users[ALEX], { rank: { name: 'Founder', color: '#ffcc00' }, cosmetics: { cape: { id: 1, v: 2 } } });
      // The start's look at the worn cape does not undo a choice made while its answer was on the way.
      let release;
      net.state.hold = { 'GET /api/cosmetics/mine': new Promise((r) => (release = r)) };
      await page.evaluate(() => {
        window.qmCosLook = qmCosStartSync();
      });
      await until(() => !net.state.hold['GET /api/cosmetics/mine'], 'the look asked');
      await page.evaluate(() => qmCosEquip(null));
      await toasted(page, 'Cape taken off');
      release();
      await page.evaluate(() => window.qmCosLook);
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.cosWear'))), {});
      await page.click('#sheet .cos-card[data-id="1"]');
      await toasted(page, 'Wearing Red cape');
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.cosWear'))), { cape: 1 });
      await page.click('#sheet .actions .btn:text-is("Close")');
    });

    await t.test('visibility follows the switch; a 401 ends the sign-in', async () => {
      await page.evaluate(() => go('accounts'));
      await page.click('label.switch:has([data-s="netVisible"])');
      await until(() => seen('PATCH', '/api/me').length === 1, 'PATCH /api/me');
      assert.deepEqual(seen('PATCH', '/api/me')[0].body, { visible: false });
      assert.equal(net.state.users[ALEX].visible, false);
      // A 401 to the cosmetics list (sent without the token) does not end the sign-in.
      net.state.sessions = {};
      await page.evaluate(() => qmNetBeat());
      await until(async () => (await status()) === 'Not connected', 'cleared by 401');
      assert.equal(await page.isDisabled('#netOff'), true);
      await until(() => !existsSync(join(home.data, 'network-token.json')), 'the stored token removed');
    });

    await t.test('the relay sends the method it is given, with the body', async () => {
      const r = await page.evaluate((base) => invoke('net_api', { base, method: 'GET', path: '/api/cosmetics', body: '{"q":1}', token: null }),
        net.url);
      assert.equal(r.status, 200);
      const last = net.seen.at(-1);
      assert.deepEqual([last.method, last.path, last.body, last.type], ['GET', '/api/cosmetics', { q: 1 }, 'application/json']);
    });

    await t.test('the relay refuses other addresses, paths and methods', async () => {
      const r = await page.evaluate(async (base) => {
        const one = async (args) => {
          try {
            return await invoke('net_api', args);
          } catch (e) {
            return errText(e);
          }
        };
        return [
          await one({ base: base + '/', method: 'GET', path: '/api/me' }),
          await one({ base: base.replace('127.0.0.1', 'localhost'), method: 'GET', path: '/api/me' }),
          await one({ base: 'HTTP' + base.slice(4), method: 'GET', path: '/api/me' }),
          await one({ base, method: 'GET', path: '/api/../__fake/seen' }),
          await one({ base, method: 'GET', path: '/api/%2e%2e/__fake/seen' }),
          await one({ base, method: 'GET', path: '/api/me\tx' }),
          await one({ base, method: 'GET', path: '/api/me\u0000' }),
          await one({ base, method: 'DELETE', path: '/api/me' }),
        ];
      }, net.url);
      assert.deepEqual(r, ['That server address is not allowed', 'That server address is not allowed', 'That server address is not allowed',
        'Invalid request', 'Invalid request', 'Invalid request', 'Invalid request', 'Invalid request']);
    });

    await t.test('connect again; disconnect signs out', async () => {
      await page.evaluate(() => qmNet.connect(false, false));
      await toasted(page, 'Connected as Alex');
      // The service's visibility wins at connection.
      assert.equal(await page.evaluate(() => S.netVisible), false);
      await page.click('#netOff');
      await toasted(page, 'Disconnected from the Quillmora network');
      assert.equal(seen('POST', '/api/logout').length, 1);
      assert.equal(await status(), 'Not connected');
      // An offline account cannot connect.
      await page.evaluate(() => {
        accounts.push({ id: 'off00001', type: 'offline', name: 'Steve' });
        qmUseAccount('off00001');
      });
      await page.click('#netConnect');
      await toasted(page, 'Add a Microsoft account first (Settings > Accounts). The network checks that the name is really yours');
    });

    await t.test('a login answer that cannot be used is refused before anything is kept', async () => {
      await page.evaluate(() => qmUseAccount('acc00001'));
      const why = (w) => 'The Quillmora server sent a sign-in that cannot be used (' + w + '). Try again later';
      const rows = [
        [{ token: 'nt-a\u0007b', uuid: ALEX, name: 'Steve' }, why('the token holds a control character')],
        [{ token: 'nt-ok', uuid: 'not-a-uuid', name: 'Steve' }, why('the player id is not 32 hexadecimal digits')],
        [{ token: 'nt-ok', uuid: ALEX + '0', name: 'Steve' }, why('the player id is not 32 hexadecimal digits')],
        [{ token: 'x'.repeat(5001), uuid: ALEX, name: 'Steve' }, why('the token is longer than 5000 bytes')],
        // 2,501 two-byte letters: 5,002 bytes in fewer than 5,000 characters.
        [{ token: '\u00e9'.repeat(2501), uuid: ALEX, name: 'Steve' }, why('the token is longer than 5000 bytes')],
        [{ uuid: ALEX, name: 'Steve' }, why('no token')],
      ];
      for (const [answer, text] of rows) {
        net.state.loginReply = [200, answer];
        assert.equal(await page.evaluate(() => qmNet.connect(false, false)), false);
        await toasted(page, text);
        assert.equal(await status(), 'Not connected', text);
        assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.net'))).uuid, '', text);
        assert.equal(existsSync(join(home.data, 'network-token.json')), false, text);
      }
      // The service's own error text comes cleaned and short.
      net.state.loginReply = [403, { message: 'Banned\u0000\n\u001b[31m' + 'x'.repeat(500) }];
      await page.evaluate(() => qmNet.connect(false, false));
      await toasted(page, ('Banned [31m' + 'x'.repeat(500)).slice(0, 199) + '\u2026');
      delete net.state.loginReply;
      // An exactly 5,000-byte token of printable characters is taken.
      const long = 'nt-' + 'y'.repeat(4997);
      net.state.loginReply = [200, { token: long, uuid: ALEX.toUpperCase(), name: 'Alex' }];
      net.state.sessions[long] = ALEX;
      await page.evaluate(() => qmNet.connect(false, false));
      await toasted(page, 'Connected as Alex');
      delete net.state.loginReply;
      assert.equal(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.net'))).uuid, ALEX);
      assert.equal(JSON.parse(readFileSync(join(home.data, 'network-token.json'), 'utf8')).token, long);
    });

    await t.test('only an account that connected by hand connects automatically', async () => {
      // Alex connected by hand; Sam never did.
      await page.evaluate(() => {
        accounts.push({ id: 'acc00002', type: 'microsoft', name: 'Sam', uuid: '5a000000-0000-0000-0000-0000000005a0', access: 'game-tok-sam',
          refresh: 'r', expires: Math.floor(Date.now() / 1000) + 86400 });
        qmUseAccount('acc00002');
      });
      const logins = () => seen('POST', '/api/login').map((s) => s.body && s.body.token);
      const before = logins().length;
      assert.equal(await page.evaluate(() => qmNetAuto()), false);
      assert.equal(logins().slice(before).includes('game-tok-sam'), false);
      assert.deepEqual(await page.evaluate(() => store.get('qm.netJoined')), [ALEX]);
      // Sam connects by hand once; from then on Sam connects automatically too.
      await page.evaluate(() => qmNet.connect(false, false));
      await toasted(page, 'Connected as Sam');
      assert.deepEqual(await page.evaluate(() => store.get('qm.netJoined')), [ALEX, SAM]);
      await page.evaluate(() => qmUseAccount('acc00001'));
      assert.equal(await page.evaluate(() => qmNetAuto()), true);
      assert.equal(logins().at(-1), 'game-tok-alex');
      await until(async () => (await status()).startsWith('Connected as Alex'), 'Alex connected again');
    });
    await t.test('outside texts are shown cleaned of control and direction characters', async () => {
      net.beat(SAM, '\u202eevil\u0000 Playing');
      net.state.users[SAM].name = 'S\u2066am\u0007';
      net.state.teams.t0.name = '\u202eQuill\u200f Crew';
      net.state.teams.t0.color = '#43d17a';
      await page.evaluate(() => openFriends());
      await until(() => page.evaluate(() => [...document.querySelectorAll('#sheet .net-friend b')].some((b) => b.textContent === 'Sam')),
        'friend rows');
      const rows = await page.$$eval('#sheet .net-friend', (r) => r.map((x) => [x.querySelector('b').textContent, x.querySelector('small').textContent]));
      assert.deepEqual(rows.find((r) => r[0] === 'Sam'), ['Sam', 'evil  Playing']);
      await page.click('#sheet .actions .btn:text-is("Close")');
      await page.evaluate(() => qmNetOpenTeam());
      await page.waitForSelector('#sheet .net-team-head');
      assert.equal(await page.textContent('#sheet .net-team-name'), '[QC] Quill Crew');
      assert.deepEqual(await page.$$eval('#sheet .net-member', (r) => r.map((x) => x.textContent)), ['●Alex (owner)', '●Sam']);
      await page.click('#sheet .actions .btn:text-is("Close")');
    });

    await t.test('a moved service is a failure, not a success', async () => {
      // The relay follows no redirect: every 3xx answer did nothing.
      net.state.moved = {};
      for (const code of [301, 302, 303, 307, 308]) net.state.moved['GET /api/moved' + code] = code;
      const texts = await page.evaluate(async () => {
        const out = [];
        for (const code of [301, 302, 303, 307, 308]) {
          out.push(await qmNet.call('GET', '/api/moved' + code).then(() => 'success', (e) => errText(e)));
        }
        return out;
      });
      assert.deepEqual(texts, [301, 302, 303, 307, 308].map((c) => 'The server answered ' + c));
      // An action on a moved address says so and changes nothing.
      net.state.moved = { 'POST /api/cosmetics/equip': 307, 'POST /api/team/code': 301 };
      await page.evaluate(() => qmCosmetics());
      await until(() => page.evaluate(() => document.querySelectorAll('#sheet .cos-card').length === 2), 'capes');
      await page.click('#sheet .actions .btn:text-is("Take the cape off")');
      await toasted(page, 'The server answered 307');
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.cosWear'))), { cape: 1 });
      await page.click('#sheet .actions .btn:text-is("Close")');
      const code = net.state.teams.t0.code;
      await page.evaluate(() => qmNetOpenTeam());
      await page.waitForSelector('#sheet .net-team-head');
      await page.click('#sheet .btn:text-is("New code")');
      await toasted(page, 'The server answered 301');
      assert.equal(net.state.teams.t0.code, code);
      await page.click('#sheet .actions .btn:text-is("Close")');
      delete net.state.moved;
    });

    await t.test('a cape file that is not a picture is neither kept nor worn', async () => {
      const html = Buffer.from('<!DOCTYPE html><html><body>Not found</body></html>').toString('base64');
      // The PNG signature followed by nothing a browser can draw.
      const broken = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.from('junk'.repeat(20))]).toString('base64');
      net.state.cosmetics.push({ id: 4, name: 'HTML cape', type: 'cape', version: 1, files: ['cape.png'], png: html },
        { id: 5, name: 'Broken cape', type: 'cape', version: 1, files: ['cape.png'], png: broken });
      // A page stored by an earlier version before the check: not used.
      await page.evaluate((b64) => {
        const c = store.get('qm.cosCache', {});
        c['4'] = { v: 1, png: 'data:image/png;base64,' + b64 };
        store.set('qm.cosCache', c);
      }, html);
      const fetched = () => seen('GET', '/api/cosmetic-file').filter((f) => /id=[45]&/.test(f.query)).length;
      await page.evaluate(() => qmCosmetics());
      await until(() => page.evaluate(() => document.querySelectorAll('#sheet .cos-card').length === 4), 'four capes');
      // Both thumbnails were asked for and stay placeholders.
      await until(() => fetched() >= 2, 'pictures asked for');
      for (const id of [4, 5]) {
        await page.click('#sheet .cos-card[data-id="' + id + '"]');
        await toasted(page, 'Could not download this cape');
        assert.equal(net.state.users[ALEX].cape, 1, 'cape ' + id + ' not worn');
      }
      assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('qm.cosWear'))), { cape: 1 });
      const cache = await page.evaluate(() => store.get('qm.cosCache', {}));
      assert.equal(cache['5'], undefined);
      assert.equal(cache['4'].png, 'data:image/png;base64,' + html);
      assert.equal(await page.$eval('#sheet .cos-card[data-id="4"] canvas', (c) => c.getContext('2d').getImageData(30, 48, 1, 1).data[3]), 0);
      await page.click('#sheet .actions .btn:text-is("Close")');
    });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
    await net.close();
  }
});
