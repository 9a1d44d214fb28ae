#pragma once
// The application handle that commands receive: the host (events, windows) and the
// process-wide state that outlives one command.
#include "core/host.hpp"

namespace qm {

struct App {
  Host* host = nullptr;
};

}  // namespace qm
