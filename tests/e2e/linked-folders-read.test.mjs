// Folders the player linked from another place (saves shared between instances, logs kept on
// another disk) are read where they live: the export window packs the worlds ticked there, and the
// Logs tab lists a log that is itself a link, marked, with View but without Share, and the bug
// report copies the next log instead; the pictures of a linked screenshots folder are drawn and a
// click opens one with the system's viewer, and so is a picture linked one by one into an
// instance's own screenshots. A link found inside the linked folder (to the player's private files
// elsewhere) is neither served nor opened, and what it leads to is left as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, realpathSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { clipboardCopies, fakeClipboard, openApp, phraseIn, toasted, until } from './app.mjs';
import { addRecords, png } from './instance-fixture.mjs';
import { buildDir, folderSnapshot } from './support.mjs';

const put = (file, text) => {
  mkdirSync(join(file, '..'), { recursive: true });
  writeFileSync(file, text);
};
const hashes = (dir) => folderSnapshot(dir, (p) => createHash('sha256').update(readFileSync(p)).digest('hex'));
const sheetTitle = (page) => page.evaluate(() => ($('#sheet') && !$('#sheet').hidden ? $('#sheet .sheet-title').textContent : null));

test('linked saves and logs are read where they live', { timeout: 180_000 }, async (t) => {
  const app = await openApp({ prepare: (home) => { home.env.QM_ACTION_JOURNAL = join(home.dir, 'actions.jsonl'); } });
  const { page, home } = app;
  const ID = 'lnkread1';
  const dir = join(home.data, 'instances', ID);
  const shared = join(home.dir, 'shared');
  put(join(shared, 'saves', 'Shared World', 'level.dat'), 'shared');
  put(join(shared, 'saves', 'Shared World', 'region', 'r.0.0.mca'), 'region');
  put(join(shared, 'moved', 'Moved World', 'level.dat'), 'moved');
  symlinkSync(join(shared, 'moved', 'Moved World'), join(shared, 'saves', 'Moved World'));
  put(join(shared, 'logs', 'kept.log'), 'kept elsewhere');
  // The linked log is the newest: the bug report would take it first.
  const later = Math.floor(Date.now() / 1000) + 3600;
  utimesSync(join(shared, 'logs', 'kept.log'), later, later);
  put(join(dir, 'logs', 'latest.log'), 'own log');
  symlinkSync(join(shared, 'logs', 'kept.log'), join(dir, 'logs', 'linked.log'));
  symlinkSync(join(shared, 'saves'), join(dir, 'saves'));
  put(join(shared, 'screenshots', '2026-03-04_20.15.00.png'), png(320, 180, [200, 120, 40]));
  symlinkSync(join(shared, 'screenshots'), join(dir, 'screenshots'));
  // The player's private files elsewhere, reached only by links found inside the linked folder.
  const decoy = join(home.dir, 'decoy');
  put(join(decoy, '.ssh', 'id_ed25519.txt'), 'PRIVATE KEY');
  put(join(decoy, 'holiday.png'), png(64, 48, [10, 20, 30]));
  symlinkSync(join(decoy, '.ssh', 'id_ed25519.txt'), join(shared, 'screenshots', 'key.png'));
  symlinkSync(join(decoy, '.ssh', 'id_ed25519.txt'), join(shared, 'screenshots', 'key.txt'));
  symlinkSync(join(decoy, '.ssh'), join(shared, 'screenshots', 'dotssh.png'));
  // A picture linked one by one into another instance's own screenshots folder.
  const OWN = 'lnkread2';
  const own = join(home.data, 'instances', OWN);
  put(join(own, 'screenshots', 'own.png'), png(32, 32, [90, 90, 90]));
  symlinkSync(join(decoy, 'holiday.png'), join(own, 'screenshots', 'holiday.png'));
  // A link to a folder, and a folder, named like pictures: listed as screenshots.
  symlinkSync(join(decoy, '.ssh'), join(own, 'screenshots', 'folder-link.png'));
  mkdirSync(join(own, 'screenshots', 'folder.png'));
  const decoyBefore = hashes(decoy);
  const decoyKept = (what) => assert.deepEqual(hashes(decoy), decoyBefore, what + ' changed the decoy folder');
  const opened = () => (existsSync(home.env.QM_ACTION_JOURNAL) ? readFileSync(home.env.QM_ACTION_JOURNAL, 'utf8') : '')
    .split('\n').filter(Boolean).map((l) => JSON.parse(l)).filter((j) => j.action === 'explorer').map((j) => j.args[0]);
  try {
    await addRecords(page, [[ID, 'Shared Saves'], [OWN, 'Own Shots']]);

    await t.test('the export window packs the ticked worlds of a linked saves folder', async () => {
      await page.evaluate((id) => openExportWindow(id), ID);
      await until(async () => (await sheetTitle(page)) === 'Export Shared Saves', 'the export window');
      const labels = await page.evaluate(() => $$('#sheet .qa-check span').map((e) => e.textContent));
      assert.deepEqual(labels.slice(2).sort(), ['Moved World (0 MB)', 'Shared World (0 MB)']);
      await page.evaluate(() => {
        for (const l of $$('#sheet .qa-check').slice(2)) l.querySelector('input').checked = true;
      });
      await page.evaluate(() => $$('#sheet .actions .btn').find((b) => b.textContent === 'Export').click());
      const saved = await toasted(page, /^Saved: /);
      const archive = saved.slice('Saved: '.length);
      const info = await page.evaluate((p) => invoke('read_instance_file', { path: p }), archive);
      assert.deepEqual([...info.worlds].sort(), ['Moved World', 'Shared World']);
      assert.equal(info.files, 3);
    });

    await t.test('the Logs tab shows a linked log, marked, and offers no Share for it', async () => {
      await page.click('#sidebar .nav[data-page="instances"]');
      await page.click('#instGrid .inst[data-id="' + ID + '"] .inst-name');
      await page.waitForSelector('#page-detail.active');
      await page.click('#dTabs .tab[data-dtab="logs"]');
      const row = '#dLogs .log-row[data-name="linked.log"]';
      await page.waitForSelector(row);
      assert.equal(await page.$eval(row + ' .d-log-link', (e) => e.textContent), 'Link');
      assert.deepEqual(await page.$$eval(row + ' .btn', (bs) => bs.map((b) => b.textContent)), ['View']);
      assert.deepEqual(await page.$$eval('#dLogs .log-row[data-name="latest.log"] .btn', (bs) => bs.map((b) => b.textContent)),
        ['View', 'Share link']);
      mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
      await page.screenshot({ path: join(buildDir, 'screenshots', 'logs-linked-log.png') });
      await page.click(row + ' .btn:text-is("View")');
      await page.waitForSelector('#logModal:not([hidden])');
      assert.equal(await page.textContent('#logTitle'), 'linked.log');
      assert.equal(await page.textContent('#logText'), 'kept elsewhere');
      await page.click('#logClose');
    });

    await t.test('the pictures of a linked screenshots folder are drawn', async () => {
      await page.click('#dTabs .tab[data-dtab="shots"]');
      await page.waitForSelector('#dShots .shot img');
      const tile = '#dShots .shot[data-name="2026-03-04_20.15.00.png"]';
      await until(() => page.$eval(tile + ' img', (i) => i.complete), 'the picture loaded or failed');
      assert.equal(await page.$eval(tile + ' img', (i) => i.naturalWidth), 320);
      await page.screenshot({ path: join(buildDir, 'screenshots', 'instance-shots-linked.png') });
      await page.click(tile);
      await until(() => opened().length === 1, 'the picture opened');
      assert.equal(opened()[0], realpathSync(join(shared, 'screenshots', '2026-03-04_20.15.00.png')));
      decoyKept('drawing a linked screenshots folder');
    });

    await t.test('a link found inside the linked screenshots folder is neither served nor opened', async () => {
      // Listed by its name as the folder lists it, but drawn from nothing and opened never.
      const tile = '#dShots .shot[data-name="key.png"]';
      await page.waitForSelector(tile);
      await until(() => page.$eval(tile + ' img', (i) => i.complete), 'the link loaded or failed');
      assert.equal(await page.$eval(tile + ' img', (i) => i.naturalWidth), 0);
      await page.click(tile);
      await toasted(page, 'Not allowed');
      decoyKept('clicking a link inside the linked folder');
      const inside = join(dir, 'screenshots');
      const statuses = await page.evaluate(async (paths) => {
        const out = [];
        for (const p of paths) {
          const res = await fetch(convertSrc(p));
          out.push([res.status, await res.text()]);
        }
        return out;
      }, [join(inside, 'key.png'), join(inside, 'key.txt'), join(inside, 'dotssh.png', 'id_ed25519.txt'),
        join(inside, '2026-03-04_20.15.00.png') + '\0.txt']);
      assert.deepEqual(statuses, [[404, ''], [404, ''], [404, ''], [404, '']]);
      for (const p of [join(inside, 'key.png'), join(inside, 'key.txt'), join(inside, 'dotssh.png', 'id_ed25519.txt')]) {
        await assert.rejects(page.evaluate((path) => invoke('open_file', { path }), p), /Not allowed/);
        await assert.rejects(page.evaluate((path) => invoke('reveal_path', { path }), p), /Not allowed/);
      }
      assert.equal(opened().length, 1);
      decoyKept('asking for a link inside the linked folder');
    });

    await t.test('a picture linked one by one into an instance\'s own screenshots is drawn and opens', async () => {
      await page.evaluate((id) => openDetail(byId(id), 'shots'), OWN);
      const tile = '#dShots .shot[data-name="holiday.png"]';
      await page.waitForSelector(tile);
      await until(() => page.$eval(tile + ' img', (i) => i.complete), 'the picture loaded or failed');
      assert.equal(await page.$eval(tile + ' img', (i) => i.naturalWidth), 64);
      await page.click(tile);
      await until(() => opened().length === 2, 'the picture opened');
      assert.equal(opened()[1], realpathSync(join(decoy, 'holiday.png')));
      decoyKept('drawing a picture linked one by one');
    });

    await t.test('a listed link to a folder is deleted as the link; a folder named like a picture is refused', async () => {
      await page.click('#dShots .shot[data-name="folder-link.png"] .shot-del');
      await until(async () => !(await page.$('#dShots .shot[data-name="folder-link.png"]')), 'the link\'s tile gone');
      await page.waitForSelector('#dShots .shot[data-name="holiday.png"]');
      assert.ok(!existsSync(join(own, 'screenshots', 'folder-link.png')));
      decoyKept('deleting a link to a folder');
      await page.click('#dShots .shot[data-name="folder.png"] .shot-del');
      await toasted(page, 'folder.png is a folder, not a picture: Quillmora does not delete it');
      assert.equal(await phraseIn(page, 'he', 'folder.png is a folder, not a picture: Quillmora does not delete it'),
        '\u2068folder.png\u2069 היא תיקייה ולא תמונה: Quillmora לא מוחקת אותה');
      assert.ok(existsSync(join(own, 'screenshots', 'folder.png')));
      assert.equal(opened().length, 2);
      await page.evaluate((id) => openDetail(byId(id)), ID);
    });

    await t.test('the bug report copies the newest log that is no link', async () => {
      await fakeClipboard(page);
      await page.evaluate(() => qmBugReport());
      await toasted(page, 'Bug report copied. Check it for private details before sharing');
      await until(async () => (await clipboardCopies(page)).length >= 1, 'a copy');
      const text = (await clipboardCopies(page)).at(-1);
      assert.ok(text.includes('--- end of the latest log ---\nown log'), text.slice(-200));
      assert.ok(!text.includes('kept elsewhere'));
    });

    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
