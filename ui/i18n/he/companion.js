// Hebrew phrases of the companion mods' pages: the settings cards, the logo-mod report, the
// instance menu's action and the in-game client settings editor.
qmAddPhrases('he', {
  'Quillmora Badge': 'Quillmora Badge', 'Quillmora Master': 'Quillmora Master', 'Logo in TAB': 'הסמל ברשימת TAB',
  // The palette hint of the companion entries: the program's name, as it is written.
  'quillmora': 'Quillmora',
  'Add Quillmora Badge to my Fabric instances': 'הוסף את Quillmora Badge להתקנות ה-Fabric שלי',
  'A tiny mod that shows the Quillmora logo next to other Quillmora players in the TAB list (white, or in the color of their rank). Added when you press Play to Fabric instances on Minecraft 1.16 to 1.21.11, imported ones too. Needs no Fabric API. To skip one instance, switch the mod off in its Mods tab. In the game you can also set "enabled": false in config/quillmora-badge.json':
    'מוד זעיר שמציג את הסמל של Quillmora ליד שחקני Quillmora אחרים ברשימת TAB (בלבן, או בצבע הדרגה שלהם). הוא נוסף כשלוחצים על שחק להתקנות Fabric של Minecraft 1.16 עד 1.21.11, גם למיובאות. לא צריך Fabric API. כדי לדלג על התקנה אחת, כבה את המוד בלשונית המודים שלה. במשחק אפשר גם לכתוב "enabled": false בקובץ config/quillmora-badge.json',
  'Add the Quillmora client to all my Fabric instances (26.3 and 1.21.x)': 'הוסף את הלקוח של Quillmora לכל התקנות ה-Fabric שלי (26.3 ו-1.21.x)',
  'The in-game client (Right Shift menu, HUD, zoom...) and the Quillmora logo in the TAB list. It is added when you press Play. It only exists for Minecraft 26.3 with Fabric for now. To skip one instance, switch the mod off in its Mods tab':
    'הלקוח שבתוך המשחק (תפריט Shift ימני, HUD, זום...) והסמל של Quillmora ברשימת TAB. הוא נוסף כשלוחצים על שחק. כרגע הוא קיים רק ל-Minecraft 26.3 עם Fabric. כדי לדלג על התקנה אחת, כבה את המוד בלשונית המודים שלה',
  'Add to all my instances now': 'הוסף עכשיו לכל ההתקנות שלי',
  'Puts the Quillmora logo mod into every Fabric instance you already have (and shows what happened in each one). It is also done when the launcher starts and when you press Play':
    'מכניס את מוד הסמל של Quillmora לכל התקנת Fabric שכבר יש לך (ומראה מה קרה בכל אחת). זה נעשה גם כשהמשגר עולה וכשלוחצים על שחק',
  'Add now': 'הוסף עכשיו', 'Adding to your instances...': 'מוסיף להתקנות שלך...', 'Logo in the TAB list': 'הסמל ברשימת TAB',
  'The game is running: it is added next time': 'המשחק פועל: המוד יתווסף בפעם הבאה', 'Quillmora Badge is in': 'Quillmora Badge מותקן',
  'The mod is switched off in this instance': 'המוד כבוי בהתקנה הזו', 'Quillmora Master is in (it includes the logo)': 'Quillmora Master מותקן (הוא כולל את הסמל)',
  'Off in settings': 'כבוי בהגדרות', 'Not Fabric': 'לא Fabric',
  'Add the Quillmora logo mod to all my instances': 'הוסף את מוד הסמל של Quillmora לכל ההתקנות שלי',
  'Add the Quillmora mod to the selected instance': 'הוסף את המוד של Quillmora להתקנה הנבחרת',
  'Quillmora client settings of the selected instance': 'הגדרות הלקוח של Quillmora בהתקנה הנבחרת',
  'Add Quillmora client...': 'הוסף את הלקוח של Quillmora...', 'Update Quillmora client...': 'עדכן את הלקוח של Quillmora...',
  'Add Quillmora mod...': 'הוסף את המוד של Quillmora...', 'Update Quillmora mod...': 'עדכן את המוד של Quillmora...',
  'Quillmora client settings...': 'הגדרות הלקוח של Quillmora...',
  'The game is running: close it first': 'המשחק פועל: סגור אותו קודם',
  'Quillmora client updated to the version of this launcher': 'הלקוח של Quillmora עודכן לגרסה של המשגר הזה',
  'Quillmora Master added: press Right Shift in the game for the menu': 'Quillmora Master נוסף: לחץ על Shift ימני במשחק כדי לפתוח את התפריט',
  'The mod file is switched off in this instance (quillmora-master.jar.disabled). Enable it in the Mods tab':
    'קובץ המוד כבוי בהתקנה הזו (quillmora-master.jar.disabled). הפעל אותו בלשונית המודים',
  'The mod file is switched off in this instance (quillmora-master-121.jar.disabled). Enable it in the Mods tab':
    'קובץ המוד כבוי בהתקנה הזו (quillmora-master-121.jar.disabled). הפעל אותו בלשונית המודים',
  'The mod file is switched off in this instance (quillmora-badge.jar.disabled). Enable it in the Mods tab':
    'קובץ המוד כבוי בהתקנה הזו (quillmora-badge.jar.disabled). הפעל אותו בלשונית המודים',
  'Quillmora logo mod updated': 'מוד הסמל של Quillmora עודכן',
  'Quillmora Badge added (logo in the TAB list). The full client menu exists for 26.3 and 1.21 - 1.21.11 for now':
    'Quillmora Badge נוסף (סמל ברשימת TAB). תפריט הלקוח המלא קיים כרגע ל-26.3 ול-1.21 - 1.21.11',
  'This instance has no Quillmora client yet. Use "Add Quillmora client" in its 3 dots menu first':
    'בהתקנה הזו עדיין אין לקוח של Quillmora. השתמש קודם ב"הוסף את הלקוח של Quillmora" בתפריט שלוש הנקודות שלה',
  'Start the game once so the client can list its modules, then open this again': 'הפעל את המשחק פעם אחת כדי שהלקוח יפרט את המודולים שלו, ואז פתח את זה שוב',
  'The client settings file is not readable': 'אי אפשר לקרוא את קובץ ההגדרות של הלקוח',
  'The game is running: close it to change these settings': 'המשחק פועל: סגור אותו כדי לשנות את ההגדרות האלה',
  'Saving...': 'שומר...', 'Saved': 'נשמר', 'Profile:': 'פרופיל:', '+ New': '+ חדש',
  'A new profile that starts as a copy of this one': 'פרופיל חדש שמתחיל כהעתק של הנוכחי', 'Up to 5 profiles': 'עד 5 פרופילים',
  'Delete': 'מחק', 'Cannot delete the last profile': 'אי אפשר למחוק את הפרופיל האחרון', 'Rename': 'שנה שם', 'Pick another name': 'בחר שם אחר',
  'Search modules...': 'חיפוש מודולים...', 'All': 'הכול', 'Only on': 'רק פעילים', 'Only off': 'רק כבויים', 'Settings': 'הגדרות',
  'Hide settings': 'הסתר הגדרות', 'No modules match': 'אין מודולים מתאימים',
  'The same settings as the Right Shift menu in the game, for this instance. Every instance has its own.':
    'אותן הגדרות כמו בתפריט Shift ימני במשחק, עבור ההתקנה הזו. לכל התקנה יש הגדרות משלה.',
  'Quillmora Master (in-game client)': 'Quillmora Master (לקוח בתוך המשחק)',
  'Quillmora Master (in-game client, 1.21)': 'Quillmora Master (לקוח בתוך המשחק, 1.21)',
  'Quillmora Badge (logo in the TAB list)': 'Quillmora Badge (סמל ברשימת TAB)',
  'Close': 'סגור', 'Utility': 'כלים', 'Visual': 'מראה', 'Performance': 'ביצועים',
});
qmAddPatterns('he', [
  [/^Quillmora client settings: (.+)$/, (m) => 'הגדרות הלקוח של Quillmora: \u2068' + m[1] + '\u2069'],
  [/^(\d+) of (\d+) instances have the logo mod( \((\d+) new\))?\.$/,
    (m) => 'ב-' + m[1] + ' מתוך ' + m[2] + ' התקנות יש את מוד הסמל' + (m[3] ? ' (' + m[4] + ' חדשות)' : '') + '.'],
  // The disk-use row of an instance folder (the companion installs create such folders early).
  [/^(.+) \(worlds (.+), mods (.+), logs (.+)\)$/, (m) => m[1] + ' (עולמות ' + m[2] + ', מודים ' + m[3] + ', יומנים ' + m[4] + ')'],
  [/^bundled · (.+)$/, (m) => 'מצורף למשגר · ' + m[1]],
  [/^Not Fabric \((.+)\)$/, (m) => 'לא Fabric (' + m[1] + ')'],
  [/^No build for Minecraft (.+) \(Quillmora Badge: 1\.16 - 1\.21\.11, Quillmora Master: 26\.3\)$/,
    (m) => 'אין גרסה ל-Minecraft ' + m[1] + ' (Quillmora Badge: 1.16 - 1.21.11, Quillmora Master: 26.3)'],
  [/^Could not add: (.+)$/, (m) => 'לא ניתן להוסיף: ' + m[1]],
  [/^Could not save: (.+)$/, (m) => 'לא ניתן לשמור: ' + m[1]],
  [/^Could not read the client settings: (.+)$/, (m) => 'לא ניתן לקרוא את הגדרות הלקוח: ' + m[1]],
  [/^Could not add the Quillmora mod: (.+)$/, (m) => 'לא ניתן להוסיף את המוד של Quillmora: ' + m[1]],
  [/^Could not put the build of (\S+) for Minecraft (.+?) in place: (.+)$/,
    (m) => 'לא ניתן להתקין את ' + m[1] + ' בגרסה ל-Minecraft ' + m[2] + ': ' + m[3]],
  [/^The Quillmora logo mod was added to (\d+) instances?$/, (m) => 'מוד הסמל של Quillmora נוסף ל-' + m[1] + ' התקנות'],
  [/^Added to (\d+) instances?$/, (m) => 'נוסף ל-' + m[1] + ' התקנות'],
  [/^- (.+)$/, (m) => '- ' + (QM_LANGUAGES.he.dict.get(m[1]) ?? m[1])],
  [/^Quillmora mod needs Fabric \(this instance is (.+)\)\. Create a Fabric instance first$/,
    (m) => 'המוד של Quillmora צריך Fabric (ההתקנה הזו היא ' + m[1] + '). צור קודם התקנת Fabric'],
  [/^There is no Quillmora mod for Minecraft (.+) yet \(Master: 26\.3 and 1\.21 - 1\.21\.11, Badge: 1\.16 - 1\.21\.11\)$/,
    (m) => 'עדיין אין מוד של Quillmora ל-Minecraft ' + m[1] + ' (Master: 26.3 ו-1.21 - 1.21.11, Badge: 1.16 - 1.21.11)'],
]);
