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

// How long an installer may stay silent, and run at all. A real one writes a line as it
// processes each file and reads and writes as it fetches them, which may take long on a slow
// line; one that does neither for minutes has stopped answering.
inline constexpr ProcessLimits kInstallerLimits{.silence = std::chrono::minutes(5), .overall = std::chrono::hours(3)};

// Installs "Forge" or "NeoForge" for `mc` when not yet installed and returns the version id
// whose profile lies at "<shared>/versions/<id>/<id>.json". Throws qm::Error with the text for
// the player; a downloaded installer and a written "launcher_profiles.json" stay.
// The installer ends with the launcher; its last line is the progress text while it runs. A stop
// ends the install (the wait for another launch's install, or the installer's whole tree) with
// "The start was cancelled"; an installer past one of `limits` is ended and the install fails
// naming its log. An installed profile that is damaged counts as not installed: the kept
// installer runs again, and a failure of that names the damaged file. The installer that made an
// install runs again without the network while it is the copy that was checked when it came.
[[nodiscard]] std::string install_forge_loader(HttpClient& client, const std::filesystem::path& shared,
                                               std::string_view loader, std::string_view mc,
                                               const std::filesystem::path& java, const ProgressSink& progress,
                                               const LaunchStop& stop = LaunchStop::never(),
                                               const ProcessLimits& limits = kInstallerLimits);

}  // namespace qm
