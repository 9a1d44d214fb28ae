/*
 * Looks up one JSON member by reference.
 */
#include "core/json_member.hpp"

namespace qm {

const Json& member(const Json& obj, std::string_view key) {
  // Static, so the returned reference outlives the call.
  static const Json kNull;
  if (!obj.is_object()) return kNull;
  const auto it = obj.find(key);
  return it == obj.end() ? kNull : *it;
}

}  // namespace qm
