// The program's entry point: start-up with the GTK window as the shell.
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "platform/platform.hpp"
#include "shell/gtk_shell.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args = qm::platform::program_arguments(argc, argv);
  qm::StartupHooks hooks = qm::default_startup_hooks();
  hooks.run_shell = qm::shell::run_gtk_shell;
  return qm::run_startup(std::move(args), hooks);
}
