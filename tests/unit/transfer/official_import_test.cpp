// The official game folder: what it holds, and copying its parts into a new instance.
#include <gtest/gtest.h>

#include "support/links.hpp"
#include "support/wine.hpp"
#include "unit/transfer/transfer_fixture.hpp"

namespace qm {
namespace {

using test::error_of;
using test::read_text;
using test::write_text;

class OfficialImport : public test::TransferTest {};

TEST_F(OfficialImport, ScanWhatTheFolderHolds) {
  Reply r = call("scan_minecraft");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.value, (Json{{"found", false}}));

  write_text(official() / "versions" / "1.20.1" / "1.20.1.json", "{}");
  write_text(official() / "versions" / "fabric-loader-0.15.11-1.20.1" / "fabric-loader-0.15.11-1.20.1.json", "{}");
  fs::create_directories(official() / "versions" / "broken");
  for (const char* f : {"a.jar", "B.JAR", "c.jar.disabled", ".jar"}) write_text(official() / "mods" / f, "");
  fs::create_directories(official() / "saves" / "W1");
  fs::create_directories(official() / "saves" / "W2");
  write_text(official() / "saves" / "stray.txt", "");
  write_text(official() / "shaderpacks" / "s.zip", "");
  write_text(official() / "options.txt", "");
  r = call("scan_minecraft");
  ASSERT_TRUE(r.ok);
  std::vector<std::string> versions = r.value["versions"];
  std::sort(versions.begin(), versions.end());
  EXPECT_EQ(versions, (std::vector<std::string>{"1.20.1", "fabric-loader-0.15.11-1.20.1"}));
  EXPECT_EQ(r.value["found"], true);
  EXPECT_EQ(r.value["mods"], 1);
  EXPECT_EQ(r.value["saves"], 3);
  EXPECT_EQ(r.value["resourcepacks"], 0);
  EXPECT_EQ(r.value["shaderpacks"], 1);
  EXPECT_EQ(r.value["screenshots"], 0);
  EXPECT_EQ(r.value["options"], true);
  EXPECT_EQ(r.value["servers"], false);
}

TEST_F(OfficialImport, MissingFolderComesFirst) {
  EXPECT_EQ(error_of(call("import_minecraft", {{"instanceId", "../bad"}, {"parts", Json::array()}})),
            "The Minecraft folder was not found");
  test::ScopedEnv no_appdata("APPDATA", std::nullopt);
  test::ScopedEnv no_xdg("XDG_CONFIG_HOME", std::nullopt);
  test::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(call("scan_minecraft").value, (Json{{"found", false}}));
}

TEST_F(OfficialImport, CopiesTheChosenParts) {
  write_text(official() / "saves" / "A" / "level.dat", "a");
  write_text(official() / "saves" / "B" / "level.dat", "b");
  for (const char* f : {"options.txt", "optionsof.txt", "optionsshaders.txt", "servers.dat", "servers.dat_old"}) {
    write_text(official() / f, f);
  }
  fs::create_directories(official() / "config");
  const std::pair<Json, int> rows[] = {
      {{"saves"}, 1}, {{"config", "moddata"}, 0}, {{"options", "servers"}, 3}, {{"mods"}, 0}};
  int n = 0;
  for (const auto& [parts, count] : rows) {
    const std::string id = "off" + std::to_string(n++);
    const Reply r = call("import_minecraft", {{"instanceId", id}, {"parts", parts}});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, count) << parts.dump();
    EXPECT_TRUE(fs::is_directory(instance(id)));
  }
  EXPECT_EQ(read_text(instance("off0") / "saves" / "B" / "level.dat"), "b");
  EXPECT_FALSE(fs::exists(instance("off1") / "config"));
  EXPECT_TRUE(fs::exists(instance("off2") / "optionsof.txt"));
  EXPECT_FALSE(fs::exists(instance("off2") / "optionsshaders.txt"));
  EXPECT_FALSE(fs::exists(instance("off2") / "servers.dat_old"));
  EXPECT_TRUE(host.events().empty());
  EXPECT_EQ(error_of(call("import_minecraft", {{"instanceId", "a:b"}, {"parts", Json::array()}})), "invalid name: a:b");
}

// The official folder is the player's own: its links are read through (a "saves" folder on another
// drive, a shared jar, a linked options file), with a guard against loops; what is left out (a loop,
// a link to nothing, a link into the new instance, a world whose name the world commands refuse)
// is named in the one progress text, and the original folder is never changed.
TEST_F(OfficialImport, ThePlayersLinksAreReadThroughAndWhatIsLeftOutIsNamed) {
  const fs::path elsewhere = home.root() / "other-drive";
  write_text(elsewhere / "Worlds" / "Far" / "level.dat", "far");
  write_text(elsewhere / "Worlds" / "Far" / "region" / "r.0.0.mca", "region");
  // Windows stores no control character in a name, and Wine shows a host link that leads nowhere
  // as no entry at all: those two rows are made where they can be.
#ifdef _WIN32
  const bool bad_names = false;
#else
  const bool bad_names = true;
#endif
  const bool dangling = !test::under_wine();
  const std::string bad = std::string("a\x01") + "b";
  if (bad_names) write_text(elsewhere / "Worlds" / bad / "level.dat", "bad name");
  write_text(elsewhere / "shared" / "sodium.jar", "sodium");
  write_text(elsewhere / "shared" / "pack" / "pack.mcmeta", "meta");
  write_text(elsewhere / "options.txt", "fov:90");
  write_text(official() / "mods" / "a.jar", "A");
  test::make_link(elsewhere / "Worlds", official() / "saves");
  test::make_link(elsewhere / "shared" / "sodium.jar", official() / "mods" / "sodium.jar");
  test::make_link(elsewhere / "shared" / "pack", official() / "mods" / "pack");
  if (dangling) test::make_link(elsewhere / "gone.jar", official() / "mods" / "gone.jar");
  // Links that would loop: to the world's own folder, and to the official folder itself.
  test::make_link(elsewhere / "Worlds" / "Far", elsewhere / "Worlds" / "Far" / "again");
  test::make_link(official(), official() / "mods" / "all");
  test::make_link(elsewhere / "options.txt", official() / "options.txt");
  const Reply r = call("import_minecraft", {{"instanceId", "links"}, {"parts", {"mods", "saves", "options"}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 3);
  const fs::path in = instance("links");
  EXPECT_EQ(read_text(in / "mods" / "a.jar"), "A");
  EXPECT_EQ(read_text(in / "mods" / "sodium.jar"), "sodium");
  EXPECT_EQ(read_text(in / "mods" / "pack" / "pack.mcmeta"), "meta");
  EXPECT_EQ(read_text(in / "saves" / "Far" / "level.dat"), "far");
  EXPECT_EQ(read_text(in / "saves" / "Far" / "region" / "r.0.0.mca"), "region");
  EXPECT_EQ(read_text(in / "options.txt"), "fov:90");
  // Nothing in the new instance is a link, and what was left out is not there.
  for (const auto& e : fs::recursive_directory_iterator(in)) EXPECT_FALSE(test::is_link(e.path())) << e.path();
  EXPECT_FALSE(fs::exists(in / "mods" / "gone.jar"));
  EXPECT_FALSE(fs::exists(in / "mods" / "all"));
  EXPECT_FALSE(fs::exists(in / "saves" / "Far" / "again"));
  EXPECT_FALSE(fs::exists(in / "saves" / bad));
  std::string named = dangling ? "Left out 3 entries that are no plain file of the launcher's folders (a link to "
                                 "another place, a pipe or a device): mods/all; mods/gone.jar; saves/Far/again"
                               : "Left out 2 entries that are no plain file of the launcher's folders (a link to "
                                 "another place, a pipe or a device): mods/all; saves/Far/again";
  if (bad_names) {
    named +=
        ". Left out 1 world whose names Quillmora cannot use (a control character, a character the system refuses, "
        "or a name that leads out of the folder): saves/a\xEF\xBF\xBD"
        "b";
  }
  EXPECT_EQ(progress_texts(), std::vector<std::string>{named});
  EXPECT_EQ(read_text(elsewhere / "Worlds" / "Far" / "level.dat"), "far");
  EXPECT_TRUE(test::is_link(official() / "saves"));
}

// A link in the official folder that leads into the instance being filled would copy the copy: it
// is left out, and named.
TEST_F(OfficialImport, ALinkIntoTheNewInstanceIsLeftOut) {
  fs::create_directories(instance("into").parent_path());
  fs::create_directories(official());
  // Wine shows a host link that leads nowhere as no entry at all: there the link to the instance is
  // made while its folder is there, and the one to a folder the import never makes is not made.
  const bool dangling = !test::under_wine();
  if (!dangling) fs::create_directories(instance("into"));
  test::make_link(instance("into"), official() / "mods");
  if (!dangling) fs::remove(instance("into"));
  if (dangling) test::make_link(instance("into") / "x", official() / "resourcepacks");
  write_text(official() / "shaderpacks" / "s.zip", "s");
  test::make_link(home.data() / "instances", official() / "shaderpacks" / "all");
  const Reply r =
      call("import_minecraft", {{"instanceId", "into"}, {"parts", {"mods", "resourcepacks", "shaderpacks"}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 1);
  EXPECT_EQ(read_text(instance("into") / "shaderpacks" / "s.zip"), "s");
  EXPECT_FALSE(fs::exists(instance("into") / "shaderpacks" / "all"));
  EXPECT_EQ(progress_texts(), std::vector<std::string>{
                                  dangling ? "Left out 3 entries that are no plain file of the launcher's folders "
                                             "(a link to another place, a pipe or a device): mods; resourcepacks; "
                                             "shaderpacks/all"
                                           : "Left out 2 entries that are no plain file of the launcher's folders "
                                             "(a link to another place, a pipe or a device): mods; shaderpacks/all"});
}

TEST_F(OfficialImport, FailuresRemoveTheInstance) {
  const std::string id(200, 'o');
  fs::path deep = official() / "saves";
  const std::size_t extra = instance(id).string().size() - official().string().size();
  while (deep.string().size() + extra + 7 < 4100) deep /= std::string(50, 'd');
  write_text(deep / "x.dat", "x");
  const Reply r = call("import_minecraft", {{"instanceId", id}, {"parts", {"mods", "saves"}}});
  ASSERT_FALSE(r.ok);
  EXPECT_NE(r.error.find("os error"), std::string::npos) << r.error;
  EXPECT_FALSE(fs::exists(instance(id)));
}

}  // namespace
}  // namespace qm
