/*
 * Hands text over through numbered files: the clock gives a starting number, the text goes into a
 * temporary file, and a rename that never replaces publishes it. A taken number moves the attempt
 * on by one step.
 */
#include "app/inbox.hpp"

#include <chrono>
#include <string>

#include "platform/platform.hpp"

namespace qm {
namespace {
constexpr std::uint64_t kStep = 100;
constexpr int kMaxTries = 1000;
}  // namespace

std::uint64_t inbox_stamp_now() {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (ns <= 0) return 0;
  // Integer division drops the remainder: 1234567 becomes 1234500.
  return static_cast<std::uint64_t>(ns) / kStep * kStep;
}

bool write_inbox_file(const fs::path& inbox, std::string_view archive_path) {
  return write_inbox_file(inbox, archive_path, inbox_stamp_now());
}

bool write_inbox_file(const fs::path& inbox, std::string_view archive_path, std::uint64_t stamp) {
  std::error_code ec;
  fs::create_directories(inbox, ec);  // a failure shows in the write below
  for (int i = 0; i < kMaxTries; ++i, stamp += kStep) {
    const std::string n = std::to_string(stamp);
    const fs::path tmp = inbox / (n + ".tmp");
    const fs::path txt = inbox / (n + ".txt");
    // Only a shortcut; the rename below still settles a race for the same name.
    if (fs::exists(txt, ec)) continue;
    if (const auto ec_new = platform::create_new_file(tmp, archive_path)) {
      if (ec_new == std::errc::file_exists) continue;  // another writer is using this number
      return false;
    }
    const std::error_code rc = platform::rename_no_replace(tmp, txt);
    if (!rc) return true;
    fs::remove(tmp, ec);
    // Only a name taken meanwhile is worth another number.
    if (rc != std::errc::file_exists) return false;
  }
  return false;
}

}  // namespace qm
