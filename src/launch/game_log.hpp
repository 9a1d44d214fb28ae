#pragma once
// The instance's launcher log: "launcher.log" in the game directory's "logs" folder, started
// afresh by every launch with a header line naming the command, then the game's own output.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The launcher log of a game directory.
[[nodiscard]] std::filesystem::path game_log_path(const std::filesystem::path& game_dir);

// Creates or truncates the log and writes "[Quillmora] <command text>" and an empty line. The
// access token `secret` is held (hold_secret) and the command text masked by mask_secrets, as the
// game's output after it is (relay_game_output). Throws qm::Error with the
// system's text when the file cannot be opened; a failed header write is ignored. A "logs" folder
// the player linked (another disk) is where the log is written. Returns the log's path, or nullopt
// when it cannot go there: the "logs" folder is a link that leads nowhere or to a file, or
// "launcher.log" is itself a link (nothing is written through it, nor is it replaced). The game then
// starts without the launcher log, and `skipped` (when given) says why, for
// launcher_log_skipped_text.
std::optional<std::filesystem::path> start_game_log(const std::filesystem::path& game_dir,
                                                    std::string_view command_text, std::string_view secret,
                                                    std::string* skipped = nullptr);

// "The game started without its launcher log (the console has nothing to show): " and why.
[[nodiscard]] std::string launcher_log_skipped_text(std::string_view why);

}  // namespace qm
