#pragma once
// The socket options of every test server. cpp-httplib's own set SO_REUSEPORT here, which lets a
// second server bind a port another one listens on, and the kernel then splits the connections
// between the two: a server that gives its port up and binds it again (the test host after its
// accept loop failed, a host started again on its old port) could take another test's requests.
// Without it such a bind fails instead. Windows keeps the library's own (exclusive) options.
#include <httplib.h>

namespace qm::test {

inline void exclusive_port_options(socket_t sock) {
#ifdef _WIN32
  httplib::default_socket_options(sock);
#else
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<void*>(&yes), sizeof(yes));
#endif
}

template <class Server>
void use_exclusive_port(Server& server) {
  server.set_socket_options(exclusive_port_options);
}

}  // namespace qm::test
