// The active account's real skin and capes on the Skins page: the account card with its capes,
// wearing or taking off a cape, and the upload of the shown skin to the account.
const QM_NEED_MS = 'Sign in with a Microsoft account first (Settings > Accounts)';
let qmSkinUploadBtn = null;

qmSafe('skin upload', () => {
  qmSkinUploadBtn = qmSkinsHeadButton(
    'Use on my Minecraft account',
    async () => {
      const a = account();
      if (!a || a.type !== 'microsoft') return toast(QM_NEED_MS);
      if (!skinCfg.skin) return toast('Pick or load a skin first');
      const yes = await confirmBox({
        title: 'Change your Minecraft skin?',
        text: 'This changes the skin of ' + a.name + " for everyone on every server. You can change it back any time on the game's website.",
        ok: 'Change skin',
      });
      if (!yes) return;
      const btn = qmSkinUploadBtn;
      btn.disabled = true;
      btn.textContent = 'Uploading...';
      try {
        const auth = await authFor(a);
        await invoke('upload_skin', {
          token: auth.accessToken,
          pngB64: skinCfg.skin.slice(skinCfg.skin.indexOf(',') + 1),
          variant: skinCfg.model === 'slim' ? 'slim' : 'classic',
        });
        toast('Skin changed. It can take a minute to show up in game');
        setTimeout(() => qmSkinReload(true), 1500);
      } catch (e) {
        toast(errText(e));
      } finally {
        btn.disabled = false;
        btn.textContent = 'Use on my Minecraft account';
      }
    },
    { primary: true, first: true, title: 'Changes the skin other players see. Needs a Microsoft account' },
  );
});

let qmSkinReload = () => {};

qmSafe('account skin', () => {
  const card = el('div', 'card acct-skin');
  card.id = 'acctSkinCard';
  const title = el('h3', '', 'Your Minecraft account');
  const status = el('p', 'muted acct-status', 'Loading...');
  const btns = el('div', 'ctl wrap');
  const reload = el('button', 'btn sm', 'Reload from my account');
  const useShown = el('button', 'btn sm', 'Use the skin on the screen as my skin');
  btns.append(reload, useShown);
  const capes = el('div', 'capes');
  card.append(title, status, btns, capes);
  $('#skSide').prepend(card);
  reload.addEventListener('click', () => qmSkinReload(true));
  useShown.addEventListener('click', () => qmSkinUploadBtn && qmSkinUploadBtn.click());

  let profile = null;
  let busy = false;

  // The cape's front, (1,1,10,16) scaled by the picture's width / 64, on a 40 by 64 canvas.
  function capeFront(png) {
    const c = document.createElement('canvas');
    c.width = 40;
    c.height = 64;
    if (!png) return c;
    const g = c.getContext('2d');
    g.imageSmoothingEnabled = false;
    const img = new Image();
    img.onload = () => {
      const k = img.width / 64;
      g.drawImage(img, 1 * k, 1 * k, 10 * k, 16 * k, 0, 0, 40, 64);
    };
    img.src = 'data:image/png;base64,' + png;
    return c;
  }

  async function wear(cape) {
    const a = account();
    if (!a || a.type !== 'microsoft') return toast(QM_NEED_MS);
    const alias = cape && typeof cape.alias === 'string' && cape.alias ? cape.alias : 'cape';
    const yes = await confirmBox({
      title: cape ? 'Wear the ' + alias + '?' : 'Take your cape off?',
      text: 'This changes what everybody sees on ' + a.name + '. You can change it back any time.',
      ok: cape ? 'Wear it' : 'Take it off',
    });
    if (!yes) return;
    try {
      const auth = await authFor(a);
      await invoke('set_cape', { token: auth.accessToken, capeId: cape ? String(cape.id) : null });
      toast(cape ? 'Cape changed' : 'Cape removed');
      qmSkinReload(true);
    } catch (e) {
      toast(errText(e));
    }
  }

  function drawCapes(list) {
    capes.replaceChildren();
    if (!list) return;
    capes.appendChild(el('b', 'capes-title', 'Your capes'));
    const row = el('div', 'cape-row');
    const none = el('button', 'cape-tile' + (list.some((c) => c.active) ? '' : ' on'));
    none.title = 'Take the cape off';
    none.appendChild(el('span', 'cape-none', '∅'));
    none.appendChild(el('span', 'cape-name', 'No cape'));
    none.addEventListener('click', () => wear(null));
    row.appendChild(none);
    for (const c of list) {
      const label = typeof c.alias === 'string' && c.alias ? c.alias : 'Cape';
      const t = el('button', 'cape-tile' + (c.active ? ' on' : ''));
      t.title = label;
      t.dataset.capeId = String(c.id);
      t.appendChild(capeFront(typeof c.png === 'string' ? c.png : null));
      t.appendChild(el('span', 'cape-name', label));
      t.addEventListener('click', () => wear(c));
      row.appendChild(t);
    }
    capes.appendChild(row);
    if (!list.length) {
      capes.appendChild(el('p', 'muted', 'This account owns no capes. Capes come from Mojang (events, Minecraft Live, Migrator...).'));
    }
  }

  function showProfile(a, p, force) {
    const pname = typeof p.name === 'string' && p.name ? p.name : '';
    title.textContent = 'Your Minecraft account: ' + (pname || a.name);
    status.textContent = 'This is the skin and cape other players see on every server.';
    const list = Array.isArray(p.capes) ? p.capes : [];
    drawCapes(list);
    const active = list.find((c) => c.active);
    const key = a.id + ':' + (p.skinId || '') + ':' + (active ? String(active.id) : '');
    if (!force && key === skinCfg.syncKey) return;
    skinCfg.syncKey = key;
    if (pname) skinCfg.name = pname;
    if (typeof p.skin === 'string' && p.skin) {
      skinCfg.skin = qmSkinPicture('data:image/png;base64,' + p.skin) || skinCfg.skin;
      skinCfg.model = String(p.variant || '').toUpperCase() === 'SLIM' ? 'slim' : 'default';
    }
    skinCfg.accountCape = active && typeof active.png === 'string' ? qmSkinPicture('data:image/png;base64,' + active.png) : null;
    skinCfg.capeMode = skinCfg.accountCape ? 'account' : 'none';
    saveSkin();
    paintSkinUI();
    applySkin();
  }

  async function showOffline(a, force) {
    title.textContent = 'Your Minecraft account: ' + a.name;
    const base =
      'This is an offline account, so it has no real skin or capes at Mojang. To see and change your real skin and capes, add a Microsoft account (Settings > Accounts). Below, you can still look up any username.';
    const showing = ' (Showing the skin of the Minecraft player called ' + a.name + '.)';
    const key = a.id + ':offline';
    if (!force && key === skinCfg.syncKey) {
      // Still that player's skin on screen: keep saying so.
      status.textContent = base + (skinCfg.name === a.name ? showing : '');
      return;
    }
    status.textContent = base;
    try {
      const r = await invoke('fetch_skin', { name: a.name });
      // The key is kept only with the state it stands for: a failed lookup is tried again.
      skinCfg.syncKey = key;
      await qmTakeLookup(r);
      status.textContent = base + showing;
    } catch (e) {
      /* silent */
    }
  }

  // A reload asked for while another runs follows it (the one after an upload must read the new
  // skin even when a lookup started before the upload is still on its way). The card's
  // data-reloads counts the forced reloads that have ended.
  let again = false;
  async function sync(force) {
    if (busy) {
      if (force) again = true;
      return;
    }
    busy = true;
    try {
      const a = account();
      profile = null;
      if (!a) {
        status.textContent = 'No account yet.';
        capes.replaceChildren();
        return;
      }
      if (a.type !== 'microsoft') {
        capes.replaceChildren();
        await showOffline(a, force);
        return;
      }
      status.textContent = 'Loading your skin and capes...';
      try {
        const auth = await authFor(a);
        profile = await invoke('account_profile', { token: auth.accessToken });
        showProfile(a, profile, force);
      } catch (e) {
        status.textContent = errText(e);
      }
    } finally {
      busy = false;
      if (force) card.dataset.reloads = String(Number(card.dataset.reloads || 0) + 1);
      if (again) {
        again = false;
        await sync(true);
      }
    }
  }
  qmSkinReload = (force) => sync(!!force);
  window.qmSkinReload = qmSkinReload;

  setTimeout(() => sync(false), 2500);
  const prevGo = go;
  go = function (name) {
    prevGo(name);
    if (name === 'skins') sync(false);
  };
  const prevSync = syncAccount;
  syncAccount = function () {
    prevSync();
    if (page === 'skins') sync(false);
  };
});
