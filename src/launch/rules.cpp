/*
 * Evaluates the rule lists of version files against the features of a launch and an operating
 * system. The launch parameters and the version file yield the feature map, which the rule check
 * then reads along with the system's name and architecture.
 */
#include "launch/rules.hpp"

#include "core/json_member.hpp"

namespace qm {
namespace {

bool feature_on(const LaunchFeatures& features, std::string_view name) {
  const auto it = features.find(name);
  return it != features.end() && it->second;
}

// Each condition can only rule the match out, so a rule with neither "os" nor "features" matches
// everywhere.
bool rule_matches(const Json& rule, const LaunchFeatures& features, const platform::GameOs& os) {
  const Json& rule_os = member(rule, "os");
  if (rule_os.is_object()) {
    const Json& name = member(rule_os, "name");
    if (name.is_string() && name.get_ref<const std::string&>() != os.name) return false;
    const Json& arch = member(rule_os, "arch");
    if (arch.is_string() && arch.get_ref<const std::string&>() != os.arch) return false;
  }
  const Json& wanted = member(rule, "features");
  if (wanted.is_object()) {
    for (const auto& [name, value] : wanted.items()) {
      // A value that is no boolean expects the feature to be off.
      const bool expected = value.is_boolean() ? value.get<bool>() : false;
      if (feature_on(features, name) != expected) return false;
    }
  }
  return true;
}

}  // namespace

// With an allow rule without conditions followed by a disallow for "osx", the first sets true on
// every system and the second turns it false on "osx" only.
bool rules_allow(const Json& rules, const LaunchFeatures& features, const platform::GameOs& os) {
  if (!rules.is_array()) return true;
  bool allow = false;
  for (const Json& rule : rules) {
    if (!rule.is_object()) {
      // A malformed element acts like a matching disallow; a later matching rule can still allow.
      allow = false;
      continue;
    }
    if (!rule_matches(rule, features, os)) continue;
    const Json& action = member(rule, "action");
    allow = action.is_string() && action.get_ref<const std::string&>() == "allow";
  }
  return allow;
}

LaunchFeatures launch_features(const LaunchParams& params, const Json& version) {
  LaunchFeatures f;
  f["has_custom_resolution"] = params.width.has_value() && params.height.has_value();
  // Searching the serialised text finds the name at whatever depth the rules are nested.
  const std::string game = member(member(version, "arguments"), "game").dump();
  f["is_quick_play_multiplayer"] =
      params.join.has_value() && game.find("is_quick_play_multiplayer") != std::string::npos;
  return f;
}

}  // namespace qm
