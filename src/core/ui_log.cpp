#include "core/ui_log.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/utf8_text.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::uintmax_t kMaxLogBytes = 200000;
constexpr std::size_t kMaxChars = 300;

// Drops control characters (U+0000..U+001F, U+007F..U+009F) and keeps at most 300 characters.
std::string clean_message(std::string_view msg) {
  std::string out;
  std::size_t kept = 0;
  std::size_t i = 0;
  while (i < msg.size() && kept < kMaxChars) {
    const auto [cp, len] = utf8_code_point_at(msg, i);
    const std::string_view ch = msg.substr(i, len);
    i += len;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) continue;
    out.append(ch);
    ++kept;
  }
  return out;
}

}  // namespace

void ui_log(std::string_view message) {
  const fs::path log = data_dir() / "ui.log";
  std::error_code ec;
  const auto size = fs::file_size(log, ec);
  if (!ec && size > kMaxLogBytes) fs::remove(log, ec);

  std::FILE* f = platform::open_c_file(log, "ab");
  if (f == nullptr) throw Error(platform::os_error_text(std::error_code(errno, std::generic_category())));
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  const std::string line = "[" + std::to_string(secs > 0 ? secs : 0) + "] " + clean_message(message) + "\n";
  const bool wrote = std::fwrite(line.data(), 1, line.size(), f) == line.size();
  const int err = errno;
  const bool closed = std::fclose(f) == 0;
  if (!wrote || !closed) throw Error(platform::os_error_text(wrote ? errno : err));
}

}  // namespace qm
