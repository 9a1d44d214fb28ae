#include "core/powershell.hpp"

#include <algorithm>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// Reads a captured stream to its end, keeping its first kScriptOutputKept bytes: a script that
// prints without end is read through (it never stalls on a full pipe) but never held whole.
void read_bounded(int fd, std::string& out) {
  std::vector<char> buf(64 * 1024);
  for (;;) {
    const std::size_t n = platform::read_output(fd, buf.data(), buf.size());
    if (n == 0) break;
    if (out.size() < kScriptOutputKept) out.append(buf.data(), std::min(n, kScriptOutputKept - out.size()));
  }
  platform::close_output(fd);
}

}  // namespace

ScriptResult run_powershell_script(const fs::path& script, const ScriptInputs& inputs) {
  platform::SpawnOptions o;
  const fs::path interpreter = platform::powershell_program();
  const auto found = platform::find_program(platform::path_bytes(interpreter));
  if (!found) throw Error("program not found");
  o.program = *found;
  o.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-File", platform::path_bytes(script)};
  for (const auto& [name, value] : inputs) {
    // Inputs are fixed by the callers; anything else would be a programming error.
    if (!name.starts_with("QM_")) throw std::logic_error("script input without the QM_ prefix: " + name);
    o.env[name] = value;
  }
  o.capture_output = true;
  o.separate_error = true;
  o.null_stdin = true;
  const platform::Process p = platform::spawn(o);
  ScriptResult r;
  // Both streams are read side by side, so that neither can fill up and stall the script.
  std::thread errors([&] { read_bounded(p.error_fd, r.error_output); });
  read_bounded(p.output_fd, r.output);
  errors.join();
  r.status = platform::wait_process(p.pid);
  return r;
}

}  // namespace qm
