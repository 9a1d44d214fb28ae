#include "launch/neoforge_versions.hpp"

#include <gtest/gtest.h>

#include "launch/forge_installer_log.hpp"

namespace qm {
namespace {

TEST(NeoForgeVersions, PrefixOfGameVersion) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {"1.21", "21.0."},        {"1.21.1", "21.1."},    {"1.20.4", "20.4."},
      {"1.21.10", "21.10."},    {"26.1", std::nullopt}, {"1.21.1.1", std::nullopt},
      {"24w14a", std::nullopt}, {"1", std::nullopt},    {"2.1.1", std::nullopt},
  };
  for (const auto& [mc, prefix] : rows) EXPECT_EQ(neoforge_prefix(mc), prefix) << mc;
}

TEST(NeoForgeVersions, FilterKeepsTextsWithThePrefixInOrder) {
  const Json versions = Json::parse(R"(["21.1.5", 7, "21.10.1", "21.1.1-beta", null, "20.4.3", "21.1.2"])");
  EXPECT_EQ(filter_neoforge_versions("21.1.", versions), std::vector<std::string>({"21.1.5", "21.1.1-beta", "21.1.2"}));
  EXPECT_TRUE(filter_neoforge_versions("21.1.", Json()).empty());
  EXPECT_TRUE(filter_neoforge_versions("21.1.", Json::object()).empty());
}

TEST(NeoForgeVersions, PickTheGreatestRelease) {
  using V = std::vector<std::string>;
  const std::pair<V, std::optional<std::string>> rows[] = {
      {{}, std::nullopt},
      {{"21.1.1", "21.1.9-beta", "21.1.10"}, "21.1.10"},
      {{"21.1.9-beta", "21.1.10-beta"}, "21.1.10-beta"},  // only pre-releases: the greatest of them
      {{"21.1.77", "21.1.8"}, "21.1.77"},                 // numbers, not text order
      {{"21.1.1", "21.1.1.1"}, "21.1.1.1"},               // a longer key beats its prefix
      {{"21.1.1", "21.1.2-alpha", "21.1.3-rc1"}, "21.1.1"},
      {{"21.1.3-RC1", "21.1.1"}, "21.1.3-RC1"},  // the marks are case-sensitive
      {{"21.1.5a", "21.1.5b"}, "21.1.5b"},       // equal keys: the later one wins
      {{"21.1.5b", "21.1.5a"}, "21.1.5a"},
      // A run of digits too long for 64 bits is left out of the key.
      {{"21.1.99999999999999999999999", "21.1.3"}, "21.1.3"},
      {{"21.1.18446744073709551615", "21.1.3"}, "21.1.18446744073709551615"},
  };
  for (const auto& [versions, expected] : rows) {
    EXPECT_EQ(pick_neoforge_version(versions), expected) << ::testing::PrintToString(versions);
  }
}

TEST(InstallerLog, LastSixLinesJoined) {
  const std::pair<std::string, std::string> rows[] = {
      {"", ""},
      {"only line", "only line"},
      {"only line\n", "only line"},
      {"a\r\nb\r\n", "a | b"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n", "3 | 4 | 5 | 6 | 7 | 8"},
      {"1\n2\n\n4\n5\n6\n7", "2 |  | 4 | 5 | 6 | 7"},  // empty lines inside stay
      {"a\n\n", "a | "},                               // only the final line end makes no line
      {"a\rb\n", "a\rb"},                              // a lone carriage return is text
  };
  for (const auto& [text, joined] : rows) EXPECT_EQ(last_lines_joined(text, 6), joined) << text;
}

}  // namespace
}  // namespace qm
