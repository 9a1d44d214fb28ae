#pragma once
#include "core/command.hpp"
#include "core/task_runtime.hpp"

namespace qm {

// The pings that run at once. A page pings every saved server at the same moment and a ping
// mostly waits on the network, so each gets a thread of the pings' own runtime: a healthy server
// never waits behind silent ones, and the process-wide runtime stays free for other commands.
// Only a list longer than this waits its turn.
inline constexpr std::size_t kPingsAtOnce = 256;

// The runtime every `ping_server` call runs on.
[[nodiscard]] TaskRuntime& ping_runtime();

// `ping_server`.
void register_ping_commands(CommandTable& t);

}  // namespace qm
