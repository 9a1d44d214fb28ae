#include "instances/log_files.hpp"

#include <algorithm>
#include <chrono>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/secret_mask.hpp"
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

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Where a slice read from inside the log begins: after its first line end, or at least at a whole
// character.
std::size_t whole_start(std::string_view bytes) {
  const auto nl = bytes.find('\n');
  if (nl != std::string_view::npos && nl + 1 < bytes.size()) return nl + 1;
  std::size_t at = 0;
  while (at < 3 && at < bytes.size() && continuation(bytes[at])) ++at;
  return at;
}

// Where a slice ends without the start of a character whose remaining bytes are not read yet.
std::size_t whole_char_end(std::string_view bytes) {
  // The last lead byte among the last four bytes, and how long its character is.
  for (std::size_t back = 1; back <= 4 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;
    const std::size_t need = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 1;
    return need > back ? bytes.size() - back : bytes.size();
  }
  return bytes.size();
}

// Where a slice cut by the bound ends: after its last line end, else at a whole character.
std::size_t whole_end(std::string_view bytes) {
  const auto nl = bytes.rfind('\n');
  if (nl != std::string_view::npos) return nl + 1;
  return whole_char_end(bytes);
}

}  // namespace

fs::path launch_log_path(const fs::path& instance_folder) { return instance_folder / "logs" / "launcher.log"; }

LogChunk read_log(std::string_view instance_id, std::optional<std::uint64_t> offset) {
  // A "logs" folder the player linked is where the launch writes its log: it is read there.
  const fs::path file = instance_folder_of(instance_id, "logs", Access::read) / "launcher.log";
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
  // Read from inside the log rather than where a follower stopped: the slice then begins at its
  // first whole line.
  bool inside = false;
  if (offset) {
    // A larger offset belongs to an earlier launch's longer log: start the new one from its beginning.
    start = *offset <= size ? *offset : 0;
  } else {
    start = size >= kLogFirstTail ? size - kLogFirstTail : 0;
    inside = start > 0;
  }
  // Far behind (a flood of output): what lies between could not be shown before the follower
  // caught up, so read its last slice.
  if (size - start > kLogFarBehind) {
    start = size - kLogSliceMax;
    inside = true;
  }
  // The game may have written more since the size was taken: read to the end, within the bound.
  const std::string bytes = read_file_range(*in, start, static_cast<std::size_t>(kLogSliceMax));
  const std::size_t begin = inside ? whole_start(bytes) : 0;
  // A slice cut by the bound ends at a whole line; one that ends where the file ends stops before
  // a character that is still being written. The rest comes with the next slice.
  const bool bounded = bytes.size() == kLogSliceMax && start + bytes.size() < size;
  const std::size_t end = std::max(begin, bounded ? whole_end(bytes) : whole_char_end(bytes));
  return LogChunk{utf8_lossy(std::string_view(bytes).substr(begin, end - begin)), start + begin, start + end};
}

std::vector<LogFileInfo> list_logs(std::string_view instance_id) {
  const fs::path dir = instance_dir(instance_id);
  std::vector<LogFileInfo> out;
  for (const auto& [folder, kind] : kLogFolders) {
    std::error_code ec;
    // A log folder the player linked elsewhere is listed through.
    const fs::path logs = instance_folder(dir, folder, Access::read);
    for (const auto& [filename, info] : platform::list_folder_entries(logs, ec)) {
      std::string name = path_to_string(filename);
      if (!has_log_ending(name)) continue;
      if (info.is_file) {
        out.push_back(LogFileInfo{std::string(kind), std::move(name), info.size, info.modified_unix});
        continue;
      }
      // A link to a file counts as that file, and is marked: it is shown, never sent.
      if (!info.is_link) continue;
      const fs::path p = logs / filename;
      const auto size = file_size_through_links(p);
      std::error_code tec;
      const auto time = fs::last_write_time(p, tec);
      if (!size || tec) continue;
      const auto secs =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::file_clock::to_sys(time).time_since_epoch())
              .count();
      out.push_back(LogFileInfo{std::string(kind), std::move(name), *size,
                                secs > 0 ? static_cast<std::uint64_t>(secs) : 0, true});
    }
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const LogFileInfo& a, const LogFileInfo& b) { return a.modified > b.modified; });
  if (out.size() > kLogListMax) out.resize(kLogListMax);
  return out;
}

fs::path log_file_path(std::string_view instance_id, std::string_view kind, std::string_view name, LogUse use) {
  validate_name(name);
  std::string_view folder;
  for (const auto& f : kLogFolders) {
    if (f.kind == kind) folder = f.folder;
  }
  if (folder.empty()) throw Error("bad log kind");
  // The folder is where the player keeps the logs, a link or not.
  const fs::path file = instance_folder_of(instance_id, folder, Access::read) / utf8_path(name);
  if (use == LogUse::send && is_link_entry(file)) throw Error(linked_entry_text(name));
  return file;
}

std::optional<std::string> read_file_tail(const fs::path& file, std::uint64_t max_bytes, LogUse use) {
  // Regular files only; a log that is a link is only read to be shown here.
  try {
    return read_file_end(file, max_bytes, use == LogUse::show ? Links::follow : Links::never);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string read_log_tail(const fs::path& file, LogUse use, std::uint64_t max_bytes) {
  auto bytes = read_file_tail(file, max_bytes, use);
  if (!bytes) throw Error("Could not read that file");
  return utf8_lossy(*bytes);
}

std::string masked_tail(std::string_view bytes, std::uint64_t keep) {
  std::string masked = mask_secrets(bytes);
  if (masked.size() > keep) {
    std::size_t from = masked.size() - static_cast<std::size_t>(keep);
    // Never a piece of a character: its rest would show as a replacement character.
    for (int n = 0; n < 3 && from < masked.size() && (static_cast<unsigned char>(masked[from]) & 0xC0) == 0x80; ++n)
      ++from;
    masked.erase(0, from);
  }
  return utf8_lossy(masked);
}

MaskedLogTail read_masked_log_tail(const fs::path& file, std::uint64_t keep) {
  const auto bytes = read_file_tail(file, keep + kMaskMargin);
  if (!bytes) throw Error("Could not read that file");
  return MaskedLogTail{masked_tail(*bytes, keep), bytes->size() > keep};
}

OldLogsCleaned clean_old_logs(std::uint64_t days) {
  OldLogsCleaned done;
  if (days == 0) return done;
  // A day count whose age no file can reach (also one whose seconds overflow) deletes nothing.
  const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
  const auto now = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_1970).count());
  if (days > now / kSecondsPerDay) return done;
  const std::uint64_t limit = days * kSecondsPerDay;

  const fs::path instances = data_dir() / "instances";
  std::error_code ec;
  // An instance's own folder may be a link the player made; nothing below it is followed.
  for (const auto& instance : platform::list_folder_entries(instances, ec)) {
    for (const auto& f : kLogFolders) {
      const fs::path folder = instances / instance.name / f.folder;
      // A log folder that is a link leads out of the instance: nothing there is deleted, and the
      // player is told which one was left.
      if (is_link_entry(folder)) {
        done.linked.emplace_back(path_to_string(instance.name), f.folder);
        continue;
      }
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
        ++done.count;
        done.bytes += info.size;
      }
    }
  }
  std::sort(done.linked.begin(), done.linked.end());
  return done;
}

}  // namespace qm
