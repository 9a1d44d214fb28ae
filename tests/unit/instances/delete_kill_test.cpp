// A world or an instance deleted by a real second process that is killed at several moments of
// the delete, then a start with its clean-up: the world is listed whole or not at all, and the
// instance is offered back whole or not at all; nothing of a half delete stays anywhere.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "core/data_dir.hpp"
#include "core/leftovers.hpp"
#include "platform/platform.hpp"
#include "worlds_fixture.hpp"

namespace qm::test {
namespace {

constexpr const char* kChildVar = "QM_TEST_DELETE_CHILD";
constexpr int kRegions = 30;
constexpr int kFilesPerRegion = 100;

// Runs inside the child started below: one delete, as the pages ask for it, then a note that it
// ended.
TEST(DeleteKillChild, Run) {
  const char* what = std::getenv(kChildVar);
  if (what == nullptr) GTEST_SKIP() << "only run as a child of the tests below";
  App app{nullptr, std::make_shared<Running>()};
  const std::string id = std::getenv("QM_TEST_DELETE_ID");
  const Reply r = std::string_view(what) == "world"
                      ? invoke(app, "delete_world", {{"instanceId", id}, {"world", "Big"}})
                      : invoke(app, "delete_instance_files", {{"instanceId", id}});
  EXPECT_TRUE(r.ok) << error_of(r);
  write_text(utf8_path(std::getenv("QM_TEST_DELETE_DONE")), "done");
}

std::size_t folders_in(const fs::path& dir) {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (path_to_string(it->path().filename()).starts_with("region")) ++n;
  }
  return n;
}

std::size_t files_below(const fs::path& dir) {
  std::size_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) ++n;
  }
  return n;
}

class DeleteKill : public InstanceFilesTest {
 protected:
  // A folder of kRegions region folders of kFilesPerRegion files each, beside `extra` files.
  static void fill(const fs::path& dir) {
    for (int r = 0; r < kRegions; ++r) {
      for (int f = 0; f < kFilesPerRegion; ++f) {
        write_text(dir / ("region" + std::to_string(r)) / ("r." + std::to_string(f) + ".mca"), "chunk");
      }
    }
  }
  static constexpr std::size_t kFilled = static_cast<std::size_t>(kRegions) * kFilesPerRegion;

  // Region folders still there: in the folder's place or wherever a delete moved it.
  std::size_t regions_left(const fs::path& place) const {
    std::size_t n = folders_in(place);
    std::error_code ec;
    for (fs::directory_iterator it(home.data() / "locks" / "removing", ec), end; !ec && it != end; it.increment(ec)) {
      n += folders_in(it->path());
    }
    for (fs::directory_iterator it(place.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
      if (is_temporary_name(path_to_string(it->path().filename()))) n += folders_in(it->path());
    }
    return n;
  }

  // Starts the child deleting, kills it once no more than `left` region folders are there (at
  // once for a `left` above kRegions), and waits for its end.
  void delete_and_kill(const std::string& what, const std::string& id, const fs::path& place, std::size_t left) {
    const fs::path done = home.root() / ("done-" + id);
    platform::SpawnOptions o;
    o.program = *platform::current_exe();
    o.args = {"--gtest_filter=DeleteKillChild.Run"};
    o.env = {{kChildVar, what},
             {"QM_TEST_DELETE_ID", id},
             {"QM_TEST_DELETE_DONE", path_to_string(done)},
             {"GTEST_TOTAL_SHARDS", "1"},
             {"GTEST_SHARD_INDEX", "0"}};
    o.discard_output = true;
    const platform::Process child = platform::spawn(o);
    if (left <= static_cast<std::size_t>(kRegions)) {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (regions_left(place) > left && !fs::exists(done) && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
      }
    }
    (void)platform::kill_process_tree(child.pid);
    (void)platform::wait_process(child.pid);
  }

  // The next start of the program: its clean-up of what the killed copy left.
  void restart() {
    (void)clean_leftovers(home.data());
    std::error_code ec;
    EXPECT_TRUE(!fs::exists(home.data() / "locks" / "removing", ec) ||
                fs::is_empty(home.data() / "locks" / "removing", ec));
  }

  static void expect_no_temporary_names(const fs::path& dir) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      EXPECT_FALSE(is_temporary_name(path_to_string(it->path().filename()))) << it->path();
    }
  }
};

constexpr std::size_t kMoments[] = {kRegions + 1, kRegions - 1, kRegions / 2, 3};

TEST_F(DeleteKill, AKilledWorldDeleteLeavesTheWorldWholeOrGone) {
  int n = 0;
  for (const std::size_t left : kMoments) {
    SCOPED_TRACE("killed with " + std::to_string(left) + " region folders left");
    const std::string id = "delw" + std::to_string(n++);
    const fs::path world = inst(id) / "saves" / "Big";
    fill(world);
    write_text(world / "level.dat", "level");
    make_world(id, "Other");
    delete_and_kill("world", id, world, left);
    restart();

    const Json listed = ok("list_worlds", {{"instanceId", id}});
    bool big_listed = false;
    for (const Json& w : listed) big_listed = big_listed || w["name"] == "Big";
    if (big_listed) {
      EXPECT_EQ(files_below(world), kFilled + 1);
      EXPECT_EQ(read_text(world / "level.dat"), "level");
    } else {
      EXPECT_FALSE(fs::exists(world));
    }
    EXPECT_EQ(listed.size(), big_listed ? 2u : 1u) << listed.dump();
    expect_no_temporary_names(inst(id) / "saves");
  }
}

TEST_F(DeleteKill, AKilledInstanceDeleteIsNeverOfferedBackHalfDeleted) {
  int n = 0;
  for (const std::size_t left : kMoments) {
    SCOPED_TRACE("killed with " + std::to_string(left) + " region folders left");
    const std::string id = "deli" + std::to_string(n++);
    for (int m = 0; m < 20; ++m) write_text(inst(id) / "mods" / ("m" + std::to_string(m) + ".jar"), "jar");
    make_world(id, "World");
    fill(inst(id));
    delete_and_kill("instance", id, inst(id), left);
    restart();

    const Json offered = ok("find_lost_instances", {{"known", Json::array()}});
    const Json folders = ok("list_instance_folders", Json::object());
    bool was_offered = false;
    for (const Json& f : offered) {
      if (f["id"] != id) continue;
      was_offered = true;
      EXPECT_EQ(f["mods"], 20) << offered.dump();
      EXPECT_EQ(f["saves"], 1) << offered.dump();
    }
    if (was_offered) {
      EXPECT_EQ(files_below(inst(id)), kFilled + 20 + 4);
    } else {
      EXPECT_FALSE(fs::exists(inst(id)));
      for (const Json& f : folders) EXPECT_NE(f, id);
    }
    expect_no_temporary_names(home.data() / "instances");
  }
}

// The clean-up of a start never deletes what a live copy (this one) moved aside to delete: that
// copy is deleting it at this moment. A dead copy's is deleted.
TEST_F(DeleteKill, TheCleanUpLeavesALiveCopysDeleteAlone) {
  hold_writer_lock();
  const fs::path removing = home.data() / "locks" / "removing";
  write_text(removing / (writer_tag() + "-7") / "x.dat", "mine");
  write_text(removing / "1-0123abcd-0" / "x.dat", "a dead copy's");
  write_text(removing / "not-a-tag" / "x.dat", "unknown");
  (void)clean_leftovers(home.data());
  EXPECT_TRUE(fs::exists(removing / (writer_tag() + "-7") / "x.dat"));
  EXPECT_FALSE(fs::exists(removing / "1-0123abcd-0"));
  EXPECT_FALSE(fs::exists(removing / "not-a-tag"));
}

// Where the removing folder cannot be used, the folder is moved beside itself under a temporary
// name of this copy and deleted there; nothing stays in "saves" or "instances".
TEST_F(DeleteKill, AFolderThatCannotGoToTheRemovingFolderIsMovedBeside) {
  write_text(home.data() / "locks" / "removing", "in the way");
  make_world("beside01", "W");
  EXPECT_EQ(ok("delete_world", {{"instanceId", "beside01"}, {"world", "W"}}), nullptr);
  EXPECT_FALSE(fs::exists(inst("beside01") / "saves" / "W"));
  expect_no_temporary_names(inst("beside01") / "saves");
  EXPECT_EQ(ok("delete_instance_files", {{"instanceId", "beside01"}}), nullptr);
  EXPECT_FALSE(fs::exists(inst("beside01")));
  expect_no_temporary_names(home.data() / "instances");
  EXPECT_TRUE(fs::is_regular_file(home.data() / "locks" / "removing"));
}

}  // namespace
}  // namespace qm::test
