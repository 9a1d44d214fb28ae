#include "core/powershell.hpp"

#include <stdexcept>

#include "core/error.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm {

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
  platform::ProcessResult r = platform::wait_output(p);
  return ScriptResult{r.code, std::move(r.output), std::move(r.error_output)};
}

}  // namespace qm
