// What's new, the greeting and the daily tip of the Play page, the first-run welcome, the quick
// tips, the nine-step guide and the statistics strip of the News page.

// The What's new window: one section per release, newest first; opening it marks the current
// version as seen.
function qmWhatsNewShell() {
  let m = $('#whatsNew');
  if (m) return m;
  m = el('div', 'modal whats-new');
  m.id = 'whatsNew';
  m.hidden = true;
  const box = el('div', 'box wn-box');
  box.appendChild(el('h3', '', "What's new in Quillmora"));
  const list = el('div', 'wn-list');
  list.id = 'wnList';
  const bar = el('div', 'actions');
  const ok = el('button', 'btn primary', 'Got it');
  ok.id = 'wnOk';
  ok.addEventListener('click', () => (m.hidden = true));
  bar.appendChild(ok);
  box.append(list, bar);
  m.appendChild(box);
  m.addEventListener('click', (e) => {
    if (e.target === m) m.hidden = true;
  });
  document.body.appendChild(m);
  return m;
}

function qmWhatsNew() {
  const m = qmWhatsNewShell();
  const list = $('#wnList', m);
  list.replaceChildren();
  for (const [version, date, items] of Array.isArray(QM_LOG) ? QM_LOG : []) {
    const sec = el('section', 'wn-entry');
    const h = el('h4', '');
    h.appendChild(el('span', '', 'v' + version + (date ? ' - ' + date : '')));
    if (version === QM_VERSION) h.appendChild(el('span', 'tag new', 'NEW'));
    const ul = el('ul');
    for (const t of Array.isArray(items) ? items : []) ul.appendChild(el('li', '', t));
    sec.append(h, ul);
    list.appendChild(sec);
  }
  store.set('qm.seenVersion', QM_VERSION);
  qmVersionDot();
  qmNewsDot();
  m.hidden = false;
  $('#wnOk', m).focus();
}
window.qmWhatsNew = qmWhatsNew;

function qmVersionDot() {
  const b = $('#verBtn');
  if (b) b.classList.toggle('has-new', store.get('qm.seenVersion', '') !== QM_VERSION);
}

// The greeting by the local hour.
function qmGreeting(hour) {
  if (hour < 5) return 'Late night,';
  if (hour < 12) return 'Good morning,';
  if (hour < 18) return 'Good afternoon,';
  return 'Good evening,';
}

// The tip of the day: whole days since 1970 (UTC) modulo the number of tips.
function qmTipIndex(now, count) {
  return count ? Math.floor(now / 86400000) % count : 0;
}

function qmTipText(i) {
  const lang = typeof QM_LANGUAGES !== 'undefined' && S.lang ? QM_LANGUAGES[S.lang] : null;
  const own = lang && Array.isArray(lang.tips) ? lang.tips[i] : null;
  return own || QM_TIPS[i] || '';
}

function qmPaintTip() {
  let p = $('#dailyTip');
  if (!p) {
    const head = $('#page-play .page-head');
    if (!head) return;
    p = el('p', 'daily-tip');
    p.id = 'dailyTip';
    head.after(p);
  }
  const tips = Array.isArray(QM_TIPS) ? QM_TIPS : [];
  const i = qmTipIndex(Date.now(), tips.length);
  p.dataset.tip = String(i);
  // The tip itself comes translated by position, so the page translator leaves it alone.
  const text = el('span', 'tip-text', qmTipText(i));
  text.dataset.notr = '';
  p.replaceChildren(el('b', '', 'Tip:'), ' ', text);
  p.hidden = !S.showTips || !tips.length;
}

// Quick tips: the short welcome sheet.
function qmQuickTips() {
  const body = el('ul', 'quick-tips');
  for (const t of [
    'Press Play on an instance. Its mods install on the first launch.',
    'Ctrl+P opens the command palette: type what you want to do.',
    'Instances > Select lets you archive, tag or delete several at once.',
    'Open an instance to find Mods, Worlds, Logs and Settings, including mod profiles and game options.',
    'Settings > Launcher has a safety copy of your data, disk usage and a bug report.',
  ]) body.appendChild(el('li', '', t));
  sheet('Welcome to Quillmora', body, [{ label: 'Got it', primary: true }]);
}
window.qmQuickTips = qmQuickTips;

// The guide's steps: [title, text, action label, action].
const QM_GUIDE = [
  ['Welcome to Quillmora', 'Quillmora keeps your Minecraft setups apart as instances, installs mods in one click and lets you meet other Quillmora players. This tour takes a minute, and the ? button in the bottom bar brings it back any time.'],
  ['Instances: one game each', 'An instance is its own copy of the game with its own version, mods and worlds. Pick one next to the Play button. The first Play downloads the game and its mods. Make new ones from a template or from scratch on the Instances page.',
    'Open Instances', () => go('instances')],
  ['Mods in one click', 'Search Modrinth on the Mods page and install with one click. Switch mods on and off, keep mod profiles, and upgrade an instance to a newer game version with its mods.',
    'Open Mods', () => go('mods')],
  ['Your account', 'Sign in with a Microsoft account to play on online servers with your real skin and cape. Offline accounts are fine for single player. Shortcuts can use other accounts.',
    'Open Accounts', () => go('accounts')],
  ['The Quillmora network', 'Join the Quillmora network with your Microsoft account: your friends see the logo next to your name, you can make teams and have your own page on the website. You can turn it off on the Accounts page at any time.',
    'Open network settings', () => {
      go('accounts');
      setTimeout(() => {
        const card = $('#netCard') || $('#page-accounts .net-card');
        if (card) card.scrollIntoView({ block: 'start' });
      }, 120);
    }],
  ['Skins and capes', 'See your account\'s real skin and capes, wear a cape, load any player\'s skin by name and keep the ones you like in the skin library.',
    'Open Skins', () => go('skins')],
  ['Shortcuts, import and sharing', 'Make desktop and taskbar shortcuts that start one instance, even joining a server with their own account. Import instances from other launchers, and export an instance to one .qminst file to share it.',
    'Open Shortcuts', () => {
      if (typeof qmShortcuts === 'function') qmShortcuts();
      else go('instances');
    }],
  ['Good to know', 'Ctrl+P opens the command palette and Right Shift opens the in-game menu. Your data gets a safety copy automatically. The self-test and the bug report live in Settings > Launcher.'],
  ['You are ready', 'Pick an instance and press PLAY. Have fun!'],
];

const qmGuideState = { step: 0 };

function qmGuideShell() {
  let m = $('#guide');
  if (m) return m;
  m = el('div', 'modal guide');
  m.id = 'guide';
  m.hidden = true;
  const box = el('div', 'box guide-box');
  const top = el('div', 'guide-top');
  const count = el('span', 'muted small guide-count');
  const skip = el('button', 'btn small guide-skip', 'Skip');
  skip.addEventListener('click', qmGuideClose);
  top.append(count, skip);
  const title = el('h3', 'guide-title');
  const text = el('p', 'guide-text');
  const act = el('button', 'btn guide-act');
  act.addEventListener('click', () => {
    const s = QM_GUIDE[qmGuideState.step];
    qmGuideClose();
    if (s && s[3]) s[3]();
  });
  const dots = el('div', 'guide-dots');
  QM_GUIDE.forEach((s, i) => {
    const d = el('button', 'guide-dot');
    d.type = 'button';
    d.setAttribute('aria-label', 'Step ' + (i + 1));
    d.addEventListener('click', () => qmGuideShow(i));
    dots.appendChild(d);
  });
  const bar = el('div', 'actions');
  const back = el('button', 'btn guide-back', 'Back');
  back.addEventListener('click', () => qmGuideShow(qmGuideState.step - 1));
  const next = el('button', 'btn primary guide-next');
  next.addEventListener('click', qmGuideNext);
  bar.append(back, next);
  box.append(top, title, text, act, dots, bar);
  m.appendChild(box);
  m.addEventListener('click', (e) => {
    if (e.target === m) qmGuideClose();
  });
  document.body.appendChild(m);
  return m;
}

function qmGuideShow(i) {
  const m = qmGuideShell();
  const step = Math.max(0, Math.min(QM_GUIDE.length - 1, i));
  qmGuideState.step = step;
  const [title, text, actLabel] = QM_GUIDE[step];
  const last = step === QM_GUIDE.length - 1;
  $('.guide-count', m).textContent = step + 1 + ' / ' + QM_GUIDE.length;
  $('.guide-title', m).textContent = title;
  $('.guide-text', m).textContent = text;
  const act = $('.guide-act', m);
  act.hidden = !actLabel;
  act.textContent = actLabel || '';
  $('.guide-back', m).hidden = step === 0;
  $('.guide-skip', m).hidden = last;
  $('.guide-next', m).textContent = last ? "Let's go" : 'Next';
  $$('.guide-dot', m).forEach((d, k) => d.classList.toggle('on', k === step));
  // Each step is read from its top (in a low window the box scrolls as a whole).
  $('.guide-box', m).scrollTop = 0;
}

function qmGuideNext() {
  if (qmGuideState.step >= QM_GUIDE.length - 1) qmGuideClose();
  else qmGuideShow(qmGuideState.step + 1);
}

function qmGuideClose() {
  const m = $('#guide');
  if (m) m.hidden = true;
  store.set('qm.guideDone', true);
}

function qmGuide() {
  const m = qmGuideShell();
  qmGuideShow(0);
  m.hidden = false;
  setTimeout(() => {
    const n = $('.guide-next', m);
    // (without scrolling the box: the step count, Skip and the title stay in view)
    if (n) n.focus({ preventScroll: true });
  }, 30);
}
window.qmGuide = qmGuide;
window.qmTips = qmGuide;

// The News page's statistics strip.
function qmPlayedText(secs) {
  return secs >= 3600 ? (secs / 3600).toFixed(1) + ' h' : Math.floor(secs / 60) + ' min';
}

function qmStatsStrip() {
  const list = typeof instances !== 'undefined' && Array.isArray(instances) ? instances : [];
  const mods = list.reduce((n, r) => n + modCount(r), 0);
  const secs = list.reduce((n, r) => n + (Number(r.playtime) || 0), 0);
  const top = list.filter((r) => Number(r.playtime) > 0).sort((a, b) => b.playtime - a.playtime)[0];
  const strip = el('div', 'stats-strip');
  strip.id = 'statsStrip';
  for (const [value, caption, cls] of [
    [String(list.length), 'instances'], [String(mods), 'mods installed'], [qmPlayedText(secs), 'played'],
    [top ? top.name : '-', 'most played', 'st-name'],
  ]) {
    const cell = el('div', 'st-cell');
    cell.append(el(cls ? 'span' : 'b', cls || '', value), el('small', 'muted', caption));
    strip.appendChild(cell);
  }
  return strip;
}

qmSafe('whats new', () => {
  // The "?" button before the version button.
  const ver = $('#ver');
  const vb = $('#verBtn');
  if (ver && vb) {
    const help = el('button', 'link guide-btn', '?');
    help.id = 'guideBtn';
    help.title = 'Guide: how to use Quillmora';
    help.setAttribute('aria-label', 'Guide');
    help.addEventListener('click', qmGuide);
    ver.insertBefore(help, vb);
    vb.addEventListener('click', qmWhatsNew);
  }

  // The guide's keys come before every other key handler while it is open.
  window.addEventListener('keydown', (e) => {
    const m = $('#guide');
    if (!m || m.hidden) return;
    let hit = true;
    if (e.key === 'ArrowRight' || e.key === 'Enter') qmGuideNext();
    else if (e.key === 'ArrowLeft') qmGuideShow(qmGuideState.step - 1);
    else if (e.key === 'Escape') qmGuideClose();
    else hit = false;
    if (hit) {
      e.preventDefault();
      e.stopImmediatePropagation();
    }
  }, true);

  // The greeting, once at load.
  const h1 = $('#page-play .page-head h1');
  if (h1 && h1.firstChild && h1.firstChild.nodeType === Node.TEXT_NODE) h1.firstChild.nodeValue = qmGreeting(new Date().getHours()) + ' ';

  // The daily tip follows every applySettings.
  const innerApply = applySettings;
  applySettings = function (...a) {
    const r = innerApply.apply(this, a);
    qmPaintTip();
    return r;
  };

  // The Launcher card's What's new row, the Daily tip switch and the Guide card.
  const launcher = $('#cardLauncher');
  const crash = $('[data-s="crashConsole"]', launcher || document);
  if (launcher && crash) {
    const row = qmRowLine("What's new", 'The changes of every Quillmora version');
    const b = el('button', 'btn', 'Open');
    b.id = 'whatsNewBtn';
    b.addEventListener('click', qmWhatsNew);
    row.appendChild(b);
    crash.closest('.row').after(row);
  }
  const disp = $('#cardDisplay');
  const fontRow = disp && $('[data-s="font"]', disp);
  if (fontRow) {
    const row = qmRowLine('Daily tip', 'A short tip under the greeting on the Play page');
    row.appendChild(qmSwitch('showTips'));
    fontRow.closest('.row').after(row);
    qmBindSettings(row);
  }
  qmCard('Guide', 'launcher', [
    ['b', 'guideOpenBtn', 'Show the guide again', 'A short tour of what Quillmora can do', 'Open', () => qmGuide()],
  ]);

  // The seen version at load: a fresh install counts as seen (the welcome comes instead).
  const welcomed = store.get('qm.welcomed', false) === true;
  const seen = store.get('qm.seenVersion', '');
  if (!welcomed && !seen) store.set('qm.seenVersion', QM_VERSION);
  qmVersionDot();
  if (store.get('qm.seenVersion', '') !== QM_VERSION) {
    setTimeout(async () => {
      if ((await qmStartKind()).uninstall) return;
      if (document.body.classList.contains('uninst-mode') || document.body.classList.contains('splash') || splashMode) return;
      qmWhatsNew();
    }, 1800);
  }

  // The first-run welcome (not in uninstall mode, where only the uninstall dialog shows; the
  // profile is then still to be welcomed). body[data-welcome="done"] says it has decided.
  if (!welcomed) {
    setTimeout(async () => {
      if ((await qmStartKind()).uninstall) {
        document.body.dataset.welcome = 'done';
        return;
      }
      const list = typeof instances !== 'undefined' && Array.isArray(instances) ? instances : [];
      const fresh = list.every((r) => r.official && !(Number(r.playtime) > 0));
      const welcome = fresh && !splashMode;
      if (welcome) {
        if (typeof qmGuide === 'function') qmGuide();
        else qmQuickTips();
      }
      store.set('qm.welcomed', true);
      uiLog(welcome ? 'first-run welcome: guide shown' : 'first-run welcome: not needed');
      document.body.dataset.welcome = 'done';
    }, 3500);
  } else {
    document.body.dataset.welcome = 'done';
  }

  // The statistics strip on top of the News page's release notes.
  const innerGo = go;
  go = function (name, ...rest) {
    const r = innerGo.call(this, name, ...rest);
    if (name === 'news') {
      const box = $('#newsApp');
      if (box) {
        const old = $('#statsStrip', box);
        if (old) old.remove();
        box.prepend(qmStatsStrip());
      }
    }
    return r;
  };

  const prev = __palExtra;
  __palExtra = () => [...prev(),
    { label: 'Show the quick tips', hint: 'help', run: qmQuickTips },
    { label: 'Show the guide (how to use Quillmora)', hint: 'help', run: qmGuide }];
  qmPaintTip();
});
