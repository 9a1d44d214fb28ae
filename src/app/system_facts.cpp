/*
 * Reports memory, processors and disk space, with byte counts rounded down to whole MiB.
 */
#include "app/system_facts.hpp"

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "platform/platform.hpp"

namespace qm {

Json system_info() {
  const auto mem = platform::memory_status();
  Json out = Json::object();
  out["totalMb"] = mem ? mem->total_bytes >> 20 : 0;
  out["availMb"] = mem ? mem->avail_bytes >> 20 : 0;
  out["cpus"] = platform::cpu_count();
  return out;
}

std::uint64_t disk_free_mb() {
  const auto free = platform::disk_free_bytes(data_dir());
  // Unlike the memory figures, an unknown value throws, so 0 means under one MiB.
  if (!free) throw Error("Could not read the free disk space");
  return *free >> 20;
}

}  // namespace qm
