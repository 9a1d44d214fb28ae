// Worlds: listing with names, sizes and times, deleting, duplicating, renaming and copying, with
// odd names, links, and a running game.
#include <chrono>

#include "app/command_table.hpp"
#include "core/command.hpp"
#include "core/data_dir.hpp"
#include "core/name_length.hpp"
#include "core/utf8_text.hpp"
#include "core/zip.hpp"
#include "platform/folder_entries.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "support/file_times.hpp"
#include "support/links.hpp"
#include "support/wine.hpp"
#include "worlds_fixture.hpp"

namespace qm {
namespace {

using test::read_text;
using test::tree_of;
using test::write_text;

class Worlds : public test::InstanceFilesTest {
 protected:
  static void set_time(const fs::path& p, std::int64_t unix_seconds) { test::set_write_time(p, unix_seconds); }
  Json names(const std::string& id) {
    Json out = Json::array();
    for (const Json& w : ok("list_worlds", {{"instanceId", id}})) out.push_back(w["name"]);
    return out;
  }
};

TEST_F(Worlds, ListingWithNamesSizesAndTimes) {
  const fs::path a = make_world("i1", "Old world");
  const fs::path b = make_world("i1", "Wörld ✨ 2");
  const fs::path c = make_world("i1", ".hidden.world");
  set_time(a, 1'600'000'000);
  set_time(b, 1'700'000'000);
  set_time(c, 1'650'000'000);
  write_text(inst("i1") / "saves" / "not-a-world.dat", "file");  // files are no worlds
  const Json list = ok("list_worlds", {{"instanceId", "i1"}});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (Json{{"name", "Wörld ✨ 2"}, {"modified", 1'700'000'000}, {"size", test::bytes_below(b)}}));
  EXPECT_EQ(list[1]["name"], ".hidden.world");
  EXPECT_EQ(list[2]["name"], "Old world");
  EXPECT_EQ(list[2]["modified"], 1'600'000'000);
}

TEST_F(Worlds, MissingSavesAndPreEpochTimes) {
  EXPECT_EQ(ok("list_worlds", {{"instanceId", "nothing"}}), Json::array());
  const fs::path w = make_world("i1", "Ancient");
  set_time(w, -1000);
  if (test::under_wine()) GTEST_SKIP() << "Wine keeps a folder's own time for a date before 1970";
  EXPECT_EQ(ok("list_worlds", {{"instanceId", "i1"}})[0]["modified"], 0);
}

TEST_F(Worlds, SameSecondKeepsListingOrder) {
  for (const char* n : {"a", "b", "c", "d"}) set_time(make_world("i1", n), 1'700'000'000);
  Json listed = Json::array();
  for (const auto& e : fs::directory_iterator(inst("i1") / "saves")) listed.push_back(e.path().filename().string());
  EXPECT_EQ(names("i1"), listed);
}

TEST_F(Worlds, CopiesInProgressAreNotWorlds) {
  fs::create_directories(inst("i1") / "saves" / ".0011223344556677.quillmora-part");
  fs::create_directories(inst("i1") / "saves" / "Whole");
  EXPECT_EQ(names("i1"), Json::array({"Whole"}));
}

TEST_F(Worlds, AWorldThatIsALinkIsListedReadThroughAndActedOnAsTheLink) {
  // A world the player moved to another disk and linked back: listed, marked as a link; backed up,
  // duplicated and copied from where it leads (a link inside it stays a link); renamed and deleted
  // as the link, never what it leads to.
  const fs::path outside = home.root() / "elsewhere" / "Linked";
  const fs::path secret = home.root() / "secret";
  write_text(outside / "level.dat", "linked");
  write_text(secret / "key.txt", "private");
  test::make_link(secret, outside / "out");
  make_world("i1", "Mine");
  set_time(inst("i1") / "saves" / "Mine", 1'600'000'000);
  test::make_link(outside, inst("i1") / "saves" / "Linked");
  set_time(outside, 1'700'000'000);
  const Json list = ok("list_worlds", {{"instanceId", "i1"}});
  ASSERT_EQ(list.size(), 2u) << list.dump();
  EXPECT_EQ(list[0]["name"], "Linked");
  EXPECT_EQ(list[0]["modified"], 1'700'000'000);
  EXPECT_GE(list[0]["size"].get<std::uint64_t>(), 6u);  // its level.dat, from where it leads
  EXPECT_EQ(list[0]["link"], true);
  EXPECT_EQ(list[1]["name"], "Mine");
  EXPECT_FALSE(list[1].contains("link"));

  // A link inside is copied as a link; where the system lets no program make one (Windows), it is
  // left out (and named: see the backups tests).
  const auto copied_link = [](const fs::path& p) {
    return platform::can_make_links() ? test::is_link(p) : !platform::entry_info(p).has_value();
  };
  const fs::path backup = utf8_path(ok("backup_world", {{"instanceId", "i1"}, {"world", "Linked"}}).get<std::string>());
  EXPECT_FALSE(test::is_link(backup));
  EXPECT_EQ(read_text(backup / "level.dat"), "linked");
  EXPECT_TRUE(copied_link(backup / "out"));
  EXPECT_EQ(ok("world_op", {{"instanceId", "i1"}, {"world", "Linked"}, {"op", "duplicate"}, {"arg", ""}}),
            "Linked copy");
  EXPECT_FALSE(test::is_link(inst("i1") / "saves" / "Linked copy"));
  EXPECT_EQ(read_text(inst("i1") / "saves" / "Linked copy" / "level.dat"), "linked");
  EXPECT_TRUE(copied_link(inst("i1") / "saves" / "Linked copy" / "out"));
  EXPECT_EQ(ok("world_op", {{"instanceId", "i1"}, {"world", "Linked"}, {"op", "copy"}, {"arg", "i2"}}), "Linked");
  EXPECT_FALSE(test::is_link(inst("i2") / "saves" / "Linked"));
  EXPECT_EQ(read_text(inst("i2") / "saves" / "Linked" / "level.dat"), "linked");

  EXPECT_EQ(ok("world_op", {{"instanceId", "i1"}, {"world", "Linked"}, {"op", "rename"}, {"arg", "Moved"}}), "Moved");
  EXPECT_TRUE(test::is_link(inst("i1") / "saves" / "Moved"));
  EXPECT_FALSE(fs::exists(inst("i1") / "saves" / "Linked"));
  EXPECT_TRUE(ok("delete_world", {{"instanceId", "i1"}, {"world", "Moved"}}).is_null());
  EXPECT_FALSE(test::is_link(inst("i1") / "saves" / "Moved"));
  EXPECT_EQ(read_text(outside / "level.dat"), "linked");
  EXPECT_EQ(read_text(secret / "key.txt"), "private");
  EXPECT_TRUE(test::is_link(outside / "out"));
  EXPECT_EQ(names("i1"), Json::array({"Linked copy", "Mine"}));
  // A link that leads to nothing, or to a file, is no world: not listed, and left alone. (Wine
  // shows a host link that leads nowhere as no entry at all: that one cannot be made there.)
  const bool dangling = !test::under_wine();
  if (dangling) test::make_link(home.root() / "nowhere", inst("i1") / "saves" / "Dangling");
  test::make_link(outside / "level.dat", inst("i1") / "saves" / "FileLink");
  EXPECT_EQ(names("i1"), Json::array({"Linked copy", "Mine"}));
  if (dangling) {
    EXPECT_EQ(test::error_of(call("backup_world", {{"instanceId", "i1"}, {"world", "Dangling"}})), "World not found");
  }
  EXPECT_TRUE(ok("delete_world", {{"instanceId", "i1"}, {"world", "FileLink"}}).is_null());
  EXPECT_TRUE(test::is_link(inst("i1") / "saves" / "FileLink"));
  EXPECT_EQ(read_text(outside / "level.dat"), "linked");
}

TEST_F(Worlds, Delete) {
  make_world("i1", "Gone");
  write_text(inst("i1") / "saves" / "AFile", "x");
  EXPECT_TRUE(ok("delete_world", {{"instanceId", "i1"}, {"world", "Gone"}}).is_null());
  EXPECT_FALSE(fs::exists(inst("i1") / "saves" / "Gone"));
  // A file named like a world is left alone; a name that is not there is no world.
  EXPECT_TRUE(ok("delete_world", {{"instanceId", "i1"}, {"world", "AFile"}}).is_null());
  EXPECT_TRUE(fs::exists(inst("i1") / "saves" / "AFile"));
  EXPECT_EQ(test::error_of(call("delete_world", {{"instanceId", "i1"}, {"world", "Gone"}})), "World not found");
  for (const std::string bad : {"..", "../..", "a/b", "/etc", ".", "x\ny"}) {
    // A control character is shown as U+FFFD, never echoed.
    std::string shown = bad;
    if (const auto nl = shown.find('\n'); nl != std::string::npos) shown.replace(nl, 1, "\xEF\xBF\xBD");
    EXPECT_EQ(test::error_of(call("delete_world", {{"instanceId", "i1"}, {"world", bad}})), "invalid name: " + shown);
  }
  EXPECT_TRUE(fs::exists(inst("i1")));
}

TEST_F(Worlds, RunningInstanceKeepsItsWorlds) {
  make_world("i1", "Open");
  auto claim = app.running->claim("i1");
  ASSERT_TRUE(claim);
  EXPECT_EQ(test::error_of(call("delete_world", {{"instanceId", "i1"}, {"world", "Open"}})), "The instance is running");
  EXPECT_EQ(
      test::error_of(call("world_op", {{"instanceId", "i1"}, {"world", "Open"}, {"op", "rename"}, {"arg", "New"}})),
      "The instance is running");
  EXPECT_TRUE(fs::exists(inst("i1") / "saves" / "Open" / "level.dat"));
  // Copies read only: still allowed.
  EXPECT_EQ(ok("world_op", {{"instanceId", "i1"}, {"world", "Open"}, {"op", "duplicate"}, {"arg", ""}}), "Open copy");
}

TEST_F(Worlds, DuplicateNumbersFreeNames) {
  const fs::path base = make_world("i1", "Base");
  fs::create_directories(inst("i1") / "saves" / "Base copy");
  const auto dup = [&] {
    return ok("world_op", {{"instanceId", "i1"}, {"world", "Base"}, {"op", "duplicate"}, {"arg", "ignored"}});
  };
  EXPECT_EQ(dup(), "Base copy 2");
  write_text(inst("i1") / "saves" / "Base copy 3", "a file takes the name too");
  EXPECT_EQ(dup(), "Base copy 4");
  EXPECT_EQ(tree_of(inst("i1") / "saves" / "Base copy 4"), tree_of(base));
  // No temporary folder stays behind.
  for (const auto& e : fs::directory_iterator(inst("i1") / "saves")) {
    EXPECT_EQ(e.path().filename().string().find("quillmora-part"), std::string::npos);
  }
}

TEST_F(Worlds, Rename) {
  make_world("i1", "World");
  make_world("i1", "Other");
  const auto rename = [&](const std::string& to) {
    return call("world_op", {{"instanceId", "i1"}, {"world", "World"}, {"op", "rename"}, {"arg", to}});
  };
  const struct {
    std::string to, error;
  } refusals[] = {
      {"Other", "A world with that name already exists"},
      {"WORLD", "A world with that name already exists"},  // names ignore case on Windows
      {"other", "A world with that name already exists"},
      {"   ", "A world with that name already exists"},
      {"a/b", "invalid name: a/b"},
      {"..", "invalid name: .."},
      {"", "invalid name: "},
  };
  for (const auto& row : refusals) EXPECT_EQ(test::error_of(rename(row.to)), row.error) << row.to;
  const Reply r = rename("  My New World  ");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "My New World");
  EXPECT_TRUE(fs::exists(inst("i1") / "saves" / "My New World" / "level.dat"));
  EXPECT_FALSE(fs::exists(inst("i1") / "saves" / "World"));
  // White space beyond ASCII (no-break space, ideographic space, em space) is trimmed too.
  const Reply again = call(
      "world_op",
      {{"instanceId", "i1"}, {"world", "My New World"}, {"op", "rename"}, {"arg", "\u00a0 Neue Welt\u3000\u2003"}});
  ASSERT_TRUE(again.ok) << again.error;
  EXPECT_EQ(again.value, "Neue Welt");
  EXPECT_TRUE(fs::exists(inst("i1") / "saves" / "Neue Welt" / "level.dat"));
}

TEST_F(Worlds, NamesThatAreNotUtf8AreLeftOut) {
  make_world("i1", "Good");
  make_world("i1", "Bad\xff\xfeName");
  EXPECT_EQ(names("i1"), Json::array({"Good"}));
}

TEST_F(Worlds, CopyToAnotherInstance) {
  const fs::path w = make_world("i1", "Trip");
  EXPECT_EQ(ok("world_op", {{"instanceId", "i1"}, {"world", "Trip"}, {"op", "copy"}, {"arg", "fresh"}}), "Trip");
  EXPECT_EQ(tree_of(inst("fresh") / "saves" / "Trip"), tree_of(w));
  EXPECT_EQ(ok("world_op", {{"instanceId", "i1"}, {"world", "Trip"}, {"op", "copy"}, {"arg", "i1"}}), "Trip 2");
  EXPECT_EQ(
      test::error_of(call("world_op", {{"instanceId", "i1"}, {"world", "Trip"}, {"op", "copy"}, {"arg", "../x"}})),
      "invalid name: ../x");
}

TEST_F(Worlds, OpRefusals) {
  make_world("i1", "W");
  write_text(inst("i1") / "saves" / "F", "file");
  const struct {
    std::string world, op, error;
  } rows[] = {
      {"W", "Copy", "unknown action"},
      {"W", "delete", "unknown action"},
      {"Missing", "duplicate", "World not found"},
      {"F", "duplicate", "World not found"},
      {"../saves", "duplicate", "invalid name: ../saves"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(
        test::error_of(call("world_op", {{"instanceId", "i1"}, {"world", row.world}, {"op", row.op}, {"arg", ""}})),
        row.error)
        << row.world << " " << row.op;
  }
}

// One rule for world names: a world that is listed can be deleted, copied, renamed, backed up,
// restored and exported, also one whose name holds two full stops; a folder whose name the world
// commands refuse is not listed.
TEST_F(Worlds, AListedWorldWorksWithEveryWorldCommand) {
  const fs::path w = make_world("i1", "My..World");
  if (!platform::windows_file_names()) {
    // Names this system stores but the world commands refuse (a Windows program never meets them).
    make_world("i1", "a:b");
    make_world("i1", "tab\there");
  }
  EXPECT_EQ(names("i1"), Json::array({"My..World"}));

  const Json backup = ok("backup_world", {{"instanceId", "i1"}, {"world", "My..World"}});
  ASSERT_TRUE(backup.is_string());
  const std::string backup_name = path_to_string(utf8_path(backup.get<std::string>()).filename());
  EXPECT_TRUE(backup_name.starts_with("My..World-")) << backup_name;
  EXPECT_EQ(ok("restore_backup", {{"instanceId", "i1"}, {"backup", backup_name}}),
            "My..World-restored-" + backup_name.substr(10));
  EXPECT_EQ(ok("world_op", {{"instanceId", "i1"}, {"world", "My..World"}, {"op", "duplicate"}, {"arg", ""}}),
            "My..World copy");
  EXPECT_EQ(
      ok("world_op", {{"instanceId", "i1"}, {"world", "My..World copy"}, {"op", "rename"}, {"arg", "Our..World"}}),
      "Our..World");
  EXPECT_EQ(ok("world_op", {{"instanceId", "i1"}, {"world", "My..World"}, {"op", "copy"}, {"arg", "i2"}}), "My..World");
  EXPECT_EQ(tree_of(inst("i2") / "saves" / "My..World"), tree_of(w));

  const Json exported = ok("export_instance", {{"instanceId", "i1"},
                                               {"manifest", R"({"name":"Dots"})"},
                                               {"content", false},
                                               {"settings", false},
                                               {"worlds", {"My..World"}}});
  ASSERT_TRUE(exported.is_string());
  const ZipReader zip(utf8_path(exported.get<std::string>()));
  EXPECT_TRUE(zip.find("files/saves/My..World/level.dat").has_value());

  EXPECT_TRUE(ok("delete_world", {{"instanceId", "i1"}, {"world", "My..World"}}).is_null());
  EXPECT_FALSE(fs::exists(w));
  // ".." alone is still no world name anywhere.
  for (const char* cmd : {"backup_world", "delete_world"}) {
    EXPECT_EQ(test::error_of(call(cmd, {{"instanceId", "i1"}, {"world", ".."}})), "invalid name: ..") << cmd;
  }
}

// A listed world whose name is near the system's limit for one file name still backs up,
// restores, duplicates and copies: each name made from it is shortened to fit, never inside a
// character, and keeps what tells it apart (its time, "copy", its number).
TEST_F(Worlds, AWorldWithALongNameWorksWithEveryWorldCommand) {
  const struct {
    const char* what;
    std::string name;
  } rows[] = {
      {"250 bytes", std::string(250, 'w')},
      {"255 bytes", std::string(255, 'v')},
      // 255 bytes of two-byte letters after one "a": a cut lands between two bytes of one letter.
      {"letters of two bytes", "a" +
                                   [] {
                                     std::string s;
                                     for (int i = 0; i < 127; ++i) s += "\xC3\xA9";
                                     return s;
                                   }()},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Windows counts a name in UTF-16 units, so a name made of two-byte letters leaves room for
    // the backup's suffix; Wine stores it on a host whose limit is 255 bytes and so cannot.
    if (test::under_wine() && row.name.find('\xC3') != std::string::npos) continue;
    const std::string id = "long" + std::to_string(n++);
    make_world(id, row.name);
    ASSERT_EQ(names(id), Json::array({row.name}));
    const auto fits = [&](const std::string& made) {
      EXPECT_FALSE(name_too_long(made)) << made.size();
      EXPECT_TRUE(is_utf8(made));
      EXPECT_TRUE(is_world_name(made)) << made;
    };

    const Reply backup = call("backup_world", {{"instanceId", id}, {"world", row.name}});
    ASSERT_TRUE(backup.ok) << backup.error;
    const std::string backup_name = path_to_string(utf8_path(backup.value.get<std::string>()).filename());
    fits(backup_name);
    const Json listed = ok("list_backups", {{"instanceId", id}});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["name"], backup_name);
    const std::string world_part = listed[0]["world"];
    EXPECT_TRUE(row.name.starts_with(world_part)) << world_part;
    EXPECT_EQ(tree_of(inst(id) / "backups" / utf8_path(backup_name)),
              tree_of(inst(id) / "saves" / utf8_path(row.name)));

    std::vector<std::string> made;
    for (int i = 0; i < 2; ++i) {
      const Reply restored = call("restore_backup", {{"instanceId", id}, {"backup", backup_name}});
      ASSERT_TRUE(restored.ok) << restored.error;
      made.push_back(restored.value);
    }
    EXPECT_TRUE(made[0].find("-restored-" + std::to_string(listed[0]["ts"].get<std::uint64_t>())) != std::string::npos)
        << made[0];
    EXPECT_TRUE(made[1].ends_with("-2")) << made[1];
    for (int i = 0; i < 2; ++i) {
      const Reply dup = call("world_op", {{"instanceId", id}, {"world", row.name}, {"op", "duplicate"}, {"arg", ""}});
      ASSERT_TRUE(dup.ok) << dup.error;
      made.push_back(dup.value);
    }
    EXPECT_TRUE(made[2].ends_with(" copy")) << made[2];
    EXPECT_TRUE(made[3].ends_with(" copy 2")) << made[3];
    for (int i = 0; i < 2; ++i) {
      const Reply copied = call("world_op", {{"instanceId", id}, {"world", row.name}, {"op", "copy"}, {"arg", id}});
      ASSERT_TRUE(copied.ok) << copied.error;
      made.push_back(copied.value);
    }
    EXPECT_TRUE(made[4].ends_with(" 2")) << made[4];
    EXPECT_TRUE(made[5].ends_with(" 3")) << made[5];
    for (const std::string& name : made) {
      fits(name);
      EXPECT_EQ(tree_of(inst(id) / "saves" / utf8_path(name)), tree_of(inst(id) / "saves" / utf8_path(row.name)));
    }
    // Every one of them is a world of the instance again.
    EXPECT_EQ(names(id).size(), made.size() + 1);
  }
}

// Long file work must never run on the window's thread.
TEST(WorldCommandShapes, LongWorkRunsAsTasks) {
  for (const char* name : {"list_worlds", "delete_world", "world_op", "backup_world", "list_backups", "restore_backup",
                           "mirror_backups", "import_file"}) {
    const Command* c = command_table().find(name);
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->shape, Shape::async) << name;
  }
}

}  // namespace
}  // namespace qm
