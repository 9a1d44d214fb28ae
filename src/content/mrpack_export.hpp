#pragma once
// Writing an instance out as a Modrinth modpack (".mrpack"): files that the Modrinth CDN serves
// are listed in "modrinth.index.json" with their digests, everything else travels under
// "overrides/".
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "content/mrpack_install.hpp"
#include "core/args.hpp"
#include "core/export_tree.hpp"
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

// Adds every regular file of a folder tree under `prefix` + "/" (files up to 7,999,999 bytes).
// Links are never followed and pipes, sockets and devices never read: each is added to
// `left_out`, named by its place in the instance, as is a file or folder the modpack install would
// not write again (with why). Each file's size counts in `bytes`. A folder that cannot be listed
// adds nothing.
void zip_add_folder(ZipWriter& zip, const std::filesystem::path& folder, const std::string& prefix,
                    ExportLeftOut& left_out, ExportBytes& bytes);

// Builds the archive in the data folder's "exports" folder; replies its path. A link the player
// made (a linked "mods" or "config" folder, a linked jar or options file, a link inside "config")
// is left out, never followed, and so is a file whose name the install would refuse or pass over:
// `said` receives the text that names what was left out, once the archive is saved. What the
// install would refuse as a whole (a version it does not take, a file or files together over
// `limits`, an index or a pack file larger than it reads) fails the export, and the archive gets its
// name only once the install's own check of it passes: what the export saves, the install takes.
[[nodiscard]] std::string build_mrpack(const MrpackExport& request,
                                       const std::function<void(const std::string&)>& said = {},
                                       const ModpackLimits& limits = modpack_limits());

}  // namespace qm
