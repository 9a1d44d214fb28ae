#pragma once
// Forge and NeoForge: their installers are run once per loader and game version with the
// launch's Java, and write the loader's version profile into the shared folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "download/download.hpp"
#include "net/http.hpp"

namespace qm {

// Installs "Forge" or "NeoForge" for `mc` when not yet installed and returns the version id
// whose profile lies at "<shared>/versions/<id>/<id>.json". Throws qm::Error with the text for
// the player; a downloaded installer and a written "launcher_profiles.json" stay.
[[nodiscard]] std::string install_forge_loader(HttpClient& client, const std::filesystem::path& shared,
                                               std::string_view loader, std::string_view mc,
                                               const std::filesystem::path& java, const ProgressSink& progress);

}  // namespace qm
