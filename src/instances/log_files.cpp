#include "instances/log_files.hpp"

#include <algorithm>
#include <chrono>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/utf8_text.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"
#include "platform/same_file_name.hpp"

namespace qm {
namespace {

bool has_log_ending(std::string_view name) {
  return name.size() >= 4 && (name.ends_with(".txt") || name.ends_with(".log"));
}

struct LogFolder {
  std::string_view folder;
  std::string_view kind;
};
// Listed in this order, so crash reports come before logs of the same time.
constexpr LogFolder kLogFolders[] = {{"crash-reports", "crash"}, {"logs", "log"}};

}  // namespace

fs::path launch_log_path(const fs::path& instance_folder) { return instance_folder / "logs" / "launcher.log"; }

LogChunk read_log(std::string_view instance_id, std::optional<std::uint64_t> offset) {
  // A "logs" folder that is a link is refused by name.
  const fs::path file = instance_folder_of(instance_id, "logs") / "launcher.log";
  // No log yet (the instance was never launched), or not a plain file: an empty slice, so a
  // follower keeps polling. A link is never followed (a log linking out of the instance is not
  // read), and a pipe or device under the log's name never blocks the reader.
  std::unique_ptr<platform::OpenFile> in;
  try {
    in = open_file_for_reading(file, Links::never);
  } catch (const Error&) {
    return {};
  }
  const std::uint64_t size = in->size();
  std::uint64_t start = 0;
  if (offset) {
    // A larger offset belongs to an earlier launch's longer log: start the new one from its beginning.
    start = *offset <= size ? *offset : 0;
  } else {
    start = size >= kLogFirstTail ? size - kLogFirstTail : 0;
  }
  // The game may have written more since the size was taken: read to the end, within the bound.
  const std::string bytes = read_file_range(*in, start, static_cast<std::size_t>(kLogSliceMax));
  return LogChunk{utf8_lossy(bytes), start + bytes.size()};
}

std::vector<LogFileInfo> list_logs(std::string_view instance_id) {
  const fs::path dir = instance_dir(instance_id);
  std::vector<LogFileInfo> out;
  for (const auto& [folder, kind] : kLogFolders) {
    std::error_code ec;
    // A log folder that is a link is refused by name.
    const fs::path logs = instance_folder(dir, folder);
    for (const auto& [filename, info] : platform::list_folder_entries(logs, ec)) {
      // A link is left out: its size and time would be the place it leads to.
      if (!info.is_file) continue;
      std::string name = path_to_string(filename);
      if (!has_log_ending(name)) continue;
      out.push_back(LogFileInfo{std::string(kind), std::move(name), info.size, info.modified_unix});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const LogFileInfo& a, const LogFileInfo& b) { return a.modified > b.modified; });
  if (out.size() > kLogListMax) out.resize(kLogListMax);
  return out;
}

fs::path log_file_path(std::string_view instance_id, std::string_view kind, std::string_view name) {
  validate_name(name);
  std::string_view folder;
  for (const auto& f : kLogFolders) {
    if (f.kind == kind) folder = f.folder;
  }
  if (folder.empty()) throw Error("bad log kind");
  return instance_entry_of(instance_id, folder, name);
}

std::optional<std::string> read_file_tail(const fs::path& file, std::uint64_t max_bytes) {
  // Regular files only and no link (a log linking out of the instance is never read or sent).
  try {
    return read_file_end(file, max_bytes, Links::never);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string read_log_tail(const fs::path& file, std::uint64_t max_bytes) {
  auto bytes = read_file_tail(file, max_bytes);
  if (!bytes) throw Error("Could not read that file");
  return utf8_lossy(*bytes);
}

std::pair<std::uint64_t, std::uint64_t> clean_old_logs(std::uint64_t days) {
  if (days == 0) return {0, 0};
  // A day count whose age no file can reach (also one whose seconds overflow) deletes nothing.
  const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  const auto now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_1970).count());
  if (days > now / kSecondsPerDay) return {0, 0};
  const std::uint64_t limit = days * kSecondsPerDay;

  const fs::path instances = data_dir() / "instances";
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  std::error_code ec;
  // An instance's own folder may be a link the player made; nothing below it is followed.
  for (const auto& instance : platform::list_folder_entries(instances, ec)) {
    for (const auto& f : kLogFolders) {
      const fs::path folder = instances / instance.name / f.folder;
      // A log folder that is a link leads out of the instance: nothing there is deleted.
      if (is_link_entry(folder)) continue;
      std::error_code fec;
      for (const auto& [filename, info] : platform::list_folder_entries(folder, fec)) {
        const fs::path p = folder / filename;
        // The logs a game or launch is writing stay, named as the system compares names
        // ("LATEST.LOG" on Windows is the same file).
        if (platform::same_file_name(filename, "latest.log") || platform::same_file_name(filename, "launcher.log")) {
          continue;
        }
        // Files only: a link, a folder, a pipe or a device is left alone.
        if (!info.is_file) continue;
        // Times from the listing, in whole seconds (0 before 1970); a time to come is no age.
        if (info.modified_unix > now || now - info.modified_unix <= limit) continue;
        // A file in use cannot be deleted: skipped.
        if (platform::remove_file(p)) continue;
        ++count;
        bytes += info.size;
      }
    }
  }
  return {count, bytes};
}

}  // namespace qm
