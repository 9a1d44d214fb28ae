#pragma once
// The launch command: turns a launch request into a running, watched game.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "core/command.hpp"
#include "download/download.hpp"
#include "launch/launch_params.hpp"
#include "launch/launch_stop.hpp"
#include "launch/prepare.hpp"

namespace qm {

// The preparation step of a launch (`prepare_launch` in the program), ended by the stop it is given.
using PrepareLaunch = std::function<LaunchCommand(const std::filesystem::path& data_folder, const LaunchParams&,
                                                  const ProgressSink&, const LaunchStop&)>;

// The progress sink of a launch: every report becomes one "launch-progress" event to all pages.
// Callable from any thread while the host lives; a failure to emit is ignored.
[[nodiscard]] ProgressSink emit_launch_progress(Host* host);

// Refuses an instance that is registered already, prepares it with `prepare`, runs its pre-launch
// command, starts the launcher log afresh, starts Java in the game directory with its output in
// the log, registers the process in `Running` and hands it to a watcher. Returns the process id.
// Throws qm::Error with the failing step's text; nothing stays registered then.
[[nodiscard]] std::int64_t launch_game(CommandContext& ctx, const LaunchParams& params, const PrepareLaunch& prepare);

// Adds `launch_game`, `running_instances`, `take_exit`, `kill_game` and `cancel_launch`, the launch
// using `prepare`.
void add_launch_commands(CommandTable& table, PrepareLaunch prepare);

}  // namespace qm
