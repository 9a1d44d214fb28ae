#pragma once
#include <cstdint>

#include "core/json.hpp"

namespace qm {

// {totalMb, availMb, cpus}; memory members are 0 when the system does not report them.
[[nodiscard]] Json system_info();

// Free MiB for the current user on the volume of the data folder.
[[nodiscard]] std::uint64_t disk_free_mb();

}  // namespace qm
