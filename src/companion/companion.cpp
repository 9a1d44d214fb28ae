#include "companion/companion.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "core/data_dir.hpp"
#include "core/embedded.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/instance_paths.hpp"
#include "core/utf8_text.hpp"
#include "core/zip.hpp"
#include "instances/options.hpp"
#include "platform/platform.hpp"

QM_EMBEDDED_SET(qm_companion_jars);

namespace qm {

namespace {

constexpr std::string_view kDisabled = ".disabled";
// Client files are small JSON texts; a bigger file is refused rather than sent to the page.
constexpr std::uint64_t kMaxClientReadBytes = 16ull << 20;

constexpr std::array<std::string_view, 4> kReadable = {"quillmoramaster.json", "quillmoramaster-legacy.json",
                                                       "quillmoramaster-catalog.json",
                                                       "quillmoramaster-legacy-catalog.json"};
constexpr std::array<std::string_view, 2> kWritable = {"quillmoramaster.json", "quillmoramaster-legacy.json"};

fs::path name_path(std::string_view name) { return utf8_path(name); }

std::string not_a_file_text(std::string_view name) { return special_file_text(name); }

// The instance's folder `folder` ("mods", "config"), made when missing. A link there is refused by
// name; a folder that cannot be made is named as the player knows it ("config: Not a directory"),
// never by the data folder's path.
fs::path made_folder(const fs::path& instance, std::string_view folder) {
  try {
    return make_instance_folder(instance, folder);
  } catch (const Error& e) {
    if (e.text() == linked_folder_text(folder) || e.text() == not_a_folder_text(folder)) throw;
    throw Error(std::string(folder) + ": " + e.text());
  }
}

// The instance's "mods" folder, created with its parents; a link there is refused by name, and a
// folder that cannot be made is named ("mods: ..."). A refused id is the name check's own text.
fs::path mods_folder(std::string_view instance_id) { return made_folder(instance_dir(instance_id), "mods"); }

// The "mods" folder for a client install, made when missing; nullopt when the player put a link
// (a folder shared between instances) or a file in its place. The link rule refuses to write
// through it, and that never stops the game: the install is skipped and the skip named.
std::optional<fs::path> client_mods_folder(std::string_view instance_id, std::vector<std::string>& skipped) {
  try {
    return mods_folder(instance_id);
  } catch (const Error& e) {
    if (e.text() != linked_folder_text("mods") && e.text() != not_a_folder_text("mods")) throw;
    skipped.push_back(client_skipped_text(e.text()));
    return std::nullopt;
  }
}

// Whether "<jar>.disabled" exists in the folder, as a file, a folder or a link.
bool switched_off(const fs::path& mods, std::string_view jar) {
  std::string name(jar);
  name += kDisabled;
  return platform::entry_info(mods / name_path(name)).has_value();
}

// Why a client jar cannot go in where the player put something of their own under its name: a
// link (also one to nothing), a folder, a pipe or device. The link rule never writes through one,
// and nothing of the player's is replaced: the install is skipped, named. nullopt: a file or nothing.
std::optional<std::string> jar_in_the_way(const fs::path& mods, std::string_view jar) {
  const auto info = platform::entry_info(mods / name_path(jar));
  if (!info || info->is_file) return std::nullopt;
  const std::string shown = "mods/" + std::string(jar);
  if (info->is_link) return linked_entry_text(shown);
  if (info->is_dir) return folder_not_file_text(shown);
  return special_file_text(shown);
}

void write_jar(const fs::path& mods, std::string_view jar, std::string_view build_file) {
  const std::string_view bytes = companion_jar(build_file);
  const fs::path file = instance_entry(mods, "", jar);
  try {
    write_file_replacing(file, bytes);
  } catch (const Error& e) {
    rethrow_in_instance(e, file, "mods/" + std::string(jar));
  }
}

// The instance's "config" folder to read the client's files from: one the player linked is where
// that folder lives, and is read there (a client file that is itself a link is still refused).
fs::path config_folder(std::string_view instance_id) { return instance_folder_of(instance_id, "config", Access::read); }

// "config/quillmoramaster-theme.json", as the player knows it.
std::string theme_shown() { return "config/" + std::string(kThemeFile); }

// Whether the theme text goes to the config folder: shorter than 400 bytes, its first non-blank
// character "{". Any other text leaves the theme file alone.
bool theme_wanted(const std::optional<std::string>& theme) {
  if (!theme || theme->size() >= kMaxThemeBytes) return false;
  const std::size_t first = theme->find_first_not_of(" \t\r\n\f\v");
  return first != std::string::npos && (*theme)[first] == '{';
}

// The theme hand-over and the options.txt clean-up never fail an install: a step that cannot be
// done is skipped, and the skip is named so the player learns why the client keeps its default
// look. What the theme never goes through: a link on the way (the client would read the theme from
// another place), a plain file in the config folder's place, a pipe or device in the theme file's
// place.
void write_theme(std::string_view instance_id, const std::optional<std::string>& theme,
                 std::vector<std::string>& skipped) {
  if (!theme_wanted(theme)) return;
  try {
    const fs::path dir = instance_dir(instance_id);
    const auto folder = platform::entry_info(instance_folder(dir, "config"));
    if (folder && !folder->is_dir) throw Error(not_a_folder_text("config"));
    const fs::path config = made_folder(dir, "config");
    const fs::path file = config / name_path(kThemeFile);
    const auto info = platform::entry_info(file);
    if (info && info->is_link) throw Error(linked_entry_text(theme_shown()));
    if (info && !info->is_dir && !info->is_file) throw Error(not_a_file_text(theme_shown()));
    try {
      write_file_replacing(file, *theme);
    } catch (const Error& e) {
      rethrow_in_instance(e, file, theme_shown());
    }
  } catch (const Error& e) {
    skipped.push_back(theme_skipped_text(e.text()));
  }
}

// Drops the lines an unknown key binding left in options.txt (they break the game's options
// screen), keeping the previous file as its ".quillmora-old" copy. A file that cannot be read or
// rewritten stays as it was; a special file in its place is named, and so is a link the player
// made when it needs the rewrite (it is read through, never written through).
void clean_options(std::string_view instance_id, std::vector<std::string>& skipped) {
  try {
    const fs::path file = instance_entry_of(instance_id, "", "options.txt", Access::read);
    const auto info = platform::entry_info(file);
    const bool link = info && info->is_link;
    if (info && !link && !info->is_dir && !info->is_file) throw Error(not_a_file_text("options.txt"));
    const std::optional<std::string> text =
        read_file_bounded_opt(file, kMaxOptionsBytes, link ? Links::follow : Links::never);
    if (!text || text->find("key.keyboard.-1") == std::string::npos) return;
    if (link) throw Error(linked_entry_text("options.txt"));
    // A copy that cannot be made leaves the options untouched.
    keep_old_copy(file);
    try {
      write_file_replacing(file, drop_unknown_key_lines(*text));
    } catch (const Error& e) {
      rethrow_in_instance(e, file, "options.txt");
    }
  } catch (const Error& e) {
    skipped.push_back("options.txt was left as it was: " + e.text());
  }
}

// Each companion jar and the builds it can hold.
struct CompanionJar {
  std::string_view file;
  std::array<std::string_view, 4> builds;  // empty names pad the list
};
constexpr std::array<CompanionJar, 3> kCompanionJars = {{
    {kBadgeJar, {"old", "mid", "new9", "new"}},
    {kLegacyJar, {"121", "1216", "1219", ""}},
    {kMasterJar, {"master", "", "", ""}},
}};

// The build named in a jar's manifest ("Quillmora-Build: mid"); nullopt when the file is no jar of
// ours or cannot be read.
std::optional<std::string> jar_build(const fs::path& jar) {
  try {
    const ZipReader z(jar);
    const auto index = z.find("META-INF/MANIFEST.MF");
    if (!index) return std::nullopt;
    const std::string manifest = z.read(*index, 64 * 1024);
    constexpr std::string_view kKey = "Quillmora-Build:";
    std::size_t start = 0;
    while (start < manifest.size()) {
      std::size_t end = manifest.find('\n', start);
      if (end == std::string::npos) end = manifest.size();
      std::string_view line(manifest.data() + start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.starts_with(kKey)) {
        line.remove_prefix(kKey.size());
        while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        return std::string(line);
      }
      start = end + 1;
    }
  } catch (const Error&) {
    // Not a jar this launcher wrote.
  }
  return std::nullopt;
}

template <std::size_t N>
bool one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (const std::string_view n : names)
    if (n == name) return true;
  return false;
}

}  // namespace

std::string client_skipped_text(std::string_view why) {
  return "The Quillmora client was not added (the game starts without it): " + std::string(why);
}

std::string theme_skipped_text(std::string_view why) {
  return "The client's theme was not written (the client keeps its default look): " + std::string(why);
}

std::string_view companion_jar(std::string_view build_file) {
  const EmbeddedFile* f = find_embedded(qm_embedded_qm_companion_jars(), build_file);
  if (!f) throw Error("The companion mod build " + std::string(build_file) + " is missing from this launcher");
  return f->data;
}

bool install_badge_mod(std::string_view instance_id, std::string_view variant) {
  std::string_view build;
  if (variant == "old")
    build = "badge-old.jar";
  else if (variant == "mid")
    build = "badge-mid.jar";
  else if (variant == "new9")
    build = "badge-new9.jar";
  else if (variant == "new")
    build = "badge-new.jar";
  else
    throw Error("unknown badge build");
  const fs::path mods = mods_folder(instance_id);
  if (switched_off(mods, kBadgeJar)) return false;
  write_jar(mods, kBadgeJar, build);
  return true;
}

CompanionInstall install_master_legacy(std::string_view instance_id, const std::optional<std::string>& variant,
                                       const std::optional<std::string>& theme) {
  CompanionInstall out;
  const std::optional<fs::path> folder = client_mods_folder(instance_id, out.skipped);
  if (!folder) return out;
  const fs::path& mods = *folder;
  if (switched_off(mods, kLegacyJar)) return out;
  if (auto why = jar_in_the_way(mods, kLegacyJar)) {
    out.skipped.push_back(client_skipped_text(*why));
    return out;
  }
  std::string_view build = "legacy-121.jar";
  if (variant && *variant == "1219")
    build = "legacy-1219.jar";
  else if (variant && *variant == "1216")
    build = "legacy-1216.jar";
  write_jar(mods, kLegacyJar, build);
  out.written = true;
  write_theme(instance_id, theme, out.skipped);
  return out;
}

CompanionInstall install_master_mod(std::string_view instance_id, const std::optional<std::string>& theme) {
  CompanionInstall out;
  const std::optional<fs::path> folder = client_mods_folder(instance_id, out.skipped);
  if (!folder) return out;
  const fs::path& mods = *folder;
  // A player who switched the client off in the Mods tab keeps it off.
  if (switched_off(mods, kMasterJar)) return out;
  if (auto why = jar_in_the_way(mods, kMasterJar)) {
    out.skipped.push_back(client_skipped_text(*why));
    return out;
  }
  write_jar(mods, kMasterJar, "master.jar");
  out.written = true;
  write_theme(instance_id, theme, out.skipped);
  clean_options(instance_id, out.skipped);
  return out;
}

PrunedCompanion prune_companion_mods(std::string_view instance_id, const std::vector<std::string>& fitting) {
  const fs::path dir = instance_dir(instance_id);
  // A "mods" folder that is a link is refused by name: what it leads to is neither judged nor
  // removed, and the reply never says that nothing was there.
  (void)instance_folder(dir, "mods");
  const auto fits = [&](std::string_view build) {
    return !build.empty() && std::find(fitting.begin(), fitting.end(), build) != fitting.end();
  };
  PrunedCompanion out;
  for (const CompanionJar& jar : kCompanionJars) {
    // Only the real file: a jar that is a link is neither judged nor removed, and is named.
    const fs::path file = dir / "mods" / name_path(jar.file);
    const auto info = platform::entry_info(file);
    if (info && info->is_link) {
      out.skipped.push_back(linked_entry_text("mods/" + std::string(jar.file)));
      continue;
    }
    if (!info || info->is_dir) continue;
    if (std::any_of(jar.builds.begin(), jar.builds.end(), fits)) {
      const std::optional<std::string> build = jar_build(file);
      if (!build) continue;
      if (fits(*build) && std::find(jar.builds.begin(), jar.builds.end(), *build) != jar.builds.end()) continue;
    }
    if (const std::error_code ec = platform::remove_file(file)) {
      throw Error("mods/" + std::string(jar.file) + ": " + error_text(ec));
    }
    out.removed.emplace_back(jar.file);
  }
  return out;
}

std::string drop_unknown_key_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool first = true;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    // A final line end ends the last line; it does not start an empty one.
    if (last && start == text.size() && start > 0) break;
    std::string_view line = text.substr(start, end - start);
    if (!last && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find("key.keyboard.-1") == std::string_view::npos) {
      if (!first) out += '\n';
      out += line;
      first = false;
    }
    if (last) break;
    start = end + 1;
  }
  return out;
}

std::optional<std::string> read_client_file(std::string_view instance_id, std::string_view name) {
  if (!one_of(kReadable, name)) throw Error("Not a Quillmora client file");
  const fs::path file = config_folder(instance_id) / name_path(name);
  const auto info = platform::entry_info(file);
  if (!info || info->is_dir) return std::nullopt;
  if (info->is_link) throw Error(linked_entry_text(name));
  // A pipe or device is there, so it is not an absent file: it is refused by name, never read.
  if (!info->is_file) throw Error(not_a_file_text(name));
  // Errors name the file, not the data folder's path.
  if (info->size > kMaxClientReadBytes) throw Error(std::string(name) + " is too big (over 16 MB)");
  std::string text = read_file_bounded(file, kMaxClientReadBytes, Links::never);
  if (!is_utf8(text)) throw Error(std::string(name) + " is not valid UTF-8 text");
  return text;
}

void write_client_file(std::string_view instance_id, std::string_view name, std::string_view text) {
  if (!one_of(kWritable, name)) throw Error("Not a Quillmora client settings file");
  if (text.size() > kMaxClientFileBytes) throw Error("The settings file is too big");
  const fs::path config = made_folder(instance_dir(instance_id), "config");
  // A file that is a link is refused by name: the text is never written through it.
  const fs::path file = instance_entry(config, "", name);
  // A pipe or device in its place is refused by name, not replaced.
  const auto info = platform::entry_info(file);
  if (info && !info->is_dir && !info->is_file) throw Error(not_a_file_text(name));
  if (info && info->is_file) {
    try {
      keep_old_copy(file);
    } catch (const Error&) {
      // The copy is a courtesy; the new text is still written through a temporary name.
    }
  }
  try {
    write_file_replacing(file, text);
  } catch (const Error& e) {
    rethrow_in_instance(e, file, "config/" + std::string(name));
  }
}

}  // namespace qm
