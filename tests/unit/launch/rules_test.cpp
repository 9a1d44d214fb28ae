/*
 * Checks how a version file's rules, the launch features and the operating system together decide
 * whether an entry applies. A table of rows feeds rules_allow with JSON text, a feature map and a
 * fixed system, so those answers do not depend on the machine that runs them. Two further tests
 * check how launch_features derives its flags from the launch parameters and the version's JSON.
 * The last test passes the real platform::game_os() through rules_allow, which ties it to Linux.
 */
#include "launch/rules.hpp"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Fixed systems let one machine judge rules meant for others. kWindows and kWindows32 differ in
// arch alone, so the rows for kOnlyWindowsX86 show that arch is compared and not just the name.
const platform::GameOs kWindows{"windows", "x64"};
const platform::GameOs kWindows32{"windows", "x86"};
const platform::GameOs kLinux{"linux", "x64"};
const platform::GameOs kOsx{"osx", "arm64"};

// `what` is printed when a row fails, because the generated test names carry just an index.
struct RuleRow {
  const char* what;
  const char* rules;  // JSON text; "" for no rules value at all
  platform::GameOs os;
  LaunchFeatures features;
  bool allow;
};

class RulesAllow : public ::testing::TestWithParam<RuleRow> {};

TEST_P(RulesAllow, Decides) {
  const auto& row = GetParam();
  // A row without rules text gets a null Json, as Json::parse throws when there is no value to
  // read. This differs from an empty list, which is expected to disallow.
  const Json rules = *row.rules == '\0' ? Json() : Json::parse(row.rules);
  EXPECT_EQ(rules_allow(rules, row.features, row.os), row.allow) << row.what;
}

// The last matching rule decides. On windows just the plain allow matches, giving true; on osx the
// disallow matches too and comes later, giving false.
const char* kAllowThenDisallowOsx = R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])";
// Name and arch must both match. On x64 the arch fails, no rule is left to allow, and the answer
// is false.
const char* kOnlyWindowsX86 = R"([{"action":"allow","os":{"name":"windows","arch":"x86"}}])";
// A feature missing from the map counts as false, so this rule matches only when the map holds the
// key with true.
const char* kResolution = R"([{"action":"allow","features":{"has_custom_resolution":true}}])";

// A value that is not an array allows, while an array starts from disallow and each matching rule
// replaces the answer. A condition of the wrong type is dropped, so an os name of 7 matches on
// osx. A wanted feature value that is no boolean is read as false: "yes" matches here because
// is_demo_user is absent.
INSTANTIATE_TEST_SUITE_P(
    Rows, RulesAllow,
    ::testing::Values(
        RuleRow{"no rules value", "", kWindows, {}, true},
        RuleRow{"rules not an array", R"({"action":"allow"})", kWindows, {}, true},
        RuleRow{"empty list", "[]", kWindows, {}, false},
        RuleRow{"plain allow", R"([{"action":"allow"}])", kWindows, {}, true},
        RuleRow{"action other than allow", R"([{"action":"Allow"}])", kWindows, {}, false},
        RuleRow{"missing action", R"([{}])", kWindows, {}, false},
        RuleRow{"allow then disallow osx, on windows", kAllowThenDisallowOsx, kWindows, {}, true},
        RuleRow{"allow then disallow osx, on linux", kAllowThenDisallowOsx, kLinux, {}, true},
        RuleRow{"allow then disallow osx, on osx", kAllowThenDisallowOsx, kOsx, {}, false},
        RuleRow{"only windows x86, on windows x64", kOnlyWindowsX86, kWindows, {}, false},
        RuleRow{"only windows x86, on windows x86", kOnlyWindowsX86, kWindows32, {}, true},
        RuleRow{"os name only, other os", R"([{"action":"allow","os":{"name":"linux"}}])", kWindows, {}, false},
        RuleRow{"os name only, that os", R"([{"action":"allow","os":{"name":"linux"}}])", kLinux, {}, true},
        RuleRow{"os name not text places no condition", R"([{"action":"allow","os":{"name":7}}])", kOsx, {}, true},
        RuleRow{
            "os version ignored", R"([{"action":"allow","os":{"name":"osx","version":"^10\\.5"}}])", kOsx, {}, true},
        RuleRow{"os not an object places no condition", R"([{"action":"allow","os":"windows"}])", kLinux, {}, true},
        RuleRow{"rule that is no object disallows", R"([{"action":"allow"}, 5])", kWindows, {}, false},
        RuleRow{"later rule overrides", R"([{"action":"disallow"},{"action":"allow"}])", kWindows, {}, true},
        RuleRow{"feature wanted, absent", kResolution, kWindows, {}, false},
        RuleRow{"feature wanted, false", kResolution, kWindows, {{"has_custom_resolution", false}}, false},
        RuleRow{"feature wanted, true", kResolution, kWindows, {{"has_custom_resolution", true}}, true},
        RuleRow{"feature not a boolean must be false",
                R"([{"action":"allow","features":{"is_demo_user":"yes"}}])",
                kWindows,
                {},
                true},
        RuleRow{"unknown feature wanted true never matches",
                R"([{"action":"allow","features":{"is_demo_user":true}}])",
                kWindows,
                {{"is_demo_user", false}, {"has_custom_resolution", true}},
                false},
        RuleRow{
            "empty features object places no condition", R"([{"action":"allow","features":{}}])", kWindows, {}, true},
        RuleRow{"os and features both needed",
                R"([{"action":"allow","os":{"name":"windows"},"features":{"has_custom_resolution":true}}])",
                kLinux,
                {{"has_custom_resolution", true}},
                false}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

// The key is present in both cases, since at() would throw on a missing one; only its value
// changes once the height joins the width.
TEST(LaunchFeatures, ResolutionNeedsBothSides) {
  LaunchParams p;
  p.width = 1280;
  EXPECT_FALSE(launch_features(p, Json::object()).at("has_custom_resolution"));
  p.height = 720;
  EXPECT_TRUE(launch_features(p, Json::object()).at("has_custom_resolution"));
}

TEST(LaunchFeatures, QuickPlayNeedsJoinAndTheVersionsGameArguments) {
  const Json quick = Json::parse(R"({"arguments":{"game":[{"rules":[{"action":"allow","features":
      {"is_quick_play_multiplayer":true}}],"value":["--quickPlayMultiplayer","${quickPlayMultiplayer}"]}]}})");
  // The feature's name stands outside the game arguments here, so a search through the whole JSON
  // text would wrongly turn the flag on.
  const Json plain = Json::parse(R"({"arguments":{"game":["--demo"]},"note":"is_quick_play_multiplayer"})");
  LaunchParams p;
  EXPECT_FALSE(launch_features(p, quick).at("is_quick_play_multiplayer"));
  p.join = "play.example.org";
  EXPECT_TRUE(launch_features(p, quick).at("is_quick_play_multiplayer"));
  EXPECT_FALSE(launch_features(p, plain).at("is_quick_play_multiplayer"));
  EXPECT_FALSE(launch_features(p, Json::object()).at("is_quick_play_multiplayer"));
  // Exactly two flags are given, so a rule that asks for another feature finds it absent.
  EXPECT_EQ(launch_features(p, quick).size(), 2u);
}

TEST(GameOs, DescribesThisSystemAsTheGameFilesSpellIt) {
  const auto os = platform::game_os();
  EXPECT_EQ(os.name, "linux");
#if defined(__x86_64__)
  // The spelling differs from the x64 of the fixed systems above, but neither equals "x86", so
  // rules for the 32-bit processor match neither.
  EXPECT_EQ(os.arch, "x86_64");
#elif defined(__aarch64__)
  EXPECT_EQ(os.arch, "arm64");
#endif
  // Rules written for Windows or for the 32-bit processor leave this machine out.
  EXPECT_FALSE(rules_allow(Json::parse(R"([{"action":"allow","os":{"name":"windows"}}])"), {}, os));
  EXPECT_TRUE(rules_allow(Json::parse(R"([{"action":"allow","os":{"name":"linux"}}])"), {}, os));
  // Without a name, arch is a condition by itself; the rule fails although nothing in it speaks of
  // another system.
  EXPECT_FALSE(rules_allow(Json::parse(R"([{"action":"allow","os":{"arch":"x86"}}])"), {}, os));
  // This stands after the #endif, so the same key is expected on both processors. The fake mirror
  // files its Java runtime under it.
  EXPECT_EQ(platform::java_runtime_platform(), "linux");
}

}  // namespace
}  // namespace qm
