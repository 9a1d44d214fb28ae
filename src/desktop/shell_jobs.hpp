#pragma once
// The desktop shell's jobs that differ between systems: shortcuts, the program's registration and
// autostart.
//
// On Windows the shell's own jobs are PowerShell scripts (see desktop/scripts.hpp). Elsewhere they
// run in PowerShell only when QM_POWERSHELL names an interpreter; otherwise `run_script_natively`
// does each script's job with this system's equivalents (freedesktop ".desktop" launchers in the
// desktop and applications folders, PNG icons, an XDG autostart entry, a MIME type for
// ".qminst"), with the same inputs, output and exit status.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

namespace fs = std::filesystem;

// --- Shell scripts -----------------------------------------------------------------------
// Whether the shell scripts run in PowerShell (always on Windows; here when QM_POWERSHELL is set).
[[nodiscard]] bool shell_scripts_in_powershell();

struct NativeScriptRun {
  int status = 0;
  std::string output;        // what the script prints (UTF-8 lines, or the listing's JSON)
  std::string error_output;  // its error text when it fails
};

// Does the job of the script with that file name ("make-shortcut.ps1", ...) natively. The inputs
// are the script's QM_ variables. Never throws for a failure the script would only report.
[[nodiscard]] NativeScriptRun run_script_natively(std::string_view script,
                                                  const std::map<std::string, std::string>& inputs);

// Gives a renamed link the shown name `name`: a launcher here shows its Name key, not its file
// name; on Windows the file name is the shown name and nothing changes. Throws qm::Error.
void relabel_link(const fs::path& link, std::string_view name);

// The files registration makes that must be there for it to count as done: the program's own menu
// entries ("Quillmora" and "Uninstall Quillmora" in the Start menu; here the launchers
// "com.ostrevik.quillmora.desktop" and "com.ostrevik.quillmora-uninstall.desktop", names no
// instance shortcut can take, and the file type). No instance shortcut may take one of these names.
[[nodiscard]] std::vector<fs::path> registration_files();

// --- Autostart ---------------------------------------------------------------------------
enum class AutostartResult { done, refused };
// Adds (on) or removes (off) the entry that starts `program` when the user signs in. Removing a
// missing entry is no failure. Throws qm::Error with the system's text when the tool cannot be
// started; `refused` when the system refuses the change.
[[nodiscard]] AutostartResult set_autostart_entry(bool on, const fs::path& program);
// Where the autostart entry lives here (the XDG autostart file); nullopt when it cannot be found.
[[nodiscard]] std::optional<fs::path> autostart_entry_path();
// Whether the entry that starts the program at sign-in is there (what the settings show).
[[nodiscard]] bool autostart_entry_present();
// The text of a refused change, naming this system's place ("the Windows startup entry").
[[nodiscard]] std::string_view autostart_refused_text();

}  // namespace qm
