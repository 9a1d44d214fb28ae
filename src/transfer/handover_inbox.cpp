#include "transfer/handover_inbox.hpp"

#include <chrono>
#include <system_error>

#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

std::string trim(const std::string& s) {
  constexpr std::string_view kSpace = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(kSpace);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

bool names_archive(const std::string& text) { return text.size() > 6 && ascii_lower(text).ends_with(".qminst"); }

}  // namespace

std::vector<std::string> take_inbox(const fs::path& inbox) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(inbox, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path p = it->path();
    // "<n>.tmp" is a hand-over still being written by a second start; it becomes "<n>.txt".
    if (p.extension() == ".tmp") continue;
    std::error_code st;
    const auto status = it->symlink_status(st);
    if (!st && fs::is_regular_file(status) && p.extension() == ".txt") {
      if (const auto text = read_file(p, Links::follow); text && is_utf8(*text)) {
        const std::string path = trim(*text);
        if (names_archive(path)) out.push_back(path);
      }
    }
    // Everything else is consumed too, so nothing is looked at again at every poll: a folder
    // (even one named "9.txt") goes with what it holds.
    std::error_code removed;
    if (fs::is_directory(status)) {
      fs::remove_all(p, removed);
    } else {
      (void)platform::remove_file(p);
    }
  }
  return out;
}

std::uint64_t remove_stale_handovers(const fs::path& inbox) {
  const auto stale_before = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  std::uint64_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(inbox, ec);
  if (ec) return 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path p = it->path();
    std::error_code st;
    if (p.extension() != ".tmp" || !fs::is_regular_file(it->symlink_status(st)) || st) continue;
    const auto written = fs::last_write_time(p, st);
    if (st || written > stale_before) continue;
    if (!platform::remove_file(p)) ++removed;
  }
  return removed;
}

}  // namespace qm
