/*
 * Splits log text into lines to show how an installer is doing or how it ended. One path reads
 * just the log's last 4096 bytes for a progress line and gives up quietly on a failed read; the
 * other reads the whole log and joins its last six lines.
 */
#include "launch/forge_installer_log.hpp"

#include <vector>

#include "core/error.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"

namespace qm {

std::string last_lines_joined(std::string_view text, std::size_t count) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A "\r" is dropped only in front of a "\n"; one at the very end of the text stays.
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  // With 8 lines and a count of 6, first is 2; with fewer lines than the count it stays 0.
  const std::size_t first = lines.size() > count ? lines.size() - count : 0;
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += " | ";
    out += lines[i];
  }
  return out;
}

std::string installer_last_line(const std::filesystem::path& log) {
  std::string end;
  try {
    end = read_file_end(log, 4096, Links::follow);
  } catch (const Error&) {
    return {};
  }
  // Lines still being written count once they end; a line cut off at the read's start does not.
  const std::size_t last_end = end.rfind('\n');
  if (last_end == std::string::npos) return {};
  std::string_view text(end.data(), last_end);
  for (;;) {
    const std::size_t start = text.rfind('\n');
    // A full 4096-byte read may begin mid-line, so its first piece is not trusted as a whole line.
    if (start == std::string_view::npos && end.size() == 4096) return {};
    const std::string_view line = trim_ascii_space(start == std::string_view::npos ? text : text.substr(start + 1));
    if (!line.empty()) return shown_text(line);
    if (start == std::string_view::npos) return {};
    text = text.substr(0, start);
  }
}

std::string installer_log_tail(const std::filesystem::path& log) {
  const auto text = read_file(log, Links::follow);
  if (!text || !is_utf8(*text)) return {};
  return last_lines_joined(*text, 6);
}

}  // namespace qm
