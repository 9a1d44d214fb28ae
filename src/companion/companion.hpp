#pragma once
// The companion mods that the launcher carries: writing their jars into an instance's "mods"
// folder, the theme hand-over, the clean-up of options.txt, and the in-game client's settings files.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The file names inside an instance folder.
inline constexpr std::string_view kBadgeJar = "quillmora-badge.jar";
inline constexpr std::string_view kLegacyJar = "quillmora-master-121.jar";
inline constexpr std::string_view kMasterJar = "quillmora-master.jar";
inline constexpr std::string_view kThemeFile = "quillmoramaster-theme.json";
inline constexpr std::size_t kMaxThemeBytes = 400;  // a theme this long or longer is not written
inline constexpr std::size_t kMaxClientFileBytes = 2'000'000;

// The embedded jar of a build ("badge-old.jar", ...); throws when the build was not embedded.
[[nodiscard]] std::string_view companion_jar(std::string_view build_file);

// Writes the badge build `variant` ("old", "mid", "new9", "new"); false when the player switched
// the mod off in this instance (its ".disabled" file exists).
[[nodiscard]] bool install_badge_mod(std::string_view instance_id, std::string_view variant);

// What an install of a client did: whether the jar was written (not when the player switched the
// mod off), and the steps that were skipped, each named. The theme and options.txt steps never fail
// an install: the jar is written and the game can start whatever they meet. Nor does a "mods"
// folder that the player made a link (or a file): nothing is written, and the skip is named.
struct CompanionInstall {
  bool written = false;
  std::vector<std::string> skipped;
};

// "The Quillmora client was not added (the game starts without it): <why>"
[[nodiscard]] std::string client_skipped_text(std::string_view why);

// "The client's theme was not written (the client keeps its default look): <why>"
[[nodiscard]] std::string theme_skipped_text(std::string_view why);

// Writes the 1.21 client build for `variant` ("1219", "1216", anything else "121") and the theme.
[[nodiscard]] CompanionInstall install_master_legacy(std::string_view instance_id,
                                                     const std::optional<std::string>& variant,
                                                     const std::optional<std::string>& theme);

// Writes the master client, the theme, and drops the unknown key lines from options.txt.
[[nodiscard]] CompanionInstall install_master_mod(std::string_view instance_id,
                                                  const std::optional<std::string>& theme);

// What a pruning did: the names of the jars removed, and the texts that name the jars left alone
// because the player put a link under their name.
struct PrunedCompanion {
  std::vector<std::string> removed;
  std::vector<std::string> skipped;
};

// Removes the companion jars in the instance's "mods" folder whose build is not among `fitting`
// (the builds that serve the instance's game version and loader: "old", "mid", "new9", "new",
// "121", "1216", "1219", "master"), so that the mod loader never stops the game on a jar made for
// another version. A jar of a mod with a fitting build whose own build cannot be read is left (an
// install replaces it); ".disabled" files are never touched, and a jar that is a link is neither
// judged nor removed but named, while the others are still pruned. A "mods" folder that is a link
// is refused by name.
[[nodiscard]] PrunedCompanion prune_companion_mods(std::string_view instance_id,
                                                   const std::vector<std::string>& fitting);

// options.txt without the lines that hold "key.keyboard.-1": lines split at "\n" (a "\r" before it
// removed; a final line end starts no further line), joined with "\n" and no final line end.
[[nodiscard]] std::string drop_unknown_key_lines(std::string_view text);

// The text of one of the client files in the instance's "config" folder; nullopt when it is no file.
[[nodiscard]] std::optional<std::string> read_client_file(std::string_view instance_id, std::string_view name);

// Replaces one of the two client settings files, keeping the previous one as "<name>.quillmora-old".
void write_client_file(std::string_view instance_id, std::string_view name, std::string_view text);

}  // namespace qm
