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

// The same with the temporary file named by the caller (beside `target`, in the same folder).
void write_file_replacing_via(const fs::path& tmp, const fs::path& target, std::string_view data);

// A temporary-name suffix that no other writer uses, in this process or another copy of the
// program: ".<process tag>-<n>.part". Two writers of one target (two copies of the program
// preparing the same game version) then never share a file; each renames its own over the target.
[[nodiscard]] std::string writer_part_suffix();

// A path from UTF-8 text (a name from a file, a reply or the pages), whatever the system's locale.
[[nodiscard]] fs::path utf8_path(std::string_view text);

// Copies an existing file to "<name>.quillmora-old" before it is overwritten. A missing file is
// no failure. Throws qm::Error with the OS text when the copy fails.
void keep_old_copy(const fs::path& file);

// The whole content of a file, or nullopt when it cannot be read.
[[nodiscard]] std::optional<std::string> read_file(const fs::path& file);

// The whole content of a file; throws qm::Error with the OS text.
[[nodiscard]] std::string read_file_or_throw(const fs::path& file);

}  // namespace qm
