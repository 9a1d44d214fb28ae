/*
 * Walks a folder tree for an export, offers real folders and regular files to a visitor, and
 * collects what is left out for a closing message. Each folder is listed once and gone through
 * twice: first to find names that differ only in letter case, then to sort out or visit the
 * entries and descend. ExportBytes keeps the running size, which the walk itself does not touch,
 * so the visitor's side has to add each file.
 */
#include "core/export_tree.hpp"

#include <algorithm>
#include <map>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/leftovers.hpp"
#include "core/utf8_text.hpp"
#include "platform/folder_entries.hpp"

namespace qm {

std::string shown_export_path(std::string_view entry, std::string_view hidden) {
  if (entry.starts_with(hidden)) entry.remove_prefix(hidden.size());
  std::string shown = utf8_lossy(entry);
  // Changing single bytes is sound here: the bytes of longer UTF-8 characters are all 0x80 or
  // above.
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

void ExportBytes::add(std::string_view entry, std::uint64_t size) {
  if (size > limits_.per_entry) {
    throw Error(shown_export_path(entry, hidden_) + " is too large for " + a_kind_ + " (more than " +
                std::to_string(limits_.per_entry) + " bytes)");
  }
  // used_ never passes the total, so the subtraction cannot wrap, whereas used_ + size could. With
  // a total of 100 and 70 used, a file of 40 is refused because only 30 are left.
  if (size > limits_.total - used_) {
    throw Error("The chosen files are too large for " + one_kind_ + " (more than " + std::to_string(limits_.total) +
                " bytes in all)");
  }
  used_ += size;
}

void walk_export_tree(const fs::path& folder, const std::string& prefix, std::string_view hidden,
                      const ExportTreeVisitor& visit, ExportLeftOut& left_out, Unlisted unlisted) {
  // The platform's listing, which reaches folders at any depth the unpack can make.
  std::error_code ec;
  const auto entries = platform::list_folder_entries(folder, ec);
  if (ec) {
    // Applies at every depth: only the folder that cannot be listed is skipped, and its siblings
    // are still walked.
    if (unlisted == Unlisted::adds_nothing) return;
    throw Error("Could not read " + path_to_string(folder) + ": " + error_text(ec));
  }
  // Of names that Windows takes for one, the first in byte order.
  std::map<std::string, std::string> first_by_case;
  for (const auto& [filename, info] : entries) {
    // A link is not exported, so it must not count as the twin of an entry that is.
    if (info.is_link) continue;
    const std::string child = path_to_string(filename);
    auto [it, added] = first_by_case.emplace(windows_name_key(child), child);
    // Makes the result independent of listing order: of "mods" and "Mods", "Mods" is kept, since
    // "M" sorts before "m".
    if (!added && child < it->second) it->second = child;
  }
  for (const auto& [filename, info] : entries) {
    const fs::path p = folder / filename;
    const std::string child = path_to_string(filename);
    const std::string name = prefix + "/" + child;
    if (info.is_link) {
      left_out.links.push_back(shown_export_path(name, hidden));
      continue;
    }
    // A pipe, socket or device is no game file (reading a pipe could wait for ever).
    if (!info.is_dir && !info.is_file) {
      left_out.special.push_back(shown_export_path(name, hidden));
      continue;
    }
    // A temporary file of a writer at work is no part of the tree, as in every copy.
    if (is_reserved_name(child)) continue;
    // The first pass entered every name that is not a link, so at() finds it.
    const std::string& first = first_by_case.at(windows_name_key(child));
    // The entry holds references to locals of this loop; a visitor must copy what it wants to
    // keep.
    const ExportTreeEntry entry{p, child, name, info, first == child ? nullptr : &first};
    // Refusing a folder leaves out everything below it, without any note in left_out.
    if (!visit(entry)) continue;
    if (info.is_dir) walk_export_tree(p, name, hidden, visit, left_out, unlisted);
  }
}

std::string export_left_out_text(const ExportLeftOut& left_out) {
  std::string text;
  const auto part = [&text](const std::vector<std::string>& items, std::string_view one, std::string_view many,
                            std::string_view why) {
    // An empty list adds neither text nor separator, so the result is empty when nothing was left
    // out.
    if (items.empty()) return;
    if (!text.empty()) text += ". ";
    text += "Left out " + std::to_string(items.size()) + std::string(items.size() == 1 ? one : many) + std::string(why);
    for (std::size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : "; ") + items[i];
  };
  // Sorted as a copy, since the caller's lists are const; the other two keep the order they were
  // added in.
  std::vector<std::string> links = left_out.links;
  std::sort(links.begin(), links.end());
  part(left_out.refusals, " file", " files", " that could not be unpacked again: ");
  part(links, " link", " links", " to other places, which Quillmora does not follow: ");
  part(left_out.special, " file", " files", " that are no regular files (pipes, sockets or devices): ");
  return text;
}

}  // namespace qm
