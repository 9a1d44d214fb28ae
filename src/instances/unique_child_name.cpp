/*
 * Builds numbered variants of a base name and tries them in order until one is unused in a folder.
 */
#include "instances/unique_child_name.hpp"

#include "core/files.hpp"
#include "platform/platform.hpp"

namespace qm {

std::string numbered_name(std::string_view base, std::uint64_t i) {
  std::string name(base);
  if (i > 0) name += " " + std::to_string(i + 1);
  return name;
}

bool names_something(const fs::path& p) { return platform::entry_info(p).has_value(); }

std::string unique_child_name(const fs::path& folder, std::string_view base) {
  for (std::uint64_t i = 0;; ++i) {
    std::string name = numbered_name(base, i);
    // Free only at this moment: nothing reserves the name for the caller.
    if (!names_something(folder / utf8_path(name))) return name;
  }
}

}  // namespace qm
