/*
 * Builds one JSON array of game instances by walking the known folders of other launchers. Each
 * reader takes an instances folder, pulls name, game version and loader from that launcher's own
 * files, and passes them to make_launcher_entry, which adds the counts from the game folder. The
 * reader then sets its extra members and appends the entry to the shared array. Missing folders
 * and unreadable metadata shrink the result or fall back to defaults instead of stopping the scan.
 * The order of calls in scan_other_launchers is the order of the entries.
 */
#include "transfer/launcher_scan.hpp"

#include <charconv>
#include <map>
#include <optional>

#include "core/data_dir.hpp"
#include "core/files.hpp"
#include "core/utf8_text.hpp"
#include "platform/environment_folders.hpp"
#include "platform/platform.hpp"
#include "transfer/import_copy.hpp"
#include "transfer/launcher_files.hpp"
#include "transfer/modrinth_app.hpp"
#include "transfer/official_profiles.hpp"

namespace qm {

Json make_launcher_entry(std::string_view launcher, std::string_view name, const fs::path& game_dir,
                         std::string_view mc, std::string_view loader) {
  // A link counts only when the import would copy it (it leads inside a launcher's folder), so
  // the card promises no mod or world that the copy then leaves out. The roots are read only
  // when a link is met.
  std::optional<LauncherRoots> roots;
  // The flag goes through to allowed_source: true for mods and resource packs, false for saves.
  // The callbacks made here share one roots value by reference, so it is loaded at most once per
  // entry, and none of them may outlive this call.
  const auto copied = [&roots](bool want_file) {
    return [&roots, want_file](const fs::path& link) {
      if (!roots) roots = LauncherRoots::load();
      return allowed_source(link, *roots, want_file).has_value();
    };
  };
  return {{"launcher", launcher},
          {"name", name},
          {"path", path_to_string(game_dir)},
          {"mc", mc},
          {"loader", loader},
          {"mods", count_jars(game_dir / "mods", copied(true))},
          {"saves", count_entries(game_dir / "saves", true, copied(false))},
          {"resourcepacks", count_entries(game_dir / "resourcepacks", false, copied(true))},
          {"options", is_file(game_dir / "options.txt")}};
}

// Matches by prefix after lowercasing, so a version behind the name does no harm: "forge-47.2.0"
// gives "Forge" and "NeoForge-21" gives "NeoForge". Empty or unknown text gives "Vanilla".
std::string normalize_loader_name(std::string_view text) {
  const std::string lower = unicode_lower(text);
  std::size_t chars = 0;
  for (const char c : lower) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so leaving them out counts characters
    // and not bytes.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++chars;
  }
  if (chars >= 8 && lower.starts_with("neoforge")) return "NeoForge";
  if (chars < 5) return "Vanilla";
  if (lower.starts_with("forge")) return "Forge";
  if (lower.starts_with("fabric")) return "Fabric";
  if (lower.starts_with("quilt")) return "Quilt";
  return "Vanilla";
}

namespace {

// The first line of an instance.cfg that begins with each key, value trimmed.
class ConfigLines {
 public:
  // Splits the text into views without copying, so the text behind it must outlive this object.
  // Both line endings work: "a=1\r\nb=2" gives "a=1" and "b=2".
  explicit ConfigLines(std::string_view text) {
    while (!text.empty()) {
      const auto nl = text.find('\n');
      std::string_view line = text.substr(0, nl);
      // The last line may have no newline; without this case npos + 1 would wrap to 0 and the loop
      // would never end.
      text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
      if (line.ends_with('\r')) line.remove_suffix(1);
      lines_.push_back(line);
    }
  }
  // Callers include the "=" in the key, since this is a bare prefix test: "name" alone would also
  // match "nameExtra=1". Nothing before the key is trimmed, so an indented line does not match.
  [[nodiscard]] std::optional<std::string> value(std::string_view key) const {
    for (const auto line : lines_) {
      if (line.starts_with(key)) return unquote(trim_unicode_space(line.substr(key.size())));
    }
    return std::nullopt;
  }

  // Prism and its kin write a value holding a comma, a semicolon or blanks at its ends in double
  // quotes, with backslash escapes inside; a value without a closing quote is kept as written.
  static std::string unquote(const std::string& v) {
    if (!v.starts_with('"')) return v;
    std::string out;
    for (std::size_t i = 1; i < v.size(); ++i) {
      const char c = v[i];
      // Text behind the closing quote is dropped. An escaped quote never gets here, because the
      // backslash branch below consumes it: "a\"b" in quotes gives a"b.
      if (c == '"') return out;
      // A backslash in the last position has nothing to escape. The loop then ends without a
      // closing quote, and the raw value is returned.
      if (c != '\\' || i + 1 == v.size()) {
        out += c;
        continue;
      }
      switch (const char e = v[++i]) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        default:
          out += e;
      }
    }
    return v;
  }

 private:
  std::vector<std::string_view> lines_;
};

// An unsigned decimal number with an optional leading "+"; nullopt for anything else.
std::optional<std::uint64_t> unsigned_number(std::string_view s) {
  // from_chars accepts no plus sign, so one is removed here; a second one still makes the number
  // fail.
  if (s.starts_with('+')) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be consumed, so "4096 MB" is refused, as are a minus sign and a value
  // beyond 64 bits.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// A member that is a non-negative whole JSON number (no fraction, no exponent).
std::optional<std::uint64_t> whole_member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_number_unsigned()) return std::nullopt;
  return it->get<std::uint64_t>();
}

std::optional<std::string> string_member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return std::nullopt;
  const auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Returns a reference into `obj`, which must stay alive while it is used. A missing member gives a
// static null value, so lookups can be chained without checks in between. Despite the name, the
// member may be of another type; read_mmc_pack fetches an array this way.
const Json& object_member(const Json& obj, std::string_view key) {
  static const Json kNone;
  if (!obj.is_object()) return kNone;
  const auto it = obj.find(key);
  return it == obj.end() ? kNone : *it;
}

void read_mmc_pack(const fs::path& file, std::string& mc, std::string& loader) {
  // Both results are set before the file is read, so each early return leaves an empty version and
  // "Vanilla".
  mc.clear();
  loader = "Vanilla";
  const auto doc = read_json_file(file);
  if (!doc) return;
  const Json& components = object_member(*doc, "components");
  if (!components.is_array()) return;
  static const std::map<std::string, std::string, std::less<>> kLoaders = {{"net.neoforged", "NeoForge"},
                                                                           {"net.minecraftforge", "Forge"},
                                                                           {"org.quiltmc.quilt-loader", "Quilt"},
                                                                           {"net.fabricmc.fabric-loader", "Fabric"}};
  for (const auto& c : components) {
    const auto uid = string_member(c, "uid");
    if (!uid) continue;
    if (*uid == "net.minecraft") {
      mc = string_member(c, "version").value_or("");
    } else if (const auto it = kLoaders.find(*uid); it != kLoaders.end()) {
      // The loop keeps going after a match, so with several known loaders the last one listed
      // wins.
      loader = it->second;
    }
  }
}

}  // namespace

void read_multimc_root(const fs::path& instances, std::string_view launcher, Json& out) {
  for (const auto& x : list_folder(instances)) {
    if (!is_file(x / "instance.cfg")) continue;
    // An unreadable or non-UTF-8 config becomes empty text. The instance is still listed, with its
    // folder name and zero or empty settings.
    std::string text = read_file(x / "instance.cfg", Links::follow).value_or("");
    if (!is_utf8(text)) text.clear();
    std::string_view body = text;
    while (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
    const ConfigLines cfg(body);

    std::string name = cfg.value("name=").value_or("");
    if (name.empty()) name = folder_name(x);
    // "minecraft" is preferred over ".minecraft"; an instance with neither has no game folder to
    // count or import and is skipped.
    fs::path game = x / "minecraft";
    if (!leads_to_folder(game)) {
      game = x / ".minecraft";
      if (!leads_to_folder(game)) continue;
    }
    std::string mc;
    std::string loader;
    read_mmc_pack(x / "mmc-pack.json", mc, loader);
    const auto mem = unsigned_number(cfg.value("MaxMemAlloc=").value_or(""));
    // The stored arguments are used only when the override is exactly "true". A missing key
    // compares unequal, so it gives an empty string like "false" does.
    const std::string java_args = cfg.value("OverrideJavaArgs=") == "true" ? cfg.value("JvmArgs=").value_or("") : "";
    const auto played = unsigned_number(cfg.value("totalTimePlayed=").value_or(""));

    Json entry = make_launcher_entry(launcher, name, game, mc, loader);
    // The config holds megabytes and the entry whole gigabytes: 4096 gives 4 and 6656 gives 7.
    // Zero stands for a missing or malformed number, and also results from anything below 512.
    entry["ram"] = mem ? mb_to_gb(*mem) : 0;
    entry["javaArgs"] = java_args;
    entry["playedSecs"] = played.value_or(0);
    out.push_back(std::move(entry));
  }
}

void read_curseforge_root(const fs::path& instances, Json& out) {
  for (const auto& x : list_folder(instances)) {
    // The JSON file is what marks a sub-folder as an instance; without a readable one it is
    // skipped. The instance folder itself serves as the game folder.
    const auto doc = read_json_file(x / "minecraftinstance.json");
    if (!doc) continue;
    const Json& base = object_member(*doc, "baseModLoader");
    const std::string name = string_member(*doc, "name").value_or(folder_name(x));
    // The instance's own version comes first and the loader's record is the fallback. The fallback
    // applies when the member is missing or not a string, not when it is empty.
    std::string mc = string_member(*doc, "gameVersion").value_or(string_member(base, "minecraftVersion").value_or(""));
    const auto loader_name = string_member(base, "name");
    const std::string loader = loader_name ? normalize_loader_name(*loader_name) : "Vanilla";
    const auto mem = whole_member(*doc, "allocatedMemory");

    Json entry = make_launcher_entry("CurseForge", name, x, mc, loader);
    entry["ram"] = mem ? mb_to_gb(*mem) : 0;
    entry["javaArgs"] = string_member(*doc, "javaArgsOverride").value_or("");
    out.push_back(std::move(entry));
  }
}

void read_atlauncher(const fs::path& instances, Json& out) {
  for (const auto& x : list_folder(instances)) {
    const auto doc = read_json_file(x / "instance.json");
    if (!doc) continue;
    const Json& launcher = object_member(*doc, "launcher");
    const std::string name = string_member(launcher, "name").value_or(folder_name(x));
    std::string mc = string_member(*doc, "id").value_or("");
    // Only an id starting with a digit is kept as the game version: "1.20.1" stays, "My Pack"
    // becomes empty. The empty test must come first, because front() on an empty string is
    // undefined.
    if (mc.empty() || mc.front() < '0' || mc.front() > '9') mc.clear();
    // A missing "launcher" or "loaderVersion" passes through as null and ends as no type, hence
    // "Vanilla".
    const auto type = string_member(object_member(launcher, "loaderVersion"), "type");
    const std::string loader = type ? normalize_loader_name(*type) : "Vanilla";
    const auto mem = whole_member(launcher, "maximumMemory");

    Json entry = make_launcher_entry("ATLauncher", name, x, mc, loader);
    entry["ram"] = mem ? mb_to_gb(*mem) : 0;
    out.push_back(std::move(entry));
  }
}

void read_gdlauncher(const fs::path& instances, Json& out) {
  for (const auto& x : list_folder(instances)) {
    // The entry is named after the outer folder, otherwise every instance with this sub-folder
    // would be called "instance". No metadata is read here, so version and loader stay empty.
    const fs::path game = leads_to_folder(x / "instance") ? x / "instance" : x;
    out.push_back(make_launcher_entry("GDLauncher", folder_name(x), game, "", ""));
  }
}

Json scan_other_launchers() {
  Json out = Json::array();
  // Each root only where its variable is set: an unset one drops its roots.
  const auto roaming = platform::app_data_variable();
  const auto profile = platform::user_profile_variable();
  if (roaming) {
    read_multimc_root(*roaming / "PrismLauncher" / "instances", "Prism Launcher", out);
    read_multimc_root(*roaming / "PolyMC" / "instances", "PolyMC", out);
    read_multimc_root(*roaming / "MultiMC" / "instances", "MultiMC", out);
  }
  // This root depends on neither variable, so it is scanned even when both are unset. It sits
  // between the other MultiMC roots to keep that launcher's entries together.
  read_multimc_root(platform::system_drive_root() / "MultiMC" / "instances", "MultiMC", out);
  if (profile) {
    read_multimc_root(*profile / "MultiMC" / "instances", "MultiMC", out);
    // The Documents folder may have been moved into OneDrive, so both places are tried; a root
    // that does not exist adds nothing.
    for (const fs::path& base : {*profile, *profile / "Documents", *profile / "OneDrive" / "Documents"}) {
      read_curseforge_root(base / "curseforge" / "minecraft" / "Instances", out);
    }
  }
  // Everything below needs the roaming folder, and the official and Lunar readers are skipped as
  // well when the user profile is unset.
  if (!roaming) return out;
  read_atlauncher(*roaming / "ATLauncher" / "instances", out);
  for (auto& entry : read_modrinth_app(*roaming / "ModrinthApp")) out.push_back(std::move(entry));
  read_gdlauncher(*roaming / "gdlauncher_carbon" / "data" / "instances", out);
  if (!profile) return out;
  Json official = read_official_profiles(*roaming / ".minecraft");
  const bool listed = !official.empty();
  for (auto& entry : official) out.push_back(std::move(entry));
  // Lunar Client is given the same .minecraft folder, so it is asked only when the official
  // profiles yielded no entry for it.
  if (!listed) {
    if (auto lunar = read_lunar_client(*roaming / ".minecraft", *profile)) out.push_back(std::move(*lunar));
  }
  return out;
}

}  // namespace qm
