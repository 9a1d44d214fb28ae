#pragma once
// The worlds of an instance: the folders in its "saves" folder.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "launch/running.hpp"

namespace qm {

struct WorldInfo {
  std::string name;
  std::uint64_t modified = 0;  // seconds since 1970
  std::uint64_t size = 0;      // bytes below the folder
  bool link = false;           // a link the player made to a folder elsewhere (a world moved to another disk)
};

// Newest first; a missing "saves" folder is an empty list. A "saves" folder that is a link is
// listed through it, and a world that is a link to a folder is listed, marked as one.
[[nodiscard]] std::vector<WorldInfo> list_worlds(std::string_view instance_id);

// Removes a world folder; a world that is a link is removed as the link, never what it leads to.
// Refused while the instance's game runs.
void delete_world(const Running& running, std::string_view instance_id, std::string_view world);

// "duplicate", "rename" (arg: the new name) or "copy" (arg: the target instance id); the
// resulting world name. A world that is a link is copied from where it leads (a link inside it
// stays a link) and renamed as the link; nothing is written into a "saves" folder that is a link. Links left out of a
// copy are named in `left_out` (copy_dir_recursive).
[[nodiscard]] std::string world_op(const Running& running, std::string_view instance_id, std::string_view world,
                                   std::string_view op, std::string_view arg,
                                   std::vector<std::string>* left_out = nullptr);

// "The instance is running" when the instance's game runs or is being started.
void refuse_while_running(const Running& running, std::string_view instance_id);

}  // namespace qm
