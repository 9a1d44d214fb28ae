// Palette contributors of the shell: rejoining the last server, the account of an instance, and
// every setting as a command.
qmSafe('palette upgrades', () => {
  const inner = startGame;
  startGame = function (inst, join, ...rest) {
    const addr = qmJoinedAddress(join);
    if (addr) store.set('qm.lastServer', addr);
    return inner(inst, join, ...rest);
  };
  const prev = __palExtra;
  __palExtra = () => {
    const out = prev();
    const last = qmJoinedAddress(store.get('qm.lastServer', null));
    const cur = current();
    if (last && cur) {
      out.unshift({ label: 'Rejoin last server: ' + last, hint: 'with ' + cur.name, run: () => {
        go('play');
        startGame(cur, last);
      } });
    }
    return out;
  };
});

qmSafe('palette upgrades', () => {
  const prev = __palExtra;
  __palExtra = () => {
    const out = prev();
    const cur = current();
    const list = typeof accounts !== 'undefined' && Array.isArray(accounts) ? accounts : [];
    if (!cur || list.length < 2) return out;
    for (const a of list) {
      if (a.id === cur.accId) continue;
      out.push({ label: 'Use account ' + a.name + ' for ' + cur.name, hint: a.type, run: () => {
        cur.accId = a.id;
        render();
        toast(cur.name + ' will use ' + a.name);
      } });
    }
    if (cur.accId) {
      out.push({ label: 'Use the default account for ' + cur.name, hint: 'reset', run: () => {
        delete cur.accId;
        render();
        toast('Back to the default account');
      } });
    }
    return out;
  };
});

// An element's English text, also while the page is shown in another language: palette entries
// are English, like every other entry, and shown translated.
const qmEnglishText = (e) => (typeof qmLang !== 'undefined' && qmLang.english ? qmLang.english(e) : e.textContent).trim();

// The row name of a settings control: the bold text of its row, else the key.
function qmRowName(c) {
  const row = c.closest('.row');
  const b = row && $('b', row);
  const t = b ? qmEnglishText(b) : '';
  return t || c.dataset.s;
}

qmSafe('palette upgrades', () => {
  const prev = __palExtra;
  __palExtra = () => {
    const out = prev();
    const owner = typeof qmOwnerMode === 'function' && !!qmOwnerMode();
    const seen = new Set();
    for (const c of $$('#setCards [data-s]')) {
      const card = c.closest('.card');
      if (card && card.dataset.owner && !owner) continue;
      const key = c.dataset.s;
      const name = qmRowName(c);
      if (c.type === 'checkbox') {
        if (seen.has('t:' + key)) continue;
        seen.add('t:' + key);
        out.push({ label: 'Toggle: ' + name, hint: S[key] ? 'on' : 'off', run: () => {
          S[key] = !S[key];
          applySettings();
          toast(name + ': ' + (S[key] ? 'on' : 'off'));
        } });
      } else if (c.tagName === 'SELECT') {
        if (seen.has('s:' + key)) continue;
        seen.add('s:' + key);
        for (const o of c.options) {
          const label = qmEnglishText(o);
          out.push({ label: 'Set ' + name + ': ' + label, hint: String(S[key]) === o.value ? 'current' : '', run: () => {
            S[key] = o.value;
            applySettings();
            toast(name + ': ' + label);
          } });
        }
      }
    }
    for (const n of [75, 100, 110, 125, 150, 175, 200]) {
      out.push({ label: 'Interface size ' + n + '%', hint: S.zoom === n ? 'current' : '', run: () => {
        S.zoom = n;
        applySettings();
      } });
    }
    if (typeof QM_PRESETS !== 'undefined') {
      for (const [name, hex] of QM_PRESETS) out.push({ label: 'Color preset: ' + name, hint: 'theme', run: () => qmUsePreset(name, hex) });
    }
    if (typeof QM_BG_STYLES !== 'undefined') {
      for (const [key, , name] of QM_BG_STYLES) {
        out.push({ label: 'Background: ' + name, hint: 'style', run: () => qmChooseBg(key) });
      }
    }
    if (typeof QM_ACCENTS !== 'undefined') {
      for (const [name, hex] of qmAccentList()) out.push({ label: 'Accent: ' + name, hint: hex, run: () => {
        S.accent = hex;
        applySettings();
      } });
      for (const [name, hex] of QM_TINTS) out.push({ label: 'Background tint: ' + name, hint: hex, run: () => {
        S.tint = hex;
        applySettings();
      } });
    }
    out.push({ label: 'Reload the launcher window', hint: 'F5', run: () => location.reload() });
    if (typeof QM_MORE_LOOKS !== 'undefined') {
      out.push({ label: 'Reset the look (all "More looks" options)', hint: 'reset', run: () => {
        for (const r of QM_MORE_LOOKS) S[r[1]] = qmRowDefaults[r[1]];
        applySettings();
        qmToastStored('Look reset');
      } });
    }
    return out;
  };
});
