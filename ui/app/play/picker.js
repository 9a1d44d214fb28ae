// The Play page's instance picker: the select box in the launch bar opens a searchable list of
// the instances; Ctrl+K (the quick instance switcher) opens the Play page and the picker.

// The select box (instance icon, "Instance", name, loader and version) built around the play
// block's icon and name, and the picker layer with its search field and list.
function qmPickerParts() {
  let box = $('#instBox');
  if (box) return box;
  const main = $('#playInst .pi-main');
  const icon = $('#piIcon');
  const name = $('#piName');
  if (!main || !icon || !name) return null;
  box = el('div', 'inst-select');
  box.id = 'instBox';
  box.tabIndex = 0;
  box.setAttribute('role', 'button');
  box.setAttribute('aria-haspopup', 'listbox');
  box.title = 'Choose an instance (Ctrl+K)';
  main.insertBefore(box, main.firstChild);
  const text = el('div', 'is-text');
  text.append(el('small', 'is-label', 'Instance'), name, $('#piMeta'));
  box.append(icon, text, el('span', 'is-caret', '▾'));
  box.addEventListener('click', () => ($('#instPicker').hidden ? openPicker() : closePicker()));
  box.addEventListener('keydown', (e) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    e.preventDefault();
    openPicker();
  });

  const pick = el('div', 'inst-picker');
  pick.id = 'instPicker';
  pick.hidden = true;
  const q = el('input');
  q.type = 'search';
  q.id = 'pickQ';
  q.placeholder = 'Search instances...';
  q.autocomplete = 'off';
  const list = el('div', 'ip-list');
  list.id = 'pickList';
  list.setAttribute('role', 'listbox');
  const add = el('button', 'btn small ip-new', '+ New instance');
  add.id = 'pickNew';
  pick.append(q, list, add);
  document.body.appendChild(pick);
  q.addEventListener('input', renderPicker);
  q.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      const first = $('.ip-row', list);
      if (first) choose(first.dataset.id);
    } else if (e.key === 'Escape') closePicker();
  });
  // A row is taken on the primary button's press, so the list cannot move away under the
  // release; click covers the keyboard.
  list.addEventListener('mousedown', (e) => {
    const row = e.button === 0 && e.target.closest('.ip-row');
    if (!row) return;
    e.preventDefault();
    choose(row.dataset.id);
  });
  list.addEventListener('click', (e) => {
    const row = e.target.closest('.ip-row');
    if (row) choose(row.dataset.id);
  });
  add.addEventListener('click', () => {
    closePicker();
    openInstModal();
  });
  document.addEventListener('mousedown', (e) => {
    if (pick.hidden || pick.contains(e.target) || box.contains(e.target)) return;
    closePicker();
  });
  return box;
}

function renderPicker() {
  const list = $('#pickList');
  if (!list) return;
  const q = $('#pickQ').value.trim().toLowerCase();
  const shown = ranked(instances).filter((r) => (!r.archived || S.showArchived) && String(r.name).toLowerCase().includes(q));
  list.replaceChildren();
  if (!shown.length) list.appendChild(el('div', 'ip-empty muted', 'No matches'));
  for (const r of shown) {
    const row = el('div', 'ip-row' + (r.id === selectedId ? ' on' : ''));
    row.dataset.id = r.id;
    row.setAttribute('role', 'option');
    row.tabIndex = -1;
    row.appendChild(qmIcon(r));
    const mid = el('div', 'grow');
    mid.appendChild(el('b', '', (r.fav ? '★ ' : '') + r.name));
    mid.appendChild(el('div', 'muted small', meta(r) + ' · ' + ago(r.last)));
    row.appendChild(mid);
    row.appendChild(el('span', 'ip-tick', r.id === selectedId ? '✓' : ''));
    list.appendChild(row);
  }
}

function openPicker() {
  const box = qmPickerParts();
  if (!box) return;
  const pick = $('#instPicker');
  $('#pickQ').value = '';
  renderPicker();
  // Open where the list fits: downwards unless there is little room below and more above.
  // The room above ends at the title bar and the offline banner (44 px of bar at the default size).
  const r = box.getBoundingClientRect();
  const bar = Math.max(44, qmTopBarsBottom());
  const below = window.innerHeight - r.bottom - 60;
  const above = r.top - bar - 40;
  const up = below < 330 && above > below;
  // The list takes what room there is, from 280 px down to two rows: a list longer than the room
  // would put the search field or "+ New instance" under the title bar or below the window.
  const room = (up ? above : below) - 104;
  const h = room >= 120 ? Math.min(280, room) : Math.max(48, room);
  $('#pickList').style.maxHeight = h + 'px';
  pick.style.left = r.left + 'px';
  pick.style.width = Math.max(300, r.width) + 'px';
  pick.style.top = up ? '' : r.bottom + 6 + 'px';
  pick.style.bottom = up ? window.innerHeight - r.top + 6 + 'px' : '';
  pick.classList.toggle('up', up);
  pick.hidden = false;
  box.classList.add('open');
  $('#pickQ').focus();
}

function closePicker() {
  const pick = $('#instPicker');
  if (!pick || pick.hidden) return;
  pick.hidden = true;
  const box = $('#instBox');
  if (box) box.classList.remove('open');
}

function choose(id) {
  if (!byId(id)) return;
  selectedId = id;
  closePicker();
  render();
}

render = (function (inner) {
  return function () {
    const r = inner.apply(this, arguments);
    qmPickerParts();
    const pick = $('#instPicker');
    if (pick && !pick.hidden) renderPicker();
    return r;
  };
})(render);

// Ctrl+K: the Play page and its picker.
document.addEventListener('keydown', (e) => {
  if (!e.ctrlKey || e.altKey || e.key.toLowerCase() !== 'k' || qmShortcutOff('switcher')) return;
  e.preventDefault();
  go('play');
  openPicker();
});
