#include "launch/game_log.hpp"

#include <cerrno>
#include <fstream>
#include <string>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "launch/token_mask.hpp"

namespace qm {

std::filesystem::path game_log_path(const std::filesystem::path& game_dir) {
  return game_dir / "logs" / "launcher.log";
}

std::filesystem::path start_game_log(const std::filesystem::path& game_dir, std::string_view command_text,
                                     std::string_view secret) {
  const std::filesystem::path path = game_log_path(game_dir);
  errno = 0;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw Error(error_text(std::error_code(errno, std::generic_category())));
  const std::string header = "[Quillmora] " + mask_known_token(command_text, secret) + "\n\n";
  out.write(header.data(), static_cast<std::streamsize>(header.size()));
  return path;
}

}  // namespace qm
