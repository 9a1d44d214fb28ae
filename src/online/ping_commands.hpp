#pragma once
#include "core/command.hpp"
#include "core/task_lane.hpp"

namespace qm {

// The pings that run at once; the others wait their turn without holding a thread.
inline constexpr std::size_t kPingsAtOnce = 16;

// The lane every `ping_server` call runs in.
[[nodiscard]] TaskLane& ping_lane();

// `ping_server`.
void register_ping_commands(CommandTable& t);

}  // namespace qm
