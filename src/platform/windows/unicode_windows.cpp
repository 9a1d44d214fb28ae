#include <windows.h>

#include "platform/unicode.hpp"

namespace qm::platform {
namespace {

// A code point as UTF-16 units; returns the count (1 or 2).
int to_utf16(char32_t cp, wchar_t (&out)[2]) {
  if (cp < 0x10000) {
    out[0] = static_cast<wchar_t>(cp);
    return 1;
  }
  cp -= 0x10000;
  out[0] = static_cast<wchar_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<wchar_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

// `cp` mapped by LCMapStringEx with `flag` (LCMAP_LOWERCASE or LCMAP_UPPERCASE) in the invariant
// locale; `cp` itself when the mapping is not one code point.
char32_t map_case(char32_t cp, DWORD flag) {
  wchar_t in[2];
  const int n = to_utf16(cp, in);
  wchar_t out[4];
  const int got = LCMapStringEx(LOCALE_NAME_INVARIANT, flag, in, n, out, 4, nullptr, nullptr, 0);
  if (got == 1) return out[0];
  if (got == 2 && out[0] >= 0xD800 && out[0] < 0xDC00) {
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (static_cast<char32_t>(out[1]) - 0xDC00);
  }
  return cp;
}

}  // namespace

char32_t unicode_lower_char(char32_t cp) { return map_case(cp, LCMAP_LOWERCASE); }

char32_t unicode_upper_char(char32_t cp) { return map_case(cp, LCMAP_UPPERCASE); }

bool unicode_letter_or_digit(char32_t cp) {
  wchar_t in[2];
  const int n = to_utf16(cp, in);
  WORD types[2] = {0, 0};
  if (!GetStringTypeW(CT_CTYPE1, in, n, types)) return cp != 0xFFFD;
  return (types[0] & (C1_ALPHA | C1_DIGIT)) != 0;
}

}  // namespace qm::platform
