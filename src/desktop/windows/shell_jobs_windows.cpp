// The desktop shell's jobs on Windows: every shortcut and registration job is a PowerShell script;
// autostart is the user's Run value, set through reg.exe.
#include <stdexcept>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "desktop/shell_jobs.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr const char* kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Runs a system tool without a console window and waits for it; its exit code.
std::optional<int> run_tool(const std::string& program, const std::vector<std::string>& args) {
  platform::SpawnOptions o;
  o.program = program;
  o.args = args;
  o.discard_output = true;
  return platform::wait_process(platform::spawn(o).pid);
}

}  // namespace

bool shell_scripts_in_powershell() { return true; }

NativeScriptRun run_script_natively(std::string_view script, const std::map<std::string, std::string>&) {
  // Windows runs every shell script in PowerShell; nothing calls this here.
  throw std::logic_error("no native job for the script " + std::string(script));
}

void relabel_link(const fs::path&, std::string_view) {}

std::vector<fs::path> registration_files() {
  const auto programs = platform::start_menu_folder();
  if (!programs) return {};
  return {*programs / "Quillmora.lnk", *programs / "Uninstall Quillmora.lnk"};
}

AutostartResult set_autostart_entry(bool on, const fs::path& program) {
  if (!on) {
    // A missing value is no failure: the exit code is not looked at.
    (void)run_tool("reg", {"delete", kRunKey, "/v", "Quillmora", "/f"});
    return AutostartResult::done;
  }
  const auto code = run_tool(
      "reg", {"add", kRunKey, "/v", "Quillmora", "/t", "REG_SZ", "/d", "\"" + path_to_string(program) + "\"", "/f"});
  return code == 0 ? AutostartResult::done : AutostartResult::refused;
}

std::optional<fs::path> autostart_entry_path() { return std::nullopt; }

bool autostart_entry_present() {
  try {
    return run_tool("reg", {"query", kRunKey, "/v", "Quillmora"}) == 0;
  } catch (const Error&) {
    return false;
  }
}

std::string_view autostart_refused_text() { return "Could not change the Windows startup entry"; }

}  // namespace qm
