#pragma once
// Copying and deleting whole instance folders.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "launch/running.hpp"

namespace qm {

// What a copy of an instance shares with its source: each link it kept as a link that leads, from
// the copy as from the source, to the same folder or file, by its place in the instance ("saves",
// "saves/World", "options.txt"); the instance's own folders in the order the player knows them
// (saves, backups, screenshots, mods, ...), then others by name. A link to nothing, a loop or a
// link to a pipe or device is no share.
struct SharedPlaces {
  std::vector<std::string> folders;
  std::vector<std::string> files;
};

// Copies the folder of `from_id` into that of `to_id`, merging into an existing target. A source
// without a folder copies nothing. Equal ids are refused: a folder copied onto itself would be
// destroyed. Links left out of the copy are named in `left_out` (copy_dir_recursive). Gives what
// the copy shares with its source.
SharedPlaces copy_instance_files(std::string_view from_id, std::string_view to_id,
                                 std::vector<std::string>* left_out = nullptr);

// Removes the folder of an instance; a missing folder is no failure. Refused with "The instance
// is running" while its game runs or is being prepared, so a running game never loses its files.
void delete_instance_files(const Running& running, std::string_view instance_id);

// The names of every entry in the data folder's "instances" (folders, files and links alike), so
// that a new instance id never names something already there. A missing folder lists nothing.
[[nodiscard]] std::vector<std::string> list_instance_folders(const std::filesystem::path& data);

}  // namespace qm
