// Hebrew: the accounts' sign-ins kept on this computer (a removal that could not be saved, a
// signed-out account at Play).
qmAddPhrases('he', {
  'Your Microsoft session expired - please sign in again': 'פג תוקף החיבור ל-Microsoft - התחבר שוב',
});
qmAddPatterns('he', [
  [/^Removed (.+), but its sign-in could not be deleted \((.+)\)\. It is deleted once the sign-ins can be saved again$/,
    (m) => 'החשבון \u2068' + m[1] + '\u2069 הוסר, אך לא ניתן היה למחוק את החיבור שלו (\u2068' + m[2] +
      '\u2069). הוא יימחק ברגע שאפשר יהיה לשמור שוב את החיבורים'],
]);
