// Autostart here: the XDG autostart entry, a launcher file that the desktop starts at sign-in.
#include <system_error>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "desktop/linux/desktop_entry.hpp"
#include "platform/platform.hpp"

namespace qm {

// Turns starting at sign-in on or off by writing or deleting one launcher file, whose presence is
// the only record of the setting. Writing, removing and the presence check take its path from
// autostart_entry_path, so they agree on the same file. Turning it on builds the entry afresh and
// replaces an older one. A missing config folder or a failed write comes back as refused.
AutostartResult set_autostart_entry(bool on, const fs::path& program) {
  const auto file = autostart_entry_path();
  if (!file) return AutostartResult::refused;
  if (!on) {
    const auto ec = platform::remove_file(*file);
    // A file that is already gone counts as done, so turning autostart off twice succeeds.
    return !ec || ec == std::errc::no_such_file_or_directory ? AutostartResult::done : AutostartResult::refused;
  }
  native_jobs::DesktopEntry e = native_jobs::DesktopEntry::fresh(*file);
  e.set("Name", "Quillmora");
  e.set("Comment", "Opens Quillmora when you sign in");
  e.set_command(path_to_string(program), "");
  e.set("Terminal", "false");
  e.set("X-GNOME-Autostart-enabled", "true");
  native_jobs::stamp(e, "Quillmora.Launcher");
  try {
    std::error_code ec;
    fs::create_directories(file->parent_path(), ec);
    e.save();
  } catch (const Error&) {
    return AutostartResult::refused;
  }
  return AutostartResult::done;
}

std::optional<fs::path> autostart_entry_path() {
  const auto roaming = platform::roaming_app_data();
  if (!roaming) return std::nullopt;
  return *roaming / "autostart" / "quillmora.desktop";
}

bool autostart_entry_present() {
  const auto file = autostart_entry_path();
  std::error_code ec;
  return file && fs::is_regular_file(*file, ec);
}

std::string_view autostart_refused_text() { return "Could not change the startup entry"; }

}  // namespace qm
