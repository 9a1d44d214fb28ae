#include "transfer/discovery_files.hpp"

#include <algorithm>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/utf8_text.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {
constexpr std::size_t kMaxFound = 30;
}  // namespace

std::vector<FoundInstanceFile> find_instance_files(const fs::path& profile) {
  std::vector<FoundInstanceFile> out;
  for (const char* folder : {"Downloads", "Desktop", "Documents"}) {
    std::error_code ec;
    fs::directory_iterator it(profile / folder, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::path p = it->path();
      std::string name = path_to_string(p.filename());
      if (!ascii_lower(name).ends_with(".qminst")) continue;
      const auto info = platform::entry_info(p);
      FoundInstanceFile f{std::move(name), path_to_string(p), info ? info->size : 0, info ? info->modified_unix : 0};
      out.push_back(std::move(f));
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const FoundInstanceFile& a, const FoundInstanceFile& b) { return a.modified > b.modified; });
  if (out.size() > kMaxFound) out.resize(kMaxFound);
  return out;
}

}  // namespace qm
