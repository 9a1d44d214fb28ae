#pragma once
// The exit records of finished games: one process-wide map, instance id -> `GameExitRecord`,
// behind its own mutex (held for one map operation only, never together with `Running`'s).
// It holds at most one record per instance: a newer one replaces the older.
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

struct GameExitRecord {
  std::optional<std::int32_t> code;  // absent when the exit code could not be read
  std::uint64_t seconds = 0;         // whole seconds the game ran
};

// Inserts or replaces the record of an instance.
void store_exit_record(std::string_view instance_id, const GameExitRecord& record);

// Removes and returns the record of an instance, or nullopt when there is none.
[[nodiscard]] std::optional<GameExitRecord> take_exit_record(std::string_view instance_id);

}  // namespace qm
