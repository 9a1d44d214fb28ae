#pragma once
// Freedesktop launcher files (".desktop"), this system's links: reading and writing them, and what
// the shortcut, registration and autostart jobs share (the folders, the taskbar identity a
// launcher carries, its picture, the scan of the link folders).
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/shell_jobs.hpp"

namespace qm::native_jobs {

namespace fs = std::filesystem;

using Inputs = std::map<std::string, std::string>;

inline constexpr std::string_view kDesktopExt = ".desktop";

// A launcher file: its lines kept in order so that keys this program does not know survive.
class DesktopEntry {
 public:
  // nullopt when the file cannot be read, is larger than a launcher can be, or has no main group.
  static std::optional<DesktopEntry> load(const fs::path& file);
  static DesktopEntry fresh(const fs::path& file);

  [[nodiscard]] std::optional<std::string> get(std::string_view key) const;
  // Sets a key of the main group (its value escaped here unless `raw`).
  void set(std::string_view key, std::string_view value, bool raw = false);

  [[nodiscard]] std::vector<std::string> exec() const;
  [[nodiscard]] std::string target() const;
  [[nodiscard]] std::string arguments() const;
  // The target and the argument line (each argument a plain word: ids, addresses, switches).
  void set_command(const std::string& target, std::string_view arguments, bool with_file = false);

  // Writes the file beside and renames it over; launchers on the desktop must be executable.
  // Throws qm::Error.
  void save() const;
  [[nodiscard]] const fs::path& file() const { return file_; }

 private:
  [[nodiscard]] bool has_group() const;
  fs::path file_;
  std::vector<std::string> lines_;
};

// The script input `name`, empty when it is not given.
[[nodiscard]] std::string input(const Inputs& in, const std::string& name);

[[nodiscard]] std::string lower(std::string_view s);
[[nodiscard]] bool iequals(std::string_view a, std::string_view b);
[[nodiscard]] bool starts_with_icase(std::string_view s, std::string_view prefix);

// The taskbar identity of a launcher with these arguments (the scripts' identity rule, letter
// case of the switches and of the mode ignored).
[[nodiscard]] std::string aumid_of(std::string_view arguments);
// A launcher's taskbar identity is its window class (the program sets its class to the identity).
void stamp(DesktopEntry& e, const std::string& id);

// The PNG inside one of the program's icon files, written beside it as "<name>.png" (launchers
// here name a PNG). Any other file is used as it is.
[[nodiscard]] std::string png_icon(const std::string& ico);

struct FoundLink {
  std::string label;
  fs::path path;
};
// Every launcher file in the link folders (their sub-folders to each root's depth), in order.
[[nodiscard]] std::vector<FoundLink> all_links();

// Whether a launcher's target is `program` itself.
[[nodiscard]] bool same_program(const std::string& target, const std::string& program);
// The launcher's own links: the target is a program named "quillmora" (or "quillmora.exe"), or
// this very program.
[[nodiscard]] bool is_launcher_target(const std::string& target);

// A failure of one link: the job goes on with the others and ends with exit code 1 and the texts.
void note_failure(NativeScriptRun& run, const std::string& text);

// The jobs, one family to a file.
[[nodiscard]] NativeScriptRun make_shortcut(const Inputs& in);
[[nodiscard]] NativeScriptRun set_account(const Inputs& in);
[[nodiscard]] NativeScriptRun set_icon(const Inputs& in);
[[nodiscard]] NativeScriptRun restamp(const Inputs& in);
[[nodiscard]] NativeScriptRun update_icons(const Inputs& in);
[[nodiscard]] NativeScriptRun list_links();
[[nodiscard]] NativeScriptRun repoint(const Inputs& in);
[[nodiscard]] NativeScriptRun register_app(const Inputs& in);
[[nodiscard]] NativeScriptRun unregister_app(const Inputs& in);

}  // namespace qm::native_jobs
