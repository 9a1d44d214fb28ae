#pragma once
// Instance folders that the pages' list does not know (their records were lost), with a few facts
// read from each folder so that the player can tell them apart and add them back.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace qm {

namespace fs = std::filesystem;

enum class CountMode { mods, folders };

// Entries of a folder: mod files (".jar", ".jar.disabled", any letter case, any entry type) or
// sub-folders (links followed). 0 when the folder cannot be read.
[[nodiscard]] std::uint64_t count_instance_entries(const fs::path& folder, CountMode mode);

// Game version and loader from the "Loading Minecraft " line at the start of a game log.
struct LogFacts {
  std::string mc;
  std::string loader;
};
[[nodiscard]] LogFacts read_log_facts(std::string_view head);

// [{id, mods, saves, mc, loader, modified}] in listing order: the folders in "instances" whose
// name is not in `known`, that hold mods or worlds, and whose name is a valid instance id.
[[nodiscard]] Json scan_lost_instances(const fs::path& data, const std::vector<std::string>& known);

}  // namespace qm
