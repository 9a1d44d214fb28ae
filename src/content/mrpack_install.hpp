#pragma once
// Installing a Modrinth modpack into a new instance folder: the pack from the Modrinth CDN, its
// listed files through the shared downloader, then its "overrides/" and "client-overrides/".
#include <cstdint>
#include <functional>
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

struct PackInstallOptions {
  HttpSettings pack_http;   // the pack archive (180 s in all, at most 1 GiB)
  HttpSettings files_http;  // the listed files (15 s to connect, 90 s without data; redirects checked)
  UnpackLimits unpack;      // the overrides and the listed files: per file and in all
};
[[nodiscard]] PackInstallOptions default_pack_install_options();

// The test of a file's path relative to the instance folder: not empty, no "/" or "\" first,
// no ".." anywhere and no ":".
[[nodiscard]] bool is_safe_entry_path(std::string_view path);

// Installs the pack at `url` into the folder of `instance_id`. On failure a folder that this call
// created is removed again. Throws qm::Error with the reply's text.
[[nodiscard]] PackInstallResult install_modpack(std::string_view instance_id, std::string_view url,
                                                const PackProgress& progress,
                                                const PackInstallOptions& options = default_pack_install_options());

}  // namespace qm
