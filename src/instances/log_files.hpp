#pragma once
// An instance's logs and crash reports: following the launch log in slices, listing, reading the
// end of one file, and deleting old ones across every instance.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/instance_paths.hpp"

namespace qm {

namespace fs = std::filesystem;

inline constexpr std::uint64_t kLogFirstTail = 65'536;            // read_log without an offset
inline constexpr std::uint64_t kLogSliceMax = 262'144;            // most bytes of one read_log
inline constexpr std::uint64_t kLogFarBehind = 2 * kLogSliceMax;  // read_log skips to the end past this
inline constexpr std::uint64_t kLogFileTail = 300'000;            // read_log_tail
inline constexpr std::size_t kLogListMax = 60;                    // list_logs
inline constexpr std::uint64_t kSecondsPerDay = 86'400;           // clean_old_logs

// One slice of the launch log: its text (lossy UTF-8), the offset it begins at and the offset to
// continue from.
struct LogChunk {
  std::string text;
  std::uint64_t start = 0;
  std::uint64_t next = 0;
};

struct LogFileInfo {
  std::string kind;  // "crash" or "log"
  std::string name;
  std::uint64_t size = 0;
  std::uint64_t modified = 0;  // whole Unix seconds, 0 before 1970
  bool link = false;           // a link to a file in another place: shown, never sent
};

// The launch log of an instance folder: "logs/launcher.log".
[[nodiscard]] fs::path launch_log_path(const fs::path& instance_folder);

// The next slice of the instance's launch log from `offset` (the last 65,536 bytes without one;
// from 0 when the file became shorter than the offset; its last 262,144 bytes when the offset lies
// more than twice that far behind its end), at most 262,144 bytes. A slice read from inside the
// log begins at its first whole line; a slice ends at a whole character, and one cut by the bound
// at a whole line, so no character is ever split between two slices. A log that cannot be opened
// is an empty slice with next 0; a failed measure, seek or read is the system's text.
[[nodiscard]] LogChunk read_log(std::string_view instance_id, std::optional<std::uint64_t> offset);

// Logs ("logs") and crash reports ("crash-reports") ending ".log" or ".txt", newest first, at most 60.
// A log folder the player linked is listed through; a log file that is a link to a file is listed
// as that file, marked.
[[nodiscard]] std::vector<LogFileInfo> list_logs(std::string_view instance_id);

// What a log file is read for: shown in the log window here, or sent away (uploaded, copied
// into a support text). A log folder the player linked is read through in both cases; a log file
// that is itself a link is shown but never sent.
enum class LogUse { show, send };

// The path of a log file, checked in this order: the name ("invalid name: {}"), the kind
// ("bad log kind"), the instance id ("invalid name: {}"); to send, a file that is a link is
// refused by name.
[[nodiscard]] fs::path log_file_path(std::string_view instance_id, std::string_view kind, std::string_view name,
                                     LogUse use);

// The last `max_bytes` bytes of a file, read from its end (a multi-GiB log costs no more than a
// small one). nullopt when it is no readable file (missing, a folder, a read failure).
// A final link is followed only for `LogUse::show`.
[[nodiscard]] std::optional<std::string> read_file_tail(const fs::path& file, std::uint64_t max_bytes,
                                                        LogUse use = LogUse::send);

// The last `max_bytes` (300,000) bytes of a file as lossy UTF-8, or "Could not read that file".
[[nodiscard]] std::string read_log_tail(const fs::path& file, LogUse use, std::uint64_t max_bytes = kLogFileTail);

// The tail of a log is cut after masking: a cut inside a secret would otherwise leave the part of
// it after the cut, too short for any rule. This margin is read before the tail, for the masker only.
inline constexpr std::uint64_t kMaskMargin = 64 * 1024;

// The last `keep` bytes of `bytes` once `bytes` is masked whole, from a whole character on, as
// lossy UTF-8.
[[nodiscard]] std::string masked_tail(std::string_view bytes, std::uint64_t keep);

// The end of a log for support: its last `keep` bytes, masked with the margin read before them,
// and whether the file was longer than that (the text then begins inside it).
struct MaskedLogTail {
  std::string text;
  bool cut = false;
};
// "Could not read that file" as read_log_tail.
[[nodiscard]] MaskedLogTail read_masked_log_tail(const fs::path& file, std::uint64_t keep = kLogFileTail);

// What clean_old_logs did: the files deleted, their bytes, and the log folders it left alone
// because they are links the player made (instance folder name and "logs" or "crash-reports",
// in name order).
struct OldLogsCleaned {
  std::uint64_t count = 0;
  std::uint64_t bytes = 0;
  std::vector<std::pair<std::string, std::string>> linked;
};

// Deletes files in every instance's "logs" and "crash-reports" folders (not sub-folders, never
// "latest.log" or "launcher.log") last written more than `days` days ago. Days 0 deletes nothing;
// a day count past any file age deletes nothing. A log folder that is a link is left alone and
// named in `linked`.
[[nodiscard]] OldLogsCleaned clean_old_logs(std::uint64_t days);

}  // namespace qm
