// The Windows test host (qm-testhost.exe) under Wine: start-up, system facts, an instance copy,
// a world backup, an archive export and unpack, and a download from a loopback fake.
// Run by scripts/test-windows with QM_WINDOWS_BUILD_DIR and WINEPREFIX set: the prefix is the
// run's own (marked "quillmora-test-prefix"), since the test removes the program's data folder in
// the prefix's profile. In any other prefix (a player's, the default one) it runs nothing.
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { createInterface } from 'node:readline';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';

const buildDir = resolve(process.env.QM_WINDOWS_BUILD_DIR ?? 'build-windows');
const exe = join(buildDir, 'tests', 'host', 'qm-testhost.exe');

// Wine shows the Linux root as drive Z:.
const winPath = (p) => 'Z:' + p.replaceAll('/', '\\');
// A Windows path as Wine maps it onto this machine's files.
const linuxPath = (p) => execFileSync('winepath', ['-u', p], { encoding: 'utf8', env: wineEnv() }).trim();
const wineEnv = () => ({ ...process.env, WINEDEBUG: '-all' });
// Wine gives every Windows process the prefix's own profile folders (APPDATA and the others from
// its registry), whatever the Linux environment says: the host's folders are the prefix's.
const windowsFolder = (variable) =>
  linuxPath(execFileSync('wine', ['cmd', '/c', `echo %${variable}%`], { encoding: 'utf8', env: wineEnv() }).trim());

let root;
let appData;
const data = () => join(appData, 'com.ostrevik.quillmora');
let host;
let fake;
const cosmetic = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0, 1, 2, 3, 0xff, 0xfe, 10, 13]);

async function invoke(cmd, args = {}) {
  const res = await fetch(host.url + '__qm/invoke', {
    method: 'POST',
    headers: { 'X-QM-Key': host.key, 'Content-Type': 'application/json' },
    body: JSON.stringify({ cmd, args }),
  });
  const body = await res.json();
  if ('err' in body) throw new Error(`${cmd}: ${body.err}`);
  return body.ok;
}

function write(p, text) {
  mkdirSync(join(p, '..'), { recursive: true });
  writeFileSync(p, text);
}

// The prefix is one that scripts/test-windows made for the tests: nothing else is ever removed.
function ownPrefix() {
  const prefix = process.env.WINEPREFIX;
  if (!prefix || !existsSync(join(prefix, 'quillmora-test-prefix'))) {
    throw new Error('WINEPREFIX must name the Wine prefix that scripts/test-windows made for the tests '
      + '(it holds the file "quillmora-test-prefix"); this test removes the program\'s data folder there');
  }
  return prefix;
}

before(async () => {
  ownPrefix();
  root = mkdtempSync(join(tmpdir(), 'qm-wine-'));

  fake = createServer((req, res) => {
    if (req.url.startsWith('/api/cosmetic-file?')) {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
      res.end(cosmetic);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((r) => fake.listen(0, '127.0.0.1', r));
  const base = `http://127.0.0.1:${fake.address().port}`;
  writeFileSync(join(root, 'endpoints.json'), JSON.stringify({ netService: base }));
  fake.base = base;

  // Only inside the tests' own prefix (Wine's answer could name a folder elsewhere).
  const roaming = windowsFolder('APPDATA');
  if (!realpathSync(roaming).startsWith(realpathSync(ownPrefix()) + '/')) {
    throw new Error('APPDATA is outside the tests\' prefix: ' + roaming);
  }
  appData = roaming;
  rmSync(data(), { recursive: true, force: true });
  const env = {
    ...wineEnv(),
    QM_ENDPOINTS: winPath(join(root, 'endpoints.json')),
    QM_NO_PUBLIC_ENDPOINTS: '1',
    QM_NO_OPEN: '1',
  };
  const child = spawn('wine', [exe], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const first = await new Promise((resolveLine, reject) => {
    const lines = createInterface({ input: child.stdout });
    lines.once('line', resolveLine);
    child.once('exit', (code) => reject(new Error(`qm-testhost.exe ended with ${code} before it listened`)));
  });
  const m = /^listening (http:\/\/127\.0\.0\.1:\d+\/) key (\S+)/.exec(first.trim());
  assert.ok(m, `first line: ${first}`);
  host = { child, url: m[1], key: m[2] };
});

after(async () => {
  host?.child.kill();
  await new Promise((r) => (fake ? fake.close(r) : r()));
  if (root) rmSync(root, { recursive: true, force: true });
  if (appData) rmSync(data(), { recursive: true, force: true });
});

test('start-up took the lock and serves the pages', async () => {
  assert.ok(existsSync(join(data(), 'main.lock')));
  const page = await fetch(host.url);
  assert.equal(page.status, 200);
  assert.match(await page.text(), /<html/i);
  const refused = await fetch(host.url + '__qm/invoke', {
    method: 'POST',
    headers: { 'X-QM-Key': 'wrong', 'Content-Type': 'application/json' },
    body: JSON.stringify({ cmd: 'system_info', args: {} }),
  });
  assert.equal(refused.status, 403);
});

test('system_info reports the Windows machine', async () => {
  const info = await invoke('system_info');
  assert.equal(typeof info, 'object');
  const json = JSON.stringify(info);
  assert.ok(Object.values(info).some((v) => typeof v === 'number' && v > 0), json);
});

test('an instance copy, a world backup, an archive export and its unpack', async () => {
  const src = join(data(), 'instances', 'aaaaaaaa');
  write(join(src, 'options.txt'), 'lang:en_us\n');
  write(join(src, 'mods', 'mod-ä.jar'), 'jar bytes');
  write(join(src, 'saves', 'World 1', 'level.dat'), 'level');
  write(join(src, 'saves', 'World 1', 'region', 'r.0.0.mca'), Buffer.alloc(70_000, 7));

  await invoke('copy_instance_files', { fromId: 'aaaaaaaa', toId: 'bbbbbbbb' });
  const copy = join(data(), 'instances', 'bbbbbbbb');
  assert.equal(readFileSync(join(copy, 'options.txt'), 'utf8'), 'lang:en_us\n');
  assert.equal(readFileSync(join(copy, 'saves', 'World 1', 'region', 'r.0.0.mca')).length, 70_000);
  assert.equal(readFileSync(join(copy, 'mods', 'mod-ä.jar'), 'utf8'), 'jar bytes');

  const backup = await invoke('backup_world', { instanceId: 'aaaaaaaa', world: 'World 1' });
  assert.ok(backup, 'a backup reply');
  const backups = await invoke('list_backups', { instanceId: 'aaaaaaaa' });
  assert.equal(backups.length, 1);
  assert.equal(backups[0].world, 'World 1');

  const archive = await invoke('export_instance', {
    instanceId: 'aaaaaaaa',
    manifest: JSON.stringify({ name: 'Probe' }),
    content: true,
    settings: true,
    worlds: ['World 1'],
  });
  const archiveFile = linuxPath(archive);
  assert.ok(existsSync(archiveFile), archiveFile);
  assert.ok(archiveFile.endsWith('.qminst'));

  const preview = await invoke('read_instance_file', { path: archive });
  assert.deepEqual(preview.worlds, ['World 1']);
  assert.equal(JSON.parse(preview.manifest).name, 'Probe');

  await invoke('extract_instance_file', { path: archive, instanceId: 'cccccccc' });
  const unpacked = join(data(), 'instances', 'cccccccc');
  assert.equal(readFileSync(join(unpacked, 'saves', 'World 1', 'level.dat'), 'utf8'), 'level');
  assert.equal(readFileSync(join(unpacked, 'mods', 'mod-ä.jar'), 'utf8'), 'jar bytes');
  assert.equal(readFileSync(join(unpacked, 'saves', 'World 1', 'region', 'r.0.0.mca')).length, 70_000);
  rmSync(archiveFile, { force: true });
});

test('a download from a loopback fake through WinHTTP', async () => {
  const reply = await invoke('net_file', { base: fake.base, path: '/api/cosmetic-file?id=probe-1234' });
  assert.equal(reply.status, 200);
  assert.deepEqual(Buffer.from(reply.b64, 'base64'), cosmetic);
  const missing = await invoke('net_file', { base: fake.base, path: '/api/cosmetic-file-x?id=1' }).catch((e) => e);
  assert.match(String(missing), /Invalid request/);
});
