// The account services for browser tests: qm-fakeservices as a child process (Microsoft sign-in,
// Xbox Live, game services, textures and skin lookup on one https loopback address with the test
// CA), and a home whose service addresses and trusted CA point at it.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import https from 'node:https';
import { readFileSync } from 'node:fs';

import { OFFLINE_FETCH, buildDir } from './support.mjs';

export async function startFakes() {
  const child = spawn(join(buildDir, 'tests', 'host', 'qm-fakeservices'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const first = await new Promise((res, rej) => {
    const t = setTimeout(() => rej(new Error('qm-fakeservices printed no first line')), 60_000);
    child.once('exit', (code) => rej(new Error('qm-fakeservices ended early with ' + code)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(t);
      res(line);
    });
  });
  const m = /^fake-services (https:\/\/127\.0\.0\.1:(\d+)) ca (\S+)$/.exec(first);
  if (!m) throw new Error('unexpected first line: ' + first);
  const url = m[1];
  const ca = readFileSync(m[3]);
  const request = (method, path, body) =>
    new Promise((res, rej) => {
      const req = https.request(url + path, { method, ca, headers: { 'Content-Type': 'application/json' } }, (r) => {
        let text = '';
        r.on('data', (c) => (text += c));
        r.on('end', () => res(JSON.parse(text)));
      });
      req.on('error', rej);
      if (body !== undefined) req.write(JSON.stringify(body));
      req.end();
    });
  return {
    url,
    caFile: m[3],
    set: (state) => request('POST', '/__fake/set', state),
    seen: () => request('GET', '/__fake/seen'),
    // Points a test home's account services and trusted CA at the fakes.
    prepare(home) {
      const endpoints = { ...OFFLINE_FETCH };
      for (const k of ['msDeviceCode', 'msToken', 'xboxUserAuth', 'xboxXsts', 'gameServices', 'playerLookup', 'sessionServer',
        'textureServer', 'skinFallback']) endpoints[k] = url;
      endpoints.msDeviceLogin = url + '/link';
      endpoints.linkDeviceLogin = '127.0.0.1:' + m[2];
      writeFileSync(home.env.QM_ENDPOINTS, JSON.stringify(endpoints));
      home.env.QM_CA_FILE = m[3];
    },
    stop() {
      child.stdin.end();
      child.kill();
    },
  };
}
