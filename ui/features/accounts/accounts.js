// Accounts: the list in page storage (never with tokens), the tokens in the backend's protected
// per-user store, the active account, the add dialogs, authFor, and the Accounts page.
let accounts = [];
let activeAcc = '';
let msAttempt = null; // the last Microsoft sign-in attempt: {cancelled, done}
let msLastCode = null; // the last DeviceCode, for "Copy code"
// Settles once the tokens are read from the protected store; every later write queues behind it.
// A write settles with null when the tokens were saved, else with the failure's text.
let qmTokensReady = Promise.resolve();
// Whether the protected store was read. Until it is, every save reads it first, so a store that
// could not be read at start is never written over with the accounts' tokens missing.
let qmTokensRead = false;
// Whether the first read of the protected store has settled (read or failed).
let qmTokensLooked = false;
// The accounts whose refreshed sign-in could not be saved and the player was told so.
const qmUnsavedTold = new Set();

// The longest single timer wait (browsers fire a longer one at once).
const QM_LONGEST_WAIT_MS = 2 ** 31 - 1;
const QM_MS_LOGIN_PAGE = (QM && QM.endpoints && QM.endpoints.msDeviceLogin) || 'https://www.microsoft.com/link';

// The pages' id generator when it is there and answers at once, else 8 random base-36 characters.
function qmNewId() {
  const id = uid();
  if (typeof id === 'string' && /^[a-z0-9]{1,8}$/.test(id)) return id;
  return qmRandomId(8);
}

function account() {
  return accounts.find((a) => a.id === activeAcc) || accounts[0];
}

// An entry as page storage keeps it: the tokens stay out. Its expiry is that of the tokens the
// protected store holds (`keptExpires`), never that of newer tokens not saved yet: after a failed
// save the stored entry stays due for a refresh instead of trusting a token the store lacks.
function qmPublicAccount(a) {
  const o = { id: a.id, type: a.type, name: a.name };
  if (a.type === 'microsoft') {
    o.uuid = a.uuid || '';
    o.expires = Number(a.keptExpires) || 0;
  }
  return o;
}

// Reads the protected store into the Microsoft entries that hold no tokens yet (an entry signed
// in or refreshed meanwhile keeps its newer ones).
function qmReadTokens() {
  return Promise.resolve(invoke('load_account_tokens')).then((t) => {
    for (const a of accounts) {
      const k = t && a.type === 'microsoft' && !a.access && !a.refresh ? t[a.id] : null;
      if (k) {
        a.access = k.access;
        a.refresh = k.refresh;
      }
    }
    qmTokensRead = true;
    return t;
  });
}

function saveAcc() {
  store.set('qm.accounts', accounts.map(qmPublicAccount));
  store.set('qm.account', activeAcc);
  // Built after the load settles, so a save at start never writes an empty store over the tokens.
  let sent = [];
  qmTokensReady = qmTokensReady
    .then(() => (qmTokensRead ? null : qmReadTokens().catch(() => null)))
    .then(() => {
      const tokens = {};
      sent = [];
      for (const a of accounts) {
        if (a.type !== 'microsoft' || !(a.access || a.refresh)) continue;
        tokens[a.id] = { access: a.access || '', refresh: a.refresh || '' };
        sent.push({ a, access: a.access, refresh: a.refresh, expires: a.expires });
      }
      // The Microsoft accounts still listed: a damaged store kept aside never outlives them.
      const listed = accounts.filter((a) => a.type === 'microsoft').map((a) => a.id);
      return invoke('save_account_tokens', { tokens, accounts: listed });
    })
    .then(
      () => {
        // The store now holds these tokens: page storage may trust their expiry. An entry whose
        // tokens changed meanwhile waits for the save that carries them.
        let changed = false;
        for (const s of sent) {
          if (s.a.access !== s.access || s.a.refresh !== s.refresh || s.a.keptExpires === s.expires) continue;
          s.a.keptExpires = s.expires;
          changed = true;
        }
        if (changed) store.set('qm.accounts', accounts.map(qmPublicAccount));
        return null;
      },
      (e) => {
        uiLog('account tokens not saved: ' + errText(e));
        return errText(e);
      },
    );
  return qmTokensReady;
}
// An offline account's name, as the game takes one.
const QM_OFFLINE_NAME = /^[A-Za-z0-9_]{3,16}$/;

// The offline accounts a backup brings in place of the ones here (Microsoft accounts stay): the
// account in use stays when it is still listed, else the first one is used.
function qmRestoreOfflineAccounts(list) {
  const offline = [];
  for (const a of Array.isArray(list) ? list : []) {
    if (!a || typeof a !== 'object' || a.type !== 'offline' || typeof a.id !== 'string' || !/^[a-z0-9]{1,40}$/i.test(a.id)) continue;
    const name = a.name;
    if (typeof name !== 'string' || !QM_OFFLINE_NAME.test(name) || offline.some((o) => o.id === a.id) || accounts.some((o) => o.type === 'microsoft' && o.id === a.id)) continue;
    offline.push({ id: a.id, type: 'offline', name });
  }
  if (!offline.length) return false;
  accounts = accounts.filter((a) => a.type === 'microsoft').concat(offline);
  if (!accounts.some((a) => a.id === activeAcc)) activeAcc = accounts[0].id;
  saveAcc();
  syncAccount();
  renderAccounts();
  return true;
}

function syncAccount() {
  const a = account();
  if (a && a.name !== S.username) {
    S.username = a.name;
    applySettings();
  }
}

function qmAccountKind(a) {
  return a && a.type === 'microsoft' ? 'Microsoft account' : 'Offline account';
}

// What authFor says of an account that is signed out (the backend's own text for a refresh that
// has no token to use).
const QM_SIGNED_OUT = 'Your Microsoft session expired - please sign in again';

// Whether a Microsoft account's access token runs out within the ten minutes a start needs.
function qmAccessDue(a, now = Date.now() / 1000) {
  return !a.access || (Number(a.expires) || 0) < now + 600;
}

// The one rule for "signed out", on the account rows and at Play (authFor): a Microsoft account
// that has no refresh token and no access token that lasts, so it cannot play until it is signed
// in again.
function qmSignedOut(a, now = Date.now() / 1000) {
  return !!a && a.type === 'microsoft' && !a.refresh && qmAccessDue(a, now);
}

// Redraws the rows when an access token without a refresh token runs out, so the row says
// "signed out" from the moment authFor does.
let qmSignedOutTimer = 0;
function qmWatchSignOut() {
  clearTimeout(qmSignedOutTimer);
  const now = Date.now() / 1000;
  const due = accounts
    .filter((a) => a.type === 'microsoft' && !a.refresh && !qmAccessDue(a, now))
    .map((a) => (Number(a.expires) || 0) - 600);
  if (!due.length) return;
  const wait = Math.min(QM_LONGEST_WAIT_MS, Math.max(0, (Math.min(...due) - now) * 1000) + 50);
  qmSignedOutTimer = setTimeout(() => renderAccounts(), wait);
}

function renderAccounts() {
  const list = $('#accList');
  if (!list) return;
  qmWatchSignOut();
  list.innerHTML = accounts
    .map((a) => {
      const on = a.id === activeAcc;
      // (once the store was looked at: before, the tokens are still on their way)
      const lost = qmTokensLooked && qmSignedOut(a);
      return (
        '<div class="acc-row' + (on ? ' on' : '') + (lost ? ' needs-sign-in' : '') + '" data-id="' + esc(a.id) + '">' +
        '<span class="acc-av">' + esc((a.name || '?').charAt(0).toUpperCase()) + '</span>' +
        '<div class="acc-txt"><b>' + esc(a.name) + '</b><small class="muted">' + qmAccountKind(a) + '</small>' +
        (lost ? '<small class="acc-warn">Signed out - sign in again to play</small>' : '') + '</div>' +
        (lost ? '<button class="btn sm primary" data-acc="signin">Sign in again</button>' : '') +
        (on ? '<span class="pill">In use</span>' : '<button class="btn sm" data-acc="use">Use</button>') +
        '<button class="btn sm danger" data-acc="remove">Remove</button></div>'
      );
    })
    .join('');
}

// Set up with the sign-in window.
let qmSignInAgain = () => {};

function qmUseAccount(id) {
  const a = accounts.find((x) => x.id === id);
  if (!a) return null;
  activeAcc = a.id;
  saveAcc();
  syncAccount();
  renderAccounts();
  return a;
}

async function qmRemoveAccount(id) {
  if (accounts.length <= 1) {
    toast('Keep at least one account');
    return;
  }
  const gone = accounts.find((a) => a.id === id);
  accounts = accounts.filter((a) => a.id !== id);
  if (!accounts.some((a) => a.id === activeAcc)) activeAcc = accounts[0].id;
  const saved = saveAcc();
  syncAccount();
  renderAccounts();
  // A Microsoft account's tokens stay in the store until a save goes through: the player hears it
  // once (the later saves that fail too say nothing more).
  const failed = await saved;
  if (failed && gone && gone.type === 'microsoft') {
    toast('Removed ' + gone.name + ', but its sign-in could not be deleted (' + failed +
      '). It is deleted once the sign-ins can be saved again');
  }
}

function addMicrosoft(r) {
  let a = accounts.find((x) => x.type === 'microsoft' && x.uuid === r.uuid);
  if (!a) {
    a = { id: qmNewId(), type: 'microsoft' };
    accounts.push(a);
  }
  a.name = r.name;
  a.uuid = r.uuid;
  a.access = r.accessToken;
  a.refresh = r.refreshToken;
  a.expires = r.expiresAt;
  activeAcc = a.id;
  saveAcc();
  syncAccount();
  renderAccounts();
  return a;
}

// The sign-in data for a launch or a profile request; a Microsoft token that runs out within
// ten minutes is refreshed first. Fails with the command's text when that refresh fails. A
// signed-out account (its tokens gone: a store that could not be saved or read) is refused with
// the text that asks for a new sign-in, as its row says.
async function authFor(entry) {
  const a = entry || account();
  if (a.type === 'microsoft') {
    await qmTokensReady;
    if (qmSignedOut(a)) throw new Error(QM_SIGNED_OUT);
    if (qmAccessDue(a)) {
      const r = await invoke('ms_refresh', { refreshToken: a.refresh || '' });
      a.name = r.name;
      a.uuid = r.uuid;
      a.access = r.accessToken;
      a.expires = r.expiresAt;
      if (r.refreshToken) a.refresh = r.refreshToken;
      const unsaved = saveAcc();
      syncAccount();
      // This run plays with the new token; the player hears once that it was not kept.
      const failed = await unsaved;
      if (failed && !qmUnsavedTold.has(a.id)) {
        qmUnsavedTold.add(a.id);
        toast('The new sign-in of ' + a.name + ' could not be saved (' + failed + '). After a restart it is refreshed again');
      } else if (!failed) {
        qmUnsavedTold.delete(a.id);
      }
    }
    return { username: a.name, uuid: a.uuid, accessToken: a.access, userType: 'msa' };
  }
  const uuid = await invoke('offline_uuid', { name: a.name });
  return { username: a.name, uuid, accessToken: null, userType: 'legacy' };
}

qmSafe('accounts', () => {
  const valid = (a) =>
    a && typeof a === 'object' && typeof a.id === 'string' && a.id && typeof a.name === 'string' &&
    (a.type === 'offline' || a.type === 'microsoft');
  const stored = store.get('qm.accounts', null);
  accounts = Array.isArray(stored) ? stored.filter(valid).map((a) => ({ ...a, keptExpires: a.expires })) : [];
  if (!accounts.length) accounts = [{ id: qmNewId(), type: 'offline', name: String(S.username || 'Steve') }];
  activeAcc = store.get('qm.account', '');
  if (!accounts.some((a) => a.id === activeAcc)) activeAcc = accounts[0].id;
  qmTokensReady = qmReadTokens()
    .then(
      (t) => {
        // The tokens of an account removed while the store could not be saved go now. (Only when
        // page storage gave its list, and not for an account another window has just added.)
        const listed = (list) => (Array.isArray(list) ? list : []).filter((a) => a && a.type === 'microsoft').map((a) => a.id);
        const known = listed(accounts).concat(listed(store.get('qm.accounts', null)));
        if (Array.isArray(stored) && t && typeof t === 'object' && Object.keys(t).some((id) => !known.includes(id))) {
          saveAcc();
        }
        return null;
      },
      (e) => {
        uiLog('account tokens not read: ' + errText(e));
        return null;
      },
    )
    .then(() => {
      // The rows now show which Microsoft accounts have no sign-in.
      qmTokensLooked = true;
      renderAccounts();
      return null;
    });

  // The Accounts page: its note and the host of the accounts card (and the network card).
  const pg = $('#page-accounts');
  pg.appendChild(
    el('p', 'muted page-note',
      'The Minecraft accounts you play with, and your place in the Quillmora network: the logo in the TAB list, teams and your page on the website.'),
  );
  const host = el('div', 'accounts-host');
  host.id = 'accountsHost';
  pg.appendChild(host);
  const card = el('div', 'card');
  card.id = 'accountsCard';
  card.dataset.cat = 'accounts';
  card.innerHTML =
    '<h3>Accounts</h3><div id="accList"></div>' +
    '<div class="row"><div><b>Add an account</b><small>Microsoft lets you join online servers. Offline is for singleplayer and offline-mode servers</small></div>' +
    '<div class="ctl"><button class="btn primary" id="addMs">+ Microsoft</button><button class="btn" id="addOffline">+ Offline</button></div></div>';
  host.appendChild(card);
  for (const c of $$('#setCards .card')) {
    const h = $('h3', c);
    if (h && h.textContent === 'Quillmora network') host.appendChild(c);
  }
  $('#accList').addEventListener('click', (e) => {
    const b = e.target.closest('[data-acc]');
    if (!b) return;
    const id = b.closest('.acc-row').dataset.id;
    if (b.dataset.acc === 'use') qmUseAccount(id);
    else if (b.dataset.acc === 'signin') qmSignInAgain(id);
    else qmRemoveAccount(id);
  });
  // The settings search runs again over a redrawn list.
  const prevRender = renderAccounts;
  renderAccounts = function () {
    prevRender();
    const s = $('#setSearch');
    if (s && s.value.trim()) filterSettings();
  };

  // "Add offline account".
  const off = el('div', 'modal');
  off.id = 'acctModal';
  off.hidden = true;
  off.innerHTML =
    '<div class="box"><h3>Add offline account</h3>' +
    '<label class="field"><span>In-game name</span><input id="acctName" maxlength="16" autocomplete="off" spellcheck="false"></label>' +
    '<p class="err" id="acctErr"></p>' +
    '<div class="actions"><button class="btn" id="acctCancel">Cancel</button><button class="btn primary" id="acctSave">Save</button></div></div>';
  document.body.appendChild(off);
  const saveOffline = () => {
    const name = $('#acctName').value.trim();
    const err = $('#acctErr');
    if (!QM_OFFLINE_NAME.test(name)) {
      err.textContent = '3-16 letters, numbers or underscores';
      return;
    }
    if (accounts.some((a) => a.type === 'offline' && a.name.toLowerCase() === name.toLowerCase())) {
      err.textContent = 'You already have this account';
      return;
    }
    const a = { id: qmNewId(), type: 'offline', name };
    accounts.push(a);
    activeAcc = a.id;
    saveAcc();
    off.hidden = true;
    syncAccount();
    renderAccounts();
    qmToastStored('Added ' + name);
  };
  $('#addOffline').addEventListener('click', () => {
    $('#acctName').value = '';
    $('#acctErr').textContent = '';
    off.hidden = false;
    $('#acctName').focus();
  });
  $('#acctSave').addEventListener('click', saveOffline);
  $('#acctCancel').addEventListener('click', () => (off.hidden = true));
  off.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      saveOffline();
    }
  });
  off.addEventListener('mousedown', (e) => {
    if (e.target === off) off.hidden = true;
  });

  // "Sign in with Microsoft": device code, link, polling, cancel.
  const ms = el('div', 'modal');
  ms.id = 'msModal';
  ms.hidden = true;
  ms.innerHTML =
    '<div class="box ms-box"><h3>Sign in with Microsoft</h3>' +
    '<ol class="ms-steps"><li>Open <b id="msLink"></b> in your browser</li><li>Enter this code and finish signing in</li></ol>' +
    '<div class="ms-code" id="msCode">...</div>' +
    '<div class="ms-btns"><button class="btn" id="msCopy">Copy code</button><button class="btn primary" id="msOpen">Open sign-in page</button></div>' +
    '<p class="muted ms-status" id="msStatus"></p>' +
    '<div class="actions"><button class="btn" id="msCancel">Cancel</button></div></div>';
  document.body.appendChild(ms);
  $('#msLink').textContent = QM_MS_LOGIN_PAGE;
  const status = (t) => ($('#msStatus').textContent = t);
  async function signIn() {
    const at = { cancelled: false, done: false };
    msAttempt = at;
    msLastCode = null;
    $('#msCode').textContent = '...';
    status('Contacting Microsoft...');
    ms.hidden = false;
    try {
      const dc = await invoke('ms_login_start');
      if (at.cancelled) return;
      msLastCode = dc;
      $('#msCode').textContent = dc.userCode;
      status('Waiting for you to sign in...');
      const deadline = Date.now() + Number(dc.expiresIn) * 1000;
      // Each "slow down" from Microsoft makes every later wait of this sign-in 5 s longer.
      let wait = Math.max(3, Number(dc.interval) || 0);
      while (!at.cancelled && Date.now() < deadline) {
        // No wait outlasts the code: a pace longer than the time left ends at the deadline (and
        // stays far below the timer's limit, past which a wait would end at once).
        await sleep(Math.min(wait * 1000, deadline - Date.now(), QM_LONGEST_WAIT_MS));
        if (at.cancelled) return;
        if (Date.now() >= deadline) break;
        // A poll under way when Cancel is pressed still completes a successful sign-in.
        const r = await invoke('ms_login_poll', { deviceCode: dc.deviceCode });
        if (r && r.slowDown === true) {
          wait += 5;
        } else if (r) {
          at.done = true;
          addMicrosoft(r);
          const unsaved = await qmTokensReady;
          if (unsaved) {
            // Signed in for this run only: the player is told where they signed in.
            const text = 'Signed in as ' + r.name + ', but the sign-in could not be saved (' + unsaved +
              '). After a restart you will need to sign in again';
            if (msAttempt === at && !ms.hidden) status(text);
            else toast(text);
            return;
          }
          if (msAttempt === at) ms.hidden = true;
          toast('Signed in as ' + r.name);
          return;
        }
      }
      if (!at.cancelled) status('The code expired - close this and try again');
    } catch (e) {
      if (!at.cancelled) status(errText(e));
    }
  }
  $('#addMs').addEventListener('click', () => {
    if (!ms.hidden) return;
    signIn();
  });
  // "Sign in again" on a row: that account is used, and the sign-in replaces its tokens (the same
  // Microsoft account keeps its id).
  qmSignInAgain = (id) => {
    if (!ms.hidden) return;
    if (activeAcc !== id) qmUseAccount(id);
    signIn();
  };
  $('#msCopy').addEventListener('click', () => qmCopy((msLastCode && msLastCode.userCode) || '', 'Code copied'));
  $('#msOpen').addEventListener('click', async () => {
    try {
      await invoke('open_url', { url: QM_MS_LOGIN_PAGE });
    } catch (e) {
      toast(errText(e));
    }
  });
  $('#msCancel').addEventListener('click', () => {
    if (msAttempt) msAttempt.cancelled = true;
    ms.hidden = true;
  });

  syncAccount();
  renderAccounts();
});

// The Accounts page in the command palette.
qmSafe('accounts tab', () => {
  const prev = __palExtra;
  __palExtra = () => [...prev(), { label: 'Accounts and the Quillmora network', hint: 'accounts', run: () => go('accounts') }];
});
