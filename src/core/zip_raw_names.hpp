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

// The names of the central directory, in its order (the order of the library's entry indexes);
// none when the directory cannot be found or read.
[[nodiscard]] std::optional<std::vector<std::string>> zip_raw_entry_names(const fs::path& archive);

// Whether a stored name holds a NUL or another control character (U+0000..U+001F, U+007F).
[[nodiscard]] bool has_control_byte(std::string_view raw_name);

}  // namespace qm
