// Two copies of the program and crashes: real processes (this test program started again in a
// child role) share one data folder, write at once, hold games and are killed with SIGKILL in the
// middle of their work; the next start's clean-up removes what they left.
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/safety_copy.hpp"
#include "core/data_dir.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/json.hpp"
#include "core/leftovers.hpp"
#include "core/zip.hpp"
#include "instances/backups.hpp"
#include "instances/instance_folder.hpp"
#include "instances/lost_instances.hpp"
#include "instances/worlds.hpp"
#include "launch/running.hpp"
#include "platform/platform.hpp"
#include "support/temp_data.hpp"
#include "transfer/archive_export.hpp"
#include "transfer/unpack_archive.hpp"

namespace qm {
namespace {

using test::read_text;
using test::TempHomeTest;
using test::write_text;

constexpr const char* kRoleVar = "QM_SECOND_COPY_ROLE";
constexpr const char* kManifest = R"({"name":"clash"})";
constexpr std::size_t kBigFile = 8u << 20;

std::string snapshot(char c) { return Json{{"v", 1}, {"data", std::string(300000, c)}}.dump(); }

// What a child does, by role; it runs in a process of its own with the parent's data folder.
void run_role(const std::string& role) {
  if (role == "save-a" || role == "save-b") {
    const std::string mine = snapshot(role == "save-a" ? 'a' : 'b');
    for (int i = 0; i < 150; ++i) save_state(mine, 1700000000);
  } else if (role == "claim") {
    Running running;
    auto claim = running.claim("abc12345");
    if (!claim) std::_Exit(3);
    if (!claim->started(4242)) std::_Exit(4);
    write_text(data_dir() / "claimed", "yes");
    std::this_thread::sleep_for(std::chrono::minutes(5));
  } else if (role == "copy") {
    copy_instance_files("src00000", "dst00000");
  } else if (role == "backup") {
    (void)backup_world("src00000", "world");
  } else if (role == "restore") {
    (void)restore_backup("src00000", "world-1700000000");
  } else if (role == "export") {
    (void)export_instance("src00000", kManifest, ArchiveChoice{true, true, {"world"}}, [](const std::string&) {});
  } else if (role == "unpack") {
    (void)extract_instance_file(read_text(data_dir() / "archive-path"), "new00000", {});
  }
}

TEST(SecondCopyChild, Run) {
  const char* role = std::getenv(kRoleVar);
  if (role == nullptr) GTEST_SKIP() << "only run as a child of the tests below";
  run_role(role);
  std::_Exit(0);
}

// This test program, started again to play one role.
platform::Process start_role(const std::string& role) {
  platform::SpawnOptions opts;
  opts.program = *platform::current_exe();
  opts.args = {"--gtest_filter=SecondCopyChild.Run"};
  opts.env[kRoleVar] = role;
  // The child runs its one test whatever shard of the tests this process is.
  opts.env["GTEST_TOTAL_SHARDS"] = "1";
  opts.env["GTEST_SHARD_INDEX"] = "0";
  opts.discard_output = true;
  return platform::spawn(opts);
}

int finish(const platform::Process& p) { return platform::wait_process(p.pid).value_or(-1); }

void kill_hard(const platform::Process& p) {
  ::kill(static_cast<pid_t>(p.pid), SIGKILL);
  (void)platform::wait_process(p.pid);
}

// Every temporary file or folder and every folder still marked as new below `root`.
std::vector<fs::path> leftovers(const fs::path& root) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (is_temporary_name(name) || name == kNewFolderMark) out.push_back(it->path());
  }
  return out;
}

TEST_F(TempHomeTest, TwoProcessesSavingTheSafetyCopyLeaveOneWholeSnapshot) {
  const std::string a = snapshot('a');
  const std::string b = snapshot('b');
  save_state(a, 1700000000);
  const auto first = start_role("save-a");
  const auto second = start_role("save-b");
  int status = 0;
  bool reaped = false;
  for (int reads = 0; reads < 3000 && !reaped; ++reads) {
    const auto now = load_state();
    ASSERT_TRUE(now.has_value());
    ASSERT_TRUE(*now == a || *now == b) << "a mixed or cut snapshot of " << now->size() << " bytes";
    reaped = ::waitpid(static_cast<pid_t>(first.pid), &status, WNOHANG) != 0;
  }
  if (reaped) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  } else {
    EXPECT_EQ(finish(first), 0);
  }
  EXPECT_EQ(finish(second), 0);
  const auto last = load_state();
  ASSERT_TRUE(last.has_value());
  EXPECT_TRUE(*last == a || *last == b);
  EXPECT_TRUE(leftovers(home.data()).empty());
}

TEST_F(TempHomeTest, AGameOfAnotherCopyCountsAsRunning) {
  const fs::path inst = instance_dir("abc12345");
  write_text(inst / "saves" / "world" / "level.dat", "level");
  const auto child = start_role("claim");
  ASSERT_TRUE(test::wait_for([&] { return fs::exists(home.data() / "claimed"); }, std::chrono::seconds(60)));

  Running running;
  EXPECT_TRUE(running.contains("abc12345"));
  EXPECT_EQ(running.ids(), std::vector<std::string>{"abc12345"});
  EXPECT_EQ(running.pid_of("abc12345"), std::optional<std::uint32_t>(4242));
  EXPECT_FALSE(running.claim("abc12345").has_value());
  EXPECT_THROW(delete_instance_files(running, "abc12345"), Error);
  EXPECT_THROW(delete_world(running, "abc12345", "world"), Error);
  EXPECT_TRUE(fs::exists(inst / "saves" / "world" / "level.dat"));

  // Its end (here a crash) frees the instance at once.
  kill_hard(child);
  EXPECT_FALSE(running.contains("abc12345"));
  EXPECT_TRUE(running.ids().empty());
  EXPECT_TRUE(running.claim("abc12345").has_value());
}

TEST_F(TempHomeTest, AGameKeepsItsRunningLockAfterTheLauncherCloses) {
  platform::Process game;
  {
    Running launcher;
    auto claim = launcher.claim("abc12345");
    ASSERT_TRUE(claim.has_value());
    platform::SpawnOptions opts;
    opts.program = "sleep";
    opts.args = {"60"};
    opts.shared_lock = launcher.lock_of("abc12345");
    ASSERT_TRUE(opts.shared_lock);
    game = platform::spawn(opts);
    ASSERT_TRUE(claim->started(static_cast<std::uint32_t>(game.pid)));
  }
  // The launcher's registry is gone; the game still runs and still counts as running.
  Running other;
  EXPECT_TRUE(other.contains("abc12345"));
  EXPECT_FALSE(other.claim("abc12345").has_value());
  kill_hard(game);
  EXPECT_FALSE(other.contains("abc12345"));
}

TEST_F(TempHomeTest, LeftoversOfDeadWritersGoAndThoseOfLiveOnesStay) {
  const fs::path data = home.data();
  const fs::path inst = data / "instances" / "abc12345";
  fs::create_directories(data / "locks");
  const std::string dead = "99999-deadbeef";
  const std::string live = "88888-0badf00d";
  const std::string unknown = "77777-00000000";
  write_text(data / "locks" / ("writer-" + dead + ".lock"), "");
  std::error_code ec;
  const auto held = platform::try_lock_file(data / "locks" / ("writer-" + live + ".lock"), ec);
  ASSERT_TRUE(held);

  write_text(inst / "mods" / "keep.jar", "jar");
  write_text(inst / "mods" / ("x.jar.qm-" + dead + "-0.part"), "half");
  write_text(inst / "saves" / (".copy.qm-" + dead + "-1.part") / "region" / "r.0.0.mca", "half world");
  write_text(inst / "mods" / ("y.jar.qm-" + unknown + "-3.part"), "half");
  write_text(inst / ("options.txt.qm-" + live + "-0.part"), "being written");
  write_text(inst / "mods" / "clash.qminst.part", "the player's own file");
  // Half-made instances: one of a dead writer, one still being made by a live one.
  write_text(data / "instances" / "dead0000" / "mods" / "a.jar", "a");
  write_text(data / "instances" / "dead0000" / std::string(kNewFolderMark), dead);
  write_text(data / "instances" / "live0000" / "mods" / "a.jar", "a");
  write_text(data / "instances" / "live0000" / std::string(kNewFolderMark), live);
  // A folder the dead writer never listed is not looked at, whatever names it holds: a world
  // with a mark naming the dead writer, a temporary name of it below a link out of the data folder.
  write_text(inst / "saves" / "W" / "level.dat", "level");
  write_text(inst / "saves" / "W" / std::string(kNewFolderMark), dead);
  const fs::path outside = home.root() / "outside";
  write_text(outside / ("z.qm-" + dead + "-0.part"), "not ours to touch");
  fs::create_directory_symlink(outside, inst / "linked");
  // The folders the dead writer put its temporary names into, as it listed them.
  write_text(data / "locks" / ("writer-" + dead + ".dirs"),
             (inst / "mods").string() + '\0' + (inst / "saves").string() + '\0');

  EXPECT_EQ(scan_lost_instances(data, {"abc12345"}), Json::array());
  EXPECT_EQ(clean_leftovers(data), 3u);

  EXPECT_TRUE(fs::exists(inst / "mods" / "keep.jar"));
  EXPECT_TRUE(fs::exists(inst / "mods" / "clash.qminst.part"));
  EXPECT_TRUE(fs::exists(inst / ("options.txt.qm-" + live + "-0.part")));
  // A name of a writer that this program never made is not its own.
  EXPECT_TRUE(fs::exists(inst / "mods" / ("y.jar.qm-" + unknown + "-3.part")));
  EXPECT_TRUE(fs::exists(inst / "saves" / "W" / "level.dat"));
  EXPECT_TRUE(fs::exists(data / "instances" / "live0000" / "mods" / "a.jar"));
  EXPECT_FALSE(fs::exists(data / "instances" / "dead0000"));
  EXPECT_TRUE(fs::exists(outside / ("z.qm-" + dead + "-0.part")));
  EXPECT_FALSE(fs::exists(data / "locks" / ("writer-" + dead + ".lock")));
  EXPECT_FALSE(fs::exists(data / "locks" / ("writer-" + dead + ".dirs")));
  EXPECT_TRUE(fs::exists(data / "locks" / ("writer-" + live + ".lock")));
  const auto rest = leftovers(data);
  EXPECT_EQ(rest.size(), 4u);  // the live writer's file and mark, the unknown name, the world's file
  EXPECT_EQ(scan_lost_instances(data, {"abc12345"}), Json::array());
}

// Marks that the program did not write are not its own: a mark at the top of "instances" that is
// empty, holds other text or names a writer tag without a lock file stays with its folder.
TEST_F(TempHomeTest, MarksTheProgramDidNotWriteAreLeftAlone) {
  const fs::path data = home.data();
  fs::create_directories(data / "locks");
  const std::string dead = "99999-deadbeef";
  write_text(data / "locks" / ("writer-" + dead + ".lock"), "");
  const std::vector<std::pair<std::string, std::string>> marks{
      {"empty000", ""}, {"text0000", "hello"}, {"notag000", "12345-cafebabe"}, {"longtag0", dead + "\n"}};
  for (const auto& [id, text] : marks) {
    write_text(data / "instances" / id / "options.txt", "o");
    write_text(data / "instances" / id / std::string(kNewFolderMark), text);
  }
  write_text(data / "instances" / "dead0000" / std::string(kNewFolderMark), dead);
  EXPECT_EQ(clean_leftovers(data), 1u);
  for (const auto& [id, text] : marks) EXPECT_TRUE(fs::exists(data / "instances" / id / "options.txt")) << id;
  EXPECT_FALSE(fs::exists(data / "instances" / "dead0000"));
}

TEST_F(TempHomeTest, NewFolderIsMarkedUntilDoneAndRemovedWhenDropped) {
  const fs::path dir = home.data() / "instances" / "new00000";
  {
    NewFolder folder(dir);
    EXPECT_TRUE(folder.created());
    EXPECT_TRUE(is_marked_new(dir));
  }
  EXPECT_FALSE(fs::exists(dir));
  {
    NewFolder folder(dir);
    write_text(dir / "mods" / "a.jar", "a");
    folder.done();
  }
  EXPECT_FALSE(is_marked_new(dir));
  EXPECT_TRUE(fs::exists(dir / "mods" / "a.jar"));
  {
    // An existing folder is neither marked nor removed.
    NewFolder again(dir);
    EXPECT_FALSE(again.created());
  }
  EXPECT_TRUE(fs::exists(dir / "mods" / "a.jar"));
}

// SIGKILL at several moments of each long file job; then the next start's clean-up: no earlier
// file changed, nothing left behind or offered, and the job succeeds when run again.
TEST_F(TempHomeTest, KilledInTheMiddleLeavesNothingBehind) {
  const fs::path data = home.data();
  const fs::path src = data / "instances" / "src00000";
  const fs::path dst = data / "instances" / "dst00000";
  const std::string big_new(kBigFile, 'n');
  const std::string big_old(kBigFile, 'o');
  write_text(src / "saves" / "world" / "region" / "r.0.0.mca", big_new);
  write_text(src / "saves" / "world" / "level.dat", "level");
  // Many files make every job long enough to be cut at several moments.
  for (int i = 0; i < 100; ++i) {
    write_text(src / "saves" / "world" / "data" / ("chunk" + std::to_string(i) + ".dat"), std::string(32768, 'c'));
  }
  write_text(src / "mods" / "a.jar", std::string(1 << 20, 'j'));
  write_text(src / "backups" / "world-1700000000" / "region" / "r.0.0.mca", big_new);
  write_text(dst / "saves" / "world" / "region" / "r.0.0.mca", big_old);
  const fs::path downloads = home.root() / "profile" / "Downloads";
  fs::create_directories(downloads);

  const auto check_world_file = [&](const fs::path& p) {
    if (!fs::exists(p)) return;
    const std::string text = read_text(p);
    EXPECT_TRUE(text == big_new || text == big_old) << p << " is cut or mixed: " << text.size() << " bytes";
  };
  const auto check_archives = [&] {
    for (fs::directory_iterator it(downloads), end; it != end; ++it) {
      if (it->path().extension() != ".qminst") continue;
      EXPECT_NO_THROW(ZipReader reader(it->path())) << it->path() << " stands under its name but is not whole";
    }
  };

  // An archive to unpack, made before any child runs.
  const fs::path archive =
      export_instance("src00000", kManifest, ArchiveChoice{true, true, {"world"}}, [](const std::string&) {});
  write_text(data / "archive-path", archive.string());

  for (const std::string role : {"copy", "backup", "restore", "export", "unpack"}) {
    for (const int ms : {50, 150, 500}) {
      SCOPED_TRACE(role + " killed after " + std::to_string(ms) + " ms");
      const auto child = start_role(role);
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      kill_hard(child);

      check_world_file(dst / "saves" / "world" / "region" / "r.0.0.mca");
      check_archives();
      EXPECT_EQ(read_text(src / "saves" / "world" / "region" / "r.0.0.mca"), big_new);
      // What the pages can be offered: nothing marked or temporary.
      EXPECT_EQ(
          scan_lost_instances(data, {"src00000", "dst00000"}).size(),
          fs::exists(data / "instances" / "new00000") && !is_marked_new(data / "instances" / "new00000") ? 1u : 0u);
      (void)clean_leftovers(data);
      EXPECT_EQ(leftovers(data), std::vector<fs::path>{});
      EXPECT_EQ(leftovers(downloads).size(), 0u) << "an export leaves its private file only while it runs";
      if (role == "unpack") {
        std::error_code ec;
        fs::remove_all(data / "instances" / "new00000", ec);
      }
    }
    // The next run succeeds.
    const auto again = start_role(role);
    EXPECT_EQ(finish(again), 0) << role;
    check_world_file(dst / "saves" / "world" / "region" / "r.0.0.mca");
    check_archives();
    EXPECT_TRUE(leftovers(data).empty());
  }
  EXPECT_EQ(read_text(dst / "saves" / "world" / "region" / "r.0.0.mca"), big_new);
}

}  // namespace
}  // namespace qm
