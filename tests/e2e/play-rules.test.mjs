// The page rules of starting and watching a game, outside the window: progress, the launch
// request, the crash-help table, line classes, crash suspects and the play-time arithmetic.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';

import { root } from './support.mjs';

const ctx = vm.createContext({ QM_JVM: { zgc: '-XX:+UseZGC -XX:+DisableExplicitGC' } });
vm.runInContext(readFileSync(join(root, 'ui', 'app', 'play', 'rules.js'), 'utf8') + '\nthis.R = { STAGES, STEP_OF, qmStagePercent, qmLaunchParams, fmtClock, qmCrashHints, qmLineClass, qmSuspects, qmFileStem, qmDayKey, qmAddDaily, qmStreak, qmMinFmt };', ctx);
const R = ctx.R;

test('progress percent and steps', () => {
  assert.equal(R.qmStagePercent('libraries', 120, 240), 40);
  assert.equal(R.qmStagePercent('bogus', 5, 10), 0);
  assert.equal(R.qmStagePercent('assets', 0, 0), 50);
  assert.equal(R.qmStagePercent('starting', 30, 10), 100, 'never above 100');
  assert.deepEqual(['mods', 'signin', 'java', 'assets', 'started', 'other'].map(R.STEP_OF), [0, 1, 2, 3, 4, 0]);
  assert.equal(R.fmtClock(65_000), '1:05');
  assert.equal(R.fmtClock(3_725_000), '1:02:05');
});

test('launch request', () => {
  const S = { gcTune: false, jvm: '', java: ' /opt/java ', fullscreen: false, resW: 1280, resH: 720 };
  const auth = { username: 'Steve', uuid: 'u', accessToken: null, userType: 'legacy' };
  const p = R.qmLaunchParams({ id: 'a', version: '1.21.4', loader: 'Vanilla', ram: 2.5 }, S, auth, null);
  assert.equal(p.ramMb, 2560);
  assert.equal(p.jvmArgs, null);
  assert.equal(p.javaPath, '/opt/java');
  assert.deepEqual([p.width, p.height, p.fullscreen, p.join, p.preCmd], [1280, 720, false, null, null]);
  assert.deepEqual([p.username, p.userType, p.accessToken], ['Steve', 'legacy', null]);
  const q = R.qmLaunchParams({ id: 'a', version: 'v', loader: 'Fabric', ram: 4, fullscreen: 'yes', jvmPreset: 'zgc', args: ' -Dx=1 ' },
    { ...S, gcTune: true, jvm: '-Xss2M' }, auth, 'mc.example.org');
  assert.deepEqual([q.width, q.height, q.fullscreen, q.join], [null, null, true, 'mc.example.org']);
  assert.match(q.jvmArgs, /^-XX:\+UseG1GC .* -Xss2M -XX:\+UseZGC -XX:\+DisableExplicitGC -Dx=1$/);
});

test('crash-help table', () => {
  const cases = [
    ['java.lang.OutOfMemoryError: Java heap space', ['Not enough memory.']],
    ['UnsupportedClassVersionError: x', ['Wrong Java version.']],
    ['Mod x requires version 2 or later of mod fabric', ['A mod needs another mod']],
    ['requires' + ' '.repeat(70) + 'of mod', []],
    ['Mixin apply failed for a.b', ['Two mods conflict']],
    ['at InputConstants.isKeyDown(x)', ['A broken key binding crashed the game.']],
    ['at InputConstantsXisKeyDown(x)', []],
    ['Could not reserve enough space for object heap', ['The memory setting is too high']],
    ['GLFW error 65542', ['Graphics problem.']],
    ['java.net.UnknownHostException: a', ['A network problem']],
    ['all fine', []],
    ['outofmemoryerror and opengl', ['Not enough memory.', 'Graphics problem.']],
  ];
  for (const [text, want] of cases) {
    const got = R.qmCrashHints(text);
    assert.equal(got.length, want.length, text + ': ' + got.join('|'));
    want.forEach((w, i) => assert.ok(got[i].startsWith(w), text));
  }
  assert.ok(R.qmCrashHints('InputConstants.isKeyDown')[0].includes('"key.keyboard.-1"'));
});

test('line classes', () => {
  const cases = [
    ['[main/ERROR]: boom', 'err'], ['FATAL x', 'err'], ['ERRORS', ''], ['java.lang.NullPointerException', 'err'],
    ['Caused by: x', 'err'], ['caused by: x', ''], ['[main/WARN]: hm', 'warn'], ['WARNING', ''], ['plain', ''],
    // Java's errors by their class name, not a frame of a class so named or a word ending in "Error".
    ['java.lang.OutOfMemoryError: Java heap space', 'err'], ['[12:00] [Render thread/INFO]: java.lang.StackOverflowError', 'err'],
    ['\tat com.example.SomeError.run(SomeError.java:3)', ''], ['ModError happened', ''], ['lang.Error', ''],
  ];
  for (const [line, cls] of cases) assert.equal(R.qmLineClass(line), cls, line);
});

test('crash suspects', () => {
  assert.equal(R.qmFileStem('sodium-fabric-0.6.0+mc1.21.jar'), 'sodium-fabric');
  assert.equal(R.qmFileStem('iris_1.8.jar'), 'iris');
  assert.equal(R.qmFileStem('Foo.jar'), 'foo');
  const log = 'Exception in mod coolmod\n  at net.coolmod.Thing\nall good coolmod here\n';
  const mods = [
    { slug: 'coolmod', title: 'Cool', file: 'coolmod-1.2.jar' },
    { slug: 'fabric-api', file: 'fabric-api-1.jar' },
    { slug: 'other', file: 'other-1.jar' },
    { slug: 'coolmod', file: 'coolmod-1.2.jar', disabled: true },
  ];
  const s = R.qmSuspects(mods, log);
  assert.equal(s.length, 1);
  assert.equal(s[0].mod.slug, 'coolmod');
  assert.equal(s[0].n, 4, 'slug and file stem, twice each');
  assert.deepEqual(R.qmSuspects([{ slug: 'fabric-api', file: 'x.jar' }], 'Exception fabric-api fabric-api'), []);
  assert.deepEqual(R.qmSuspects(mods, 'no errors at all'), []);
});

test('play time per day', () => {
  const at = (y, m, d, h, min) => new Date(y, m - 1, d, h, min).getTime();
  // A session over midnight counts entirely on the day of its end.
  const daily = R.qmAddDaily({}, 3600, at(2026, 3, 2, 0, 30));
  assert.deepEqual({ ...daily }, { '2026-03-02': 3600 });
  R.qmAddDaily(daily, 45, at(2026, 3, 2, 23, 59));
  assert.equal(daily['2026-03-02'], 3645);
  // Keys older than 90 days go.
  const old = { '2025-11-01': 10, '2025-12-02': 5, '2025-12-03': 7 };
  R.qmAddDaily(old, 1, at(2026, 3, 2, 12, 0));
  assert.deepEqual(Object.keys(old).sort(), ['2025-12-02', '2025-12-03', '2026-03-02']);
  // The streak: a today without play does not break the run.
  const now = at(2026, 3, 2, 12, 0);
  assert.equal(R.qmStreak({ '2026-03-01': 5, '2026-02-28': 5 }, now), 2);
  assert.equal(R.qmStreak({ '2026-03-02': 5, '2026-03-01': 5, '2026-02-27': 5 }, now), 2);
  assert.equal(R.qmStreak({}, now), 0);
  assert.equal(R.qmDayKey(at(2026, 1, 5, 0, 0)), '2026-01-05');
  assert.equal(R.qmMinFmt(5400), '1.5 h');
  assert.equal(R.qmMinFmt(45), '1 min');
  assert.equal(R.qmMinFmt(3599), '60 min');
});
