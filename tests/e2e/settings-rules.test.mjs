// The settings model outside the window: stored values are checked as the settings are read,
// before any block that adds a setting's card has run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import vm from 'node:vm';

import { root } from './support.mjs';

test('settings read before their cards load are already checked', () => {
  const ctx = vm.createContext({ store: { get: () => null } });
  vm.runInContext(readFileSync(join(root, 'ui', 'app', 'settings.js'), 'utf8') + '\nthis.R = { qmBuildSettings };', ctx);
  const rows = [
    [{ toastMs: 99999, uiScale: 7, dailyLimitMins: -5, sidebarW: 'x', toastPos: 'middle' },
      { toastMs: 10000, uiScale: 80, dailyLimitMins: 0, sidebarW: '84', toastPos: 'br' }],
    [{ toastMs: '2100', uiScale: 1e9, dailyLimitMins: 1000, sidebarW: 104, toastPos: 'tl' },
      { toastMs: 2200, uiScale: 130, dailyLimitMins: 480, sidebarW: '104', toastPos: 'tl' }],
    [{ toastMs: null, uiScale: 'big', dailyLimitMins: 44, sidebarW: null, toastPos: ['br'] },
      { toastMs: 3600, uiScale: 100, dailyLimitMins: 30, sidebarW: '84', toastPos: 'br' }],
    [{}, { toastMs: 3600, uiScale: 100, dailyLimitMins: 0, sidebarW: '84', toastPos: 'br' }],
  ];
  for (const [stored, want] of rows) {
    const s = ctx.R.qmBuildSettings(stored);
    for (const [k, v] of Object.entries(want)) assert.deepEqual(s[k], v, JSON.stringify(stored) + ' ' + k);
  }
});
