#include "launch/java_search.hpp"

#include <algorithm>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/utf8_text.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {

void find_javaw(const fs::path& folder, unsigned depth, std::vector<std::string>& results) {
  std::error_code ec;
  const fs::path exe = folder / "bin" / platform::java_gui_executable();
  if (fs::exists(exe, ec)) {
    results.push_back(path_to_string(exe));
    return;
  }
  if (depth == 0) return;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    std::error_code kind_ec;
    // is_directory follows a link to its target.
    if (fs::is_directory(it->path(), kind_ec)) find_javaw(it->path(), depth - 1, results);
  }
}

std::vector<std::string> find_java() {
  std::vector<std::string> found;
  for (const auto& root : platform::java_search_roots()) {
    // A folder named by an environment variable that is not valid Unicode is not looked at.
    if (is_utf8(platform::path_bytes(root))) find_javaw(root, 3, found);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace qm
