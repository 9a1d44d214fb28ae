#pragma once
// UTF-8 checks for text that comes from outside (files, other programs' output).
#include <string>
#include <string_view>

namespace qm {

// The text with every invalid UTF-8 sequence replaced by U+FFFD, one per bad byte (overlong
// forms, surrogates and values past U+10FFFF count as invalid).
[[nodiscard]] std::string utf8_lossy(std::string_view s);

// Whether the text is valid UTF-8 throughout.
[[nodiscard]] bool is_utf8(std::string_view s);

// Decodes one UTF-8 sequence at `i` and moves past it; a broken one is taken as one byte U+FFFD.
[[nodiscard]] char32_t next_code_point(std::string_view s, std::size_t& i);

// A letter or digit of any script (Unicode alphabetic or numeric).
[[nodiscard]] bool letter_or_digit(char32_t cp);

}  // namespace qm
