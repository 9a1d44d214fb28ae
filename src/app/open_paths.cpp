#include "app/open_paths.hpp"

#include <algorithm>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/utf8_text.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// Text of a resolved path without the extended-length prefix that the file manager refuses.
std::string display_text(const fs::path& p) {
  std::string s = path_to_string(p);
  constexpr std::string_view kExtended = "\\\\?\\";
  while (s.starts_with(kExtended)) s.erase(0, kExtended.size());
  return s;
}

void start_explorer(const std::vector<std::string>& args) {
  if (!platform::explorer(args)) throw Error(error_text(std::make_error_code(std::errc::no_such_file_or_directory)));
}

bool is_shortcut(const fs::path& p) { return ascii_lower(path_to_string(p.extension())) == ".lnk"; }

// The guard of checked_data_path; `folders` lets a folder of an instance the player linked
// through (to show in the file manager) pass too.
fs::path checked_path(std::string_view path, bool folders) {
  // A name cut short at a NUL would be another file than the one asked for.
  refuse_nul(path);
  const fs::path data = data_dir();
  // Links resolved by the platform (std::filesystem's canonical on Windows resolves none, so a
  // link out of the data folder would pass as inside it).
  const auto root = platform::resolve_links(data);
  if (!root) throw Error("File not found");
  const auto resolved = path.empty() ? std::nullopt : platform::resolve_links(utf8_path(path));
  if (!resolved) throw Error("File not found");
  // A picture or log read through the player's own link at its place in an instance (a
  // "screenshots" kept elsewhere) lives there, and opens as what it is; no other link leads out.
  if (!path_within(*resolved, *root)) {
    const auto shown = shown_through_instance_links(utf8_path(path));
    if (!shown || (*shown == Shown::folder && !folders)) throw Error("Not allowed");
  }
  return without_long_path_prefix(*resolved);
}

}  // namespace

fs::path checked_data_path(std::string_view path) { return checked_path(path, false); }

void open_file(std::string_view path) { start_explorer({display_text(checked_data_path(path))}); }

void reveal_path(std::string_view path) {
  refuse_nul(path);
  const fs::path given = utf8_path(path);
  std::error_code ec;
  const bool shortcut = is_shortcut(given) && fs::exists(given, ec);
  const std::string target = shortcut ? path_to_string(given) : display_text(checked_path(path, true));
  start_explorer({"/select," + target});
}

std::string open_folder(const std::optional<std::string>& instance_id) {
  const fs::path folder = instance_id ? instance_dir(*instance_id) : data_dir();
  std::error_code ec;
  fs::create_directories(folder, ec);
  throw_if(ec);
  const std::string text = path_to_string(folder);
  start_explorer({text});
  return text;
}

}  // namespace qm
