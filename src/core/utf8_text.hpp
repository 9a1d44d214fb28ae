#pragma once
// UTF-8 checks for text that comes from outside (files, other programs' output).
#include <string>
#include <string_view>

namespace qm {

// The text with every invalid or cut UTF-8 sequence replaced by U+FFFD: one per longest start of a
// well-formed character (a character cut at an edge gives one), else one per bad byte (overlong
// forms, surrogates and values past U+10FFFF count as invalid).
[[nodiscard]] std::string utf8_lossy(std::string_view s);

// Whether the text is valid UTF-8 throughout.
[[nodiscard]] bool is_utf8(std::string_view s);

}  // namespace qm
