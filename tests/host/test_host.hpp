#pragma once
// The loopback test host: the program's core behind an HTTP server on 127.0.0.1 instead of a
// window. It serves the pages with the bridge, takes commands at POST /__qm/invoke (header
// X-QM-Key), streams events at GET /__qm/events and journals window operations.
#include "app/startup.hpp"

namespace qm::testhost {

// Serves until the program is asked to end (exit_app, win_close); returns the exit code.
// Port 0 takes any free port. Prints "listening http://127.0.0.1:PORT/ key KEY" first.
int run_test_host(ShellStart& start, int port);

}  // namespace qm::testhost
