// Helpers of the browser and window tests: temporary homes, the test host as a child process,
// and Debian's chromium through playwright-core.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { closeSync, lstatSync, mkdtempSync, mkdirSync, openSync, readFileSync, readdirSync, rmSync, writeFileSync, writeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

export const root = resolve(import.meta.dirname, '..', '..');
export const buildDir = resolve(root, process.env.QM_BUILD_DIR || 'build');

// The text-fetch prefixes at a closed loopback port (as every address is by default in the tests),
// for tests that write their own addresses file.
export const OFFLINE_FETCH = Object.fromEntries(
  ['fetchVersionMeta', 'fetchVersionMetaOld', 'fetchLauncherContent', 'fetchGithubRepos'].map((k) => [k, 'https://127.0.0.1:9/']));

// A fresh folder with the four folders a Windows process would see.
export function tempHome() {
  const dir = mkdtempSync(join(tmpdir(), 'qm-e2e-'));
  const env = {};
  for (const [name, sub] of [['APPDATA', 'roaming'], ['LOCALAPPDATA', 'local'], ['USERPROFILE', 'profile'], ['TEMP', 'temp']]) {
    mkdirSync(join(dir, sub), { recursive: true });
    env[name] = join(dir, sub);
  }
  // Programs that look for the profile the Linux way (HOME and the XDG folders) find it here too:
  // nothing a test starts touches the profile of whoever runs the tests.
  env.HOME = env.USERPROFILE;
  env.XDG_CONFIG_HOME = join(env.USERPROFILE, '.config');
  env.XDG_DATA_HOME = join(env.USERPROFILE, '.local', 'share');
  env.XDG_CACHE_HOME = join(env.USERPROFILE, '.cache');
  env.XDG_STATE_HOME = join(env.USERPROFILE, '.local', 'state');
  // The desktop too: one named by whoever runs the tests would take the tests' launchers.
  env.XDG_DESKTOP_DIR = join(env.USERPROFILE, 'Desktop');
  // Every service address the program knows points at a closed loopback port unless the test's
  // addresses file sets a fake for it (the program's own list, so a new address is covered too),
  // and links are only journalled: nothing a test does reaches past 127.0.0.1.
  env.QM_NO_PUBLIC_ENDPOINTS = '1';
  env.QM_NO_OPEN = '1';
  env.QM_ENDPOINTS = join(dir, 'endpoints.json');
  writeFileSync(env.QM_ENDPOINTS, '{}');
  return {
    dir,
    env,
    data: join(env.APPDATA, 'com.ostrevik.quillmora'),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// Waits for the child to end; resolves with its exit code (null when killed) within `ms`.
export function exitOf(child, ms = 60_000) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve(child.exitCode);
  return new Promise((res, rej) => {
    const t = setTimeout(() => rej(new Error('the process did not end in time')), ms);
    child.once('exit', (code) => {
      clearTimeout(t);
      res(code);
    });
  });
}

// Hosts a test may reach: this machine's loopback only.
export function isLoopback(url) {
  try {
    const { hostname } = new URL(url);
    return hostname === '127.0.0.1' || hostname === 'localhost' || hostname === '[::1]';
  } catch {
    return false;
  }
}

// The web addresses in a service-address table that lead past loopback, as "key address" texts.
export function publicAddresses(endpoints) {
  return Object.entries(endpoints || {})
    .filter(([, v]) => typeof v === 'string' && /^(https?|wss?):\/\//.test(v) && !isLoopback(v))
    .map(([k, v]) => k + ' ' + v);
}

// Fails when the host's service addresses (as its start page carries them to the pages) name any
// host past loopback: a test must fake every service it reaches.
async function checkHostAddresses(url) {
  const html = await (await fetch(url)).text();
  const m = /"endpoints":(\{[^}]*\})/.exec(html);
  if (!m) throw new Error('the start page carries no service addresses');
  const outside = publicAddresses(JSON.parse(m[1]));
  if (outside.length) throw new Error('the test host would reach past 127.0.0.1: ' + outside.join(', '));
}

// Starts qm-testhost and reads its first line: {child, url, key, port}.
export function startTestHost(home, args = []) {
  const child = spawn(join(buildDir, 'tests', 'host', 'qm-testhost'), args, {
    env: { ...process.env, ...home.env },
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  return new Promise((res, rej) => {
    const lines = createInterface({ input: child.stdout });
    const t = setTimeout(() => rej(new Error('qm-testhost printed no first line')), 60_000);
    child.once('exit', (code) => rej(new Error('qm-testhost ended early with ' + code)));
    lines.once('line', (line) => {
      clearTimeout(t);
      const m = /^listening (http:\/\/127\.0\.0\.1:(\d+)\/) key (\S{20})$/.exec(line);
      if (!m) return rej(new Error('unexpected first line: ' + line));
      const host = { child, url: m[1], port: Number(m[2]), key: m[3] };
      checkHostAddresses(host.url).then(() => res(host), (e) => {
        child.kill();
        rej(e);
      });
    });
  });
}

// Chromium from Debian with a fresh profile and nothing that reaches the network. A request of a
// page for any host past loopback is refused before it leaves and noted in `outsideRequests`;
// `loopbackOnly` fails the test that made one.
export async function launchChromium(home) {
  const { chromium } = await import('playwright-core');
  const context = await chromium.launchPersistentContext(join(home.dir, 'chromium-profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--no-first-run',
      '--disable-quic',
      '--disable-sync',
      // WebGL through the software renderer, for the 3D skin viewer.
      '--use-angle=swiftshader',
      '--enable-unsafe-swiftshader',
    ],
  });
  context.outsideRequests = [];
  await context.route((url) => /^(https?|wss?):$/.test(url.protocol) && !isLoopback(url.href), (route) => {
    context.outsideRequests.push(route.request().url());
    return route.abort('blockedbyclient');
  });
  return context;
}

// Throws when a page of a browser from `launchChromium` asked for a host past loopback (call it
// last, once everything else is cleaned up).
export function loopbackOnly(browser) {
  if (browser.outsideRequests.length) {
    throw new Error('a page asked for hosts past 127.0.0.1: ' + [...new Set(browser.outsideRequests)].join(', '));
  }
}

// The launch tests' fake game mirror (qm-fakemirror) serving the test game from `folder`;
// resolves with {child, endpoints} once it printed its first line.
export function startMirror(folder) {
  const child = spawn(join(buildDir, 'tests', 'host', 'qm-fakemirror'), [folder], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((res, rej) => {
    const t = setTimeout(() => rej(new Error('qm-fakemirror printed no first line')), 120_000);
    child.once('exit', (code) => rej(new Error('qm-fakemirror ended early with ' + code)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(t);
      const m = /^ready (.+)$/.exec(line);
      if (!m) return rej(new Error('unexpected first line: ' + line));
      // The mirror's addresses file also keeps the text fetches offline.
      writeFileSync(m[1], JSON.stringify({ ...OFFLINE_FETCH, ...JSON.parse(readFileSync(m[1], 'utf8')) }));
      res({ child, endpoints: m[1] });
    });
  });
}

// Every entry below a folder with the SHA-256 of its bytes, links shown as links.
export function folderHashes(dir) {
  return folderSnapshot(dir, (p) => createHash('sha256').update(readFileSync(p)).digest('hex'));
}

// Every entry below a folder, named by its path from there, with what `read` makes of its bytes
// (its text by default); links shown as links, never followed: what a job may not change.
export function folderSnapshot(dir, read = (p) => readFileSync(p, 'utf8')) {
  const out = {};
  const walk = (d, rel) => {
    for (const name of readdirSync(d).sort()) {
      const p = join(d, name);
      const st = lstatSync(p);
      if (st.isSymbolicLink()) out[rel + name] = 'link';
      else if (st.isDirectory()) walk(p, rel + name + '/');
      else out[rel + name] = read(p);
    }
  };
  walk(dir, '');
  return out;
}

// Fills the file system that holds `file` by appending to it until it takes no more, in large
// pieces and then small ones, so that nothing is left for a new file.
export function fillFileSystem(file) {
  const fd = openSync(file, 'a');
  try {
    for (const size of [64 * 1024, 512]) {
      const chunk = Buffer.alloc(size);
      try {
        for (;;) writeSync(fd, chunk);
      } catch (e) {
        if (e.code !== 'ENOSPC') throw e;
      }
    }
  } finally {
    closeSync(fd);
  }
}
