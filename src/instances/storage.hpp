#pragma once
// How much disk space the data folder uses: the shared game files and each instance folder
// (`storage_usage`), and each instance with its worlds, mods and logs next to every other
// top-level folder (`disk_usage`). Sizes are measured afresh on every call; nothing is cached.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace qm {

namespace fs = std::filesystem;

// The folders directly inside "instances" (links followed), in listing order, with their names.
struct InstanceFolder {
  std::string id;
  fs::path path;
};
[[nodiscard]] std::vector<InstanceFolder> instance_folders(const fs::path& data);

// {shared, instances: [{id, size}]}
[[nodiscard]] Json measure_storage(const fs::path& data);

// {instances: [{id, size, saves, mods, logs}], other: [{name, size}]}
[[nodiscard]] Json measure_disk_usage(const fs::path& data);

}  // namespace qm
