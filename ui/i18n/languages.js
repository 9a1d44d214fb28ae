// Page texts are written in English; other languages are dictionaries of exact English phrases
// applied to the finished page. A language's phrases, patterns and tips are added with
// qmAddPhrases / qmAddPatterns / qmAddTips from its data files (one file per page or feature), so
// a new page brings its phrases in a file of its own. A later phrase for the same English text
// replaces the earlier one.
const QM_LANGUAGES = {
  en: { name: 'English' },
  he: { name: 'עברית', dict: new Map(), patterns: [], tips: [], rtl: true },
};

function qmAddPhrases(code, table) {
  const lang = QM_LANGUAGES[code];
  for (const [en, tr] of Object.entries(table)) lang.dict.set(en.replace(/\s+/g, ' ').trim(), tr);
}

// Patterns: [regular expression over the whole normalised phrase, builder(match) -> text or nothing].
function qmAddPatterns(code, list) {
  QM_LANGUAGES[code].patterns.push(...list);
}

// Translated daily tips, in the order of the English tip list.
function qmAddTips(code, list) {
  QM_LANGUAGES[code].tips.push(...list);
}
