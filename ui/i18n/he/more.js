// Hebrew: Quick actions and launch presets, Servers, Wiki, the network card, shortcuts, Taskbar,
// Discord activity and updates.
qmAddPhrases('he', {
  // Play: quick actions and launch presets.
  // The texts of the Linux build.
  'Quillmora now appears in the applications menu': 'Quillmora מופיע עכשיו בתפריט היישומים',
  'Applications menu entry (searchable in the menu)': 'רשומה בתפריט היישומים (ניתן לחפש בתפריט)',
  'Changes to shortcuts pinned to the taskbar can need a moment before the taskbar shows them.':
    'שינויים בקיצורי דרך המוצמדים לשורת המשימות יכולים לקחת רגע עד ששורת המשימות מציגה אותם.',
  'Every Quillmora shortcut on your desktop, applications menu and taskbar is removed. Your instances are not touched.':
    'כל קיצורי הדרך של Quillmora בשולחן העבודה, בתפריט היישומים ובשורת המשימות יוסרו. ההתקנות שלך לא ייפגעו.',
  'See every Quillmora shortcut on your desktop, applications menu and taskbar. Rename them, change their picture or delete them':
    'צפה בכל קיצורי הדרך של Quillmora בשולחן העבודה, בתפריט היישומים ובשורת המשימות. שנה את שמם, את התמונה שלהם או מחק אותם',
  'Start when you sign in': 'הפעל בכניסה למחשב', 'Normal (system)': 'רגיל (מערכת)', 'Bigger is easier to see': 'גדול יותר קל יותר לראות',
  'Auto (or pick a java program)': 'אוטומטי (או בחר תוכנת java)', 'Launcher memory (Quillmora + WebKit)': 'זיכרון המשגר (Quillmora + WebKit)',
  'Recent instances': 'התקנות אחרונות', 'View all': 'הצג הכל', 'desktop / taskbar': 'שולחן העבודה / שורת המשימות',
  'Pre-flight check (is everything ready?)': 'בדיקה לפני המראה (הכל מוכן?)', 'check': 'בדיקה',
  'Show notifications': 'הצג התראות', 'bell': 'פעמון',
  'How much memory does the launcher use?': 'כמה זיכרון המשגר צורך?', 'memory': 'זיכרון', 'accounts': 'חשבונות',
  'settings': 'הגדרות', 'Launcher and data': 'משגר ונתונים', 'Show the keyboard shortcuts': 'הצג את קיצורי המקלדת',
  'Scroll the page to the top': 'גלול לראש העמוד', 'Interface bigger': 'ממשק גדול יותר', 'Interface smaller': 'ממשק קטן יותר',
  'Quick actions': 'פעולות מהירות', 'Launch presets': 'הגדרות הפעלה שמורות', 'instance + server + account': 'התקנה + שרת + חשבון',
  'game console and logs': 'קונסולת המשחק ויומנים', 'its files, worlds and logs': 'הקבצים, העולמות והיומנים שלה',
  'Quillmora now appears in Windows search and in Settings > Apps': 'Quillmora מופיע עכשיו בחיפוש של Windows ובהגדרות > אפליקציות',
  'Launch presets (instance + server + account)': 'הגדרות הפעלה שמורות (התקנה + שרת + חשבון)', 'presets': 'הגדרות שמורות',
  // Instances.
  'See, rename, re-icon or delete every Quillmora shortcut': 'הצג, שנה שם, החלף סמל או מחק כל קיצור דרך של Quillmora',
  'Export to file': 'ייצוא לקובץ', 'one .qminst file': 'קובץ ‎.qminst אחד',
  // Wiki.
  'Wiki home': 'דף הבית של הוויקי', 'Browse': 'עיון', 'Skills': 'כישורים', 'Collections': 'אוספים', 'Minions': 'מיניונים', 'Slayers': 'סלאיירים',
  'Dungeons': 'מבוכים', 'Pets': 'חיות מחמד', 'Bazaar': 'בזאר', 'Auction House': 'בית המכירות הפומביות', 'Enchantments': 'כישופים',
  'Reforges': 'חישולים', 'Islands': 'איים', 'Fishing': 'דיג', 'Press the star on any article to keep it here.': 'לחץ על הכוכב בכל ערך כדי לשמור אותו כאן.',
  'Recently opened': 'נפתחו לאחרונה', 'Articles you open will show up here.': 'ערכים שתפתח יופיעו כאן.', 'Outside tools': 'כלים חיצוניים',
  'SkyCrypt (player stats) ↗': 'SkyCrypt (נתוני שחקן) ↗', 'Elite (tools) ↗': 'Elite (כלים) ↗', 'Hypixel forums ↗': 'הפורומים של Hypixel ↗',
  'Hypixel status ↗': 'מצב השרתים של Hypixel ↗',
  'Articles come from the community SkyBlock wiki (wiki.hypixel.net). Not affiliated with Hypixel.':
    'הערכים מגיעים מוויקי SkyBlock של הקהילה (wiki.hypixel.net). אין קשר ל-Hypixel.',
  'Search the wiki: items, minions, pets, slayers...': 'חיפוש בוויקי: פריטים, מיניונים, חיות מחמד, סלאיירים...',
  // Servers.
  'Refresh': 'רענן', 'Add server': 'הוסף שרת', 'No servers yet': 'אין עדיין שרתים',
  'Add a server to see whether it is online, who plays on it and how quickly it answers.': 'הוסף שרת כדי לראות אם הוא מקוון, מי משחק בו וכמה מהר הוא עונה.',
  'Order of the list': 'סדר הרשימה', 'Check the servers again on their own': 'בדוק שוב את השרתים באופן אוטומטי',
  'Refresh all servers': 'רענן את כל השרתים', 'servers': 'שרתים', 'Order added': 'סדר ההוספה', 'Most players': 'הכי הרבה שחקנים',
  'Lowest ping': 'הפינג הנמוך ביותר', 'Recently joined': 'הצטרפתי לאחרונה', 'No auto refresh': 'ללא רענון אוטומטי', 'Every 30 s': 'כל 30 שנ׳',
  'Every minute': 'כל דקה', 'Every 5 min': 'כל 5 דק׳', 'Checking...': 'בודק...', 'Offline': 'לא מקוון', 'Join': 'הצטרף',
  'Start the selected instance and join this server': 'הפעל את ההתקנה הנבחרת והצטרף לשרת הזה',
  'Create a shortcut that opens the game and joins this server': 'צור קיצור דרך שפותח את המשחק ומצטרף לשרת הזה', 'Copy IP': 'העתק IP',
  'Copy address': 'העתק כתובת', 'Edit': 'ערוך', 'Change the name or address': 'שנה את השם או הכתובת', 'Remove from the list': 'הסר מהרשימה',
  'My server': 'השרת שלי', 'Add': 'הוסף', 'Address': 'כתובת', 'Edit server': 'עריכת שרת',
  'Enter an address like play.example.com or 1.2.3.4:25565': 'הזן כתובת כמו play.example.com או 1.2.3.4:25565',
  'This server is already in your list': 'השרת הזה כבר נמצא ברשימה שלך',
  'Invalid server address': 'כתובת שרת לא תקינה', 'Bad response from server': 'תשובה פגומה מהשרת',
  // Accounts: the network card.
  'Not connected': 'לא מחובר', 'Connect and open the website': 'התחבר ופתח את האתר',
  'Sends your selected Microsoft account to the server, gets a one-minute code, and opens the website already signed in. Nothing is shared until you connect':
    'שולח לשרת את חשבון Microsoft שבחרת, מקבל קוד לדקה אחת ופותח את האתר כשאתה כבר מחובר. שום דבר לא משותף עד שתתחבר',
  'Connect': 'התחבר', 'Open my page on the website': 'פתח את הדף שלי באתר',
  'Opens the Quillmora website already signed in, with a one-minute code that works once (no password)':
    'פותח את האתר של Quillmora כשאתה כבר מחובר, עם קוד לדקה אחת שעובד פעם אחת (בלי סיסמה)',
  'Connect automatically': 'התחבר אוטומטית',
  'Joins the network with the Microsoft account you play with when the launcher starts and when you press Play, sending your Minecraft name and UUID to the Quillmora server so the logo shows and teams work. Off: only Connect connects':
    'מצטרף לרשת עם חשבון Microsoft שבו אתה משחק כשהמשגר נפתח וכשאתה לוחץ על שחק, ושולח לשרת של Quillmora את שם ה-Minecraft וה-UUID שלך כדי שהסמל יוצג והצוותים יעבדו. כבוי: רק "התחבר" מחבר',
  'My team': 'הצוות שלי', 'Create a team, join one with a code, see who is online': 'צור צוות, הצטרף לצוות עם קוד, ראה מי מקוון',
  'Show that I am online': 'הצג שאני מקוון',
  'Sends a small "I am here" signal once a minute while the launcher is open, so team mates and mods can see you online':
    'שולח אות קטן של "אני כאן" פעם בדקה כל עוד המשגר פתוח, כדי שחברי הצוות ומודים יוכלו לראות שאתה מקוון',
  'Let others see I use Quillmora': 'אפשר לאחרים לראות שאני משתמש ב-Quillmora',
  'Turn off to hide your name, team and online status from other players and mods': 'כבה כדי להסתיר את השם, הצוות והמצב המקוון שלך משחקנים אחרים וממודים',
  'Disconnect': 'התנתק', 'Signs out of the network on this computer': 'מתנתק מהרשת במחשב הזה',
  'Server address (advanced)': 'כתובת השרת (מתקדם)', 'Leave empty. Only for testing a local copy of the website': 'השאר ריק. רק לבדיקה של עותק מקומי של האתר',
  // Settings: shortcuts, Taskbar, Discord activity, updates.
  'Manage shortcuts': 'ניהול קיצורי דרך',
  'See every Quillmora shortcut on your desktop, Start menu and taskbar. Rename them, change their picture or delete them':
    'הצג כל קיצור דרך של Quillmora בשולחן העבודה, בתפריט התחל ובשורת המשימות. שנה את שמם, החלף את התמונה שלהם או מחק אותם',
  'Taskbar': 'שורת המשימות', 'Grouping of pinned shortcuts': 'קיבוץ של קיצורי דרך מוצמדים',
  'Together: all shortcuts of one instance share one taskbar button, whichever account they use. Separate: every account gets its own button':
    'יחד: כל קיצורי הדרך של התקנה אחת חולקים לחצן אחד בשורת המשימות, בלי קשר לחשבון שבו הם משתמשים. בנפרד: כל חשבון מקבל לחצן משלו',
  'Discord activity': 'פעילות ב-Discord', 'Show what I play in Discord': 'הצג ב-Discord במה אני משחק',
  'Your Discord profile then shows the instance, the version and a timer': 'פרופיל ה-Discord שלך יציג אז את ההתקנה, הגרסה וטיימר',
  'Discord Application ID': 'מזהה האפליקציה ב-Discord',
  'Leave empty to use the one that comes with Quillmora, or paste your own from the Discord developer page':
    'השאר ריק כדי להשתמש במזהה שמגיע עם Quillmora, או הדבק מזהה משלך מדף המפתחים של Discord',
  'Show the instance name': 'הצג את שם ההתקנה', 'When off, it reads "Playing Minecraft"': 'כשכבוי, יופיע "Playing Minecraft"',
  'Show the server address': 'הצג את כתובת השרת', 'When you join a server from Quillmora, its address is shown': 'כשאתה מצטרף לשרת מ-Quillmora, הכתובת שלו מוצגת',
  'Picture name': 'שם התמונה',
  'The name of the big picture you uploaded to your Discord application (Rich Presence > Art Assets). Default: logo':
    'שם התמונה הגדולה שהעלית לאפליקציית ה-Discord שלך (Rich Presence > Art Assets). ברירת מחדל: logo',
  'How to set up': 'איך להגדיר', 'Step by step, takes about a minute': 'צעד אחר צעד, לוקח בערך דקה', 'Show steps': 'הצג את הצעדים',
  'Test it now': 'נסה עכשיו', 'Shows a test activity for 15 seconds (Discord must be open)': 'מציג פעילות ניסיון למשך 15 שניות (Discord חייב להיות פתוח)',
  'Test': 'נסה', 'Updates': 'עדכונים', 'Check for updates automatically': 'בדוק עדכונים אוטומטית',
  'Once a day, a few seconds after the launcher starts': 'פעם ביום, כמה שניות אחרי שהמשגר נפתח', 'GitHub repository': 'מאגר GitHub',
  'Where Quillmora releases are published (owner/name)': 'המקום שבו מתפרסמות הגרסאות של Quillmora (בעלים/שם)',
  'Check for updates now': 'בדוק עדכונים עכשיו', 'Asks GitHub for the latest release': 'שואל את GitHub מהי הגרסה האחרונה',
  'Danger zone': 'אזור מסוכן', 'Uninstall Quillmora': 'הסר את Quillmora', 'Removes the launcher from this computer': 'מסיר את המשגר מהמחשב הזה',
  'Quillmora was started while it is being uninstalled. Cancel, then start it again.': 'Quillmora הופעל בזמן שהוא מוסר. בטל, ואז הפעל אותו שוב.',
  'Update available': 'יש עדכון', 'Later': 'אחר כך', 'Open the download page': 'פתח את דף ההורדה',
  'Check for Quillmora updates': 'בדוק עדכונים ל-Quillmora',
  'Type the GitHub repository (owner/name) in Settings > Launcher > Updates first': 'הקלד קודם את מאגר ה-GitHub (בעלים/שם) בהגדרות > משגר > עדכונים',
  'Uninstall': 'הסר התקנה', 'Application ID (optional)': 'מזהה אפליקציה (לא חובה)', 'owner/name': 'בעלים/שם',
});

(() => {
  const he = QM_LANGUAGES.he;
  const t = (s) => he.dict.get(String(s).trim()) ?? s;
  // A name or other outside text, kept in its own direction inside the Hebrew sentence.
  const n = (s) => '\u2068' + s + '\u2069';
  qmAddPatterns('he', [
    [/^(\d+) \/ (\d+) players · (\d+) ms$/, (m) => m[1] + ' / ' + m[2] + ' שחקנים · ' + m[3] + ' ms'],
    [/^Copied (\S+)$/, (m) => 'הועתק: ' + n(m[1])],
    [/^Quillmora (\S+) is available \(you have v(\S+)\)\.$/, (m) => 'Quillmora ' + n(m[1]) + ' זמין (אצלך ' + n('v' + m[2]) + ').'],
    [/^Quillmora is up to date \(v(\S+)\)$/, (m) => 'Quillmora מעודכן (' + n('v' + m[1]) + ')'],
    [/^Could not check for updates: (.+)$/, (m) => 'לא ניתן לבדוק עדכונים: ' + t(m[1])],
  ]);
})();

// Launch presets, the shortcuts window, the Discord set-up steps and the network's team and friends windows.
qmAddPhrases('he', {
  'That instance no longer exists': 'ההתקנה הזו כבר לא קיימת', 'No presets yet. Create one below.': 'אין עדיין הגדרות שמורות. צור אחת למטה.',
  'Preset name': 'שם ההגדרה', 'No server': 'בלי שרת', 'Default account': 'חשבון ברירת המחדל',
  'Save preset from the selected instance': 'שמור הגדרה מההתקנה הנבחרת', 'Pick an instance and type a name': 'בחר התקנה והקלד שם', 'Preset saved': 'ההגדרה נשמרה',
  'Together (per instance)': 'יחד (לפי התקנה)', 'Separate (per account)': 'בנפרד (לפי חשבון)', 'Discord test': 'ניסיון Discord',
  'Open the Discord developer page and sign in.': 'פתח את דף המפתחים של Discord והתחבר.',
  'Create a new application named Quillmora. Its name is what your friends see ("Playing Quillmora").':
    'צור אפליקציה חדשה בשם Quillmora. השם שלה הוא מה שהחברים שלך רואים ("Playing Quillmora").',
  'Copy its Application ID (a number with about 18 digits).': 'העתק את מזהה האפליקציה שלה (מספר של כ-18 ספרות).',
  'Set up Discord activity': 'הגדרת פעילות ב-Discord', 'Open the Discord developer page': 'פתח את דף המפתחים של Discord',
  'Discord activity: how to set up': 'פעילות ב-Discord: איך להגדיר', 'Discord activity: test': 'פעילות ב-Discord: ניסיון', 'Turn on': 'הפעל', 'Turn off': 'כבה',
  'Turn on Discord activity': 'הפעל פעילות ב-Discord', 'Turn off Discord activity': 'כבה פעילות ב-Discord',
  'Discord activity turned on: it shows while a game started here runs': 'הפעילות ב-Discord הופעלה: היא מוצגת בזמן שמשחק שהופעל כאן רץ',
  'Discord activity turned off': 'הפעילות ב-Discord כובתה',
  'Discord activity turned off (nothing was showing: it shows only while a game started here runs)':
    'הפעילות ב-Discord כובתה (לא הוצג דבר: היא מוצגת רק בזמן שמשחק שהופעל כאן רץ)',
  'No server - just open the game': 'בלי שרת - רק לפתוח את המשחק', 'Type an address...': 'הקלד כתובת...',
  'The account selected in the launcher': 'החשבון שנבחר במשגר', 'Pick at least one place': 'בחר לפחות מקום אחד',
  'Enter an address like play.example.net or 1.2.3.4:25565': 'הזן כתובת כמו play.example.net או 1.2.3.4:25565',
  'To pin it: right-click it, "Show more options", "Pin to taskbar", or drag it onto the taskbar.':
    'כדי להצמיד: לחץ עליו בלחצן הימני, "Show more options", "Pin to taskbar", או גרור אותו לשורת המשימות.',
  'To pin it: find it in the applications menu and add it to your dock or panel (right-click it, or drag it there).':
    'כדי להצמיד: מצא אותו בתפריט היישומים והוסף אותו למעגן או ללוח (לחיצה בלחצן הימני, או גרירה לשם).',
  'Show in folder': 'הצג בתיקייה', 'Shortcut created': 'קיצור הדרך נוצר', 'Shortcut icon updated': 'הסמל של קיצור הדרך עודכן',
  'Press Enter to rename': 'לחץ Enter כדי לשנות שם', 'The selected account': 'החשבון הנבחר', 'Picture...': 'תמונה...',
  'This shortcut uses the selected account': 'קיצור הדרך הזה משתמש בחשבון הנבחר', 'Picture changed': 'התמונה הוחלפה', 'Instance icon': 'סמל ההתקנה',
  'Quillmora logo': 'הסמל של Quillmora', 'My head': 'הראש שלי', 'Choose a picture...': 'בחר תמונה...', 'Delete this shortcut?': 'למחוק את קיצור הדרך הזה?',
  'Shortcut deleted': 'קיצור הדרך נמחק', 'Renamed': 'השם שונה', 'New shortcut...': 'קיצור דרך חדש...', 'Delete all': 'מחק הכול',
  'Changes to shortcuts pinned to the taskbar can need a moment, or a restart of Explorer, before the taskbar shows them.':
    'שינויים בקיצורי דרך שמוצמדים לשורת המשימות עשויים לדרוש רגע, או הפעלה מחדש של Explorer, עד ששורת המשימות מציגה אותם.',
  'Looking for shortcuts...': 'מחפש קיצורי דרך...',
  'Every Quillmora shortcut on your desktop, Start menu and taskbar is removed. Your instances are not touched.':
    'כל קיצורי הדרך של Quillmora בשולחן העבודה, בתפריט התחל ובשורת המשימות יוסרו. ההתקנות שלך לא ייפגעו.',
  'Manage shortcuts (rename, change picture, delete)': 'ניהול קיצורי דרך (שינוי שם, החלפת תמונה, מחיקה)',
  'In the launcher': 'במשגר', 'The server answered without a sign-in': 'השרת ענה בלי התחברות', 'Disconnected from the Quillmora network': 'התנתקת מהרשת של Quillmora',
  'Opening the website...': 'פותח את האתר...', 'Admin panel': 'לוח ניהול',
  'Ranks and their colors, players, teams and the launcher download. Only the site admin sees this':
    'דרגות והצבעים שלהן, שחקנים, צוותים והורדת המשגר. רק מנהל האתר רואה את זה',
  'My team (Quillmora network)': 'הצוות שלי (הרשת של Quillmora)', 'Open my page on the Quillmora website': 'פתח את הדף שלי באתר של Quillmora',
  'Cosmetics (capes)': 'קוסמטיקה (גלימות)', 'Quillmora admin panel (website)': 'לוח הניהול של Quillmora (אתר)',
  'Team name': 'שם הצוות', 'Tag (2 to 5 letters)': 'תג (2 עד 5 אותיות)', 'Create the team': 'צור את הצוות', 'Team created': 'הצוות נוצר',
  'Invite code': 'קוד הזמנה', 'Joined the team': 'הצטרפת לצוות', 'New code': 'קוד חדש', 'New code made': 'נוצר קוד חדש',
  'Manage on the website': 'ניהול באתר', 'Rename, change the color, remove players and more': 'שינוי שם, החלפת צבע, הסרת שחקנים ועוד',
  'Leave the team': 'עזוב את הצוות', 'Leave the team?': 'לעזוב את הצוות?',
  'You are the owner. Hand the team to someone on the website first.': 'אתה הבעלים. העבר קודם את הצוות למישהו אחר באתר.',
  'You can join again with a code.': 'אפשר להצטרף שוב עם קוד.', 'Leave': 'עזוב', 'You left the team': 'עזבת את הצוות',
  'You are now friends': 'אתם חברים עכשיו', 'Friend request sent': 'בקשת החברות נשלחה', 'Send request': 'שלח בקשה', 'Add a friend': 'הוסף חבר',
  'Friend requests': 'בקשות חברות', 'Wants to be your friend': 'רוצה להיות חבר שלך', 'Accept': 'קבל', 'Friend added': 'החבר נוסף',
  'Decline': 'דחה', 'Request declined': 'הבקשה נדחתה', 'Your friends': 'החברים שלך',
  'No friends yet. Type the in-game name of a friend who uses Quillmora (they must have connected to the Quillmora network once).':
    'אין עדיין חברים. הקלד את השם במשחק של חבר שמשתמש ב-Quillmora (הוא צריך להתחבר לרשת של Quillmora לפחות פעם אחת).',
  'Online': 'מקוון', 'Remove this friend?': 'להסיר את החבר הזה?', 'You will not see each other online anymore.': 'לא תראו יותר זה את זה מקוונים.',
  'Friend removed': 'החבר הוסר', 'Sent requests': 'בקשות שנשלחו', 'Waiting for an answer': 'ממתין לתשובה', 'Request cancelled': 'הבקשה בוטלה',
  'Could not download this cape': 'לא ניתן להוריד את הגלימה הזו', 'Checking all servers...': 'בודק את כל השרתים...',
  // Palette hints, the empty shortcut manager, and the clean look's notes.
  'account': 'חשבון', 'achievements': 'הישגים', 'admin': 'ניהול', 'bugs': 'באגים', 'collection': 'אוסף', 'cosmetics': 'קוסמטיקה',
  'discord': 'Discord', 'manage': 'ניהול', 'shortcuts': 'קיצורים', 'team': 'צוות', 'test': 'בדיקה', 'troubleshoot': 'פתרון בעיות',
  'update': 'עדכון', 'version': 'גרסה', 'website': 'אתר',
  'No Quillmora shortcuts yet. Press "New shortcut..." or use the instance menu > Create shortcut.':
    'עדיין אין קיצורי דרך של Quillmora. לחץ על "קיצור דרך חדש..." או השתמש בתפריט ההתקנה > יצירת קיצור דרך.',
  'Off in the clean look': 'כבוי במראה הנקי', 'Only Plain and My image show in the clean look': 'במראה הנקי מוצגים רק "פשוט" ו"התמונה שלי"',
});

// Hebrew: the shortcut dialog, the export window, a start being stopped, the mod tools' upgrade and
// collections, a Modrinth project, the Microsoft sign-in and Discord's answers.
qmAddPhrases('he', {
  // The shortcut dialog.
  'Create a shortcut': 'יצירת קיצור דרך',
  'Starts the game straight from your desktop or taskbar - the launcher window does not open. It can even join a server for you.':
    'מפעיל את המשחק ישר משולחן העבודה או משורת המשימות - חלון המשגר לא נפתח. הוא יכול אפילו להצטרף בשבילך לשרת.',
  'Shortcut name': 'שם קיצור הדרך', 'Open a server directly': 'הצטרף ישר לשרת', 'Server address': 'כתובת השרת',
  'Signs in as': 'מתחבר בתור', 'My own image...': 'תמונה משלי...', 'Desktop shortcut': 'קיצור דרך בשולחן העבודה',
  'Start menu shortcut (searchable in Windows)': 'קיצור דרך בתפריט התחל (ניתן לחפש ב-Windows)',
  // The Play page while a start is being stopped.
  'Stopping the start...': 'עוצר את ההפעלה...',
  // The mod tools.
  'Save mod collection': 'שמירת אוסף מודים', 'Collection name, for example "PvP essentials"': 'שם האוסף, למשל "חיוניים ל-PvP"',
  'No collections yet. Open the command palette (Ctrl+P) and choose "Save mod collection from ...".':
    'אין עדיין אוספים. פתח את לוח הפקודות (Ctrl+P) ובחר "שמור אוסף מודים מ-...".',
  // The Microsoft sign-in: "Open <the address> in your browser".
  'in your browser': 'בדפדפן שלך',
  // Discord's answers to the activity (in Hebrew words first, so that a name before them stays apart).
  'Discord is not running (open the Discord app and try again)': 'אפליקציית Discord לא פועלת (פתח אותה ונסה שוב)',
  'Lost the connection to Discord. Is the Discord app still open?': 'החיבור ל-Discord אבד. האם אפליקציית Discord עדיין פתוחה?',
  'Discord got the activity but did not answer in time (it may show anyway)':
    'אפליקציית Discord קיבלה את הפעילות אבל לא ענתה בזמן (ייתכן שהיא תוצג בכל זאת)',
  'Another call to Discord is still waiting for its answer. Try again in a moment': 'פנייה אחרת ל-Discord עדיין ממתינה לתשובה. נסה שוב בעוד רגע',
  'The Discord Application ID is a number with about 18 digits': 'מזהה האפליקציה ב-Discord הוא מספר בן כ-18 ספרות',
});
(() => {
  // A name or other outside text, kept in its own direction inside the Hebrew sentence.
  const n = (s) => '\u2068' + s + '\u2069';
  const count = (k, one, many) => (k === '1' ? one : k + ' ' + many);
  qmAddPatterns('he', [
    // The export window.
    [/^Puts (.+) into one file \(\.qminst\) in your Downloads folder\. When someone opens that file with Quillmora, it appears in their Instances\.$/,
      (m) => 'שומר את ' + n(m[1]) + ' בקובץ אחד (\u200e.qminst) בתיקיית ההורדות שלך. כשמישהו פותח את הקובץ הזה עם Quillmora, ההתקנה מופיעה אצלו ב"התקנות".'],
    [/^Mods, resource packs and shaders \((\d+) items, as the files themselves\)$/,
      (m) => 'מודים, חבילות משאבים ושיידרים (' + count(m[1], 'פריט אחד', 'פריטים') + ', כקבצים עצמם)'],
    // The mod tools' upgrade to another game version.
    [/^(.+) is on (.+)\. Choose the new Minecraft version\. Quillmora looks up a matching version of every Modrinth mod, replaces the ones that exist and switches off the ones that do not\. Back up your worlds first \(Details > Worlds\): worlds can change when they are opened in another version\.$/,
      (m) => n(m[1]) + ' נמצאת על ' + n(m[2]) + '. בחר את גרסת Minecraft החדשה. Quillmora מחפש גרסה מתאימה של כל מוד מ-Modrinth, מחליף את אלה שיש להם גרסה ומכבה את אלה שאין. גבה קודם את העולמות שלך (פרטים > עולמות): עולמות יכולים להשתנות כשפותחים אותם בגרסה אחרת.'],
    // A Modrinth project, in the results and in its window: its author and downloads.
    [/^by (.*) · (\d+(?:\.\d+)?[KM]?) downloads$/, (m) => 'מאת ' + n(m[1]) + ' · ' + (m[2] === '1' ? 'הורדה אחת' : m[2] + ' הורדות')],
  ]);
})();
