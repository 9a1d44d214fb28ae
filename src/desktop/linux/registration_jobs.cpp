// The registration scripts' jobs with launcher files: the program's own menu entries, the
// ".qminst" file type and its default application, and their removal.
#include <sstream>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "desktop/linux/desktop_entry.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace native_jobs {
namespace {

constexpr std::string_view kMimeType = "application/x-quillmora-instance";
// The program's own menu entries: reverse-domain names (the desktop's convention) that instance
// shortcuts, whose names never hold a full stop, cannot take.
constexpr std::string_view kMainEntry = "com.ostrevik.quillmora.desktop";
constexpr std::string_view kUninstallEntry = "com.ostrevik.quillmora-uninstall.desktop";

void run_quietly(const std::string& program, const std::vector<std::string>& args) {
  const auto found = platform::find_program(program);
  if (!found) return;
  try {
    platform::SpawnOptions o;
    o.program = *found;
    o.args = args;
    o.discard_output = true;
    (void)platform::wait_process(platform::spawn(o).pid);
  } catch (const Error&) {
    // the databases only speed up the desktop's lookups
  }
}

void refresh_desktop_databases() {
  const auto local = platform::local_app_data();
  if (!local) return;
  run_quietly("update-mime-database", {path_to_string(*local / "mime")});
  run_quietly("update-desktop-database", {path_to_string(*local / "applications")});
}

// The user's list of default applications ("mimeapps.list" in the config folder), where the
// desktop looks for the program that opens a file type; desktops without update-desktop-database
// find the handler only there.
std::optional<fs::path> mimeapps_file() {
  const auto config = platform::roaming_app_data();
  if (!config) return std::nullopt;
  return *config / "mimeapps.list";
}

// `text` (lines of "[Group]" and "key=value") with `key` of `group` set to `value`, or removed
// when `value` is empty; every other line is kept.
std::string with_group_key(const std::string& text, std::string_view group, std::string_view key,
                           const std::string& value) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  const std::string header = "[" + std::string(group) + "]";
  const std::string line = std::string(key) + "=" + value;
  bool in_group = false;
  bool found_group = false;
  std::size_t insert_at = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].starts_with("[")) {
      if (in_group) {
        insert_at = i;
        while (insert_at > 0 && lines[insert_at - 1].empty()) --insert_at;
        in_group = false;
      }
      if (lines[i] == header) {
        in_group = found_group = true;
        insert_at = lines.size();
      }
      continue;
    }
    if (!in_group) continue;
    const auto eq = lines[i].find('=');
    if (eq == std::string::npos) continue;
    std::string_view k(lines[i].data(), eq);
    while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
    if (k != key) continue;
    if (value.empty()) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      lines[i] = line;
    }
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
  if (!value.empty()) {
    if (!found_group) {
      if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
      lines.push_back(header);
      insert_at = lines.size();
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at), line);
  }
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// Makes the program's menu entry the default application of ".qminst" files (or takes it away).
void set_default_handler(bool on) {
  const auto file = mimeapps_file();
  if (!file) return;
  std::error_code ec;
  const bool exists = fs::exists(*file, ec);
  if (!exists && !on) return;
  std::string text;
  if (exists) text = read_file_bounded(*file, 1 << 20, Links::never);
  const std::string own = std::string(kMainEntry) + ";";
  if (!on) {
    // Only this program's own entry goes; a handler the player chose stays.
    const std::string mine = "\n" + std::string(kMimeType) + "=" + own + "\n";
    if (("\n" + text).find(mine) == std::string::npos) return;
  }
  const std::string changed = with_group_key(text, "Default Applications", kMimeType, on ? own : "");
  if (changed != text) write_file_replacing(*file, changed, writer_part_suffix());
}

}  // namespace

NativeScriptRun register_app(const Inputs& in) {
  NativeScriptRun run;
  const std::string exe = input(in, "QM_EXE");
  std::string icon_file = input(in, "QM_ICO");
  if (icon_file.empty()) icon_file = exe;
  const std::string icon = png_icon(icon_file);
  const std::string folder = path_to_string(fs::path(exe).parent_path());
  const auto apps = platform::start_menu_folder();
  const auto local = platform::local_app_data();
  if (!apps || !local) {
    run.status = 1;
    run.error_output = "No applications folder";
    return run;
  }
  try {
    std::error_code ec;
    fs::create_directories(*apps, ec);
    // The menu entry also opens ".qminst" files (the file association).
    DesktopEntry main = DesktopEntry::fresh(*apps / std::string(kMainEntry));
    main.set("Name", "Quillmora");
    main.set("Comment", "Quillmora - a modern Minecraft launcher");
    main.set_command(exe, "", true);
    main.set("Path", folder);
    main.set("Icon", icon);
    main.set("Terminal", "false");
    main.set("Categories", "Game;");
    main.set("MimeType", std::string(kMimeType) + ";");
    stamp(main, "Quillmora.Launcher");
    main.save();
    DesktopEntry remove = DesktopEntry::fresh(*apps / std::string(kUninstallEntry));
    remove.set("Name", "Uninstall Quillmora");
    remove.set("Comment", "Remove Quillmora from this computer");
    remove.set_command(exe, "--uninstall");
    remove.set("Path", folder);
    remove.set("Icon", icon);
    remove.set("Terminal", "false");
    remove.set("Categories", "Game;");
    stamp(remove, "Quillmora.Launcher");
    remove.save();

    // The entries of earlier versions, named as an instance shortcut could be, give way to these.
    for (const char* old_name : {"Quillmora.desktop", "Uninstall Quillmora.desktop"}) {
      const auto e = DesktopEntry::load(*apps / old_name);
      const std::string a = e ? e->arguments() : "--launch";
      if (e && is_launcher_target(e->target()) && (a.empty() || a == "--uninstall"))
        (void)platform::remove_file(*apps / old_name);
    }

    for (const auto& link : all_links()) {
      auto e = DesktopEntry::load(link.path);
      if (!e || !same_program(e->target(), exe)) continue;
      const std::string a = e->arguments();
      if (!a.empty() && a != "--uninstall") continue;
      if (e->get("Icon").value_or("") == icon) continue;
      e->set("Icon", icon);
      stamp(*e, "Quillmora.Launcher");
      e->save();
    }

    const std::string mime =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"" +
        std::string(kMimeType) +
        "\">\n"
        "    <comment>Quillmora instance</comment>\n"
        "    <glob pattern=\"*.qminst\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    fs::create_directories(*local / "mime" / "packages", ec);
    write_file_replacing(*local / "mime" / "packages" / "quillmora.xml", mime, writer_part_suffix());
    set_default_handler(true);
  } catch (const Error& err) {
    run.status = 1;
    run.error_output = err.what();
    return run;
  }
  refresh_desktop_databases();
  run.output = "ok\n";
  return run;
}

NativeScriptRun unregister_app(const Inputs& in) {
  NativeScriptRun run;
  const std::string exe = input(in, "QM_EXE");
  const auto remove = [&](const fs::path& file) {
    const auto ec = platform::remove_file(file);
    if (ec && ec != std::errc::no_such_file_or_directory) note_failure(run, platform::os_error_text(ec));
  };
  for (const auto& link : all_links()) {
    const auto e = DesktopEntry::load(link.path);
    if (e && same_program(e->target(), exe)) remove(link.path);
  }
  if (const auto local = platform::local_app_data()) remove(*local / "mime" / "packages" / "quillmora.xml");
  try {
    set_default_handler(false);
  } catch (const Error& err) {
    note_failure(run, err.what());
  }
  refresh_desktop_databases();
  return run;
}
}  // namespace native_jobs

std::vector<fs::path> registration_files() {
  const auto apps = platform::start_menu_folder();
  const auto local = platform::local_app_data();
  if (!apps || !local) return {};
  return {*apps / std::string(native_jobs::kMainEntry), *apps / std::string(native_jobs::kUninstallEntry),
          *local / "mime" / "packages" / "quillmora.xml"};
}

}  // namespace qm
