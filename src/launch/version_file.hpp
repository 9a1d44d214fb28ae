#pragma once
// Where a game version's files lie in the shared folder.
#include <filesystem>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

// `<shared>/versions/<id>`, with the id checked first ("Invalid version id: {}").
[[nodiscard]] fs::path version_dir(const fs::path& shared, std::string_view id);

}  // namespace qm
