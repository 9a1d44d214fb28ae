#pragma once
// Checks on the path of a web address.
#include <string_view>

namespace qm {

// True when the path of `url` holds a "." or ".." segment, also spelt with "%2e" (the HTTP
// client folds these away before sending, so the address asked would leave its prefix).
[[nodiscard]] bool has_dot_segment(std::string_view url);

}  // namespace qm
