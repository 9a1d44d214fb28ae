#pragma once
// The program's window host: one GTK window "main" with a WebKitGTK web view showing the
// embedded pages through the "qm" URI scheme.
#include "app/startup.hpp"

namespace qm::shell {

// Builds the shell and runs the event loop until the program ends; returns the exit code.
// Throws std::runtime_error when the window cannot be created.
int run_gtk_shell(ShellStart& start);

}  // namespace qm::shell
