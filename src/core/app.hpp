#pragma once
// The application handle that commands receive: the host (events, windows) and the
// process-wide state that outlives one command.
#include <memory>

#include "core/host.hpp"
#include "launch/running.hpp"

namespace qm {

struct App {
  Host* host = nullptr;
  // The registry of running games, made empty at start-up and shared with every game watcher.
  SharedRunning running = std::make_shared<Running>();
};

}  // namespace qm
