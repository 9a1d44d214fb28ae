// Screenshots (listing, the cap, deleting) and the file listing of content folders.
#include <chrono>

#include "core/files.hpp"
#include "platform/platform.hpp"
#include "support/file_times.hpp"
#include "support/links.hpp"
#include "worlds_fixture.hpp"

namespace qm {
namespace {

using test::write_text;

// Each test builds its own tree under instance i1, runs the commands by name through ok() or
// call(), and compares both the reply and what is left on disk. Listing order depends on
// modification times, so the tests that check it stamp each entry themselves.
class Screenshots : public test::InstanceFilesTest {
 protected:
  fs::path shots() const { return inst("i1") / "screenshots"; }
  // Explicit times in whole Unix seconds keep the expected order independent of how fast the
  // entries are created.
  static void set_time(const fs::path& p, std::int64_t unix_seconds) { test::set_write_time(p, unix_seconds); }
};

TEST_F(Screenshots, OnlyPngNamesNewestFirst) {
  // The names that must be left out carry the newest time, ...009, so one that slipped through the
  // filter would take list[0] from shot.PNG. The listed entries are created in the order 3, 1, 2,
  // which differs from the expected 3, 2, 1.
  const struct {
    std::string name;
    bool folder, listed;
    std::int64_t time;
  } rows[] = {
      {"shot.PNG", false, true, 1'700'000'003}, {"2026-01-01_12.00.00.png", false, true, 1'700'000'001},
      {"x.png", true, true, 1'700'000'002},  // entries are not tested further
      {".png", false, false, 1'700'000'009},    {"shot.png.txt", false, false, 1'700'000'009},
      {"shotpng", false, false, 1'700'000'009}, {"a.jpg", false, false, 1'700'000'009},
  };
  for (const auto& row : rows) {
    if (row.folder) {
      fs::create_directories(shots() / row.name);
    } else {
      write_text(shots() / row.name, "png");
    }
    // The time is set last because writing the file would replace it with the current time.
    set_time(shots() / row.name, row.time);
  }
  const Json list = ok("list_screenshots", {{"instanceId", "i1"}});
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0],
            (Json{{"path", (shots() / "shot.PNG").string()}, {"name", "shot.PNG"}, {"modified", 1'700'000'003}}));
  EXPECT_EQ(list[1]["name"], "x.png");
  EXPECT_EQ(list[2]["name"], "2026-01-01_12.00.00.png");
  // An instance without a screenshots folder gives an empty list, not an error.
  EXPECT_EQ(ok("list_screenshots", {{"instanceId", "none"}}), Json::array());
}

// The file number is also its age in seconds, so the newest 200 of 250 run from s249 down to s50,
// and s0 to s49 fall off. Sorting by name would put s99 first, so the result also shows that the
// cut follows time.
TEST_F(Screenshots, TwoHundredNewest) {
  for (int i = 0; i < 250; ++i) {
    const fs::path p = shots() / ("s" + std::to_string(i) + ".png");
    write_text(p, "png");
    set_time(p, 1'600'000'000 + i);
  }
  const Json list = ok("list_screenshots", {{"instanceId", "i1"}});
  ASSERT_EQ(list.size(), 200u);
  EXPECT_EQ(list.front()["name"], "s249.png");
  EXPECT_EQ(list.back()["name"], "s50.png");
}

TEST_F(Screenshots, Delete) {
  write_text(shots() / "a.png", "png");
  fs::create_directories(shots() / "dir.png");
  EXPECT_TRUE(ok("delete_screenshot", {{"instanceId", "i1"}, {"name", "a.png"}}).is_null());
  EXPECT_FALSE(fs::exists(shots() / "a.png"));
  // Deleting a name that is already gone succeeds, so a repeated request is harmless.
  EXPECT_TRUE(ok("delete_screenshot", {{"instanceId", "i1"}, {"name", "a.png"}}).is_null());
  // A folder named like a picture is listed, but refused with the reason, never answered as done.
  EXPECT_EQ(test::error_of(call("delete_screenshot", {{"instanceId", "i1"}, {"name", "dir.png"}})),
            "dir.png is a folder, not a picture: Quillmora does not delete it");
  EXPECT_TRUE(fs::is_directory(shots() / "dir.png"));
  // A listed link to a folder goes as the link; the folder it leads to stays as it was.
  const fs::path elsewhere = home.root() / "elsewhere";
  write_text(elsewhere / "kept.png", "kept");
  test::make_link(elsewhere, shots() / "linked.png");
  // The two entries are dir.png and linked.png. This must hold before the delete, or the link's
  // later absence would prove nothing.
  ASSERT_EQ(ok("list_screenshots", {{"instanceId", "i1"}}).size(), 2u);
  EXPECT_TRUE(ok("delete_screenshot", {{"instanceId", "i1"}, {"name", "linked.png"}}).is_null());
  EXPECT_FALSE(platform::entry_info(shots() / "linked.png"));
  EXPECT_EQ(test::read_text(elsewhere / "kept.png"), "kept");
  const Json left = ok("list_screenshots", {{"instanceId", "i1"}});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["name"], "dir.png");
  // This file sits one level above the screenshots folder, exactly where "../options.txt" would
  // lead, so the final check has something real to lose.
  write_text(inst("i1") / "options.txt", "keep");
  for (const std::string bad : {"../options.txt", "..", "/etc/passwd", "a\\b.png"}) {
    EXPECT_EQ(test::error_of(call("delete_screenshot", {{"instanceId", "i1"}, {"name", bad}})), "invalid name: " + bad);
  }
  EXPECT_TRUE(fs::exists(inst("i1") / "options.txt"));
}

TEST_F(Screenshots, ContentFileNamesSortedByBytes) {
  const fs::path mods = inst("i1") / "mods";
  // Upper case before lower case, as bytes sort (names that differ only in case are one file on Windows).
  for (const char* n : {"c.jar", "B.jar", "a.jar", "a.jar.disabled", "é.jar"}) write_text(mods / utf8_path(n), "jar");
  fs::create_directories(mods / "sub-folder");
  // A name that is the start of another sorts first, so a.jar precedes a.jar.disabled. In UTF-8 é
  // begins with byte 0xC3, above every ASCII letter, which puts it last. The sub-folder is left
  // out.
  EXPECT_EQ(ok("list_files", {{"instanceId", "i1"}, {"folder", "mods"}}),
            Json::array({"B.jar", "a.jar", "a.jar.disabled", "c.jar", "é.jar"}));
  EXPECT_EQ(ok("list_files", {{"instanceId", "i1"}, {"folder", "shaderpacks"}}), Json::array());
  // An accepted folder that does not exist lists as empty, while these names are errors. "Mods"
  // shows that the match is case-sensitive.
  for (const std::string bad : {"saves", "Mods", "", "../mods"}) {
    EXPECT_EQ(test::error_of(call("list_files", {{"instanceId", "i1"}, {"folder", bad}})), "invalid folder") << bad;
  }
  // Both values are bad here, and the error names the id, so the id is checked before the folder.
  EXPECT_EQ(test::error_of(call("list_files", {{"instanceId", ".."}, {"folder", "saves"}})), "invalid name: ..");
}

TEST_F(Screenshots, ContentFilesLeaveOutALinkToAFolder) {
  const fs::path mods = inst("i1") / "mods";
  write_text(mods / "a.jar", "jar");
  fs::create_directories(mods / "sub-folder");
  // The link's target lies inside mods itself, so the entry is left out for leading to a folder,
  // not for leaving the instance.
  test::make_link(mods / "sub-folder", mods / "link-to-folder");
  EXPECT_EQ(ok("list_files", {{"instanceId", "i1"}, {"folder", "mods"}}), Json::array({"a.jar"}));
}

}  // namespace
}  // namespace qm
