/*
 * Decides whether an archive entry's name can be written below a folder, words the refusal when it
 * cannot, and keeps the names of one unpack from clashing. entry_name_fault checks the whole name
 * first and then each segment, telling names that lead outside from names that are merely
 * unusable. UnpackedNames remembers the files and folders of earlier entries, so one object has to
 * see all entries of an unpack.
 */
#include "core/entry_names.hpp"

#include <algorithm>
#include <cstdint>

#include "core/error.hpp"
#include "core/utf8_text.hpp"
#include "core/windows_names.hpp"
#include "platform/paths.hpp"

namespace qm {
namespace {

constexpr std::string_view kOutside = "points outside the instance folder";

// The characters no name from outside keeps (the pages' rule too): control characters, line and
// paragraph separators, and the direction controls, which make a name read otherwise than it is.
bool is_control(std::uint32_t cp) {
  return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || cp == 0x2028 || cp == 0x2029 || cp == 0x061c || cp == 0x200e ||
         cp == 0x200f || (cp >= 0x202a && cp <= 0x202e) || (cp >= 0x2066 && cp <= 0x2069);
}

std::optional<EntryNameFault> segment_fault(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") return EntryNameFault{true, std::string(kOutside)};
  // Windows reads the segment without its trailing dots and blanks (".. " climbs out).
  std::string_view read = segment;
  while (!read.empty() && read.back() == ' ') read.remove_suffix(1);
  // Only blanks are gone at this point, so ".. " is caught as a way out; "..." passes here and is
  // refused below for its trailing dots.
  if (read == "." || read == "..") return EntryNameFault{true, std::string(kOutside)};
  while (!read.empty() && (read.back() == '.' || read.back() == ' ')) read.remove_suffix(1);
  if (read.size() != segment.size()) {
    return EntryNameFault{false, "has a name part ending in a dot or blank, which Windows drops"};
  }
  if (segment.find_first_of("<>\"|?*\\") != std::string_view::npos) {
    return EntryNameFault{false, "has a character Windows does not allow in file names"};
  }
  if (windows_device_name(segment)) return EntryNameFault{false, "uses a name Windows keeps for a device"};
  return std::nullopt;
}

// The compared form of a name: as Windows compares names where the system ignores letter case.
std::string compared(std::string_view name) {
  // The key serves only for comparing; messages show the entry names as they were given.
  return platform::windows_file_names() ? windows_name_key(name) : std::string(name);
}

}  // namespace

std::optional<EntryNameFault> entry_name_fault(std::string_view name) {
  // This comes first because the loop below decodes code points and steps by their length.
  if (!is_utf8(name)) return EntryNameFault{false, "has a name that is not valid UTF-8"};
  for (std::size_t i = 0; i < name.size();) {
    const auto [cp, len] = utf8_code_point_at(name, i);
    if (is_control(cp)) return EntryNameFault{false, "has a control character in its name"};
    i += len;
  }
  if (name.empty() || name.front() == '/' || name.find(':') != std::string_view::npos) {
    return EntryNameFault{true, std::string(kOutside)};
  }
  std::optional<EntryNameFault> first;
  // With <=, a name ending in "/" still yields its empty last segment: "mods/" gives "mods" and
  // "", and is refused as leading outside. A folder entry must lose its slash before it is
  // checked.
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    if (auto fault = segment_fault(name.substr(start, end - start))) {
      // A way out weighs more than a bad name before it.
      if (fault->outside) return fault;
      // The walk goes on after a bad name: in "a./../b" the fault of "a." is kept, but ".." is
      // what gets returned.
      if (!first) first = std::move(fault);
    }
    start = end + 1;
  }
  return first;
}

std::string entry_refusal(std::string_view entry, std::string_view what) {
  std::string shown;
  // Bad UTF-8 is replaced first, so the decoding below meets valid text only.
  const std::string text = utf8_lossy(entry);
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, len] = utf8_code_point_at(text, i);
    if (is_control(cp)) {
      shown += '?';
    } else {
      shown.append(text, i, len);
    }
    i += len;
  }
  return "The archive entry " + shown + " " + std::string(what);
}

// Both orders of a clash are caught: a file where a folder is already needed, and a folder needed
// where a file already is.
void UnpackedNames::add(std::string_view entry, std::string_view target) {
  const std::string key = compared(target);
  if (const auto it = files_.find(key); it != files_.end()) {
    throw Error(entry_refusal(entry, "names the same file as " + it->second));
  }
  if (const auto it = folders_.find(key); it != folders_.end()) {
    throw Error(entry_refusal(entry, "is a file where " + it->second + " needs a folder"));
  }
  // Visits each parent folder: "mods/a/b.jar" records "mods" and "mods/a", and a later file
  // "mods/a" is then refused.
  for (std::size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
    const std::string folder = key.substr(0, slash);
    if (const auto it = files_.find(folder); it != files_.end()) {
      throw Error(entry_refusal(entry, "needs a folder where " + it->second + " is a file"));
    }
    // emplace keeps an existing value, so messages name the first entry that needed the folder.
    folders_.emplace(folder, std::string(entry));
  }
  files_.emplace(key, std::string(entry));
}

}  // namespace qm
