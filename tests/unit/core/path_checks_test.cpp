/*
 * Checks the functions that decide whether a path or name may be used, and the null-tolerant
 * lookup of JSON members. path_within compares two full paths by the system's own rules,
 * path_inside joins a relative text to a base folder or gives nothing, and check_path_component
 * throws unless the text is a single name. The cases are tables of inputs with the expected
 * answer, and where the answer depends on the system the row takes it from windows_file_names.
 */
#include "core/path_checks.hpp"

#include <gtest/gtest.h>

#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/json_member.hpp"
#include "platform/paths.hpp"

namespace qm {
namespace {

// Paths are compared as the system compares them: on Windows without letter case and without the
// long-path prefix, elsewhere byte for byte.
TEST(PathWithin, ComparesAsTheSystemDoes) {
  const bool windows = platform::windows_file_names();
  const std::string root = windows ? "C:\\Users\\Me\\AppData\\Roaming\\PrismLauncher" : "/home/me/.prism";
  // The same folder in other letter case: within the root on Windows, a different folder
  // elsewhere.
  const std::string upper = windows ? "C:\\USERS\\me\\APPDATA\\ROAMING\\prismlauncher" : "/home/me/.PRISM";
  const char sep = windows ? '\\' : '/';
  const struct {
    std::string path;
    bool within;
  } rows[] = {
      {root, true},
      {root + sep + "instances" + sep + "a", true},
      {upper + sep + "instances", windows},
      {"\\\\?\\" + root + sep + "instances", windows},
      {"\\\\?\\" + upper, windows},
      {root + "2", false},
      {windows ? "D:\\Users\\Me" : "/home/you", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(path_within(utf8_path(row.path), utf8_path(root)), row.within) << row.path;
  }
  if (windows) {
    EXPECT_TRUE(path_within(utf8_path("c:\\x\\y"), utf8_path("\\\\?\\C:\\X")));
    // The long form of a network path, \\?\UNC\srv\share, has to equal the plain \\srv\share.
    EXPECT_TRUE(path_within(utf8_path("\\\\?\\UNC\\srv\\share\\a"), utf8_path("\\\\SRV\\share")));
  }
}

TEST(PathInside, StaysInsideItsFolder) {
  const fs::path base = "/data/shared/libraries";
  struct Row {
    const char* rel;
    std::optional<fs::path> expected;
  };
  // Both slashes separate on every system, and ".." is resolved before the check: "a/../b.jar"
  // comes back to the base and is allowed, "a/../../b.jar" climbs one above it and is not. A text
  // that ends at the base itself ("", "." or "a/..") names no file and gives nothing. A colon is
  // refused anywhere, which covers drives and stream names alike.
  const Row rows[] = {
      {"org/lwjgl/lwjgl.jar", base / "org" / "lwjgl" / "lwjgl.jar"},
      {"org\\lwjgl\\lwjgl.jar", base / "org" / "lwjgl" / "lwjgl.jar"},
      {"a/./b//c.jar", base / "a" / "b" / "c.jar"},
      {"a/../b.jar", base / "b.jar"},
      {"../b.jar", std::nullopt},
      {"a/../../b.jar", std::nullopt},
      {"a\\..\\..\\b.jar", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\\\server\\share\\x.jar", std::nullopt},
      {"C:/Windows/x.jar", std::nullopt},
      {"C:x.jar", std::nullopt},
      {"x.jar:stream", std::nullopt},
      {"a/\x01.jar", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"a/..", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(path_inside(base, row.rel), row.expected) << row.rel;
}

TEST(CheckPathComponent, RefusesAnythingButOneName) {
  // Two dots inside a name, as in "a..b", are harmless; only the whole names "." and ".." are
  // refused.
  for (const char* ok : {"1.21.4", "1.8.9", "fabric-loader-0.16.9-1.21.4", "24w14a", "legacy", "a..b"}) {
    EXPECT_NO_THROW(check_path_component(ok, "version id")) << ok;
  }
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "C:", "a\nb"}) {
    try {
      check_path_component(bad, "version id");
      ADD_FAILURE() << "accepted " << bad;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Invalid version id: ") + bad);
    }
  }
}

TEST(Member, GivesNullForMissingMembersAndNonObjects) {
  const Json j = Json::parse(R"({"a":{"b":1}})");
  // The null given for a missing member can be passed to member again, so nested lookups need no
  // check between the steps.
  EXPECT_EQ(member(member(j, "a"), "b"), 1);
  EXPECT_TRUE(member(j, "x").is_null());
  EXPECT_TRUE(member(member(j, "x"), "y").is_null());
  EXPECT_TRUE(member(Json::array(), "a").is_null());
}

}  // namespace
}  // namespace qm
