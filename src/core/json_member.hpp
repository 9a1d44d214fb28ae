#pragma once
// Looking into JSON of any shape without copies or exceptions: a missing member, or a value that
// is no object, reads as null.
#include <string_view>

#include "core/json.hpp"

namespace qm {

// The member `key` of `obj`, or null when `obj` is no object or lacks it.
[[nodiscard]] const Json& member(const Json& obj, std::string_view key);

}  // namespace qm
