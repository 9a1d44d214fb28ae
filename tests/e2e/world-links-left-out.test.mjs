// Where the system lets no program make a link (Windows; QM_NO_LINKS stands in for it here), a
// world's backup, duplicate and copy to another instance, and the copy of an instance, leave the
// links inside out and the page names them in a toast beside the usual one, as text.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, toasted, until } from './app.mjs';
import { addRecords, prepareInstance } from './instance-fixture.mjs';
import { buildDir } from './support.mjs';

test('links left out of a copy are named', { timeout: 180_000 }, async () => {
  const app = await openApp({ env: { QM_NO_LINKS: '1' } });
  const { page, home } = app;
  const ID = 'lnktest1';
  const dir = prepareInstance(home.data, ID);
  const outside = join(home.dir, 'outside');
  mkdirSync(outside, { recursive: true });
  writeFileSync(join(outside, 'secret.dat'), 'private');
  symlinkSync(outside, join(dir, 'saves', 'My World', 'region', 'out'));
  symlinkSync(outside, join(dir, 'saves', 'My World', '<b>x'));
  const named = 'Left out 2 links that this system does not let Quillmora copy: <b>x; region/out';
  try {
    await addRecords(page, [[ID, 'Links Test'], ['lnktest2', 'Other One']]);
    await page.click('#sidebar .nav[data-page="instances"]');
    await page.click('#instGrid .inst[data-id="' + ID + '"] .inst-name');
    await page.waitForSelector('#page-detail.active');
    await page.click('#dTabs .tab[data-dtab="worlds"]');
    await page.waitForSelector('#dWorlds .d-row[data-world="My World"]');
    const row = '#dWorlds .d-row[data-world="My World"]';

    await page.click(row + ' .btn:text-is("Back up")');
    await toasted(page, named);
    await toasted(page, 'Backup saved in the backups folder');
    mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
    await page.screenshot({ path: join(buildDir, 'screenshots', 'world-links-left-out.png') });

    await page.click(row + ' .btn:text-is("Duplicate")');
    await toasted(page, named);
    await toasted(page, 'Copied as "My World copy"');
    assert.ok(existsSync(join(dir, 'saves', 'My World copy', 'level.dat')));
    assert.ok(!existsSync(join(dir, 'saves', 'My World copy', 'region', 'out')));

    await page.waitForSelector(row + ' .btn:text-is("Copy to...")');
    await page.click(row + ' .btn:text-is("Copy to...")');
    await page.selectOption('#worldCopyTo', 'lnktest2');
    await page.click('#sheet .actions .btn.primary');
    await toasted(page, named);
    await toasted(page, 'Copied as "My World"');
    assert.ok(existsSync(join(home.data, 'instances', 'lnktest2', 'saves', 'My World', 'level.dat')));

    await page.click('#dHead .d-acts .btn:text-is("Duplicate")');
    await toasted(page, 'Left out 2 links that this system does not let Quillmora copy: saves/My World/<b>x; ' +
      'saves/My World/region/out');
    await toasted(page, 'Duplicated');

    // The names reach the page as text, never as markup.
    assert.equal(await page.$$eval('#toasts b', (els) => els.length), 0);
    await until(() => page.$$eval('#toasts .toast', (els) => els.some((e) => e.textContent.includes('<b>x'))),
      'the name shown as text');
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
