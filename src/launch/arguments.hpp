#pragma once
// The argument list of the game's Java process and the line the launcher log shows for it.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "launch/launch_params.hpp"
#include "launch/rules.hpp"

namespace qm {

namespace fs = std::filesystem;

// Placeholder name -> text, e.g. "auth_player_name" -> the player's name.
using PlaceholderTable = std::map<std::string, std::string, std::less<>>;

// Everything the argument list is built from.
struct ArgumentInputs {
  LaunchParams params;
  Json version;  // the game's version file
  std::string main_class;
  Json loader_jvm;                           // the loader's "arguments"."jvm" (null when none)
  Json loader_game;                          // the loader's "arguments"."game" (null when none)
  std::optional<std::string> loader_legacy;  // the loader's "minecraftArguments"
  LaunchFeatures features;
  fs::path game_dir;
  fs::path assets_dir;
  std::string asset_index_id = "legacy";
  fs::path libraries_dir;
  fs::path natives_dir;
  std::string classpath;  // the classpath text, entries joined by the platform's list separator
  platform::GameOs os = platform::game_os();
};

// The 23 placeholders of one launch.
[[nodiscard]] PlaceholderTable placeholder_table(const ArgumentInputs& in);

// Fills every "${name}" of the table in one pass over `text`: a filled-in value is never scanned
// again, so a value holding "${...}" cannot pull another value in. Unknown names stay as written.
[[nodiscard]] std::string substitute_placeholders(std::string_view text, const PlaceholderTable& table);

// The arguments of one "arguments"."jvm" or "arguments"."game" value that apply, filled in.
[[nodiscard]] std::vector<std::string> expand_arguments(const Json& value, const LaunchFeatures& features,
                                                        const PlaceholderTable& table,
                                                        const platform::GameOs& os = platform::game_os());

// Splits at every run of Unicode white space; empty pieces are dropped.
[[nodiscard]] std::vector<std::string> split_whitespace(std::string_view text);

// The complete argument list, in order.
[[nodiscard]] std::vector<std::string> build_arguments(const ArgumentInputs& in);

// The Java path in double quotes, then each argument after one blank, masked by mask_secrets
// (the access token is held first, so it is masked whatever its shape).
[[nodiscard]] std::string log_text(const fs::path& java, const std::vector<std::string>& args,
                                   const std::optional<std::string>& access_token);

}  // namespace qm
