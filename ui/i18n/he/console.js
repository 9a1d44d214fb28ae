// Hebrew for the game console: the crash help and the console's own lines in its log view and copy.
qmAddPhrases('he', {
  'Not enough memory. Raise the memory for this instance (Edit instance, slider).':
    'אין מספיק זיכרון. הגדל את הזיכרון של ההתקנה הזו (עריכת התקנה, מחוון).',
  'Wrong Java version. Clear the Java path so Quillmora uses the right one automatically.':
    'גרסת Java שגויה. נקה את נתיב Java כדי ש-Quillmora תבחר את הנכונה אוטומטית.',
  'A mod needs another mod or a different version. Check Mods > Installed, or press Check for updates.':
    'מוד צריך מוד אחר או גרסה אחרת. בדוק ב-מודים > מותקנים, או לחץ על בדוק עדכונים.',
  'Two mods conflict with each other. Disable the mods you added most recently.':
    'שני מודים מתנגשים זה בזה. כבה את המודים שהוספת לאחרונה.',
  'A broken key binding crashed the game. Open the instance folder, edit options.txt and delete lines containing "key.keyboard.-1", then start again.':
    'קיצור מקשים פגום הקריס את המשחק. פתח את תיקיית ההתקנה, ערוך את options.txt ומחק את השורות שמכילות "key.keyboard.-1", ואז הפעל שוב.',
  'The memory setting is too high for this computer. Lower the RAM in the instance settings.':
    'הגדרת הזיכרון גבוהה מדי למחשב הזה. הורד את ה-RAM בהגדרות ההתקנה.',
  'Graphics problem. Update your graphics driver.': 'בעיה גרפית. עדכן את מנהל ההתקן של כרטיס המסך.',
  'A network problem stopped the game. Check your internet and try again.': 'בעיית רשת עצרה את המשחק. בדוק את החיבור לאינטרנט ונסה שוב.',
});
qmAddPatterns('he', [
  [/^\.\.\. (\d+) KiB of the log skipped \.\.\.$/, (m) => '... דולגו ' + m[1] + ' KiB מהיומן ...'],
]);
