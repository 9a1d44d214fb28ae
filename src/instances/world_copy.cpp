#include "instances/world_copy.hpp"

#include <array>
#include <cstdio>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/leftovers.hpp"
#include "instances/unique_child_name.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace qm {

namespace {

// A name no other copy (in this process or another) picks at the same time; the start-up
// removes it when its writer died.
std::string temporary_name() { return ".copy" + writer_part_suffix(); }

// Through the platform: a link inside the copy (a junction on Windows) goes as the link, never
// with what it leads to.
void remove_quietly(const fs::path& p) { (void)platform::remove_tree(p); }

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

bool is_partial_name(std::string_view name) { return name.ends_with(kPartialSuffix) || is_temporary_name(name); }

std::string copy_dir_as_new(const fs::path& from, const fs::path& folder, const NameCandidates& candidate,
                            std::vector<std::string>* left_out) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  throw_if(ec);
  // Start at the first name that is free now; the rename below settles a later clash.
  std::uint64_t i = 0;
  for (std::string name = candidate(i); !name.empty() && names_something(folder / utf8_path(name));
       name = candidate(++i)) {
  }
  if (candidate(i).empty()) return "";

  const fs::path tmp = folder / temporary_name();
  note_writer_folder(folder);
  try {
    std::vector<std::string> links;
    copy_dir_recursive(from, tmp, {}, false, {}, &links);
    if (left_out != nullptr) *left_out = std::move(links);
  } catch (const Error& e) {
    remove_quietly(tmp);
    // The failure names the copy being made (a world, a backup), not its hidden temporary name.
    throw Error(replace_all(e.text(), path_to_string(tmp), path_to_string(folder / utf8_path(candidate(i)))));
  }
  for (;; ++i) {
    const std::string name = candidate(i);
    if (name.empty()) break;
    ec = platform::rename_no_replace(tmp, folder / utf8_path(name));
    if (!ec) return name;
    if (ec != std::errc::file_exists && ec != std::errc::directory_not_empty) {
      remove_quietly(tmp);
      throw_if(ec);
    }
  }
  remove_quietly(tmp);
  if (left_out != nullptr) left_out->clear();  // nothing was kept: nothing lacks them
  return "";
}

}  // namespace qm
