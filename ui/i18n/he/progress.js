// Hebrew for the texts the backend reports while it works (modpack installs, imports, exports and
// unpacking, what they left out) and for the messages the pages build around them.
qmAddPhrases('he', {
  'The account of this shortcut was removed. Using the default one': 'החשבון של קיצור הדרך הזה הוסר. נעשה שימוש בחשבון ברירת המחדל',
  'Downloading modpack...': 'מוריד את חבילת המודים...', 'Downloading mods...': 'מוריד מודים...',
  'Applying pack settings...': 'מחיל את הגדרות החבילה...',
  'Copying game options and key bindings...': 'מעתיק את אפשרויות המשחק ואת מקשי השליטה...',
  'Copying the server list...': 'מעתיק את רשימת השרתים...', 'Copying mod data...': 'מעתיק את נתוני המודים...',
  'Packing settings...': 'אורז את ההגדרות...',
  'Recommended memory applied to every instance': 'הזיכרון המומלץ הוחל על כל ההתקנות',
  'This instance has no Modrinth mods to save': 'להתקנה הזו אין מודים מ-Modrinth לשמירה',
  'The server address of this shortcut is not valid. Not joining': 'כתובת השרת של קיצור הדרך הזה אינה תקינה. לא מתחברים לשרת',
});

(() => {
  const he = QM_LANGUAGES.he;
  const t = (s) => he.dict.get(String(s).trim());
  const n = (s) => '\u2068' + s + '\u2069';
  // What an import, an export or a copy left out, sentence by sentence: [English one, English
  // many and why, Hebrew one, Hebrew many (with the count) and why].
  const LEFT_OUT = [
    [' link', ' links', ' that this system does not let Quillmora copy: ',
      'קישור אחד שהמערכת לא מאפשרת ל-Quillmora להעתיק: ', (k) => k + ' קישורים שהמערכת לא מאפשרת ל-Quillmora להעתיק: '],
    [' file', ' files', ' that could not be unpacked again: ',
      'קובץ אחד שלא ניתן יהיה לחלץ שוב: ', (k) => k + ' קבצים שלא ניתן יהיה לחלץ שוב: '],
    [' link', ' links', ' to other places, which Quillmora does not follow: ',
      'קישור אחד למקום אחר, ש-Quillmora לא עוקב אחריו: ', (k) => k + ' קישורים למקומות אחרים, ש-Quillmora לא עוקב אחריהם: '],
    [' file', ' files', ' that are no regular files (pipes, sockets or devices): ',
      'קובץ אחד שאינו קובץ רגיל (צינור, שקע או התקן): ', (k) => k + ' קבצים שאינם קבצים רגילים (צינורות, שקעים או התקנים): '],
    [' entry that is', ' entries that are', ' no plain file of the launcher\'s folders (a link to another place, a pipe or a device): ',
      'פריט אחד שאינו קובץ רגיל בתיקיות של המשגר (קישור למקום אחר, צינור או התקן): ',
      (k) => k + ' פריטים שאינם קבצים רגילים בתיקיות של המשגר (קישור למקום אחר, צינור או התקן): '],
    [' world', ' worlds', ' whose names Quillmora cannot use (a control character, a character the system refuses, or a name that leads out of the folder): ',
      'עולם אחד ש-Quillmora לא יכול להשתמש בשמו (תו בקרה, תו שהמערכת דוחה, או שם שמוביל אל מחוץ לתיקייה): ',
      (k) => k + ' עולמות ש-Quillmora לא יכול להשתמש בשמותיהם (תו בקרה, תו שהמערכת דוחה, או שם שמוביל אל מחוץ לתיקייה): '],
    [' picked world that is', ' picked worlds that are', ' not in the launcher\'s folder (gone since the list, or a name that is not readable text): ',
      'עולם נבחר אחד שאינו בתיקייה של המשגר (נעלם מאז הרשימה, או שם שאינו טקסט קריא): ',
      (k) => k + ' עולמות נבחרים שאינם בתיקייה של המשגר (נעלמו מאז הרשימה, או שמות שאינם טקסט קריא): '],
  ];
  // The names after the colon: kept as they are, "and {n} more" said in Hebrew.
  const names = (s) => {
    const m = /^(.*) and (\d+) more$/.exec(s);
    return m ? n(m[1]) + ' ועוד ' + m[2] : n(s);
  };
  // One "Left out ..." sentence, or null when it is none of the known ones.
  const leftOutSentence = (s) => {
    if (!s.startsWith('Left out ')) return null;
    const rest = s.slice('Left out '.length);
    const m = /^(\d+)/.exec(rest);
    if (!m) return null;
    const k = m[1];
    for (const [one, many, why, heOne, heMany] of LEFT_OUT) {
      const head = k + (k === '1' ? one : many) + why;
      if (rest.startsWith(head)) return 'הושאר בחוץ: ' + (k === '1' ? heOne : heMany(k)) + names(rest.slice(head.length));
    }
    return null;
  };
  // Sentences joined with ". " (an export or import that left out more than one kind).
  const leftOut = (s) => {
    const parts = s.split(/\. (?=Left out \d)/);
    const out = parts.map(leftOutSentence);
    return out.every(Boolean) ? out.join('. ') : null;
  };
  // A lost folder as the start-up question names it: "Fabric 1.21.4 (3 mods)".
  const lostFolder = (s) => {
    const m = /^(.*?) ?\((\d+) mods?\)$/.exec(s);
    if (!m) return n(s);
    const mods = m[2] === '1' ? 'מוד אחד' : m[2] + ' מודים';
    return (m[1] ? n(m[1]) + ' ' : '') + '(' + mods + ')';
  };
  const lostFolders = (s) => s.split(', ').map(lostFolder).join(', ');
  qmAddPatterns('he', [
    // A progress text with its count, as the modpack install shows it: "Downloading mods... 3/10".
    [{ exec: (s) => {
      const m = /^(.+\.\.\.) (\d+)\/(\d+)$/.exec(s);
      return m && t(m[1]) ? m : null;
    } }, (m) => t(m[1]) + ' ' + m[2] + '/' + m[3]],
    [/^Copying (.+)\.\.\.$/, (m) => 'מעתיק את ' + n(m[1]) + '...'],
    [/^Copying world (\d+) of (\d+): (.+)$/, (m) => 'מעתיק עולם ' + m[1] + ' מתוך ' + m[2] + ': ' + n(m[3])],
    [/^Packing (.+)\.\.\.$/, (m) => 'אורז את ' + n(m[1]) + '...'],
    [/^Packing world (.+)\.\.\.$/, (m) => 'אורז את העולם ' + n(m[1]) + '...'],
    [/^Unpacked (\d+) files\.\.\.$/, (m) => 'חולצו ' + m[1] + ' קבצים...'],
    [{ exec: (s) => (leftOut(s) ? [s] : null) }, (m) => leftOut(m[0])],
    // An export's result with what it left out.
    [/^Saved: (.+?)\. (Left out \d.*)$/, (m) => leftOut(m[2]) && 'נשמר: ' + n(m[1]) + '. ' + leftOut(m[2])],
    // A folder the disk use lists that the instance list does not know.
    [/^Unknown instance \((.+)\)$/, (m) => 'התקנה לא ידועה (' + n(m[1]) + ')'],
    // The start-up question about lost instance folders, and a folder's line in the list of them.
    [/^An instance folder is on this computer but not in your list: (.+)\. Adding it back keeps all files\.$/,
      (m) => 'תיקיית התקנה אחת נמצאת במחשב הזה אבל לא ברשימה שלך: ' + lostFolders(m[1]) + '. החזרתה שומרת את כל הקבצים.'],
    [/^(\d+) instance folders are on this computer but not in your list: (.+)\. Adding them back keeps all files\.$/,
      (m) => m[1] + ' תיקיות התקנה נמצאות במחשב הזה אבל לא ברשימה שלך: ' + lostFolders(m[2]) + '. החזרתן שומרת את כל הקבצים.'],
    [/^(\d+) mods?, (\d+) worlds?(?:, last changed (.+))?$/, (m) => (m[1] === '1' ? 'מוד אחד' : m[1] + ' מודים') + ', ' +
      (m[2] === '1' ? 'עולם אחד' : m[2] + ' עולמות') + (m[3] ? ', שונתה לאחרונה ב-' + n(m[3]) : '')],
  ]);
})();
