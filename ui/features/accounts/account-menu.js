// The account menu behind the player's name and head in the status bar, and the heads cut out of
// skins (face and hat layer, cached for three days under qm.heads).
const QM_HEAD_DAYS_MS = 259200000;
const QM_PNG_URL = /^data:image\/png;base64,[A-Za-z0-9+/=]+$/;

function qmLoadImage(src) {
  return new Promise((res, rej) => {
    const img = new Image();
    img.onload = () => res(img);
    img.onerror = () => rej(new Error('not a picture'));
    img.src = src;
  });
}

async function headFor(name) {
  if (!name) return null;
  const key = String(name).toLowerCase();
  const hit = (store.get('qm.heads', {}) || {})[key];
  if (hit && typeof hit.url === 'string' && QM_PNG_URL.test(hit.url) && Date.now() - Number(hit.at) < QM_HEAD_DAYS_MS) {
    return hit.url;
  }
  try {
    const r = await invoke('fetch_skin', { name: String(name) });
    const img = await qmLoadImage('data:image/png;base64,' + r.skin);
    const c = document.createElement('canvas');
    c.width = c.height = 48;
    const g = c.getContext('2d');
    g.imageSmoothingEnabled = false;
    g.drawImage(img, 8, 8, 8, 8, 0, 0, 48, 48);
    g.drawImage(img, 40, 8, 8, 8, 0, 0, 48, 48);
    const url = c.toDataURL('image/png');
    const all = store.get('qm.heads', {}) || {};
    all[key] = { url, at: Date.now() };
    store.set('qm.heads', all);
    return url;
  } catch (e) {
    return null;
  }
}

// A circular head box: the first letter at once, the head picture when it arrives.
function qmHeadBox(name, cls) {
  const box = el('span', 'head-box ' + (cls || ''), (name || '?').charAt(0).toUpperCase() || '?');
  headFor(name).then((url) => {
    if (url && QM_PNG_URL.test(url)) {
      box.style.backgroundImage = 'url("' + url + '")';
      box.classList.add('has-head');
    }
  });
  return box;
}

qmSafe('account menu and friends', () => {
  const old = $('#accountChip');
  const chip = old.cloneNode(true); // drops every earlier click handler
  old.replaceWith(chip);
  chip.title = 'Your account, friends and more';
  chip.setAttribute('role', 'button');
  chip.tabIndex = 0;
  let requests = 0;
  const dot = el('span', 'req-dot');
  dot.hidden = true;
  chip.appendChild(dot);

  function paintChip() {
    const a = account();
    const kind = $('small', chip);
    if (kind) kind.textContent = qmAccountKind(a);
    const av = $('#avatar');
    av.style.backgroundImage = '';
    av.classList.remove('has-head');
    const name = a && a.name;
    headFor(name).then((url) => {
      const now = account();
      if (!url || !now || now.name !== name || !QM_PNG_URL.test(url)) return;
      av.style.backgroundImage = 'url("' + url + '")';
      av.classList.add('has-head');
    });
  }
  setTimeout(paintChip, 600);
  const prevSync = syncAccount;
  syncAccount = function () {
    prevSync();
    paintChip();
  };

  const connected = () => typeof qmNet !== 'undefined' && qmNet && typeof qmNet.connected === 'function' && qmNet.connected();
  function paintRequests() {
    dot.hidden = requests <= 0;
    dot.title = requests + ' friend request' + (requests === 1 ? '' : 's');
  }
  async function readRequests() {
    if (!connected()) return;
    try {
      const r = await qmNet.call('GET', '/api/friends');
      const incoming = r && Array.isArray(r.incoming) ? r.incoming.length : 0;
      requests = incoming;
      paintRequests();
    } catch (e) {
      /* keep the previous number */
    }
  }
  // The friends window reports the number it read too.
  window.qmFriendRequests = (n) => {
    requests = Math.max(0, Number(n) || 0);
    paintRequests();
  };
  setTimeout(() => {
    readRequests();
    setInterval(readRequests, 90000);
  }, 4000);

  const menu = el('div', 'acc-menu');
  menu.id = 'accMenu';
  menu.hidden = true;
  document.body.appendChild(menu);
  const openFriendsWindow = () => openFriends();

  function item(icon, label, fn, badge) {
    const b = el('button', 'acc-item');
    b.appendChild(el('span', 'ico', icon));
    b.appendChild(el('span', 'lbl', label));
    if (badge) b.appendChild(el('span', 'badge', String(badge)));
    b.addEventListener('click', () => {
      menu.hidden = true;
      fn();
    });
    return b;
  }

  function buildMenu() {
    const a = account();
    menu.replaceChildren();
    const top = el('div', 'acc-top');
    top.appendChild(qmHeadBox(a.name, 'big'));
    const who = el('div', 'acc-who');
    who.appendChild(el('b', '', a.name));
    who.appendChild(el('small', 'muted', qmAccountKind(a)));
    who.appendChild(el('small', 'muted', connected() ? 'Connected to the Quillmora network' : 'Not connected to the Quillmora network'));
    top.appendChild(who);
    menu.appendChild(top);
    menu.appendChild(el('div', 'acc-head', 'Switch account'));
    for (const x of accounts) {
      const b = el('button', 'acc-item acc-switch' + (x.id === activeAcc ? ' on' : ''));
      b.dataset.id = x.id;
      b.appendChild(qmHeadBox(x.name, 'small'));
      b.appendChild(el('span', 'lbl', x.name));
      if (x.id === activeAcc) b.appendChild(el('span', 'tick', '✓'));
      b.addEventListener('click', () => {
        menu.hidden = true;
        const used = qmUseAccount(x.id);
        if (used) toast('Using ' + used.name);
      });
      menu.appendChild(b);
    }
    const adds = el('div', 'acc-adds');
    const addMsBtn = el('button', 'btn sm', 'Add Microsoft account');
    addMsBtn.addEventListener('click', () => {
      menu.hidden = true;
      $('#addMs').click();
    });
    const addOffBtn = el('button', 'btn sm', 'Add offline account');
    addOffBtn.addEventListener('click', () => {
      menu.hidden = true;
      $('#addOffline').click();
    });
    adds.append(addMsBtn, addOffBtn);
    menu.appendChild(adds);
    menu.appendChild(el('hr'));
    menu.appendChild(item('☺', 'Friends', openFriendsWindow, requests > 0 ? requests : 0));
    menu.appendChild(item('✦', 'Cosmetics', () => qmCosmetics()));
    menu.appendChild(item('☻', 'Skins and capes', () => go('skins')));
    menu.appendChild(
      item('★', 'Achievements', () => {
        go('news');
        setTimeout(() => {
          // The News page's achievements tab; where the pages have none yet, the Stats tab that
          // lists the achievements.
          const tab = $('#page-news [data-tab="achievements"]') || $('#page-news [data-tab="stats"]');
          if (tab) tab.click();
        }, 90);
      }),
    );
    menu.appendChild(item('⚇', 'Accounts and the Quillmora network', () => go('accounts')));
    menu.appendChild(item('⚙', 'Settings', () => go('settings')));
  }

  const toggle = () => {
    if (menu.hidden) buildMenu();
    menu.hidden = !menu.hidden;
  };
  chip.addEventListener('click', toggle);
  chip.addEventListener('keydown', (e) => {
    if (e.key === 'Enter' || e.key === ' ') {
      e.preventDefault();
      toggle();
    }
  });
  document.addEventListener('mousedown', (e) => {
    if (!menu.hidden && !menu.contains(e.target) && !chip.contains(e.target)) menu.hidden = true;
  });
  document.addEventListener('keydown', (e) => {
    if (e.key === 'Escape') menu.hidden = true;
  });
});
