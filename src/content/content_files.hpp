#pragma once
// Single content files of an instance: verified installs from the Modrinth CDN, switching a file
// off and on with the ".disabled" suffix and the SHA-1 listing of a content folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/http.hpp"

namespace qm {

inline constexpr std::string_view kDisabledSuffix = ".disabled";

struct ModInstall {
  std::string instance_id;
  std::string folder;
  std::string url;
  std::string filename;
  std::optional<std::string> sha512;
  // A job of the pages (pending installs at Play, updates nobody clicked) rather than the player's
  // pick: a link on the way, or as the file, is refused by name.
  bool job = false;
  // Only a file that is not there yet is made: a file of that name already in the folder is taken
  // when it holds the same bytes, and keeps the name taken otherwise (nothing is replaced).
  bool only_new = false;
};

// The download settings of `install_mod`: its User-Agent, connect and read time-outs, no
// redirect off the CDN prefix, at most 512 MiB.
[[nodiscard]] HttpSettings mod_download_settings();

// Installs one file; throws qm::Error with the reply's text. Whether this call made the file:
// false only with `only_new`, when the same file was there already.
bool install_mod(const ModInstall& request, const HttpSettings& settings = mod_download_settings());

// The file's name after switching it on (`enable`) or off; renames on disk when it changes. The
// player's pick is done in a folder the player linked, and a file that is a link is renamed as the
// link; a `job` (the pages acting on their own) refuses any link on the way, or as the file, by name.
[[nodiscard]] std::string toggle_mod(std::string_view instance_id, std::string_view folder, std::string_view filename,
                                     bool enable, bool job = false);

// Removes one file from a content folder; a name that cannot be reached (missing, or a link to
// nothing) is no failure and is left alone. A `job` refuses a link as toggle_mod does.
void remove_mod(std::string_view instance_id, std::string_view folder, std::string_view filename, bool job = false);

struct FileHash {
  std::string file;
  std::string sha1;
  std::uint64_t size;
};

// The SHA-1 and size of each regular file (at most 400 MiB) among the first 600 readable
// entries of a content folder, in listing order; files are hashed on every core.
[[nodiscard]] std::vector<FileHash> hash_files(std::string_view instance_id, std::string_view folder);
// The same for any folder (the walk and its caps).
[[nodiscard]] std::vector<FileHash> hash_folder(const std::filesystem::path& folder);

// Feeds a whole file to `take` in chunks (following links); false when it cannot be read.
[[nodiscard]] bool read_file_chunks(const std::filesystem::path& file,
                                    const std::function<void(const char* data, std::size_t n)>& take);

// 128 lower-case hex digits of a SHA-512 digest given as 64 bytes.
[[nodiscard]] std::string hex_lower(std::string_view digest);
// Same length and equal with ASCII letters folded to lower case.
[[nodiscard]] bool equals_ignore_case(std::string_view a, std::string_view b);

}  // namespace qm
