// The console as it opens after a crash, for the layout tests in the browser and in the real
// window: a crashed game's launch log and the checks of its crash help.

// The mod of the instance that the log's errors name often enough to be offered for switching off.
export const CRASH_MOD = { slug: 'sparkletrails', title: 'Sparkle Trails', file: 'sparkletrails-1.2.jar', version: '1.2', type: 'mod' };

// A crashed game's launch log: three causes the crash help explains, and `CRASH_MOD` named in the
// errors.
export function crashLog() {
  const out = ['[Quillmora] java -Xmx2G -cp ... net.minecraft.client.main.Main', ''];
  for (let i = 0; i < 300; i++) out.push('[10:00:' + String(i % 60).padStart(2, '0') + '] [Render thread/INFO]: Loading chunk section ' + i);
  out.push('[10:00:59] [Render thread/ERROR]: GLFW error 65542: Pixel format not accepted',
    '[10:01:00] [Worker/ERROR]: Failed to download https://example.invalid/a.json: java.net.UnknownHostException',
    '[10:01:00] [Render thread/ERROR]: Unreported exception thrown!', 'java.lang.OutOfMemoryError: Java heap space',
    '\tat com.example.sparkletrails.Trails.draw(Trails.java:40)', '\tat com.example.sparkletrails.Trails.tick(Trails.java:12)',
    '\tat net.minecraft.client.Minecraft.run(Minecraft.java:812)', '---- Minecraft Crash Report ----');
  return out.join('\n') + '\n';
}

// The crash help and the log of the console as it opened (with the focus in it): the help cut (a
// box of its own too low for its text, or lying outside what shows of the console), the log with
// room for fewer than `lines` lines or out of reach (where the room is low the console scrolls as
// a whole).
export function crashHelpFaults(lines) {
  const out = [];
  const n = $('#conNotice');
  if (!n || n.hidden || !n.getClientRects().length) return ['the crash help is not shown'];
  if ($$('br', n).length < 3 || !$('.con-suspects button', n)) out.push('the crash help lacks a hint or the mod: ' + n.textContent.slice(0, 80));
  if (n.scrollHeight > n.clientHeight + 1) out.push('the crash help shows ' + n.clientHeight + ' px of its ' + n.scrollHeight + ' px');
  const boxEl = $('#consoleModal .box');
  const opened = boxEl.scrollTop;
  const box = boxEl.getBoundingClientRect();
  const bottom = Math.min(box.bottom, innerHeight);
  const within = (r) => r.top >= box.top - 1 && r.bottom <= bottom + 1;
  const r = n.getBoundingClientRect();
  if (!within(r)) out.push('the crash help spans ' + Math.round(r.top) + '..' + Math.round(r.bottom) + ' as the console opens, of its ' + Math.round(box.top) + '..' + Math.round(bottom));
  const area = $('#conOut');
  const st = getComputedStyle(area);
  const line = parseFloat(st.lineHeight) || parseFloat(st.fontSize) * 1.2;
  const inner = area.clientHeight - parseFloat(st.paddingTop) - parseFloat(st.paddingBottom);
  if (inner < lines * line - 1) out.push('the log has room for ' + (inner / line).toFixed(1) + ' lines, fewer than ' + lines);
  area.scrollIntoView({ block: 'nearest' });
  const a = area.getBoundingClientRect();
  if (!within(a)) out.push('the log spans ' + Math.round(a.top) + '..' + Math.round(a.bottom) + ', beyond what shows of the console ' + Math.round(box.top) + '..' + Math.round(bottom));
  boxEl.scrollTop = opened;
  return out;
}
