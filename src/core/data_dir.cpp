#include "core/data_dir.hpp"

#include <algorithm>
#include <utility>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/leftovers.hpp"
#include "core/utf8_text.hpp"
#include "core/windows_names.hpp"
#include "platform/folder_entries.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {

fs::path data_dir() {
  const auto roaming = platform::roaming_app_data();
  if (!roaming) throw Error("unknown path");
  fs::path dir = *roaming / kAppIdentifier;
  std::error_code ec;
  fs::create_directories(dir, ec);
  throw_if(ec);
  return dir;
}

void validate_name(std::string_view name) {
  bool bad = name.empty() || name == "." || name.find_first_of("/\\:") != std::string_view::npos ||
             name.find("..") != std::string_view::npos;
  for (std::size_t i = 0; !bad && i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    bad = c < 0x20 || c == 0x7f;
    // U+0080..U+009F in UTF-8: C2 80..C2 9F.
    if (!bad && c == 0xC2 && i + 1 < name.size()) {
      const auto n = static_cast<unsigned char>(name[i + 1]);
      bad = n >= 0x80 && n <= 0x9F;
    }
  }
  // A Windows program also refuses what Windows cannot store under that name.
  if (!bad && platform::windows_file_names()) bad = windows_cannot_store_name(name);
  if (bad) throw Error("invalid name: " + shown_text(name));
}

void validate_world_name(std::string_view name) {
  if (name == "..") validate_name(name);
  // Every other ".." stands inside a longer name: one full stop of each pair is checked as "_".
  std::string probe(name);
  for (std::size_t at = probe.find(".."); at != std::string::npos; at = probe.find("..", at)) probe[at] = '_';
  try {
    validate_name(probe);
  } catch (const Error&) {
    throw Error("invalid name: " + printable_text(name));
  }
}

bool is_world_name(std::string_view name) {
  try {
    validate_world_name(name);
  } catch (const Error&) {
    return false;
  }
  return true;
}

fs::path instance_dir(std::string_view instance_id) {
  validate_name(instance_id);
  // Never a folder that the start-up clean-up is taking away.
  wait_for_leftover_cleanup();
  return data_dir() / "instances" / utf8_path(instance_id);
}

std::string_view check_content_folder(std::string_view folder) {
  for (std::string_view known : {"mods", "resourcepacks", "shaderpacks"}) {
    if (folder == known) return known;
  }
  throw Error("invalid folder");
}

namespace {

void copy_tree(const fs::path& from, const fs::path& to, const CopySource& source, bool fresh, std::string_view to_name,
               std::vector<std::string>* left_out, std::vector<std::string>* kept, const std::string& from_name) {
  if (const auto ec = platform::make_folders(to)) throw Error(path_to_string(to) + ": " + error_text(ec));
  std::error_code ec;
  const auto entries = platform::list_folder_entries(from, ec);
  if (ec) throw Error(path_to_string(from) + ": " + error_text(ec));
  const auto copy_file = [fresh](const fs::path& src, const fs::path& dst, Links links) {
    if (fresh) {
      copy_file_fresh(src, dst, links);
    } else {
      // Beside and renamed: a copy over an existing file never leaves it cut short.
      copy_file_safely(src, dst, links);
    }
  };
  // An entry's place below the top of the copy, as the player reads it.
  const auto entry_name = [&from_name](const std::string& name) {
    return from_name.empty() ? name : from_name + "/" + name;
  };
  for (const auto& [name, info] : entries) {
    const fs::path src = from / name;
    const fs::path dst = to / name;
    // A temporary file of a writer at work is no part of the tree, and a mark is the program's
    // own: a copy never brings either into its new place.
    if (is_reserved_name(path_to_string(name))) continue;
    if (info.is_dir) {
      const std::string dst_name =
          to_name.empty() ? path_to_string(name) : std::string(to_name) + "/" + path_to_string(name);
      // A folder of the target that is a link leads out of the instance: nothing goes through it.
      if (const auto target = platform::entry_info(dst); target && target->is_link)
        throw Error(linked_folder_text(dst_name));
      copy_tree(src, dst, source, fresh, dst_name, left_out, kept, entry_name(path_to_string(name)));
      continue;
    }
    if (source) {
      auto picked = source(src, info);
      if (!picked) continue;
      copy_file(*picked, dst, Links::follow);
      continue;
    }
    // A link is copied as the link it is and never followed, so a link out of the tree copies
    // nothing from outside; pipes, devices and sockets are no files to copy and are left out.
    if (info.is_link) {
      if (platform::can_make_links()) {
        copy_link_replacing(src, dst);
        if (kept != nullptr) kept->push_back(entry_name(path_to_string(name)));
      } else if (left_out != nullptr) {
        left_out->push_back(entry_name(path_to_string(name)));
      }
    } else if (info.is_file) {
      copy_file(src, dst, Links::never);
    }
  }
}

}  // namespace

void copy_dir_recursive(const fs::path& from, const fs::path& to, const CopySource& source, bool fresh,
                        std::string_view to_name, std::vector<std::string>* left_out, std::vector<std::string>* kept) {
  copy_tree(from, to, source, fresh, to_name, left_out, kept, {});
}

std::string left_out_sentence(std::vector<std::string> names, std::string_view one, std::string_view many,
                              std::string_view why) {
  std::sort(names.begin(), names.end());
  constexpr std::size_t kMaxNamed = 50;
  std::string text =
      "Left out " + std::to_string(names.size()) + std::string(names.size() == 1 ? one : many) + std::string(why);
  for (std::size_t i = 0; i < names.size() && i < kMaxNamed; ++i) text += (i == 0 ? "" : "; ") + names[i];
  if (names.size() > kMaxNamed) text += " and " + std::to_string(names.size() - kMaxNamed) + " more";
  return text;
}

std::string links_left_out_text(std::vector<std::string> names) {
  if (names.empty()) return {};
  for (auto& name : names) name = printable_text(name);
  return left_out_sentence(std::move(names), " link", " links", " that this system does not let Quillmora copy: ");
}

std::uint64_t dir_size(const fs::path& folder) { return platform::tree_size(folder); }

fs::path without_long_path_prefix(const fs::path& p) {
  if (!platform::windows_file_names()) return p;
  const std::string text = path_to_string(p);
  if (text.starts_with("\\\\?\\UNC\\")) return utf8_path("\\\\" + text.substr(8));
  if (text.starts_with("\\\\?\\") || text.starts_with("\\\\.\\")) {
    // Only a drive path drops its prefix: "\\?\Volume{...}" names nothing shorter.
    const std::string rest = text.substr(4);
    if (rest.size() >= 2 && rest[1] == ':') return utf8_path(rest);
  }
  return p;
}

bool path_within(const fs::path& p, const fs::path& root) {
  // Windows compares names without letter case, and "\\?\C:\x" is "C:\x".
  const bool windows = platform::windows_file_names();
  const fs::path pp = without_long_path_prefix(p);
  const fs::path rr = without_long_path_prefix(root);
  const auto same = [windows](const fs::path& a, const fs::path& b) {
    return windows ? unicode_lower(path_to_string(a)) == unicode_lower(path_to_string(b)) : a == b;
  };
  auto r = rr.begin();
  auto q = pp.begin();
  for (; r != rr.end(); ++r, ++q) {
    // A trailing separator shows up as an empty last component.
    if (r->empty() && std::next(r) == rr.end()) break;
    if (q == pp.end() || !same(*r, *q)) return false;
  }
  return true;
}

std::string path_to_string(const fs::path& p) { return utf8_lossy(platform::path_bytes(p)); }

std::uint64_t filetime_to_unix(std::uint32_t low, std::uint32_t high) {
  constexpr std::uint64_t kUnixEpoch = 116444736000000000ULL;
  const std::uint64_t t = (static_cast<std::uint64_t>(high) << 32) | low;
  return t < kUnixEpoch ? 0 : (t - kUnixEpoch) / 10000000ULL;
}

std::string error_text(const std::error_code& ec) { return platform::os_error_text(ec); }

void throw_if(const std::error_code& ec) {
  if (ec) throw Error(error_text(ec));
}

}  // namespace qm
