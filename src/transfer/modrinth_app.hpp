#pragma once
// The Modrinth App's profiles: its folders, with names, versions, loaders and play statistics
// from a private copy of its SQLite database.
#include <filesystem>

#include "core/json.hpp"

namespace qm {

namespace fs = std::filesystem;

// One entry per profile folder of `base` (%APPDATA%\ModrinthApp): rows of the database first,
// in row order, then the folders without a row. Never fails.
[[nodiscard]] Json read_modrinth_app(const fs::path& base);

}  // namespace qm
