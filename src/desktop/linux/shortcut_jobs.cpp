// The shortcut scripts' jobs with launcher files: make, re-point, restamp, re-picture, list and
// rename the launcher's instance shortcuts.
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "desktop/linux/desktop_entry.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/paths.hpp"

namespace qm {
namespace native_jobs {
namespace {

// Loads a link the job was handed; a link that cannot be read is the job's failure.
std::optional<DesktopEntry> load_link(NativeScriptRun& run, const std::string& path) {
  auto e = DesktopEntry::load(utf8_path(path));
  if (!e) note_failure(run, "Could not read " + path);
  return e;
}

void save_link(NativeScriptRun& run, const DesktopEntry& e) {
  // A failed write becomes a note in the run, so a job with several links carries on with the
  // next.
  try {
    e.save();
  } catch (const Error& err) {
    note_failure(run, err.what());
  }
}

}  // namespace

// Writes the same entry to each folder that is switched on; with none, the run succeeds with empty
// output. It stops at the first failed write, and the output still names a file written before
// that.
NativeScriptRun make_shortcut(const Inputs& in) {
  NativeScriptRun run;
  std::vector<fs::path> folders;
  if (input(in, "QM_DESKTOP") == "1") {
    if (const auto d = platform::desktop_folder()) folders.push_back(*d);
  }
  if (input(in, "QM_START") == "1") {
    if (const auto a = platform::start_menu_folder()) folders.push_back(*a);
  }
  // The --launch switch has to come first, since aumid_of, list_links and update_icons look for it
  // at the start of the line.
  std::string arguments = "--launch " + input(in, "QM_ID");
  if (!input(in, "QM_JOIN").empty()) arguments += " --join " + input(in, "QM_JOIN");
  if (!input(in, "QM_ACC").empty()) arguments += " --account " + input(in, "QM_ACC");
  const std::string name = input(in, "QM_NAME");
  const std::string exe = input(in, "QM_EXE");
  for (const auto& folder : folders) {
    const fs::path path = folder / utf8_path(name + std::string(kDesktopExt));
    DesktopEntry e = DesktopEntry::fresh(path);
    e.set("Name", name);
    e.set("Comment", "Launch " + name + " with Quillmora");
    e.set_command(exe, arguments);
    e.set("Path", path_to_string(fs::path(exe).parent_path()));
    e.set("Icon", png_icon(input(in, "QM_ICO")));
    e.set("Terminal", "false");
    e.set("Categories", "Game;");
    stamp(e, aumid_of(arguments));
    try {
      std::error_code ec;
      fs::create_directories(folder, ec);
      e.save();
    } catch (const Error& err) {
      run.status = 1;
      run.error_output = err.what();
      return run;
    }
    run.output += path_to_string(path) + "\n";
  }
  return run;
}

NativeScriptRun set_account(const Inputs& in) {
  NativeScriptRun run;
  auto e = load_link(run, input(in, "QM_LNK"));
  if (!e) return run;
  static const std::regex account(R"(\s+--account\s+\w+)", std::regex::icase);
  // Removing the old switch first keeps a link from naming two accounts: "--launch abc --account
  // x1" becomes "--launch abc" before the new one is added. An empty QM_ACC leaves it at that.
  std::string arguments = std::regex_replace(e->arguments(), account, "");
  if (!input(in, "QM_ACC").empty()) arguments += " --account " + input(in, "QM_ACC");
  e->set_command(e->target(), arguments);
  // The identity can contain the account, so it is worked out from the new arguments and not from
  // the old ones.
  stamp(*e, aumid_of(arguments));
  save_link(run, *e);
  return run;
}

NativeScriptRun set_icon(const Inputs& in) {
  NativeScriptRun run;
  auto e = load_link(run, input(in, "QM_LNK"));
  if (!e) return run;
  e->set("Icon", png_icon(input(in, "QM_ICO")));
  stamp(*e, aumid_of(e->arguments()));
  save_link(run, *e);
  return run;
}

NativeScriptRun restamp(const Inputs& in) {
  NativeScriptRun run;
  std::istringstream list(input(in, "QM_LIST"));
  for (std::string piece; std::getline(list, piece, '\n');) {
    // Trimming also takes off the carriage return of a list with Windows line ends, which would
    // otherwise become part of the path.
    const auto b = piece.find_first_not_of(" \t\r");
    if (b == std::string::npos) continue;
    const std::string path = piece.substr(b, piece.find_last_not_of(" \t\r") - b + 1);
    // A link deleted since it was listed is skipped; one that cannot be read or written fails.
    std::error_code ec;
    // symlink_status looks at the link itself, so a symbolic link whose target is gone still
    // counts as present and goes on to load_link.
    if (!fs::exists(fs::symlink_status(utf8_path(path), ec))) continue;
    auto e = load_link(run, path);
    if (!e) continue;
    stamp(*e, aumid_of(e->arguments()));
    save_link(run, *e);
  }
  return run;
}

NativeScriptRun update_icons(const Inputs& in) {
  NativeScriptRun run;
  const std::string exact = "--launch " + input(in, "QM_ID");
  const std::string icon = png_icon(input(in, "QM_ICO"));
  for (const auto& link : all_links()) {
    auto e = DesktopEntry::load(link.path);
    if (!e || lower(e->target()).find("quillmora") == std::string::npos) continue;
    const std::string a = e->arguments();
    // The blank after the id keeps similar ids apart: for abc, "--launch abc" and "--launch abc
    // --join x" match, but "--launch abcd" does not.
    if (!iequals(a, exact) && !starts_with_icase(a, exact + " ")) continue;
    e->set("Icon", icon);
    stamp(*e, aumid_of(a));
    try {
      e->save();
    } catch (const Error& err) {
      note_failure(run, err.what());
      // A link that failed is left out of the output, which names only those that were saved.
      continue;
    }
    run.output += path_to_string(link.path) + "\n";
  }
  return run;
}

NativeScriptRun list_links() {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& link : all_links()) {
    const auto e = DesktopEntry::load(link.path);
    if (!e || !is_launcher_target(e->target())) continue;
    const std::string a = e->arguments();
    // The program's menu and uninstall entries have a launcher target too; their arguments do not
    // begin this way, so they stay out of the list.
    if (!starts_with_icase(a, "--launch ")) continue;
    list.push_back({{"path", path_to_string(link.path)},
                    {"name", platform::path_bytes(link.path.stem())},
                    {"where", link.label},
                    {"args", a},
                    {"icon", e->get("Icon").value_or("")}});
  }
  // Paths and values from launcher files may hold bytes that are not UTF-8. The replace handler
  // substitutes them, where the default one would throw and lose the whole list.
  return {0, list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", {}};
}

NativeScriptRun repoint(const Inputs& in) {
  NativeScriptRun run;
  const std::string exe = input(in, "QM_EXE");
  const std::string name = std::string(platform::installed_program_name());
  for (const auto& link : all_links()) {
    auto e = DesktopEntry::load(link.path);
    if (!e) continue;
    const std::string target = e->target();
    if (lower(platform::path_bytes(fs::path(target).filename())) != name || target == exe) continue;
    // The file placeholder is looked for in the stored Exec text because exec drops field codes;
    // without this the rebuilt command would no longer receive the opened file. All the arguments
    // are read before set_command replaces that line.
    e->set_command(exe, e->arguments(), e->get("Exec").value_or("").find("%f") != std::string::npos);
    e->set("Path", path_to_string(fs::path(exe).parent_path()));
    // A picture taken from a program file of the launcher comes from the new one too.
    const fs::path icon = utf8_path(e->get("Icon").value_or(""));
    if (icon.is_absolute() && lower(platform::path_bytes(icon.filename())) == name) e->set("Icon", exe);
    stamp(*e, aumid_of(e->arguments()));
    save_link(run, *e);
  }
  return run;
}

}  // namespace native_jobs

// Changes only the name inside the entry. The file keeps its path, so list_links, which takes the
// name from the file, reports the same one as before. Failures are thrown here, not noted in a
// run.
void relabel_link(const fs::path& link, std::string_view name) {
  auto e = native_jobs::DesktopEntry::load(link);
  if (!e) throw Error("Could not read " + path_to_string(link));
  e->set("Name", name);
  e->save();
}

}  // namespace qm
