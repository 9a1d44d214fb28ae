// Navigation between pages, pop-up messages, the confirmation dialog and the generic sheet.

// A page shown through here (the sidebar, the palette, a link, another page) opens at its top;
// moving about inside a page (its tabs, its own back buttons) does not come through here and keeps
// the place.
function go(name) {
  page = name;
  for (const b of $$('#sidebar .nav')) b.classList.toggle('active', b.dataset.page === name);
  for (const s of $$('#content > .page')) s.classList.toggle('active', s.id === 'page-' + name);
  const content = $('#content');
  if (content) content.scrollTo({ top: 0, left: 0, behavior: 'instant' });
  // Page hooks of the pages that exist by now.
  if (name === 'mods') refreshMods();
  if (name === 'servers') pingAllServers();
  const panel = $('#playerPanel');
  if (panel) panel.hidden = name !== 'play';
  if (name === 'detail') renderDetail();
  if (name === 'shots') renderShots();
}

// Sidebar actions (entries that do something other than show a page), filled by their owners.
// The Mods page browses either mods or modpacks ("mods" / "modpacks"); the Mods page keeps this
// up to date, the sidebar highlights the matching entry.
let modsMode = 'mods';

const qmNavActions = {
  modpacks() {
    modsMode = 'modpacks';
    go('mods');
    showModpacks();
  },
  console() {
    openConsole();
  },
};

function qmBindNav(root = document) {
  for (const b of $$('[data-page]', root)) {
    if (b.dataset.navBound) continue;
    b.dataset.navBound = '1';
    b.addEventListener('click', (e) => {
      e.preventDefault();
      go(b.dataset.page);
    });
  }
  for (const b of $$('[data-action]', root)) {
    if (b.dataset.navBound) continue;
    b.dataset.navBound = '1';
    b.addEventListener('click', (e) => {
      e.preventDefault();
      const fn = qmNavActions[b.dataset.action];
      if (fn) fn();
    });
  }
}

function toast(msg) {
  const area = $('#toasts');
  if (!area || qmIsBlocked(String(msg))) return;
  const t = el('div', 'toast', msg);
  area.appendChild(t);
  qmFitToasts();
  // (once more when the message has its final text: a translation may change its length)
  requestAnimationFrame(qmFitToasts);
  const ms = typeof S.toastMs === 'number' && S.toastMs ? S.toastMs : 3600;
  setTimeout(() => {
    t.classList.add('out');
    setTimeout(() => t.remove(), 400);
  }, ms);
}

// The bottom edge of the title bar and the offline banner, where they are drawn: pop-ups, lists
// and menus keep below it.
function qmTopBarsBottom() {
  let bottom = 0;
  for (const e of [$('#titlebar'), $('#offlineBanner')]) {
    if (e && e.getClientRects().length) bottom = Math.max(bottom, e.getBoundingClientRect().bottom);
  }
  return bottom;
}

// The pop-ups keep to the room they have: inside the window below the title bar and the banner,
// off the buttons and fields of every open dialog, and off the start screen's name, status and
// buttons. The oldest go first; when the newest alone finds no room at its corner it tries the
// other end of the window, and else waits hidden (it stays in the history) until a dialog closes.
function qmFitToasts() {
  const area = $('#toasts');
  if (!area) return;
  const shown = () => $$('.toast', area).filter((t) => !t.hidden);
  for (const t of $$('.toast', area)) t.hidden = false;
  area.classList.remove('flip');
  // (nothing to fit while the area is not drawn at all)
  if (!shown().length || !area.getClientRects().length) return;
  const rect = (e) => e.getBoundingClientRect();
  const top = qmTopBarsBottom();
  const keep = [];
  for (const m of $$('.modal:not([hidden]), .palette:not([hidden])')) {
    // (what the dialog's box has scrolled out of sight is not there to cover)
    const box = rect($('.box, .pal-box', m) || m);
    for (const e of $$('button, input, select, textarea, .actions', m)) {
      if (!e.getClientRects().length) continue;
      const r = rect(e);
      const from = Math.max(r.top, box.top);
      const to = Math.min(r.bottom, box.bottom);
      if (to > from) keep.push({ left: r.left, right: r.right, top: from, bottom: to });
    }
  }
  if (document.body.classList.contains('splash')) {
    for (const sel of ['#spName', '#spText', '#spBtns']) {
      const e = $(sel);
      if (e && e.getClientRects().length) keep.push(rect(e));
    }
  }
  const over = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  const collides = () => shown().some((t) => {
    const r = rect(t);
    return r.top < top - 0.5 || r.bottom > innerHeight + 0.5 || keep.some((k) => over(r, k));
  });
  while (collides() && shown().length > 1) shown()[0].remove();
  if (!collides()) return;
  area.classList.add('flip');
  if (collides()) {
    area.classList.remove('flip');
    for (const t of shown()) t.hidden = true;
  }
}
addEventListener('resize', () => qmFitToasts());
// A dialog, the palette, the banner or the start screen coming or going changes the room.
new MutationObserver((reports) => {
  if (reports.some((r) => r.target === document.body || (r.target.matches && r.target.matches('.modal, .palette, #offlineBanner')))) {
    qmFitToasts();
  }
}).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['hidden', 'class'] });

// The confirmation dialog answers exactly once: true for the confirming button, false for
// Cancel, the backdrop or Escape. One question at a time: a question asked while another is open
// (two start-up questions on a slow machine) waits until that one is answered, so no answer is
// lost; one whose window was hidden some other way counts as declined.
let qmConfirmOpen = null;
function confirmBox({ title, text, ok }) {
  const modal = $('#confirmModal');
  if (qmConfirmOpen && modal.hidden) qmConfirmOpen.finish(false);
  if (qmConfirmOpen) return qmConfirmOpen.answered.then(() => confirmBox({ title, text, ok }));
  $('#confirmTitle').textContent = title || '';
  $('#confirmText').textContent = text || '';
  $('#confirmOk').textContent = ok || 'OK';
  const okBtn = $('#confirmOk');
  const noBtn = $('#confirmNo');
  let resolve;
  const answered = new Promise((r) => {
    resolve = r;
  });
  const finish = (answer) => {
    okBtn.onclick = null;
    noBtn.onclick = null;
    modal.onclick = null;
    modal.qmCancel = null;
    modal.hidden = true;
    qmConfirmOpen = null;
    resolve(answer);
  };
  qmConfirmOpen = { finish, answered };
  okBtn.onclick = () => finish(true);
  noBtn.onclick = () => finish(false);
  modal.onclick = (e) => {
    if (e.target === modal) finish(false);
  };
  modal.qmCancel = () => finish(false);
  modal.hidden = false;
  return answered;
}

// The one generic window: a second call replaces the first one's title, body and buttons.
function sheet(title, body, actions) {
  return qmSheetIn('sheet', title, body, actions);
}

// The same window under an id of its own, for a dialog other blocks find by that id.
function qmSheetIn(id, title, body, actions) {
  let m = document.getElementById(id);
  if (!m) {
    m = el('div', 'modal');
    m.id = id;
    m.hidden = true;
    const box = el('div', 'box sheet-box');
    box.appendChild(el('h3', 'sheet-title'));
    box.appendChild(el('div', 'sheet-body'));
    box.appendChild(el('div', 'actions'));
    m.appendChild(box);
    m.addEventListener('click', (e) => {
      if (e.target === m) m.hidden = true;
    });
    document.body.appendChild(m);
  }
  $('.sheet-title', m).textContent = title;
  const b = $('.sheet-body', m);
  if (body instanceof Node) b.replaceChildren(body);
  else b.innerHTML = body === undefined || body === null ? '' : String(body);
  const bar = $('.actions', m);
  bar.replaceChildren();
  for (const a of actions || [{ label: 'Close', primary: true }]) {
    const btn = el('button', 'btn' + (a.primary ? ' primary' : ''), a.label);
    btn.addEventListener('click', async () => {
      let keep = false;
      try {
        if (a.fn) keep = (await a.fn()) === true;
      } catch (e) {
        toast(errText(e));
      }
      if (!keep) m.hidden = true;
    });
    bar.appendChild(btn);
  }
  m.hidden = false;
  return m;
}

// Escape closes menus and every open dialog except the Microsoft sign-in.
document.addEventListener('keydown', (e) => {
  if (e.key !== 'Escape') return;
  closePicker();
  const ctx = $('#ctx');
  if (ctx) ctx.hidden = true;
  for (const m of $$('.modal')) {
    if (m.hidden || m.id === 'msModal') continue;
    if (typeof m.qmCancel === 'function') m.qmCancel();
    else m.hidden = true;
  }
});
