/*
 * Makes the launcher known to the user's desktop, takes it away again and switches the sign-in
 * start. Registration builds a marker from the program's path, version and icon, and runs its
 * script only when the stored marker differs or a file it should have made is gone. The result is
 * judged by the files as well as the exit status, and the marker is stored last, so a failed run
 * does not store a new one. Uninstall goes on past failures of its script and autostart steps,
 * then leaves the deleting to a spawned command that runs on while this process ends.
 */
#include "desktop/registration.hpp"

#include <algorithm>
#include <cstdlib>

#include "core/data_dir.hpp"
#include "core/embedded.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "desktop/icons.hpp"
#include "desktop/scripts.hpp"
#include "desktop/self_install.hpp"
#include "desktop/shell_jobs.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/folder_entries.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

std::string program_icon() {
  const EmbeddedFile* f = find_embedded(qm_embedded_qm_resources(), "quillmora.ico");
  if (f == nullptr) throw std::logic_error("quillmora.ico is not embedded");
  return embedded_text(*f);
}

}  // namespace

fs::path self_path() {
  const auto exe = platform::current_exe();
  if (!exe) throw Error(error_text(std::make_error_code(std::errc::no_such_file_or_directory)));
  return *exe;
}

// For "/opt/q" and the hash "ab12" the marker is "/opt/q|0.5.0|ab12|assoc1". A moved program, a
// new version or a new icon each changes it, and so leads to a new registration.
std::string registration_marker(const std::string& program, const std::string& icon_hash_text) {
  return program + "|" + std::string(kProgramVersion) + "|" + icon_hash_text + "|assoc1";
}

bool register_app() {
  const std::string exe = path_to_string(self_path());
  const fs::path data = data_dir();
  const fs::path folder = data / "shortcuts";
  std::error_code ec;
  fs::create_directories(folder, ec);
  throw_if(ec);

  const std::string icon = program_icon();
  const std::string hash = icon_hash(icon);
  // The name carries the hash of the icon, so a file already there under it is taken to hold these
  // bytes and is not written again.
  const fs::path icon_file = folder / ("quillmora-app-" + hash + ".ico");
  if (!fs::exists(icon_file, ec)) write_file_replacing(icon_file, icon, writer_part_suffix());

  // The same marker is not enough: a menu entry or the file type removed since is made again.
  const std::string marker = registration_marker(exe, hash);
  if (const auto stored = read_file(data / "registered.txt", Links::follow); stored && *stored == marker) {
    const auto files = registration_files();
    if (std::all_of(files.begin(), files.end(), [](const fs::path& f) {
          std::error_code e;
          return fs::is_regular_file(f, e);
        })) {
      return false;
    }
  }

  // Registered only when made: every entry registration stands for is made by this run (new, or
  // written anew), never one an earlier run left while this one made nothing.
  const auto files = registration_files();
  // Must be read before the script runs, and from the same list: before[i] is compared with
  // files[i] below.
  const auto before = file_versions(files);
  const ScriptResult r = run_shell_script(
      "register-app.ps1", data,
      {{"QM_EXE", exe}, {"QM_ICO", path_to_string(icon_file)}, {"QM_VER", std::string(kProgramVersion)}});
  // A stopped script has no status, and an empty optional is unequal to 0, so it fails here too.
  if (r.status != 0) throw Error("Could not register Quillmora: " + error_text_of(r));
  std::string missing;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!made_since(files[i], before[i])) missing += (missing.empty() ? "" : ", ") + path_to_string(files[i]);
  }
  // An empty list passes the loop above with nothing missing, so it needs a check of its own.
  if (files.empty()) throw Error("Could not register Quillmora: no folder for the program's menu entries");
  if (!missing.empty())
    throw Error("Could not register Quillmora: " + cut_error_text("the script did not make " + missing));

  // Earlier icons go only after the new entries are checked; a run that threw above leaves them in
  // place.
  const std::string current = path_to_string(icon_file.filename());
  for (const auto& entry : platform::list_folder_entries(folder, ec)) {
    const std::string name = path_to_string(entry.name);
    // remove_icon_file removes a link itself, never what it leads to.
    if (name.starts_with("quillmora-app-") && name.ends_with(".ico") && name != current)
      remove_icon_file(folder / entry.name);
  }
  platform::refresh_icon_cache();
  write_file_replacing(data / "registered.txt", marker, writer_part_suffix());
  return true;
}

void uninstall(App& app, bool delete_data) {
  const fs::path exe = self_path();
  try {
    const fs::path data = data_dir();
    (void)run_shell_script("unregister-app.ps1", data, {{"QM_EXE", path_to_string(exe)}});
  } catch (const Error&) {
    // the links and entries may stay; the program and, on request, the data still go
  }
  // A try block of its own, so that a failed script does not skip this step. A refused change is
  // passed over like a thrown one.
  try {
    (void)set_autostart_entry(false, exe);
  } catch (const Error&) {
  }
  // The installed version goes with the program: a later start of an older copy must not find it.
  if (const auto local_data = platform::local_app_data())
    (void)platform::remove_file(installed_version_file(*local_data));

  platform::SpawnOptions o;
  // The paths travel as environment variables and not in the command text, which is built from two
  // flags alone, so spaces or quotes in them need no escaping there.
  o.env["QM_EXE"] = path_to_string(exe);
  std::optional<fs::path> roaming, local;
  // Both stay empty without `delete_data`, so the command is built with (false, false) and gets no
  // data folder. If just one folder can be found, just that one is passed on.
  if (delete_data) {
    roaming = platform::roaming_app_data();
    local = platform::local_app_data();
    if (roaming) o.env["QM_DATA"] = path_to_string(*roaming / std::string(kAppIdentifier));
    if (local) o.env["QM_LOCAL"] = path_to_string(*local / std::string(kAppIdentifier));
  }
  const auto argv = platform::shell_command(platform::cleanup_command_line(roaming.has_value(), local.has_value()));
  const auto program = platform::find_program(argv.front());
  if (!program) throw Error("program not found");
  o.program = *program;
  o.args.assign(argv.begin() + 1, argv.end());
  o.discard_output = true;
  (void)platform::spawn(o);

  // Ends the process directly when there is no host or the host turns the request down.
  if (app.host == nullptr || !app.host->request_exit()) std::exit(0);
}

void set_autostart(bool on) {
  const fs::path exe = self_path();
  const auto result = set_autostart_entry(on, exe);
  // Only a refused switch-on is reported; the result of a switch-off is not looked at.
  if (on && result == AutostartResult::refused) throw Error(std::string(autostart_refused_text()));
}

bool autostart_on() { return autostart_entry_present(); }

}  // namespace qm
