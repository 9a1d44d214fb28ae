#pragma once
// Reading other launchers' folders and files: every failure counts as "nothing there".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace qm {

namespace fs = std::filesystem;

// Another launcher's JSON file: UTF-8 text with leading byte-order marks removed, exactly one
// JSON document. Anything unreadable, not UTF-8 or malformed gives nullopt.
[[nodiscard]] std::optional<Json> read_json_file(const fs::path& file);

// The sub-folders of a folder (links followed), in listing order; entries that cannot be
// examined are skipped; a folder that cannot be listed gives none.
[[nodiscard]] std::vector<fs::path> list_folder(const fs::path& folder);

// Whether the path names a folder / a file, links followed; false when it cannot be examined.
[[nodiscard]] bool leads_to_folder(const fs::path& p);
[[nodiscard]] bool is_file(const fs::path& p);

// The last component of a path as text (U+FFFD for what cannot be represented).
[[nodiscard]] std::string folder_name(const fs::path& p);

// Whether an entry that is a link counts; none counts every link.
using LinkCounts = std::function<bool(const fs::path& link)>;

// Entries directly inside `folder` whose extension is exactly "jar" (a name whose only dot is
// its first character has none), files and folders alike; links only when `link` says so.
[[nodiscard]] std::uint64_t count_jars(const fs::path& folder, const LinkCounts& link = {});
// Entries directly inside `folder`; with `folders_only`, only those that are folders (links
// followed); links only when `link` says so.
[[nodiscard]] std::uint64_t count_entries(const fs::path& folder, bool folders_only = false,
                                          const LinkCounts& link = {});

// Megabytes to whole gigabytes, rounded half up: (MB + 512) / 1024 without overflow.
[[nodiscard]] std::uint64_t mb_to_gb(std::uint64_t mb);

}  // namespace qm
