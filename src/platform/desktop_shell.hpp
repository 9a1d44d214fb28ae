#pragma once
// The desktop shell: shortcuts, the program's registration, autostart, the delayed clean-up after
// an uninstall, the installed program's place and the Discord client's local pipe.
//
// On Windows the shell's own jobs are PowerShell scripts (see desktop/scripts.hpp). Elsewhere they
// run in PowerShell only when QM_POWERSHELL names an interpreter; otherwise `run_script_natively`
// does each script's job with this system's equivalents (freedesktop ".desktop" launchers in the
// desktop and applications folders, PNG icons, an XDG autostart entry, a MIME type for
// ".qminst"), with the same inputs, output and exit status.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qm::platform {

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

// A folder scanned for the launcher's links, with its label ("Desktop", "Start menu", "Taskbar")
// and how many levels of sub-folders are looked at.
struct ShortcutRoot {
  std::string label;
  fs::path folder;
  int depth = 0;
};
// The roots in scanning order (a root that does not exist is left in; scanners skip it).
[[nodiscard]] std::vector<ShortcutRoot> shortcut_roots();

// The file ending of a link ("lnk" files on Windows, ".desktop" launchers here).
[[nodiscard]] std::string_view link_extension();

// Gives a renamed link the shown name `name`: a launcher here shows its Name key, not its file
// name; on Windows the file name is the shown name and nothing changes. Throws qm::Error.
void relabel_link(const fs::path& link, std::string_view name);

// The files registration makes that must be there for it to count as done: the program's own menu
// entries ("Quillmora" and "Uninstall Quillmora" in the Start menu; here the launchers
// "com.ostrevik.quillmora.desktop" and "com.ostrevik.quillmora-uninstall.desktop", names no
// instance shortcut can take, and the file type). No instance shortcut may take one of these names.
[[nodiscard]] std::vector<fs::path> registration_files();

// Lets the shell refresh its picture cache after icon files changed (Windows: "ie4uinit.exe
// -show", not waited for; nothing here, where launchers name their picture file directly).
void refresh_icon_cache();

// --- Autostart ---------------------------------------------------------------------------
enum class AutostartResult { done, refused };
// Adds (on) or removes (off) the entry that starts `program` when the user signs in. Removing a
// missing entry is no failure. Throws qm::Error with the system's text when the tool cannot be
// started; `refused` when the system refuses the change.
[[nodiscard]] AutostartResult set_autostart_entry(bool on, const fs::path& program);
// Where the autostart entry lives here (the XDG autostart file); nullopt when it cannot be found.
[[nodiscard]] std::optional<fs::path> autostart_entry_path();

// --- Uninstall ---------------------------------------------------------------------------
// The command line of the delayed clean-up after an uninstall: a pause of about two seconds, then
// the removal of the folders and the program named by QM_DATA, QM_LOCAL and QM_EXE in the
// environment of the command (the paths never enter the command text). `data` and `local` say
// whether those two folders are to be removed.
[[nodiscard]] std::string cleanup_command_line(bool data, bool local);

// --- Installed program -------------------------------------------------------------------
// The installed program's file name ("quillmora.exe" on Windows, "quillmora" here).
[[nodiscard]] std::string_view installed_program_name();
// Ends every running copy of `installed` except this process, and waits a moment for them.
void stop_installed_copies(const fs::path& installed);

// --- Discord's local pipe ----------------------------------------------------------------
class IpcPipe {
 public:
  virtual ~IpcPipe() = default;
  // Each operation waits at most the pipe's time-out and never past the deadline; false on failure,
  // time-out or a deadline reached. A peer that trickles bytes cannot stretch an exchange past it.
  [[nodiscard]] virtual bool write_all(std::string_view bytes) = 0;
  [[nodiscard]] virtual bool read_exact(char* out, std::size_t size) = 0;
  virtual void set_deadline(std::chrono::steady_clock::time_point deadline) = 0;
};
// Opens the Discord client's pipe number `n` (0-9): "\\.\pipe\discord-ipc-N" on Windows, the Unix
// socket "discord-ipc-N" in the runtime folder here. nullptr when it cannot be opened.
[[nodiscard]] std::unique_ptr<IpcPipe> open_discord_pipe(int n, std::chrono::milliseconds timeout);

}  // namespace qm::platform
