// The pages in a real browser against qm-testhost: the bridge round-trips commands with the
// per-run key, errors arrive as their texts, events from a worker thread reach the page, local
// files load only from the data folder, and exit_app ends the host, after every reply that was
// still coming has gone out whole.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';

import { exitOf, launchChromium, loopbackOnly, startTestHost, tempHome } from './support.mjs';

test('the page talks to the backend through the bridge', { timeout: 240_000 }, async () => {
  const home = tempHome();
  const host = await startTestHost(home);
  const browser = await launchChromium(home);
  try {
    const page = await browser.newPage();
    await page.goto(host.url);
    await page.waitForSelector('body[data-ready]', { timeout: 60_000 });

    // Commands: a reply, an error text, an argument error.
    assert.equal(await page.evaluate(() => window.__QM__.invoke('set_zoom', { factor: 3 })), null);
    assert.equal(
      await page.evaluate(() => window.__QM__.invoke('scan_folder', {}).catch((e) => 'rejected: ' + e)),
      'rejected: Command scan_folder not found',
    );
    assert.equal(
      await page.evaluate(() => window.__QM__.invoke('set_window_mode', {}).catch((e) => 'rejected: ' + e)),
      'rejected: command set_window_mode missing required key splash',
    );
    const info = await page.evaluate(() => window.__QM__.invoke('system_info'));
    assert.equal(typeof info.cpus, 'number');

    // A request without the key is refused before it reaches a command.
    const refused = await page.evaluate(async () => {
      const res = await fetch('/__qm/invoke', { method: 'POST', body: JSON.stringify({ cmd: 'win_close', args: {} }) });
      return res.status;
    });
    assert.equal(refused, 403);

    // An event sent from a worker thread of the host reaches the page's listener.
    await page.evaluate(() => {
      window.__got = [];
      return window.__QM__.listen('game-exit', (e) => window.__got.push(e));
    });
    const payload = { instanceId: 'ab12cd34', code: 0, seconds: 61 };
    // The page's event stream may still be connecting: send until the first one arrives.
    let arrived = false;
    for (let i = 0; i < 30 && !arrived; i++) {
      const res = await fetch(host.url + '__qm/emit', {
        method: 'POST',
        headers: { 'X-QM-Key': host.key },
        body: JSON.stringify({ event: 'game-exit', payload }),
      });
      assert.equal(res.status, 200);
      arrived = await page
        .waitForFunction(() => window.__got.length > 0, null, { timeout: 2_000 })
        .then(() => true, () => false);
    }
    assert.ok(arrived, 'no event reached the page');
    assert.deepEqual((await page.evaluate(() => window.__got))[0], { event: 'game-exit', payload });

    // Local files: only from inside the data folder.
    mkdirSync(join(home.data, 'instances', 'ab12cd34'), { recursive: true });
    writeFileSync(join(home.data, 'instances', 'ab12cd34', 'note.txt'), 'inside');
    writeFileSync(join(home.dir, 'outside.txt'), 'outside');
    const loaded = await page.evaluate(
      async ([inside, outside]) => {
        const a = await fetch(window.__QM__.convertSrc(inside));
        const b = await fetch(window.__QM__.convertSrc(outside));
        return [a.status, await a.text(), b.status];
      },
      [join(home.data, 'instances', 'ab12cd34', 'note.txt'), join(home.data, '..', '..', 'outside.txt')],
    );
    assert.deepEqual(loaded, [200, 'inside', 404]);

    // The window operations the page asked for are journalled.
    const journal = await (await fetch(host.url + '__qm/journal', { headers: { 'X-QM-Key': host.key } })).json();
    // (The page itself sets the zoom and the on-top state while it loads.)
    assert.ok(journal.journal.some((e) => e.op === 'set_zoom' && e.args[0] === 2.5), JSON.stringify(journal));
    assert.ok(journal.journal.every((e) => ['set_zoom', 'set_always_on_top'].includes(e.op)), JSON.stringify(journal));

    // The title bar's close button ends the program.
    // (a new player's guide may cover the page by now: the button's own click is what is tested)
    await page.dispatchEvent('[data-win="close"]', 'click');
    assert.equal(await exitOf(host.child), 0);
  } finally {
    await browser.close().catch(() => {});
    host.child.kill();
    home.remove();
    loopbackOnly(browser);
  }
});

// Here a command's reply and the events it sent travel apart (the events stream, the reply): a
// page still hears every event sent before a reply first, as in the window, however late its
// stream brings them. Here the page's stream holds its messages, once told to, until the page has
// read the next reply.
test('events sent before a reply reach the page before the reply', { timeout: 120_000 }, async () => {
  const home = tempHome();
  const host = await startTestHost(home);
  const browser = await launchChromium(home);
  try {
    const page = await browser.newPage();
    await page.addInitScript(() => {
      const held = [];
      window.__hold = false;
      const letGo = () => {
        window.__hold = false;
        for (const go of held.splice(0)) go();
      };
      const realFetch = window.fetch;
      window.fetch = async (...args) => {
        const res = await realFetch.apply(window, args);
        if (!String(args[0]).includes('/__qm/invoke')) return res;
        const json = res.json.bind(res);
        res.json = async () => {
          try {
            return await json();
          } finally {
            // After the page had every chance to act on the reply.
            setTimeout(letGo, 0);
          }
        };
        return res;
      };
      const Real = window.EventSource;
      window.EventSource = class extends Real {
        get onmessage() {
          return super.onmessage;
        }
        set onmessage(f) {
          super.onmessage = (m) => (window.__hold ? held.push(() => f(m)) : f(m));
        }
      };
    });
    await page.goto(host.url);
    await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
    await page.evaluate(() => {
      window.__order = [];
      return window.__QM__.listen('game-exit', (e) => window.__order.push('event ' + e.payload.code));
    });
    const emit = (code) =>
      fetch(host.url + '__qm/emit', {
        method: 'POST',
        headers: { 'X-QM-Key': host.key },
        body: JSON.stringify({ event: 'game-exit', payload: { instanceId: 'ab12cd34', code, seconds: 1 } }),
      });
    // (the stream may still be connecting: send until one arrives)
    let arrived = false;
    for (let i = 0; i < 30 && !arrived; i++) {
      assert.equal((await emit(0)).status, 200);
      arrived = await page
        .waitForFunction(() => window.__order.length > 0, null, { timeout: 2_000 })
        .then(() => true, () => false);
    }
    assert.ok(arrived, 'no event reached the page');
    // The stream keeps its order: once a last marker came, every earlier one has.
    assert.equal((await emit(100)).status, 200);
    await page.waitForFunction(() => window.__order.includes('event 100'), null, { timeout: 10_000 });
    await page.evaluate(() => window.__order.splice(0));
    for (let code = 1; code <= 3; code++) {
      await page.evaluate(() => { window.__hold = true; });
      assert.equal((await emit(code)).status, 200);
      await page.evaluate((c) => window.__QM__.invoke('system_info').then(() => window.__order.push('reply ' + c)), code);
    }
    assert.deepEqual(await page.evaluate(() => window.__order), ['event 1', 'reply 1', 'event 2', 'reply 2', 'event 3', 'reply 3']);
  } finally {
    await browser.close().catch(() => {});
    host.child.kill();
    home.remove();
    loopbackOnly(browser);
  }
});

// A command still being answered when another one ends the program gets its whole reply: the host
// stops serving only once every reply that has begun is written (the library sends no body for a
// reply it writes while it stops, after its headers and length have gone). Here the slow command
// is a Discord call to a Discord that takes the connection and never answers, so the call is in
// flight, deterministically, until its deadline.
test('a reply still coming when the program ends arrives whole', { timeout: 120_000 }, async () => {
  const home = tempHome();
  home.env.XDG_RUNTIME_DIR = join(home.dir, 'run');
  mkdirSync(home.env.XDG_RUNTIME_DIR, { recursive: true });
  let connected;
  const asked = new Promise((r) => { connected = r; });
  const sockets = [];
  const silent = createServer((socket) => {
    sockets.push(socket);
    socket.on('error', () => {});
    socket.once('data', () => connected());
  });
  await new Promise((r) => silent.listen(join(home.env.XDG_RUNTIME_DIR, 'discord-ipc-0'), r));
  const host = await startTestHost(home);
  const call = async (cmd, args) => {
    const res = await fetch(host.url + '__qm/invoke', {
      method: 'POST',
      headers: { 'X-QM-Key': host.key, 'Content-Type': 'application/json' },
      body: JSON.stringify({ cmd, args }),
    });
    return { status: res.status, body: await res.text() };
  };
  try {
    const slow = call('discord_set', { clientId: '123456789012345678', details: 'x', state: '', start: 0, largeImage: '', largeText: '' });
    // The call has reached Discord (its handshake came): it waits there for an answer.
    await asked;
    assert.deepEqual(await call('exit_app', {}), { status: 200, body: '{"ok":null}' });
    const late = await slow;
    assert.equal(late.status, 200);
    assert.ok('err' in JSON.parse(late.body), late.body);
    assert.equal(await exitOf(host.child, 60_000), 0);
  } finally {
    host.child.kill();
    for (const s of sockets) s.destroy();
    silent.close();
    home.remove();
  }
});
