// The app against a fake Modrinth: the service addresses point at it, the start-up folder sync
// has run, and one Fabric instance on the fake's game version is the Mods page's target.
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { openApp, until } from './app.mjs';
import { startFakeModrinth } from './fake-modrinth.mjs';

// A fake Modrinth, the addresses pointing at it, and the app started with them. `endpoints` names
// a further addresses file to take in (the game mirror's); `instance` overrides fields of the
// target instance.
export async function openModsApp({ endpoints, instance } = {}) {
  const mr = await startFakeModrinth();
  const addrs = { modrinthApi: mr.api, modrinthCdn: mr.cdn, modrinthSite: 'http://127.0.0.1:1', fabricMeta: mr.base };
  // The home already names an addresses file (every other service points nowhere): add the fake's.
  const app = await openApp({
    prepare: (home) => {
      const file = home.env.QM_ENDPOINTS;
      const current = file && existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : {};
      const more = endpoints ? JSON.parse(readFileSync(endpoints, 'utf8')) : {};
      if (!file) home.env.QM_ENDPOINTS = join(home.dir || tmpdir(), 'endpoints-modrinth.json');
      writeFileSync(home.env.QM_ENDPOINTS, JSON.stringify({ ...current, ...more, ...addrs }));
    },
  });
  const { page, home } = app;
  // The start-up folder sync has run, so it cannot meet the installs below.
  await until(() => page.evaluate(() => window.qmStartSyncDone === true), 'the start-up folder sync', 30_000);
  // One Fabric instance on the fake's game version, made the Mods page's target.
  const id = await page.evaluate((extra) => {
    const r = { id: uid(), name: 'Test Fabric', version: '1.21.1', loader: 'Fabric', ram: 4, args: '', fav: false, hue: 0,
      mods: [], pending: [], last: null, created: Date.now(), ...extra };
    instances.push(r);
    selectedId = r.id;
    modTargetId = r.id;
    render();
    return r.id;
  }, instance || {});
  const folder = (sub, instId = id) => {
    const d = join(home.data, 'instances', instId, sub);
    return existsSync(d) ? readdirSync(d).sort() : [];
  };
  const toasts = () => page.$$eval('#toasts .toast', (els) => els.map((e) => e.textContent));
  // A pop-up fades after some seconds (and a fifth one pushes out the first), so the waits read
  // the page's notification list, which keeps every message: a message counts when it was noted
  // after the last `clearToasts` and no earlier wait has taken it.
  let mark = await page.evaluate(() => Date.now());
  const taken = new Set();
  const toasted = async (pred, what) => {
    const found = await until(async () => {
      const list = await page.evaluate((t) => {
        const l = store.get('qm.toasts', []);
        return (Array.isArray(l) ? l : []).filter((h) => h && h.t >= t && typeof h.msg === 'string').reverse();
      }, mark);
      return list.find((h) => !taken.has(h.t + '\n' + h.msg) && pred(h.msg));
    }, 'toast ' + what);
    taken.add(found.t + '\n' + found.msg);
    return found.msg;
  };
  const clearToasts = async () => {
    mark = await page.evaluate(() => {
      document.querySelector('#toasts').replaceChildren();
      return Date.now();
    });
  };
  const record = () => page.evaluate((i) => JSON.parse(JSON.stringify(byId(i))), id);
  return {
    app, mr, id, folder, toasts, toasted, clearToasts, record,
    async close() {
      await app.close();
      await mr.close();
    },
  };
}

