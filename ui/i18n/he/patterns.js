// Hebrew patterns: phrases with numbers or names inside. A captured English part is looked up in
// the dictionary (names and unknown parts stay as they are).
(() => {
  const he = QM_LANGUAGES.he;
  const t = (s) => he.dict.get(String(s).trim()) ?? s;
  // A name or other user text, kept in its own direction inside the Hebrew sentence.
  const n = (s) => '\u2068' + s + '\u2069';
  qmAddPatterns('he', [
    [/^Join recent server: (.+)$/, (m) => 'התחבר לשרת אחרון: ' + n(m[1])],
    [/^Open (Play|Instances|Mods|Skins|Screenshots|News|Wiki|Servers|Tools) page$/, (m) => 'פתח את עמוד ' + t(m[1])],
    [/^Settings: (Appearance|Mouse|Game|Accounts|Launcher and data)$/, (m) => 'הגדרות: ' + t(m[1])],
    [/^Go to (.+)$/, (m) => 'מעבר ל' + t(m[1])],
    [/^Play (.+)$/, (m) => 'שחק ב-' + n(m[1])],
    [/^Join (.+)$/, (m) => 'התחבר ל-' + n(m[1])],
    [/^Open folder of (.+)$/, (m) => 'פתח את התיקייה של ' + n(m[1])],
    [/^Open console of (.+)$/, (m) => 'פתח את הקונסולה של ' + n(m[1])],
    [/^Open the folder of (.+)$/, (m) => 'פתח את התיקייה של ' + n(m[1])],
    [/^Open the console of (.+)$/, (m) => 'פתח את הקונסולה של ' + n(m[1])],
    [/^Open the page of (.+)$/, (m) => 'פתח את העמוד של ' + n(m[1])],
    [/^Rename (.+)$/, (m) => 'שנה שם ל-' + n(m[1])],
    [/^Duplicate (.+)$/, (m) => 'שכפל את ' + n(m[1])],
    // The folders a duplicate shares with its original, after "Duplicated." in the toast.
    [/^(Duplicated\. )?The copy shares these folders with (.+): (.+?)(?: and (\d+) more)?$/,
      (m) => (m[1] ? 'שוכפל. ' : '') + 'העותק חולק את התיקיות האלה עם ' + n(m[2]) + ': ' + m[3].split(', ').map(n).join(', ') +
        (m[4] ? ' ועוד ' + m[4] : '')],
    // ... and the files it shares: after the folders, or alone.
    [/^(Duplicated\. )?The copy shares these folders with (.+): (.+?)(?: and (\d+) more)?\. It shares these files too: (.+?)(?: and (\d+) more)?$/,
      (m) => (m[1] ? 'שוכפל. ' : '') + 'העותק חולק את התיקיות האלה עם ' + n(m[2]) + ': ' + m[3].split(', ').map(n).join(', ') +
        (m[4] ? ' ועוד ' + m[4] : '') + '. הוא חולק גם את הקבצים האלה: ' + m[5].split(', ').map(n).join(', ') +
        (m[6] ? ' ועוד ' + m[6] : '')],
    [/^(Duplicated\. )?The copy shares these files with (.+): (.+?)(?: and (\d+) more)?$/,
      (m) => (m[1] ? 'שוכפל. ' : '') + 'העותק חולק את הקבצים האלה עם ' + n(m[2]) + ': ' + m[3].split(', ').map(n).join(', ') +
        (m[4] ? ' ועוד ' + m[4] : '')],
    // A screenshot tile that is a folder named like a picture.
    [/^(.+) is a folder, not a picture: Quillmora does not delete it$/, (m) => n(m[1]) + ' היא תיקייה ולא תמונה: Quillmora לא מוחקת אותה'],
    [/^Add favorite: (.+)$/, (m) => 'הוסף למועדפים: ' + n(m[1])],
    [/^Remove favorite: (.+)$/, (m) => 'הסר מהמועדפים: ' + n(m[1])],
    [/^Reset the play time of (.+)$/, (m) => 'אפס את זמן המשחק של ' + n(m[1])],
    [/^Tags, color and Java preset: (.+)$/, (m) => 'תגיות, צבע והגדרת Java: ' + n(m[1])],
    [/^Archive (.+)$/, (m) => 'העבר לארכיון: ' + n(m[1])],
    [/^Unarchive (.+)$/, (m) => 'הוצא מהארכיון: ' + n(m[1])],
    [/^Find duplicate mods in (.+)$/, (m) => 'מצא מודים כפולים ב-' + n(m[1])],
    [/^Compare mods: (.+) vs (.+)$/, (m) => 'השוואת מודים: ' + n(m[1]) + ' מול ' + n(m[2])],
    [/^Copy mod list of (.+)$/, (m) => 'העתק את רשימת המודים של ' + n(m[1])],
    [/^(.+) will get the controls and video settings of (.+)\. Its own options are replaced\.$/,
      (m) => n(m[1]) + ' תקבל את הגדרות השליטה והתצוגה של ' + n(m[2]) + '. האפשרויות שלה יוחלפו.'],
    [/^Copy game options from (.+) to (.+)$/, (m) => 'העתק את אפשרויות המשחק מ-' + n(m[1]) + ' אל ' + n(m[2])],
    [/^Game options of (.+)$/, (m) => 'אפשרויות המשחק של ' + n(m[1])],
    [/^Show logs and crash reports of (.+)$/, (m) => 'הצג יומנים ודוחות קריסה של ' + n(m[1])],
    [/^Selected (.+)$/, (m) => 'נבחרה: ' + n(m[1])],
    [/^Toggle: (.+)$/, (m) => 'הפעלה/כיבוי: ' + t(m[1])],
    [/^Set (.+): (.+)$/, (m) => 'הגדר ' + t(m[1]) + ': ' + t(m[2])],
    [/^(.+): (on|off)$/, (m) => (he.dict.has(m[1]) ? t(m[1]) + ': ' + t(m[2]) : null)],
    [/^Color preset: (.+)$/, (m) => 'ערכת צבעים: ' + t(m[1])],
    [/^Preset: (.+)$/, (m) => 'ערכה: ' + t(m[1])],
    [/^Background: (.+)$/, (m) => 'רקע: ' + t(m[1])],
    [/^Accent: (.+)$/, (m) => 'צבע הדגשה: ' + t(m[1])],
    [/^Background tint: (.+)$/, (m) => 'גוון רקע: ' + t(m[1])],
    [/^Interface size (\d+)%$/, (m) => 'גודל הממשק ' + m[1] + '%'],
    [/^Look profile: (.+)$/, (m) => 'פרופיל מראה: ' + n(m[1])],
    [/^Look: (.+)$/, (m) => 'מראה: ' + n(m[1])],
    [/^Saved look "(.+)"$/, (m) => 'המראה "' + n(m[1]) + '" נשמר'],
    [/^Cursor: (.+)$/, (m) => 'סמן: ' + n(m[1])],
    [/^Rejoin last server: (.+)$/, (m) => 'חזור לשרת האחרון: ' + n(m[1])],
    [/^with (.+)$/, (m) => 'עם ' + n(m[1])],
    [/^Use account (.+) for (.+)$/, (m) => 'השתמש בחשבון ' + n(m[1]) + ' עבור ' + n(m[2])],
    [/^Use the default account for (.+)$/, (m) => 'השתמש בחשבון ברירת המחדל עבור ' + n(m[1])],
    [/^(.+) will use (.+)$/, (m) => n(m[1]) + ' ישתמש ב-' + n(m[2])],
    [/^Search Modrinth for "(.+)"$/, (m) => 'חפש ב-Modrinth את "' + n(m[1]) + '"'],
    [/^Search the SkyBlock wiki for "(.+)"$/, (m) => 'חפש בוויקי SkyBlock את "' + n(m[1]) + '"'],
    [/^(\d+) mods will install on play$/, (m) => m[1] + ' מודים יותקנו בהפעלה'],
    [/^Notifications \((\d+)\)$/, (m) => 'התראות (' + m[1] + ')'],
    [/^(\d+) hours ago$/, (m) => 'לפני ' + m[1] + ' שעות'],
    [/^(\d+) days ago$/, (m) => 'לפני ' + m[1] + ' ימים'],
    [/^(\d+) weeks ago$/, (m) => 'לפני ' + m[1] + ' שבועות'],
    [/^(\d+) min ago$/, (m) => 'לפני ' + m[1] + ' דק׳'],
    [/^Good (morning|afternoon|evening|night),$/, (m) => ({ morning: 'בוקר טוב,', afternoon: 'צהריים טובים,', evening: 'ערב טוב,', night: 'לילה טוב,' })[m[1]]],
    [/^(\d+) of (\d+) instances( · (\d+) archived)?$/, (m) => m[1] + ' מתוך ' + m[2] + ' התקנות' + (m[3] ? ' · ' + m[4] + ' בארכיון' : '')],
    [/^(\d+) of (\d+) · Minecraft (.+)$/, (m) => m[1] + ' מתוך ' + m[2] + ' · Minecraft ' + m[3]],
    [/^(\d+) mods$/, (m) => m[1] + ' מודים'],
    // The loader and version set apart, so that the count stays with its noun.
    [/^(.+) · (\d+) mods$/, (m) => n(m[1]) + ' · ' + m[2] + ' מודים'],
    // A clean of old logs with the linked log folders it left alone ("instance/folder"), then without.
    [/^Removed (\d+) old files \(([\d.]+) MB\)\. Not cleaned \((a link to another place|links to other places)\): (.+?)(?: and (\d+) more)?$/,
      (m) => 'הוסרו ' + m[1] + ' קבצים ישנים (' + m[2] + ' MB). ' +
        (m[3] === 'a link to another place' ? 'לא נוקתה תיקייה שהיא קישור למקום אחר: ' : 'לא נוקו תיקיות שהן קישורים למקומות אחרים: ') +
        m[4].split(', ').map(n).join(', ') + (m[5] ? ' ועוד ' + m[5] : '')],
    [/^Removed (\d+) old files \((.+) MB\)$/, (m) => 'הוסרו ' + m[1] + ' קבצים ישנים (' + m[2] + ' MB)'],
    [/^Restored (\d+) official instance\(s\)$/, (m) => 'שוחזרו ' + m[1] + ' התקנות רשמיות'],
    [/^Tip: (.+)$/, (m, lang) => {
      const list = typeof QM_TIPS !== 'undefined' && Array.isArray(QM_TIPS) ? QM_TIPS : [];
      const at = list.indexOf(m[1]);
      return at >= 0 && lang.tips[at] ? 'טיפ: ' + lang.tips[at] : null;
    }],
    [/^(\d+(?:\.\d+)?) (GB|MB|KB)$/, (m) => m[1] + ' ' + m[2]],
    // A translated title followed by a count in brackets.
    [/^(.+) \((\d+)\)$/, (m) => (he.dict.has(m[1]) ? t(m[1]) + ' (' + m[2] + ')' : null)],
    [/^(\d+)h (\d+)m$/, (m) => m[1] + ' ש׳ ' + m[2] + ' ד׳'],
    [/^(\d+) min$/, (m) => m[1] + ' דק׳'],
  ]);
})();
