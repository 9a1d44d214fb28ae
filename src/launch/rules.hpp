#pragma once
// Rule lists of version files: whether a library or an argument applies to this launch.
#include <functional>
#include <map>
#include <string>

#include "core/json.hpp"
#include "launch/launch_params.hpp"
#include "platform/platform.hpp"

namespace qm {

// Feature name -> flag. A feature that is not in the map counts as false.
using LaunchFeatures = std::map<std::string, bool, std::less<>>;

// Whether a rules value allows. No rules value (or one that is not an array) allows; otherwise the
// last matching rule decides, starting from disallow. `os` is what "os" rules are matched against.
[[nodiscard]] bool rules_allow(const Json& rules, const LaunchFeatures& features,
                               const platform::GameOs& os = platform::game_os());

// The two launch features: `has_custom_resolution` (width and height both given) and
// `is_quick_play_multiplayer` (a server to join, and a version whose game arguments name the feature).
[[nodiscard]] LaunchFeatures launch_features(const LaunchParams& params, const Json& version);

}  // namespace qm
