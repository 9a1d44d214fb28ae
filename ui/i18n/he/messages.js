// Hebrew patterns for messages built around names and counts: toasts, dialog titles and progress
// lines of the pages.
(() => {
  const he = QM_LANGUAGES.he;
  const t = (s) => he.dict.get(String(s).trim()) ?? s;
  // A name, path or other outside text, kept in its own direction inside the Hebrew sentence.
  const n = (s) => '\u2068' + s + '\u2069';
  // The run settings an instance file carried and the import left out, as a list: "Java path, the
  // command run before launch" (null when a part is none of them).
  const RUN_PARTS = new Map([['Java arguments', 'ארגומנטים ל-Java'], ['Java path', 'נתיב Java'],
    ['the command run before launch', 'הפקודה שרצה לפני ההפעלה'], ['the command run after the game closes', 'הפקודה שרצה אחרי שהמשחק נסגר']]);
  const runParts = (s) => {
    const parts = s.split(', ');
    return parts.every((p) => RUN_PARTS.has(p)) ? parts.map((p) => RUN_PARTS.get(p)).join(', ') : null;
  };
  // Why a write to the window's storage did not hold; a browser's own text stays as it is.
  const STORE_CAUSES = new Map([["the window's storage did not keep them", 'האחסון של החלון לא שמר אותם'],
    ["the window's storage is full", 'האחסון של החלון מלא']]);
  const failed = (f) => (!f ? '' : f === '1' ? ', אחד נכשל' : ', ' + f + ' נכשלו');
  // A play time as the pages write it: "1h 5m", "1 h 5 min", "1.5 h" or "12 min".
  const T = '\\d+h \\d+m|\\d+ h \\d+ min|\\d+(?:\\.\\d+)? h|\\d+ min';
  const dur = (s) => s.replace(/^(\d+) ?h (\d+) ?m(?:in)?$/, '$1 ש׳ $2 ד׳').replace(/^(\d+(?:\.\d+)?) h$/, '$1 ש׳')
    .replace(/^(\d+) min$/, '$1 דק׳');
  he.patterns.unshift(
    [new RegExp('^Total playtime: (' + T + ')\\.$'), (m) => 'זמן משחק כולל: ' + dur(m[1]) + '.'],
    [/^Game options of (.+) \(render distance, FPS\.\.\.\)$/, (m) => 'אפשרויות המשחק של ' + n(m[1]) + ' (טווח רינדור, FPS...)'],
  );
  qmAddPatterns('he', [
    // Shortcut starts handed to the running launcher.
    [/^Waiting to start: (.+)$/, (m) => 'ממתין להפעלה: ' + m[1].split(', ').map(n).join(', ')],
    // Instances.
    [/^Created (.+) - its mods install when you press Play$/, (m) => 'ההתקנה ' + n(m[1]) + ' נוצרה - המודים שלה יותקנו כשתלחץ על שחק'],
    [/^Created (.+)$/, (m) => 'ההתקנה ' + n(m[1]) + ' נוצרה'],
    [/^Deleted (.+)$/, (m) => 'ההתקנה ' + n(m[1]) + ' נמחקה'],
    [/^Renamed to "(.+)"$/, (m) => 'השם שונה ל-"' + n(m[1]) + '"'],
    [/^Renamed to (.+)$/, (m) => 'השם שונה ל-' + n(m[1])],
    [/^Icon updated for (.+)$/, (m) => 'הסמל של ' + n(m[1]) + ' עודכן'],
    [/^Imported (.+) - mods install when you press Play$/, (m) => n(m[1]) + ' יובאה - המודים יותקנו כשתלחץ על שחק'],
    [/^Imported (.+) \((\d+) folders and files\)$/, (m) => n(m[1]) + ' יובאה (' + m[2] + ' תיקיות וקבצים)'],
    [/^Added (.+) - the rest of its mods install when you press Play$/, (m) => n(m[1]) + ' נוספה - שאר המודים שלה יותקנו כשתלחץ על שחק'],
    [/^Added (.+?)( - the rest of its mods install when you press Play)?\. Left out: (.+)$/, (m) => runParts(m[3]) &&
      n(m[1]) + ' נוספה' + (m[2] ? ' - שאר המודים שלה יותקנו כשתלחץ על שחק' : '') + '. לא נלקח מהקובץ: ' + runParts(m[3])],
    [{ exec: (s) => (runParts(s) ? [s] : null) }, (m) => runParts(m[0])],
    [/^Could not save your changes: (.+)$/, (m) => 'לא ניתן לשמור את השינויים שלך: ' + (STORE_CAUSES.get(m[1]) || n(m[1]))],
    [/^Added back (\d+) instances?$/, (m) => (m[1] === '1' ? 'התקנה אחת הוחזרה' : m[1] + ' התקנות הוחזרו')],
    [/^Added back (.+)$/, (m) => n(m[1]) + ' הוחזרה'],
    [/^Added (\d+) file\(s\) to (.+)$/, (m) => m[1] + ' קבצים נוספו אל ' + n(m[2])],
    [/^Drop \.jar mods or \.zip packs to add them to (.+)$/, (m) => 'שחרר כאן מודים (‎.jar) או חבילות (‎.zip) כדי להוסיף אותם אל ' + n(m[1])],
    [/^Add a tag to (\d+) instances$/, (m) => 'הוסף תגית ל-' + m[1] + ' התקנות'],
    [/^Group for (\d+) instances$/, (m) => 'קבוצה ל-' + m[1] + ' התקנות'],
    [/^Compare: (.+) vs (.+)$/, (m) => 'השוואה: ' + n(m[1]) + ' מול ' + n(m[2])],
    [/^Export (.+) to a file$/, (m) => 'ייצוא ' + n(m[1]) + ' לקובץ'],
    [/^Export (.+)$/, (m) => 'ייצוא ' + n(m[1])],
    [/^Delete (\d+) instances\?$/, (m) => 'למחוק ' + m[1] + ' התקנות?'],
    [/^Delete "(.+)"\?$/, (m) => 'למחוק את "' + n(m[1]) + '"?'],
    [/^(.+)\. Their mods, worlds and settings are removed\. This cannot be undone\.$/, (m) =>
      n(m[1]) + '. המודים, העולמות וההגדרות שלהן יוסרו. אי אפשר לבטל את זה.'],
    [/^The launcher started empty, but a saved copy of your data exists\. (.+) \((\d+) instances\)\.$/, (m) =>
      'המשגר נפתח ריק, אבל קיים עותק שמור של הנתונים שלך מ-' + n(m[1]) + ' (' + m[2] + ' התקנות).'],
    [/^This replaces your current instances and settings with the copy from (.+) \((\d+) instances\)\.$/, (m) =>
      'זה מחליף את ההתקנות וההגדרות הנוכחיות שלך בעותק מ-' + n(m[1]) + ' (' + m[2] + ' התקנות).'],
    [/^A new (.+) instance is created with a copy of: (.+)\. Your original \.minecraft folder is not changed\. Mods are copied as files \(they are not listed in "Installed" until you reinstall them from Modrinth\)\.$/,
      (m) => 'תיווצר התקנת ' + n(m[1]) + ' חדשה עם עותק של: ' + m[2].split(', ').map(t).join(', ') +
        '. תיקיית ‎.minecraft המקורית שלך לא משתנה. המודים מועתקים כקבצים (הם לא יופיעו ב"מותקנים" עד שתתקין אותם מחדש מ-Modrinth).'],
    [/^The play time counter of (.+) goes back to zero\.$/, (m) => 'מונה זמן המשחק של ' + n(m[1]) + ' יתאפס.'],
    [/^Pre-flight check: (.+)$/, (m) => 'בדיקה לפני ההפעלה: ' + n(m[1])],
    [/^Game options: (.+)$/, (m) => 'אפשרויות המשחק: ' + n(m[1])],
    [/^Saved in (\d+) instances?$/, (m) => (m[1] === '1' ? 'נשמר בהתקנה אחת' : 'נשמר ב-' + m[1] + ' התקנות')],
    [/^Copied (\d+) options file\(s\) to (.+)$/, (m) => m[1] + ' קובצי אפשרויות הועתקו אל ' + n(m[2])],
    [/^Found (\d+) new files? in the (.+) folder$/, (m) =>
      (m[1] === '1' ? 'נמצא קובץ חדש אחד' : 'נמצאו ' + m[1] + ' קבצים חדשים') + ' בתיקייה של ' + n(m[2])],
    // Worlds and backups.
    [/^Delete world "(.+)"\?$/, (m) => 'למחוק את העולם "' + n(m[1]) + '"?'],
    [/^Copy "(.+)" to another instance$/, (m) => 'העתק את "' + n(m[1]) + '" להתקנה אחרת'],
    [/^Copied as "(.+)"$/, (m) => 'הועתק בשם "' + n(m[1]) + '"'],
    [/^Restored as "(.+)"$/, (m) => 'שוחזר בשם "' + n(m[1]) + '"'],
    [/^Copied (\d+) new backups \((.+) MB\) to (.+)$/, (m) => m[1] + ' גיבויים חדשים (' + m[2] + ' MB) הועתקו אל ' + n(m[3])],
    [/^Backed up (\d+) world\(s\) before launching$/, (m) => m[1] + ' עולמות גובו לפני ההפעלה'],
    // Play, console and statistics.
    [/^The end of this log is uploaded to (.+)\. Anyone who has the link( that comes back)? can open it\. The log may contain your player name\.$/,
      (m) => 'סוף היומן הזה יועלה אל ' + n(m[1]) + '. כל מי שיש לו את הקישור' + (m[2] ? ' שיתקבל' : '') +
        ' יוכל לפתוח אותו. היומן עשוי לכלול את שם השחקן שלך.'],
    [/^Launch preset: (.+)$/, (m) => 'הגדרת הפעלה: ' + n(m[1])],
    [/^You have played (\d+) minutes today and your limit is (\d+) minutes\. Play anyway\?$/, (m) =>
      'שיחקת היום ' + m[1] + ' דקות והמגבלה שלך היא ' + m[2] + ' דקות. לשחק בכל זאת?'],
    [/^Joining (.+)\.\.\.$/, (m) => 'מתחבר ל-' + n(m[1]) + '...'],
    [/^Link copied: (.+)$/, (m) => 'הקישור הועתק: ' + n(m[1])],
    [/^Disabled (.+)\. Start the game again to test$/, (m) => n(m[1]) + ' כובה. הפעל את המשחק שוב כדי לבדוק'],
    // A log file or crash report in the Logs tab of an instance.
    [/^(Log|Crash report): (.+)$/, (m) => t(m[1]) + ': ' + n(m[2])],
    // The crash help's button for a mod that the errors name, with how often they name it.
    [/^Disable (.+) \((\d+)x\)$/, (m) => 'כבה את ' + n(m[1]) + ' (' + m[2] + ' פעמים)'],
    // (and the dependencies window's button for a mod that clashes with another)
    [/^Disable (.+)$/, (m) => 'כבה את ' + n(m[1])],
    [/^Found (\d+) Java install\(s\) - click the box to choose$/, (m) => 'נמצאו ' + m[1] + ' התקנות Java - לחץ על התיבה כדי לבחור'],
    [new RegExp('^Played (' + T + ') in (.+)$'), (m) => 'שיחקת ' + dur(m[1]) + ' ב-' + n(m[2])],
    [new RegExp('^Played (' + T + ')$'), (m) => 'שיחקת ' + dur(m[1])],
    [new RegExp('^You have been playing (.+) for (' + T + ')\\. Time for a short break\\?$'), (m) =>
      'אתה משחק ב-' + n(t(m[1])) + ' כבר ' + dur(m[2]) + '. אולי הפסקה קצרה?'],
    [/^Daily play time limit reached \((\d+) min\)\. Time to stop for today!$/, (m) =>
      'הגעת למגבלת זמן המשחק היומית (' + m[1] + ' דק׳). הגיע הזמן לעצור להיום!'],
    // Mods and modpacks.
    // The dependencies window: its headings and rows.
    [/^Missing required mods \((\d+)\)$/, (m) => 'מודים נדרשים חסרים (' + m[1] + ')'],
    [/^Conflicts \((\d+)\)$/, (m) => 'התנגשויות (' + m[1] + ')'],
    [/^Needed by (.+) \(project (.+)\)$/, (m) => 'נדרש על ידי ' + n(m[1]) + ' (פרויקט ' + n(m[2]) + ')'],
    [/^(.+) says it does not work with (.+)$/, (m) => n(m[1]) + ' מציין שהוא לא עובד עם ' + n(m[2])],
    [/^Installed (.+) \((.+)\) - press Play$/, (m) => n(m[1]) + ' הותקנה (' + n(m[2]) + ') - לחץ על שחק'],
    [/^Installed (.+)$/, (m) => n(m[1]) + ' הותקן'],
    [/^Saved: (.+)$/, (m) => 'נשמר: ' + n(m[1])],
    [/^Moving (.+) to Minecraft 26\.3 left its files where they are: (.+)$/, (m) =>
      'המעבר של ' + n(m[1]) + ' ל-Minecraft 26.3 השאיר את הקבצים שלה במקומם: ' + n(m[2])],
    [/^(\d+) item\(s\) could not be installed: (.+)$/, (m) => 'לא ניתן היה להתקין ' + m[1] + ' פריטים: ' + n(m[2])],
    [/^Updated (\d+) item\(s\)(?:, (\d+) failed)?$/, (m) => m[1] + ' פריטים עודכנו' + failed(m[2])],
    [/^Could not check (\d+) item\(s\)$/, (m) => 'לא ניתן היה לבדוק ' + m[1] + ' פריטים'],
    [/^(\d+) mods (enabled|disabled)(?:, (\d+) failed)?$/, (m) =>
      m[1] + ' מודים ' + (m[2] === 'enabled' ? 'הופעלו' : 'כובו') + failed(m[3])],
    [/^Saved (\d+) mods$/, (m) => m[1] + ' מודים נשמרו'],
    [/^(\d+) mods will install on play \((.+)\)$/, (m) => m[1] + ' מודים יותקנו בהפעלה (' + n(m[2]) + ')'],
    [/^No Modrinth mods to check in (.+)$/, (m) => 'אין מודים מ-Modrinth לבדיקה ב-' + n(m[1])],
    [/^Checking (\d+) mods\.\.\.$/, (m) => 'בודק ' + m[1] + ' מודים...'],
    [/^Checking (\d+)\/(\d+)\.\.\.$/, (m) => 'בודק ' + m[1] + '/' + m[2] + '...'],
    [/^Installing (\d+)\/(\d+)\.\.\.$/, (m) => 'מתקין ' + m[1] + '/' + m[2] + '...'],
    [/^Checking (\d+) of (\d+)\.\.\.$/, (m) => 'בודק ' + m[1] + ' מתוך ' + m[2] + '...'],
    [/^Updating (\d+) of (\d+)\.\.\.$/, (m) => 'מעדכן ' + m[1] + ' מתוך ' + m[2] + '...'],
    [/^Applying "(.+)"\.\.\.$/, (m) => 'מחיל את "' + n(m[1]) + '"...'],
    [/^Profile "(.+)": (\d+) mods switched(?:, (\d+) failed)?$/, (m) =>
      'פרופיל "' + n(m[1]) + '": ' + m[2] + ' מודים הוחלפו' + failed(m[3])],
    [/^(.+) is now on (.+): (\d+) mods updated, (\d+) switched off(?:, (\d+) failed \(switched off: (.+)\))?$/, (m) =>
      n(m[1]) + ' עברה ל-' + n(m[2]) + ': ' + m[3] + ' מודים עודכנו, ' + m[4] + ' כובו' +
        (m[5] ? ', ' + m[5] + ' נכשלו (כובו: ' + n(m[6]) + ')' : '')],
    [/^These could not be updated and are switched off: (.+)$/, (m) => 'את אלה לא ניתן היה לעדכן והם כובו: ' + n(m[1])],
    [/^Save mod collection from (.+)$/, (m) => 'שמור אוסף מודים מ-' + n(m[1])],
    [/^Add collection "(.+)" to (.+)$/, (m) => 'הוסף את האוסף "' + n(m[1]) + '" אל ' + n(m[2])],
    [/^Safe mode: disable all mods in (.+)$/, (m) => 'מצב בטוח: כבה את כל המודים ב-' + n(m[1])],
    [/^Enable all mods in (.+)$/, (m) => 'הפעל את כל המודים ב-' + n(m[1])],
    [/^Check dependencies and conflicts: (.+)$/, (m) => 'בדוק תלויות והתנגשויות: ' + n(m[1])],
    [/^Mod profiles of (.+)$/, (m) => 'פרופילי המודים של ' + n(m[1])],
    [/^Mod profile "(.+)" for (.+)$/, (m) => 'פרופיל המודים "' + n(m[1]) + '" עבור ' + n(m[2])],
    [/^Upgrade (.+) to another Minecraft version \(with its mods\)$/, (m) => 'שדרג את ' + n(m[1]) + ' לגרסת Minecraft אחרת (עם המודים שלה)'],
    [/^Dependencies and conflicts: (.+)$/, (m) => 'תלויות והתנגשויות: ' + n(m[1])],
    [/^Mod profiles: (.+)$/, (m) => 'פרופילי מודים: ' + n(m[1])],
    [/^Remove (.+)\?$/, (m) => 'להסיר את ' + n(m[1]) + '?'],
    // Skins, accounts and the network.
    [/^Loaded (.+)'s skin( and cape)?( \(saved copy\))?$/, (m) =>
      (m[2] ? 'הסקין והגלימה של ' : 'הסקין של ') + n(m[1]) + (m[2] ? ' נטענו' : ' נטען') + (m[3] ? ' (עותק שמור)' : '')],
    [/^This changes the skin of (.+) for everyone on every server\. You can change it back any time on the game's website\.$/, (m) =>
      'זה משנה את הסקין של ' + n(m[1]) + ' לכולם בכל שרת. אפשר להחזיר אותו בכל עת באתר של המשחק.'],
    [/^This changes what everybody sees on (.+)\. You can change it back any time\.$/, (m) =>
      'זה משנה את מה שכולם רואים על ' + n(m[1]) + '. אפשר להחזיר את זה בכל עת.'],
    [/^Library is full \((\d+)\)\. Remove one first$/, (m) => 'הספרייה מלאה (' + m[1] + '). הסר אחד קודם'],
    [/^Saved "(.+)"$/, (m) => '"' + n(m[1]) + '" נשמר'],
    [/^Added (\S+)$/, (m) => n(m[1]) + ' נוסף'],
    [/^Connected as (.+)\. Opening the website\.\.\.$/, (m) => 'מחובר בתור ' + n(m[1]) + '. פותח את האתר...'],
    [/^Connected as (.+)$/, (m) => 'מחובר בתור ' + n(m[1])],
    // Desktop.
    [/^(\d+) shortcuts deleted$/, (m) => m[1] + ' קיצורי דרך נמחקו'],
    [/^Taskbar grouping: (separate|together)\. (\d+) shortcuts updated\. If a pinned button does not follow, unpin and pin it again$/,
      (m) => 'קיבוץ בשורת המשימות: ' + (m[1] === 'separate' ? 'נפרד' : 'יחד') + '. ' + m[2] +
        ' קיצורי דרך עודכנו. אם כפתור מוצמד לא מתעדכן, בטל את ההצמדה והצמד אותו שוב'],
    [/^Version (.+) is installed on this computer and this file is version (.+)\. Replace the installed program with this older one\? Cancel keeps the installed one; your instances and settings stay either way\.$/,
      (m) => 'גרסה ' + n(m[1]) + ' מותקנת במחשב הזה, והקובץ הזה הוא גרסה ' + n(m[2]) +
        '. להחליף את התוכנה המותקנת בגרסה הישנה הזו? ביטול משאיר את הגרסה המותקנת; ההתקנות וההגדרות שלך נשמרות בכל מקרה.'],
    [/^Delete all (\d+) shortcuts\?$/, (m) => 'למחוק את כל ' + m[1] + ' קיצורי הדרך?'],
    // Discord's own answer reads Hebrew when it is a known one.
    [/^Discord activity: (.+)$/, (m) => 'פעילות Discord: ' + (he.dict.has(m[1]) ? t(m[1]) : n(m[1]))],
    // A setting and the choice just made in it (the command palette's toasts). It matches only when
    // both parts are known phrases, so later patterns still see every other "a: b". A language's
    // own name (the choices of "Interface language") counts as known and stays as it is written, and
    // so does a choice without words (a time "17:00", a number "2", a size "125%").
    [{ exec: (s) => {
      const m = /^([^:]+): (.+)$/.exec(s);
      const known = (p) => he.dict.has(p) || Object.values(QM_LANGUAGES).some((l) => l.name === p) || !/\p{L}/u.test(p);
      return m && he.dict.has(m[1]) && known(m[2]) ? m : null;
    } }, (m) => t(m[1]) + ': ' + t(m[2])],
  ]);
})();

qmAddPhrases('he', {
  'A newer Quillmora is installed': 'גרסה חדשה יותר של Quillmora מותקנת', 'Replace': 'החלף',
  'Could not replace the installed Quillmora. Close it and try again': 'לא ניתן היה להחליף את Quillmora המותקן. סגור אותו ונסה שוב',
  'No newer version of Quillmora is installed': 'לא מותקנת גרסה חדשה יותר של Quillmora',
});

// The launch's progress as the backend reports it, and the start screen of a shortcut.
qmAddPhrases('he', {
  'Open Quillmora': 'פתח את Quillmora', 'Checking Minecraft version...': 'בודק את גרסת Minecraft...',
  'Preparing Java...': 'מכין את Java...', 'Downloading Java': 'מוריד את Java', 'Downloading libraries': 'מוריד ספריות',
  'Downloading game assets': 'מוריד את קבצי המשחק', 'Starting Minecraft...': 'מפעיל את Minecraft...',
});
(() => {
  const n = (s) => '\u2068' + s + '\u2069';
  qmAddPatterns('he', [
    [/^Finding (.+) for Minecraft (.+)\.\.\.$/, (m) => 'מחפש את ' + n(m[1]) + ' עבור Minecraft ' + n(m[2]) + '...'],
    [/^Waiting for another (.+) install to finish\.\.\.$/, (m) => 'ממתין לסיום התקנה אחרת של ' + n(m[1]) + '...'],
    [/^Installing (.+) \(first time only, about a minute\)\.\.\.$/, (m) => 'מתקין את ' + n(m[1]) + ' (רק בפעם הראשונה, כדקה)...'],
    [/^Installing mods (\d+)\/(\d+)$/, (m) => 'מתקין מודים ' + m[1] + '/' + m[2]],
    [/^(.+) is running$/, (m) => n(m[1]) + ' פועלת'],
  ]);
})();
