// Page texts are written in English; translations are added here by exact phrase.
const QM_LANGUAGES = { en: {} };
