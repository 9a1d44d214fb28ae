/*
 * Finds instance folders that the caller's list of ids lacks and describes each as a JSON record.
 * Folders are sifted by id, marker and name first, then their mods and worlds are counted, and the
 * game log is opened only for a folder that holds some of either. The log's first bytes go through
 * a lossy UTF-8 conversion and a line search that yields the version and loader. A log that cannot
 * be read gives empty facts, not an error.
 */
#include "instances/lost_instances.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/leftovers.hpp"
#include "core/utf8_text.hpp"
#include "instances/storage.hpp"
#include "platform/folder_entries.hpp"
#include "platform/paths.hpp"

namespace qm {
namespace {

// A marker line that starts beyond this many bytes is not found, and version and loader then stay
// empty.
constexpr std::size_t kLogHeadBytes = 6000;
constexpr std::string_view kMarker = "Loading Minecraft ";

bool ends_with_mod_suffix(std::string_view file_name) {
  const std::string name = ascii_lower(file_name);
  return name.ends_with(".jar") || name.ends_with(".jar.disabled");
}

// Length of the Unicode white-space character at `s[i]`, or 0 when it is none.
std::size_t space_at(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0d)) return 1;
  static constexpr std::string_view kWide[] = {
      "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81", "\xe2\x80\x82", "\xe2\x80\x83",
      "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86", "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a",
      "\xe2\x80\xa8", "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80"};
  for (const auto w : kWide) {
    // `substr` stops at the end of `s`, so a sequence cut short there compares unequal and nothing
    // is read past the end.
    if (s.substr(i, w.size()) == w) return w.size();
  }
  return 0;
}

// Skips leading white space and takes what follows up to the next: " 1.20.1 with" gives "1.20.1".
// Empty or blank input gives "".
std::string first_word(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t n = space_at(s, i);
    if (n == 0) break;
    i += n;
  }
  std::size_t j = i;
  while (j < s.size() && space_at(s, j) == 0) ++j;
  return std::string(s.substr(i, j - i));
}

std::uint64_t modified_unix(const fs::path& p) {
  std::error_code ec;
  const auto t = fs::last_write_time(p, ec);
  if (ec) return 0;
  const auto secs =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(t).time_since_epoch()).count();
  // A negative count cast to unsigned would become a huge time, so anything before 1970 is 0, the
  // same as a time that cannot be read.
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

// A pipe or device named like the log is never opened for a blocking read; a link is not followed.
std::string read_log_head(const fs::path& file) {
  return read_file_head(file, kLogHeadBytes, Links::never).value_or("");
}

}  // namespace

std::uint64_t count_instance_entries(const fs::path& folder, CountMode mode) {
  std::error_code ec;
  std::uint64_t n = 0;
  for (const auto& [name, info] : platform::list_folder_entries(folder, ec)) {
    if (mode == CountMode::mods) {
      if (ends_with_mod_suffix(platform::path_bytes(name))) ++n;
    } else {
      // A count only: a link counts as the folder it leads to, and nothing is read through it.
      std::error_code st;
      if (info.is_dir || (info.is_link && fs::is_directory(folder / name, st) && !st)) ++n;
    }
  }
  return n;
}

LogFacts read_log_facts(std::string_view head) {
  // The byte limit can cut a character in half, hence the lossy conversion. The views below point
  // into `text`, which must outlive them.
  const std::string text = utf8_lossy(head);
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // Without a newline `rest` must become empty here: npos + 1 wraps to 0, and the same line
    // would be read forever.
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t at = line.find(kMarker);
    if (at == std::string_view::npos) continue;
    std::string_view part = line.substr(at + kMarker.size());
    // A second marker on the line ends the part, so a loader named after it is not taken for this
    // one.
    if (const std::size_t again = part.find(kMarker); again != std::string_view::npos) part = part.substr(0, again);
    LogFacts facts{first_word(part), "Vanilla"};
    // "NeoForge" contains "Forge", so it has to be tried first. " 1.21.1 with NeoForge" gives
    // "1.21.1" and "NeoForge".
    for (const std::string_view name : {"NeoForge", "Quilt", "Forge", "Fabric"}) {
      if (part.find(name) != std::string_view::npos) {
        facts.loader = std::string(name);
        break;
      }
    }
    return facts;
  }
  // No marker line leaves the loader empty too, which keeps "unknown" apart from "Vanilla".
  return {};
}

Json scan_lost_instances(const fs::path& data, const std::vector<std::string>& known) {
  Json out = Json::array();
  for (const auto& f : instance_folders(data)) {
    if (std::find(known.begin(), known.end(), f.id) != known.end()) continue;
    // A folder still being made (or left half made by a crash) is no lost instance.
    if (is_marked_new(f.path) || is_temporary_name(f.id)) continue;
    // A folder the pages could not address by its name is never offered as an instance.
    if (!is_utf8(platform::path_bytes(f.path.filename()))) continue;
    // The throwing check serves as a filter here: a bad name skips this folder and the scan goes
    // on.
    try {
      validate_name(f.id);
    } catch (const Error&) {
      continue;
    }
    const std::uint64_t mods = count_instance_entries(f.path / "mods", CountMode::mods);
    const std::uint64_t saves = count_instance_entries(f.path / "saves", CountMode::folders);
    if (mods == 0 && saves == 0) continue;
    const LogFacts facts = read_log_facts(read_log_head(f.path / "logs" / "latest.log"));
    out.push_back({{"id", f.id},
                   {"mods", mods},
                   {"saves", saves},
                   {"mc", facts.mc},
                   {"loader", facts.loader},
                   {"modified", modified_unix(f.path)}});
  }
  return out;
}

}  // namespace qm
