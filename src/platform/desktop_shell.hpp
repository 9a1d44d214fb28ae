#pragma once
// The desktop shell's system primitives: the folders links live in, the icon-cache refresh, the
// delayed clean-up after an uninstall, the installed program's place and copies, and the Discord
// client's local pipe. The shell's jobs built on them are the desktop subsystem's
// (desktop/shell_jobs.hpp).
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

namespace fs = std::filesystem;

// --- Links ------------------------------------------------------------------------------
// The user's desktop folder (Windows: the Desktop known folder; here XDG_DESKTOP_DIR, else the
// entry of "user-dirs.dirs", else "Desktop" in the home folder); nullopt when it cannot be found.
[[nodiscard]] std::optional<fs::path> desktop_folder();
// The folder of the program menu's links (Windows: the Start menu's Programs; here the
// "applications" folder of the user's data); nullopt when it cannot be found.
[[nodiscard]] std::optional<fs::path> start_menu_folder();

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

// Lets the shell refresh its picture cache after icon files changed (Windows: "ie4uinit.exe
// -show", not waited for; nothing here, where launchers name their picture file directly).
void refresh_icon_cache();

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
// Runs the installed program in this process's place (replace_process) with `folder` as its
// working folder. Returns only when it did not, this process's working folder unchanged: always on
// Windows, where the installed copy is started beside the running one. `env` is added to its
// environment.
void hand_over_in_place(const fs::path& installed, const fs::path& folder,
                        const std::map<std::string, std::string>& env);

// --- Discord's local pipe ----------------------------------------------------------------
class IpcPipe {
 public:
  virtual ~IpcPipe() = default;
  // Each operation waits until the deadline at most (the caller sets one before the first); false
  // on failure or when the deadline is reached. A peer that trickles bytes cannot stretch an
  // exchange past it.
  [[nodiscard]] virtual bool write_all(std::string_view bytes) = 0;
  [[nodiscard]] virtual bool read_exact(char* out, std::size_t size) = 0;
  virtual void set_deadline(std::chrono::steady_clock::time_point deadline) = 0;
  // Whether the last operation that failed ran out of time (rather than finding the pipe closed or
  // broken).
  [[nodiscard]] virtual bool timed_out() const = 0;
};
// Opens the Discord client's pipe number `n` (0-9): "\\.\pipe\discord-ipc-N" on Windows, the Unix
// socket "discord-ipc-N" in the runtime folder here. nullptr when it cannot be opened within
// `timeout`.
[[nodiscard]] std::unique_ptr<IpcPipe> open_discord_pipe(int n, std::chrono::milliseconds timeout);

}  // namespace qm::platform
