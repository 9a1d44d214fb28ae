#include "online/ping_commands.hpp"

#include <string>

#include "core/dispatch.hpp"
#include "core/error.hpp"
#include "online/server_ping.hpp"

namespace qm {

TaskLane& ping_lane() {
  // Never destroyed: its tasks may still run while the process ends.
  static TaskLane* lane = new TaskLane(kPingsAtOnce);
  return *lane;
}

void register_ping_commands(CommandTable& t) {
  // A page pings every saved server at once; each ping mostly waits on the network, so the calls
  // queue in their own lane rather than each holding a task of the runtime.
  t.add_deferred("ping_server", [](CommandContext&, const Args& a, Responder respond) {
    ping_lane().run([addr = a.text("addr"), respond] {
      try {
        const PingReply r = ping_server(addr);
        respond(Reply::success(Json{{"json", r.json}, {"latency_ms", r.latency_ms}}));
      } catch (const Error& e) {
        respond(Reply::failure(e.text()));
      }
    });
  });
}

}  // namespace qm
