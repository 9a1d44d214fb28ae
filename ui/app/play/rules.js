// The rules of starting and watching a game that need no page: progress weights, the launch
// request, the crash-help table, line classes, crash suspects and the play-time arithmetic.
// Plain functions without page access, so they can also be checked outside the window.

// stage -> [base percent, width percent] of the progress bar.
const STAGES = {
  manifest: [0, 3],
  java: [3, 12],
  loader: [15, 15],
  libraries: [30, 20],
  assets: [50, 40],
  starting: [90, 10],
  started: [100, 0],
};
const STEP_NAMES = ['Mods', 'Sign in', 'Game files', 'Assets', 'Start'];
const QM_STEP_MAP = { mods: 0, signin: 1, manifest: 2, java: 2, loader: 2, libraries: 2, assets: 3, starting: 4, started: 4 };
function STEP_OF(stage) {
  return Object.prototype.hasOwnProperty.call(QM_STEP_MAP, stage) ? QM_STEP_MAP[stage] : 0;
}

// Percent of a "launch-progress" report.
function qmStagePercent(stage, done, total) {
  const [base, width] = Object.prototype.hasOwnProperty.call(STAGES, stage) ? STAGES[stage] : [0, 0];
  // Counts that are not numbers (a broken report) leave the bar at the stage's base.
  const d = Number(done);
  const t = Number(total);
  if (!t || !Number.isFinite(t) || !Number.isFinite(d)) return base;
  return Math.min(100, base + (d / t) * width);
}

const QM_GC_FLAGS =
  '-XX:+UseG1GC -XX:MaxGCPauseMillis=50 -XX:G1NewSizePercent=30 -XX:+ParallelRefProcEnabled -XX:+DisableExplicitGC';
// The launch request of one instance with the settings `s` and the sign-in `auth`.
function qmLaunchParams(inst, s, auth, join) {
  const text = (v) => (v === undefined || v === null ? '' : String(v).trim());
  // The instance's Java preset (the table of the instance extras dialog).
  const presets = typeof QM_JVM === 'object' ? QM_JVM : {};
  const preset = Object.prototype.hasOwnProperty.call(presets, inst.jvmPreset) ? presets[inst.jvmPreset] : '';
  const jvm = [s.gcTune ? QM_GC_FLAGS : '', text(s.jvm), preset, text(inst.args)].filter((p) => p).join(' ');
  const fullscreen = inst.fullscreen === 'yes' ? true : inst.fullscreen === 'no' ? false : !!s.fullscreen;
  const java = text(inst.javaPath) || text(s.java);
  return {
    instanceId: inst.id,
    mcVersion: inst.version,
    loader: inst.loader,
    ramMb: Math.round(Number(inst.ram) * 1024),
    javaPath: java || null,
    jvmArgs: jvm || null,
    username: auth.username,
    uuid: auth.uuid,
    accessToken: auth.accessToken || null,
    userType: auth.userType,
    width: fullscreen ? null : Number(inst.resW) || s.resW,
    height: fullscreen ? null : Number(inst.resH) || s.resH,
    fullscreen,
    join: join || null,
    preCmd: text(inst.preCmd) || null,
    postCmd: text(inst.postCmd) || null,
  };
}

// Minutes and two-digit seconds; from one hour on hours, minutes and seconds.
function fmtClock(ms) {
  const t = Math.max(0, Math.floor(ms / 1000));
  const p = (n) => String(n).padStart(2, '0');
  const h = Math.floor(t / 3600);
  const m = Math.floor((t % 3600) / 60);
  return h ? h + ':' + p(m) + ':' + p(t % 60) : m + ':' + p(t % 60);
}

// The crash explanations, tried in order on the whole log text.
const QM_KEY_HINT =
  'A broken key binding crashed the game. Open the instance folder, edit options.txt and delete lines ' +
  'containing "key.keyboard.-1", then start again.';
const HINTS = [
  [/OutOfMemoryError|Java heap space/i, 'Not enough memory. Raise the memory for this instance (Edit instance, slider).'],
  [
    /UnsupportedClassVersionError|compiled by a more recent version of the Java/i,
    'Wrong Java version. Clear the Java path so Quillmora uses the right one automatically.',
  ],
  [
    /Incompatible mod set|ModResolutionException|requires[\s\S]{0,60}?of mod|Mod resolution failed/i,
    'A mod needs another mod or a different version. Check Mods > Installed, or press Check for updates.',
  ],
  [
    /Mixin apply failed|InvalidInjectionException|MixinTransformerError/i,
    'Two mods conflict with each other. Disable the mods you added most recently.',
  ],
  [/InputConstants\.isKeyDown|KeyMapping\.setAll/i, QM_KEY_HINT],
  [
    /Could not reserve enough space|Invalid maximum heap size/i,
    'The memory setting is too high for this computer. Lower the RAM in the instance settings.',
  ],
  [/GLFW error|Pixel format not accepted|OpenGL/i, 'Graphics problem. Update your graphics driver.'],
  [
    /UnknownHostException|Failed to download|Connection reset/i,
    'A network problem stopped the game. Check your internet and try again.',
  ],
];
function qmCrashHints(text) {
  return HINTS.filter(([re]) => re.test(text)).map(([, sentence]) => sentence);
}

// A Java error class by its full name ("java.lang.OutOfMemoryError: Java heap space").
// A frame naming a class of that kind ("at a.b.SomeError.run(...)") is no error line of its own.
const QM_JAVA_ERROR = /(?:^|[\s"'(])(?:[a-z_$][\w$]*\.)+[A-Z][\w$]*Error(?=$|[:\s])/;

// "err", "warn" or "" for one log line.
function qmLineClass(line) {
  if (/\b(ERROR|FATAL)\b/.test(line) || line.includes('Exception') || line.includes('Caused by') || QM_JAVA_ERROR.test(line)) return 'err';
  if (/\bWARN\b/.test(line)) return 'warn';
  return '';
}

// Libraries that are never named as crash suspects.
const QM_NOT_SUSPECT = new Set([
  'fabric-api', 'fabric', 'fabricloader', 'minecraft', 'java', 'cloth-config', 'architectury-api',
  'fabric-language-kotlin', 'modmenu', 'yacl', 'forge', 'neoforge', 'quilt',
]);
const QM_ERROR_LINE = /Exception|Caused by|\bat [a-z]|ERROR|Mixin|mixin|FATAL|Failed|Could not|requires/;

// The lines of the log that look like errors, lower-cased; "" when none.
function qmErrorText(text) {
  return text.split('\n').filter((l) => QM_ERROR_LINE.test(l)).join('\n').toLowerCase();
}

// The file name without ".jar" and without its trailing version.
function qmFileStem(file) {
  const f = String(file || '').toLowerCase().replace(/\.jar$/, '');
  for (let i = 0; i < f.length; i++) if (/^[-_+]?\d[a-z0-9_.+-]*$/.test(f.slice(i))) return f.slice(0, i);
  return f;
}

// How often a mod is named in `errText` (overlapping hits count; at most 99); 0 for mods that
// are never suspects.
function qmSuspectCount(mod, errText) {
  if ((mod.type || 'mod') !== 'mod' || mod.disabled) return 0;
  if (QM_NOT_SUSPECT.has(String(mod.slug || '').toLowerCase())) return 0;
  const tokens = new Set(
    [mod.slug, mod.title].filter((t) => t).map((t) => String(t).toLowerCase()).concat(mod.file ? [qmFileStem(mod.file)] : []));
  let n = 0;
  for (const tok of tokens) {
    if (tok.length < 4) continue;
    for (let at = errText.indexOf(tok); at >= 0 && n < 99; at = errText.indexOf(tok, at + 1)) n++;
    if (n >= 99) return 99;
  }
  return n;
}

// The three mods named most often in the errors of `text`, [{mod, n}].
function qmSuspects(mods, text) {
  const errs = qmErrorText(text);
  if (!errs) return [];
  return (mods || [])
    .map((mod) => ({ mod, n: qmSuspectCount(mod, errs) }))
    .filter((s) => s.n >= 2)
    .sort((a, b) => b.n - a.n)
    .slice(0, 3);
}

// Local calendar date "YYYY-MM-DD" of a time in ms.
function qmDayKey(ms) {
  const d = new Date(ms);
  const p = (n) => String(n).padStart(2, '0');
  return d.getFullYear() + '-' + p(d.getMonth() + 1) + '-' + p(d.getDate());
}
function qmDaysBefore(ms, days) {
  const d = new Date(ms);
  d.setDate(d.getDate() - days);
  return d.getTime();
}

// Adds a run's seconds to the day of its end and drops days older than 90 days.
function qmAddDaily(daily, secs, now) {
  const key = qmDayKey(now);
  daily[key] = (Number(daily[key]) || 0) + (Number(secs) || 0);
  const cut = qmDayKey(qmDaysBefore(now, 90));
  for (const k of Object.keys(daily)) if (k < cut) delete daily[k];
  return daily;
}

// Days in a row with play time, counted back from today (a today without play starts at yesterday).
function qmStreak(daily, now) {
  let i = daily[qmDayKey(now)] > 0 ? 0 : 1;
  let n = 0;
  for (; i <= 90 && daily[qmDayKey(qmDaysBefore(now, i))] > 0; i++) n++;
  return n;
}

// Hours with one decimal from an hour on, else whole minutes.
function qmMinFmt(secs) {
  return secs >= 3600 ? (secs / 3600).toFixed(1) + ' h' : Math.round(secs / 60) + ' min';
}
