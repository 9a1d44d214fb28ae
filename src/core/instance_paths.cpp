#include "core/instance_paths.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <system_error>
#include <vector>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::string_view kNotFollowed = " is a link to another place: Quillmora does not follow it";

// Walks the steps of `folder` below `instance`. For the program's own writes (`follow` false) no
// step that exists may be a link; for what the player asks (`follow` true) a step that is a link
// must lead to a folder. With `folders_only` no step may be anything but a folder (or, followed, a
// link to one).
fs::path checked_folder(const fs::path& instance, std::string_view folder, bool follow, bool folders_only = false) {
  fs::path at = instance;
  std::size_t start = 0;
  while (start < folder.size()) {
    std::size_t end = folder.find('/', start);
    if (end == std::string_view::npos) end = folder.size();
    at /= utf8_path(folder.substr(start, end - start));
    const std::string_view shown = folder.substr(0, end);
    const auto info = platform::entry_info(at);
    if (info && info->is_link) {
      if (!follow) throw Error(linked_folder_text(shown));
      if (!is_folder_through_links(at)) {
        throw Error(leads_nowhere(at) ? unreachable_folder_text(shown) : not_a_folder_text(shown));
      }
    } else if (info && folders_only && !info->is_dir) {
      throw Error(not_a_folder_text(shown));
    }
    start = end + 1;
  }
  return at;
}

}  // namespace

std::string linked_folder_text(std::string_view folder) {
  return "The " + std::string(folder) + " folder of this instance" + std::string(kNotFollowed);
}

std::string not_a_folder_text(std::string_view folder) {
  return "The " + std::string(folder) +
         " folder of this instance is a file, not a folder: Quillmora does not replace it";
}

std::string unreachable_folder_text(std::string_view folder) {
  return "The " + std::string(folder) +
         " folder of this instance is a link to a place that is not there: Quillmora cannot put anything into it";
}

std::string folder_not_file_text(std::string_view name) {
  return std::string(name) + " is a folder, not a file: Quillmora does not replace it";
}

std::string linked_entry_text(std::string_view name) { return std::string(name) + std::string(kNotFollowed); }

std::string special_file_text(std::string_view name) {
  return std::string(name) + " is not a plain file (a pipe or device): Quillmora does not use it";
}

bool is_link_entry(const fs::path& p) {
  const auto info = platform::entry_info(p);
  return info && info->is_link;
}

bool leads_nowhere(const fs::path& p) {
  if (!is_link_entry(p)) return false;
  std::error_code ec;
  // A link that leads back to itself (a loop) leads nowhere either.
  return (!fs::exists(p, ec) && !ec) || ec == std::errc::too_many_symbolic_link_levels;
}

bool is_folder_through_links(const fs::path& p) {
  const auto info = platform::entry_info(p);
  if (!info) return false;
  if (info->is_dir) return true;
  std::error_code ec;
  return info->is_link && fs::is_directory(p, ec) && !ec;
}

std::optional<std::uint64_t> file_size_through_links(const fs::path& p) {
  std::error_code ec;
  if (!fs::is_regular_file(p, ec) || ec) return std::nullopt;
  const std::uint64_t size = fs::file_size(p, ec);
  if (ec) return std::nullopt;
  return size;
}

namespace {

// The steps of `p` below `root` (compared as path_within compares), or nullopt when it is not below.
std::optional<std::vector<fs::path>> steps_below(const fs::path& p, const fs::path& root) {
  if (!path_within(p, root)) return std::nullopt;
  const fs::path rr = without_long_path_prefix(root);
  std::size_t skip = 0;
  for (auto r = rr.begin(); r != rr.end(); ++r) {
    if (!(r->empty() && std::next(r) == rr.end())) ++skip;
  }
  std::vector<fs::path> steps;
  for (const fs::path& step : without_long_path_prefix(p)) {
    if (skip > 0) {
      --skip;
    } else {
      steps.push_back(step);
    }
  }
  return steps;
}

// The folders of an instance whose entries the pages show, and what they show there.
struct ShownPlace {
  std::string_view folder;
  Shown entries;
  bool worlds;  // the entries shown are folders (worlds) with their icons
};
constexpr std::array<ShownPlace, 4> kShownPlaces{{
    {"screenshots", Shown::picture, false},
    {"logs", Shown::log, false},
    {"crash-reports", Shown::log, false},
    {"saves", Shown::picture, true},
}};

// Whether a file's name is of the kind shown: a picture is a "png", a log a ".log" or ".txt" (in
// any case; the extension follows a "." that is not the name's first character).
bool named_as(const fs::path& name, Shown kind) {
  const std::string text = ascii_lower(path_to_string(name.filename()));
  const auto dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view ext = std::string_view(text).substr(dot + 1);
  return kind == Shown::picture ? ext == "png" : ext == "log" || ext == "txt";
}

// A folder step on the way: a folder, or (when `may_link`) a link the player made to one.
std::optional<bool> folder_step(const fs::path& at, bool may_link) {
  const auto info = platform::entry_info(at);
  if (!info) return std::nullopt;
  if (info->is_dir) return false;
  if (may_link && info->is_link && is_folder_through_links(at)) return true;
  return std::nullopt;
}

// A file shown as `kind`: a plain file, or (when `may_link`) a link the player made to one that is
// named as that kind too.
bool shown_file(const fs::path& at, Shown kind, bool may_link) {
  if (!named_as(at, kind)) return false;
  const auto info = platform::entry_info(at);
  if (!info) return false;
  if (info->is_file) return true;
  if (!may_link || !info->is_link || !file_size_through_links(at)) return false;
  const auto target = platform::resolve_links(at);
  return target && named_as(*target, kind);
}

std::optional<Shown> shown_below(const fs::path& root, const std::vector<fs::path>& steps) {
  // "instances", the instance's id, its folder, then at most an entry and a world's file.
  if (steps.size() < 3 || steps.size() > 5 || steps[0] != "instances") return std::nullopt;
  for (const fs::path& step : steps) {
    if (step.empty() || step == "." || step == ".." || !step.has_filename()) return std::nullopt;
  }
  fs::path at = without_long_path_prefix(root) / steps[0];
  // "instances" is the data folder's own; the instance's folder may be a link the player made.
  if (!folder_step(at, false)) return std::nullopt;
  at /= steps[1];
  if (!folder_step(at, true)) return std::nullopt;
  const auto place = std::find_if(kShownPlaces.begin(), kShownPlaces.end(),
                                  [&](const ShownPlace& p) { return steps[2] == utf8_path(p.folder); });
  if (place == kShownPlaces.end()) return std::nullopt;
  at /= steps[2];
  const auto folder_linked = folder_step(at, true);
  if (!folder_linked) return std::nullopt;
  if (steps.size() == 3) return Shown::folder;
  // An entry of the folder may be the player's own link, unless the folder is one: a link found
  // inside a folder the player linked is not theirs to vouch for.
  const bool entry_may_link = !*folder_linked;
  at /= steps[3];
  if (!place->worlds) {
    if (steps.size() == 4 && shown_file(at, place->entries, entry_may_link)) return place->entries;
    return std::nullopt;
  }
  if (!folder_step(at, entry_may_link)) return std::nullopt;
  if (steps.size() == 4) return Shown::folder;
  // A world's icon, never through a link inside the world.
  at /= steps[4];
  if (shown_file(at, place->entries, false)) return place->entries;
  return std::nullopt;
}

}  // namespace

std::optional<Shown> shown_through_instance_links(const fs::path& p) {
  if (!p.is_absolute() || has_nul(path_to_string(p))) return std::nullopt;
  const fs::path data = data_dir();
  const auto resolved = platform::resolve_links(data);
  for (const fs::path& root : {data, resolved.value_or(data)}) {
    const auto steps = steps_below(p, root);
    if (steps) return shown_below(root, *steps);
  }
  return std::nullopt;
}

void rethrow_in_instance(const Error& e, const fs::path& file, std::string_view shown) {
  std::string text = e.text();
  const std::string full = path_to_string(file) + ": ";
  if (text.starts_with(full)) text.erase(0, full.size());
  // A file beside it named in the text (its ".quillmora-old" copy) goes by its own name.
  const std::string folder = path_to_string(file.parent_path() / "");
  if (folder.size() > 1) {
    for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
      text.erase(at, folder.size());
    }
  }
  throw Error(std::string(shown) + ": " + text);
}

std::string named_inside(std::string text, const fs::path& instance) {
  const std::string folder = path_to_string(instance / "");
  if (folder.size() <= 1) return text;
  for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at)) {
    text.erase(at, folder.size());
    // The rest of that path, up to ": ", in the instance's own spelling.
    const std::size_t end = text.find(": ", at);
    for (std::size_t i = at; i < (end == std::string::npos ? text.size() : end); ++i) {
      if (text[i] == '\\') text[i] = '/';
    }
  }
  return text;
}

fs::path instance_folder(const fs::path& instance, std::string_view folder, Access access) {
  switch (access) {
    case Access::read:
    case Access::rename:
      return folder.empty() ? instance : instance / utf8_path(folder);
    case Access::add:
      return checked_folder(instance, folder, true);
    case Access::write:
      break;
  }
  return checked_folder(instance, folder, false);
}

fs::path instance_folder_of(std::string_view instance_id, std::string_view folder, Access access) {
  return instance_folder(instance_dir(instance_id), folder, access);
}

fs::path make_instance_folder(const fs::path& instance, std::string_view folder, Access access) {
  const bool follow = access != Access::write;
  const fs::path dir = checked_folder(instance, folder, follow, true);
  std::error_code ec;
  fs::create_directories(dir, ec);
  throw_if(ec);
  // A link put in place while the folders were made is checked all the same.
  return checked_folder(instance, folder, follow, true);
}

fs::path make_instance_folder_of(std::string_view instance_id, std::string_view folder, Access access) {
  return make_instance_folder(instance_dir(instance_id), folder, access);
}

fs::path instance_entry(const fs::path& instance, std::string_view folder, std::string_view name, Access access) {
  const fs::path p = instance_folder(instance, folder, access) / utf8_path(name);
  if ((access == Access::write || access == Access::add) && is_link_entry(p)) throw Error(linked_entry_text(name));
  return p;
}

fs::path instance_entry_of(std::string_view instance_id, std::string_view folder, std::string_view name,
                           Access access) {
  return instance_entry(instance_dir(instance_id), folder, name, access);
}

}  // namespace qm
