#pragma once
// Forge and NeoForge: their installers are run once per loader and game version with the
// launch's Java, and write the loader's version profile into the shared folder.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "download/download.hpp"
#include "launch/launch_stop.hpp"
#include "net/http.hpp"

namespace qm {

// How long an installer may run. A real one takes a minute or a few (it fetches files of its
// own); one that runs this long has stopped answering.
inline constexpr std::chrono::seconds kInstallerTimeLimit = std::chrono::minutes(20);

// Installs "Forge" or "NeoForge" for `mc` when not yet installed and returns the version id
// whose profile lies at "<shared>/versions/<id>/<id>.json". Throws qm::Error with the text for
// the player; a downloaded installer and a written "launcher_profiles.json" stay.
// The installer ends with the launcher. A stop ends the install (the wait for another launch's
// install, or the installer's whole tree) with "The start was cancelled"; an installer that runs
// past `time_limit` is ended and the install fails naming its log.
[[nodiscard]] std::string install_forge_loader(HttpClient& client, const std::filesystem::path& shared,
                                               std::string_view loader, std::string_view mc,
                                               const std::filesystem::path& java, const ProgressSink& progress,
                                               const LaunchStop& stop = LaunchStop::current(),
                                               std::chrono::seconds time_limit = kInstallerTimeLimit);

}  // namespace qm
