// Languages in a real browser: switching to Hebrew translates the pages (texts, tooltips,
// placeholders, patterns, texts added later) and mirrors the layout, user content marked
// `data-notr` stays, and switching back restores the English texts exactly; then every page is
// walked in Hebrew and what stayed English is listed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

import { openApp, until } from './app.mjs';
import { buildDir } from './support.mjs';
import { backendTexts, looksEnglish, pageMessages, seedInstances, startServices, walk } from './i18n-coverage.mjs';

// Every text node and translated attribute of the page, in document order.
const snapshot = (page) => page.evaluate(() => {
  const out = [];
  const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = w.nextNode(); n; n = w.nextNode()) out.push(n.nodeValue);
  for (const e of document.querySelectorAll('[title], [placeholder], [aria-label]')) {
    out.push(e.getAttribute('title') + '|' + e.getAttribute('placeholder') + '|' + e.getAttribute('aria-label'));
  }
  return out;
});

test('the coverage check sees English inside the isolates that set names apart', () => {
  const cases = [
    ['שחק ב-\u206814 days in a row\u2069', true],
    ['שחק ב-\u2068Skyblock\u2069', false],
    ['התחבר ל-\u2068play.one.net\u2069', false],
    ['משותף: \u2068shortcuts\u2069', false],
    ['\u2068Fabric 1.21.4\u2069 · 3 מודים', false],
    ['פרס: \u2068Gold accent color\u2069', true],
  ];
  assert.deepEqual(cases.map(([t]) => looksEnglish(t)), cases.map(([, e]) => e));
});

test('languages', { timeout: 300_000 }, async (t) => {
  const services = await startServices();
  const app = await openApp({ prepare: services.prepare });
  const { page } = app;
  try {
    await page.setViewportSize({ width: 1280, height: 800 });
    await seedInstances(page, app.home.data);
    // Achievements (of the seeded play time, of choosing another language) are unlocked
    // beforehand and quietly, so that no message lands between the English readings.
    await page.evaluate(() => {
      qmStats.ach.lang = Date.now();
      store.set('qm.ach', qmStats.ach);
      qmAchievements.check(true);
    });
    await page.evaluate(() => go('settings'));
    // Pages fill some texts in once their data arrives (the account card, for one): take the
    // English texts once nothing reads "Loading..." and two readings half a second apart agree.
    const loading = () => page.evaluate(() => {
      const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let n = w.nextNode(); n; n = w.nextNode()) if (n.nodeValue.trim() === 'Loading...') return true;
      return false;
    });
    await until(async () => !(await loading()), 'the pages loaded', 15_000).catch(() => {});
    let english = await snapshot(page);
    for (let i = 0; i < 20; i++) {
      await page.waitForTimeout(500);
      const again = await snapshot(page);
      if (JSON.stringify(again) === JSON.stringify(english)) break;
      english = again;
    }

    await t.test('Hebrew translates texts, tooltips, placeholders and labels read out, and mirrors the layout', async () => {
      await page.selectOption('[data-s="lang"]', 'he');
      const r = await page.evaluate(() => ({
        dir: document.documentElement.dir, lang: document.documentElement.lang, rtl: document.body.classList.contains('rtl'),
        play: $('#sidebar .nav[data-page="play"] .lbl').textContent, title: $('#sidebar .nav[data-page="skins"]').title,
        search: $('#setSearch').placeholder, card: $('#cardLanguage h3').textContent, code: qmLang.get(),
        langName: $('[data-s="lang"] option[value="he"]').textContent, minimize: $('[data-win="minimize"]').getAttribute('aria-label'),
      }));
      assert.deepEqual(r, { dir: 'rtl', lang: 'he', rtl: true, play: 'שחק', title: 'סקינים וגלימות', search: 'חיפוש בהגדרות (זום, ג׳אווה, רקע...)',
        card: 'שפה', code: 'he', langName: 'עברית', minimize: 'מזער' });
    });

    await t.test('a phrase keeps its surrounding blanks, inner runs of blanks match, patterns fill in numbers', async () => {
      const r = await page.evaluate(async () => {
        const box = el('div');
        box.id = 'trBox';
        const a = el('span', '', '  Play  ');
        const b = el('span', '', 'Tighter   spacing so\n more fits on screen');
        const c = el('span', '', '3 mods will install on play');
        const d = el('span', '', 'Red');
        d.title = 'Red';
        const e = el('span', '', 'Tip: no such tip here');
        const f = el('div', '', 'Play');
        f.setAttribute('data-notr', '');
        const g = el('pre', '', 'Play');
        box.append(a, b, c, d, e, f, g);
        document.body.appendChild(box);
        await new Promise((r) => setTimeout(r, 30));
        a.textContent = 'Settings';
        await new Promise((r) => setTimeout(r, 30));
        return [a.textContent, b.textContent, c.textContent, d.textContent, d.title, e.textContent, f.textContent, g.textContent];
      });
      assert.deepEqual(r, ['הגדרות', 'מרווחים צפופים יותר כדי שיותר ייכנס למסך', '3 מודים יותקנו בהפעלה', 'Red', 'אדום', 'Tip: no such tip here', 'Play', 'Play']);
    });

    await t.test('messages built around names and counts are translated, the names kept as they are', async () => {
      const cases = [
        ['Deleted My <World>', 'ההתקנה \u2068My <World>\u2069 נמחקה'],
        ['Updated 3 item(s), 1 failed', '3 פריטים עודכנו, אחד נכשל'],
        ['Played 1.5 h in Skyblock', 'שיחקת 1.5 ש׳ ב-\u2068Skyblock\u2069'],
        ['Sidebar width: Wide', 'רוחב סרגל הצד: רחב'],
        ['Sidebar width: Enormous', 'Sidebar width: Enormous'],
        ['Found 1 new file in the Skyblock folder', 'נמצא קובץ חדש אחד בתיקייה של \u2068Skyblock\u2069'],
        ['Taskbar grouping: separate. 3 shortcuts updated. If a pinned button does not follow, unpin and pin it again',
          'קיבוץ בשורת המשימות: נפרד. 3 קיצורי דרך עודכנו. אם כפתור מוצמד לא מתעדכן, בטל את ההצמדה והצמד אותו שוב'],
        ['Game options of Skyblock (render distance, FPS...)', 'אפשרויות המשחק של \u2068Skyblock\u2069 (טווח רינדור, FPS...)'],
        ['Profile "PvP": 3 mods switched', 'פרופיל "\u2068PvP\u2069": 3 מודים הוחלפו'],
        // The specific pattern wins over the catch-all "Play ...", whatever file brought it.
        ['Play for 250 hours', 'שחק 250 שעות'],
        ['Play on 10 different days', 'שחק ב-10 ימים שונים'],
        ['Play Skyblock', 'שחק ב-\u2068Skyblock\u2069'],
        // A pattern that fixes more of the phrase wins over one that fixes as much before its first part.
        ['Play 14 days in a row', 'שחק 14 ימים ברצף'],
        ['Play 30 days in a row', 'שחק 30 ימים ברצף'],
        ['Play 5 different instances', 'שחק ב-5 התקנות שונות'],
        ['Play 10 different instances', 'שחק ב-10 התקנות שונות'],
        ['Signed in as Alex, but the sign-in could not be saved (disk full). After a restart you will need to sign in again',
          'מחובר בתור \u2068Alex\u2069, אך לא ניתן היה לשמור את החיבור (\u2068disk full\u2069). אחרי הפעלה מחדש יהיה צריך להתחבר שוב'],
        ['Signed in as Alex', 'מחובר בתור \u2068Alex\u2069'],
        ['Reward: Gold accent color', 'פרס: צבע הדגשה זהב'],
        ['Reward: Title: Legend', 'פרס: תואר: אגדה'],
        ['Neon lime accent color', 'צבע הדגשה ליים ניאון'],
        ['Turn off Discord activity', 'כבה פעילות ב-Discord'],
        ['Turn on Discord activity', 'הפעל פעילות ב-Discord'],
        // An hour goal's progress keeps each number with its unit.
        ['0.0 h / 100 h (0%)', '0.0 ש׳ / 100 ש׳ (0%)'],
        ['12 h / 25 h (48%)', '12 ש׳ / 25 ש׳ (48%)'],
        ['0.5 h / 3.0 h (16%)', '0.5 ש׳ / 3.0 ש׳ (16%)'],
        // The count stays with its noun beside a version.
        ['Fabric 1.21.4 · 3 mods', '\u2068Fabric 1.21.4\u2069 · 3 מודים'],
        ['Skyblock will get the controls and video settings of Survival. Its own options are replaced.',
          '\u2068Skyblock\u2069 תקבל את הגדרות השליטה והתצוגה של \u2068Survival\u2069. האפשרויות שלה יוחלפו.'],
        ['troubleshoot', 'פתרון בעיות'],
        // One hour is said in the singular, on its own and on an instance's row.
        ['1 hour ago', 'לפני שעה'],
        ['5 hours ago', 'לפני 5 שעות'],
        ['Skyblock · 1 hour ago', 'Skyblock · לפני שעה'],
        ['shortcuts', 'קיצורים'],
        // A choice whose label is already Hebrew (a language's own name) stays as it is written.
        ['Interface language: עברית', 'שפת הממשק: עברית'],
        ['Interface language: English', 'שפת הממשק: English'],
        // A choice that is a time or a number has no words to translate: the setting's name is.
        ['Starts at: 17:00', 'מתחילה ב: 17:00'],
        ['Ends at: 04:00', 'מסתיימת ב: 04:00'],
        ['Instance cards per row: 2', 'כרטיסי התקנות בשורה: 2'],
        ['Set Starts at: 17:00', 'הגדר מתחילה ב: 17:00'],
        ['Unknown setting: 17:00', 'Unknown setting: 17:00'],
        // Progress texts of the backend with their names and counts.
        ['Downloading mods... 3/12', 'מוריד מודים... 3/12'],
        ['Copying world 2 of 5: My World', 'מעתיק עולם 2 מתוך 5: \u2068My World\u2069'],
        ['Left out 1 link that this system does not let Quillmora copy: mods/shared',
          'הושאר בחוץ: קישור אחד שהמערכת לא מאפשרת ל-Quillmora להעתיק: \u2068mods/shared\u2069'],
        ['Left out 2 links to other places, which Quillmora does not follow: a; b and 2 more. Left out 1 file that are no regular files (pipes, sockets or devices): c',
          'הושאר בחוץ: 2 קישורים למקומות אחרים, ש-Quillmora לא עוקב אחריהם: \u2068a; b\u2069 ועוד 2. הושאר בחוץ: קובץ אחד שאינו קובץ רגיל (צינור, שקע או התקן): \u2068c\u2069'],
        ['Saved: /home/p/Downloads/A. B.qminst. Left out 1 world whose names Quillmora cannot use (a control character, a character the system refuses, or a name that leads out of the folder): saves/x',
          'נשמר: \u2068/home/p/Downloads/A. B.qminst\u2069. הושאר בחוץ: עולם אחד ש-Quillmora לא יכול להשתמש בשמו (תו בקרה, תו שהמערכת דוחה, או שם שמוביל אל מחוץ לתיקייה): \u2068saves/x\u2069'],
        // The start-up question about lost folders: one sentence in Hebrew word order, the folders kept apart.
        ['An instance folder is on this computer but not in your list: Fabric 1.20.1 (1 mod). Adding it back keeps all files.',
          'תיקיית התקנה אחת נמצאת במחשב הזה אבל לא ברשימה שלך: \u2068Fabric 1.20.1\u2069 (מוד אחד). החזרתה שומרת את כל הקבצים.'],
        ['2 instance folders are on this computer but not in your list: Fabric 1.20.1 (2 mods), 1.21.4 (0 mods). Adding them back keeps all files.',
          '2 תיקיות התקנה נמצאות במחשב הזה אבל לא ברשימה שלך: \u2068Fabric 1.20.1\u2069 (2 מודים), \u20681.21.4\u2069 (0 מודים). החזרתן שומרת את כל הקבצים.'],
        ['3 mods, 1 world, last changed 12/1/2026', '3 מודים, עולם אחד, שונתה לאחרונה ב-\u206812/1/2026\u2069'],
        // A write the window's storage did not keep; a browser's own reason stays as it is.
        ["Could not save your changes: the window's storage did not keep them", 'לא ניתן לשמור את השינויים שלך: האחסון של החלון לא שמר אותם'],
        ["Could not save your changes: the window's storage is full", 'לא ניתן לשמור את השינויים שלך: האחסון של החלון מלא'],
        ['Could not save your changes: The database is locked.', 'לא ניתן לשמור את השינויים שלך: \u2068The database is locked.\u2069'],
        // The run settings an instance file carried and the import left out.
        ['Java path, the command run after the game closes', 'נתיב Java, הפקודה שרצה אחרי שהמשחק נסגר'],
        ['Added My Pack. Left out: the command run before launch', '\u2068My Pack\u2069 נוספה. לא נלקח מהקובץ: הפקודה שרצה לפני ההפעלה'],
        ['Added Sky - the rest of its mods install when you press Play. Left out: Java arguments, Java path',
          '\u2068Sky\u2069 נוספה - שאר המודים שלה יותקנו כשתלחץ על שחק. לא נלקח מהקובץ: ארגומנטים ל-Java, נתיב Java'],
        ['Added Sky. Left out: Java arguments, Java flags', 'Added Sky. Left out: Java arguments, Java flags'],
        // Texts the windows build from counts, sizes and times: a size keeps its number and unit
        // together, names stay as they are.
        ['4 GB', '\u20664 GB\u2069'],
        ['4 GB for the game, 16 GB in this PC', '\u20664 GB\u2069 למשחק, \u206616 GB\u2069 במחשב הזה'],
        ['Offline - a moment ago', 'לא מקוון - לפני רגע'],
        ['Offline - 1 d ago', 'לא מקוון - לפני יום'],
        ['Offline - 5 h ago', 'לא מקוון - לפני 5 ש׳'],
        ['1 friend request', 'בקשת חברות אחת'],
        ['3 friend requests', '3 בקשות חברות'],
        ['· joined Yesterday', '· התחברת אתמול'],
        ['Created! It opens Survival directly.', 'נוצר! הוא פותח את \u2068Survival\u2069 ישירות.'],
        ['Created! It opens My Pack and joins [::1]:25570 directly.', 'נוצר! הוא פותח את \u2068My Pack\u2069 ומתחבר ל-\u2068[::1]:25570\u2069 ישירות.'],
        // A title of two instances; a text that only looks like one stays as it is.
        ['Survival vs Skyblock', '\u2068Survival\u2069 מול \u2068Skyblock\u2069'],
        ['Tom vs Jerry', 'Tom vs Jerry'],
        ['Only in Survival (3)', 'רק ב-\u2068Survival\u2069 (3)'],
        ['Fabric 1.21.4 (loader 0.16.9) · 3 mods · 2 worlds · 1 resource packs · 4 GB · last used 12/1/2026',
          '\u2068Fabric 1.21.4\u2069 (טוען \u20680.16.9\u2069) · 3 מודים · 2 עולמות · חבילת משאבים אחת · \u20664 GB\u2069 · שימוש אחרון \u206812/1/2026\u2069'],
        ['3 mods have a version for 1.21.4. 2 do not: A, B', 'ל-3 מודים יש גרסה ל-\u20681.21.4\u2069. ל-2 אין: \u2068A, B\u2069'],
        ['The test failed: Discord is not running (open the Discord app and try again)', 'הניסיון נכשל: אפליקציית Discord לא פועלת (פתח אותה ונסה שוב)'],
        ['Quillmora sent the test activity. Discord accepted it for the application "Quill".',
          'Quillmora שלח את פעילות הניסיון. Discord קיבל אותה עבור האפליקציה "\u2068Quill\u2069".'],
        ['Playing Survival - 00:12:34', 'משחק ב-\u2068Survival\u2069 - 00:12:34'],
      ];
      // (as the page shows them: texts added to the page after the switch)
      const shown = await page.evaluate(async (cases) => {
        const box = el('div');
        box.id = 'msgBox';
        document.body.appendChild(box);
        const spans = cases.map(([en]) => box.appendChild(el('span', '', en)));
        // The translator's observer was queued at the first change: one microtask later it has run.
        await new Promise((r) => queueMicrotask(r));
        const out = spans.map((x) => x.textContent);
        box.remove();
        return out;
      }, cases);
      assert.deepEqual(shown, cases.map(([, he]) => he));
    });

    await t.test('an empty field reads right to left; a field with text follows its text', async () => {
      const dirs = await page.evaluate(async () => {
        // (read where they stand: a visit to the Mods page would add texts the later checks compare)
        const mods = $('#modSearch');
        const set = $('#setSearch');
        const read = () => [getComputedStyle(mods).direction, getComputedStyle(set).direction];
        const empty = read();
        mods.value = 'sodium';
        set.value = 'java';
        const latin = read();
        mods.value = 'מפה';
        const hebrew = getComputedStyle(mods).direction;
        mods.value = '';
        set.value = '';
        return { empty, latin, hebrew, marks: [mods.getAttribute('dir'), set.getAttribute('dir')], holder: mods.placeholder };
      });
      assert.deepEqual(dirs, { empty: ['rtl', 'rtl'], latin: ['ltr', 'ltr'], hebrew: 'rtl', marks: ['auto', 'auto'], holder: 'חיפוש ב-Modrinth...' });
      await page.screenshot({ path: join(buildDir, 'screenshots', 'mods-search-he.png') });
    });

    await t.test('numbers keep their places beside Hebrew words; a number with its unit, coordinates and codes read left to right', async () => {
      const r = await page.evaluate(async () => {
        // The left edge of the `nth` `part` in the text below `root`.
        const left = (root, part, nth = 0) => {
          const w = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
          for (let n = w.nextNode(); n; n = w.nextNode()) {
            let at = -1;
            for (let i = 0; i <= nth && (at = n.nodeValue.indexOf(part, at + 1)) >= 0; i++);
            if (at < 0) continue;
            const range = document.createRange();
            range.setStart(n, at);
            range.setEnd(n, at + part.length);
            return Math.round(range.getBoundingClientRect().left);
          }
          return null;
        };
        const tick = () => new Promise((res) => setTimeout(res, 30));
        const out = {};
        // The tools' results, as the tools write them.
        sheet('Stack calculator', qmStackTool());
        await tick();
        const stacks = $('#sheet .tool-out > div');
        out.stacks = [stacks.textContent, left(stacks, '15') > left(stacks, '40')];
        sheet('Tick calculator', qmTicksTool());
        await tick();
        const secs = $('#sheet .tool-out > div');
        out.seconds = [secs.textContent, left(secs, '1200.00') > left(secs, 'שניות')];
        sheet('Chunk finder', qmChunkTool());
        const [x, z] = $$('#sheet input');
        x.value = '-8';
        z.value = '16';
        x.dispatchEvent(new Event('input'));
        await tick();
        const chunk = $('#sheet .tool-out > div');
        out.chunk = [left(chunk, '-') < left(chunk, '1', 0) && left(chunk, '1', 0) < left(chunk, '1', 1), left(chunk, '1', 1) < left(chunk, 'צ')];
        const uuid = el('p', 'tool-out', '069a79f4-44e9-4726-a5be-fca90e38aaf5');
        $('#sheet .sheet-body').appendChild(uuid);
        out.uuid = left(uuid, '069a') < left(uuid, 'fca9');
        $('#sheet').remove();
        // A size in a Hebrew sentence, a slider's value, and an instance card's loader and play time.
        const box = document.body.appendChild(el('div'));
        const meta = box.appendChild(qmInstCard({ id: 'bidi0001', name: 'Bidi', version: '1.21.4', loader: 'Fabric', ram: 4, mods: [], playtime: 5400 }))
          .querySelector('.inst-meta');
        const line = box.appendChild(el('div', '', '4 GB for the game, 24 GB in this PC'));
        const value = box.appendChild(el('output', '', '15 min'));
        await tick();
        out.size = [left(line, '4 GB') < left(line, 'GB'), left(line, '4 GB') > left(line, '24 GB')];
        out.value = [value.textContent, left(value, '15') > left(value, 'דק׳')];
        out.card = [meta.textContent, left(meta, 'Fabric') > left(meta, '·') && left(meta, '·') > left(meta, 'ש׳') &&
          left(meta, 'ש׳') > left(meta, '30')];
        box.remove();
        return out;
      });
      assert.deepEqual(r, {
        stacks: ['15 ערימות מלאות + 40 נוספים', true], seconds: ['1200.00 שניות', true], chunk: [true, true], uuid: true,
        size: [true, true], value: ['15 דק׳', true], card: ['Fabric 1.21.4 · 1 ש׳ 30 דק׳', true],
      });
    });

    await t.test('screenshot of the Settings page in Hebrew', async () => {
      await page.evaluate(() => { $('#trBox').remove(); go('settings'); $('#content').scrollTop = 0; });
      mkdirSync(join(buildDir, 'screenshots'), { recursive: true });
      await page.screenshot({ path: join(buildDir, 'screenshots', 'settings-he.png') });
    });

    await t.test('with right-to-left off, Hebrew shows left to right', async () => {
      await page.evaluate(() => { S.rtl = false; applySettings(); });
      assert.deepEqual(await page.evaluate(() => [document.documentElement.dir, $('#sidebar .nav[data-page="play"] .lbl').textContent]), ['ltr', 'שחק']);
      await page.evaluate(() => { S.rtl = true; applySettings(); });
      assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
    });

    await t.test('switching back restores every English text, also of texts added after the switch', async () => {
      await page.evaluate(() => { const x = el('span', '', 'Compact layout'); x.id = 'lateText'; document.body.appendChild(x); });
      await until(() => page.evaluate(() => $('#lateText').textContent === 'פריסה צפופה'), 'the late text translated');
      await page.selectOption('[data-s="lang"]', 'en');
      assert.equal(await page.evaluate(() => $('#lateText').textContent), 'Compact layout');
      await page.evaluate(() => $('#lateText').remove());
      assert.deepEqual(await snapshot(page), english);
      assert.deepEqual(await page.evaluate(() => [document.documentElement.dir, document.documentElement.lang, $$('[dir="auto"]').length]), ['ltr', 'en', 0]);
    });

    await t.test('every text the backend reports while it works, and every message the pages write out whole, reads Hebrew', async () => {
      const texts = [...backendTexts(), ...pageMessages()];
      assert.ok(texts.includes('Downloading modpack... 3/10') && texts.includes('Copying world 3 of 3: Sample'), JSON.stringify(texts));
      const shown = await page.evaluate(async (texts) => {
        S.lang = 'he';
        applySettings();
        const box = el('div');
        document.body.appendChild(box);
        const spans = texts.map((x) => box.appendChild(el('span', '', x)));
        // The translator's observer was queued at the first change: one microtask later it has run.
        await new Promise((r) => queueMicrotask(r));
        const out = spans.map((x) => x.textContent);
        box.remove();
        S.lang = 'en';
        applySettings();
        return out;
      }, texts);
      assert.deepEqual(texts.filter((x, i) => looksEnglish(shown[i])), []);
    });

    await t.test('a stored language code that is not in the registry is English', async () => {
      await page.evaluate(() => localStorage.setItem('qm.settings', JSON.stringify({ ...S, lang: 'xx' })));
      await app.reload();
      assert.deepEqual(await page.evaluate(() => [S.lang, qmLang.get(), document.documentElement.dir === 'rtl']), ['en', 'en', false]);
    });

    await t.test('every page walked in Hebrew: nothing visible stays English', async () => {
      await seedInstances(page);
      // Folders the list does not know, for the lost instances window and the start-up question.
      for (const [id, file] of [['lost0001', 'mods/a.jar'], ['lost0002', 'saves/W/level.dat']]) {
        mkdirSync(join(app.home.data, 'instances', id, file, '..'), { recursive: true });
        writeFileSync(join(app.home.data, 'instances', id, file), 'x');
      }
      const missing = await walk(page, 'he', services);
      assert.deepEqual(missing, {});
      await page.evaluate(() => { S.lang = 'en'; applySettings(); });
    });

    await t.test('no script errors', async () => {
      assert.deepEqual(app.errors, []);
      assert.deepEqual(await page.evaluate(() => window.qmErrors || []), []);
    });
  } finally {
    await services.close();
    await app.close();
  }
});
