#pragma once
// Checks on outside text (a downloaded file, a server reply, an archive) before it becomes part of
// a file-system path.
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

// A value that becomes one file or folder name (a version id, an asset index id). Refuses the
// empty text, "." and "..", and any "/", "\", ":" or control character with "Invalid {what}: {text}".
void check_path_component(std::string_view text, std::string_view what);

// `rel` (separated by "/" or "\") below `base`. nullopt when it is empty, absolute, carries a
// drive or root, holds a ":" or a control character, or when its ".." components lead outside.
[[nodiscard]] std::optional<fs::path> path_inside(const fs::path& base, std::string_view rel);

}  // namespace qm
