/*
 * Answers ping_server from a task on a shared runtime, which pings and then replies through the
 * responder.
 */
#include "online/ping_commands.hpp"

#include <string>
#include <thread>

#include "core/dispatch.hpp"
#include "core/error.hpp"
#include "online/server_ping.hpp"

namespace qm {

TaskRuntime& ping_runtime() {
  // Never destroyed: its threads may still run while the process ends.
  static TaskRuntime* runtime =
      new TaskRuntime(kPingsAtOnce, [](std::function<void()> body) { std::thread(std::move(body)).detach(); });
  return *runtime;
}

void register_ping_commands(CommandTable& t) {
  t.add_deferred("ping_server", [](CommandContext&, const Args& a, Responder respond) {
    // The address is read before the task starts, because Args is only a reference here and the
    // handler returns without waiting.
    ping_runtime().spawn([addr = a.text("addr"), respond] {
      try {
        const PingReply r = ping_server(addr);
        respond(Reply::success(Json{{"json", r.json}, {"latency_ms", r.latency_ms}}));
      } catch (const Error& e) {
        // The handler has already returned, so the error becomes a failure reply.
        respond(Reply::failure(e.text()));
      }
    });
  });
}

}  // namespace qm
