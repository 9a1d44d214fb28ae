#pragma once
// Calls a command through the dispatcher as a page would, and waits for its one reply.
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "app/command_table.hpp"
#include "core/dispatch.hpp"

namespace qm::test {

// A host that records the events sent to the pages.
class RecordingHost : public Host {
 public:
  void emit(std::string_view event, const Json& payload) override;
  [[nodiscard]] std::vector<std::pair<std::string, Json>> events() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, Json>> events_;
};

// Dispatches `name` with `args` and waits (up to `timeout`) for the reply.
// Fails the test when no reply or more than one reply comes.
[[nodiscard]] Reply invoke(App& app, const std::string& name, const Json& args,
                           std::chrono::milliseconds timeout = std::chrono::seconds(60),
                           const CommandTable& table = command_table());

// The error text of a failed reply ("" on success), for compact assertions.
[[nodiscard]] std::string error_of(const Reply& r);

}  // namespace qm::test
