#pragma once
// The instance archive (".qminst"): a zip holding the pages' manifest as "instance.json" and,
// as chosen, the instance's content folders, settings files and worlds under "files/".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/export_tree.hpp"
#include "core/zip.hpp"
#include "transfer/unpack_archive.hpp"

namespace qm {

namespace fs = std::filesystem;

// What to pack. `worlds` are names checked with validate_name.
struct ArchiveChoice {
  bool content = false;
  bool settings = false;
  std::vector<std::string> worlds;
};

// Receives the progress texts ("Packing mods...") as the packing reaches each part.
using ExportProgress = std::function<void(const std::string&)>;

// The archive's base name: letters and digits of any script, space, "-" and "_" kept, every
// other character "_"; a Windows device name ("CON", "nul") gets one more "_". A manifest without
// a string "name" gives "instance".
[[nodiscard]] std::string archive_base_name(std::string_view manifest_text);

// The entry names of one archive as Windows compares them, so that no two of them name one file
// there: the name each compared form was first added under.
using ArchiveNames = std::map<std::string, std::string>;

// The bytes of an archive's entries, counted as the unpack counts them (instance_archive_limits);
// one file is at most 4 GiB less two bytes, the largest an entry's plain zip records hold.
[[nodiscard]] ExportBytes instance_archive_bytes(const UnpackLimits& limits);

// Adds one folder tree under `prefix`: links, pipes, sockets, devices, the program's own
// temporary files and files ending ".lock" or ".quillmora-old" are left out, ".jar", ".zip" and
// ".disabled" files are stored, others deflated. A file or folder whose entry name the unpack
// would refuse is left out and its refusal added to `left_out`, as is one whose name Windows takes
// for another's in the archive (`names`; of such names in one folder the first in byte order is
// kept, elsewhere the first added). Each file's listed size counts in `bytes`. A folder that
// cannot be listed throws "Could not read <folder>: " and the system's text.
void zip_add_tree(ZipWriter& zip, const fs::path& folder, const std::string& prefix, ExportLeftOut& left_out,
                  ArchiveNames& names, ExportBytes& bytes);
// The same for a tree alone, with only the refusals kept.
void zip_add_tree(ZipWriter& zip, const fs::path& folder, const std::string& prefix,
                  std::vector<std::string>& left_out);

// Writes the archive at `target` (replaced when whole). Throws qm::Error with the
// failing file's name or the system's / library's text; nothing is left at `target` then. The
// archive gets its name only once the preview's check of its entries with `limits` passes, so
// what the export saves, the preview and the unpack take.
void write_instance_archive(const fs::path& target, const fs::path& instance, std::string_view manifest,
                            const ArchiveChoice& choice, const ExportProgress& progress,
                            const UnpackLimits& limits = instance_archive_limits());

// The whole export into the profile's Downloads folder; the archive's full path.
[[nodiscard]] fs::path export_instance(std::string_view instance_id, std::string_view manifest,
                                       const ArchiveChoice& choice, const ExportProgress& progress,
                                       const UnpackLimits& limits = instance_archive_limits());

}  // namespace qm
