// The "Official instances" row of the Launcher card and the instance entries of the palette.
qmSafe('official instances', () => {
  const card = $('#cardLauncher');
  const anchor = $('#resetBtn') && $('#resetBtn').closest('.row');
  if (!card) return;
  const row = qmRowLine('Official instances', 'Adds back the built-in instances you deleted');
  const btn = el('button', 'btn', 'Restore');
  btn.id = 'restoreOfficialBtn';
  btn.addEventListener('click', () => restoreOfficial());
  row.appendChild(btn);
  card.insertBefore(row, anchor);
});

// The pages and settings categories the palette opens by name.
const QM_PAL_OPEN_PAGES = [
  ['play', 'Play'], ['instances', 'Instances'], ['mods', 'Mods'], ['skins', 'Skins'], ['shots', 'Screenshots'],
  ['news', 'News'], ['wiki', 'Wiki'], ['servers', 'Servers'], ['tools', 'Tools'],
];
const QM_PAL_SETTING_CATS = [
  ['appearance', 'Appearance'], ['mouse', 'Mouse'], ['game', 'Game'], ['accounts', 'Accounts'], ['launcher', 'Launcher and data'],
];

qmSafe('instance palette', () => {
  const prev = __palExtra;
  __palExtra = () => {
    const out = prev();
    const cur = current();
    const live = instances.filter((r) => !r.archived);
    if (cur) {
      const n = cur.name;
      out.push(
        { label: 'Rename ' + n, hint: 'F2', run: () => qmRename(cur) },
        { label: 'Duplicate ' + n, hint: 'instance', run: () => duplicate(cur) },
        { label: (cur.fav ? 'Remove favorite: ' : 'Add favorite: ') + n, hint: 'instance', run: () => {
          cur.fav = !cur.fav;
          render();
        } },
        { label: 'Reset the play time of ' + n, hint: 'stats', run: async () => {
          if (!(await confirmBox({ title: 'Reset play time?', text: 'The play time counter of ' + n + ' goes back to zero.', ok: 'Reset' }))) return;
          cur.playtime = 0;
          render();
          qmToastStored('Play time reset');
        } },
        { label: 'Tags, color and Java preset: ' + n, hint: 'instance', run: () => qmOpenExtras(cur) },
        { label: (cur.archived ? 'Unarchive ' : 'Archive ') + n, hint: 'instance', run: () => {
          cur.archived = !cur.archived;
          render();
          qmToastStored(cur.archived ? 'Archived (Settings > Show archived instances)' : 'Unarchived');
        } },
        { label: 'Find duplicate mods in ' + n, hint: 'mods', run: () => qmDupes(cur) },
        ...instances.filter((r) => r !== cur).slice(0, 10)
          .map((o) => ({ label: 'Compare mods: ' + n + ' vs ' + o.name, hint: 'compare', run: () => qmCompareMods(cur, o) })),
        { label: 'Copy mod list of ' + n, hint: 'clipboard', run: async () => {
          const mods = Array.isArray(cur.mods) ? cur.mods : [];
          const lines = [n + ' - ' + cur.version + ' ' + cur.loader,
            ...(mods.length ? mods.map((m) => (m.title || m.slug) + ' (' + (m.version || '?') + ')' + (m.disabled ? ' [disabled]' : '')) : ['No mods'])];
          await qmCopy(lines.join('\n'), 'Mod list copied');
        } },
      );
    }
    if (live.length >= 2) {
      const step = (d) => () => {
        const list = ranked(live);
        const at = list.findIndex((r) => r.id === selectedId);
        const r = list[(at + d + list.length) % list.length];
        selectedId = r.id;
        render();
        toast('Selected ' + r.name);
      };
      out.push({ label: 'Select the next instance', hint: 'switch', run: step(1) },
        { label: 'Select the previous instance', hint: 'switch', run: step(-1) });
    }
    if (live.length) {
      out.push({ label: 'Play a random instance', hint: 'fun', run: () => qmStart(live[Math.floor(Math.random() * live.length)]) });
    }
    out.push(
      { label: 'Select several instances (bulk actions)', hint: 'instances', run: () => {
        go('instances');
        if (!qmSelMode) qmSetSelMode(true);
      } },
      { label: 'Compare two instances', hint: 'instances', run: () => {
        go('instances');
        toast('Press Select, pick two instances, then Compare 2');
      } },
      { label: 'New instance from a template', hint: 'instances', run: qmTemplates },
    );
    for (const [key, name] of QM_PAL_OPEN_PAGES) out.push({ label: 'Open ' + name + ' page', hint: 'page', run: () => go(key) });
    for (const [cat, name] of QM_PAL_SETTING_CATS) {
      out.push({ label: 'Settings: ' + name, hint: 'settings', run: () => {
        go('settings');
        const b = $(`#setCats .scat[data-cat="${cat}"]`);
        if (b) b.click();
      } });
    }
    const zoomBy = (d) => () => {
      S.zoom = Math.min(200, Math.max(75, (Number(S.zoom) || 125) + d));
      applySettings();
    };
    out.push(
      { label: 'Show the keyboard shortcuts', hint: '?', run: () => qmOpenKeys() },
      { label: 'Scroll the page to the top', hint: 'page', run: () => {
        const c = $('#content');
        if (c) c.scrollTo({ top: 0, behavior: 'smooth' });
      } },
      { label: 'Interface bigger', hint: 'Ctrl +', run: zoomBy(5) },
      { label: 'Interface smaller', hint: 'Ctrl -', run: zoomBy(-5) },
    );
    return out;
  };
});
