// The lint of the pages: a name one block uses and no block defines fails it (also behind a
// `typeof` guard), as does a shared global its listed owner no longer defines or another block
// defines again, another block's name reached through the window under any of its names or shapes,
// code or handlers written as text, and a block the page build does not join; the pages as they
// are pass it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

import { ESLint } from 'eslint';

import { root } from './support.mjs';
import { blockProblems, readBlocks } from '../../ui/blocks.mjs';
import { sharedGlobals } from '../../ui/globals.mjs';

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

  await t.test("another block's name reached through window, globalThis or a string fails", async () => {
    const rows = [
      ['const open = (p) => window.qmOpenInstanceFile && window.qmOpenInstanceFile(p);\nopen(1);', 'window.qmOpenInstanceFile'],
      ["if (typeof window.qmWhatsNew === 'function') window.qmWhatsNew();", 'window.qmWhatsNew'],
      ['globalThis.exportPack(current());', 'globalThis.exportPack'],
      ["window['exportPack'](current());", 'window.exportPack'],
      ['const f = \'exportPack\';\nglobalThis[f](current());', 'globalThis[...]'],
      ["for (const f of ['qmConsoleModal', 'qmSrvPage']) if (typeof window[f] === 'function') window[f]();", 'window[...]'],
      ['toast(window.qmRenamedAway());', 'window.qmRenamedAway'],
      ['const list = window.__palExtra();\nlist.push(1);', 'window.__palExtra'],
    ];
    for (const [code, form] of rows) {
      const found = (await problems('features/probe.js', code)).filter((p) => p.startsWith('qm/window-names: '));
      assert.ok(found.length && found.every((p) => p.includes("'" + form)), code + ' -> ' + JSON.stringify(found));
    }
    // The window under its other names and in other shapes, and code or handlers written as text.
    const more = [
      ['self.qmNoSuchName();', 'qm/window-names', "'self.qmNoSuchName'"],
      ['top.qmNoSuchName();', 'qm/window-names', "'top.qmNoSuchName'"],
      ['parent.qmNoSuchName();', 'qm/window-names', "'parent.qmNoSuchName'"],
      ['frames.qmNoSuchName();', 'qm/window-names', "'frames.qmNoSuchName'"],
      ['window.top.qmNoSuchName();', 'qm/window-names', "'window.top.qmNoSuchName'"],
      ['document.defaultView.qmNoSuchName();', 'qm/window-names', "'document.defaultView.qmNoSuchName'"],
      ["document.defaultView['qmNoSuchName']();", 'qm/window-names', "'document.defaultView.qmNoSuchName'"],
      ['const w = window;\nw.qmNoSuchName();', 'qm/window-names', "'w = window' keeps the window"],
      ['let w;\nw = self;\nw.qmNoSuchName();', 'qm/window-names', "'w = self' keeps the window"],
      ['const { qmNoSuchName } = window;\nqmNoSuchName();', 'qm/window-names', "'const { qmNoSuchName } = window'"],
      ["Reflect.get(window, 'qmNoSuchName')();", 'qm/window-names', "'Reflect.get(window, ...)'"],
      ["Reflect.apply(Reflect.get(globalThis, 'qmNoSuchName'), null, []);", 'qm/window-names', "'Reflect.get(globalThis, ...)'"],
      ["setTimeout('qmNoSuchName()', 10);", 'no-implied-eval', ''],
      ["setInterval('qmNoSuchName()', 10);", 'no-implied-eval', ''],
      ["new Function('qmNoSuchName()')();", 'no-new-func', ''],
      ["eval('qmNoSuchName()');", 'no-eval', ''],
      ["$('#x').innerHTML = '<button onclick=\"qmNoSuchName()\">Go</button>';", 'qm/window-names', 'Markup with an on...= handler'],
      ["$('#x').insertAdjacentHTML('beforeend', `<a href=\"#\" onClick = \"qmNoSuchName()\">${esc('x')}</a>`);", 'qm/window-names', 'Markup with an on...= handler'],
      ["$('#x').setAttribute('onclick', 'qmNoSuchName()');", 'qm/window-names', 'An on... attribute set as text'],
    ];
    for (const [code, rule, words] of more) {
      const found = (await problems('features/probe.js', code)).filter((p) => p.startsWith(rule + ': '));
      assert.ok(found.length && found.some((p) => p.includes(words)), code + ' -> ' + JSON.stringify(found));
    }
    // The browser's own properties, the window properties of the design and definitions pass.
    const fine = "window.addEventListener('resize', () => {});\nconst w = window.innerWidth + globalThis.innerHeight;\n" +
      'if (window.qmLaunchAcc) toast(String(w));\nwindow.qmProbeHook = () => 1;\nconst A = window.AudioContext || window.webkitAudioContext;\nnew A();\n' +
      "const qmProbeLocal = { window: 1 };\nqmProbeLocal.window = 2;\n" +
      "if (window !== window.top || self.innerWidth < 10 || document.defaultView.devicePixelRatio > 1) toast('x');\n" +
      "const { innerWidth: qmW } = window;\nReflect.get(window, 'innerHeight');\nsetTimeout(() => toast(qmW), 10);\n" +
      "$('#x').innerHTML = '<p class=\"note\">Turn it on</p>';\n";
    assert.deepEqual(await problems('features/probe.js', fine), []);
  });

  await t.test("a block the page build does not join, or the owners' list does not hold, fails", async () => {
    const owners = { 'app/a.js': ['qmA'], 'features/b.js': [] };
    const rows = [
      [{ files: ['app/a.js', 'features/b.js', 'styles/s.css'], joined: ['app/a.js', 'features/b.js', 'styles/s.css'] }, []],
      [{ files: ['app/a.js', 'features/b.js', 'features/c.js'], joined: ['app/a.js', 'features/b.js'] },
        ['ui/features/c.js is not joined by the page build (ui/pages.cmake)']],
      [{ files: ['app/a.js', 'features/b.js', 'styles/t.css'], joined: ['app/a.js', 'features/b.js'] },
        ['ui/styles/t.css is not joined by the page build (ui/pages.cmake)']],
      [{ files: ['app/a.js', 'features/b.js', 'features/c.js'], joined: ['app/a.js', 'features/b.js', 'features/c.js'] },
        ["ui/features/c.js is joined but missing from the owners' list (ui/globals.mjs)"]],
      [{ files: ['app/a.js'], joined: ['app/a.js'] },
        ['ui/globals.mjs lists ui/features/b.js, which the page build does not join']],
      [{ files: ['app/a.js'], joined: ['app/a.js', 'features/b.js'] }, ['ui/pages.cmake joins ui/features/b.js, which is not there']],
    ];
    for (const [blocks, want] of rows) assert.deepEqual(blockProblems({ ...blocks, owners }), want, JSON.stringify(blocks));
    // The pages as they are: every file joined, every joined script in the owners' list.
    const real = readBlocks(join(root, 'ui'));
    assert.deepEqual(blockProblems({ ...real, owners: sharedGlobals }), []);
    assert.ok(real.joined.includes('app/servers/page.js') && real.files.includes('features/palette/palette.js'));
  });

  await t.test('the lint itself refuses a tree with a block the page build does not join', async () => {
    // A copy of the lint's own files beside a small page tree, inside the project so that its
    // packages resolve; a new copy for each tree, as the lint reads its blocks once per load.
    mkdirSync(join(root, 'build'), { recursive: true });
    const lint = async (files) => {
      const dir = mkdtempSync(join(root, 'build', 'lint-blocks-'));
      try {
        for (const f of ['eslint.config.mjs', 'ui/blocks.mjs']) {
          mkdirSync(dirname(join(dir, f)), { recursive: true });
          copyFileSync(join(root, f), join(dir, f));
        }
        const tree = {
          'globals.mjs': "export const sharedGlobals = { 'app/a.js': ['qmA'] };\nexport const outsideGlobals = {};\nexport const windowProperties = [];\n",
          'app/a.js': 'function qmA() {\n  return 1;\n}\n',
          ...files,
        };
        for (const [f, text] of Object.entries(tree)) {
          mkdirSync(dirname(join(dir, 'ui', f)), { recursive: true });
          writeFileSync(join(dir, 'ui', f), text);
        }
        return (await new ESLint({ cwd: dir }).lintFiles(['ui'])).flatMap((r) => r.messages.map((m) => m.message));
      } finally {
        rmSync(dir, { recursive: true, force: true });
      }
    };
    const joinA = 'set(QM_UI_JOIN\n  app.js app/a.js\n)\n';
    assert.deepEqual(await lint({ 'pages.cmake': joinA }), []);
    await assert.rejects(lint({ 'pages.cmake': joinA, 'features/forgotten.js': 'qmA();\n' }),
      /ui\/features\/forgotten\.js is not joined by the page build/);
    await assert.rejects(lint({ 'pages.cmake': 'set(QM_UI_JOIN\n  app.js app/a.js\n  features.js features/forgotten.js\n)\n',
      'features/forgotten.js': 'qmA();\n' }), /ui\/features\/forgotten\.js is joined but missing from the owners' list/);
    await assert.rejects(lint({ 'pages.cmake': 'set(QM_UI_JOIN\n)\n' }), /ui\/globals\.mjs lists ui\/app\/a\.js, which the page build does not join/);
  });

  await t.test('every page file passes', async () => {
    const results = await eslint.lintFiles(['ui']);
    const found = results.flatMap((r) => r.messages.map((m) => r.filePath.slice(root.length + 1) + ':' + m.line + ' ' + m.ruleId + ': ' + m.message));
    assert.deepEqual(found, []);
    assert.ok(results.length > 90, 'linted ' + results.length + ' files');
  });
});
