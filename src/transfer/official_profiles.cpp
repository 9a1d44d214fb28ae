/*
 * Turns the official launcher's profile file into launcher entries that an import can offer, and
 * adds one for Lunar Client when its folder exists. Profiles are ordered by last use and capped,
 * then each one gets its game folder, its loader and game version, and its memory setting. The
 * version comes from the profile's version id, helped by the files under "versions". Input that is
 * missing or malformed makes a profile drop out or a value fall back, so one bad profile does not
 * spoil the list.
 */
#include "transfer/official_profiles.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "transfer/import_source.hpp"
#include "transfer/launcher_files.hpp"
#include "transfer/launcher_scan.hpp"
#include "transfer/official_folder.hpp"

namespace qm {

namespace {

// Applied after sorting but before filtering, so profiles later skipped as unusable or duplicate
// still use up places.
constexpr std::size_t kProfileCap = 40;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The greatest release-style folder name (digits and dots, beginning with a digit) in
// `official`\versions; empty when there is none.
std::string greatest_version_folder(const fs::path& official) {
  std::string best;
  std::vector<std::uint32_t> best_numbers;
  for (const auto& dir : list_folder(official / "versions")) {
    const std::string name = folder_name(dir);
    if (name.empty() || !is_digit(name.front()) ||
        !std::all_of(name.begin(), name.end(), [](char c) { return is_digit(c) || c == '.'; })) {
      continue;
    }
    // Compared as numbers, 1.21 ({1, 21}) beats 1.9 ({1, 9}); as text, 1.9 would win.
    auto numbers = version_numbers(name);
    // Lexicographic order makes a list greater than its own beginning, as wanted.
    if (best.empty() || numbers > best_numbers) {
      best = name;
      best_numbers = std::move(numbers);
    }
  }
  return best;
}

// The game version a loader version builds on, from its version file, when the id is one plain
// name (it becomes two path components).
std::optional<std::string> inherits_from(const fs::path& official, const std::string& id) {
  // A refused id is not an error here: the caller then works the version out from the id's text.
  try {
    validate_name(id);
  } catch (const Error&) {
    return std::nullopt;
  }
  const auto doc = read_json_file(official / "versions" / utf8_path(id) / utf8_path(id + ".json"));
  if (!doc || !doc->is_object()) return std::nullopt;
  const auto it = doc->find("inheritsFrom");
  if (it == doc->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Picks the loader from the id alone, then the game version from the first source that gives one:
// the version file's "inheritsFrom", the loader's naming pattern, a leading dotted number, or the
// whole id.
void loader_and_version(const fs::path& official, const std::string& id, std::string& loader, std::string& mc) {
  if (id == "latest-release" || id == "latest-snapshot") {
    loader = "Vanilla";
    // Stays empty when no release-style folder exists.
    mc = greatest_version_folder(official);
    return;
  }
  const bool fabric = id.starts_with("fabric-loader-");
  const bool quilt = id.starts_with("quilt-loader-");
  if (fabric) {
    loader = "Fabric";
  } else if (quilt) {
    // Must be tested before "forge", which "neoforge" also contains.
    loader = "Quilt";
  } else if (id.find("neoforge") != std::string::npos) {
    loader = "NeoForge";
  } else if (id.find("forge") != std::string::npos) {
    loader = "Forge";
  } else {
    loader = "Vanilla";
  }
  if (auto base = inherits_from(official, id)) {
    mc = std::move(*base);
    return;
  }
  if (fabric || quilt) {
    // The game version follows the last hyphen: "fabric-loader-0.16.9-1.21.4" gives "1.21.4".
    mc = id.substr(id.rfind('-') + 1);
    return;
  }
  // "1.20.1-forge-47.2.0" gives "1.20.1".
  if (const auto forge = id.find("-forge"); forge != std::string::npos) {
    mc = id.substr(0, forge);
    return;
  }
  // "1.20.1-OptiFine" gives "1.20.1". A dot is required, so the snapshot "24w14a", whose leading
  // digits are just "24", keeps its whole id.
  std::size_t n = 0;
  while (n < id.size() && (is_digit(id[n]) || id[n] == '.')) ++n;
  std::string start = id.substr(0, n);
  if (!start.empty() && is_digit(start.front()) && start.find('.') != std::string::npos) {
    while (start.ends_with('.')) start.pop_back();
    mc = start;
    return;
  }
  mc = id;
}

// The pointer reaches into `obj`, so it holds only while that document lives unchanged; null means
// the key is absent or not a string.
const std::string* string_member(const Json& obj, const char* key) {
  const auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// What makes two profiles the same for the list; their names and memory settings don't count.
struct Listed {
  std::string mc;
  std::string loader;
  fs::path game_dir;
};

}  // namespace

std::vector<std::uint32_t> version_numbers(std::string_view text) {
  std::vector<std::uint32_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!is_digit(text[i])) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && is_digit(text[j])) ++j;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + j, v);
    // A run too large still adds a 0, so the numbers after it keep their positions:
    // "1.99999999999.2" gives {1, 0, 2}.
    out.push_back(ec == std::errc() ? v : 0);
    i = j;
  }
  return out;
}

// Splits the text at whitespace and lets the first "-Xmx" piece decide, even when it is unusable:
// "-Xmx512k -Xmx2G" gives 0, not 2.
std::uint64_t ram_from_xmx(std::string_view args) {
  std::size_t i = 0;
  while (i < args.size()) {
    while (i < args.size() && is_space(args[i])) ++i;
    std::size_t j = i;
    while (j < args.size() && !is_space(args[j])) ++j;
    const std::string_view piece = args.substr(i, j - i);
    i = j;
    if (!piece.starts_with("-Xmx")) continue;
    std::string_view rest = piece.substr(4);
    std::size_t digits = 0;
    while (digits < rest.size() && is_digit(rest[digits])) ++digits;
    std::uint64_t n = 0;
    if (digits > 0 && std::from_chars(rest.data(), rest.data() + digits, n).ec != std::errc()) n = 0;
    rest.remove_prefix(digits);
    // The unit must be all that remains after the digits, so "-Xmx4G" gives 4 but "-Xmx4GB" gives
    // 0.
    if (rest == "g" || rest == "G") return n;
    if (rest == "m" || rest == "M") return mb_to_gb(n);
    return 0;
  }
  return 0;
}

Json read_official_profiles(const fs::path& official) {
  Json out = Json::array();
  if (!leads_to_folder(official) || !has_sign_in_file(official)) return out;
  const auto doc = read_json_file(official / "launcher_profiles.json");
  if (!doc || !doc->is_object()) return out;
  const auto profiles_it = doc->find("profiles");
  if (profiles_it == doc->end() || !profiles_it->is_object()) return out;

  // Walked in the order of their keys as text, then stably by "lastUsed", newest first.
  std::vector<std::pair<std::string, const Json*>> profiles;
  // The pointers refer into `doc`, which must outlive this list.
  for (const auto& [key, value] : profiles_it->items()) profiles.emplace_back(key, &value);
  std::stable_sort(profiles.begin(), profiles.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // A profile without a "lastUsed" string yields empty text, which sorts after every dated one.
  const auto last_used = [](const Json& p) -> std::string {
    const std::string* s = p.is_object() ? string_member(p, "lastUsed") : nullptr;
    return s != nullptr ? *s : std::string();
  };
  // Compares the stamps as text, which matches time order only while they share one format. Equal
  // stamps keep the key order from the first sort.
  std::stable_sort(profiles.begin(), profiles.end(),
                   [&](const auto& a, const auto& b) { return last_used(*a.second) > last_used(*b.second); });
  if (profiles.size() > kProfileCap) profiles.resize(kProfileCap);

  std::vector<Listed> listed;
  for (const auto& [key, profile_ptr] : profiles) {
    const Json& profile = *profile_ptr;
    if (!profile.is_object()) continue;
    const std::string* id = string_member(profile, "lastVersionId");
    if (id == nullptr || id->empty()) continue;
    fs::path game_dir = official;
    // A folder that holds the home or the data folder is no game folder to copy, and a relative
    // one is read in the official folder and must stay inside it: one that cannot be placed there
    // is not the official folder either, so such a profile is left out.
    if (const std::string* dir = string_member(profile, "gameDir"); dir != nullptr) {
      auto p = profile_game_dir_path(*dir, official);
      // An empty "gameDir" means the official folder, so only a non-empty one that cannot be
      // placed drops the profile. A path that was placed but leads to no folder also falls back to
      // the official folder.
      if (!p && !dir->empty()) continue;
      if (p && leads_to_folder(*p)) {
        if (!resolved_root(*p)) continue;
        game_dir = std::move(*p);
      }
    }
    std::string loader;
    std::string mc;
    loader_and_version(official, *id, loader, mc);
    // The list runs newest first, so the most recently used of several equal profiles is the one
    // kept.
    const bool duplicate = std::any_of(listed.begin(), listed.end(), [&](const Listed& l) {
      return l.mc == mc && l.loader == loader && l.game_dir == game_dir;
    });
    if (duplicate) continue;
    listed.push_back({mc, loader, game_dir});

    const std::string* given_name = string_member(profile, "name");
    // An unnamed profile is called after its loader and version, such as "Fabric 1.21.4", or
    // "Minecraft 1.21.4" for Vanilla.
    const std::string name = given_name != nullptr && !given_name->empty()
                                 ? *given_name
                                 : (loader == "Vanilla" ? std::string("Minecraft") : loader) + " " + mc;
    const std::string* java_args = string_member(profile, "javaArgs");
    Json entry = make_launcher_entry("Minecraft Launcher", name, game_dir, mc, loader);
    entry["ram"] = ram_from_xmx(java_args != nullptr ? *java_args : "");
    entry["lastUsed"] = last_used(profile);
    entry["profileId"] = key;
    // The card names a folder chosen elsewhere on the computer, so the player sees what is copied.
    if (outside_home(game_dir)) entry["outsideHome"] = true;
    out.push_back(std::move(entry));
  }
  return out;
}

std::optional<Json> read_lunar_client(const fs::path& official, const fs::path& profile) {
  if (!leads_to_folder(official) || !leads_to_folder(profile / ".lunarclient")) return std::nullopt;
  // The entry points at the official folder, not at ".lunarclient", and leaves version and loader
  // empty because nothing here determines them.
  return make_launcher_entry("Lunar Client", "Lunar Client (worlds and settings from .minecraft)", official, "", "");
}

}  // namespace qm
