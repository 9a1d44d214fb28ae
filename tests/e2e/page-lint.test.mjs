// The lint of the pages: a name one block uses and no block defines fails it (also behind a
// `typeof` guard), as does a shared global its listed owner no longer defines or another block
// defines again; the pages as they are pass it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';

import { ESLint } from 'eslint';

import { root } from './support.mjs';

const eslint = new ESLint({ cwd: root });

// The problems of `code` linted as the page file `file` (a path under ui/), as "rule: message".
async function problems(file, code) {
  const [result] = await eslint.lintText(code, { filePath: join(root, 'ui', file) });
  return result.messages.map((m) => m.ruleId + ': ' + m.message);
}

test('the page lint', async (t) => {
  await t.test('a name no block defines is an error, a typeof guard included', async () => {
    const rows = [
      ["if (typeof selectInstance === 'function') selectInstance('a');", "'selectInstance' is not defined."],
      ['selected = 1;', "'selected' is not defined."],
      ["const list = store.get('qm.servers', []).filter((s) => s.ip);\nqmNoSuchHelper(list);", "'qmNoSuchHelper' is not defined."],
    ];
    for (const [code, message] of rows) {
      const found = await problems('features/probe.js', code);
      assert.ok(found.includes('no-undef: ' + message), code + ' -> ' + JSON.stringify(found));
    }
  });

  await t.test("shared globals used through their owners' names pass", async () => {
    const code = "qmSelectInstance(current().id);\nfor (const s of qmServerList()) startGame(current(), s.addr);\nqmRestoreSkin(qmSkinRecord());\n";
    assert.deepEqual(await problems('features/probe.js', code), []);
  });

  await t.test('a listed owner that no longer defines its global fails, and so does a second definition', async () => {
    const missing = await problems('app/servers/page.js', 'let servers = [];\n');
    assert.ok(missing.includes("qm/owned-globals: 'qmServerList' is listed as this block's shared global but it does not define it."), JSON.stringify(missing));
    const again = await problems('features/probe.js', 'function qmServerList() {\n  return [];\n}\nwindow.qmCleanName = (s) => s;\n');
    assert.deepEqual(again, [
      'qm/owned-globals: \'qmServerList\' is owned by app/servers/page.js; use it from there instead of defining it again.',
      'qm/owned-globals: \'qmCleanName\' is owned by app/instances/store.js; use it from there instead of defining it again.',
    ]);
  });

  await t.test('every page file passes', async () => {
    const results = await eslint.lintFiles(['ui']);
    const found = results.flatMap((r) => r.messages.map((m) => r.filePath.slice(root.length + 1) + ':' + m.line + ' ' + m.ruleId + ': ' + m.message));
    assert.deepEqual(found, []);
    assert.ok(results.length > 90, 'linted ' + results.length + ' files');
  });
});
