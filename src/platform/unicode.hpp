#pragma once
// Character classes and case of Unicode code points, from the system's tables.
namespace qm::platform {

// The lower-case form of one code point (the point itself when it has none).
[[nodiscard]] char32_t unicode_lower_char(char32_t cp);
// The simple upper-case form of one code point (the point itself when it has none).
[[nodiscard]] char32_t unicode_upper_char(char32_t cp);
// Whether a code point is a letter or a digit.
[[nodiscard]] bool unicode_letter_or_digit(char32_t cp);

}  // namespace qm::platform
