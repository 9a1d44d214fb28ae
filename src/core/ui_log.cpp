#include "core/ui_log.hpp"

#include <chrono>
#include <string>

#include "core/data_dir.hpp"
#include "core/secret_mask.hpp"
#include "core/utf8_text.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::uintmax_t kMaxLogBytes = 200000;
constexpr std::size_t kMaxChars = 300;

// Drops control characters (U+0000..U+001F, U+007F..U+009F).
std::string without_controls(std::string_view msg) {
  std::string out;
  std::size_t i = 0;
  while (i < msg.size()) {
    const auto [cp, len] = utf8_code_point_at(msg, i);
    const std::string_view ch = msg.substr(i, len);
    i += len;
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) continue;
    out.append(ch);
  }
  return out;
}

// The first 300 characters.
std::string first_chars(std::string_view msg) {
  std::size_t kept = 0;
  std::size_t i = 0;
  while (i < msg.size() && kept < kMaxChars) {
    i += utf8_code_point_at(msg, i).second;
    ++kept;
  }
  return std::string(msg.substr(0, i));
}

// The line as written: masked as it came (its line breaks still show where a header starts), masked
// again without its control characters (so that none can part a key from the masker's eyes), and
// only then cut (a secret cut in half would no longer be recognised).
std::string clean_message(std::string_view msg) {
  return first_chars(mask_secrets(without_controls(mask_secrets(msg))));
}

}  // namespace

void ui_log(std::string_view message) {
  const fs::path log = data_dir() / "ui.log";
  // Only a regular file of ours is started afresh; anything else at that name refuses the append
  // below and the line is dropped.
  if (const auto info = platform::entry_info(log);
      info && !info->is_dir && !info->is_link && info->size > kMaxLogBytes) {
    std::error_code ignored;
    fs::remove(log, ignored);
  }
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  const std::string line = "[" + std::to_string(secs > 0 ? secs : 0) + "] " + clean_message(message) + "\n";
  // A regular file only, never through a link, never waiting on a pipe: the window's thread
  // writes this line, and a line that cannot be written is dropped.
  (void)platform::append_to_regular_file(log, line);
}

}  // namespace qm
