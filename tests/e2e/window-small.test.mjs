// The smallest window (960 x 620) at the real interface size 200 % in the real window under Xvfb,
// with the offline banner, in English and Hebrew: the program's own engine applies the zoom itself
// (a browser with a shrunken viewport only stands in for it, and lays some rules out otherwise).
// On every page and tab nothing scrolls sideways, nothing runs past its card, and no number, time
// or fixed label is cut short; the News page's statistics strip breaks into rows of two.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { captureWindow, geometry, inRealWindow, nextFrames, waitFor } from './real-window.mjs';
import { CRASH_MOD, crashHelpFaults, crashLog as crashLogOfThree } from './crash-help.mjs';
import { TABS, VIEWS, cutTexts, outOfReach, overflows } from './page-layout.mjs';
import { buildDir, exitOf } from './support.mjs';

const shots = join(buildDir, 'screenshots');
// Texts that may end in an ellipsis: names and other words from the player or from outside (with
// the mod titles of an instance's content list).
const NAMES = '.st-name, .ic-name, .name, .inst-name, .pal-label, [data-name], .mod-title, .srv-name, .acc-name, .d-row-text > b';

// Brings the window to the player of these tests: one instance not played yet (the strip's "0 min"),
// past the first-start windows, at the interface size 200 %, offline, with the layout checks.
async function smallWindow(win) {
  // A player with one instance not played yet (the strip's "0 min"), past the first-start windows.
  await win.probe(`(() => {
    instances = [{ id: 'small001', name: 'Survival', version: '1.21.2', loader: 'Vanilla', ram: 2, args: '', hue: 20,
      mods: [], pending: [], last: null, created: Date.now() }];
    selectedId = 'small001';
    store.set('qm.welcomed', true);
    store.set('qm.guideDone', true);
    store.set('qm.seenVersion', window.QM_VERSION);
    S.zoom = 200;
    applySettings();
    persist();
    window.qmBeforeReload = true;
  })()`);
  // (the reload may end the call before its reply)
  await win.probe('location.reload()').catch(() => {});
  await waitFor(async () => (await win.probe('!window.qmBeforeReload && !!document.body.dataset.ready').catch(() => false)), 120_000, 'the page again');
  await waitFor(async () => (await win.probe('innerWidth')) === 480, 30_000, 'the interface size 200 %');
  await win.probe('window.dispatchEvent(new Event("offline"))');
  await win.probe('window.qmOverflows = ' + overflows.toString());
  await win.probe('window.qmCutTexts = ' + cutTexts.toString());
}

test('at the smallest window and the real interface size 200 % every page fits, in English and Hebrew', { timeout: 600_000 }, async (t) => {
  await inRealWindow(t, { screen: '960x620' }, async ({ win, display }) => {
    const g = geometry(display);
    assert.deepEqual([g.width, g.height], [960, 620]);
    await smallWindow(win);
    mkdirSync(shots, { recursive: true });
    const found = [];
    for (const lang of ['en', 'he']) {
      await win.probe(`(() => { if (S.lang !== '${lang}') { S.lang = '${lang}'; applySettings(); } })()`);
      for (const view of VIEWS) {
        const tabs = await win.probe(`(() => {
          for (const m of $$('.modal:not([hidden]), .sheet:not([hidden])')) m.hidden = true;
          if ('${view}' === 'detail') openDetail(instances[0]);
          else go('${view}');
          if ('${view}' === 'settings') qmChooseCategory('all');
          const sel = ${JSON.stringify(TABS)};
          return $$('#page-${view} ' + sel.split(', ').join(', #page-${view} ')).length;
        })()`);
        for (let tab = 0; tab <= tabs; tab++) {
          const lines = await win.probe(`(async () => {
            const sel = ${JSON.stringify(TABS)};
            if (${tab}) $$('#page-${view} ' + sel.split(', ').join(', #page-${view} '))[${tab} - 1].click();
            await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
            $('#toasts').style.display = 'none';
            const out = [...window.qmOverflows(), ...window.qmCutTexts($('#content .page.active'), ${JSON.stringify(NAMES)})];
            $('#toasts').style.display = '';
            return out;
          })()`);
          for (const l of lines) found.push(lang + ' ' + view + (tab ? ' tab ' + tab : '') + ': ' + l);
        }
        if (view === 'news') {
          // The strip's cells: two in a row where four do not fit.
          const rows = await win.probe(`(() => {
            go('news');
            qmNewsShow('app');
            const s = $('#statsStrip');
            if (!s) return null;
            const tops = $$('.st-cell', s).map((c) => Math.round(c.getBoundingClientRect().top));
            return { width: s.getBoundingClientRect().width, perRow: tops.filter((t) => t === tops[0]).length };
          })()`);
          if (rows && rows.width < 520 && rows.perRow > 2) found.push(lang + ' news: the statistics strip keeps ' + rows.perRow + ' cells in a row in ' + rows.width + ' px');
          if (lang === 'en') await win.probe('$("#statsStrip") && $("#statsStrip").scrollIntoView({ block: "center" })');
        }
        if (lang === 'en' || view === 'news') {
          await captureWindow(win, display, join(shots, 'window-small-200-' + lang + '-' + view + '.png'));
        }
      }
    }
    assert.deepEqual(found, [], found.length + ' faults:\n' + found.join('\n'));
    win.child.kill('SIGTERM');
    assert.equal(await exitOf(win.child, 60_000), 0);
  });
});

// In the page: what a dialog open now shows out of reach (its buttons below the window or scrolled
// away in its box, the box under the title bar), and the pop-up messages that lie outside the room
// below the title bar or over a button or field of the dialog or of the start screen.
function reachFaults() {
  const out = [];
  const px = (n) => Math.round(n);
  const shown = (e) => e.getClientRects().length && getComputedStyle(e).visibility !== 'hidden';
  let top = 0;
  for (const e of [$('#titlebar'), $('#offlineBanner')]) if (e && shown(e)) top = Math.max(top, e.getBoundingClientRect().bottom);
  const keep = [];
  for (const m of $$('.modal:not([hidden]), .palette:not([hidden])')) {
    const name = '#' + (m.id || m.className);
    const boxEl = m.querySelector('.box, .pal-box') || m;
    const box = boxEl.getBoundingClientRect();
    if (boxEl.scrollWidth > boxEl.clientWidth + 1) out.push(name + ': its box scrolls sideways by ' + (boxEl.scrollWidth - boxEl.clientWidth) + ' px');
    if (box.top < top - 1 || box.bottom > innerHeight + 1) out.push(name + ': its box spans ' + px(box.top) + '..' + px(box.bottom) + ', outside ' + px(top) + '..' + innerHeight);
    for (const b of $$('.actions button', m)) {
      if (!shown(b)) continue;
      const r = b.getBoundingClientRect();
      if (r.top < Math.max(top, box.top) - 1 || r.bottom > Math.min(innerHeight, box.bottom) + 1 || r.left < -1 || r.right > innerWidth + 1) {
        out.push(name + ': its button "' + b.textContent.trim() + '" lies at ' + px(r.top) + '..' + px(r.bottom) + ', out of view');
      }
    }
    for (const e of $$('button, input, select, textarea', m)) if (shown(e)) keep.push([name + ' ' + (e.id || e.textContent.trim().slice(0, 20)), e.getBoundingClientRect()]);
  }
  if (document.body.classList.contains('splash')) {
    for (const sel of ['#spName', '#spText', '#spBtns']) if ($(sel) && shown($(sel))) keep.push([sel, $(sel).getBoundingClientRect()]);
  }
  const over = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
  for (const t of $$('#toasts .toast')) {
    if (!shown(t)) continue;
    const r = t.getBoundingClientRect();
    const what = 'the message "' + t.textContent.slice(0, 24) + '"';
    if (r.top < top - 1 || r.bottom > innerHeight + 1) out.push(what + ' spans ' + px(r.top) + '..' + px(r.bottom) + ', outside ' + px(top) + '..' + innerHeight);
    for (const [name, k] of keep) if (over(r, k)) out.push(what + ' covers ' + name);
  }
  return out;
}

// Six messages at once, each of a few lines at this width.
const MESSAGES = `(() => {
  for (let i = 1; i <= 6; i++) toast('Message ' + i + ': the download of the mod list could not be finished, the server did not answer in time');
  return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))));
})()`;

test('at the smallest window every dialog keeps its buttons in view, messages keep to their room, pages open at their top', { timeout: 600_000 }, async (t) => {
  await inRealWindow(t, { screen: '960x620' }, async ({ win, display }) => {
    await smallWindow(win);
    // (the pop-ups stay until each check is done)
    await win.probe('S.toastMs = 600000');
    mkdirSync(shots, { recursive: true });
    const found = [];
    const closeAll = `(() => {
      for (const m of $$('.modal, .palette')) m.hidden = true;
      $('#toasts').replaceChildren();
    })()`;

    // Messages on a page: within the window, below the title bar and the banner.
    await win.probe(closeAll);
    await win.probe('go("play")');
    await win.probe(MESSAGES);
    for (const l of await win.probe(reachFaults)) found.push('play: ' + l);
    await captureWindow(win, display, join(shots, 'window-small-200-messages.png'));

    // The dialogs, each with messages over it.
    const DIALOGS = [
      ['instance', 'openInstModal()'],
      ['add-account', '$("#acctModal").hidden = false'],
      ['microsoft', '$("#msModal").hidden = false'],
      ['confirm', 'confirmBox({ title: "Delete Survival?", text: "The instance folder with its worlds, mods and screenshots is removed for good. " .repeat(3), ok: "Delete" })'],
      ['notifications', 'qmShowNotifications()'],
      ['palette', 'qmPalOpen()'],
      ...[0, 1, 2, 3, 4, 5, 6, 7, 8].map((i) => ['guide-' + (i + 1), 'qmGuideShow(' + i + '); $("#guide").hidden = false']),
    ];
    for (const [name, open] of DIALOGS) {
      await win.probe(closeAll);
      await win.probe(`(() => { ${open}; })()`);
      await win.probe('new Promise((r) => setTimeout(r, 60))');
      for (const l of await win.probe(reachFaults)) found.push(name + ': ' + l);
      const open2 = await win.probe(`(() => { const m = $$('.modal:not([hidden]), .palette:not([hidden])').pop(); return m ? window.qmCutTexts(m, ${JSON.stringify(NAMES)}) : ['nothing opened']; })()`);
      for (const l of open2) found.push(name + ': ' + l);
      await win.probe(MESSAGES);
      for (const l of await win.probe(reachFaults)) found.push(name + ' with messages: ' + l);
      if (['instance', 'confirm', 'microsoft', 'guide-1'].includes(name)) await captureWindow(win, display, join(shots, 'window-small-200-dialog-' + name + '.png'));
    }
    await win.probe(closeAll);

    // The status bar with a two-digit count of messages keeps the account's name whole.
    await win.probe(`(() => {
      const list = [];
      for (let i = 0; i < 12; i++) list.push({ t: Date.now() - i * 1000, msg: 'Message ' + i });
      store.set('qm.toasts', list);
      store.set('qm.accounts', [{ id: 'acc00001', type: 'offline', name: 'Steve_the_Miner1' }]);
      store.set('qm.account', 'acc00001');
      window.qmBeforeReload = true;
    })()`);
    await win.probe('location.reload()').catch(() => {});
    await waitFor(async () => (await win.probe('!window.qmBeforeReload && !!document.body.dataset.ready').catch(() => false)), 120_000, 'the page again');
    await win.probe('window.qmCutTexts = ' + cutTexts.toString());
    await win.probe('window.dispatchEvent(new Event("offline"))');
    for (const lang of ['en', 'he']) {
      await win.probe(`(() => { if (S.lang !== '${lang}') { S.lang = '${lang}'; applySettings(); } })()`);
      const bar = await win.probe(`(() => ({ count: $('#notifBtn').textContent, name: $('#accName').textContent,
        cut: window.qmCutTexts($('#statusbar'), '#verBtn') }))()`);
      assert.match(bar.count, /1\d/);
      assert.equal(bar.name, 'Steve_the_Miner1');
      for (const l of bar.cut) found.push(lang + ' status bar: ' + l);
      await captureWindow(win, display, join(shots, 'window-small-200-' + lang + '-status-bar.png'));
    }
    await win.probe("(() => { S.lang = 'en'; applySettings(); })()");

    // A page opened from another one, scrolled down, opens at its top.
    for (const [from, open, check] of [
      ['news', 'go("play")', '$("#page-play").firstElementChild'],
      ['settings', 'openDetail(instances[0])', '$("#page-detail .page-head")'],
      ['instances', '$(\'#sidebar .nav[data-page="settings"]\').click()', '$("#page-settings")'],
    ]) {
      const r = await win.probe(`(async () => {
        go('${from}');
        if ('${from}' === 'settings') qmChooseCategory('all');
        const c = $('#content');
        const filler = el('div');
        filler.style.height = '3000px';
        $('#page-${from}').appendChild(filler);
        c.scrollTo({ top: 600, behavior: 'instant' });
        const before = c.scrollTop;
        ${open};
        filler.remove();
        await new Promise((res) => requestAnimationFrame(() => requestAnimationFrame(res)));
        const e = ${check};
        const b = e.getBoundingClientRect();
        return { before, after: c.scrollTop, inView: b.top >= c.getBoundingClientRect().top - 1 && b.top < innerHeight };
      })()`);
      if (r.before < 100) found.push(from + ': the page did not scroll (' + r.before + ')');
      if (r.after !== 0 || !r.inView) found.push('from ' + from + ', ' + open + ' opens ' + r.after + ' px down');
    }

    assert.deepEqual(found, [], found.length + ' faults:\n' + found.join('\n'));
    win.child.kill('SIGTERM');
    assert.equal(await exitOf(win.child, 60_000), 0);
  });
});

// In the page: where the open dialog `sel` shows its heading, its buttons or its main area `main`
// out of view (outside the window below the title bar and the offline banner, or outside its own
// box as it opened), and a main area with room for fewer than `lines` lines of its text.
function dialogFaults(sel, main, lines) {
  const out = [];
  const px = (n) => Math.round(n);
  const shown = (e) => e.getClientRects().length && getComputedStyle(e).visibility !== 'hidden';
  let top = 0;
  for (const e of [$('#titlebar'), $('#offlineBanner')]) if (e && shown(e)) top = Math.max(top, e.getBoundingClientRect().bottom);
  const m = $(sel);
  if (!m || m.hidden) return ['it did not open'];
  const boxEl = m.querySelector('.box');
  const box = boxEl.getBoundingClientRect();
  const room = { top: Math.max(top, box.top), bottom: Math.min(innerHeight, box.bottom), left: Math.max(0, box.left), right: Math.min(innerWidth, box.right) };
  const where = (r) => px(r.top) + '..' + px(r.bottom) + ' x ' + px(r.left) + '..' + px(r.right);
  const within = (r) => r.top >= room.top - 1 && r.bottom <= room.bottom + 1 && r.left >= room.left - 1 && r.right <= room.right + 1;
  if (box.top < top - 1 || box.bottom > innerHeight + 1) out.push('its box spans ' + px(box.top) + '..' + px(box.bottom) + ', outside ' + px(top) + '..' + innerHeight);
  for (const e of [boxEl, ...m.querySelectorAll('.sheet-body, ' + main)]) {
    if (e.scrollWidth > e.clientWidth + 1) out.push((e === boxEl ? 'its box' : e.className || e.id) + ' scrolls sideways by ' + (e.scrollWidth - e.clientWidth) + ' px');
  }
  const parts = [...m.querySelectorAll('h3, .sheet-title, .actions button, .con-head button, ' + main)];
  for (const e of parts) {
    if (!shown(e)) continue;
    // (a heading by its text: its padding may lie under the box's edge)
    const text = document.createRange();
    text.selectNodeContents(e);
    const r = e.matches('h3, .sheet-title') ? text.getBoundingClientRect() : e.getBoundingClientRect();
    const what = e.matches(main) ? 'its main area' : '"' + e.textContent.trim().slice(0, 30) + '"';
    if (!within(r)) out.push(what + ' lies at ' + where(r) + ', outside what shows of the box (' + where(room) + ')');
  }
  const area = m.querySelector(main);
  if (!area || !shown(area)) out.push('its main area is not shown');
  else if (lines) {
    const st = getComputedStyle(area);
    const line = parseFloat(st.lineHeight) || parseFloat(st.fontSize) * 1.2;
    const inner = area.clientHeight - parseFloat(st.paddingTop) - parseFloat(st.paddingBottom);
    if (inner < lines * line - 1) out.push('its main area has room for ' + (inner / line).toFixed(1) + ' lines, fewer than ' + lines);
  }
  return out;
}

// A crashed game's launch log: the launcher's line, the game's output and the crash.
function crashLog() {
  const out = ['[Quillmora] java -Xmx2G -cp ... net.minecraft.client.main.Main', ''];
  for (let i = 0; i < 300; i++) out.push('[10:00:' + String(i % 60).padStart(2, '0') + '] [Render thread/INFO]: Loading chunk section ' + i);
  out.push('[10:01:00] [Render thread/ERROR]: Unreported exception thrown!', 'java.lang.OutOfMemoryError: Java heap space',
    '\tat net.minecraft.client.Minecraft.run(Minecraft.java:812)', '---- Minecraft Crash Report ----');
  return out.join('\n') + '\n';
}

// The dialogs with a main area each: the console (its log, as it opens by itself after a crash),
// the keys window (its table), the shortcut and server dialogs (their first field), the log
// window (its text) and the export window (its choices). [name, how it opens, main area, lines].
const MAIN_DIALOGS = [
  ['console', '#consoleModal', 'openConsole(instances[0])', '#conOut', 4],
  ['keys', '#keysModal', 'qmOpenKeys()', '.sheet-body', 0],
  ['shortcut', '#scModal', 'openShortcutModal(instances[0])', '#scInst', 0],
  ['server', '#srvModal', 'qmOpenServerDialog()', '#srvName', 0],
  ['log', '#logModal', 'qmShowLog("latest.log", Array.from({ length: 200 }, (_, i) => "[10:00:00] [main/INFO]: line " + i).join("\\n"))', '#logText', 4],
  ['export', '#sheet', 'qmExportInstance(instances[0].id)', '.sheet-body', 0],
];

test('at the smallest window the console and the keys, shortcut, server, log and export windows fit below the title bar and the banner, at 100, 150 and 200 %, with every control in reach', { timeout: 600_000 }, async (t) => {
  await inRealWindow(t, { screen: '960x620' }, async ({ win, display, home }) => {
    await smallWindow(win);
    const logs = join(home.data, 'instances', await win.probe('instances[0].id'), 'logs');
    mkdirSync(logs, { recursive: true });
    writeFileSync(join(logs, 'launcher.log'), crashLog());
    await win.probe('window.qmDialogFaults = ' + dialogFaults.toString());
    await win.probe('window.qmOutOfReach = ' + outOfReach.toString());
    await win.probe('window.qmCrashHelpFaults = ' + crashHelpFaults.toString());
    // Messages come and go over everything (the start's companion pass may show one at any moment
    // on a slow machine): they are kept out of the way while the windows are measured.
    await win.probe(`$('#toasts').style.display = 'none'`);
    mkdirSync(shots, { recursive: true });
    const found = [];
    for (const lang of ['en', 'he']) {
      await win.probe(`(() => { if (S.lang !== '${lang}') { S.lang = '${lang}'; applySettings(); } })()`);
      for (const zoom of [100, 150, 200]) {
        await win.probe(`(() => { S.zoom = ${zoom}; applySettings(); })()`);
        await waitFor(async () => (await win.probe('innerWidth')) === Math.round((960 * 100) / zoom), 30_000, 'the interface size ' + zoom + ' %');
        for (const banner of [true, false]) {
          await win.probe(`window.dispatchEvent(new Event('${banner ? 'offline' : 'online'}'))`);
          for (const [name, sel, open, main, lines] of MAIN_DIALOGS) {
            await win.probe(`(async () => {
              for (const m of $$('.modal, .palette')) m.hidden = true;
              closeConsole();
              await ${open};
              $('#toasts').replaceChildren();
            })()`);
            // (the console shows the log once its first read came back)
            if (name === 'console') await waitFor(async () => (await win.probe('qmCon.lines.length')) > 100, 30_000, 'the console\'s log');
            await nextFrames(win);
            const faults = await win.probe(`window.qmDialogFaults(${JSON.stringify(sel)}, ${JSON.stringify(main)}, ${lines})`);
            const cut = await win.probe(`$(${JSON.stringify(sel)}) ? window.qmCutTexts($(${JSON.stringify(sel)}), ${JSON.stringify(NAMES + ', #conTitle')}) : []`);
            for (const l of [...faults, ...cut]) found.push(`${lang} ${zoom}% ${banner ? 'with' : 'without'} the banner, ${name}: ${l}`);
            if (zoom === 200 && banner) await captureWindow(win, display, join(shots, 'window-small-200-' + lang + '-' + name + '.png'));
            // Each control inside its box from side to side, and in reach (this scrolls the box).
            const reach = await win.probe(`window.qmOutOfReach(${JSON.stringify(sel)})`);
            for (const l of reach) found.push(`${lang} ${zoom}% ${banner ? 'with' : 'without'} the banner, ${name}: ${l}`);
          }
        }
      }
    }

    // The console after a crash with three causes and a mod named in the errors, at 200 % with the
    // banner: the crash help whole, the log with room for a few lines, every control in reach.
    writeFileSync(join(logs, 'launcher.log'), crashLogOfThree());
    await win.probe(`(() => {
      instances[0].mods = [${JSON.stringify(CRASH_MOD)}];
      store.set('qm.crashed', [instances[0].id]);
      window.dispatchEvent(new Event('offline'));
    })()`);
    for (const lang of ['en', 'he']) {
      await win.probe(`(() => {
        for (const m of $$('.modal, .palette')) m.hidden = true;
        S.lang = '${lang}';
        applySettings();
        closeConsole();
        openConsole(instances[0]);
      })()`);
      await waitFor(async () => (await win.probe('qmCon.lines.length > 300 && !!$(".con-suspects") && $("#consoleModal").contains(document.activeElement)')),
        30_000, 'the console\'s crash help and the focus');
      await nextFrames(win);
      await captureWindow(win, display, join(shots, 'window-small-200-' + lang + '-console-crash.png'));
      const lines = [...await win.probe('window.qmCrashHelpFaults(4)'), ...await win.probe('window.qmOutOfReach("#consoleModal")')];
      for (const l of lines) found.push(lang + ' 200% after a crash, the console: ' + l);
    }
    await win.probe('closeConsole()');
    assert.deepEqual(found, [], found.length + ' faults:\n' + found.join('\n'));
    win.child.kill('SIGTERM');
    assert.equal(await exitOf(win.child, 60_000), 0);
  });
});
