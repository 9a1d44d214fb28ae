// The instance subsystem's commands on a temporary data folder: whole-folder copies and removals,
// storage use and the lost-instance scan.
#include <gtest/gtest.h>

#include <fstream>

#include "instances/lost_instances.hpp"
#include "launch/running.hpp"
#include "platform/folder_entries.hpp"
#include "platform/paths.hpp"
#include "support/invoke.hpp"
#include "support/links.hpp"
#include "support/temp_data.hpp"
#include "support/wine.hpp"

namespace qm {
namespace {

using test::error_of;
using test::read_text;
using test::write_text;

class InstanceCommands : public test::TempHomeTest {
 protected:
  Reply call(const std::string& name, const Json& args = Json::object()) { return test::invoke(app, name, args); }
  fs::path inst(const std::string& id) const { return home.data() / "instances" / id; }
  void write_bytes(const fs::path& p, std::size_t n) { write_text(p, std::string(n, 'x')); }
  App app{nullptr, std::make_shared<Running>()};
};

TEST_F(InstanceCommands, CopyMergesIntoAnExistingTarget) {
  // No source folder: nothing copied, no target made.
  EXPECT_TRUE(call("copy_instance_files", {{"fromId", "nosrc"}, {"toId", "dest"}}).ok);
  EXPECT_FALSE(fs::exists(inst("dest")));

  write_text(inst("src") / "options.txt", "new");
  write_text(inst("src") / "saves" / "w" / "level.dat", "lvl");
  write_text(inst("dest") / "options.txt", "old");
  write_text(inst("dest") / "mine.txt", "mine");
  write_text(inst("dest") / "saves" / "other" / "level.dat", "kept");
  ASSERT_TRUE(call("copy_instance_files", {{"fromId", "src"}, {"toId", "dest"}}).ok);
  EXPECT_EQ(read_text(inst("dest") / "options.txt"), "new");
  EXPECT_EQ(read_text(inst("dest") / "saves" / "w" / "level.dat"), "lvl");
  EXPECT_EQ(read_text(inst("dest") / "mine.txt"), "mine");
  EXPECT_EQ(read_text(inst("dest") / "saves" / "other" / "level.dat"), "kept");
  EXPECT_EQ(read_text(inst("src") / "options.txt"), "new");
}

TEST_F(InstanceCommands, CopyNamesTheFoldersItSharesWithItsSource) {
  // Folders and files the player linked stay links in the copy: the reply names the folders, the
  // instance's own in the order the player knows them, then others by name, and the files apart.
  // A link to nothing, a loop, and a link that leads elsewhere from the copy's place (into the
  // copy's own folder) share nothing and are not named.
  const fs::path out = home.root() / "outside";
  write_text(out / "saves" / "World" / "level.dat", "w");
  write_text(out / "mods" / "a.jar", "a");
  write_text(out / "options.txt", "fov:1");
  write_text(inst("src") / "saves" / "Mine" / "level.dat", "mine");
  for (const char* name : {"mods", "extra", "resourcepacks"}) test::make_link(out / "mods", inst("src") / name);
  test::make_link(out / "saves" / "World", inst("src") / "saves" / "Far");
  test::make_link(out / "options.txt", inst("src") / "options.txt");
  // (Wine shows a host link that leads nowhere as no entry at all: those cannot be made there.)
  const bool relative = !test::under_wine();
  if (relative) {
    test::make_link("Mine", inst("src") / "saves" / "Near");
    fs::create_directories(inst("src") / "config");
    test::make_link(home.root() / "unplugged" / "Gone", inst("src") / "saves" / "Dangling");
    test::make_link("Loop", inst("src") / "saves" / "Loop");
    test::make_link("loop.jar", inst("src") / "config" / "loop.jar");
  }
  const Reply r = call("copy_instance_files", {{"fromId", "src"}, {"toId", "dest"}});
  ASSERT_TRUE(r.ok) << error_of(r);
  if (!platform::can_make_links()) {
    // Where no program may make a link, the links are left out (and named in an event): nothing
    // is shared.
    EXPECT_EQ(r.value, nullptr);
    return;
  }
  EXPECT_EQ(r.value, (Json{{"shared", {"saves/Far", "mods", "resourcepacks", "extra"}}, {"files", {"options.txt"}}}));
  if (relative) {
    EXPECT_TRUE(test::is_link(inst("dest") / "saves" / "Near"));
  }
  EXPECT_TRUE(test::is_link(inst("dest") / "saves" / "Far"));
  EXPECT_EQ(read_text(inst("dest") / "saves" / "Mine" / "level.dat"), "mine");
  // Without links the copy shares nothing, and says so by the reply it always had; so does a copy
  // whose links lead nowhere, and one that shares files alone names them alone.
  write_text(inst("plain") / "saves" / "Mine" / "level.dat", "mine");
  EXPECT_EQ(call("copy_instance_files", {{"fromId", "plain"}, {"toId", "plain2"}}).value, nullptr);
  if (!test::under_wine()) {
    test::make_link(home.root() / "unplugged" / "Gone", inst("plain") / "saves" / "Dangling");
    EXPECT_EQ(call("copy_instance_files", {{"fromId", "plain"}, {"toId", "plain3"}}).value, nullptr);
  }
  test::make_link(out / "options.txt", inst("plain") / "options.txt");
  EXPECT_EQ(call("copy_instance_files", {{"fromId", "plain"}, {"toId", "plain4"}}).value,
            (Json{{"shared", Json::array()}, {"files", {"options.txt"}}}));
}

TEST_F(InstanceCommands, CopyRefusesBadIdsAndItself) {
  write_text(inst("same") / "options.txt", "keep me");
  const struct {
    const char* from;
    const char* to;
    const char* err;
  } rows[] = {
      {"same", "a\\b", "invalid name: a\\b"},
      {"..", "x", "invalid name: .."},
      {"same", "../../etc", "invalid name: ../../etc"},
      {"same", "/tmp", "invalid name: /tmp"},
      {"same", "C:x", "invalid name: C:x"},
      {"same", "same", "An instance cannot be copied onto itself"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(error_of(call("copy_instance_files", {{"fromId", r.from}, {"toId", r.to}})), r.err);
  EXPECT_EQ(read_text(inst("same") / "options.txt"), "keep me");
  EXPECT_EQ(error_of(call("copy_instance_files", {{"fromId", "same"}})),
            "command copy_instance_files missing required key toId");
}

TEST_F(InstanceCommands, DeleteRemovesOnlyItsFolder) {
  EXPECT_TRUE(call("delete_instance_files", {{"instanceId", "none"}}).ok);
  write_text(inst("gone") / "a" / "b.txt", "x");
  write_text(inst("other") / "c.txt", "y");
  EXPECT_TRUE(call("delete_instance_files", {{"instanceId", "gone"}}).ok);
  EXPECT_FALSE(fs::exists(inst("gone")));
  EXPECT_TRUE(fs::exists(inst("other") / "c.txt"));
  for (const char* bad : {"", ".", "..", "a..b", "../other", "x/y", "x\\y", "C:"}) {
    EXPECT_EQ(error_of(call("delete_instance_files", {{"instanceId", bad}})), std::string("invalid name: ") + bad);
  }
  EXPECT_TRUE(fs::exists(inst("other") / "c.txt"));
}

TEST_F(InstanceCommands, DeleteKeepsTheFolderOfARunningInstance) {
  write_text(inst("live") / "saves" / "w" / "level.dat", "world");
  {
    auto claim = app.running->claim("live");
    ASSERT_TRUE(claim);
    EXPECT_EQ(error_of(call("delete_instance_files", {{"instanceId", "live"}})), "The instance is running");
    EXPECT_EQ(read_text(inst("live") / "saves" / "w" / "level.dat"), "world");
  }
  EXPECT_TRUE(call("delete_instance_files", {{"instanceId", "live"}}).ok);
  EXPECT_FALSE(fs::exists(inst("live")));
}

TEST_F(InstanceCommands, StorageUsageCountsSharedAndEachInstance) {
  // A data folder without "shared" or "instances".
  Reply r = call("storage_usage");
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(r.value, (Json{{"shared", 0}, {"instances", Json::array()}}));

  write_bytes(home.data() / "shared" / "versions" / "v.jar", 1000);
  write_bytes(home.data() / "shared" / "libraries" / "a" / "b.jar", 24);
  write_bytes(inst("a") / "saves" / "w" / "level.dat", 300);
  write_bytes(inst("a") / "mods" / "m.jar", 50);
  write_bytes(inst("a") / "logs" / "latest.log", 7);
  write_bytes(inst("a") / "crash-reports" / "c.txt", 3);
  write_bytes(inst("a") / "options.txt", 40);
  write_bytes(inst("b") / "options.txt", 5);
  write_bytes(home.data() / "instances" / "stray.txt", 999);  // counted nowhere
  write_bytes(home.data() / "main.lock", 999);                // counted nowhere
  write_bytes(home.data() / "backups" / "x.zip", 11);

  r = call("storage_usage");
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(r.value["shared"], 1024);
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& i : r.value["instances"]) sizes[i["id"]] = i["size"];
  EXPECT_EQ(sizes, (std::map<std::string, std::uint64_t>{{"a", 400}, {"b", 5}}));

  r = call("disk_usage");
  ASSERT_TRUE(r.ok) << error_of(r);
  Json a;
  for (const auto& i : r.value["instances"]) {
    if (i["id"] == "a") a = i;
    if (i["id"] == "b") {
      EXPECT_EQ(i["saves"], 0);
      EXPECT_EQ(i["mods"], 0);
      EXPECT_EQ(i["logs"], 0);
    }
  }
  EXPECT_EQ(a, (Json{{"id", "a"}, {"size", 400}, {"saves", 300}, {"mods", 50}, {"logs", 10}}));
  std::map<std::string, std::uint64_t> other;
  for (const auto& o : r.value["other"]) other[o["name"]] = o["size"];
  EXPECT_EQ(other, (std::map<std::string, std::uint64_t>{{"shared", 1024}, {"backups", 11}}));
}

// A link to a folder outside is listed as an instance and counted; a link inside an instance is
// not entered by the size walk.
TEST_F(InstanceCommands, StorageCountsALinkedInstanceButNoLinkInside) {
  write_bytes(home.root() / "outside" / "big.bin", 5000);
  write_bytes(inst("b") / "options.txt", 5);
  test::make_link(home.root() / "outside", inst("linked"));
  test::make_link(home.root() / "outside", inst("b") / "loop");
  const Reply r = call("storage_usage");
  ASSERT_TRUE(r.ok) << error_of(r);
  std::map<std::string, std::uint64_t> sizes;
  for (const auto& i : r.value["instances"]) sizes[i["id"]] = i["size"];
  EXPECT_EQ(sizes.size(), 2u);
  EXPECT_LT(sizes["b"], 5000u);
  EXPECT_GE(sizes["b"], 5u);
  EXPECT_EQ(sizes["linked"], 5000u);
  // Nor does the disk usage enter an instance's saves, mods or logs folder that is a link.
  write_bytes(inst("c") / "options.txt", 7);
  for (const char* part : {"saves", "mods", "logs", "crash-reports"}) {
    test::make_link(home.root() / "outside", inst("c") / part);
  }
  const Reply d = call("disk_usage");
  ASSERT_TRUE(d.ok) << error_of(d);
  Json c;
  for (const auto& i : d.value["instances"]) {
    if (i["id"] == "c") c = i;
  }
  EXPECT_EQ(c, (Json{{"id", "c"}, {"size", 7}, {"saves", 0}, {"mods", 0}, {"logs", 0}}));
}

TEST_F(InstanceCommands, StorageSkipsWhatCannotBeRead) {
  // A dangling link and a link loop are entries that lead nowhere: they neither fail nor count
  // as instances.
  fs::create_directories(home.data() / "instances");
  test::make_link(home.root() / "missing", inst("dangling"));
  test::make_link(inst("loop2"), inst("loop1"));
  test::make_link(inst("loop1"), inst("loop2"));
  write_bytes(inst("ok") / "f", 9);
  const Reply r = call("storage_usage");
  ASSERT_TRUE(r.ok) << error_of(r);
  EXPECT_EQ(r.value["instances"], (Json::array({{{"id", "ok"}, {"size", 9}}})));
}

TEST(LostInstanceLog, ReadsVersionAndLoaderFromTheFirstMarkedLine) {
  const struct {
    std::string head;
    std::string mc;
    std::string loader;
  } rows[] = {
      {"[main/INFO]: Loading Minecraft 1.20.1 with Fabric Loader 0.14.21\n", "1.20.1", "Fabric"},
      {"x\r\n[INFO] Loading Minecraft 1.20.4 with NeoForge 20.4 (not Forge)\r\n", "1.20.4", "NeoForge"},
      {"Loading Minecraft 1.19.2 Forge 43\n", "1.19.2", "Forge"},
      {"Loading Minecraft 1.20 Quilt\n", "1.20", "Quilt"},
      {"Loading Minecraft 26.3\nLoading Minecraft 1.0 Fabric\n", "26.3", "Vanilla"},
      {"Loading Minecraft \xe3\x80\x80 1.21 Loading Minecraft Fabric\n", "1.21", "Vanilla"},
      {"Loading Minecraft    \n", "", "Vanilla"},
      {"loading minecraft 1.20\n", "", ""},
      {"", "", ""},
  };
  for (const auto& r : rows) {
    const LogFacts f = read_log_facts(r.head);
    EXPECT_EQ(f.mc, r.mc) << r.head;
    EXPECT_EQ(f.loader, r.loader) << r.head;
  }
}

TEST_F(InstanceCommands, FindLostInstancesScansRealFolders) {
  EXPECT_EQ(call("find_lost_instances", {{"known", Json::array()}}).value, Json::array());

  // Known, with mods and worlds: never reported.
  write_text(inst("known1") / "mods" / "a.jar", "a");
  // Options, screenshots and resource packs but no mods or worlds: not reported.
  write_text(inst("plain") / "options.txt", "o");
  write_text(inst("plain") / "screenshots" / "s.png", "p");
  write_text(inst("plain") / "resourcepacks" / "r.zip", "r");
  write_text(inst("plain") / "mods" / "readme.txt", "r");
  // Mods of every spelling, a folder named like a jar, and a Fabric log.
  write_text(inst("modded") / "mods" / "Sodium.JAR", "s");
  write_text(inst("modded") / "mods" / "old.jar.disabled", "o");
  fs::create_directories(inst("modded") / "mods" / "x.jar");
  write_text(inst("modded") / "mods" / "notes.txt", "n");
  write_text(inst("modded") / "logs" / "latest.log",
             "[12:00:00] [main/INFO]: Loading Minecraft 1.20.1 with Fabric Loader 0.14.21\n");
  // Worlds only, the marker beyond the first 6,000 bytes.
  fs::create_directories(inst("worlds") / "saves" / "w1");
  fs::create_directories(inst("worlds") / "saves" / "w2");
  write_text(inst("worlds") / "saves" / "file.dat", "not a world");
  write_text(inst("worlds") / "logs" / "latest.log", std::string(6000, 'x') + "\nLoading Minecraft 1.20.1 Fabric\n");
  // Names the pages could not use as an id (the last three are names only Linux folders have: on
  // Windows ':' names a drive or stream, '\\' parts a path, and names are UTF-16).
  write_text(inst("a..b") / "mods" / "a.jar", "a");
  if (!platform::windows_file_names()) {
    write_text(inst("c:d") / "mods" / "a.jar", "a");
    write_text(inst("e\\f") / "mods" / "a.jar", "a");
    write_text(inst("bad\xff") / "mods" / "a.jar", "a");
  }
  // A file in "instances" is no instance.
  write_text(home.data() / "instances" / "stray.jar", "s");

  const Reply r = call("find_lost_instances", {{"known", {"known1", "MODDED"}}});
  ASSERT_TRUE(r.ok) << error_of(r);
  std::map<std::string, Json> by_id;
  for (const auto& i : r.value) by_id[i["id"]] = i;
  ASSERT_EQ(by_id.size(), 2u) << r.value.dump();
  const Json& m = by_id["modded"];
  EXPECT_EQ(m["mods"], 3);
  EXPECT_EQ(m["saves"], 0);
  EXPECT_EQ(m["mc"], "1.20.1");
  EXPECT_EQ(m["loader"], "Fabric");
  EXPECT_GT(m["modified"].get<std::uint64_t>(), 1600000000u);
  const Json& w = by_id["worlds"];
  EXPECT_EQ(w["mods"], 0);
  EXPECT_EQ(w["saves"], 2);
  EXPECT_EQ(w["mc"], "");
  EXPECT_EQ(w["loader"], "");

  EXPECT_EQ(error_of(call("find_lost_instances")), "command find_lost_instances missing required key known");
  EXPECT_EQ(call("find_lost_instances", {{"known", {"known1", "modded", "worlds"}}}).value, Json::array());
}

TEST(LostInstanceCount, CountsModFilesAndWorldFolders) {
  test::TempHome home;
  const fs::path d = home.root() / "x";
  EXPECT_EQ(count_instance_entries(d, CountMode::mods), 0u);
  write_text(d / "a.Jar", "");
  write_text(d / "b.jar.DISABLED", "");
  write_text(d / "c.jar.bak", "");
  fs::create_directories(d / "sub");
  fs::create_directories(d / "sub2");
  EXPECT_EQ(count_instance_entries(d, CountMode::mods), 2u);
  EXPECT_EQ(count_instance_entries(d, CountMode::folders), 2u);
}

// A link to a folder counts as a world folder; a link to nothing counts as nothing.
TEST(LostInstanceCount, LinksCountAsWhatTheyLeadTo) {
  test::TempHome home;
  const fs::path d = home.root() / "x";
  write_text(d / "a.jar", "");
  fs::create_directories(d / "sub");
  test::make_link(d / "sub", d / "sublink");
  test::make_link(d / "nowhere", d / "dangling");
  EXPECT_EQ(count_instance_entries(d, CountMode::mods), 1u);
  EXPECT_EQ(count_instance_entries(d, CountMode::folders), 2u);
}

}  // namespace
}  // namespace qm
