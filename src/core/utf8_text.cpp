/*
 * Reads UTF-8 text byte by byte and builds cleaned, trimmed, cut or case-folded copies of it. One
 * function judges whether the bytes at a position are well formed; validation, repair and decoding
 * all rest on it, and the trimming, display and case functions walk text through the decoder. The
 * two case conversions beyond ASCII encode their results again, taking the mappings from the
 * platform layer. Nothing is kept between calls. The position given to the decoder must lie inside
 * the text, since its first byte is read unchecked.
 */
#include "core/utf8_text.hpp"

#include <cctype>
#include <cstdint>

#include "platform/unicode.hpp"

namespace qm {
namespace {

// What comes at `i`: a whole character (`valid`) of `length` bytes, or a bad or cut sequence of
// `length` bytes that stands for one replacement character. A bad sequence is the longest start
// of a well-formed character (so a character cut at the end of a slice is one U+FFFD), or one byte.
struct Sequence {
  std::size_t length;
  bool valid;
};

Sequence sequence_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return {1, true};
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;  // no overlong forms
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;  // no overlong forms
    if (c == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return {1, false};
  }
  // Counts the bytes accepted so far. The byte that fails is left out, so the caller reads it
  // afresh: E2 41 gives length 1 and the "A" survives, while E2 82 at the end of the text gives
  // length 2, both invalid.
  std::size_t k = 1;
  for (; k < len && i + k < s.size(); ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    const bool ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    if (!ok) break;
  }
  return {k, k == len};
}

// Expects a code point that is valid to encode; surrogates and values past U+10FFFF are not
// checked for. U+00E9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

// Valid stretches are copied in one piece when a bad sequence or the end is reached. The result
// can outgrow the reserved size, as one bad byte turns into three.
std::string utf8_lossy(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  std::size_t good = 0;  // start of the valid text not yet copied
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const Sequence seq = sequence_at(s, i);
    if (!seq.valid) {
      out.append(s.substr(good, i - good));
      out += "\xEF\xBF\xBD";
      good = i + seq.length;
    }
    i += seq.length;
  }
  out.append(s.substr(good));
  return out;
}

bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const Sequence seq = sequence_at(s, i);
    if (!seq.valid) return false;
    i += seq.length;
  }
  return true;
}

// A bad sequence advances by one byte here, not by its whole length, so E2 82 cut at the end reads
// as two U+FFFD where utf8_lossy writes one. A real U+FFFD in the text comes back with length 3,
// which tells the two apart.
std::pair<std::uint32_t, std::size_t> utf8_code_point_at(std::string_view s, std::size_t i) {
  const Sequence seq = sequence_at(s, i);
  if (!seq.valid) return {0xFFFD, 1};
  const std::size_t len = seq.length;
  const auto c = static_cast<unsigned char>(s[i]);
  if (len == 1) return {c, 1};
  // The mask strips the length bits of the lead byte. For E2 82 AC it is 0x0F, leaving 2; six bits
  // from each later byte then give 0x82 and 0x20AC.
  std::uint32_t cp = c & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return {cp, len};
}

bool is_unicode_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string trim_unicode_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto [cp, n] = utf8_code_point_at(text, start);
    if (!is_unicode_space(cp)) break;
    start += n;
  }
  // Characters are decoded from the left, so the end is found by going forward and remembering
  // where the last non-space character stopped. Text of spaces alone leaves it at `start` and
  // gives an empty string.
  std::size_t end = start;
  for (std::size_t i = start; i < text.size();) {
    const auto [cp, n] = utf8_code_point_at(text, i);
    i += n;
    if (!is_unicode_space(cp)) end = i;
  }
  return std::string(text.substr(start, end - start));
}

std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(kBlanks);
  // Without this return, substr would be called with npos and throw.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string printable_text(std::string_view text) {
  // Repaired first, so that every step below covers one whole character.
  const std::string valid = utf8_lossy(text);
  std::string out;
  out.reserve(valid.size());
  for (std::size_t i = 0; i < valid.size();) {
    const auto [cp, n] = utf8_code_point_at(valid, i);
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f)) {
      out += "\xEF\xBF\xBD";
    } else {
      out.append(valid, i, n);
    }
    i += n;
  }
  return out;
}

std::string shown_text(std::string_view text) {
  std::string out = printable_text(text);
  if (out.size() <= kShownTextBytes) return out;
  // The byte at `end` is the first one dropped. While it is a continuation byte the cut lies
  // inside a character, so it moves back to that character's lead byte. The dots come on top of
  // the limit.
  std::size_t end = kShownTextBytes;
  while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xC0) == 0x80) --end;
  out.resize(end);
  return out + "...";
}

// Empty text passes.
bool is_hex(std::string_view text) {
  for (const char c : text) {
    if (!is_hex_digit(c)) return false;
  }
  return true;
}

bool letter_or_digit(char32_t cp) {
  if (cp < 0x80) return std::isalnum(static_cast<int>(cp)) != 0;
  return platform::unicode_letter_or_digit(cp);
}

// Bytes of multi-byte characters are all 0x80 or above, so they stay untouched.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string windows_name_key(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto [cp, len] = utf8_code_point_at(name, i);
    i += len;
    if (cp < 0x80) {
      out += static_cast<char>(cp >= 'a' && cp <= 'z' ? cp - ('a' - 'A') : cp);
      continue;
    }
    // Characters past U+FFFF keep their case, and a mapping that would leave the 16-bit range is
    // ignored.
    const char32_t upper = cp < 0x10000 ? platform::unicode_upper_char(cp) : cp;
    append_utf8(out, static_cast<std::uint32_t>(upper < 0x10000 ? upper : cp));
  }
  return out;
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, len] = utf8_code_point_at(text, i);
    i += len;
    if (cp < 0x80) {
      out += static_cast<char>(cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp);
      continue;
    }
    // The platform call returns a single code point, so this two-character result is written by
    // hand. It also grows from two bytes to three, so offsets in the result need not match the
    // input.
    if (cp == 0x130) {  // capital I with dot above lowers to "i" and a combining dot above
      out += "i\xCC\x87";
      continue;
    }
    append_utf8(out, static_cast<std::uint32_t>(platform::unicode_lower_char(cp)));
  }
  return out;
}

}  // namespace qm
