#include "desktop/shortcuts.hpp"

#include <algorithm>
#include <cstdint>

#include "core/base64.hpp"
#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/ico.hpp"
#include "core/server_address.hpp"
#include "core/utf8_text.hpp"
#include "desktop/icons.hpp"
#include "desktop/registration.hpp"
#include "desktop/scripts.hpp"
#include "desktop/shell_jobs.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/platform.hpp"
#include "platform/same_file_name.hpp"

namespace qm {
namespace {

constexpr std::string_view kNotFound = "That shortcut was not found. Press Refresh";
constexpr std::string_view kBadName = "Type a name (up to 80 letters, without \\ / : * ? \" < > |)";

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool valid_account(std::string_view s) { return s.size() <= 40 && std::all_of(s.begin(), s.end(), ascii_alnum); }

// An instance id goes into the link's command line ("--launch <id>"): only ASCII letters and
// digits, as the pages make them, so that no id can add a switch of its own.
void check_instance_id(std::string_view id) {
  if (id.empty() || !std::all_of(id.begin(), id.end(), ascii_alnum)) throw Error("invalid name: " + shown_text(id));
}

// Keeps the characters `keep` accepts (the text is read as UTF-8; bad bytes are dropped).
template <typename Keep>
std::string filter_chars(std::string_view text, Keep keep) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto [cp, len] = utf8_code_point_at(text, i);
    const bool bad = cp == 0xFFFD && !text.substr(i).starts_with("\xEF\xBF\xBD");
    if (!bad && keep(static_cast<char32_t>(cp))) out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++n) i += utf8_code_point_at(text, i).second;
  return n;
}

fs::path shortcuts_folder() { return data_dir() / "shortcuts"; }

constexpr std::string_view kReservedName = "That name is taken by Quillmora itself. Choose another";

// Whether a link would take the place of one of the program's own entries (its menu links).
bool is_program_entry(const fs::path& link) {
  const std::string wanted = unicode_lower(path_to_string(link));
  const auto files = registration_files();
  return std::any_of(files.begin(), files.end(),
                     [&](const fs::path& f) { return unicode_lower(path_to_string(f)) == wanted; });
}

constexpr std::string_view kBadPicture = "That picture is not valid";

// A shortcut picture must be a PNG of at most 256 by 256 pixels: the start of a shortcut shows it
// as the window icon, and a huge declared size would take the memory of all its pixels.
// A picture without pixels (0 by 0) or cut short is no picture at all.
const std::string& checked_png(const std::string& png) {
  const auto size = png_size(png);
  if (!size || size->width == 0 || size->height == 0) throw Error(std::string(kBadPicture));
  if (!is_icon_sized_png(png)) {
    throw Error("Shortcut pictures must be at most " + std::to_string(kMaxIconSide) + " by " +
                std::to_string(kMaxIconSide) + " pixels");
  }
  if (!is_whole_png(png)) throw Error(std::string(kBadPicture));
  return png;
}

// An icon file of the shortcuts folder read back: never through a link, at most the size of an
// icon the program writes, and holding a picture that create_shortcut would take.
constexpr std::uint64_t kIconFileCap = 8u << 20;
std::string read_icon_file(const fs::path& file) {
  std::string ico = read_file_bounded(file, kIconFileCap, Links::never);
  const auto pictures = ico_pictures(ico);
  if (pictures.size() != 1) throw Error(std::string(kBadPicture));
  (void)checked_png(std::string(pictures.front().data));
  return ico;
}

std::string decode_png(std::string_view base64) { return checked_png(base64_decode(base64)); }

// Whether two folder paths name one folder: the same text, or the same folder on disk (a
// system that ignores letter case, another spelling of one place).
bool same_folder(const fs::path& a, const fs::path& b) {
  if (a.lexically_normal() == b.lexically_normal()) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

bool is_made_link(std::string_view line, const std::vector<fs::path>& folders) {
  const fs::path p = utf8_path(line);
  if (!p.is_absolute() || !p.has_filename()) return false;
  // A link of the kind the job makes: the system's link ending ("Name.lnk", "Name.desktop").
  const std::string name = path_to_string(p.filename());
  const std::string_view ext = platform::link_extension();
  if (name.size() <= ext.size() || !name.ends_with(ext)) return false;
  // Right in a folder the job makes links in.
  if (std::none_of(folders.begin(), folders.end(),
                   [&](const fs::path& f) { return same_folder(p.parent_path(), f); })) {
    return false;
  }
  // A file that is there, itself: never a symbolic link to some other file.
  const auto info = platform::entry_info(p);
  return info && info->is_file;
}

std::string sanitize_shortcut_name(std::string_view name) {
  const std::string kept =
      filter_chars(name, [](char32_t c) { return c == U' ' || c == U'-' || c == U'_' || letter_or_digit(c); });
  std::string out = trim_unicode_space(kept);
  return out.empty() ? "Quillmora instance" : out;
}

std::string sanitize_link_name(std::string_view name) {
  constexpr std::u32string_view kRefused = U"<>:\"/\\|?*";
  std::string out = trim_unicode_space(filter_chars(name, [&](char32_t c) {
    if (c < 32 || (c >= 127 && c <= 159)) return false;
    return kRefused.find(c) == std::u32string_view::npos;
  }));
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

std::vector<std::string> create_instance_shortcut(const ShortcutRequest& r) {
  check_instance_id(r.instance_id);
  const std::string join = r.join.value_or("");
  const std::string account = r.account.value_or("");
  if (!join.empty() && !valid_server_address(join)) throw Error("Invalid server address");
  if (!account.empty() && !valid_account(account)) throw Error("Invalid account");
  const std::string name = sanitize_shortcut_name(r.name);
  for (const auto& root : platform::shortcut_roots()) {
    const bool used = (root.label == "Desktop" && r.desktop) || (root.label == "Start menu" && r.start_menu);
    if (used && is_program_entry(root.folder / utf8_path(name + std::string(platform::link_extension())))) {
      throw Error(std::string(kReservedName));
    }
  }
  const std::string exe = path_to_string(self_path());
  const fs::path folder = shortcuts_folder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  throw_if(ec);
  const std::string ico = png_to_ico(decode_png(r.icon_png_base64));
  const fs::path icon = folder / utf8_path(r.instance_id + "-" + icon_hash(ico) + ".ico");
  write_file_replacing(icon, ico, writer_part_suffix());

  // The places asked, each with the link the job makes there and how that link was before this
  // run: only a link this run made (new, or written anew) counts, never one an earlier run left.
  struct Place {
    std::string label;
    std::optional<fs::path> folder;
    fs::path link;
    std::string made;
  };
  std::vector<Place> places;
  const fs::path link_name = utf8_path(name + std::string(platform::link_extension()));
  if (r.desktop) places.push_back({"Desktop", platform::desktop_folder(), {}, {}});
  if (r.start_menu) places.push_back({"Start menu", platform::start_menu_folder(), {}, {}});
  std::vector<fs::path> links;
  for (auto& p : places) {
    if (p.folder) p.link = *p.folder / link_name;
    links.push_back(p.link);
  }
  const auto before = file_versions(links);

  const ScriptResult res = run_shell_script("make-shortcut.ps1", folder,
                                            {{"QM_DESKTOP", r.desktop ? "1" : "0"},
                                             {"QM_START", r.start_menu ? "1" : "0"},
                                             {"QM_NAME", name},
                                             {"QM_EXE", exe},
                                             {"QM_ID", r.instance_id},
                                             {"QM_JOIN", join},
                                             {"QM_ACC", account},
                                             {"QM_ICO", path_to_string(icon)}});
  // The job prints each link as it is made. A line counts as made only when it names the link of
  // a place asked, that link is there and this run made it: a refusal printed on the output,
  // nothing printed, or a link an earlier run left made nothing.
  std::string said;
  for (std::string& line : collect_output_lines(res.output)) {
    const auto place = std::find_if(places.begin(), places.end(), [&](const Place& p) {
      return p.folder && is_made_link(line, {*p.folder}) &&
             platform::same_file_name(utf8_path(line).filename(), link_name);
    });
    if (place == places.end()) {
      said += (said.empty() ? "" : "\n") + line;
    } else if (place->made.empty() &&
               made_since(utf8_path(line), before[static_cast<std::size_t>(place - places.begin())])) {
      place->made = std::move(line);
    }
  }
  std::vector<std::string> made, missing;
  for (const auto& p : places) {
    if (!p.made.empty()) {
      made.push_back(p.made);
    } else {
      missing.push_back(p.folder ? path_to_string(p.link) : p.label);
    }
  }
  if (res.status == 0 && missing.empty()) return made;
  // A failure that made one place's link says which it made and which it did not, so that a
  // second try is not taken for the first; the rest of the output is the failure's text when the
  // error stream is empty. A job that ended well having said nothing says what it left unmade.
  const bool silent = said.empty() && trim_unicode_space(utf8_lossy(res.error_output)).empty();
  std::string why;
  if (res.status == 0 && silent) {
    why = made.empty() ? "the script made no shortcut" : "the script made only some of the shortcuts";
  } else {
    why = error_text_of({res.status, said, res.error_output});
  }
  std::string list;
  const auto joined = [](const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
  };
  if (!made.empty()) {
    list = " (already made: " + joined(made) + (missing.empty() ? "" : "; not made: " + joined(missing)) + ")";
  }
  // The whole text stays within the cut: the reason gives way to the list, which keeps at least
  // half of it.
  const std::size_t list_chars = char_count(list);
  const std::size_t room = list_chars < kErrorTextChars / 2 ? kErrorTextChars - list_chars : kErrorTextChars / 2;
  throw Error("Could not create the shortcut: " + cut_error_text(cut_error_text(why, room) + list));
}

bool reissue_shortcut_icon(std::string_view instance_id) {
  check_instance_id(instance_id);
  const auto current = find_instance_icons(shortcuts_folder(), instance_id);
  if (!current) return false;
  const std::string bytes = read_icon_file(*current);
  (void)update_shortcut_icons(instance_id, bytes);
  return true;
}

bool refresh_shortcut_icon(std::string_view instance_id, std::string_view icon_png_base64) {
  check_instance_id(instance_id);
  if (!find_instance_icons(shortcuts_folder(), instance_id)) return false;
  (void)update_shortcut_icons(instance_id, png_to_ico(decode_png(icon_png_base64)));
  return true;
}

Json list_launcher_shortcuts() {
  const fs::path data = data_dir();
  std::error_code ec;
  fs::create_directories(data, ec);
  throw_if(ec);
  const ScriptResult r = run_shell_script("shortcuts-list.ps1", data, {});
  // A listing that failed (an interpreter that refuses to run scripts) is no empty list.
  if (r.status != 0) throw Error("Could not list the shortcuts: " + error_text_of(r));
  std::string text = trim_unicode_space(utf8_lossy(r.output));
  std::string_view rest = text;
  while (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  try {
    Json list = parse_json(rest);
    if (list.is_array()) return list;
  } catch (const Error&) {
  }
  return Json::array();
}

std::string run_shortcut_action(std::string_view path, std::string_view action, std::string_view arg) {
  const Json list = list_launcher_shortcuts();
  const Json* found = nullptr;
  for (const auto& e : list) {
    if (e.is_object() && e.contains("path") && e["path"].is_string() &&
        e["path"].get_ref<const std::string&>() == path) {
      found = &e;
      break;
    }
  }
  if (found == nullptr) throw Error(std::string(kNotFound));
  const fs::path link = utf8_path(path);

  if (action == "delete") {
    throw_if(platform::remove_file(link));
    return "deleted";
  }
  if (action == "reveal") {
    if (!platform::explorer({"/select," + std::string(path)})) {
      throw Error(error_text(std::make_error_code(std::errc::no_such_file_or_directory)));
    }
    return "ok";
  }
  if (action == "rename") {
    // A name starting with a full stop would hide the file.
    const std::string name = sanitize_link_name(arg);
    if (name.empty() || name.starts_with('.') || char_count(name) > 80) throw Error(std::string(kBadName));
    const fs::path target = link.parent_path() / utf8_path(name + std::string(platform::link_extension()));
    if (target == link) return std::string(path);
    if (is_program_entry(target)) throw Error(std::string(kReservedName));
    const std::error_code ec = platform::rename_no_replace(link, target);
    if (ec == std::errc::file_exists) throw Error("A shortcut with that name already exists there");
    throw_if(ec);
    try {
      relabel_link(target, name);
    } catch (const Error&) {
      (void)platform::rename_no_replace(target, link);
      throw;
    }
    return path_to_string(target);
  }
  if (action == "account") {
    const std::string account(trim_unicode_space(arg));
    if (!valid_account(account)) throw Error("Invalid account");
    const ScriptResult r = run_shell_script("shortcut-setacc.ps1", shortcuts_folder(),
                                            {{"QM_LNK", std::string(path)}, {"QM_ACC", account}});
    if (r.status != 0) throw Error("Could not change the shortcut: " + error_text_of(r));
    return "ok";
  }
  if (action == "icon") {
    std::string png;
    try {
      png = base64_decode(trim_unicode_space(arg));
    } catch (const Error&) {
      throw Error(std::string(kBadPicture));
    }
    (void)checked_png(png);
    const fs::path folder = shortcuts_folder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    throw_if(ec);
    const std::string ico = png_to_ico(png);
    const fs::path icon = folder / ("shortcut-" + icon_hash(ico) + ".ico");
    write_file_replacing(icon, ico, writer_part_suffix());
    const ScriptResult r = run_shell_script("shortcut-seticon.ps1", folder,
                                            {{"QM_LNK", std::string(path)}, {"QM_ICO", path_to_string(icon)}});
    if (r.status != 0) throw Error("Could not change the shortcut: " + error_text_of(r));
    platform::refresh_icon_cache();
    return "ok";
  }
  throw Error("unknown action");
}

std::size_t set_taskbar_mode(bool separate) {
  const fs::path data = data_dir();
  const fs::path file = data / "taskbar-mode.txt";
  // The links are listed first: a listing that fails leaves the mode file untouched.
  const Json list = list_launcher_shortcuts();
  std::vector<std::string> paths;
  for (const auto& e : list) {
    if (e.is_object() && e.contains("path") && e["path"].is_string()) paths.push_back(e["path"].get<std::string>());
  }
  // The mode is written before the links are stamped (the scripts read it); a run that fails puts
  // the earlier file back, so the file and the reply agree.
  const auto before = read_file(file, Links::never);
  write_file_replacing(file, separate ? "separate" : "together", writer_part_suffix());
  const auto put_back = [&] {
    try {
      if (before) {
        write_file_replacing(file, *before, writer_part_suffix());
      } else {
        (void)platform::remove_file(file);
      }
    } catch (const Error&) {
    }
  };
  try {
    if (paths.empty()) return 0;
    std::string joined;
    for (const auto& p : paths) joined += (joined.empty() ? "" : "\n") + p;
    // A link deleted since it was listed is skipped by the job and still counted.
    const ScriptResult r = run_shell_script("shortcut-aumid.ps1", data / "shortcuts", {{"QM_LIST", joined}});
    if (r.status != 0) throw Error("Could not change the shortcuts: " + error_text_of(r));
    return paths.size();
  } catch (const Error&) {
    put_back();
    throw;
  }
}

}  // namespace qm
