// The reach walk in the real window under Xvfb: every tool window and dialog at the smallest
// window (960 x 620) at the interface size 200 %, in English and Hebrew, with the offline banner,
// as the program's own engine lays them out (it sizes fields, grids and rows otherwise than a
// browser standing in for it). Each control lies inside its box from side to side and can be
// scrolled fully into view, and every number field shows a value typed within its range whole.
// One window start walks them all.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { CRASH_MOD, crashHelpFaults, crashLog } from './crash-help.mjs';
import { outOfReach } from './page-layout.mjs';
import { captureWindow, inRealWindow, waitFor } from './real-window.mjs';
import { ID, TOOL_WINDOWS, WINDOWS, closeAll, fakes, reachData } from './reach-windows.mjs';
import { buildDir, exitOf } from './support.mjs';

const shots = join(buildDir, 'screenshots');

// In the page: the number fields of the open window `sel` that cut a value a player types within
// their range (their bounds, else a coordinate of six digits and its sign), as lines of "what:
// shown of full width". The fields get their values back after.
function cutValues(sel) {
  const out = [];
  const m = document.querySelector(sel);
  if (!m) return out;
  const canvas = document.createElement('canvas').getContext('2d');
  for (const f of m.querySelectorAll('input')) {
    if (f.type !== 'number' && f.inputMode !== 'decimal' && f.inputMode !== 'numeric') continue;
    if (!f.getClientRects().length || getComputedStyle(f).visibility === 'hidden') continue;
    const st = getComputedStyle(f);
    canvas.font = [st.fontStyle, st.fontWeight, st.fontSize, st.fontFamily].join(' ');
    const kept = f.value;
    const values = [f.min, f.max].filter((v) => v !== '' && Number.isFinite(Number(v)));
    for (const v of values.length ? values : ['-123456']) {
      f.value = v;
      const room = f.clientWidth - parseFloat(st.paddingLeft) - parseFloat(st.paddingRight);
      const text = canvas.measureText(v).width + (parseFloat(st.letterSpacing) || 0) * v.length;
      if (text > room + 0.5 || f.scrollWidth > f.clientWidth + 1) {
        const label = f.closest('label');
        out.push('the field ' + (f.id || (label ? '"' + label.textContent.trim().slice(0, 30) + '"' : f.placeholder || f.type)) +
          ' shows ' + Math.round(room) + ' px of "' + v + '" (' + Math.round(text) + ' px; ' + f.clientWidth + ' of ' + f.scrollWidth + ' px scrolled)');
      }
    }
    f.value = kept;
  }
  return out;
}

test('in the real window at the smallest size and 200 % every tool window and dialog keeps its controls in reach and its values whole, in English and Hebrew', { timeout: 900_000 }, async (t) => {
  await inRealWindow(t, { screen: '960x620' }, async ({ win, display, home }) => {
    const logs = join(home.data, 'instances', ID, 'logs');
    mkdirSync(logs, { recursive: true });
    writeFileSync(join(logs, 'launcher.log'), crashLog());
    // The player, past the first-start windows, at the interface size 200 %.
    await win.probe(`(() => {
      (${reachData.toString()})(${JSON.stringify({ id: ID, mod: CRASH_MOD })});
      store.set('qm.welcomed', true);
      store.set('qm.guideDone', true);
      store.set('qm.seenVersion', window.QM_VERSION);
      S.zoom = 200;
      applySettings();
      window.qmBeforeReload = true;
    })()`);
    // (the reload may end the call before its reply)
    await win.probe('location.reload()').catch(() => {});
    await waitFor(async () => (await win.probe('!window.qmBeforeReload && !!document.body.dataset.ready').catch(() => false)), 120_000, 'the page again');
    await waitFor(async () => (await win.probe('innerWidth')) === 480, 30_000, 'the interface size 200 %');
    await win.probe(`(${fakes.toString()})(${JSON.stringify(ID)})`);
    for (const [name, fn] of [['qmOutOfReach', outOfReach], ['qmCrashHelpFaults', crashHelpFaults], ['qmCutValues', cutValues]]) {
      await win.probe('window.' + name + ' = ' + fn.toString());
    }
    await win.probe('window.dispatchEvent(new Event("offline"))');
    await waitFor(async () => (await win.probe('!$("#offlineBanner").hidden')), 30_000, 'the offline banner');
    const tools = await win.probe(TOOL_WINDOWS);
    assert.equal(tools.length, await win.probe('window.qmToolCount'));
    const windows = [...tools.map((tool) => ['the tool "' + tool + '"', '#sheet', 'go("tools"); $$("#toolsGrid [data-open]").find((b) => b.dataset.open === ' + JSON.stringify(tool) + ').click()']),
      ...WINDOWS];
    mkdirSync(shots, { recursive: true });
    const found = [];
    for (const lang of ['en', 'he']) {
      await win.probe(`(() => { if (S.lang !== '${lang}') { S.lang = '${lang}'; applySettings(); } })()`);
      for (const [name, sel, open] of windows) {
        // Opened, and once it shows (the console with its crash help and the focus), measured.
        const lines = await win.probe(`(async () => {
          ${closeAll};
          await (async () => { ${open}; })();
          const shows = () => { const m = $(${JSON.stringify(sel)}); return m && !m.hidden && !m.closest('[hidden]') && m.getClientRects().length; };
          const ready = () => shows() && (${JSON.stringify(sel)} !== '#consoleModal' || (qmCon.lines.length > 100 && !$('#conNotice').hidden &&
            $('.con-suspects') && $('#consoleModal').contains(document.activeElement)));
          for (let i = 0; i < 600 && !ready(); i++) await new Promise((r) => setTimeout(r, 50));
          if (!shows()) return ['it did not open'];
          await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
          $('#toasts').replaceChildren();
          const out = ${JSON.stringify(sel)} === '#consoleModal' ? window.qmCrashHelpFaults(4) : [];
          return out.concat(window.qmCutValues(${JSON.stringify(sel)}), window.qmOutOfReach(${JSON.stringify(sel)}));
        })()`);
        for (const l of lines) found.push(lang + ' ' + name + ': ' + l);
        if (lang === 'en' && /options|Waypoints|Nether|console/.test(name)) {
          await win.probe('(() => { for (const b of $$(".modal:not([hidden]) .sheet-body")) b.scrollTop = 0; })()');
          await captureWindow(win, display, join(shots, 'window-reach-200-' + name.replace(/\W+/g, '-').replace(/^-|-$/g, '') + '.png'));
        }
      }
    }
    await win.probe(closeAll);

    assert.deepEqual(found, [], found.length + ' faults:\n' + found.join('\n'));
    win.child.kill('SIGTERM');
    assert.equal(await exitOf(win.child, 60_000), 0);
  });
});
