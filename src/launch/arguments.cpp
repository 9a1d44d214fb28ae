/*
 * Turns one launch's inputs into the argument list for Java. build_arguments makes the placeholder
 * table once, then adds the JVM options, the main class and the game's arguments in that order.
 * JSON lists go through expand_arguments, and one-line game texts are cut by split_whitespace and
 * filled piece by piece. Java reads its options before the main class and hands what follows to
 * the game, so a new argument must go on the right side of it.
 */
#include "launch/arguments.hpp"

#include <algorithm>
#include <cstdint>

#include "core/data_dir.hpp"
#include "core/held_secrets.hpp"
#include "core/json_member.hpp"
#include "core/secret_mask.hpp"
#include "core/server_address.hpp"
#include "core/utf8_text.hpp"

namespace qm {
namespace {

void append_expanded(std::vector<std::string>& out, const Json& value, const LaunchFeatures& features,
                     const PlaceholderTable& table, const platform::GameOs& os) {
  const auto more = expand_arguments(value, features, table, os);
  out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

// Width and height fall back separately, so a width of 1280 alone gives 1280 and 480. Both names
// must stay in the table: build_arguments reads them with at(), which throws for a missing key.
PlaceholderTable placeholder_table(const ArgumentInputs& in) {
  const LaunchParams& p = in.params;
  const std::string token = p.access_token.value_or("0");
  const std::string assets = path_to_string(in.assets_dir);
  const Json& type = member(in.version, "type");
  return PlaceholderTable{
      {"auth_player_name", p.username},
      {"version_name", p.mc_version},
      {"game_directory", path_to_string(in.game_dir)},
      {"assets_root", assets},
      {"game_assets", assets},
      {"assets_index_name", in.asset_index_id},
      {"auth_uuid", p.uuid.value_or("")},
      {"auth_access_token", token},
      {"auth_session", "token:" + token},
      {"clientid", ""},
      {"auth_xuid", ""},
      {"user_type", p.user_type.value_or("legacy")},
      {"user_properties", "{}"},
      {"version_type", type.is_string() ? type.get<std::string>() : std::string("release")},
      {"natives_directory", path_to_string(in.natives_dir)},
      {"launcher_name", "Quillmora"},
      {"launcher_version", "0.5.0"},
      {"classpath", in.classpath},
      {"classpath_separator", std::string(1, platform::path_list_separator())},
      {"library_directory", path_to_string(in.libraries_dir)},
      {"resolution_width", p.width ? std::to_string(*p.width) : std::string("854")},
      {"resolution_height", p.height ? std::to_string(*p.height) : std::string("480")},
      {"quickPlayMultiplayer", p.join.value_or("")},
  };
}

std::string substitute_placeholders(std::string_view text, const PlaceholderTable& table) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find("${", i);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 2);
    if (close == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    const auto it = table.find(text.substr(open + 2, close - open - 2));
    if (it != table.end()) {
      out += it->second;
      i = close + 1;
    } else {
      // Not a placeholder: keep "${" and look for one further on.
      out += "${";
      // Only "${" is passed over, since a real name may start before the brace: in
      // "${x${version_name}" the lookup of "x${version_name" fails, and the next round fills
      // version_name behind a kept "${x".
      i = open + 2;
    }
  }
  // Adds what follows the last placeholder, or all that is left when an opening has no closing
  // brace.
  out.append(text.substr(std::min(i, text.size())));
  return out;
}

std::vector<std::string> expand_arguments(const Json& value, const LaunchFeatures& features,
                                          const PlaceholderTable& table, const platform::GameOs& os) {
  std::vector<std::string> out;
  // A loader without arguments passes null here and gets an empty list, so build_arguments appends
  // without checking.
  if (!value.is_array()) return out;
  for (const Json& element : value) {
    if (element.is_string()) {
      out.push_back(substitute_placeholders(element.get_ref<const std::string&>(), table));
      continue;
    }
    if (!element.is_object() || !rules_allow(member(element, "rules"), features, os)) continue;
    const Json& v = member(element, "value");
    if (v.is_string()) {
      out.push_back(substitute_placeholders(v.get_ref<const std::string&>(), table));
    } else if (v.is_array()) {
      for (const Json& piece : v) {
        if (piece.is_string()) out.push_back(substitute_placeholders(piece.get_ref<const std::string&>(), table));
      }
    }
  }
  return out;
}

std::vector<std::string> split_whitespace(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto [cp, len] = utf8_code_point_at(text, i);
    if (is_unicode_space(cp)) {
      if (!piece.empty()) out.push_back(std::move(piece));
      // A moved-from string has no promised content, so it is cleared before the next piece.
      piece.clear();
    } else {
      piece.append(text.substr(i, len));
    }
    i += len;
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

std::vector<std::string> build_arguments(const ArgumentInputs& in) {
  const LaunchParams& p = in.params;
  const PlaceholderTable table = placeholder_table(in);
  const auto feature = [&](std::string_view name) {
    const auto it = in.features.find(name);
    return it != in.features.end() && it->second;
  };
  std::vector<std::string> args;

  // At least 512, which keeps the limit above the 256M start size: 256 gives -Xmx512M, 4096 gives
  // -Xmx4096M.
  args.push_back("-Xmx" + std::to_string(std::max<std::uint32_t>(p.ram_mb, 512)) + "M");
  args.push_back("-Xms256M");
  if (p.jvm_args) {
    // The player's own options are split but not filled in, so a "${...}" in them stays as
    // written.
    for (auto& piece : split_whitespace(*p.jvm_args)) args.push_back(std::move(piece));
  }
  const Json& arguments = member(in.version, "arguments");
  const Json& jvm = member(arguments, "jvm");
  if (jvm.is_array()) {
    append_expanded(args, jvm, in.features, table, in.os);
  } else {
    args.push_back("-Djava.library.path=" + path_to_string(in.natives_dir));
    args.push_back("-cp");
    args.push_back(in.classpath);
  }
  append_expanded(args, in.loader_jvm, in.features, table, in.os);
  args.push_back(in.main_class);

  const Json& legacy = member(in.version, "minecraftArguments");
  if (in.loader_legacy || legacy.is_string()) {
    // The loader's text replaces the version's instead of adding to it. Without one, the condition
    // above has already shown that `legacy` is a string, so get cannot fail.
    const std::string text = in.loader_legacy ? *in.loader_legacy : legacy.get<std::string>();
    // Split first, then filled: a game folder "/a b" in "--gameDir ${game_directory}" stays one
    // argument, where the other order would cut it in two.
    for (const auto& piece : split_whitespace(text)) args.push_back(substitute_placeholders(piece, table));
    if (feature("has_custom_resolution")) {
      args.insert(args.end(), {"--width", table.at("resolution_width"), "--height", table.at("resolution_height")});
    }
  } else {
    append_expanded(args, member(arguments, "game"), in.features, table, in.os);
  }
  append_expanded(args, in.loader_game, in.features, table, in.os);

  if (p.fullscreen) args.push_back("--fullscreen");
  // With quick play on, the address is left to the quickPlayMultiplayer placeholder. Otherwise an
  // address that cannot be split is passed whole as the host, with port 25565.
  if (p.join && !feature("is_quick_play_multiplayer")) {
    // The address's own reader splits it: an IPv6 address goes without its brackets, and an
    // address without a port takes the game's default.
    const auto parts = server_address_parts(*p.join);
    const std::string host = parts ? parts->host : *p.join;
    const std::string port = std::to_string(parts && parts->port ? *parts->port : 25565);
    args.insert(args.end(), {"--server", host, "--port", port});
  }
  return args;
}

std::string log_text(const fs::path& java, const std::vector<std::string>& args,
                     const std::optional<std::string>& access_token) {
  if (access_token) hold_secret(*access_token);
  std::string out = "\"" + path_to_string(java) + "\"";
  for (const auto& arg : args) {
    out += ' ';
    out += arg;
  }
  return mask_secrets(out);
}

}  // namespace qm
