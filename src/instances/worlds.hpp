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
};

// Newest first; a missing "saves" folder is an empty list.
[[nodiscard]] std::vector<WorldInfo> list_worlds(std::string_view instance_id);

// Removes a world folder. Refused while the instance's game runs.
void delete_world(const Running& running, std::string_view instance_id, std::string_view world);

// "duplicate", "rename" (arg: the new name) or "copy" (arg: the target instance id); the
// resulting world name. Links left out of a copy are named in `left_out` (copy_dir_recursive).
[[nodiscard]] std::string world_op(const Running& running, std::string_view instance_id, std::string_view world,
                                   std::string_view op, std::string_view arg,
                                   std::vector<std::string>* left_out = nullptr);

// "The instance is running" when the instance's game runs or is being started.
void refuse_while_running(const Running& running, std::string_view instance_id);

}  // namespace qm
