#pragma once
// The instance's own commands around a game: the pre-launch command and the post-exit command,
// each one command line for the system shell ("cmd /C" on Windows, "sh -c" here).
#include <filesystem>
#include <optional>
#include <string_view>

namespace qm {

// Runs `command_line` through the system shell in `dir`, without a console window, with the
// launcher's environment and no input, and waits for it. Its output is discarded: it reaches
// neither the game's log nor the launcher's own output. Returns the exit code (128 + the signal's
// number for one ended by a signal), or nullopt when it cannot be read. Throws qm::Error with the
// system's text when it cannot be started.
[[nodiscard]] std::optional<int> run_shell_command(std::string_view command_line, const std::filesystem::path& dir);

}  // namespace qm
