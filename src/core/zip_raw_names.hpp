#pragma once
// The entry names of a zip archive exactly as stored, for checks on bytes that the archive
// library changes while reading them (it turns a NUL into a blank and, for names without the
// UTF-8 flag, control bytes into CP437 symbols).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

struct RawZipEntry {
  std::string name;  // the bytes as stored
  bool utf8_flag;    // the name says it is UTF-8 (general purpose bit 11)
};

// The entries of the central directory, in its order (the order of the library's entry indexes);
// none when the directory cannot be found or read.
[[nodiscard]] std::optional<std::vector<RawZipEntry>> zip_raw_entries(const fs::path& archive);

// Whether a stored name holds a NUL or another control character (U+0000..U+001F, U+007F).
[[nodiscard]] bool has_control_byte(std::string_view raw_name);

}  // namespace qm
