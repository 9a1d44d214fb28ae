#include "core/instance_paths.hpp"

#include <optional>
#include <system_error>
#include <vector>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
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

}  // namespace

bool reached_through_instance_links(const fs::path& p) {
  if (!p.is_absolute()) return false;
  const fs::path data = data_dir();
  const auto resolved = platform::resolve_links(data);
  for (const fs::path& root : {data, resolved.value_or(data)}) {
    const auto steps = steps_below(p, root);
    if (!steps) continue;
    // "instances", the instance's id, at least the file's name.
    if (steps->size() < 3 || steps->front() != "instances") return false;
    fs::path at = without_long_path_prefix(root);
    for (std::size_t i = 0; i < steps->size(); ++i) {
      const fs::path& step = (*steps)[i];
      if (step.empty() || step == "." || step == "..") return false;
      at /= step;
      const auto info = platform::entry_info(at);
      if (!info) return false;
      if (i + 1 == steps->size()) return info->is_file;
      const bool linked_folder = i > 0 && info->is_link && is_folder_through_links(at);
      if (!info->is_dir && !linked_folder) return false;
    }
  }
  return false;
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
