#pragma once
// Writing files safely: every replaced file is written beside its target and renamed over it;
// a user file that is overwritten is first copied to "<name>.quillmora-old".
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

namespace fs = std::filesystem;

// Writes `data` to "<target><tmp_suffix>" beside it and renames that over `target`.
// Creates missing parent folders. Throws qm::Error with the OS text; no half file stays behind.
void write_file_replacing(const fs::path& target, std::string_view data, std::string_view tmp_suffix = ".part");

// Copies an existing file to "<name>.quillmora-old" before it is overwritten. A missing file is
// no failure. Throws qm::Error with the OS text when the copy fails.
void keep_old_copy(const fs::path& file);

// The whole content of a file, or nullopt when it cannot be read.
[[nodiscard]] std::optional<std::string> read_file(const fs::path& file);

// The whole content of a file; throws qm::Error with the OS text.
[[nodiscard]] std::string read_file_or_throw(const fs::path& file);

}  // namespace qm
