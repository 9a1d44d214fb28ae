// Owner mode: the owner category and card of the settings and the owner look, shown only while
// the active account is the launcher owner's; and the extra topic tiles of the wiki page.
const QM_OWNER_THEMES = [
  ['crimson', 'Crimson neon', '#ff1a3c', '#2a0008'], ['gold', 'Void gold', '#ffc93c', '#2a1f00'],
  ['ice', 'Ice blue', '#4fd2ff', '#00202e'], ['matrix', 'Matrix green', '#2dff7a', '#002a10'],
  ['violet', 'Ultraviolet', '#b06bff', '#1c0033'],
];

// True while an account is active and its player name is the owner's (any letter case).
function isOwner() {
  const acc = account();
  const owner = String(S.ownerName || '').trim().toLowerCase();
  return !!(acc && owner && String(acc.name || '').toLowerCase() === owner);
}
window.isOwner = isOwner;
window.qmOwnerMode = isOwner;

function qmApplyOwner() {
  const owner = isOwner();
  const on = owner && !!S.pn;
  const body = document.body.classList;
  body.toggle('pn', on);
  body.toggle('pn-sharp', on && !!S.pnSharp);
  body.toggle('pn-border', on && !!S.pnBorder);
  body.toggle('pn-scan', on && !!S.pnScan);
  body.toggle('pn-upper', on && !!S.pnUpper);
  const root = document.documentElement.style;
  if (on) {
    const theme = QM_OWNER_THEMES.find((t) => t[0] === S.pnTheme) || QM_OWNER_THEMES[0];
    qmSetAccent(theme[2]);
    root.setProperty('--tint', theme[3]);
    root.setProperty('--pn-glow', String((Number(S.pnGlow) || 0) / 100));
  } else {
    root.removeProperty('--pn-glow');
  }
  const badge = $('#pnBadge');
  if (badge) {
    badge.hidden = !(on && S.pnBadge);
    // Without control or direction characters, as other names are shown (an override would turn
    // the badge and the text after it around).
    badge.textContent = qmCleanName(S.pnBadgeText, 16) || 'Pelloran';
  }
  if (!owner && setCat === 'owner') qmChooseCategory('all');
  filterSettings();
}

qmSafe('owner mode', () => {
  qmDeclareKey('ownerName', { kind: 'text', max: 16 }, 'Pelloran');
  qmRules.pnTheme = { kind: 'choice', options: QM_OWNER_THEMES.map((t) => t[0]) };
  S.pnTheme = qmClampSetting('pnTheme', S.pnTheme, 'crimson');

  const card = qmCard('Owner mode', 'owner', [
    ['t', 'pn', 'Enable Pelloran look', 'The owner look of the launcher (visible only while you are signed in as the owner)', false],
    ['s', 'pnTheme', 'Theme', 'Color set for the whole launcher', QM_OWNER_THEMES.map((t) => [t[0], t[1]]), 'crimson'],
    ['r', 'pnGlow', 'Glow strength', 'How bright the neon edges are', 0, 100, '%', 60, 1],
    ['t', 'pnBorder', 'Animated card borders', 'Slow color sweep around cards', true],
    ['t', 'pnSharp', 'Sharp corners', 'Squared panels instead of rounded', false],
    ['t', 'pnBadge', 'Pelloran badge', 'Shows your badge next to your name at the bottom', true],
    ['x', 'pnBadgeText', 'Badge text', 'What the badge says', 'Pelloran', 'Pelloran'],
    ['t', 'pnScan', 'Scanline overlay', 'Subtle CRT lines over the whole launcher', false],
    ['t', 'pnUpper', 'Uppercase headings', 'Titles and card headers in capitals', false],
    ['b', 'pnWikiClear', 'Clear wiki history', 'Forgets recent and saved wiki articles', 'Clear', () => {
      store.set('qm.wikiMarks', []);
      store.set('qm.wikiRecent', []);
      toast('Wiki history cleared (reopen the Wiki page)');
    }],
    ['b', 'pnSeenReset', "Show What's new again", 'Clears the "seen" mark so the update window pops up on next start', 'Reset', () => {
      store.set('qm.seenVersion', '');
      toast("What's new will show on next start");
    }],
    ['b', 'pnUiLog', 'Open UI log', 'Opens the launcher data folder (ui.log inside)', 'Open folder', async () => {
      try {
        await invoke('open_folder', {});
      } catch (e) {
        toast(errText(e));
      }
    }],
  ]);
  card.id = 'ownerCard';
  card.dataset.owner = '1';
  card.classList.add('owner-card');
  const badgeInput = $('input[data-s="pnBadgeText"]', card);
  if (badgeInput) badgeInput.maxLength = 16;

  const innerApply = applySettings;
  applySettings = function (...a) {
    const r = innerApply.apply(this, a);
    qmApplyOwner();
    return r;
  };
  const innerAcc = renderAccounts;
  renderAccounts = function (...a) {
    const r = innerAcc.apply(this, a);
    qmApplyOwner();
    return r;
  };
  qmApplyOwner();
});

// More topic tiles on the wiki's home.
const QM_WIKI_MORE = [
  ['Fairy Souls', '#ff8fd0'], ['The Rift', '#8a7bff'], ['Garden', '#7bc96f'], ['Mining', '#9aa4b2'], ['Foraging', '#43d17a'],
  ['Farming', '#f5b942'], ['Combat', '#ff5a6a'], ['Alchemy', '#b07bff'], ['Enchanting', '#9d7bff'], ['Taming', '#ffb38a'],
  ['Carpentry', '#c98a5a'], ['Runecrafting', '#3ddbc5'], ['Bestiary', '#ff8a00'], ['Museum', '#e8c987'], ['Accessories', '#ffd166'],
  ['Armor', '#5aa9ff'], ['Weapons', '#ff5a6a'], ['Dwarven Mines', '#6fd0ff'], ['Crimson Isle', '#ff2f6d'], ['Kuudra', '#dc143c'],
];

qmSafe('wiki topics', () => {
  const innerGo = go;
  go = function (name, ...rest) {
    const r = innerGo.call(this, name, ...rest);
    const tiles = name === 'wiki' ? $('#page-wiki .wiki-tiles') : null;
    if (tiles && !$('[data-more]', tiles)) {
      for (const [label, colour] of QM_WIKI_MORE) {
        const t = el('button', 'wiki-tile', label);
        t.dataset.more = '1';
        t.style.setProperty('--tile', colour);
        t.addEventListener('click', () => qmWikiOpen(label));
        tiles.appendChild(t);
      }
    }
    return r;
  };
});
