#pragma once
// Writing an instance out as a Modrinth modpack (".mrpack"): files that the Modrinth CDN serves
// are listed in "modrinth.index.json" with their digests, everything else travels under
// "overrides/".
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/args.hpp"
#include "core/json.hpp"
#include "core/zip.hpp"

namespace qm {

struct ExportEntry {
  std::string file;
  std::string folder;
  std::string url;
};

// The `entries` argument: a list of objects {file, folder, url} (or arrays of the three texts).
[[nodiscard]] std::vector<ExportEntry> decode_export_entries(const Args& args, std::string_view key = "entries");

struct MrpackExport {
  std::string instance_id;
  std::string name;
  std::string mc;
  std::string loader;
  std::vector<ExportEntry> entries;
};

// The loader version from a loader metadata service's list: the first item whose `loader`.`stable`
// is not false; its `loader`.`version` must be text. "Could not find the loader version".
[[nodiscard]] std::string pick_loader_version(const Json& list);

// The archive's file name: letters, digits, blanks, "-" and "_" of `name`, trimmed, else
// "instance"; then ".mrpack".
[[nodiscard]] std::string mrpack_file_name(std::string_view name);

// Adds every regular file of a folder tree under `prefix` + "/" (files up to 7,999,999 bytes;
// links are never followed). A folder that cannot be listed adds nothing.
void zip_add_folder(ZipWriter& zip, const std::filesystem::path& folder, std::string_view prefix);

// Builds the archive in the data folder's "exports" folder; replies its path.
[[nodiscard]] std::string build_mrpack(const MrpackExport& request);

}  // namespace qm
