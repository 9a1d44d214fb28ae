// The shell of the pages opened in chromium against a fresh qm-testhost: one call for the host,
// the browser and a loaded page, plus reads of the host's window journal and the data folder.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { launchChromium, loopbackOnly, root, startTestHost, tempHome } from './support.mjs';

// `prepare(home)` may change the home (its environment, its files) before the host starts;
// `env` adds variables for the host process (for example QM_ENDPOINTS pointing at a fake).
// Unless `welcome` is set, the page starts quietly (`quietStart`).
// The companion mods' pass that starts six seconds after the pages start writes into the built-in
// instances and says so in a toast; it stays off unless `companion` is set.
// The start-up question about lost instance folders comes seconds after the start, on a busy
// machine after a test has made an instance's folder and before it has added its record: it is
// asked only where a test opens the page with `lostPrompt: true`.
// `init` runs in every document of the page before its own scripts (as playwright's init scripts do).
export async function openApp({ prepare, env, welcome, companion, lostPrompt, init } = {}) {
  const home = tempHome();
  if (env) Object.assign(home.env, env);
  if (prepare) await prepare(home);
  const host = await startTestHost(home);
  // A fresh data folder registers the program at the page's first start and says so in a toast
  // that would land in the middle of a test: register it beforehand, so the page has nothing to say.
  await fetch(host.url + '__qm/invoke', {
    method: 'POST',
    headers: { 'X-QM-Key': host.key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ cmd: 'register_app', args: {} }),
  }).catch(() => {});
  const browser = await launchChromium(home);
  const page = await browser.newPage();
  if (!welcome) await quietStart(page);
  if (!companion) await page.addInitScript(() => { window.__qmNoCompanionPass = true; });
  if (!lostPrompt) await page.addInitScript(() => { window.__qmNoLostPrompt = true; });
  if (init) await page.addInitScript(init);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  const app = {
    home,
    host,
    browser,
    page,
    errors,
    async load() {
      await page.goto(host.url);
      await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
    },
    async reload() {
      await page.reload();
      await page.waitForSelector('body[data-ready]', { timeout: 60_000 });
    },
    async journal() {
      const res = await fetch(host.url + '__qm/journal', { headers: { 'X-QM-Key': host.key } });
      return (await res.json()).journal;
    },
    uiLog() {
      const f = join(home.data, 'ui.log');
      return existsSync(f) ? readFileSync(f, 'utf8') : '';
    },
    async close() {
      await browser.close().catch(() => {});
      host.child.kill();
      home.remove();
      loopbackOnly(browser);
    },
  };
  // A page that never loads must not leave its browser and host running (and spinning) under the
  // tests that follow.
  try {
    await app.load();
  } catch (e) {
    await app.close().catch(() => {});
    throw e;
  }
  return app;
}

// Makes `page` start as one that has offered its first-run guide and shown this version's release
// notes, so neither window covers the page under test (call before its first navigation).
export async function quietStart(page) {
  const version = /QM_VERSION = '([^']+)'/.exec(readFileSync(join(root, 'ui', 'app', 'news', 'changelog.js'), 'utf8'))[1];
  await page.addInitScript((v) => {
    // (the app's own page only: frames such as the sandboxed wiki reader have no storage)
    if (window !== window.top) return;
    try {
      if (localStorage.getItem('qm.welcomed') === null) localStorage.setItem('qm.welcomed', 'true');
      if (localStorage.getItem('qm.seenVersion') === null) localStorage.setItem('qm.seenVersion', JSON.stringify(v));
    } catch (e) {
      /* a document without storage */
    }
  }, version);
}

// Polls `pred` until it holds (no fixed sleeps in the tests themselves).
export async function until(pred, what, ms = 20_000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await pred();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Waits for a message with exactly this text (or, given a RegExp, one it matches): popped up now,
// or noted in the page's notification list (which keeps every message after its pop-up fades)
// after the message the last wait on this page found, so a busy machine that reaches the wait
// late still sees it. Resolves with the message's text.
const lastFound = new WeakMap();
export async function toasted(page, text, ms = 20_000) {
  const since = lastFound.get(page) ?? { t: 0, msg: null };
  const re = text instanceof RegExp ? { source: text.source, flags: text.flags } : null;
  const found = await until(() => page.evaluate(({ text, re, since }) => {
    const fits = (m) => (re ? new RegExp(re.source, re.flags).test(m) : m === text);
    const list = store.get('qm.toasts', []);
    const noted = (Array.isArray(list) ? list : []).find((h) => h && typeof h.msg === 'string' && fits(h.msg) &&
      (h.t > since.t || (h.t === since.t && h.msg !== since.msg)));
    if (noted) return { t: noted.t, msg: noted.msg, text: noted.msg };
    // The page drops a message that repeats the one it showed less than 1.5 s ago: a repeat of the
    // message the last wait found counts while that pop-up is still on screen. A pop-up of an
    // earlier step's text does not (another message has been waited for since), nor does any
    // pop-up on a page with the notification list otherwise.
    const shown = [...document.querySelectorAll('#toasts .toast')].map((e) => e.textContent).find(fits);
    if (typeof window.qmShowNotifications === 'function' && !(since.msg !== null && fits(since.msg))) return null;
    return shown === undefined ? null : { ...since, text: shown };
  }, { text: re ? null : text, re, since }), 'toast ' + text, ms).catch(async (e) => {
    // (a wait that ends without it names the messages that did come)
    const came = await page.evaluate((t) => (store.get('qm.toasts', []) || []).filter((h) => h && h.t >= t).map((h) => h.msg), since.t)
      .catch(() => []);
    throw new Error(e.message + '; the messages noted since: ' + JSON.stringify(came.slice(0, 8)));
  });
  lastFound.set(page, { t: found.t, msg: found.msg });
  return found.text;
}

// What the pages show for `text` in the language `lang` (null when they have no translation for
// it); the page's own language is set back after.
export function phraseIn(page, lang, text) {
  return page.evaluate(([to, phrase]) => {
    const was = S.lang;
    S.lang = to;
    applySettings();
    try {
      return qmLang.phrase(phrase);
    } finally {
      S.lang = was;
      applySettings();
    }
  }, [lang, text]);
}

// Takes the pop-ups off the screen; the waits of `toasted` then count only messages noted from now on.
export async function clearToasts(page) {
  const now = await page.evaluate(() => {
    document.querySelector('#toasts').replaceChildren();
    return Date.now();
  });
  lastFound.set(page, { t: now, msg: null });
}

// The page's clock now: messages noted after it are the ones `notified` looks at.
export function noteMark(page) {
  return page.evaluate(() => Date.now());
}

// Waits for a message that the page noted in its notification list at or after `since` (from
// `noteMark`) and for which `pred(text)` holds; resolves with its text. The list keeps every
// message after its pop-up has faded, so a slow page cannot make the wait miss one.
// A wait that ends without one names the messages that did come.
export async function notified(page, since, pred, what, ms = 20_000) {
  const texts = () => page.evaluate((t) => {
    const list = store.get('qm.toasts', []);
    return (Array.isArray(list) ? list : []).filter((h) => h && h.t >= t).map((h) => h.msg).reverse();
  }, since);
  try {
    return await until(async () => (await texts()).find(pred), 'message ' + what, ms);
  } catch (e) {
    const came = await texts().catch(() => []);
    throw new Error(e.message + '; the messages noted since: ' + JSON.stringify(came.slice(0, 8)));
  }
}

// Replaces the browser's clipboard (the page's copies reach it when no window takes them) with a
// recorder; with `fail` every write is refused. `clipboardCopies(page)` gives the texts written since.
export function fakeClipboard(page, { fail = false } = {}) {
  return page.evaluate((refuse) => {
    window.__qmCopies = [];
    navigator.clipboard.writeText = async (text) => {
      if (refuse) throw new Error('denied');
      window.__qmCopies.push(text);
    };
  }, fail);
}

export function clipboardCopies(page) {
  return page.evaluate(() => window.__qmCopies || []);
}

// A plain HTTP service on 127.0.0.1 for fake outside documents: `route(path)` gives a body to send
// as JSON (undefined: 404), or a promise of one (an answer that waits). Resolves with {url, close}.
export async function serveJson(route) {
  const { createServer } = await import('node:http');
  const server = createServer(async (req, res) => {
    const body = await route(req.url, req);
    if (body === undefined) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(typeof body === 'string' ? body : JSON.stringify(body));
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: 'http://127.0.0.1:' + server.address().port, close: () => server.close() };
}
