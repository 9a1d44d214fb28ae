// qm-testhost [--port N] [program arguments...]: the program's start-up with the loopback
// HTTP host as its shell. "--port" is the host's own option and is not seen by start-up.
#include <charconv>
#include <iostream>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "test_host.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  int port = 0;
  for (int i = 0; i < argc; ++i) {
    const std::string a = argv[i];
    if (i > 0 && a == "--port") {
      const std::string v = i + 1 < argc ? argv[++i] : "";
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || end != v.data() + v.size() || port < 0 || port > 65535) {
        std::cerr << "qm-testhost: --port needs a number from 0 to 65535\n";
        return 2;
      }
      continue;
    }
    args.push_back(a);
  }
  qm::StartupHooks hooks = qm::default_startup_hooks();
  // The test host runs where it was built: it never installs itself.
  hooks.first_start_install = nullptr;
  hooks.run_shell = [port](qm::ShellStart& start) { return qm::testhost::run_test_host(start, port); };
  return qm::run_startup(std::move(args), hooks);
}
