#pragma once
// Installing a Modrinth modpack into a new instance folder: the pack from the Modrinth CDN, its
// listed files through the shared downloader, then its "overrides/" and "client-overrides/".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "core/zip.hpp"
#include "net/http.hpp"

namespace qm {

struct PackInstallResult {
  std::string name;
  std::string mc;
  std::string loader;
  std::string loader_version;
  [[nodiscard]] Json to_json() const;
};

// done, total, text of one "pack-progress" event.
using PackProgress = std::function<void(std::uint64_t done, std::uint64_t total, std::string_view text)>;

// What the install takes of a pack, one set for the install and the export alike: the pack file
// itself as downloaded, its index, and each file it brings (listed or an override) and all of them
// together, as the sizes they claim and as the bytes written.
struct ModpackLimits {
  std::uint64_t archive = 1ULL << 30;
  std::uint64_t index = 64ULL << 20;
  UnpackLimits files{1ULL << 30, 4ULL << 30};
};
[[nodiscard]] ModpackLimits modpack_limits();

struct PackInstallOptions {
  HttpSettings pack_http;   // the pack archive (180 s in all; at most limits.archive bytes)
  HttpSettings files_http;  // the listed files (15 s to connect, 90 s without data; redirects checked)
  ModpackLimits limits;     // what the pack may hold
};
[[nodiscard]] PackInstallOptions default_pack_install_options();

// Game and loader versions of a pack become an instance's version fields and parts of later
// requests: printable text of at most 64 bytes without path separators, as version ids are.
[[nodiscard]] bool plausible_version(std::string_view version);

// The install's own check of a pack file, without a target: its size, its index (game and loader
// versions, every listed file's path, address, SHA-1 and size) and its overrides (names, sizes,
// links), and what all of it claims together. Throws qm::Error with the install's text.
void check_modpack(const std::filesystem::path& pack, const ModpackLimits& limits);

// The test of a file's path relative to the instance folder: not empty, no "/" or "\" first,
// no ".." anywhere and no ":".
[[nodiscard]] bool is_safe_entry_path(std::string_view path);

// Why the install does not write a file of a pack at `path` (its place in the instance, as the
// index or the override's name after "overrides/" gives it), as the end of a sentence; nullopt
// when it does. A name entry_name_fault refuses fails the whole install; one with ".." inside a
// name, or an override with one of the program's reserved names, is left out.
[[nodiscard]] std::optional<std::string> pack_path_fault(std::string_view path, bool override_file);

// Installs the pack at `url` into the folder of `instance_id`. On failure a folder that this call
// created is removed again. Throws qm::Error with the reply's text.
[[nodiscard]] PackInstallResult install_modpack(std::string_view instance_id, std::string_view url,
                                                const PackProgress& progress,
                                                const PackInstallOptions& options = default_pack_install_options());

}  // namespace qm
