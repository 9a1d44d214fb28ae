#include "transfer/handover_inbox.hpp"

#include <chrono>
#include <system_error>

#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "platform/folder_entries.hpp"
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
  for (const auto& [name, info] : platform::list_folder_entries(inbox, ec)) {
    const fs::path p = inbox / name;
    // "<n>.tmp" is a hand-over still being written by a second start; it becomes "<n>.txt".
    if (name.extension() == ".tmp") continue;
    if (info.is_file && name.extension() == ".txt") {
      if (const auto text = read_file(p, Links::never); text && is_utf8(*text)) {
        const std::string path = trim(*text);
        if (names_archive(path)) out.push_back(path);
      }
    }
    // Everything else is consumed too, so nothing is looked at again at every poll: a folder
    // (even one named "9.txt") goes with what it holds, a link as the link (its target stays).
    (void)platform::remove_tree(p);
  }
  return out;
}

std::uint64_t remove_stale_handovers(const fs::path& inbox) {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto now_unix = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
  std::uint64_t removed = 0;
  std::error_code ec;
  for (const auto& [name, info] : platform::list_folder_entries(inbox, ec)) {
    if (name.extension() != ".tmp" || !info.is_file) continue;
    // Written within the last minute: a second start may still be writing it.
    if (info.modified_unix + 60 > now_unix) continue;
    if (!platform::remove_file(inbox / name)) ++removed;
  }
  return removed;
}

}  // namespace qm
