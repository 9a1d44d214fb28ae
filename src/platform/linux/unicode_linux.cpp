/*
 * Changes case and classifies characters one code point at a time, using a lazily made C.UTF-8
 * locale so the process's own locale has no influence.
 */
#include <clocale>
#include <cwctype>

#include <locale.h>

#include "platform/unicode.hpp"

namespace qm::platform {
namespace {

// Made once, on first use, and shared by later calls; null if the system lacks the locale.
locale_t utf8_locale() {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8;
}

}  // namespace

char32_t unicode_lower_char(char32_t cp) {
  const locale_t utf8 = utf8_locale();
  if (utf8 == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
}

char32_t unicode_upper_char(char32_t cp) {
  const locale_t utf8 = utf8_locale();
  if (utf8 == static_cast<locale_t>(nullptr)) return cp;
  return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8));
}

bool unicode_letter_or_digit(char32_t cp) {
  const locale_t utf8 = utf8_locale();
  // Without the locale, everything but U+FFFD counts as a letter.
  if (utf8 == static_cast<locale_t>(nullptr)) return cp != 0xFFFD;
  return iswalnum_l(static_cast<wint_t>(cp), utf8) != 0;
}

}  // namespace qm::platform
