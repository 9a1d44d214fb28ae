#pragma once
// UTF-8 checks for text that comes from outside (files, other programs' output), and Unicode
// white space in it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace qm {

// The text with every invalid or cut UTF-8 sequence replaced by U+FFFD: one per longest start of a
// well-formed character (a character cut at an edge gives one), else one per bad byte (overlong
// forms, surrogates and values past U+10FFFF count as invalid).
[[nodiscard]] std::string utf8_lossy(std::string_view s);

// Whether the text is valid UTF-8 throughout.
[[nodiscard]] bool is_utf8(std::string_view s);

// The code point that starts at byte `i` and its length in bytes; a byte that starts no valid
// sequence is taken alone, as U+FFFD.
[[nodiscard]] std::pair<std::uint32_t, std::size_t> utf8_code_point_at(std::string_view s, std::size_t i);

// Whether a code point has the Unicode White_Space property (space, tab, line breaks, no-break
// space, the ideographic space, ...).
[[nodiscard]] bool is_unicode_space(std::uint32_t cp);

// The text without Unicode white space at either end.
[[nodiscard]] std::string trim_unicode_space(std::string_view text);

// The text without ASCII blanks (space, tab, line feed, vertical tab, form feed, carriage return)
// at either end.
[[nodiscard]] std::string_view trim_ascii_space(std::string_view text);

// Outside text as a message may repeat it: valid UTF-8, each control character (C0, DEL, C1)
// shown as U+FFFD, so that a NUL or a line break never reaches a message.
[[nodiscard]] std::string printable_text(std::string_view text);

// The longest outside text that a message repeats whole; a longer one is cut (no reply grows
// with what a caller sent).
inline constexpr std::size_t kShownTextBytes = 100;
// Outside text as a message repeats it: printable_text, cut after kShownTextBytes bytes (never
// inside a character) and then marked with "...".
[[nodiscard]] std::string shown_text(std::string_view text);

// Whether a byte is an ASCII hex digit (either case).
[[nodiscard]] bool is_hex_digit(char c);

// Whether every byte of the text is an ASCII hex digit (an empty text is).
[[nodiscard]] bool is_hex(std::string_view text);
// A letter or digit of any script (Unicode alphabetic or numeric).
[[nodiscard]] bool letter_or_digit(char32_t cp);

// The text with A-Z turned into a-z and every other byte kept (file endings, fixed words).
[[nodiscard]] std::string ascii_lower(std::string_view text);

// The text in lower case by Unicode's mappings (a bad UTF-8 sequence becomes U+FFFD).
[[nodiscard]] std::string unicode_lower(std::string_view text);

// A file name as Windows compares names: each UTF-16 unit in its simple upper-case form, one by
// one, so "σ", "ς" and "Σ" are one name while the Kelvin sign stays apart from "K", and characters
// beyond the basic plane keep their case (a bad UTF-8 sequence becomes U+FFFD). Two names with the
// same key cannot stand in one Windows folder.
[[nodiscard]] std::string windows_name_key(std::string_view name);

}  // namespace qm
