// Writes to the pages' storage that do not hold (the storage keeps its old value, as a web view's
// does once another process has written its database, or refuses the write): the player is told
// "Could not save your changes: ..." once per burst instead of "Saved", and ui.log names the key.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { noteMark, notified, openApp, toasted, until } from './app.mjs';
import { addRecords } from './instance-fixture.mjs';
import { buildDir } from './support.mjs';

const ID = 'store001';

// How the page's storage takes writes from now on: 'hold' (as it should), 'drop' (every write
// returns and the old value stays), or an error thrown for the instance list. The message history
// stays writable, so that the waits can read what the page said.
function storageMode(page, mode) {
  return page.evaluate((mode) => {
    if (!window.__qmRealSet) window.__qmRealSet = Storage.prototype.setItem;
    const real = window.__qmRealSet;
    Storage.prototype.setItem = function (key, value) {
      if (mode === 'hold' || key === 'qm.toasts') return real.call(this, key, value);
      if (mode === 'drop') return undefined;
      if (key !== 'qm.instances2') return real.call(this, key, value);
      if (mode === 'full') throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      throw new DOMException('The database connection is closing.', 'InvalidStateError');
    };
  }, mode);
}

// The stored record's name as the storage has it.
const storedName = (page) => page.evaluate((id) => JSON.parse(localStorage.getItem('qm.instances2')).find((r) => r.id === id).name, ID);
// The messages the page noted since `mark`.
const notedSince = (page, mark) => page.evaluate((t) => store.get('qm.toasts', []).filter((h) => h.t >= t).map((h) => h.msg), mark);

async function editName(page, name) {
  await page.evaluate((id) => openInstModal(byId(id)), ID);
  await page.fill('#imName', name);
  await page.click('#imSave');
}

test('a write to the pages\' storage that does not hold', { timeout: 240_000 }, async (t) => {
  const app = await openApp();
  const { page } = app;
  const logged = (cause) => until(() => app.uiLog().includes('storage: could not save qm.instances2: ' + cause), 'the log line of ' + cause);
  try {
    await addRecords(page, [[ID, 'Kept Name']]);

    await t.test('notes typed into a storage that drops them: one message for the burst, and the log names the key', async () => {
      await page.evaluate((id) => openDetail(byId(id), 'overview'), ID);
      await storageMode(page, 'drop');
      const mark = await noteMark(page);
      await page.click('#dNotes');
      await page.keyboard.type('Seed 42, the village');
      const said = "Could not save your changes: the window's storage did not keep them";
      await notified(page, mark, (m) => m === said, 'the failure');
      await logged("the window's storage did not keep them");
      assert.deepEqual(await notedSince(page, mark), [said]);
      // (the page keeps the text it has; the storage has none of it)
      assert.equal(await page.evaluate((id) => byId(id).notes, ID), 'Seed 42, the village');
      assert.equal(await page.evaluate((id) => JSON.parse(localStorage.getItem('qm.instances2')).find((r) => r.id === id).notes, ID), undefined);
      const lines = app.uiLog().split('\n').filter((l) => l.includes('storage: could not save qm.instances2'));
      assert.equal(lines.length, 1, lines.join('\n'));
      mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
      await page.screenshot({ path: join(buildDir, 'screenshots', 'storage-not-saved.png') });
    });

    await t.test('Edit tells why its change was not stored, never "Saved"', async () => {
      const cases = [
        // (the first and the last differ from the message before and after them: the page drops a
        // message that repeats the last one at once)
        ['full', "the window's storage is full"],
        ['drop', "the window's storage did not keep them"],
        ['closing', 'The database connection is closing.'],
      ];
      for (const [mode, cause] of cases) {
        await storageMode(page, mode);
        const mark = await noteMark(page);
        await editName(page, 'Changed ' + mode);
        await notified(page, mark, (m) => m === 'Could not save your changes: ' + cause, mode);
        await logged(cause);
        assert.deepEqual((await notedSince(page, mark)).filter((m) => m.startsWith('Saved')), [], mode);
        assert.equal(await storedName(page), 'Kept Name', mode);
      }
    });

    await t.test('other flows that store a change say the same in place of their success', async () => {
      const sheetButton = (label) => page.evaluate((l) => $$('#sheet .actions .btn').find((b) => b.textContent === l).click(), label);
      // [flow, its success message, how the storage fails (alternating: a repeat at once is dropped), the steps]
      const flows = [
        ['Tags & extras', 'Saved', 'drop', async () => {
          await page.evaluate((id) => qmOpenExtras(byId(id)), ID);
          await page.fill('#exTags', 'pvp');
          await sheetButton('Save');
        }],
        ['Archive', 'Archived (it is hidden from the lists)', 'closing', async () => {
          await page.evaluate((id) => openDetail(byId(id), 'overview'), ID);
          await page.click('#dHead .d-acts .btn:text-is("Archive")');
        }],
        ['Rename', 'Renamed to Other Name', 'drop', async () => {
          await page.evaluate((id) => qmRename(byId(id)), ID);
          await page.fill('#sheet input', 'Other Name');
          await sheetButton('Rename');
        }],
      ];
      const causes = { drop: "the window's storage did not keep them", closing: 'The database connection is closing.' };
      for (const [flow, success, mode, steps] of flows) {
        await storageMode(page, mode);
        const mark = await noteMark(page);
        await steps();
        await notified(page, mark, (m) => m === 'Could not save your changes: ' + causes[mode], flow);
        assert.deepEqual((await notedSince(page, mark)).filter((m) => m === success), [], flow);
      }
      assert.equal(await storedName(page), 'Kept Name');
    });

    await t.test('a restore of the safety copy that the storage does not take says so and does not restart', async () => {
      const copy = [{ id: ID, name: 'From the copy', version: '1.21.4' }];
      mkdirSync(join(app.home.data, 'state'), { recursive: true });
      writeFileSync(join(app.home.data, 'state', 'state.json'), JSON.stringify({ v: 1, at: Date.now(), data: { 'qm.instances2': JSON.stringify(copy) } }));
      await page.evaluate(() => {
        window.__qmSameDocument = true;
        go('settings');
      });
      // (another failure than the last flow's: the page drops a message that repeats the last at once)
      await storageMode(page, 'closing');
      const mark = await noteMark(page);
      await page.click('#stateRestore');
      await page.waitForSelector('#confirmModal:not([hidden])');
      await page.click('#confirmOk');
      await notified(page, mark, (m) => m === 'Could not save your changes: The database connection is closing.', 'the failure');
      assert.deepEqual((await notedSince(page, mark)).filter((m) => m.startsWith('Restored')), []);
      assert.equal(await storedName(page), 'Kept Name');
      // (no restart: the page is the same document)
      assert.equal(await page.evaluate(() => window.__qmSameDocument), true);
    });

    await t.test('once writes hold again, Edit stores and says "Saved"', async () => {
      await storageMode(page, 'hold');
      await editName(page, 'Stored Name');
      await toasted(page, 'Saved');
      assert.equal(await storedName(page), 'Stored Name');
    });
    assert.deepEqual(app.errors, []);
  } finally {
    await app.close();
  }
});
