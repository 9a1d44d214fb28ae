#pragma once
// The file names of one content folder ("mods", "resourcepacks", "shaderpacks") of an instance.
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The names of the files (not folders, nor links to folders), sorted by their UTF-8 bytes.
[[nodiscard]] std::vector<std::string> list_files(std::string_view instance_id, std::string_view folder);

}  // namespace qm
