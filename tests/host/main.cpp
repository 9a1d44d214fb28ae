// qm-testhost [--port N] [program arguments...]: the program's start-up with the loopback
// HTTP host as its shell. "--port" (or QM_TESTHOST_PORT) is the host's own option and is not
// seen by start-up.
#include <charconv>
#include <iostream>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "platform/platform.hpp"
#include "test_host.hpp"

int main(int argc, char** argv) {
  // UTF-8 on every system (on Windows from the wide command line), so paths of any letters survive.
  const std::vector<std::string> argv_text = qm::platform::program_arguments(argc, argv);
  const std::size_t count = argv_text.size();
  std::vector<std::string> args;
  int port = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& a = argv_text[i];
    if (i > 0 && a == "--port") {
      const std::string v = i + 1 < count ? argv_text[++i] : "";
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || end != v.data() + v.size() || port < 0 || port > 65535) {
        std::cerr << "qm-testhost: --port needs a number from 0 to 65535\n";
        return 2;
      }
      continue;
    }
    args.push_back(a);
  }
  // A start made from outside (a launcher's command line) cannot carry "--port": the same option
  // comes from QM_TESTHOST_PORT then, so the pages keep their origin and their stored data.
  if (const auto env = qm::platform::environment_variable("QM_TESTHOST_PORT"); port == 0 && env) {
    const std::string& v = *env;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
    if (ec != std::errc() || end != v.data() + v.size() || port < 0 || port > 65535) {
      std::cerr << "qm-testhost: QM_TESTHOST_PORT needs a number from 0 to 65535\n";
      return 2;
    }
  }
  qm::StartupHooks hooks = qm::default_startup_hooks();
  // The test host runs where it was built: it never installs itself, unless a test of the
  // installation asks for it with QM_TESTHOST_INSTALL=1.
  if (qm::platform::environment_variable("QM_TESTHOST_INSTALL").value_or("") != "1") {
    hooks.first_start_install = nullptr;
  }
  hooks.run_shell = [port](qm::ShellStart& start) { return qm::testhost::run_test_host(start, port); };
  return qm::run_startup(std::move(args), hooks);
}
