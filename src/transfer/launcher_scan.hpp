#pragma once
// The scan of other launchers: one entry per instance found in their folders.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/json.hpp"

namespace qm {

namespace fs = std::filesystem;

// {launcher, name, path, mc, loader, mods, saves, resourcepacks, options}, the counts taken
// from the game folder now. Readers add their source's own members to it.
[[nodiscard]] Json make_launcher_entry(std::string_view launcher, std::string_view name, const fs::path& game_dir,
                                       std::string_view mc, std::string_view loader);

// "Vanilla", "Fabric", "Quilt", "Forge" or "NeoForge" from a loader text of another launcher.
[[nodiscard]] std::string normalize_loader_name(std::string_view text);

// Every reader in scan order; the entries of one launcher stand together. Never fails.
[[nodiscard]] Json scan_other_launchers();

// The readers of the file-based launchers (one root each for the MultiMC family).
void read_multimc_root(const fs::path& instances, std::string_view launcher, Json& out);
void read_curseforge_root(const fs::path& instances, Json& out);
void read_atlauncher(const fs::path& instances, Json& out);
void read_gdlauncher(const fs::path& instances, Json& out);

}  // namespace qm
