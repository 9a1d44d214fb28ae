// Hebrew for the windows that build their texts from counts, sizes and times: the pre-flight
// check, the launcher's memory, the self-test, the comparisons, the shortcut made, the uninstall
// dialog, the network's team, friends and capes, and the Discord set-up and test.
qmAddPhrases('he', {
  // The launcher's memory.
  'Launcher memory': 'זיכרון המשגר',
  'These numbers are what Linux reports as each process\'s share of memory. Minecraft itself uses the memory you gave the instance. Turn on "Low memory mode" to give some of this back while you play.':
    'אלה המספרים ש-Linux מדווחת כחלקו של כל תהליך בזיכרון. Minecraft עצמו משתמש בזיכרון שהקצית להתקנה. הפעל את "מצב זיכרון נמוך" כדי להחזיר חלק מזה בזמן שאתה משחק.',
  'These numbers are what Windows reports as working set. Minecraft itself uses the memory you gave the instance. Turn on "Low memory mode" to give some of this back while you play.':
    'אלה המספרים ש-Windows מדווחת כערכת העבודה (working set). Minecraft עצמו משתמש בזיכרון שהקצית להתקנה. הפעל את "מצב זיכרון נמוך" כדי להחזיר חלק מזה בזמן שאתה משחק.',
  // The self-test's results.
  'all present': 'כולם קיימים', 'not found (fine)': 'לא נמצאה (זה בסדר)', 'n/a': 'לא זמין',
  '(hidden: the masker could not run)': '(מוסתר: מסתיר הסודות לא הצליח לרוץ)',
  // The comparisons.
  'vs': 'מול',
  // The uninstall dialog.
  'Uninstall Quillmora?': 'להסיר את Quillmora?',
  'The launcher will close and delete itself. This can\'t be undone.': 'המשגר ייסגר וימחק את עצמו. אי אפשר לבטל את זה.',
  'Also delete instances, mods and settings': 'מחק גם את ההתקנות, המודים וההגדרות',
  // Servers.
  'Could not connect - server may be offline': 'לא ניתן להתחבר - ייתכן שהשרת לא מקוון',
  // The network: team, friends, capes.
  '(owner)': '(בעלים)', 'Join a team': 'הצטרף לצוות', 'Join with the code': 'הצטרף עם הקוד',
  'You are not in a team yet. Make one, or join a friend\'s team with the code they send you.':
    'אתה עדיין לא בצוות. צור צוות, או הצטרף לצוות של חבר עם הקוד שהוא שולח לך.',
  'a moment ago': 'לפני רגע',
  'Choose a cape. You see it here right away, and other Quillmora players see it on you in the game (you need the Quillmora client).':
    'בחר גלימה. אתה רואה אותה כאן מיד, ושחקני Quillmora אחרים רואים אותה עליך במשחק (צריך את לקוח Quillmora).',
  // Discord.
  'Optional: under Rich Presence > Art Assets, upload the Quillmora logo with the name logo.':
    'לא חובה: תחת Rich Presence > Art Assets, העלה את הלוגו של Quillmora בשם logo.',
  'Paste the ID into Settings > Launcher > Discord, start the Discord app and play.':
    'הדבק את המזהה בהגדרות > משגר > Discord, הפעל את אפליקציית Discord ושחק.',
  'The activity stays on your profile for 15 seconds. If you do not see it: in Discord\'s Activity Privacy settings, turn on sharing your detected activities and showing your current activity as a status message, and make sure your status is not Invisible. Look at your own profile card or your name in a server member list.':
    'הפעילות נשארת בפרופיל שלך 15 שניות. אם אינך רואה אותה: בהגדרות פרטיות הפעילות של Discord, הפעל את שיתוף הפעילויות שזוהו ואת הצגת הפעילות הנוכחית כהודעת מצב, וודא שהמצב שלך אינו בלתי נראה. הסתכל בכרטיס הפרופיל שלך או בשם שלך ברשימת החברים של שרת.',
  // The content row of a mod that comes with the launcher.
  'bundled': 'מצורף למשגר',
});

(() => {
  const he = QM_LANGUAGES.he;
  // A name or other outside text, kept in its own direction inside the Hebrew sentence.
  const n = (s) => '\u2068' + s + '\u2069';
  // A part of a sentence in Hebrew when it has a translation (of its own or through a pattern).
  const tr = (s) => {
    const out = typeof qmLang !== 'undefined' ? qmLang.phrase(s) : he.dict.get(s);
    return out === null || out === undefined ? null : out.trim();
  };
  // One or many: [the Hebrew for one, the Hebrew for many after the number].
  const count = (k, one, many) => (Number(k) === 1 ? one : k + ' ' + many);
  // A time in the past as the network's windows write it.
  const agoNet = (s) => {
    let m;
    if (s === 'a moment ago') return 'לפני רגע';
    if ((m = /^(\d+) min ago$/.exec(s))) return 'לפני ' + m[1] + ' דק׳';
    if ((m = /^(\d+) h ago$/.exec(s))) return m[1] === '1' ? 'לפני שעה' : 'לפני ' + m[1] + ' ש׳';
    if ((m = /^(\d+) d ago$/.exec(s))) return m[1] === '1' ? 'לפני יום' : 'לפני ' + m[1] + ' ימים';
    return null;
  };
  // The self-test's counts: the English noun and the Hebrew for one and for many.
  const NOUNS = {
    instances: ['התקנה אחת', 'התקנות'], files: ['קובץ אחד', 'קבצים'], backups: ['גיבוי אחד', 'גיבויים'],
    worlds: ['עולם אחד', 'עולמות'], results: ['תוצאה אחת', 'תוצאות'], commands: ['פקודה אחת', 'פקודות'],
  };
  const names = () => (typeof instances !== 'undefined' && Array.isArray(instances) ? instances.map((r) => String(r.name)) : []);
  qmAddPatterns('he', [
    // The launcher's memory (also a row of the self-test).
    [/^(\d+) MB in total: the launcher (\d+) MB \+ the window \((WebView2|WebKit), (\d+) process(?:es)?\) (\d+) MB$/, (m) =>
      'סך הכול ' + m[1] + ' MB' + ': המשגר ' + m[2] + ' MB' + ' + החלון (' + n(m[3]) + ', ' +
        count(m[4], 'תהליך אחד', 'תהליכים') + ') ' + m[5] + ' MB'],
    // The pre-flight check's findings.
    [/^(.+) is an offline account - online servers will not accept it$/, (m) => n(m[1]) + ' הוא חשבון לא מקוון - שרתים מקוונים לא יקבלו אותו'],
    [/^(\d+(?:\.\d+)?) GB for the game, (\d+) GB in this PC$/, (m) => m[1] + ' GB' + ' למשחק, ' + m[2] + ' GB' + ' במחשב הזה'],
    [/^(\d+(?:\.\d+)?) GB free$/, (m) => m[1] + ' GB' + ' פנויים'],
    [/^(\d+) mods will download before the game starts$/, (m) =>
      (m[1] === '1' ? 'מוד אחד יירד' : m[1] + ' מודים יירדו') + ' לפני שהמשחק מתחיל'],
    [/^(\d+) mods installed$/, (m) => (m[1] === '1' ? 'מוד אחד מותקן' : m[1] + ' מודים מותקנים')],
    [/^(\d+) mods are switched off$/, (m) => (m[1] === '1' ? 'מוד אחד כבוי' : m[1] + ' מודים כבויים')],
    [/^(.+) is not in the version list - it will be looked up when you play$/, (m) =>
      'הגרסה ' + n(m[1]) + ' לא ברשימת הגרסאות - היא תחופש כשתשחק'],
    // The self-test: the time a check took, and the results themselves.
    [/^\((\d+) ms\)$/, (m) => '(' + m[1] + ' ms' + ')'],
    [/^Could not reach the wiki: (.+)$/, (m) => 'לא ניתן להגיע לוויקי: ' + n(m[1])],
    [/^(\d+) GB, (\d+) threads$/, (m) => m[1] + ' GB' + ', ' + count(m[2], 'תהליכון אחד', 'תהליכונים')],
    [/^found, (\d+) mods, (\d+) worlds$/, (m) => 'נמצאה, ' + count(m[1], 'מוד אחד', 'מודים') + ', ' + count(m[2], 'עולם אחד', 'עולמות')],
    [/^(\d+) items in Minecraft (.+)$/, (m) => count(m[1], 'פריט אחד', 'פריטים') + ' ב-Minecraft ' + n(m[2])],
    [/^(\d+) (instances|files|backups|worlds|results|commands)$/, (m) => count(m[1], NOUNS[m[2]][0], NOUNS[m[2]][1])],
    [/^missing: (.+)$/, (m) => 'חסרים: ' + n(m[1])],
    [/^(\d+) \(see "Copy error report"\)$/, (m) => m[1] + ' (ראה "העתק דוח שגיאות")'],
    // The comparisons: a title of two instances (split where both sides are names of instances),
    // and what only one of them has.
    [/^(.+) vs (.+)$/, (m) => {
      const all = names();
      const parts = m[0].split(' vs ');
      for (let i = 1; i < parts.length; i++) {
        const a = parts.slice(0, i).join(' vs ');
        const b = parts.slice(i).join(' vs ');
        if (all.includes(a) && all.includes(b)) return n(a) + ' מול ' + n(b);
      }
      return null;
    }],
    [/^Only in (.+) \((\d+)\)$/, (m) => 'רק ב-' + n(m[1]) + ' (' + m[2] + ')'],
    // The shortcut made.
    [/^Created! It opens (.+?)(?: and joins (\S+))? directly\.$/, (m) =>
      'נוצר! הוא פותח את ' + n(m[1]) + (m[2] ? ' ומתחבר ל-' + n(m[2]) : '') + ' ישירות.'],
    // The Servers page: when a server was joined last.
    [/^· joined (.+)$/, (m) => {
      const when = tr(m[1]);
      return when ? '· התחברת ' + when : null;
    }],
    // The network: the invite code, a friend last seen, the requests, a cape for a rank.
    [/^Invite code: (.*)$/, (m) => 'קוד הזמנה: ' + n(m[1])],
    [/^(\d+) (h|d) ago$/, (m) => agoNet(m[0])],
    [/^Offline - (a moment ago|\d+ min ago|\d+ h ago|\d+ d ago)$/, (m) => 'לא מקוון - ' + agoNet(m[1])],
    [/^(\d+) friend requests?$/, (m) => count(m[1], 'בקשת חברות אחת', 'בקשות חברות')],
    [/^Only for the rank (.+)$/, (m) => 'רק לדרגה ' + n(m[1])],
    // Discord's test.
    [/^The test failed: (.+)$/, (m) => 'הניסיון נכשל: ' + (tr(m[1]) ?? n(m[1]))],
    [/^Discord accepted it for the application "(.*)"$/, (m) => 'Discord קיבל אותה עבור האפליקציה "' + n(m[1]) + '"'],
    [/^Quillmora sent the test activity\. (.*)\.$/, (m) => 'Quillmora שלח את פעילות הניסיון. ' + (tr(m[1]) ?? n(m[1])) + '.'],
    // A play time of hours and minutes, or of hours, on its own.
    [/^(\d+) h (\d+) min$/, (m) => m[1] + ' ש׳ ' + m[2] + ' דק׳'],
    [/^(\d+(?:\.\d+)?) h$/, (m) => m[1] + ' ש׳'],
    [/^1 mod$/, () => 'מוד אחד'],
    // The import from other launchers: an instance found, a world to pick, the summary.
    [/^(.+?)(?: \(loader (.+)\))? · (\d+) mods · (\d+) worlds · (\d+) resource packs(?: · (\d+) GB)?(?: · last used (.+))?$/, (m) =>
      (he.dict.get(m[1]) ?? n(m[1])) + (m[2] ? ' (טוען ' + n(m[2]) + ')' : '') + ' · ' + count(m[3], 'מוד אחד', 'מודים') + ' · ' +
        count(m[4], 'עולם אחד', 'עולמות') + ' · ' + count(m[5], 'חבילת משאבים אחת', 'חבילות משאבים') + (m[6] ? ' · ' + m[6] + ' GB' : '') +
        (m[7] ? ' · שימוש אחרון ' + n(m[7]) : '')],
    [/^\((\d+(?:\.\d+)?) (GB|MB), (.+)\)$/, (m) => '(' + m[1] + ' ' + m[2] + ', ' + n(m[3]) + ')'],
    [/^(\d+) of (\d+) worlds · (\d+(?:\.\d+)?) (GB|MB)$/, (m) => m[1] + ' מתוך ' + m[2] + ' עולמות · ' + m[3] + ' ' + m[4]],
    [/^"(.+)" is ready: (.+?)( \(detected from your mods\))?, (\d+(?:\.\d+)?) GB\.$/, (m) =>
      '"' + n(m[1]) + '" מוכנה: ' + n(m[2]) + (m[3] ? ' (זוהה מהמודים שלך)' : '') + ', ' + m[4] + ' GB.'],
    [/^(\d+) of (\d+) mods and packs were recognized on Modrinth \(they show up in Installed and can be updated\)\. (\d+) are kept as local files\.$/,
      (m) => m[1] + ' מתוך ' + m[2] + ' מודים וחבילות זוהו ב-Modrinth (הם מופיעים ב"מותקנים" ואפשר לעדכן אותם). ' +
        (m[3] === '1' ? 'אחד נשמר כקובץ מקומי.' : m[3] + ' נשמרים כקבצים מקומיים.')],
    [/^Copied (\d+) folders and files\. Mod settings, game options and key bindings came along\. Your original (.+) files were not changed\.$/,
      (m) => 'הועתקו ' + m[1] + ' תיקיות וקבצים. הגדרות המודים, אפשרויות המשחק ומקשי השליטה הגיעו איתם. הקבצים המקוריים של ' + n(m[2]) +
        ' לא שונו.'],
    // Mod collections and profiles with their counts, the version upgrade.
    [/^(.+) - (\d+) mods$/, (m) => n(m[1]) + ' - ' + count(m[2], 'מוד אחד', 'מודים')],
    [/^(.+) - (\d+) mods on$/, (m) => n(m[1]) + ' - ' + (m[2] === '1' ? 'מוד אחד מופעל' : m[2] + ' מודים מופעלים')],
    [/^(\d+) mods have a version for (.+?)\. (\d+) do not(?:: (.+)|\.)$/, (m) =>
      (m[1] === '1' ? 'למוד אחד יש' : 'ל-' + m[1] + ' מודים יש') + ' גרסה ל-' + n(m[2]) + '. ' +
        (m[3] === '1' ? 'לאחד אין' : 'ל-' + m[3] + ' אין') + (m[4] ? ': ' + n(m[4]) : '.')],
    [/^Upgrade to (.+)$/, (m) => 'שדרג ל-' + n(m[1])],
    // The Play page's status while a game runs.
    [/^Playing (.+) - (\d+:\d\d:\d\d)$/, (m) => 'משחק ב-' + n(m[1]) + ' - ' + m[2]],
  ]);
})();
