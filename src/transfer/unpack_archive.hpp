#pragma once
// Reading an instance archive: its preview for the pages and the unpack of its "files/" tree
// into a new instance folder.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/zip.hpp"

namespace qm {

namespace fs = std::filesystem;

struct InstanceFileInfo {
  std::string manifest;
  std::vector<std::string> worlds;
  std::uint64_t files = 0;
  std::uint64_t size = 0;
};

// The preview; throws qm::Error with the texts the pages show, and refuses every archive the
// unpack would refuse.
[[nodiscard]] InstanceFileInfo read_instance_file(const std::string& path);

// Where an archive entry goes below the instance folder, or nullopt when it is not unpacked:
// only "files/" + one of mods, saves, config, datapacks, shaderpacks, resourcepacks (with a path
// below it), options.txt or servers.dat; never a folder entry. A name that entry_name_fault
// refuses throws qm::Error naming the entry.
[[nodiscard]] std::optional<std::string> unpack_target(std::string_view entry_name);

// The entries an unpack writes (index and target below the instance folder), after the check of
// every entry shared by the preview and the unpack: names as stored and as read (unpack_target),
// no symbolic link, no name longer than this system's file names, no file named twice and no file
// where another entry needs a folder, none of the program's reserved names, a method this program
// unpacks, no encryption, and the sizes the entries claim within `limits`. Throws
// qm::Error naming the entry.
[[nodiscard]] std::vector<std::pair<std::size_t, std::string>> instance_archive_targets(const fs::path& archive,
                                                                                        const ZipReader& zip,
                                                                                        const UnpackLimits& limits);

// The caps of an instance archive, one set for the export and the unpack alike: a file of at most
// 4 GiB less one byte (the most an entry written without the large-file option holds), 16 GiB in
// all.
[[nodiscard]] UnpackLimits instance_archive_limits();

// Unpacks into `instance` (created; a new folder still marked as being made, so each file is
// written straight to its name).
// `progress` receives the running count every 40 files. Returns the number of files written;
// throws qm::Error.
[[nodiscard]] std::uint64_t unpack_instance_archive(const fs::path& archive, const fs::path& instance,
                                                    const UnpackLimits& limits,
                                                    const std::function<void(std::uint64_t)>& progress);

// The command's body: refuses an existing folder and what the preview refuses, removes the new
// folder again on failure.
[[nodiscard]] std::uint64_t extract_instance_file(const std::string& path, std::string_view instance_id,
                                                  const std::function<void(std::uint64_t)>& progress,
                                                  const UnpackLimits& limits = instance_archive_limits());

}  // namespace qm
