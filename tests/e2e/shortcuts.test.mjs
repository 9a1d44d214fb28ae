// The shortcut manager and the shortcut dialog in a real browser against qm-testhost, with the
// launcher's links as ".desktop" files in the temporary home's desktop and applications folders;
// the Taskbar card and the uninstall row.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';
import { buildDir, root } from './support.mjs';

delete process.env.QM_POWERSHELL;
delete process.env.XDG_DESKTOP_DIR;

const INSTANCES = [
  { id: 'inst0001', name: 'Skyblock', version: '1.21.4', loader: 'Fabric', ram: 4, hue: 130 },
  { id: 'inst0002', name: 'Vanilla <b>', version: '1.20.1', loader: 'Vanilla', ram: 3, hue: 0 },
];
const ACCOUNTS = [
  { id: 'acc00001', type: 'offline', name: 'Steve' },
  { id: 'acc00002', type: 'microsoft', name: 'Alex' },
];

test('shortcut manager', { timeout: 240_000 }, async (t) => {
  let desktop = '';
  const app = await openApp({
    prepare: (home) => {
      desktop = join(home.env.USERPROFILE, 'Desktop');
      mkdirSync(desktop, { recursive: true });
      writeFileSync(join(desktop, 'Skyblock.desktop'),
        '[Desktop Entry]\nType=Application\nName=Skyblock\nExec=/opt/q/quillmora --launch inst0001 --join mc.example.net --account acc00001\n');
      writeFileSync(join(desktop, '<img src=x onerror=alert(1)>.desktop'),
        '[Desktop Entry]\nType=Application\nExec=/opt/q/quillmora --launch deleted1\n');
      writeFileSync(join(desktop, 'Browser.desktop'), '[Desktop Entry]\nType=Application\nExec=/usr/bin/firefox --launch x\n');
    },
  });
  const { page, home } = app;
  const cards = () => page.$$eval('.sc-card', (cs) => cs.map((c) => ({
    name: c.querySelector('.sc-name').value,
    line: c.querySelector('.muted.small').textContent,
    account: c.querySelector('select').value,
  })));
  try {
    await page.setViewportSize({ width: 1180, height: 730 });
    await page.evaluate(([i, a]) => {
      store.set('qm.instances2', i);
      store.set('qm.accounts', a);
    }, [INSTANCES, ACCOUNTS]);
    await app.reload();

    await t.test('lists the launcher links, sorted by instance id and name, as text', async () => {
      await page.click('#navShortcuts');
      await page.waitForSelector('#sheet:not([hidden]) .sc-card');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Shortcuts');
      assert.deepEqual(await cards(), [
        { name: '<img src=x onerror=alert(1)>', line: 'Desktop · the instance was deleted', account: '' },
        { name: 'Skyblock', line: 'Desktop · Skyblock · joins mc.example.net', account: 'acc00001' },
      ]);
      assert.equal(await page.locator('#sheet .sc-list img[src="x"]').count(), 0);
      const dir = join(buildDir, 'screenshots');
      mkdirSync(dir, { recursive: true });
      await page.screenshot({ path: join(dir, 'shortcuts.png') });
    });

    await t.test('rename, account and delete act on the files', async () => {
      // (cards are sorted by instance id: the deleted instance's link, then Skyblock's)
      const sky = page.locator('.sc-card').nth(1);
      assert.equal(await sky.locator('.sc-name').inputValue(), 'Skyblock');
      await sky.locator('.sc-name').fill('Hypixel');
      await sky.locator('.sc-name').press('Enter');
      await toasted(page, 'Renamed');
      assert.ok(existsSync(join(desktop, 'Hypixel.desktop')));
      assert.ok(!existsSync(join(desktop, 'Skyblock.desktop')));

      await sky.locator('select').selectOption('acc00002');
      await toasted(page, 'This shortcut now signs in as Alex');
      assert.match(readFileSync(join(desktop, 'Hypixel.desktop'), 'utf8'), /\nExec=\/opt\/q\/quillmora --launch inst0001 --join mc.example.net --account acc00002\n/);
      await sky.locator('select').selectOption('');
      await toasted(page, 'This shortcut uses the selected account');
      assert.doesNotMatch(readFileSync(join(desktop, 'Hypixel.desktop'), 'utf8'), /--account/);

      const gone = page.locator('.sc-card').first();
      await gone.locator('button', { hasText: 'Delete' }).click();
      assert.equal(await page.textContent('#confirmTitle'), 'Delete this shortcut?');
      assert.equal(await page.textContent('#confirmText'), '"<img src=x onerror=alert(1)>" (Desktop) is removed. The instance itself is not touched.');
      await page.click('#confirmOk');
      await toasted(page, 'Shortcut deleted');
      assert.deepEqual(readdirSync(desktop).sort(), ['Browser.desktop', 'Hypixel.desktop']);
    });

    await t.test('the picture choices draw what they name', async () => {
      // The instance has a picture of its own (all red): "Quillmora logo" still sends the logo,
      // stretched over the whole picture without a backdrop and turned by the instance's hue.
      await page.evaluate(() => {
        const c = document.createElement('canvas');
        c.width = c.height = 128;
        const g = c.getContext('2d');
        g.fillStyle = '#ff0000';
        g.fillRect(0, 0, 128, 128);
        instances.find((i) => i.id === 'inst0001').img = c.toDataURL('image/png');
      });
      const card = page.locator('.sc-card').first();
      const iconOf = () => (/\nIcon=([^\n]+)\n/.exec(readFileSync(join(desktop, 'Hypixel.desktop'), 'utf8')) || [])[1] || '';
      // Pixels of the picture the link now names: [r, g, b, a] at each point.
      const pixels = (points) => page.evaluate(async ([b64, pts]) => {
        const img = new Image();
        img.src = 'data:image/png;base64,' + b64;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.naturalWidth;
        c.height = img.naturalHeight;
        const g = c.getContext('2d');
        g.drawImage(img, 0, 0);
        return [c.width, ...pts.map(([x, y]) => [...g.getImageData(x, y, 1, 1).data])];
      }, [readFileSync(iconOf()).toString('base64'), points]);
      const choose = async (label) => {
        const before = iconOf();
        if (!(await card.locator('.chip', { hasText: label }).isVisible())) await card.locator('button.btn', { hasText: 'Picture...' }).click();
        await card.locator('.chip', { hasText: label }).click();
        // The row closes when the page has the answer. The link's file changes before that, and
        // the message can be the one of the pick before (a repeat still on screen): neither says
        // that the page is done, and a row still open would take the next pick's first click.
        await card.locator('.sc-pics').waitFor({ state: 'hidden' });
        await toasted(page, 'Picture changed');
        await until(() => iconOf() !== before, 'the new picture of the link');
      };

      await choose('Quillmora logo');
      // The corner lies outside the logo's rounded square: nothing is drawn there. At (128, 24) the
      // stretched logo covers the picture (an inset one would start at 38).
      const [size, corner, top, middle] = await pixels([[2, 2], [128, 24], [128, 128]]);
      assert.equal(size, 256);
      assert.equal(corner[3], 0, 'no backdrop: ' + corner);
      assert.equal(top[3], 255, 'the logo reaches near the edge: ' + top);
      assert.notDeepEqual(middle.slice(0, 3), [255, 0, 0], 'not the instance picture');
      // Turned by the hue (130 degrees): the logo's violet (more blue than red) becomes orange.
      assert.ok(top[0] > top[2], 'hue-rotated: ' + top);

      await choose('Instance icon');
      const [, ownCorner, ownMiddle] = await pixels([[2, 2], [128, 128]]);
      assert.deepEqual(ownCorner, [255, 0, 0, 255]);
      assert.deepEqual(ownMiddle, [255, 0, 0, 255]);

      // An instance without a picture: "Instance icon" is the stretched logo too.
      await page.evaluate(() => delete instances.find((i) => i.id === 'inst0001').img);
      await choose('Instance icon');
      const [, plainCorner, plainTop] = await pixels([[2, 2], [128, 24]]);
      assert.equal(plainCorner[3], 0, 'no backdrop: ' + plainCorner);
      assert.equal(plainTop[3], 255);
    });

    await t.test('the dialog makes a desktop and a menu launcher that start the instance', async () => {
      await page.evaluate(() => {
        $('#sheet').hidden = true;
        openShortcutModal(instances.find((i) => i.id === 'inst0002'), 'play.example.org:25566');
      });
      assert.equal(await page.inputValue('#scName'), 'Vanilla <b> - play.example.org:25566');
      assert.equal(await page.inputValue('#scServer'), '__typed');
      await page.selectOption('#scAccount', 'acc00001');
      await page.click('#scCreate');
      await page.waitForSelector('#sheet:not([hidden])');
      assert.equal(await page.textContent('#sheet .sheet-title'), 'Shortcut created');
      // How to pin it names this system's places, not Windows' menus.
      assert.equal(await page.textContent('#sheet p.muted'),
        'To pin it: find it in the applications menu and add it to your dock or panel (right-click it, or drag it there).');
      const file = join(desktop, 'Vanilla b - playexampleorg25566.desktop');
      const text = readFileSync(file, 'utf8');
      assert.match(text, / --launch inst0002 --join play.example.org:25566 --account acc00001\n/);
      assert.match(text, /\nStartupWMClass=Quillmora.inst0002\n/);
      assert.ok(existsSync(join(home.env.LOCALAPPDATA, 'applications', 'Vanilla b - playexampleorg25566.desktop')));
      assert.equal(await page.evaluate(() => instances.find((i) => i.id === 'inst0002').scIcon), 'logo');
      await page.click('#sheet .actions .btn.primary');
    });

    await t.test('a bad address is refused in the dialog', async () => {
      await page.evaluate(() => openShortcutModal(instances.find((i) => i.id === 'inst0001')));
      await page.selectOption('#scServer', '__typed');
      await page.fill('#scAddr', 'evil host/x');
      await page.click('#scCreate');
      assert.equal(await page.textContent('#scAddrErr'), 'Enter an address like play.example.net or 1.2.3.4:25565');
      await page.click('#scClose');
    });

    await t.test('the Taskbar card switches the grouping and restamps the shortcuts', async () => {
      await page.evaluate(() => go('settings'));
      await page.selectOption('select[data-s="taskbarMode"]', 'separate');
      await toasted(page, 'Taskbar grouping: separate. 3 shortcuts updated. If a pinned button does not follow, unpin and pin it again');
      assert.equal(readFileSync(join(home.data, 'taskbar-mode.txt'), 'utf8'), 'separate');
      assert.match(readFileSync(join(desktop, 'Vanilla b - playexampleorg25566.desktop'), 'utf8'), /\nStartupWMClass=Quillmora.inst0002.acc00001\n/);
      assert.equal(await page.isVisible('#uninstBtn'), true);
      assert.equal(await page.isVisible('#manageShortcuts'), true);
      await page.screenshot({ path: join(buildDir, 'screenshots', 'settings-desktop.png'), fullPage: true });
    });

    await t.test('start-up registered the launcher', async () => {
      await until(() => existsSync(join(home.data, 'registered.txt')), 'the registration marker');
      assert.ok(existsSync(join(home.env.LOCALAPPDATA, 'applications', 'com.ostrevik.quillmora.desktop')));
      assert.deepEqual(app.errors, []);
    });
  } finally {
    await app.close();
  }
});

// A shortcut job that ends well having made no link (here an interpreter that refuses scripts on
// its standard output) is no success: the dialog says why, shows no "Created!" and offers no
// "Show in folder" that would point at the refusal.
test('a shortcut job that made no link is reported, not shown as made', { timeout: 240_000 }, async () => {
  const refusal = 'File C:\\q\\make-shortcut.ps1 cannot be loaded because running scripts is disabled on this system.';
  const app = await openApp({
    prepare: (home) => {
      const canned = join(home.dir, 'canned.txt');
      writeFileSync(canned, refusal + '\r\n');
      Object.assign(home.env, {
        QM_POWERSHELL: join(root, 'tests', 'support', 'fake_powershell.sh'),
        FAKE_PS_RECORD: join(home.dir, 'record'),
        FAKE_PS_STDOUT: canned,
      });
    },
  });
  const { page } = app;
  try {
    await page.evaluate((i) => store.set('qm.instances2', i), INSTANCES);
    await app.reload();
    await page.evaluate(() => openShortcutModal(instances.find((i) => i.id === 'inst0001')));
    await page.click('#scCreate');
    await toasted(page, 'Could not create the shortcut: ' + refusal);
    assert.equal(await page.isDisabled('#scCreate'), false);
    assert.equal(await page.isVisible('#sheet'), false);
    assert.equal(await page.isVisible('#scModal'), true);
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
