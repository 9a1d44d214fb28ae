#pragma once
// The launch preparation: turns one launch request into everything needed to start the game.
#include <filesystem>
#include <string>
#include <vector>

#include "download/download.hpp"
#include "launch/launch_params.hpp"
#include "launch/launch_stop.hpp"

namespace qm {

struct LaunchCommand {
  std::filesystem::path java;      // the Java executable to start
  std::vector<std::string> args;   // the complete argument list, in order
  std::filesystem::path game_dir;  // <data folder>/instances/<instanceId>, the working directory
  std::string log;                 // the command line for the launcher log, access token masked
};

// Prepares version files, Java, loader, libraries, assets and natives under `data_folder`,
// reporting progress; throws qm::Error with the failure text. Blocks the calling thread. `stop`
// ends it wherever it waits: a transfer under way, a wait for another launch's install, an
// installer (the failure text is then of no account: the caller reports the stop).
[[nodiscard]] LaunchCommand prepare_launch(const std::filesystem::path& data_folder, const LaunchParams& params,
                                           const ProgressSink& progress, const LaunchStop& stop = LaunchStop::never());

}  // namespace qm
