// The program's entry point: start-up with the GTK window as the shell.
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "shell/gtk_shell.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  qm::StartupHooks hooks = qm::default_startup_hooks();
  hooks.run_shell = qm::shell::run_gtk_shell;
  return qm::run_startup(std::move(args), hooks);
}
