#include "transfer/handover_inbox.hpp"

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

bool names_archive(const std::string& text) {
  std::string lower = text;
  for (auto& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.size() > 6 && lower.ends_with(".qminst");
}

}  // namespace

std::vector<std::string> take_inbox(const fs::path& inbox) {
  std::vector<std::string> out;
  std::error_code ec;
  fs::directory_iterator it(inbox, ec);
  if (ec) return out;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path p = it->path();
    if (p.extension() != ".txt") continue;
    if (const auto text = read_file(p); text && is_utf8(*text)) {
      const std::string path = trim(*text);
      if (names_archive(path)) out.push_back(path);
    }
    (void)platform::remove_file(p);
  }
  return out;
}

}  // namespace qm
