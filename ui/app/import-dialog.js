// The frame of the import dialog: its open button and Cancel. What a pasted code does is up to
// the blocks that handle each kind of code.
$('#importCode').addEventListener('click', () => {
  $('#importText').value = '';
  $('#importErr').textContent = '';
  // The dialog focus handling puts the focus into the text field (and back on this button later).
  $('#importModal').hidden = false;
});
$('#importCancel').addEventListener('click', () => {
  $('#importModal').hidden = true;
});
$('#importModal').addEventListener('click', (e) => {
  if (e.target === $('#importModal')) $('#importModal').hidden = true;
});

// Share codes: "QM1." + Base64 of the UTF-8 JSON {n, v, l, r, m}. A code comes from someone
// else, so every field is checked before it becomes a record: the loader from a fixed list, the
// version and the project slugs from narrow character sets (a slug of dots only would change the
// request path it is put into), the memory held to 2..16 GB, the name cut and made unique. The
// record gets no Java path, arguments or commands from the code.
const QM_SHARE_LOADERS = ['Vanilla', 'Fabric', 'Quilt', 'Forge', 'NeoForge'];

function qmReadShareCode(raw) {
  const text = String(raw || '').trim();
  if (!text.startsWith('QM1.')) return null;
  let doc;
  try {
    const bin = atob(text.slice(4));
    const bytes = Uint8Array.from(bin, (c) => c.charCodeAt(0));
    doc = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
  } catch (e) {
    return null;
  }
  if (!doc || typeof doc !== 'object' || Array.isArray(doc)) return null;
  if (!QM_SHARE_LOADERS.includes(doc.l)) return null;
  if (typeof doc.v !== 'string' || !/^[A-Za-z0-9.+_-]{1,24}$/.test(doc.v)) return null;
  if (!Array.isArray(doc.m) || doc.m.length > 150) return null;
  for (const s of doc.m) if (typeof s !== 'string' || !/^[A-Za-z0-9_.-]{1,64}$/.test(s) || /^\.+$/.test(s)) return null;
  return doc;
}

function qmShareRecord(doc) {
  // The rule of every name from outside (control, line-end and direction characters dropped, 32
  // characters); surrounding blanks go first. What is left is shown as text.
  const given = typeof doc.n === 'string' ? qmCleanName(doc.n, 32) : '';
  const r = Number(doc.r);
  const ram = Math.min(16, Math.max(2, Number.isFinite(r) && r > 0 ? r : 4));
  return { id: uid(), name: qmImportedName(given, 'Imported', false), version: doc.v, loader: doc.l, ram, args: '', fav: false,
    hue: HUES[Math.floor(Math.random() * HUES.length)], mods: [], pending: [...doc.m], last: null, playtime: 0,
    created: Date.now() };
}

$('#importGo').addEventListener('click', () => {
  const doc = qmReadShareCode($('#importText').value);
  if (!doc) {
    $('#importErr').textContent = 'That is not a valid Quillmora share code';
    return;
  }
  const rec = qmShareRecord(doc);
  instances.push(rec);
  selectedId = rec.id;
  persist();
  render();
  $('#importModal').hidden = true;
  qmToastStored('Imported ' + rec.name + ' - mods install when you press Play');
  go('instances');
});
