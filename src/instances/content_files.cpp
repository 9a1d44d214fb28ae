#include "instances/content_files.hpp"

#include <algorithm>

#include "core/data_dir.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "platform/folder_entries.hpp"

namespace qm {

std::vector<std::string> list_files(std::string_view instance_id, std::string_view folder) {
  // Listed through a content folder the player linked (shared between instances).
  const fs::path dir = instance_dir(instance_id);
  const fs::path content = instance_folder(dir, check_content_folder(folder), Access::read);
  std::vector<std::string> names;
  std::error_code ec;
  // Files only; a link the player made to a file counts as the file (a folder or a link to one
  // does not).
  for (const auto& [filename, info] : platform::list_folder_entries(content, ec)) {
    if (!info.is_file && !(info.is_link && file_size_through_links(content / filename))) continue;
    std::string name = path_to_string(filename);
    // A writer's temporary file (an install at work, or a crash's leftover) is no content.
    if (is_temporary_name(name)) continue;
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qm
