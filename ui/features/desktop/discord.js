// Discord activity: while a game started here runs, the player's Discord profile shows the
// instance, the version or server and a timer. The settings card, the set-up guide and the test.
qmSafe('discord', () => {
  // The application registered for Quillmora (a setting of the build).
  const DEFAULT_ID = '1318204637201928212';
  const ID = /^[0-9]{15,21}$/;
  let presence = null;
  let warned = false;

  qmCard('Discord activity', 'launcher', [
    ['t', 'discordRpc', 'Show what I play in Discord', 'Your Discord profile then shows the instance, the version and a timer', true],
    ['x', 'discordId', 'Discord Application ID', 'Leave empty to use the one that comes with Quillmora, or paste your own from the Discord developer page', '', 'Application ID (optional)'],
    ['t', 'discordName', 'Show the instance name', 'When off, it reads "Playing Minecraft"', true],
    ['t', 'discordServer', 'Show the server address', 'When you join a server from Quillmora, its address is shown', true],
    ['x', 'discordImage', 'Picture name', 'The name of the big picture you uploaded to your Discord application (Rich Presence > Art Assets). Default: logo', 'logo'],
    ['b', 'discordHow', 'How to set up', 'Step by step, takes about a minute', 'Show steps', () => howTo()],
    ['b', 'discordTest', 'Test it now', 'Shows a test activity for 15 seconds (Discord must be open)', 'Test', () => testIt()],
  ]);

  const idInUse = () => String(S.discordId || '').trim() || DEFAULT_ID;
  const ready = () => S.discordRpc !== false && ID.test(idInUse());
  const image = () => String(S.discordImage || '').trim() || 'logo';
  const mcOf = (r) => (r.loader === 'Vanilla' ? String(r.version ?? '') : String(r.loader ?? '') + ' ' + String(r.version ?? ''));

  // The last activity sent: a clear goes after it, so it is never overtaken by it.
  let sending = Promise.resolve();
  function push() {
    sending = sending.then(send, send);
    return sending;
  }
  async function send() {
    if (!presence || !ready()) return;
    const r = presence.inst;
    const mc = mcOf(r);
    const details = S.discordName === false ? 'Playing Minecraft' : 'Playing ' + String(r.name ?? '');
    const state = presence.join ? (S.discordServer !== false ? 'on ' + presence.join : 'Multiplayer') : mc;
    try {
      await invoke('discord_set', {
        clientId: idInUse(), details, state, start: Math.floor(presence.start / 1000), largeImage: image(),
        largeText: 'Quillmora ' + (QM_VERSION || '') + ' - ' + mc,
      });
      warned = false;
    } catch (e) {
      if (warned) return;
      warned = true;
      uiLog('discord: ' + errText(e));
      toast('Discord activity: ' + errText(e));
    }
  }
  // Resolves once Discord answered (or failed to).
  function clear() {
    presence = null;
    if (!ID.test(idInUse())) return Promise.resolve();
    sending = sending.then(() => invoke('discord_clear', { clientId: idInUse() })).catch(() => {});
    return sending;
  }

  const innerStart = startGame;
  startGame = async function (inst, join = null) {
    const out = await innerStart.apply(this, arguments);
    if (inst && running.has(inst.id)) {
      const at = typeof startedAt !== 'undefined' && startedAt.has(inst.id) ? startedAt.get(inst.id) : Date.now();
      presence = { inst, join: join || null, start: at };
      push();
    }
    return out;
  };
  const innerExit = onGameExit;
  onGameExit = function (ev) {
    if (!(presence && ev && ev.instanceId === presence.inst.id)) return innerExit.apply(this, arguments);
    const cleared = clear();
    // A shortcut start ends the program after the game: the activity is cleared before that, or
    // it would stay on the player's profile.
    if (splashMode) return cleared.then(() => innerExit.call(this, ev));
    return innerExit.apply(this, arguments);
  };
  setInterval(() => {
    if (presence && running.has(presence.inst.id)) push();
  }, 45000);

  async function testIt() {
    if (!ID.test(idInUse())) {
      sheet('Discord test', el('p', '', 'Paste your Discord Application ID first (see "How to set up").'));
      return;
    }
    const body = el('div');
    try {
      const reply = await invoke('discord_set', {
        clientId: idInUse(), details: 'Testing Quillmora', state: 'Discord activity works',
        start: Math.floor(Date.now() / 1000), largeImage: image(), largeText: 'Quillmora',
      });
      body.appendChild(el('p', '', 'Quillmora sent the test activity. ' + String(reply ?? '') + '.'));
      body.appendChild(el('p', 'muted', 'The activity stays on your profile for 15 seconds. If you do not see it: in Discord\'s Activity Privacy settings, turn on sharing your detected activities and showing your current activity as a status message, and make sure your status is not Invisible. Look at your own profile card or your name in a server member list.'));
      setTimeout(() => {
        if (!presence && ID.test(idInUse())) invoke('discord_clear', { clientId: idInUse() }).catch(() => {});
      }, 15000);
    } catch (e) {
      body.appendChild(el('p', 'err', 'The test failed: ' + errText(e)));
    }
    sheet('Discord test', body);
  }

  function howTo() {
    const ol = el('ol', 'steps');
    for (const s of [
      'Open the Discord developer page and sign in.',
      'Create a new application named Quillmora. Its name is what your friends see ("Playing Quillmora").',
      'Copy its Application ID (a number with about 18 digits).',
      'Optional: under Rich Presence > Art Assets, upload the Quillmora logo with the name logo.',
      'Paste the ID into Settings > Launcher > Discord, start the Discord app and play.',
    ]) ol.appendChild(el('li', '', s));
    sheet('Set up Discord activity', ol, [
      { label: 'Close' },
      { label: 'Open the Discord developer page', primary: true, fn: () => invoke('open_url', { url: 'https://discord.com/developers/applications' }) },
    ]);
  }

  const prevPal = __palExtra;
  __palExtra = () => [
    ...prevPal(),
    { label: 'Discord activity: how to set up', hint: 'discord', run: howTo },
    { label: 'Discord activity: test', hint: 'discord', run: testIt },
    {
      label: (S.discordRpc === false ? 'Turn on' : 'Turn off') + ' Discord activity',
      hint: 'discord',
      run: () => {
        const showing = !!presence;
        S.discordRpc = S.discordRpc === false;
        applySettings();
        if (S.discordRpc) return toast('Discord activity turned on: it shows while a game started here runs');
        clear();
        // Nothing changes in Discord when nothing was shown: say so, rather than seem to do nothing.
        toast(showing ? 'Discord activity turned off'
          : 'Discord activity turned off (nothing was showing: it shows only while a game started here runs)');
      },
    },
  ];
});
