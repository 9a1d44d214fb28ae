#pragma once
// Reading game version files: members looked up without copies, and the checks that every value
// from a version file or a server passes before it becomes part of a file-system path.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/json.hpp"

namespace qm {

namespace fs = std::filesystem;

// The member `key` of `obj`, or null when `obj` is no object or lacks it.
[[nodiscard]] const Json& member(const Json& obj, std::string_view key);

// A value that becomes one file or folder name (a version id, an asset index id). Refuses the
// empty text, "." and "..", and any "/", "\", ":" or control character with "Invalid {what}: {text}".
void check_path_component(std::string_view text, std::string_view what);

// `rel` (separated by "/" or "\") below `base`. nullopt when it is empty, absolute, carries a
// drive or root, holds a ":" or a control character, or when its ".." components lead outside.
[[nodiscard]] std::optional<fs::path> path_inside(const fs::path& base, std::string_view rel);

// `<shared>/versions/<id>`, with the id checked first ("Invalid version id: {}").
[[nodiscard]] fs::path version_dir(const fs::path& shared, std::string_view id);

}  // namespace qm
