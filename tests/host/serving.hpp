#pragma once
// Keeps a loopback HTTP server answering until it is stopped.
#include <httplib.h>

#include <cstddef>
#include <string>

namespace qm::testhost {

// Serves `server`, already bound to `host`:`port`, until its stop() is called. The library's
// accept loop gives up for good on an accept() error it does not retry (a network error the
// kernel passes on, a full file table, the listening socket shut from elsewhere) and closes the
// listening socket; then the same port is bound again and serving goes on. The requests being
// served carry on meanwhile: their `threads` workers are one pool for the whole run. Returns
// false when the port could not be bound again.
bool serve_until_stopped(httplib::Server& server, const std::string& host, int port, std::size_t threads);

}  // namespace qm::testhost
