// The official game folder: what it holds, and copying its parts into a new instance.
#include <gtest/gtest.h>

#include "support/links.hpp"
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

TEST_F(OfficialImport, LinksOutsideAreLeftOutAndFailuresRemoveTheInstance) {
  write_text(home.root() / "secret" / "key.txt", "secret");
  write_text(official() / "mods" / "a.jar", "A");
  test::make_link(home.root() / "secret" / "key.txt", official() / "mods" / "key.jar");
  Reply r = call("import_minecraft", {{"instanceId", "links"}, {"parts", {"mods"}}});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, 1);
  EXPECT_TRUE(fs::exists(instance("links") / "mods" / "a.jar"));
  EXPECT_FALSE(fs::exists(instance("links") / "mods" / "key.jar"));

  const std::string id(200, 'o');
  fs::path deep = official() / "saves";
  const std::size_t extra = instance(id).string().size() - official().string().size();
  while (deep.string().size() + extra + 7 < 4100) deep /= std::string(50, 'd');
  write_text(deep / "x.dat", "x");
  r = call("import_minecraft", {{"instanceId", id}, {"parts", {"mods", "saves"}}});
  ASSERT_FALSE(r.ok);
  EXPECT_NE(r.error.find("os error"), std::string::npos) << r.error;
  EXPECT_FALSE(fs::exists(instance(id)));
}

}  // namespace
}  // namespace qm
