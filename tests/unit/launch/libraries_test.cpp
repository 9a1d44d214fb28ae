/*
 * Checks how the library lists of a game version and a loader become a LibraryPlan: files to
 * fetch, natives jars to unpack and the class path in order. Two tables first pin the text rules
 * for Maven coordinates, the path and the key by which libraries replace each other. The fixture
 * then runs collect_libraries on JSON for a fixed system, and add_client_jar puts the game's own
 * jar at the end of the same plan. Joining the entries into one class-path text is checked last.
 */
#include "launch/libraries.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::write_text;

// Dots in the group become folders, a fourth part is added to the file name and "@zip" replaces
// the "jar" ending. In "a:b:c:d:e" the fifth part is dropped. Fewer than three parts before the
// "@" give no path, which is why "a:b@c:d" has none.
TEST(MavenPath, Rows) {
  struct Row {
    const char* name;
    std::optional<std::string> path;
  };
  const Row rows[] = {
      {"net.fabricmc:fabric-loader:0.16.9", "net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar"},
      {"org.lwjgl:lwjgl:3.3.3:natives-windows", "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows.jar"},
      {"a.b:c:1.0@zip", "a/b/c/1.0/c-1.0.zip"},
      {"a.b:c:1.0:x@zip", "a/b/c/1.0/c-1.0-x.zip"},
      {"a:b:c:d:e", "a/b/c/b-c-d.jar"},
      {"a:b", std::nullopt},
      {"", std::nullopt},
      {"a:b@c:d", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(maven_path(row.name), row.path) << row.name;
}

// The version is left out of the key, so asm 9.6 and 9.7.1 share one and the later library can
// replace the earlier. The fourth part stays in, so a natives jar doesn't displace the plain jar
// of the same library. Text with too few parts comes back as it is, less any "@" ending.
TEST(LibraryKey, Rows) {
  struct Row {
    const char* name;
    const char* key;
  };
  const Row rows[] = {
      {"org.ow2.asm:asm:9.6", "org.ow2.asm:asm"},
      {"org.ow2.asm:asm:9.7.1", "org.ow2.asm:asm"},
      {"org.lwjgl:lwjgl:3.3.3:natives-windows", "org.lwjgl:lwjgl:natives-windows"},
      {"a.b:c:1.0@zip", "a.b:c"},
      {"a:b", "a:b"},
      {"a:b@zip", "a:b"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(library_key(row.name), row.key) << row.name;
}

class Libraries : public test::TempHomeTest {
 protected:
  // With the defaults this is a plain game version: no loader libraries and no features switched
  // on.
  [[nodiscard]] LibraryPlan collect(const char* version, const char* loader = "[]", LaunchFeatures features = {}) {
    // The rules as the Windows game reads them, unless a test names another system.
    return collect_libraries(Json::parse(version), Json::parse(loader), features, libs,
                             "https://libraries.example.net/", platform::GameOs{"windows", "x64"});
  }
  // Keys in class-path order, so one comparison checks both which libraries are there and how they
  // are sorted.
  [[nodiscard]] std::vector<std::string> keys(const LibraryPlan& plan) const {
    std::vector<std::string> out;
    for (const auto& e : plan.classpath) out.push_back(e.key);
    return out;
  }
  fs::path libs = home.root() / "shared" / "libraries";
};

// A version file as the game vendor writes them: rules by system, natives by classifier, a
// library for another system and one that needs a feature.
const char* kModern = R"({
  "id": "1.21.4",
  "libraries": [
    {"name": "org.ow2.asm:asm:9.6",
     "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.6/asm-9.6.jar", "url": "https://l/asm-9.6.jar",
                                "sha1": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "size": 10}}},
    {"name": "org.lwjgl:lwjgl:3.3.3",
     "downloads": {
       "artifact": {"path": "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar", "url": "https://l/lwjgl.jar", "size": 7},
       "classifiers": {
         "natives-windows-64": {"path": "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows-64.jar",
                                "url": "https://l/natives-64.jar", "sha1": "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"},
         "natives-linux": {"path": "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar", "url": "https://l/nl.jar"}}},
     "natives": {"windows": "natives-windows-${arch}", "linux": "natives-linux"},
     "extract": {"exclude": ["META-INF/", 5, "x/"]}},
    {"name": "ca.weblite:java-objc-bridge:1.1",
     "rules": [{"action": "allow", "os": {"name": "osx"}}],
     "downloads": {"artifact": {"path": "ca/weblite/objc.jar", "url": "https://l/objc.jar"}}},
    {"name": "com.example:wide:1.0",
     "rules": [{"action": "allow", "features": {"has_custom_resolution": true}}],
     "downloads": {"artifact": {"path": "com/example/wide.jar", "url": "https://l/wide.jar"}}},
    {"name": "com.example:nothing:1.0", "rules": []}
  ],
  "downloads": {"client": {"url": "https://l/client.jar", "sha1": "cccccccccccccccccccccccccccccccccccccccc",
                           "size": 99}}
})";

// The objc bridge is left out because its rule allows only osx, and `wide` because its feature
// isn't set. `nothing` has an empty rule list, which counts as not allowed: without it, the name
// alone would be enough to fetch the library from the library server.
TEST_F(Libraries, ModernVersionGivesItemsNativesAndClasspathInOrder) {
  auto plan = collect(kModern);
  // Called after collect, which puts the client jar behind the libraries in both `items` and
  // `classpath`.
  add_client_jar(plan, Json::parse(kModern), home.root() / "shared" / "versions" / "1.21.4", "1.21.4");

  ASSERT_EQ(plan.items.size(), 4u);
  EXPECT_EQ(plan.items[0].url, "https://l/asm-9.6.jar");
  EXPECT_EQ(plan.items[0].path, libs / "org/ow2/asm/asm/9.6/asm-9.6.jar");
  EXPECT_EQ(plan.items[0].sha1, "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
  EXPECT_EQ(plan.items[0].size, 10u);
  // The natives jar comes before its library's own artifact; ${arch} became 64.
  EXPECT_EQ(plan.items[1].url, "https://l/natives-64.jar");
  // The checksum is passed on as written, upper case included.
  EXPECT_EQ(plan.items[1].sha1, "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB");
  // A size that the JSON doesn't give stays empty and does not become 0.
  EXPECT_EQ(plan.items[1].size, std::nullopt);
  EXPECT_EQ(plan.items[2].url, "https://l/lwjgl.jar");
  EXPECT_EQ(plan.items[3].url, "https://l/client.jar");
  // The file is named after the version id given to add_client_jar, inside the folder given with
  // it.
  EXPECT_EQ(plan.items[3].path, home.root() / "shared/versions/1.21.4/1.21.4.jar");
  EXPECT_EQ(plan.items[3].size, 99u);

  ASSERT_EQ(plan.natives.size(), 1u);
  EXPECT_EQ(plan.natives[0].jar, libs / "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-windows-64.jar");
  // The number 5 in the exclude list is skipped and the strings around it are kept.
  EXPECT_EQ(plan.natives[0].exclude, (std::vector<std::string>{"META-INF/", "x/"}));

  // The natives jar is fetched and listed in `natives` but has no place on the class path.
  EXPECT_EQ(keys(plan), (std::vector<std::string>{"org.ow2.asm:asm", "org.lwjgl:lwjgl", "client"}));
  EXPECT_EQ(plan.classpath.back().path, home.root() / "shared/versions/1.21.4/1.21.4.jar");
}

TEST_F(Libraries, FeatureRulesAndOtherSystems) {
  // The same version text as above; the feature alone brings `wide` in.
  const auto wide = collect(kModern, "[]", {{"has_custom_resolution", true}});
  EXPECT_EQ(keys(wide), (std::vector<std::string>{"org.ow2.asm:asm", "org.lwjgl:lwjgl", "com.example:wide"}));

  // Calls collect_libraries directly because the fixture's collect is fixed to Windows.
  const auto on_linux =
      collect_libraries(Json::parse(kModern), Json::array(), {}, libs, "https://m", platform::GameOs{"linux", "x64"});
  ASSERT_EQ(on_linux.natives.size(), 1u);
  EXPECT_EQ(on_linux.natives[0].jar, libs / "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3-natives-linux.jar");

  // The `natives` map of lwjgl has no osx entry, so there is nothing to unpack, yet its ordinary
  // jar stays on the class path.
  const auto on_osx =
      collect_libraries(Json::parse(kModern), Json::array(), {}, libs, "https://m", platform::GameOs{"osx", "arm64"});
  EXPECT_TRUE(on_osx.natives.empty());
  EXPECT_EQ(keys(on_osx),
            (std::vector<std::string>{"org.ow2.asm:asm", "org.lwjgl:lwjgl", "ca.weblite:java-objc-bridge"}));
}

TEST_F(Libraries, LoaderLibraryTakesTheGameLibrarysPlace) {
  // A loader profile that inherits from the game version adds its own libraries after the game's.
  const char* loader = R"([
    {"name": "net.fabricmc:fabric-loader:0.16.9", "url": "https://maven.example.org//"},
    {"name": "org.ow2.asm:asm:9.7.1", "url": "https://maven.example.org/", "sha1": "dddddddddddddddddddddddddddddddddddddddd"}
  ])";
  // asm 9.7.1 has the key of the game's asm and takes over index 0; fabric-loader has a new key
  // and goes to the end.
  const auto plan = collect(kModern, loader);
  EXPECT_EQ(keys(plan), (std::vector<std::string>{"org.ow2.asm:asm", "org.lwjgl:lwjgl", "net.fabricmc:fabric-loader"}));
  EXPECT_EQ(plan.classpath[0].path, libs / "org/ow2/asm/asm/9.7.1/asm-9.7.1.jar");
  // Only what the class path holds (and the natives jar) is fetched: the game's 9.6 is not.
  ASSERT_EQ(plan.items.size(), 4u);
  for (const auto& item : plan.items) EXPECT_NE(item.path, libs / "org/ow2/asm/asm/9.6/asm-9.6.jar");
  ASSERT_EQ(plan.natives.size(), 1u);
  // With the 9.6 jar gone from the list, the natives jar moves up to the front.
  EXPECT_EQ(plan.items[0].path, plan.natives[0].jar);
  EXPECT_EQ(plan.items[1].path, libs / "org/lwjgl/lwjgl/3.3.3/lwjgl-3.3.3.jar");
  // The repository address ends in two slashes, and the joined address has just one there.
  EXPECT_EQ(plan.items[2].url, "https://maven.example.org/net/fabricmc/fabric-loader/0.16.9/fabric-loader-0.16.9.jar");
  EXPECT_EQ(plan.items[2].sha1, std::nullopt);
  EXPECT_EQ(plan.items[2].size, std::nullopt);
  // Files to fetch follow the order of the lists, not of the class path: asm 9.7.1 is first on the
  // class path but last here.
  EXPECT_EQ(plan.items[3].url, "https://maven.example.org/org/ow2/asm/asm/9.7.1/asm-9.7.1.jar");
  // An entry without `downloads` can carry its checksum directly beside its name.
  EXPECT_EQ(plan.items[3].sha1, "dddddddddddddddddddddddddddddddddddddddd");

  // The same file named by a replaced entry and by one the class path keeps is still fetched.
  const char* same_file = R"([
    {"name": "org.ow2.asm:asm:9.6-again",
     "downloads": {"artifact": {"path": "org/ow2/asm/asm/9.6/asm-9.6.jar", "url": "https://l/asm-9.6.jar"}}}
  ])";
  // The version "9.6-again" gives the same key, so the game's entry is replaced, but both point to
  // one file. What to fetch must therefore be settled by the paths the class path holds; striking
  // out the files of replaced entries would lose this jar.
  const auto again = collect(kModern, same_file);
  EXPECT_EQ(again.classpath[0].path, libs / "org/ow2/asm/asm/9.6/asm-9.6.jar");
  EXPECT_EQ(again.items.front().path, libs / "org/ow2/asm/asm/9.6/asm-9.6.jar");
}

TEST_F(Libraries, MavenLibrariesWithoutUrlUseTheLibraryServer) {
  const auto plan = collect(R"({"libraries": [{"name": "com.mojang:brigadier:1.0.18"}, {"name": "bad:coords"},
                                               {"name": 5}]})");
  // "bad:coords" has too few parts for a path and the name 5 isn't text. Both are skipped without
  // an error and the rest of the list still counts.
  ASSERT_EQ(plan.items.size(), 1u);
  EXPECT_EQ(plan.items[0].url, "https://libraries.example.net/com/mojang/brigadier/1.0.18/brigadier-1.0.18.jar");
  EXPECT_EQ(keys(plan), (std::vector<std::string>{"com.mojang:brigadier"}));
}

TEST_F(Libraries, ArtifactWithoutUrlIsUsedOnlyWhenPresent) {
  const char* version = R"({"libraries": [
    {"name": "local:present:1", "downloads": {"artifact": {"path": "local/present.jar", "url": ""}}},
    {"name": "local:missing:1", "downloads": {"artifact": {"path": "local/missing.jar"}}},
    {"name": "local:nothing:1", "downloads": {}},
    {"name": "local:after:1", "downloads": {"artifact": {"path": "local/after.jar", "url": "https://l/after.jar"}}}
  ]})";
  // Has to be written before collect, which looks for the file while it builds the plan.
  write_text(libs / "local/present.jar", "jar");
  const auto plan = collect(version);
  // An artifact with an empty or absent address is not fetched. It joins the class path if the
  // file is already there and is dropped otherwise. An empty `downloads` object gives nothing at
  // all, with no turn to the library server.
  ASSERT_EQ(plan.items.size(), 1u);
  EXPECT_EQ(plan.items[0].url, "https://l/after.jar");
  EXPECT_EQ(keys(plan), (std::vector<std::string>{"local:present", "local:after"}));
  EXPECT_EQ(plan.classpath[0].path, libs / "local/present.jar");
}

TEST_F(Libraries, PathsLeavingTheLibrariesFolderAreLeftOut) {
  const char* version = R"({"libraries": [
    {"name": "evil:abs:1", "downloads": {"artifact": {"path": "/etc/evil.jar", "url": "https://l/a.jar"}}},
    {"name": "evil:up:1", "downloads": {"artifact": {"path": "a/../../evil.jar", "url": "https://l/b.jar"}}},
    {"name": "evil:drive:1", "downloads": {"artifact": {"path": "C:\\evil.jar", "url": "https://l/c.jar"}}},
    {"name": "evil:native:1", "natives": {"windows": "n"},
     "downloads": {"classifiers": {"n": {"path": "../../n.jar", "url": "https://l/n.jar"}}}},
    {"name": "..:..:..", "url": "https://m"},
    {"name": "ok:inside:1", "downloads": {"artifact": {"path": "a/../ok.jar", "url": "https://l/ok.jar"}}}
  ]})";
  // "a/../../evil.jar" first returns to the libraries folder and then climbs out of it. The drive
  // path must be refused on every system, even where it would be an ordinary file name. Natives
  // and paths made from coordinates are held to the same rule.
  const auto plan = collect(version);
  ASSERT_EQ(plan.items.size(), 1u);
  // Dots alone are no reason to refuse: "a/../ok.jar" stays inside. Path comparison goes by the
  // text, so the plan has to hold the shortened form.
  EXPECT_EQ(plan.items[0].path, libs / "ok.jar");
  EXPECT_TRUE(plan.natives.empty());
  EXPECT_EQ(keys(plan), (std::vector<std::string>{"ok:inside"}));
}

TEST_F(Libraries, ClientJarIsRequiredAndItsVersionIdChecked) {
  LibraryPlan plan;
  const fs::path dir = home.root() / "v";
  try {
    // A server download doesn't stand in for the client.
    add_client_jar(plan, Json::parse(R"({"downloads": {"server": {"url": "x"}}})"), dir, "1.0");
    // Reached only if the call returns, which would mean that the missing client went unreported.
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "This version has no client download");
  }
  // kModern does have a client download, so it is the version id that is refused here: it would
  // become part of the file name.
  EXPECT_THROW(add_client_jar(plan, Json::parse(kModern), dir, "../../evil"), Error);
  // Both calls must throw before they add anything to the plan.
  EXPECT_TRUE(plan.items.empty());
}

TEST(Classpath, JoinsWithTheSeparatorInOrder) {
  const std::vector<ClasspathEntry> entries{{"a:b", "/x/b.jar"}, {"client", "/v/1.0.jar"}};
  // A given separator makes the expected text the same on every system; the next check covers the
  // default one.
  EXPECT_EQ(classpath_text(entries, ';'), "/x/b.jar;/v/1.0.jar");
  EXPECT_EQ(classpath_text(entries), std::string("/x/b.jar") + platform::path_list_separator() + "/v/1.0.jar");
  EXPECT_EQ(classpath_text({}), "");
}

}  // namespace
}  // namespace qm
