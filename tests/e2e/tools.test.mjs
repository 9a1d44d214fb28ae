// What's new, the daily tip, the guide, achievements and their rewards, the Tools page and its
// tools, the diagnostics (self-test, bug report, error report) and owner mode, in a real browser
// against the test host, as a new player meets them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { cpus, totalmem } from 'node:os';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';
import { KEEP, collect, looksEnglish } from './i18n-coverage.mjs';
import { png, prepareInstance } from './instance-fixture.mjs';
import { buildDir } from './support.mjs';

const shots = join(buildDir, 'screenshots');
const ID = 'tool0001';
// Tokens of the kinds a game log can hold.
const JWT = 'eyJhbGciOiJIUzI1NiJ9.eyJ4dWlkIjoiMjUzNTQ2MDAwMDAwMDAwMCIsInN1YiI6ImFiYyJ9.c2lnbmF0dXJlLXBhcnQtb2YtdGhlLXRva2Vu';
const OPAQUE = 'EwBwA8l6BAAUkj1oO3kP9m2Xq7ZrT5nY8cVbL4wHd6FgJ0sQeRt3uIyOpAzSxDcVfGbHnJmK1L2M3N4O5P6Q7R8S9T0U1V2W3X4Y5Z6a7b8c9';
const BEARER = 'Zm9vYmFyYmF6cXV4MTIzNDU2Nzg5MA';
// The token shapes the backend's masker is tested with: the page masks through it.
const SHAPES = JSON.parse(readFileSync(new URL('../support/token_shapes.json', import.meta.url), 'utf8')).rows;

function clientJar(home) {
  const dir = join(home.data, 'shared', 'versions', '1.21.4');
  const src = join(home.dir, 'jar');
  for (const [kind, names] of [['item', ['diamond', 'diamond_sword', 'stick']], ['block', ['stone', 'diamond_block']]]) {
    const d = join(src, 'assets', 'minecraft', 'textures', kind);
    mkdirSync(d, { recursive: true });
    for (const n of names) writeFileSync(join(d, n + '.png'), png(16, 16, [60, 200, 220]));
  }
  mkdirSync(dir, { recursive: true });
  execFileSync('zip', ['-qr', join(dir, '1.21.4.jar'), 'assets'], { cwd: src });
}

function prepare(home) {
  const ep = JSON.parse(readFileSync(home.env.QM_ENDPOINTS, 'utf8'));
  ep.wikiApi = 'http://127.0.0.1:9/api.php';
  writeFileSync(home.env.QM_ENDPOINTS, JSON.stringify(ep));
  clientJar(home);
}

// The newest crash report's lines: the shared table's rows first, then the tokens the bug report
// must not copy, which so lie within the last 80 lines it takes.
const CRASH_LINES = [
  '---- Minecraft Crash Report ----',
  ...SHAPES.map(([text]) => text),
  'Description: Unexpected error',
  'java.lang.IllegalStateException: session token:' + JWT + ':0123456789abcdef0123456789abcdef',
  'Command line: java -Xmx4G net.minecraft.client.main.Main --username Steve --accessToken ' + OPAQUE + ' --userType msa',
  'Authorization: Bearer ' + BEARER,
  '{"accessToken":"' + OPAQUE.slice(0, 40) + '","name":"Steve"}',
  'refresh_token=' + OPAQUE.slice(10, 60) + '&x=1',
  'Library hash 2d3f7a9be0c4a5f68de8a0e8b2c1f0a9d8e7c6b5 of /home/steve/.minecraft/libraries/a.jar',
  'the last line of the crash',
];
// The rows of the shared table that lie wholly within the last 80 lines of the crash report.
const SHAPES_SHOWN = (() => {
  const total = CRASH_LINES.join('\r\n').split(/\r?\n/).length;
  let line = 1;
  return SHAPES.filter(([text]) => {
    const start = line;
    line += text.split(/\r?\n/).length;
    return start >= total - 80;
  });
})();

// The instance folder with its logs; made only once its record is about to be added, so that no
// question about a folder without a record comes up on the way.
function prepareFolder(home) {
  const dir = prepareInstance(home.data, ID);
  // The newest crash report carries the tokens the bug report must not copy.
  writeFileSync(join(dir, 'crash-reports', 'crash-2026-01-03_10.00.00-client.txt'), CRASH_LINES.join('\r\n'));
}

test('tools, diagnostics, what\'s new and achievements', { timeout: 300_000 }, async (t) => {
  const app = await openApp({ prepare, welcome: true });
  const { page } = app;
  mkdirSync(shots, { recursive: true });
  // The copy that the last action made (copies go through the backend first, so they land a
  // moment after the click); taken, so that the next read waits for the next copy.
  const copied = () => until(() => page.evaluate(() => {
    const c = window.__copied;
    window.__copied = null;
    return c;
  }), 'a copy');
  const fakeClipboard = () => page.evaluate(() => {
    window.__copied = null;
    navigator.clipboard.writeText = async (text) => {
      window.__copied = text;
    };
  });
  try {
    await page.setViewportSize({ width: 1180, height: 760 });

    await t.test('a new player gets the guide, not the release notes; What\'s new shows once per version', async () => {
      // The first start: the guide opens by itself, the version counts as seen.
      await until(() => page.evaluate(() => !!$('#guide') && !$('#guide').hidden), 'the guide', 8000);
      assert.equal(await page.evaluate(() => !$('#whatsNew') || $('#whatsNew').hidden), true);
      assert.deepEqual(await page.evaluate(() => [store.get('qm.seenVersion'), store.get('qm.welcomed')]), ['0.34.48', true]);
      assert.equal(await page.textContent('#guide .guide-count'), '1 / 9');
      assert.equal(await page.isHidden('#guide .guide-back'), true);
      await page.keyboard.press('ArrowRight');
      assert.equal(await page.textContent('#guide .guide-title'), 'Instances: one game each');
      await page.keyboard.press('Enter');
      await page.keyboard.press('ArrowLeft');
      assert.equal(await page.textContent('#guide .guide-count'), '2 / 9');
      await page.click('#guide [aria-label="Step 9"]');
      assert.deepEqual(await page.evaluate(() => [$('#guide .guide-next').textContent, $('#guide .guide-skip').hidden]), ["Let's go", true]);
      await page.screenshot({ path: join(shots, 'guide.png') });
      // Escape closes it before any other key handler sees the key.
      await page.keyboard.press('Escape');
      assert.equal(await page.isHidden('#guide'), true);
      assert.equal(await page.evaluate(() => store.get('qm.guideDone')), true);

      // The next version: the dot on the version button, the window 1.8 s after the start.
      await page.evaluate(() => {
        store.set('qm.seenVersion', '0.34.40');
        qmVersionDot();
      });
      assert.equal(await page.evaluate(() => $('#verBtn').classList.contains('has-new')), true);
      await app.reload();
      await until(() => page.evaluate(() => !!$('#whatsNew') && !$('#whatsNew').hidden), 'What\'s new', 6000);
      assert.equal(await page.textContent('#whatsNew h3'), "What's new in Quillmora");
      assert.equal(await page.evaluate(() => $$('#wnList section').length), await page.evaluate(() => QM_LOG.length));
      assert.equal(await page.textContent('#wnList h4'), 'v0.34.48 - Dec 14, 2026NEW');
      assert.deepEqual(await page.evaluate(() => [store.get('qm.seenVersion'), $('#verBtn').classList.contains('has-new')]), ['0.34.48', false]);
      await page.evaluate(() => $('#toasts').replaceChildren());
      await page.screenshot({ path: join(shots, 'whats-new.png') });
      await page.click('#wnOk');
      assert.equal(await page.isHidden('#whatsNew'), true);
      // Seen: the next start stays quiet; the version button still opens it.
      await app.reload();
      await page.waitForTimeout(2300);
      assert.equal(await page.evaluate(() => !$('#whatsNew') || $('#whatsNew').hidden), true);
      await page.click('#verBtn');
      assert.equal(await page.isVisible('#whatsNew'), true);
      await page.click('#whatsNew', { position: { x: 5, y: 5 } });
      assert.equal(await page.isHidden('#whatsNew'), true);
    });

    await t.test('the built-in instances earn nothing; what the player makes or plays counts', async () => {
      const r = await page.evaluate(() => {
        qmAchievements.check(true);
        const ids = ['inst5', 'inst10', 'fabric5', 'mods25', 'loaders3', 'vers5'];
        const early = ids.filter((id) => qmStats.ach[id]);
        const measure = (id) => qmAchievements.all().find((a) => a.id === id).value();
        const builtIn = instances.filter((x) => x.official).length;
        const before = ['inst5', 'fabric5', 'vers5'].map(measure);
        const made = [1, 2, 3, 4, 5].map((i) => ({ id: 'own0000' + i, name: 'Own ' + i, version: '1.21.' + i, loader: 'Fabric', ram: 4,
          mods: [{ slug: 'sodium', file: 'sodium-' + i + '.jar' }], playtime: 0, launches: 0 }));
        instances.push(...made);
        const own = ['inst5', 'fabric5', 'vers5', 'mods25'].map(measure);
        // A built-in instance once played is the player's too.
        const first = instances.find((x) => x.official);
        first.launches = 1;
        const played = measure('inst5');
        first.launches = 0;
        for (const a of made) instances.splice(instances.indexOf(a), 1);
        return { early, builtIn, before, own, played };
      });
      assert.deepEqual(r, { early: [], builtIn: 6, before: [0, 0, 0], own: [5, 5, 5, 5], played: 6 });
    });

    await t.test('the greeting and the daily tip, which changes with the day', async () => {
      const hour = await page.evaluate(() => new Date().getHours());
      const greet = hour < 5 ? 'Late night,' : hour < 12 ? 'Good morning,' : hour < 18 ? 'Good afternoon,' : 'Good evening,';
      assert.equal((await page.textContent('#page-play .page-head h1')).startsWith(greet + ' '), true);
      const tip = () => page.evaluate(() => [$('#dailyTip').dataset.tip, $('#dailyTip').textContent, $('#dailyTip').hidden]);
      const [i, text, hidden] = await tip();
      const tips = await page.evaluate(() => QM_TIPS);
      assert.equal(tips.length, 52);
      assert.equal(Number(i), Math.floor(Date.now() / 86400000) % 52);
      assert.deepEqual([text, hidden], ['Tip: ' + tips[Number(i)], false]);
      // A day later the next tip.
      await page.evaluate(() => {
        const real = Date.now;
        Date.now = () => real() + 86400000;
        applySettings();
        Date.now = real;
      });
      assert.equal((await tip())[1], 'Tip: ' + tips[(Number(i) + 1) % 52]);
      await page.evaluate(() => {
        S.showTips = false;
        applySettings();
      });
      assert.equal((await tip())[2], true);
      await page.evaluate(() => {
        S.showTips = true;
        applySettings();
      });
    });

    await t.test('the Tools page and its tools', async () => {
      await page.click('#sidebar .nav[data-page="tools"]');
      assert.equal(await page.evaluate(() => $$('#toolsGrid .tool-card').length), 13);
      assert.equal(await page.evaluate(() => qmToolCount), 13);
      await page.screenshot({ path: join(shots, 'tools.png') });
      await page.fill('#toolQ', 'CHUNK');
      assert.deepEqual(await page.$$eval('#toolsGrid .tool-card:not([hidden]) h3', (h) => h.map((x) => x.textContent)), ['Chunk and region finder']);
      await page.fill('#toolQ', '');
      await fakeClipboard();

      const out = () => page.$$eval('#sheet .tool-out div', (d) => d.map((x) => x.textContent));
      const type = async (label, value) => {
        await page.fill(`#sheet .tool-field:has(span:text-is("${label}")) input`, String(value));
      };
      // Nether portal calculator.
      await page.click('[data-open="Nether portal calculator"]');
      const nether = () => page.$$eval('#sheet input', (i) => i.map((x) => x.value));
      await type('Overworld X', 100);
      assert.equal((await nether())[2], '12');
      await type('Overworld X', -1);
      assert.equal((await nether())[2], '-1');
      await type('Nether X', 12);
      assert.equal((await nether())[0], '96');
      assert.equal(await page.textContent('#sheet p.tool-out'), 'Overworld 96, 0  ↔  Nether 12, 0');
      // Stacks, chunks and ticks.
      await page.evaluate(() => qmOpenTool('Stack calculator'));
      assert.deepEqual(await out(), ['15 full stacks + 40 extra', '16 slots in total', '1 chest or shulker box (27 slots)', '1 double chest']);
      await type('Number of items', 64);
      assert.deepEqual(await out(), ['1 full stack + 0 extra', '1 slot in total', '1 chest or shulker box (27 slots)', '1 double chest']);
      await type('Number of items', 3000);
      assert.deepEqual(await out(), ['46 full stacks + 56 extra', '47 slots in total', '2 chests or shulker boxes (27 slots)', '1 double chest']);
      await page.evaluate(() => qmOpenTool('Chunk and region finder'));
      await type('X', -1);
      await type('Z', 17);
      assert.deepEqual(await out(), ['Chunk -1, 1', 'Position in chunk 15, 1', 'Region file r.-1.0.mca', 'Chunk starts at -16, 16']);
      await page.evaluate(() => qmOpenTool('Ticks and time'));
      await type('Ticks', 6000);
      assert.deepEqual(await out(), ['300.00 seconds', '5.00 minutes', '0.25 Minecraft days', 'In-game clock at that tick: 12:00']);
      // Seeds.
      await page.evaluate(() => qmOpenTool('Seed tools'));
      for (const [text, seed] of [['abc', '96354'], ['-42', '-42'], ['redstone', String(await page.evaluate(() => qmToolCalc.seed('redstone')))]]) {
        await page.fill('#sheet input[type="text"]', text);
        assert.equal(await page.textContent('#sheet p.tool-out'), 'Seed number: ' + seed);
      }
      await page.click('#sheet button:text-is("New random seed")');
      const rnd = await copied();
      assert.match(rnd, /^-?\d{1,19}$/);
      assert.ok(BigInt(rnd) >= -(2n ** 63n) && BigInt(rnd) < 2n ** 63n);
      // Enchantments copy the /enchant command.
      await page.evaluate(() => qmOpenTool('Enchantments'));
      await page.fill('#sheet input[type="search"]', 'sea');
      await page.click('#sheet [data-ench="luck_of_the_sea"]');
      assert.equal(await copied(), '/enchant @s luck_of_the_sea 3');
      await toasted(page, 'Copied /enchant @s luck_of_the_sea 3');
      await page.fill('#sheet input[type="search"]', 'binding');
      await page.click('#sheet [data-ench="binding_curse"]');
      assert.equal(await copied(), '/enchant @s binding_curse 1');
      await page.fill('#sheet input[type="search"]', 'zzzz');
      assert.equal(await page.textContent('#sheet .tool-list'), 'Nothing found');
      // The command cheat sheet searches syntax and descriptions too.
      await page.evaluate(() => qmOpenTool('Command cheat sheet'));
      assert.equal(await page.evaluate(() => $$('#sheet .tool-item').length), 51);
      await page.fill('#sheet input[type="search"]', 'teleports');
      await page.click('#sheet [data-cmd="tp"]');
      assert.equal(await copied(), '/tp <targets> <x y z | destination>');
      // Format codes: the preview splits at & and §.
      assert.deepEqual(await page.evaluate(() => qmToolCalc.format('&6&lMy Server &r&7- &aWelcome! &zx §Xy')
        .map((p) => [p.text, p.color, p.bold])), [['My Server ', '#ffaa00', true], ['- ', '#aaaaaa', false], ['Welcome! ', '#55ff55', false],
        ['&zx ', '#55ff55', false], ['&Xy', '#55ff55', false]]);
      // Offline UUID through the backend, with the name check first.
      await page.evaluate(() => qmOpenTool('Offline UUID'));
      await page.fill('#sheet input', 'bad name!');
      await page.click('#sheet button:text-is("Get UUID")');
      assert.equal(await page.textContent('#sheet p.tool-out'), 'Names use letters, numbers and _ (up to 16)');
      await page.fill('#sheet input', ' Steve ');
      await page.click('#sheet button:text-is("Get UUID")');
      await until(async () => /^[0-9a-f-]{36}$/.test(await page.textContent('#sheet p.tool-out')), 'the uuid');
      assert.equal(await copied(), await page.evaluate(() => invoke('offline_uuid', { name: 'Steve' })));
      // Waypoints: the newest first, 60 at most.
      await page.evaluate(() => store.set('qm.waypoints', Array.from({ length: 60 }, (_, i) => ({ id: 'w' + i, n: 'Old ' + i, x: i, y: 64, z: 0, d: 'Overworld' }))));
      await page.evaluate(() => qmOpenTool('Waypoints'));
      await page.click('#sheet button:text-is("Save waypoint")');
      await toasted(page, 'Type a name');
      await type('Name', '<b>Base</b> near the big oak tree');
      await type('X', 10.6);
      await type('Z', -3);
      await page.selectOption('#sheet select', 'Nether');
      await page.click('#sheet button:text-is("Save waypoint")');
      const wps = await page.evaluate(() => store.get('qm.waypoints'));
      assert.equal(wps.length, 60);
      assert.deepEqual([wps[0].n, wps[0].x, wps[0].y, wps[0].z, wps[0].d], ['<b>Base</b> near the big', 11, 64, -3, 'Nether']);
      assert.equal(wps[59].n, 'Old 58');
      assert.equal(await page.textContent('#sheet .wp-row .wp-name'), '<b>Base</b> near the big - Nether 11, 64, -3');
      await page.click('#sheet .wp-row >> text=Copy /tp');
      assert.equal(await copied(), '/tp @s 11 64 -3');
      // Direction overrides, isolates and control characters leave a name, typed or stored (they
      // would show it reversed); a name of nothing else is no name.
      await type('Name', 'Home\u202e\u2066kcab\u0000\u200f');
      await page.click('#sheet button:text-is("Save waypoint")');
      await page.evaluate(() => {
        const l = store.get('qm.waypoints');
        l.unshift({ id: 'wbad', n: '\u202e\u0000', x: 0, y: 64, z: 0, d: 'End' }, { id: 'wrev', n: 'Mine\u202etrats', x: 1, y: 2, z: 3, d: 'End' });
        store.set('qm.waypoints', l);
        qmOpenTool('Waypoints');
      });
      assert.deepEqual((await page.$$eval('#sheet .wp-row b', (b) => b.map((x) => x.textContent))).slice(0, 3), ['Minetrats', 'Homekcab', '<b>Base</b> near the big']);
      // Stored or restored coordinates that are no whole number inside the world drop the waypoint;
      // typed ones are held to the world's edge.
      await page.evaluate(() => {
        const l = store.get('qm.waypoints');
        l.unshift(
          { id: 'wnan', n: 'Nowhere', x: NaN, y: 64, z: 0, d: 'End' },
          { id: 'wfar', n: 'Far', x: 1e308, y: 64, z: 0, d: 'End' },
          { id: 'wtxt', n: 'Text', x: '5', y: 64, z: 0, d: 'End' },
          { id: 'wdim', n: 'Moon', x: 1, y: 64, z: 0, d: 'Moon' },
          { id: 'wok', n: 'Edge', x: -30000000, y: 64.4, z: 30000000, d: 'Overworld' },
        );
        store.set('qm.waypoints', l);
        qmOpenTool('Waypoints');
      });
      assert.deepEqual((await page.$$eval('#sheet .wp-row .wp-name', (b) => b.map((x) => x.textContent))).slice(0, 2),
        ['Edge - Overworld -30000000, 64, 30000000', 'Minetrats - End 1, 2, 3']);
      await page.click('#sheet .wp-row >> text=Copy /tp');
      assert.equal(await copied(), '/tp @s -30000000 64 30000000');
      await type('Name', 'Beyond');
      await type('X', '1e308');
      await type('Y', '-1e300');
      await type('Z', '5');
      await page.click('#sheet button:text-is("Save waypoint")');
      assert.equal(await page.textContent('#sheet .wp-row .wp-name'), 'Beyond - Overworld 30000000, -30000000, 5');
      // Restored waypoints without an id (or sharing one) each get their own: Delete removes one.
      await page.evaluate(() => {
        store.set('qm.waypoints', [{ n: 'A', x: 1, y: 2, z: 3, d: 'End' }, { n: 'B', x: 1, y: 2, z: 3, d: 'End' },
          { id: 'twin', n: 'C', x: 1, y: 2, z: 3, d: 'End' }, { id: 'twin', n: 'D', x: 1, y: 2, z: 3, d: 'End' }, { id: null, n: 'E', x: 1, y: 2, z: 3, d: 'End' }]);
        qmOpenTool('Waypoints');
      });
      const ids = await page.evaluate(() => store.get('qm.waypoints').map((w) => w.id));
      assert.equal(new Set(ids).size, 5, JSON.stringify(ids));
      assert.equal(ids[2], 'twin');
      await page.click('#sheet .wp-row:nth-child(1) >> text=Delete');
      await page.click('#sheet .wp-row:nth-child(3) >> text=Delete');
      assert.deepEqual(await page.$$eval('#sheet .wp-row b', (b) => b.map((x) => x.textContent)), ['B', 'C', 'E']);
      assert.deepEqual(await page.evaluate(() => store.get('qm.waypoints').map((w) => w.n)), ['B', 'C', 'E']);
      // The item browser shows the pictures of the game files and copies the id.
      await page.evaluate(() => {
        selectedId = 'none';
        qmOpenTool('Item and block browser');
      });
      await until(() => page.evaluate(() => $$('#sheet .item-tile').length === 3), 'three item pictures');
      assert.deepEqual(await page.$$eval('#sheet .item-tile', (b) => b.map((x) => x.title)), ['minecraft:diamond', 'minecraft:diamond_sword', 'minecraft:stick']);
      await page.fill('#sheet input[type="search"]', 'sword');
      await until(() => page.evaluate(() => $$('#sheet .item-tile').length === 1), 'the search');
      await page.click('#sheet button:text-is("Blocks")');
      await until(() => page.evaluate(() => $$('#sheet .item-tile').length === 0 && $('#sheet .muted.small').textContent.startsWith('0 /')), 'no sword block');
      await page.fill('#sheet input[type="search"]', '');
      await until(() => page.evaluate(() => $$('#sheet .item-tile').length === 2), 'two blocks');
      await page.click('#sheet .item-tile[title="minecraft:diamond_block"]');
      assert.equal(await copied(), 'minecraft:diamond_block');
      await page.evaluate(() => $('#toasts').replaceChildren());
      await page.screenshot({ path: join(shots, 'tools-items.png') });
      await page.click('#sheet .actions .btn');
      // Every opening counted.
      assert.ok(await page.evaluate(() => store.get('qm.toolUsed')) >= 10);
      // The notepad keeps what is typed.
      await page.evaluate(() => qmNotepad());
      await page.fill('#notepad', 'Base at 100 64 -20');
      assert.equal(await page.evaluate(() => store.get('qm.notes')), 'Base at 100 64 -20');
      await page.click('#sheet .actions .btn');
    });

    await t.test('the client entries of instances never played earn nothing', async () => {
      const r = await page.evaluate(() => {
        const entry = { slug: 'quillmora-master', title: 'Quillmora Master', file: 'quillmora-master.jar', version: 'bundled' };
        const added = [1, 2, 3].map((i) => ({ id: 'cli0000' + i, name: 'Built-in ' + i, version: '1.21.4', loader: 'Fabric', ram: 4,
          mods: [{ ...entry }, { ...entry, slug: 'quillmora-badge', file: 'quillmora-badge.jar' }] }));
        instances.push(...added);
        qmAchCheck(true);
        const out = { early: ['master1', 'master3', 'badge'].filter((id) => qmStats.ach[id]), unplayed: qmMasterCount() };
        for (const a of added) a.launches = 1;
        out.played = qmMasterCount();
        for (const a of added) instances.splice(instances.indexOf(a), 1);
        return out;
      });
      assert.deepEqual(r, { early: [], unplayed: 0, played: 3 });
    });

    await t.test('an achievement unlocks from the statistics and gives its reward', async () => {
      // 100 days with play time, and 23 achievements already unlocked: the three day counts
      // unlock in one check and bring the first total with them.
      const before = await page.evaluate(() => {
        const daily = {};
        for (let i = 1; i <= 100; i++) daily[qmDayKey(qmDaysBefore(Date.now(), i * 2))] = 600;
        store.set('qm.daily', daily);
        const skip = new Set(['days10', 'days50', 'days100', 'all25', 'all50', 'all75']);
        const pick = qmAchievements.all().filter((a) => !skip.has(a.id) && !a.reward && !qmStats.ach[a.id]);
        for (const a of pick.slice(0, 23 - Object.keys(qmStats.ach).length)) qmStats.ach[a.id] = Date.now();
        store.set('qm.ach', qmStats.ach);
        return Object.keys(qmStats.ach).length;
      });
      assert.equal(before, 23);
      await page.evaluate(() => {
        go('news');
        qmNewsShow('ach');
      });
      await toasted(page, 'Achievement unlocked: Ten days');
      await toasted(page, 'Achievement unlocked: Fifty days - reward: Title: Faithful');
      await toasted(page, 'Achievement unlocked: A hundred days - reward: Gold accent color');
      await toasted(page, 'Achievement unlocked: Getting there');
      const ach = await page.evaluate(() => store.get('qm.ach'));
      assert.ok(ach.days100 && ach.all25 && !ach.all50);
      assert.match(await page.textContent('#newsAch .ach-summary h3'), /^Achievements 2\d\/77$/);
      assert.equal(await page.textContent('#newsAch [data-group="Playing"] .ach-item:first-child b'),
        await page.evaluate(() => qmAchievements.all().find((a) => a.group === 'Playing' && qmStats.ach[a.id]).name));
      // The Gold accent now sits among the accent swatches and works like them.
      assert.equal(await page.evaluate(() => $('#accentSwatches .swatch[data-reward="gold"]').title), 'Gold (reward)');
      await page.click('#newsAch [data-reward-accent="gold"]');
      await toasted(page, 'Accent color: Gold');
      assert.equal(await page.evaluate(() => S.accent), '#ffd24a');
      await page.click('#newsAch [data-reward-accent="crimson"]');
      await toasted(page, 'Locked: unlock "Legend" to get Crimson');
      // The title shows under the name once chosen; a locked one is refused.
      await page.click('#newsAch .ach-titles [data-title="Immortal"]');
      await toasted(page, 'Locked: unlock "Thousand hours"');
      await page.click('#newsAch .ach-titles [data-title="Faithful"]');
      assert.equal(await page.textContent('#achTitle'), 'Faithful');
      // The filters.
      await page.click('#newsAch [data-filter="unlocked"]');
      assert.equal(await page.evaluate(() => $$('#newsAch .ach-item:not(.on)').length), 0);
      await page.click('#newsAch [data-filter="all"]');
      await page.evaluate(() => $('#toasts').replaceChildren());
      await page.screenshot({ path: join(shots, 'achievements.png') });
      // A title whose achievement is not unlocked is not shown.
      await page.evaluate(() => {
        store.set('qm.title', 'Legend');
        qmAchievements.check(true);
      });
      assert.equal(await page.evaluate(() => !!$('#achTitle')), false);
      // Night shift unlocks "Night owl", not "After midnight"; the palette key sets its flag.
      await page.evaluate(() => {
        S.nightShift = true;
        applySettings();
        qmAchievements.check(false);
      });
      assert.deepEqual(await page.evaluate(() => [!!qmStats.ach.night, !!qmStats.ach.midnight]), [true, false]);
      await page.keyboard.press('Control+k');
      await until(() => page.evaluate(() => !!qmStats.ach.palette), 'the palette flag');
      await page.keyboard.press('Escape');
      await page.evaluate(() => {
        S.nightShift = false;
        applySettings();
      });
    });

    await t.test('the stats strip of the News page', async () => {
      await page.evaluate(() => {
        S.countUp = false;
        instances.push({ id: 'strip001', name: 'Strip', version: '1.21.4', loader: 'Fabric', ram: 4, mods: [{ slug: 'a' }, { slug: 'b' }],
          pending: [{ slug: 'c' }], playtime: 9000, hue: 0 });
        render();
        qmNewsShow('app');
        go('news');
      });
      const cells = () => page.$$eval('#statsStrip .st-cell', (c) => c.map((x) => x.firstChild.textContent + '|' + x.lastChild.textContent));
      const n = await page.evaluate(() => instances.length);
      // The same count as the instances' own cards and rows: installed and waiting mods.
      const mods = await page.evaluate(() => instances.reduce((s, r) => s + (r.mods ? r.mods.length : 0) + (r.pending ? r.pending.length : 0), 0));
      assert.ok(await page.evaluate(() => byId('strip001') && modCount(byId('strip001')) === 3));
      assert.deepEqual(await cells(), [n + '|instances', mods + '|mods installed', '2.5 h|played', 'Strip|most played']);
      await page.evaluate(() => {
        byId('strip001').playtime = 2700;
        go('news');
      });
      assert.equal((await cells())[2], '45 min|played');
      await page.evaluate(() => {
        instances.splice(instances.findIndex((r) => r.id === 'strip001'), 1);
        render();
      });
    });

    await t.test('the self-test shows the test host\'s system facts; 11 checks without an instance, 14 with one', async () => {
      await page.evaluate(() => {
        selectedId = 'none';
        go('settings');
      });
      await fakeClipboard();
      await page.click('#selfTestBtn');
      await until(() => page.evaluate(() => !!$('#sheet .selftest')), 'the self-test', 60_000);
      const rows = () => page.$$eval('#sheet .st-row', (r) => r.map((x) => [x.querySelector('.st-mark').textContent, x.children[1].textContent,
        x.querySelector('.st-detail').textContent]));
      let got = await rows();
      assert.equal(got.length, 11, JSON.stringify(got));
      const gb = Math.round(Math.floor(totalmem() / 1048576) / 1024);
      assert.equal(got[0][0], 'OK');
      assert.match(got[0][2], new RegExp('^' + gb + ' GB, ' + cpus().length + ' threads \\(\\d+ ms\\)$'));
      const byName = Object.fromEntries(got.map((r) => [r[1], r]));
      assert.match(byName['Free disk space'][2], /^\d+\.\d GB free \(\d+ ms\)$/);
      assert.match(byName['Official .minecraft folder'][2], /^not found \(fine\)/);
      assert.match(byName['Item pictures from the game files'][2], /^2 items in Minecraft 1\.21\.4 \(/);
      assert.equal(byName['Wiki search (internet)'][0], 'X');
      assert.match(byName['Offline UUID'][2], /^[0-9a-f-]{36} \(/);
      assert.equal(byName['Interface elements'][2].replace(/ \(\d+ ms\)$/, ''), 'all present');
      assert.match(await page.textContent('#sheet .selftest p'), /^\d+ of 11 checks passed\.$/);
      await page.evaluate(() => $('#toasts').replaceChildren());
      await page.screenshot({ path: join(shots, 'diagnostics.png') });
      await page.click('#sheet .actions button:text-is("Copy result")');
      await toasted(page, 'Copied');
      assert.equal(await page.isVisible('#sheet'), true);
      assert.match(await copied(), /^OK \| System info \(RAM, CPU\) \| \d+ GB/);
      await page.click('#sheet .actions button:text-is("Close")');

      // With the prepared instance: its logs, backups and worlds too.
      prepareFolder(app.home);
      await page.evaluate((id) => {
        instances.push({ id, name: 'Prepared', version: '1.21.4', loader: 'Fabric', ram: 6, hue: 0, mods: [
          { slug: 'sodium', title: 'Sodium', version: '0.6.0', file: 'sodium.jar' }, { slug: 'iris', version: '1.8', file: 'iris.jar', disabled: true }] });
        selectedId = id;
        render();
      }, ID);
      const rows14 = await page.evaluate(() => qmSelfTest());
      assert.equal(rows14.length, 14);
      const logs = rows14.find((r) => r.name === 'Logs list (Prepared)');
      assert.ok(logs.ok && /^\d+ files \(/.test(logs.detail), JSON.stringify(logs));
      assert.match(rows14.find((r) => r.name === 'Worlds list').detail, /^2 worlds/);
      await page.click('#sheet .actions button:text-is("Close")');
    });

    await t.test('a self-test detail is masked whole, then cut', async () => {
      // A token cut before its second dot would no longer look like one.
      const jwt = 'eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.dozjgNryP4J3jVmNHl0w5N_XgL0n3I9PlFUP0THsR8U';
      const detail = await page.evaluate(async (token) => {
        const checks = window.qmSelfTestChecks;
        window.qmSelfTestChecks = () => [['Token', async () => 'x'.repeat(40) + ' ' + token + ' ' + 'y'.repeat(80)]];
        try {
          return (await qmRunSelfTest())[0].detail;
        } finally {
          window.qmSelfTestChecks = checks;
        }
      }, jwt);
      assert.match(detail, /^x{40} \*\*\* y{45} \(\d+ ms\)$/);
    });

    await t.test('the bug report holds no token from the log', async () => {
      await page.click('#bugBtn');
      await toasted(page, 'Bug report copied. Check it for private details before sharing');
      const text = await copied();
      for (const secret of [JWT, OPAQUE, BEARER, OPAQUE.slice(0, 40), OPAQUE.slice(10, 60)]) assert.ok(!text.includes(secret), secret);
      const lines = text.split('\n');
      assert.equal(lines[0], 'Quillmora v0.34.48');
      const sys = await page.evaluate(() => invoke('system_info'));
      assert.ok(lines[1].startsWith('System: '), lines[1]);
      const shown = JSON.parse(lines[1].slice('System: '.length));
      assert.deepEqual([Object.keys(shown), shown.totalMb, shown.cpus], [Object.keys(sys), sys.totalMb, sys.cpus]);
      assert.equal(lines[2], 'Instance: Prepared - Fabric 1.21.4 - 6 GB');
      assert.equal(lines[3], 'Mods: Sodium 0.6.0, iris 1.8 (off)');
      assert.equal(lines[4], '--- end of the latest log ---');
      assert.ok(text.includes('--accessToken *** --userType msa'), text);
      assert.ok(text.includes('Authorization: Bearer ***'));
      // Every shape of the shared table, masked as the backend masks it (line breaks come back as "\n").
      // (every row is masked one by one below; here those the report's 80 lines hold)
      assert.ok(SHAPES_SHOWN.length > 20, String(SHAPES_SHOWN.length));
      const asShown = (m) => m.split(/\r?\n/).filter((l) => l !== '').join('\n');  // (the report drops blank lines)
      for (const [, masked] of SHAPES_SHOWN) assert.ok(text.includes(asShown(masked)), masked);
      for (const secret of ['M.C5_BAY', 'r9secret', 'xmlsecret', 'nextlinesecret', 'opaquesecret', '0123abcsecret', 'M.C107_BAY', 'EwAabcdef123',
        'urlsecret', 'KKK', 'two words', 'opaque-secret', 'idsecret', 'cookiesecret', 'theme=dark', 'htmlsecret']) {
        assert.ok(!text.includes(secret), secret);
      }
      assert.ok(text.includes('Library hash 2d3f7a9be0c4a5f68de8a0e8b2c1f0a9d8e7c6b5 of /home/steve/.minecraft/libraries/a.jar'));
      assert.equal(lines.at(-1), 'the last line of the crash');
      // The diagnostics text names no account and no path.
      await page.click('#diagBtn');
      await toasted(page, 'Diagnostics copied');
      const diag = (await copied()).split('\n');
      assert.equal(diag[0], 'Quillmora v0.34.48');
      assert.match(diag[1], /^Window: \d+x\d+ zoom \d+%$/);
      assert.match(diag[2], /^Instances: \d+ \| Accounts: 1$/);
      assert.deepEqual(Object.keys(JSON.parse(diag[3].slice('Settings: '.length))), ['ram', 'jvm', 'java', 'gcTune', 'fullscreen', 'anim']);
      assert.ok(diag.includes('- Prepared: 1.21.4 Fabric, 2 mods, 6 GB'));
      // The mods as the pages count them (waiting ones too), one in the singular.
      const master = await page.evaluate(() => {
        const r = instances.find((x) => x.official === 'master');
        instances.push({ id: 'single01', name: 'Single', version: '1.21.4', loader: 'Fabric', ram: 4, hue: 0, mods: [], pending: ['sodium'] });
        return [r.name, r.version, r.mods.length + r.pending.length];
      });
      await page.click('#diagBtn');
      await toasted(page, 'Diagnostics copied');
      const diag2 = (await copied()).split('\n');
      await page.evaluate(() => instances.splice(instances.findIndex((x) => x.id === 'single01'), 1));
      assert.ok(master[2] > 1 && diag2.includes('- ' + master[0] + ': ' + master[1] + ' Fabric, ' + master[2] + ' mods, 4 GB'), JSON.stringify([master, diag2]));
      assert.ok(diag2.includes('- Single: 1.21.4 Fabric, 1 mod, 4 GB'), JSON.stringify(diag2));
      // A failing clipboard says so.
      await page.evaluate(() => {
        navigator.clipboard.writeText = async () => {
          throw new Error('denied');
        };
      });
      await page.click('#bugBtn');
      await toasted(page, 'Could not copy');
      // The error report falls back to a sheet.
      await page.click('#errReportBtn');
      await until(() => page.evaluate(() => !$('#sheet').hidden && $('#sheet .sheet-title').textContent === 'Error report'), 'the error report');
      assert.match(await page.textContent('#sheet .err-report'), /^Quillmora v0\.34\.48\n(No errors since the launcher started|.+)/);
      await page.click('#sheet .actions .btn');
    });

    await t.test('the page masks token-shaped text through the backend', async () => {
      const got = await page.evaluate(async (rows) => Promise.all(rows.map(([x]) => qmMaskSecrets(x))), SHAPES);
      assert.deepEqual(got, SHAPES.map((r) => r[1]));
    });

    await t.test('owner mode follows the active account', async () => {
      await page.evaluate(() => go('settings'));
      assert.equal(await page.isHidden('#ownerCat'), true);
      assert.equal(await page.isHidden('#ownerCard'), true);
      // The owner's name in another letter case still counts.
      await page.evaluate(() => {
        S.ownerName = account().name.toUpperCase();
        S.pn = true;
        S.pnTheme = 'ice';
        S.pnGlow = 80;
        S.pnBadgeText = '  ';
        S.pnScan = true;
        applySettings();
        qmChooseCategory('owner');
      });
      assert.equal(await page.isVisible('#ownerCat'), true);
      assert.equal(await page.isVisible('#ownerCard'), true);
      assert.deepEqual(await page.evaluate(() => [document.body.className.includes('pn-scan'), document.body.classList.contains('pn'),
        getComputedStyle(document.documentElement).getPropertyValue('--red').trim(), document.documentElement.style.getPropertyValue('--pn-glow'),
        $('#pnBadge').hidden, $('#pnBadge').textContent]), [true, true, '#4fd2ff', '0.8', false, 'Pelloran']);
      // The badge's text without direction overrides or control characters; nothing else is none.
      // A text that came in longer than the setting holds shows its first 16 characters.
      const badges = await page.evaluate(() => ['Boss\u202essob\u0000', '\u202e\u2066\u0007', 'B'.repeat(300), '\u{1f525}'.repeat(20)].map((t) => {
        S.pnBadgeText = t;
        applySettings();
        return $('#pnBadge').textContent;
      }));
      assert.deepEqual(badges, ['Bossssob', 'Pelloran', 'B'.repeat(16), '\u{1f525}'.repeat(16)]);
      await page.evaluate(() => {
        S.pnBadgeText = '  ';
        applySettings();
      });
      await page.evaluate(() => $('#toasts').replaceChildren());
      await page.screenshot({ path: join(shots, 'owner.png') });
      await page.click('#pnSeenReset');
      await toasted(page, "What's new will show on next start");
      assert.equal(await page.evaluate(() => store.get('qm.seenVersion')), '');
      // Another account: the look goes at once and the category returns to all settings.
      await page.evaluate(() => {
        S.ownerName = 'somebody';
        applySettings();
      });
      assert.deepEqual(await page.evaluate(() => [document.body.classList.contains('pn'), $('#pnBadge').hidden, setCat, $('#ownerCat').hidden]),
        [false, true, 'all', true]);
      await page.evaluate(() => {
        S.pn = false;
        S.pnScan = false;
        applySettings();
      });
    });

    await t.test('the palette items of these pages', async () => {
      const items = await page.evaluate(() => qmPalBuild().map((x) => x.label + '|' + x.hint));
      for (const want of ['Show the quick tips|help', 'Show the guide (how to use Quillmora)|help', 'Show achievements and rewards|achievements',
        'Open notepad|notes', 'Tool: Stopwatch|tools', 'Run the self-test (checks the real app)|test', 'Copy error report|bugs']) {
        assert.ok(items.includes(want), want);
      }
      await page.evaluate(() => qmPalBuild().find((x) => x.label === 'Tool: Stopwatch').run());
      assert.equal(await page.evaluate(() => [page, $('#sheet .sheet-title').textContent].join()), 'tools,Stopwatch');
      await page.click('#sheet button:text-is("Start")');
      await until(async () => (await page.textContent('#sheet .sw-display')) !== '00:00.00', 'the stopwatch');
      await page.click('#sheet button:text-is("Lap")');
      assert.match(await page.textContent('#sheet .sw-laps li'), /^Lap 1: \d\d:\d\d\.\d\d$/);
      // Stopped and reset, so the next test finds it as a player opening it fresh would.
      await page.click('#sheet button:text-is("Stop")');
      await page.click('#sheet button:text-is("Reset")');
      assert.equal(await page.evaluate(() => qmWatch.running), false);
      await page.click('#sheet .actions .btn');
      await page.evaluate(() => qmQuickTips());
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Welcome to Quillmora');
      assert.equal(await page.evaluate(() => $$('#sheet .quick-tips li').length), 5);
      await page.click('#sheet .actions .btn');
    });

    await t.test('the stopwatch runs in Hebrew; a long countdown waits; the timer sounds its own tone at the end', async () => {
      await page.evaluate(() => {
        S.lang = 'he';
        applySettings();
        qmOpenTool('Stopwatch');
      });
      // The primary button starts a stopped watch (and would stop a running one).
      assert.equal(await page.evaluate(() => qmWatch.running), false);
      await page.click('#sheet .stopwatch .btn.primary');
      assert.equal(await page.evaluate(() => qmWatch.running), true);
      const first = await page.textContent('#sheet .sw-display');
      await until(async () => (await page.textContent('#sheet .sw-display')) !== first, 'the running display');
      await page.click('#sheet .stopwatch .btn.primary');
      assert.equal(await page.evaluate(() => qmWatch.running), false);
      await page.evaluate(() => {
        for (const m of $$('.modal')) m.hidden = true;
        S.lang = 'en';
        applySettings();
      });
      // 40,000 minutes: every wait handed to the browser fits its timer, and the countdown runs.
      const waits = await page.evaluate(() => {
        const asked = [];
        const real = window.setTimeout;
        window.setTimeout = (fn, ms, ...rest) => {
          asked.push(ms);
          return real(fn, ms, ...rest);
        };
        qmOpenTool('Countdown timer');
        $('#sheet .tool-field input').value = '40000';
        $$('#sheet button').find((b) => b.textContent === 'Start timer').click();
        window.setTimeout = real;
        return { asked, running: !!qmCountdown.timer, end: qmCountdown.end - Date.now() };
      });
      assert.ok(waits.running && waits.end > 2 ** 31);
      assert.ok(waits.asked.length > 0 && waits.asked.every((ms) => ms <= 2 ** 31 - 1), JSON.stringify(waits.asked));
      // An end on another day names its date; a huge entry is cut to 30 days, never an invalid date.
      const ends = await page.evaluate(() => {
        const start = (v) => {
          $('#sheet .tool-field input').value = v;
          $$('#sheet button').find((b) => b.textContent === 'Start timer').click();
          return { field: $('#sheet .tool-field input').value, status: $('#sheet .tool-out').textContent, end: qmCountdown.end - Date.now(),
            date: new Date(qmCountdown.end).toLocaleDateString() };
        };
        return [start('40000'), start('1e20')];
      });
      for (const e of ends) {
        assert.ok(e.status.startsWith('Running - ends at ' + e.date + ' ') && !/Invalid/.test(e.status), JSON.stringify(e));
      }
      assert.deepEqual(ends.map((e) => [e.field, Math.round(e.end / 60000)]), [['40000', 40000], ['43200', 43200]]);
      await page.click('#sheet button:text-is("Cancel timer")');
      // The end of a countdown with the interface sounds off (the default) and with a volume of 0:
      // "Timer finished!" and the timer's own tone, 880 Hz at gain 0.2 for 700 ms, each time.
      await page.evaluate(() => {
        window.qmTones = [];
        const start = OscillatorNode.prototype.start;
        const connect = AudioNode.prototype.connect;
        AudioNode.prototype.connect = function (to, ...rest) {
          if (this instanceof OscillatorNode && to instanceof GainNode) this.qmGain = to.gain.value;
          return connect.call(this, to, ...rest);
        };
        OscillatorNode.prototype.start = function (when) {
          const tone = { hz: this.frequency.value, type: this.type, gain: this.qmGain, start: when };
          window.qmTones.push(tone);
          const stop = this.stop;
          this.stop = (at) => {
            tone.ms = Math.round((at - tone.start) * 1000);
            return stop.call(this, at);
          };
          return start.call(this, when);
        };
      });
      for (const [sounds, soundVol] of [['off', 40], ['soft', 0]]) {
        await page.evaluate(([sounds, soundVol]) => {
          Object.assign(S, { sounds, soundVol });
          window.qmTones = [];
          $('#sheet .tool-field input').value = '0.1';
          $$('#sheet button').find((b) => b.textContent === 'Start timer').click();
        }, [sounds, soundVol]);
        await toasted(page, 'Timer finished!', 30_000);
        const tones = await until(() => page.evaluate(() => (window.qmTones.length ? window.qmTones : null)), 'the tone');
        assert.deepEqual(tones.map(({ hz, type, gain, ms }) => ({ hz, type, gain: Math.round(gain * 100) / 100, ms })),
          [{ hz: 880, type: 'sine', gain: 0.2, ms: 700 }], sounds + ' ' + soundVol);
      }
      await page.evaluate(() => {
        S.sounds = 'off';
        for (const m of $$('.modal')) m.hidden = true;
      });
    });

    await t.test('in Hebrew these pages and windows read as Hebrew', async () => {
      for (const name of await page.evaluate(() => instances.map((r) => r.name))) KEEP.add(name);
      await page.evaluate(() => {
        S.lang = 'he';
        applySettings();
      });
      const hide = 'for (const m of $$(".modal")) m.hidden = true;';
      const states = [
        ['play', 'go("play")'], ['tools', 'go("tools")'], ['settings', 'go("settings"); qmChooseCategory("all")'],
        ['achievements', 'go("news"); qmNewsShow("ach")'], ['news', 'qmNewsShow("app"); go("news")'],
        ['guide', 'qmGuide()'], ['guide end', 'qmGuideShow(8)'], ["what's new", 'qmWhatsNew()'], ['quick tips', 'qmQuickTips()'],
        ['notepad', 'qmNotepad()'], ['palette', 'go("play"); qmPalOpen(); $("#palQ").value = "tool"; $("#palQ").dispatchEvent(new Event("input"))'],
        ...(await page.evaluate(() => QM_TOOLS.map((x) => x[0]))).map((tool) => ['tool ' + tool, 'qmPalClose(); qmOpenTool(' + JSON.stringify(tool) + ')']),
      ];
      const missing = {};
      for (const [name, code] of states) {
        await page.evaluate((c) => new Function(c)(), hide + code);
        await page.waitForTimeout(150);
        const left = (await collect(page)).filter(looksEnglish);
        if (left.length) missing[name] = [...new Set(left)];
      }
      await page.evaluate(() => {
        for (const m of $$('.modal')) m.hidden = true;
        S.lang = 'en';
        applySettings();
      });
      assert.deepEqual(missing, {}, JSON.stringify(missing));
      // An hour goal's progress reads right to left with each number beside its unit: the first
      // number stands rightmost, next to its unit, not apart at the far end.
      await page.evaluate(() => {
        S.lang = 'he';
        applySettings();
        go('news');
        qmNewsShow('ach');
      });
      await until(() => page.evaluate(() => $('[data-ach="h1000"] .ach-status').textContent.includes('ש׳')), 'the translated progress');
      const order = await page.evaluate(() => {
        const status = $('[data-ach="h1000"] .ach-status');
        const n = status.firstChild;
        const box = (from, to) => {
          const r = document.createRange();
          r.setStart(n, from);
          r.setEnd(n, to);
          return r.getBoundingClientRect();
        };
        const text = n.nodeValue;
        const first = box(0, text.indexOf(' '));
        const unit = box(text.indexOf('ש׳'), text.indexOf('ש׳') + 2);
        const goal = box(text.indexOf('1000'), text.indexOf('1000') + 4);
        S.lang = 'en';
        applySettings();
        return { text, firstRightOfUnit: first.left > unit.left, unitRightOfGoal: unit.left > goal.left };
      });
      assert.match(order.text, /^\d+(\.\d)? ש׳ \/ 1000 ש׳ \(\d+%\)$/);
      assert.deepEqual([order.firstRightOfUnit, order.unitRightOfGoal], [true, true], JSON.stringify(order));
      // The tip comes in the language's own words, by position.
      await page.evaluate(() => {
        S.lang = 'he';
        applySettings();
      });
      const tip = await page.evaluate(() => [$('#dailyTip .tip-text').textContent, QM_LANGUAGES.he.tips[Number($('#dailyTip').dataset.tip)]]);
      assert.equal(tip[0], tip[1]);
      await page.evaluate(() => {
        S.lang = 'en';
        applySettings();
      });
    });

    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
