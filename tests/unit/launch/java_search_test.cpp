#include "launch/java_search.hpp"

#include <gtest/gtest.h>

#include "core/app.hpp"
#include "loader_test_support.hpp"
#include "platform/platform.hpp"
#include "support/invoke.hpp"

namespace qm {
namespace {

class FindJava : public test::TempHomeTest {
 protected:
  void SetUp() override {
    root = home.root() / "machine";
    for (const char* var : {"ProgramFiles", "ProgramFiles(x86)", "APPDATA", "JAVA_HOME"}) env.set(var, std::nullopt);
  }
  // A fake Java installation: "<folder>/bin/java".
  fs::path java_in(const fs::path& folder) {
    const fs::path exe = folder / "bin" / platform::java_gui_executable();
    test::write_text(exe, "");
    return exe;
  }
  fs::path root;
  test::EnvGuard env;
};

TEST_F(FindJava, FindsDownToDepthThreeBelowARoot) {
  const fs::path r = root / "jdks";
  std::vector<std::string> expected = {java_in(r / "a").string(), java_in(r / "x" / "b").string(),
                                       java_in(r / "y" / "z" / "c").string()};
  java_in(r / "p" / "q" / "r" / "s");  // four levels below: too deep
  std::vector<std::string> found;
  find_javaw(r, 3, found);
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);

  // A root that holds bin/java itself is listed once and not searched further.
  const std::string own = java_in(r).string();
  found.clear();
  find_javaw(r, 3, found);
  EXPECT_EQ(found, std::vector<std::string>({own}));

  // Depth 0 tests only the folder itself.
  found.clear();
  find_javaw(r / "x", 0, found);
  EXPECT_TRUE(found.empty());
}

TEST_F(FindJava, SearchesEveryRootSortedWithoutDuplicates) {
  const fs::path pf = root / "pf";
  const fs::path pf86 = root / "pf86";
  const fs::path appdata = root / "appdata";
  const std::string zulu = java_in(pf / "Zulu" / "zulu-21").string();
  const std::string corretto = java_in(pf86 / "Amazon Corretto" / "jdk17").string();
  const std::string official =
      java_in(appdata / ".minecraft" / "runtime" / "java-runtime-delta" / "linux" / "java-runtime-delta").string();
  const std::string too_deep = java_in(appdata / ".minecraft" / "runtime" / "a" / "b" / "c" / "d").string();
  java_in(pf / "Unknown Vendor" / "jdk");  // not a root
  env.set("ProgramFiles", pf.string());
  env.set("ProgramFiles(x86)", pf86.string());
  env.set("APPDATA", appdata.string());
  // JAVA_HOME names a folder that ProgramFiles also reaches, spelled the same: listed once.
  env.set("JAVA_HOME", (pf / "Zulu" / "zulu-21").string());
  // The same folder in another letter case is another text, so both are listed.
  const std::string upper = java_in(pf / "Java" / "JDK").string();
  const std::string lower = java_in(pf / "Java" / "jdk").string();

  std::vector<std::string> expected = {zulu, corretto, official, upper, lower};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(find_java(), expected);
  (void)too_deep;

  // The command answers the same list.
  App app;
  const auto reply = test::invoke(app, "find_java", Json::object());
  ASSERT_TRUE(reply.ok) << reply.error;
  EXPECT_EQ(reply.value, Json(expected));
}

TEST_F(FindJava, NoRootsOrUnreadableFoldersGiveAnEmptyList) {
  EXPECT_TRUE(find_java().empty());
  env.set("JAVA_HOME", (root / "missing").string());
  env.set("ProgramFiles", std::string("\xff\xfe"));  // not valid Unicode: no root
  EXPECT_TRUE(find_java().empty());
  App app;
  const auto reply = test::invoke(app, "find_java", Json::object());
  ASSERT_TRUE(reply.ok);
  EXPECT_EQ(reply.value, Json::array());
}

TEST_F(FindJava, FollowsLinksToFolders) {
  const fs::path real = root / "elsewhere" / "jdk-21";
  java_in(real);
  fs::create_directories(root / "home");
  fs::create_directory_symlink(real, root / "home" / "current");
  env.set("JAVA_HOME", (root / "home").string());
  EXPECT_EQ(find_java(), std::vector<std::string>({(root / "home" / "current" / "bin" / "java").string()}));
}

}  // namespace
}  // namespace qm
