// The shell scripts' jobs done natively here, by script name, when PowerShell is not the shell.
#include <cstdlib>
#include <stdexcept>

#include "desktop/linux/desktop_entry.hpp"
#include "platform/linux/process_memory.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// "memory.ps1": the launcher's memory reading {app, web, procs} for the process QM_PID, with the
// web view's helper processes in place of WebView2's.
NativeScriptRun measure_memory(const native_jobs::Inputs& in) {
  const std::string pid = native_jobs::input(in, "QM_PID");
  char* end = nullptr;
  const long long id = pid.empty() ? 0 : std::strtoll(pid.c_str(), &end, 10);
  if (id <= 0 || end == nullptr || *end != '\0') return {1, "", "QM_PID is not a process id"};
  return {0, platform::launcher_memory_reading(id) + "\n", ""};
}

}  // namespace

bool shell_scripts_in_powershell() { return platform::environment_variable("QM_POWERSHELL").has_value(); }

NativeScriptRun run_script_natively(std::string_view script, const std::map<std::string, std::string>& inputs) {
  using namespace native_jobs;
  if (script == "make-shortcut.ps1") return make_shortcut(inputs);
  if (script == "shortcut-setacc.ps1") return set_account(inputs);
  if (script == "shortcut-seticon.ps1") return set_icon(inputs);
  if (script == "shortcut-aumid.ps1") return restamp(inputs);
  if (script == "update-shortcut-icons.ps1") return update_icons(inputs);
  if (script == "shortcuts-list.ps1") return list_links();
  if (script == "register-app.ps1") return native_jobs::register_app(inputs);
  if (script == "unregister-app.ps1") return unregister_app(inputs);
  if (script == "repoint.ps1") return repoint(inputs);
  if (script == "memory.ps1") return measure_memory(inputs);
  throw std::logic_error("no native job for the script " + std::string(script));
}

}  // namespace qm
