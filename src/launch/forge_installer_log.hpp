#pragma once
// What a failed loader installer leaves for the player: the end of its log.
#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

// The last `count` lines of `text` in file order, joined with " | ". Line ends ("\n" or "\r\n")
// are removed; a final line end makes no empty last line; empty lines inside stay.
[[nodiscard]] std::string last_lines_joined(std::string_view text, std::size_t count);

// The same over a log file; a log that cannot be read or is not valid UTF-8 counts as empty.
[[nodiscard]] std::string installer_log_tail(const std::filesystem::path& log);

// The last line of a running installer's log that holds more than blanks, as a progress text
// (control characters shown as U+FFFD, cut when long); empty when there is none. Reads only the
// log's end.
[[nodiscard]] std::string installer_last_line(const std::filesystem::path& log);

}  // namespace qm
