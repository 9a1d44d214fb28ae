// Launcher files and the pieces the Linux stand-ins of the shell scripts share.
#include "desktop/linux/desktop_entry.hpp"

#include <algorithm>
#include <regex>
#include <sstream>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/ico.hpp"
#include "core/utf8_text.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"

namespace qm::native_jobs {
namespace {

// Reads, edits and writes launcher files as ordered lines, and finds them in the link folders. An
// entry comes from load or fresh, get and set work on the lines of its main group, and nothing
// reaches the disk until save. A command line has two layers: set_command quotes each argument and
// then escapes the whole value, while exec lets get undo the escapes and then splits the
// arguments. The other helpers work out a launcher's identity, picture and owner from these parts.
constexpr std::uint64_t kEntryCap = 64 << 10;

std::optional<fs::path> taskbar_mode_file() {
  const auto roaming = platform::roaming_app_data();
  if (!roaming) return std::nullopt;
  return *roaming / std::string(kAppIdentifier) / "taskbar-mode.txt";
}

// One argument as the desktop entry's Exec key wants it: quoted when it holds a reserved
// character, with `"`, "`", "$" and "\" escaped inside the quotes.
std::string exec_quote(std::string_view arg) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  // An empty argument is quoted too, or it would vanish from the command line.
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
    // A single backslash at the very end has nothing to escape and is kept.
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
      // An unknown escape keeps its backslash, so text such as \d comes through unchanged.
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
        // Inside quotes a backslash gives the character after it, which reverses exec_quote: an
        // escaped quote joins the argument instead of ending it.
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        arg += v[i];
      }
      ++i;
    } else {
      for (; i < v.size() && v[i] != ' ' && v[i] != '\t'; ++i) arg += v[i];
      // Only an unquoted word of two characters, such as %f, is dropped as a field code. The word
      // %% is excluded because it stands for a literal percent sign.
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

// GLib looks for the program of a launcher before it turns "%%" back into "%", so it finds no
// program whose path holds "%" and refuses the whole file. Such a program is started through env,
// which GLib finds; the path stays an argument escaped as the format says. A path that also holds
// "=" cannot go through env, which would take it for a variable: the shell starts it instead, the
// path again an argument.
constexpr std::string_view kShellStart = "exec \"$0\" \"$@\"";

bool needs_a_starter(std::string_view target) {
  // A bare program name gets no starter, even with a percent sign in it; exec relies on the same
  // leading slash to recognise a started path.
  return target.starts_with('/') && target.find('%') != std::string_view::npos;
}

bool started_through_env(std::string_view target) {
  return needs_a_starter(target) && target.find('=') == std::string_view::npos;
}

bool started_through_shell(std::string_view target) {
  return needs_a_starter(target) && target.find('=') != std::string_view::npos;
}

void walk(const fs::path& folder, int depth, const std::string& label, std::vector<FoundLink>& out) {
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // A folder that cannot be opened adds nothing, and an error midway keeps the entries read so
  // far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  // The system lists a folder in no fixed order; sorting makes repeated scans agree.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  for (const auto& e : entries) {
    std::error_code ec2;
    // This test comes before is_directory, which follows symbolic links, so the walk does not
    // enter linked folders or list linked files.
    if (e.is_symlink(ec2)) continue;
    if (e.is_directory(ec2)) {
      // Depth counts the levels still allowed below this folder: with 1 its direct sub-folders are
      // read, with 0 none are.
      if (depth > 0) walk(e.path(), depth - 1, label, out);
      continue;
    }
    // A name that is not UTF-8 could not be handed back by the pages to act on: left out.
    if (!is_utf8(platform::path_bytes(e.path().filename()))) continue;
    if (e.is_regular_file(ec2) && e.path().extension() == kDesktopExt) out.push_back({label, e.path()});
  }
}

}  // namespace

// --- Desktop entries ---------------------------------------------------------------------

std::optional<DesktopEntry> DesktopEntry::load(const fs::path& file) {
  // A launcher is a few hundred bytes; a huge file by that name is no launcher of ours.
  const auto text = read_file_bounded_opt(file, kEntryCap, Links::never);
  if (!text) return std::nullopt;
  DesktopEntry e;
  e.file_ = file;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);) e.lines_.push_back(line);
  // Keys are found only inside this group; without it, set would append a line that get could not
  // find again.
  if (!e.has_group()) return std::nullopt;
  return e;
}

// Starts from the three fixed lines without reading the file, so saving drops the keys of an older
// file at that path.
DesktopEntry DesktopEntry::fresh(const fs::path& file) {
  DesktopEntry e;
  e.file_ = file;
  e.lines_ = {"[Desktop Entry]", "Type=Application", "Version=1.0"};
  return e;
}

// Gives the first match in the main group with its escapes undone. A key of the same name in
// another group is passed over, and blanks around the equals sign do not count: "Name = A" gives
// "A".
std::optional<std::string> DesktopEntry::get(std::string_view key) const {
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

void DesktopEntry::set(std::string_view key, std::string_view value, bool raw) {
  const std::string line = std::string(key) + "=" + (raw ? std::string(value) : escape_value(value));
  bool in_group = false;
  std::size_t group_end = lines_.size();
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto& l = lines_[i];
    if (l.starts_with("[")) {
      if (in_group) {
        // A new key goes right before the next group header. With the lines [Desktop Entry],
        // Name=A and [Other], group_end is 2 and the new line lands after Name=A; at the end of
        // the file it would belong to [Other].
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

// Gives the program first and its arguments after it, whichever starter is in front: "env
// /opt/50%%/app --x" gives "/opt/50%/app" and "--x". Callers can so pass target() back to
// set_command, which chooses the starter again.
std::vector<std::string> DesktopEntry::exec() const {
  const auto v = get("Exec");
  if (!v) return {};
  std::vector<std::string> args = split_exec(*v);
  // A program started through env or the shell is the program itself.
  if (args.size() >= 2 && args[0] == "env" && args[1].starts_with('/')) {
    args.erase(args.begin());
  } else if (args.size() >= 4 && args[0] == "sh" && args[1] == "-c" && args[2] == kShellStart &&
             args[3].starts_with('/')) {
    // Removes sh, -c and the script, which leaves the path that the shell receives as $0 in front.
    args.erase(args.begin(), args.begin() + 3);
  }
  return args;
}

std::string DesktopEntry::target() const {
  const auto e = exec();
  return e.empty() ? std::string() : e.front();
}

// Joins with single blanks and adds no quotes, the form set_command splits again. This round trip
// holds only while no argument contains white space.
std::string DesktopEntry::arguments() const {
  const auto e = exec();
  std::string out;
  for (std::size_t i = 1; i < e.size(); ++i) out += (i > 1 ? " " : "") + e[i];
  return out;
}

// Quoting comes first and value escaping second, the reverse of reading. The target /a$b is quoted
// as "/a\$b" and stored as "/a\\$b"; get turns the double backslash back into one, and split_exec
// removes it. The finished value is set raw, since a second escaping would double the backslashes
// again.
void DesktopEntry::set_command(const std::string& target, std::string_view arguments, bool with_file) {
  std::string line;
  if (started_through_env(target)) line = "env ";
  // The script holds blanks, quotes and dollar signs, so it must be quoted like an argument to
  // reach sh as one word.
  if (started_through_shell(target)) line = "sh -c " + exec_quote(kShellStart) + " ";
  line += exec_quote(target);
  std::istringstream in{std::string(arguments)};
  for (std::string a; in >> a;) line += " " + exec_quote(a);
  // Added after the quoting, because exec_quote would turn it into a literal %%f.
  if (with_file) line += " %f";
  set("Exec", escape_value(line), true);
}

void DesktopEntry::save() const {
  std::string text;
  for (const auto& l : lines_) text += l + "\n";
  write_file_replacing(file_, text, writer_part_suffix());
  std::error_code ec;
  // The bits are added after the write because the path then names the new file. A failure here is
  // ignored and the entry still counts as saved.
  fs::permissions(file_, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add,
                  ec);
}

bool DesktopEntry::has_group() const {
  return std::find(lines_.begin(), lines_.end(), "[Desktop Entry]") != lines_.end();
}

// --- What the jobs share -----------------------------------------------------------------

std::string input(const Inputs& in, const std::string& name) {
  const auto it = in.find(name);
  return it == in.end() ? std::string() : it->second;
}

std::string lower(std::string_view s) { return ascii_lower(s); }

bool iequals(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

bool starts_with_icase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// Arguments that do not begin with --launch and an id get the general identity. "--launch abc
// --account x1" gives Quillmora.abc, or Quillmora.abc.x1 when the mode file says "separate".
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
      // For a blank file b is npos, and this test must come first because substr would throw on
      // it.
      separate = b != std::string::npos && iequals(t.substr(b, e - b + 1), "separate");
    }
  }
  // The second search overwrites m, which is why the launch id was copied into id before it.
  if (separate && std::regex_search(a, m, account)) id += "." + m[1].str();
  return id;
}

void stamp(DesktopEntry& e, const std::string& id) { e.set("StartupWMClass", id); }

std::string png_icon(const std::string& ico) {
  const fs::path p(ico);
  if (p.extension() != ".ico") return ico;
  fs::path png = p;
  png.replace_extension(".png");
  std::error_code ec;
  // A PNG already beside the icon is used as it stands, without reading the icon file again.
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

std::vector<FoundLink> all_links() {
  std::vector<FoundLink> out;
  for (const auto& r : platform::shortcut_roots()) {
    std::error_code ec;
    // A root without a folder is passed over and does not fail the scan.
    if (r.folder.empty() || !fs::is_directory(r.folder, ec)) continue;
    walk(r.folder, r.depth, r.label, out);
  }
  return out;
}

bool same_program(const std::string& target, const std::string& program) {
  // Without this, an entry that has no command would match an empty program, and unregister_app
  // deletes what matches.
  if (target.empty()) return false;
  return target == program;
}

bool is_launcher_target(const std::string& target) {
  if (target.empty()) return false;
  const std::string name = lower(platform::path_bytes(fs::path(target).filename()));
  // The file name alone decides here, so links to a copy in another folder count too; the check
  // below adds the running program under any other name.
  if (name == "quillmora" || name == "quillmora.exe") return true;
  const auto self = platform::current_exe();
  return self && path_to_string(*self) == target;
}

void note_failure(NativeScriptRun& run, const std::string& text) {
  run.status = 1;
  run.error_output += (run.error_output.empty() ? "" : "\n") + text;
}

}  // namespace qm::native_jobs
