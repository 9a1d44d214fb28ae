// Linux stand-ins of the desktop shell: the shell scripts' jobs done with freedesktop ".desktop"
// launchers, PNG icons, the XDG autostart entry and a MIME type for ".qminst"; Discord's pipe as
// its Unix socket.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/ico.hpp"
#include "core/utf8_text.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/linux/process_memory.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm::platform {
namespace {

constexpr std::string_view kDesktopExt = ".desktop";
constexpr std::uint64_t kEntryCap = 64 << 10;
constexpr std::string_view kMimeType = "application/x-quillmora-instance";
// The program's own menu entries: reverse-domain names (the desktop's convention) that instance
// shortcuts, whose names never hold a full stop, cannot take.
constexpr std::string_view kMainEntry = "com.ostrevik.quillmora.desktop";
constexpr std::string_view kUninstallEntry = "com.ostrevik.quillmora-uninstall.desktop";

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

std::string lower(std::string_view s) { return ascii_lower(s); }

bool iequals(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

std::string input(const std::map<std::string, std::string>& in, const std::string& name) {
  const auto it = in.find(name);
  return it == in.end() ? std::string() : it->second;
}

// --- Folders -----------------------------------------------------------------------------

// The user's desktop: XDG_DESKTOP_DIR, else the entry of "user-dirs.dirs", else "Desktop" in the
// home folder.
std::optional<fs::path> desktop_folder() {
  if (const auto d = env("XDG_DESKTOP_DIR")) return fs::path(*d);
  const auto home = user_profile();
  if (const auto config = roaming_app_data()) {
    if (const auto text = read_file(*config / "user-dirs.dirs", Links::follow)) {
      std::istringstream in(*text);
      for (std::string line; std::getline(in, line);) {
        constexpr std::string_view kKey = "XDG_DESKTOP_DIR=\"";
        if (!line.starts_with(kKey) || !line.ends_with("\"")) continue;
        std::string v = line.substr(kKey.size(), line.size() - kKey.size() - 1);
        if (v.starts_with("$HOME")) {
          if (!home) break;
          v = path_to_string(*home) + v.substr(5);
        }
        if (v.starts_with("/")) return fs::path(v);
      }
    }
  }
  if (!home) return std::nullopt;
  return *home / "Desktop";
}

std::optional<fs::path> applications_folder() {
  const auto local = local_app_data();
  if (!local) return std::nullopt;
  return *local / "applications";
}

std::optional<fs::path> taskbar_mode_file() {
  const auto roaming = roaming_app_data();
  if (!roaming) return std::nullopt;
  return *roaming / std::string(kAppIdentifier) / "taskbar-mode.txt";
}

// --- Desktop entries ---------------------------------------------------------------------

// One argument as the desktop entry's Exec key wants it: quoted when it holds a reserved
// character, with `"`, "`", "$" and "\" escaped inside the quotes.
std::string exec_quote(std::string_view arg) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  if (!arg.empty() && arg.find_first_of(kReserved) == std::string_view::npos) {
    out = arg;
  } else {
    out = "\"";
    for (const char c : arg) {
      if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  std::string escaped;  // field codes: a literal percent sign is written twice
  for (const char c : out) {
    escaped += c;
    if (c == '%') escaped += '%';
  }
  return escaped;
}

// The string escapes of a desktop entry value: "\" itself, line ends and tabs.
std::string escape_value(std::string_view v) {
  std::string out;
  for (const char c : v) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

std::string unescape_value(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    const char n = v[++i];
    if (n == 's')
      out += ' ';
    else if (n == 'n')
      out += '\n';
    else if (n == 't')
      out += '\t';
    else if (n == 'r')
      out += '\r';
    else if (n == '\\')
      out += '\\';
    else {
      out += '\\';
      out += n;
    }
  }
  return out;
}

// Splits an (unescaped) Exec value into its arguments; field codes are dropped, "%%" is "%".
std::vector<std::string> split_exec(std::string_view v) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < v.size()) {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    if (i >= v.size()) break;
    std::string arg;
    bool field_code = false;
    if (v[i] == '"') {
      for (++i; i < v.size() && v[i] != '"'; ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        arg += v[i];
      }
      ++i;
    } else {
      for (; i < v.size() && v[i] != ' ' && v[i] != '\t'; ++i) arg += v[i];
      field_code = arg.size() == 2 && arg[0] == '%' && arg[1] != '%';
    }
    std::string plain;
    for (std::size_t k = 0; k < arg.size(); ++k) {
      plain += arg[k];
      if (arg[k] == '%' && k + 1 < arg.size() && arg[k + 1] == '%') ++k;
    }
    if (!field_code) args.push_back(plain);
  }
  return args;
}

// A launcher file: its lines kept in order so that keys this program does not know survive.
class DesktopEntry {
 public:
  static std::optional<DesktopEntry> load(const fs::path& file) {
    // A launcher is a few hundred bytes; a huge file by that name is no launcher of ours.
    const auto text = read_file_bounded_opt(file, kEntryCap, Links::never);
    if (!text) return std::nullopt;
    DesktopEntry e;
    e.file_ = file;
    std::istringstream in(*text);
    for (std::string line; std::getline(in, line);) e.lines_.push_back(line);
    if (!e.has_group()) return std::nullopt;
    return e;
  }
  static DesktopEntry fresh(const fs::path& file) {
    DesktopEntry e;
    e.file_ = file;
    e.lines_ = {"[Desktop Entry]", "Type=Application", "Version=1.0"};
    return e;
  }

  [[nodiscard]] std::optional<std::string> get(std::string_view key) const {
    bool in_group = false;
    for (const auto& l : lines_) {
      if (l.starts_with("[")) {
        in_group = l == "[Desktop Entry]";
        continue;
      }
      if (!in_group) continue;
      const auto eq = l.find('=');
      if (eq == std::string::npos) continue;
      std::string_view k(l.data(), eq);
      while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
      if (k != key) continue;
      std::string_view v(l.data() + eq + 1, l.size() - eq - 1);
      while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
      return unescape_value(v);
    }
    return std::nullopt;
  }
  // Sets a key of the main group (its value escaped here).
  void set(std::string_view key, std::string_view value, bool raw = false) {
    const std::string line = std::string(key) + "=" + (raw ? std::string(value) : escape_value(value));
    bool in_group = false;
    std::size_t group_end = lines_.size();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
      const auto& l = lines_[i];
      if (l.starts_with("[")) {
        if (in_group) {
          group_end = i;
          break;
        }
        in_group = l == "[Desktop Entry]";
        continue;
      }
      if (!in_group) continue;
      const auto eq = l.find('=');
      if (eq == std::string::npos) continue;
      std::string_view k(l.data(), eq);
      while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
      if (k == key) {
        lines_[i] = line;
        return;
      }
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(group_end), line);
  }

  [[nodiscard]] std::vector<std::string> exec() const {
    const auto v = get("Exec");
    return v ? split_exec(*v) : std::vector<std::string>{};
  }
  [[nodiscard]] std::string target() const {
    const auto e = exec();
    return e.empty() ? std::string() : e.front();
  }
  [[nodiscard]] std::string arguments() const {
    const auto e = exec();
    std::string out;
    for (std::size_t i = 1; i < e.size(); ++i) out += (i > 1 ? " " : "") + e[i];
    return out;
  }
  // The target and the argument line (each argument a plain word: ids, addresses, switches).
  void set_command(const std::string& target, std::string_view arguments, bool with_file = false) {
    std::string line = exec_quote(target);
    std::istringstream in{std::string(arguments)};
    for (std::string a; in >> a;) line += " " + exec_quote(a);
    if (with_file) line += " %f";
    set("Exec", escape_value(line), true);
  }

  // Writes the file beside and renames it over; launchers on the desktop must be executable.
  void save() const {
    std::string text;
    for (const auto& l : lines_) text += l + "\n";
    write_file_replacing(file_, text, writer_part_suffix());
    std::error_code ec;
    fs::permissions(file_, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
  }
  [[nodiscard]] const fs::path& file() const { return file_; }

 private:
  [[nodiscard]] bool has_group() const {
    return std::find(lines_.begin(), lines_.end(), "[Desktop Entry]") != lines_.end();
  }
  fs::path file_;
  std::vector<std::string> lines_;
};

// The identity rule of the scripts (letter case of the switches and of the mode ignored).
std::string aumid_of(std::string_view arguments) {
  static const std::regex launch(R"(^--launch (\w+))", std::regex::icase);
  static const std::regex account(R"(--account (\w+))", std::regex::icase);
  const std::string a(arguments);
  std::smatch m;
  if (!std::regex_search(a, m, launch)) return "Quillmora.Launcher";
  std::string id = "Quillmora." + m[1].str();
  bool separate = false;
  if (const auto f = taskbar_mode_file()) {
    if (const auto text = read_file(*f, Links::follow)) {
      std::string t = *text;
      const auto b = t.find_first_not_of(" \t\r\n\v\f");
      const auto e = t.find_last_not_of(" \t\r\n\v\f");
      separate = b != std::string::npos && iequals(t.substr(b, e - b + 1), "separate");
    }
  }
  if (separate && std::regex_search(a, m, account)) id += "." + m[1].str();
  return id;
}

// A launcher's taskbar identity is its window class (the program sets its class to the identity).
void stamp(DesktopEntry& e, const std::string& id) { e.set("StartupWMClass", id); }

// The PNG inside one of the program's icon files, written beside it as "<name>.png" (launchers
// here name a PNG). Any other file is used as it is.
std::string png_icon(const std::string& ico) {
  const fs::path p(ico);
  if (p.extension() != ".ico") return ico;
  fs::path png = p;
  png.replace_extension(".png");
  std::error_code ec;
  if (fs::exists(png, ec)) return path_to_string(png);
  const auto bytes = read_file(p, Links::follow);
  const auto picture = bytes ? largest_png(*bytes) : std::nullopt;
  if (!picture) return ico;
  try {
    write_file_replacing(png, *picture, writer_part_suffix());
  } catch (const Error&) {
    return ico;
  }
  return path_to_string(png);
}

struct FoundLink {
  std::string label;
  fs::path path;
};

void walk(const fs::path& folder, int depth, const std::string& label, std::vector<FoundLink>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  for (const auto& e : entries) {
    std::error_code ec2;
    if (e.is_symlink(ec2)) continue;
    if (e.is_directory(ec2)) {
      if (depth > 0) walk(e.path(), depth - 1, label, out);
      continue;
    }
    // A name that is not UTF-8 could not be handed back by the pages to act on: left out.
    if (!is_utf8(path_bytes(e.path().filename()))) continue;
    if (e.is_regular_file(ec2) && e.path().extension() == kDesktopExt) out.push_back({label, e.path()});
  }
}

std::vector<FoundLink> all_links() {
  std::vector<FoundLink> out;
  for (const auto& r : shortcut_roots()) {
    std::error_code ec;
    if (r.folder.empty() || !fs::is_directory(r.folder, ec)) continue;
    walk(r.folder, r.depth, r.label, out);
  }
  return out;
}

bool same_program(const std::string& target, const std::string& program) {
  if (target.empty()) return false;
  return target == program;
}

// The launcher's own links: the target is a program named "quillmora" (or "quillmora.exe"), or
// this very program.
bool is_launcher_target(const std::string& target) {
  if (target.empty()) return false;
  const std::string name = lower(fs::path(target).filename().string());
  if (name == "quillmora" || name == "quillmora.exe") return true;
  const auto self = current_exe();
  return self && path_to_string(*self) == target;
}

bool starts_with_icase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

void run_quietly(const std::string& program, const std::vector<std::string>& args) {
  const auto found = find_program(program);
  if (!found) return;
  try {
    SpawnOptions o;
    o.program = *found;
    o.args = args;
    o.discard_output = true;
    (void)wait_process(spawn(o).pid);
  } catch (const Error&) {
    // the databases only speed up the desktop's lookups
  }
}

void refresh_desktop_databases() {
  const auto local = local_app_data();
  if (!local) return;
  run_quietly("update-mime-database", {path_to_string(*local / "mime")});
  run_quietly("update-desktop-database", {path_to_string(*local / "applications")});
}

// --- The scripts' jobs -------------------------------------------------------------------

NativeScriptRun make_shortcut(const std::map<std::string, std::string>& in) {
  NativeScriptRun run;
  std::vector<fs::path> folders;
  if (input(in, "QM_DESKTOP") == "1") {
    if (const auto d = desktop_folder()) folders.push_back(*d);
  }
  if (input(in, "QM_START") == "1") {
    if (const auto a = applications_folder()) folders.push_back(*a);
  }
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

// A failure of one link: the job goes on with the others and ends with exit code 1 and the texts.
void note_failure(NativeScriptRun& run, const std::string& text) {
  run.status = 1;
  run.error_output += (run.error_output.empty() ? "" : "\n") + text;
}

// Loads a link the job was handed; a link that cannot be read is the job's failure.
std::optional<DesktopEntry> load_link(NativeScriptRun& run, const std::string& path) {
  auto e = DesktopEntry::load(utf8_path(path));
  if (!e) note_failure(run, "Could not read " + path);
  return e;
}

void save_link(NativeScriptRun& run, const DesktopEntry& e) {
  try {
    e.save();
  } catch (const Error& err) {
    note_failure(run, err.what());
  }
}

NativeScriptRun set_account(const std::map<std::string, std::string>& in) {
  NativeScriptRun run;
  auto e = load_link(run, input(in, "QM_LNK"));
  if (!e) return run;
  static const std::regex account(R"(\s+--account\s+\w+)", std::regex::icase);
  std::string arguments = std::regex_replace(e->arguments(), account, "");
  if (!input(in, "QM_ACC").empty()) arguments += " --account " + input(in, "QM_ACC");
  e->set_command(e->target(), arguments);
  stamp(*e, aumid_of(arguments));
  save_link(run, *e);
  return run;
}

NativeScriptRun set_icon(const std::map<std::string, std::string>& in) {
  NativeScriptRun run;
  auto e = load_link(run, input(in, "QM_LNK"));
  if (!e) return run;
  e->set("Icon", png_icon(input(in, "QM_ICO")));
  stamp(*e, aumid_of(e->arguments()));
  save_link(run, *e);
  return run;
}

NativeScriptRun restamp(const std::map<std::string, std::string>& in) {
  NativeScriptRun run;
  std::istringstream list(input(in, "QM_LIST"));
  for (std::string piece; std::getline(list, piece, '\n');) {
    const auto b = piece.find_first_not_of(" \t\r");
    if (b == std::string::npos) continue;
    auto e = load_link(run, piece.substr(b, piece.find_last_not_of(" \t\r") - b + 1));
    if (!e) continue;
    stamp(*e, aumid_of(e->arguments()));
    save_link(run, *e);
  }
  return run;
}

NativeScriptRun update_icons(const std::map<std::string, std::string>& in) {
  NativeScriptRun run;
  const std::string exact = "--launch " + input(in, "QM_ID");
  const std::string icon = png_icon(input(in, "QM_ICO"));
  for (const auto& link : all_links()) {
    auto e = DesktopEntry::load(link.path);
    if (!e || lower(e->target()).find("quillmora") == std::string::npos) continue;
    const std::string a = e->arguments();
    if (!iequals(a, exact) && !starts_with_icase(a, exact + " ")) continue;
    e->set("Icon", icon);
    stamp(*e, aumid_of(a));
    try {
      e->save();
    } catch (const Error& err) {
      note_failure(run, err.what());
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
    if (!starts_with_icase(a, "--launch ")) continue;
    list.push_back({{"path", path_to_string(link.path)},
                    {"name", link.path.stem().string()},
                    {"where", link.label},
                    {"args", a},
                    {"icon", e->get("Icon").value_or("")}});
  }
  return {0, list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n", {}};
}

// The user's list of default applications ("mimeapps.list" in the config folder), where the
// desktop looks for the program that opens a file type; desktops without update-desktop-database
// find the handler only there.
std::optional<fs::path> mimeapps_file() {
  const auto config = roaming_app_data();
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

NativeScriptRun register_app(const std::map<std::string, std::string>& in) {
  NativeScriptRun run;
  const std::string exe = input(in, "QM_EXE");
  std::string icon_file = input(in, "QM_ICO");
  if (icon_file.empty()) icon_file = exe;
  const std::string icon = png_icon(icon_file);
  const std::string folder = path_to_string(fs::path(exe).parent_path());
  const auto apps = applications_folder();
  const auto local = local_app_data();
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
        (void)remove_file(*apps / old_name);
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

NativeScriptRun unregister_app(const std::map<std::string, std::string>& in) {
  NativeScriptRun run;
  const std::string exe = input(in, "QM_EXE");
  const auto remove = [&](const fs::path& file) {
    const auto ec = remove_file(file);
    if (ec && ec != std::errc::no_such_file_or_directory) note_failure(run, os_error_text(ec));
  };
  for (const auto& link : all_links()) {
    const auto e = DesktopEntry::load(link.path);
    if (e && same_program(e->target(), exe)) remove(link.path);
  }
  if (const auto local = local_app_data()) remove(*local / "mime" / "packages" / "quillmora.xml");
  try {
    set_default_handler(false);
  } catch (const Error& err) {
    note_failure(run, err.what());
  }
  refresh_desktop_databases();
  return run;
}

NativeScriptRun repoint(const std::map<std::string, std::string>& in) {
  NativeScriptRun run;
  const std::string exe = input(in, "QM_EXE");
  const std::string name = std::string(installed_program_name());
  for (const auto& link : all_links()) {
    auto e = DesktopEntry::load(link.path);
    if (!e) continue;
    const std::string target = e->target();
    if (lower(fs::path(target).filename().string()) != name || target == exe) continue;
    e->set_command(exe, e->arguments(), e->get("Exec").value_or("").find("%f") != std::string::npos);
    e->set("Path", path_to_string(fs::path(exe).parent_path()));
    stamp(*e, aumid_of(e->arguments()));
    save_link(run, *e);
  }
  return run;
}

// "memory.ps1": the launcher's memory reading {app, web, procs} for the process QM_PID, with the
// web view's helper processes in place of WebView2's.
NativeScriptRun measure_memory(const std::map<std::string, std::string>& in) {
  const std::string pid = input(in, "QM_PID");
  char* end = nullptr;
  const long long id = pid.empty() ? 0 : std::strtoll(pid.c_str(), &end, 10);
  if (id <= 0 || end == nullptr || *end != '\0') return {1, "", "QM_PID is not a process id"};
  return {0, launcher_memory_reading(id) + "\n", ""};
}

class UnixPipe final : public IpcPipe {
 public:
  UnixPipe(int fd, std::chrono::milliseconds timeout) : fd_(fd), timeout_(timeout) {}
  ~UnixPipe() override { ::close(fd_); }
  UnixPipe(const UnixPipe&) = delete;
  UnixPipe& operator=(const UnixPipe&) = delete;

  bool write_all(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (!ready(POLLOUT)) return false;
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  bool read_exact(char* out, std::size_t size) override {
    while (size > 0) {
      if (!ready(POLLIN)) return false;
      const ssize_t n = ::recv(fd_, out, size, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      out += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  void set_deadline(std::chrono::steady_clock::time_point deadline) override { deadline_ = deadline; }

 private:
  // Waits for the socket, at most the time-out and never past the deadline.
  bool ready(short events) {
    using namespace std::chrono;
    const auto left = duration_cast<milliseconds>(deadline_ - steady_clock::now());
    if (left <= milliseconds(0)) return false;
    pollfd p{fd_, events, 0};
    int r = 0;
    do {
      r = ::poll(&p, 1, static_cast<int>(std::min(left, timeout_).count()));
    } while (r < 0 && errno == EINTR);
    return r > 0;
  }

  int fd_;
  std::chrono::milliseconds timeout_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::time_point::max();
};

}  // namespace

bool shell_scripts_in_powershell() { return env("QM_POWERSHELL").has_value(); }

NativeScriptRun run_script_natively(std::string_view script, const std::map<std::string, std::string>& inputs) {
  if (script == "make-shortcut.ps1") return make_shortcut(inputs);
  if (script == "shortcut-setacc.ps1") return set_account(inputs);
  if (script == "shortcut-seticon.ps1") return set_icon(inputs);
  if (script == "shortcut-aumid.ps1") return restamp(inputs);
  if (script == "update-shortcut-icons.ps1") return update_icons(inputs);
  if (script == "shortcuts-list.ps1") return list_links();
  if (script == "register-app.ps1") return register_app(inputs);
  if (script == "unregister-app.ps1") return unregister_app(inputs);
  if (script == "repoint.ps1") return repoint(inputs);
  if (script == "memory.ps1") return measure_memory(inputs);
  throw std::logic_error("no native job for the script " + std::string(script));
}

std::vector<ShortcutRoot> shortcut_roots() {
  std::vector<ShortcutRoot> roots;
  roots.push_back({"Desktop", desktop_folder().value_or(fs::path()), 0});
  roots.push_back({"Start menu", applications_folder().value_or(fs::path()), 2});
  return roots;
}

std::string_view link_extension() { return kDesktopExt; }

void relabel_link(const fs::path& link, std::string_view name) {
  auto e = DesktopEntry::load(link);
  if (!e) throw Error("Could not read " + path_to_string(link));
  e->set("Name", name);
  e->save();
}

std::vector<fs::path> registration_files() {
  const auto apps = applications_folder();
  const auto local = local_app_data();
  if (!apps || !local) return {};
  return {*apps / std::string(kMainEntry), *apps / std::string(kUninstallEntry),
          *local / "mime" / "packages" / "quillmora.xml"};
}

void refresh_icon_cache() {}

AutostartResult set_autostart_entry(bool on, const fs::path& program) {
  const auto file = autostart_entry_path();
  if (!file) return AutostartResult::refused;
  if (!on) {
    const auto ec = remove_file(*file);
    return !ec || ec == std::errc::no_such_file_or_directory ? AutostartResult::done : AutostartResult::refused;
  }
  DesktopEntry e = DesktopEntry::fresh(*file);
  e.set("Name", "Quillmora");
  e.set("Comment", "Opens Quillmora when you sign in");
  e.set_command(path_to_string(program), "");
  e.set("Terminal", "false");
  e.set("X-GNOME-Autostart-enabled", "true");
  stamp(e, "Quillmora.Launcher");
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
  const auto roaming = roaming_app_data();
  if (!roaming) return std::nullopt;
  return *roaming / "autostart" / "quillmora.desktop";
}

std::string cleanup_command_line(bool data, bool local) {
  std::string line = "sleep 2";
  if (data) line += "; rm -rf -- \"$QM_DATA\"";
  if (local) line += "; rm -rf -- \"$QM_LOCAL\"";
  line += "; rm -f -- \"$QM_EXE\"";
  return line;
}

std::string_view installed_program_name() { return "quillmora"; }

void stop_installed_copies(const fs::path& installed) {
  const pid_t self = ::getpid();
  std::vector<pid_t> stopped;
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == self) continue;
    std::error_code ec2;
    const fs::path exe = fs::read_symlink(it->path() / "exe", ec2);
    if (ec2 || exe != installed) continue;
    if (::kill(pid, SIGTERM) == 0) stopped.push_back(pid);
  }
  // Give them a moment to end before their program file is replaced.
  for (int i = 0; i < 20 && !stopped.empty(); ++i) {
    std::erase_if(stopped, [](pid_t p) { return ::kill(p, 0) != 0; });
    if (!stopped.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::unique_ptr<IpcPipe> open_discord_pipe(int n, std::chrono::milliseconds timeout) {
  // The Discord client puts its socket in the first of these folders that is set.
  fs::path folder = "/tmp";
  for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR", "TMP", "TEMP"}) {
    if (const auto v = env(var)) {
      folder = *v;
      break;
    }
  }
  const std::string path = path_to_string(folder / ("discord-ipc-" + std::to_string(n)));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof(addr.sun_path)) return nullptr;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<UnixPipe>(fd, timeout);
}

}  // namespace qm::platform
