/*
 * Gathers the entries ending in ".qminst" that lie directly in three folders of a profile, then
 * sorts them by time and cuts the list.
 */
#include "transfer/discovery_files.hpp"

#include <algorithm>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/utf8_text.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {
constexpr std::size_t kMaxFound = 30;
}  // namespace

std::vector<FoundInstanceFile> find_instance_files(const fs::path& profile) {
  std::vector<FoundInstanceFile> out;
  for (const char* folder : {"Downloads", "Desktop", "Documents"}) {
    // The error is not looked at: a folder that fails to list does not stop the search of the
    // others.
    std::error_code ec;
    // The listing's facts: a link's size and time are its own, nothing is followed.
    for (const auto& [filename, info] : platform::list_folder_entries(profile / folder, ec)) {
      std::string name = path_to_string(filename);
      if (!ascii_lower(name).ends_with(".qminst")) continue;
      // The path is built from `filename`, since `name` is moved away here.
      FoundInstanceFile f{std::move(name), path_to_string(profile / folder / filename), info.size, info.modified_unix};
      out.push_back(std::move(f));
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const FoundInstanceFile& a, const FoundInstanceFile& b) { return a.modified > b.modified; });
  // Cut only after sorting, so the oldest go: of 42 found, the last 12.
  if (out.size() > kMaxFound) out.resize(kMaxFound);
  return out;
}

}  // namespace qm
