// Helpers of the browser and window tests: temporary homes, the test host as a child process,
// and Debian's chromium through playwright-core.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';

export const root = resolve(import.meta.dirname, '..', '..');
export const buildDir = resolve(root, process.env.QM_BUILD_DIR || 'build');

// The text-fetch prefixes at a closed loopback port, so no page start reaches out for the game's
// version list or patch notes; a test that serves them sets its own.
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
  // The account services point at a closed loopback port unless a test starts fakes for them,
  // so no page reaches out when it looks up a player's head.
  const dead = 'https://127.0.0.1:9';
  const endpoints = { ...OFFLINE_FETCH };
  for (const k of ['msDeviceCode', 'msToken', 'xboxUserAuth', 'xboxXsts', 'gameServices', 'playerLookup', 'sessionServer',
    'textureServer', 'skinFallback']) endpoints[k] = dead;
  // Server pings look up SRV records at a closed port too.
  endpoints.dohResolver = 'http://127.0.0.1:9';
  env.QM_ENDPOINTS = join(dir, 'endpoints.json');
  writeFileSync(env.QM_ENDPOINTS, JSON.stringify(endpoints));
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
      res({ child, url: m[1], port: Number(m[2]), key: m[3] });
    });
  });
}

// Chromium from Debian with a fresh profile and nothing that reaches the network.
export async function launchChromium(home) {
  const { chromium } = await import('playwright-core');
  return chromium.launchPersistentContext(join(home.dir, 'chromium-profile'), {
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
