#pragma once
// The secrets this launcher itself holds: each account's access and refresh token, the product
// network's sign-in token, a pending device code. The subsystems that read, receive or store one
// hand it in here (core knows none of them), so that mask_secrets can hide it in any text that
// leaves for support, whatever form it stands in there. Nothing here is ever written anywhere.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

// Texts shorter than this are not held: a short text would hide every such word of a log.
inline constexpr std::size_t kShortestHeldSecret = 9;
// At most this many are held; holding one more lets the one held longest ago go.
inline constexpr std::size_t kMaxHeldSecrets = 128;

// Adds `secret` (again: it counts as the newest). Empty and short texts are ignored.
void hold_secret(std::string_view secret);

// Where the held secrets stand in `text`, as [begin, end) byte ranges in no set order: each one
// raw, percent-encoded (once, twice, either letter case, any mix of encoded and plain bytes),
// escaped for JSON or a script ("\"", "\/", "\u0022", "\x22", also escaped twice), escaped for
// HTML ("&quot;", "&#34;", "&#x22;", also "&amp;quot;"), and in base64 (standard and URL-safe
// alphabets, at any offset inside longer base64 text, and those encoded as above). A base64 range
// includes the characters that carry only part of the secret. A secret wrapped across lines (a line
// break, "\r\n" too, and the next line's indentation between two of its bytes; base64 wrapped at
// any width) counts as it stands, the line breaks included. A text that starts or ends inside a
// secret (the tail of a log) counts too, when the part is 8 bytes or longer.
[[nodiscard]] std::vector<std::pair<std::size_t, std::size_t>> held_secret_ranges(std::string_view text);

}  // namespace qm
