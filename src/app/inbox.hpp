#pragma once
// The hand-over from a second start to the running copy: one file per hand-over (an instance
// archive's path, or a start request) in the data folder's "inbox" folder, named by the time of
// writing.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

// Nanoseconds since 1970 in 100-nanosecond steps (the number ends in two zeros); 0 before 1970.
[[nodiscard]] std::uint64_t inbox_stamp_now();

// Writes the text (an archive path exactly as given, or a start request; no line end) as "<n>.tmp" and renames it to
// "<n>.txt", so a reader never sees a half-written file. When "<n>" is taken the next number
// (n + 100) is tried. Creates the folder when missing. False when no file could be written.
[[nodiscard]] bool write_inbox_file(const fs::path& inbox, std::string_view archive_path);
[[nodiscard]] bool write_inbox_file(const fs::path& inbox, std::string_view archive_path, std::uint64_t stamp);

}  // namespace qm
