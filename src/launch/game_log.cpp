#include "launch/game_log.hpp"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/error.hpp"

namespace qm {
namespace {

std::string masked(std::string_view text, std::string_view secret) {
  std::string out(text);
  if (secret.empty()) return out;
  for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3)) {
    out.replace(at, secret.size(), "***");
  }
  return out;
}

}  // namespace

std::filesystem::path game_log_path(const std::filesystem::path& game_dir) {
  return game_dir / "logs" / "launcher.log";
}

std::filesystem::path start_game_log(const std::filesystem::path& game_dir, std::string_view command_text,
                                     std::string_view secret) {
  const std::filesystem::path path = game_log_path(game_dir);
  errno = 0;
  std::FILE* f = std::fopen(path.string().c_str(), "wb");
  if (f == nullptr) throw Error(error_text(std::error_code(errno, std::generic_category())));
  const std::string header = "[Quillmora] " + masked(command_text, secret) + "\n\n";
  (void)std::fwrite(header.data(), 1, header.size(), f);
  (void)std::fclose(f);
  return path;
}

}  // namespace qm
