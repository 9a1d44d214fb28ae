// Mods and Modpacks are two sidebar entries for one page: the one that matches what the Mods page
// browses is highlighted. The Mods page calls qmRepaintNav after switching its type or tabs.
qmSafe('sidebar highlight', () => {
  function qmRepaintNav() {
    if (page !== 'mods') return;
    const packs = modsMode === 'modpacks';
    const mods = $('#sidebar .nav[data-page="mods"]');
    const modpacks = $('#sidebar .nav[data-action="modpacks"]');
    if (mods) mods.classList.toggle('active', !packs);
    if (modpacks) modpacks.classList.toggle('active', packs);
  }
  window.qmRepaintNav = () => setTimeout(qmRepaintNav, 0);

  const inner = go;
  go = function (name) {
    inner(name);
    qmRepaintNav();
  };

  // A click on Mods first turns the page back from modpacks to mods (category cleared).
  const mods = $('#sidebar .nav[data-page="mods"]');
  if (mods) {
    mods.addEventListener(
      'click',
      () => {
        if (modsMode === 'modpacks') {
          modsMode = 'mods';
          showMods();
        }
      },
      true,
    );
  }
  const packs = $('#sidebar .nav[data-action="modpacks"]');
  if (packs) packs.addEventListener('click', () => qmRepaintNav());
});
