#pragma once
// The instance's own commands around a game: the pre-launch command and the post-exit command,
// each one command line for the system shell ("cmd /C" on Windows, "sh -c" here).
#include <filesystem>
#include <optional>
#include <string_view>

#include "launch/launch_stop.hpp"

namespace qm {

// Runs `command_line` through the system shell in `dir`, without a console window, with the
// launcher's environment and no input, and waits for it. Its output is discarded: it reaches
// neither the game's log nor the launcher's own output. Returns the exit code (128 + the signal's
// number for one ended by a signal), or nullopt when it cannot be read. Throws qm::Error with the
// system's text when it cannot be started.
[[nodiscard]] std::optional<int> run_shell_command(std::string_view command_line, const std::filesystem::path& dir);

// The same under a launch's stop: the stop (a cancel of the start, the program's end) ends the
// command with everything it started, and the command is tied to the launcher while it runs.
// What it leaves running once it has ended on its own goes on, as with the plain run.
[[nodiscard]] StoppableRun run_shell_command(std::string_view command_line, const std::filesystem::path& dir,
                                             const LaunchStop& stop);

}  // namespace qm
