/*
 * Builds a version's folder path from its id.
 */
#include "launch/version_file.hpp"

#include <string>

#include "core/files.hpp"
#include "core/path_checks.hpp"

namespace qm {

fs::path version_dir(const fs::path& shared, std::string_view id) {
  // Must precede the join: appending an absolute path with `/` would discard `shared`.
  check_path_component(id, "version id");
  return shared / "versions" / utf8_path(id);
}

}  // namespace qm
