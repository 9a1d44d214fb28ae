#pragma once
// The length of one file name as this system counts it: at most 255 UTF-16 units on Windows,
// 255 bytes elsewhere (a name Windows stores can be longer than that in UTF-8).
#include <string>
#include <string_view>

namespace qm {

[[nodiscard]] bool name_too_long(std::string_view name);

// A name made of an outside `base` and the program's own `suffix` ("-1765000000", " copy 2")
// that the system can store: the base is cut, never inside a character, until the whole fits.
// When the suffix alone is too long, its front is cut instead, so that names told apart by
// their ends stay apart.
[[nodiscard]] std::string name_within_limit(std::string_view base, std::string_view suffix);

}  // namespace qm
