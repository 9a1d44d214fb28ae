// The temporary home of the browser tests holds every folder a program finds of a profile, also
// when whoever runs the tests has named folders of their own: a child started with the test's
// environment sees only the home.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { relative } from 'node:path';

import { tempHome } from './support.mjs';

test('a child started with the home finds no folder of the runner', () => {
  const runner = { ...process.env, HOME: '/runner', XDG_CONFIG_HOME: '/runner/.config', XDG_DATA_HOME: '/runner/.local/share',
    XDG_CACHE_HOME: '/runner/.cache', XDG_STATE_HOME: '/runner/.local/state', XDG_DESKTOP_DIR: '/runner/Desktop' };
  const home = tempHome();
  try {
    const env = { ...runner, ...home.env };
    for (const name of ['APPDATA', 'LOCALAPPDATA', 'USERPROFILE', 'TEMP', 'HOME', 'XDG_CONFIG_HOME', 'XDG_DATA_HOME',
      'XDG_CACHE_HOME', 'XDG_STATE_HOME', 'XDG_DESKTOP_DIR']) {
      const rel = relative(home.dir, env[name]);
      assert.ok(!rel.startsWith('..') && !rel.startsWith('/'), name + ' is ' + env[name]);
    }
  } finally {
    home.remove();
  }
});
