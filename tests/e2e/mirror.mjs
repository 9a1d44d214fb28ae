// The launch tests' fake game mirror (qm-fakemirror) as a child process for the browser tests.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

import { buildDir } from './support.mjs';

// The mirror process; resolves with {child, endpoints} once it printed its first line.
export function startMirror(folder) {
  const child = spawn(join(buildDir, 'tests', 'host', 'qm-fakemirror'), [folder], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((res, rej) => {
    const t = setTimeout(() => rej(new Error('qm-fakemirror printed no first line')), 120_000);
    child.once('exit', (code) => rej(new Error('qm-fakemirror ended early with ' + code)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(t);
      const m = /^ready (.+)$/.exec(line);
      if (!m) return rej(new Error('unexpected first line: ' + line));
      res({ child, endpoints: m[1] });
    });
  });
}
