#include "launch/game_log.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/held_secrets.hpp"
#include "core/instance_paths.hpp"
#include "core/secret_mask.hpp"

namespace qm {

std::filesystem::path game_log_path(const std::filesystem::path& game_dir) {
  return game_dir / "logs" / "launcher.log";
}

std::string launcher_log_skipped_text(std::string_view why) {
  return "The game started without its launcher log (the console has nothing to show): " + std::string(why);
}

std::optional<std::filesystem::path> start_game_log(const std::filesystem::path& game_dir,
                                                    std::string_view command_text, std::string_view secret,
                                                    std::string* skipped) {
  const std::filesystem::path path = game_log_path(game_dir);
  hold_secret(secret);
  const std::string header = "[Quillmora] " + mask_secrets(command_text) + "\n\n";
  // A "logs" folder the player linked is where the log goes; a link there that cannot take it, or a
  // "launcher.log" that is a link, is the player's and stays as it is.
  try {
    (void)make_instance_folder(game_dir, "logs", Access::add);
    if (is_link_entry(path)) throw Error(linked_entry_text("logs/launcher.log"));
  } catch (const Error& e) {
    if (!is_link_entry(game_dir / "logs") && !is_link_entry(path)) throw;
    if (skipped != nullptr) *skipped = e.text();
    return std::nullopt;
  }
  // A fresh file replaces the last launch's log.
  write_file_replacing(path, header);
  return path;
}

}  // namespace qm
