// The game version list of the instance window (cached under "qm.versions", refreshed from the
// game's version manifest) and the Java detection of the Game settings card.

// The address below an allowed text-fetch prefix (service address settings).
function qmFetchBase(key, fallback) {
  const e = QM && QM.endpoints ? QM.endpoints[key] : null;
  return typeof e === 'string' && e ? e : fallback;
}

// The instance window's version choice, keeping the version shown when it is still listed.
function fillVersions() {
  const sel = $('#imVersion');
  if (!sel) return;
  const was = sel.value;
  const list = [...VERSIONS];
  if (was && !list.includes(was)) list.push(was);
  sel.replaceChildren();
  for (const v of list) {
    const o = el('option', '', v);
    o.value = v;
    sel.appendChild(o);
  }
  if (was) sel.value = was;
}

// The release ids of a version manifest, in its order, at most 150; ids that could not name a
// folder are left out.
function qmReleaseIds(manifest) {
  const list = manifest && Array.isArray(manifest.versions) ? manifest.versions : [];
  return list.filter((v) => v && v.type === 'release' && qmValidName(v.id)).map((v) => v.id).slice(0, 150);
}

async function loadVersions() {
  const cached = store.get('qm.versions', null);
  if (Array.isArray(cached) && cached.length && cached.every(qmValidName)) {
    VERSIONS = cached;
    fillVersions();
  }
  try {
    const url = qmFetchBase('fetchVersionMeta', 'https://piston-meta.mojang.com/') + 'mc/game/version_manifest_v2.json';
    const ids = qmReleaseIds(JSON.parse(await invoke('fetch_text', { url })));
    if (!ids.length) return;
    VERSIONS = ids;
    store.set('qm.versions', ids);
    fillVersions();
  } catch (e) {
    /* the cached or built-in list stays */
  }
}
loadVersions();

// "Detect" beside the Java path: the Java installs found become the field's suggestions.
async function qmDetectJava() {
  let found;
  try {
    found = await invoke('find_java');
  } catch (e) {
    return toast(errText(e));
  }
  const paths = Array.isArray(found) ? found.filter((p) => typeof p === 'string') : [];
  const list = $('#javaSuggest');
  if (list) {
    list.replaceChildren();
    for (const p of paths) {
      const o = document.createElement('option');
      o.value = p;
      list.appendChild(o);
    }
  }
  if (!paths.length) return toast('No Java found - install Java 21 first');
  if (!String(S.java || '').trim()) {
    S.java = paths[paths.length - 1];
    applySettings();
  }
  toast('Found ' + paths.length + ' Java install(s) - click the box to choose');
}

(function () {
  const input = $('#cardGame input[data-s="java"]');
  if (!input || $('#javaDetect')) return;
  const list = document.createElement('datalist');
  list.id = 'javaSuggest';
  input.setAttribute('list', 'javaSuggest');
  const wrap = el('div', 'ctl java-ctl');
  input.replaceWith(wrap);
  const btn = el('button', 'btn', 'Detect');
  btn.id = 'javaDetect';
  btn.title = 'Look for installed Java versions';
  btn.addEventListener('click', qmDetectJava);
  wrap.append(input, list, btn);
})();
