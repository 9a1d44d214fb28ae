// The archive hand-over end to end: a second start of the real program with an archive path,
// while qm-testhost holds the data folder, leaves the path for the running copy, which takes it
// once and can preview and unpack the archive.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "core/zip.hpp"
#include "host_process.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::HostProcess;
using test::wait_for;

// The program binary sits beside the test host in the build folder.
fs::path program_binary() {
  return fs::path(QM_TESTHOST).parent_path().parent_path().parent_path() / "src" / "shell" / "quillmora";
}

class ArchiveHandOver : public test::TempHomeTest {};

TEST_F(ArchiveHandOver, SecondStartOfTheProgramHandsTheArchiveToTheRunningCopy) {
  const fs::path program = program_binary();
  ASSERT_TRUE(fs::exists(program)) << program;

  const fs::path archive = home.root() / "profile" / "Downloads" / "Shared Pack.qminst";
  fs::create_directories(archive.parent_path());
  {
    ZipWriter zip(archive);
    zip.add_bytes("instance.json", Json{{"format", 1}, {"name", "Shared Pack"}}.dump());
    zip.add_bytes("files/options.txt", "fov:70");
    zip.add_bytes("files/saves/W/level.dat", "level");
    zip.commit();
  }

  HostProcess running(home.root() / "host.out", {});
  ASSERT_TRUE(running.wait_listening()) << running.output();
  EXPECT_EQ(running.invoke("take_inbox").second, Json({{"ok", Json::array()}}));

  platform::SpawnOptions opts;
  opts.program = program;
  opts.args = {archive.string()};
  opts.output_file = home.root() / "second.out";
  const platform::Process second = platform::spawn(opts);
  EXPECT_EQ(platform::wait_process(second.pid), 0) << test::read_text(home.root() / "second.out");

  // The running copy takes the path once, as the pages' poll does.
  Json taken;
  ASSERT_TRUE(wait_for([&] {
    taken = running.invoke("take_inbox").second;
    return taken.contains("ok") && !taken["ok"].empty();
  }));
  EXPECT_EQ(taken["ok"], Json::array({archive.string()}));
  EXPECT_EQ(running.invoke("take_inbox").second, Json({{"ok", Json::array()}}));

  const Json preview = running.invoke("read_instance_file", {{"path", archive.string()}}).second;
  ASSERT_TRUE(preview.contains("ok")) << preview;
  EXPECT_EQ(preview["ok"]["worlds"], Json::array({"W"}));
  EXPECT_EQ(preview["ok"]["files"], 2);
  const Json unpacked =
      running.invoke("extract_instance_file", {{"path", archive.string()}, {"instanceId", "shared01"}}).second;
  EXPECT_EQ(unpacked, Json({{"ok", 2}}));
  EXPECT_EQ(test::read_text(home.data() / "instances" / "shared01" / "options.txt"), "fov:70");
}

// Beside the copy that holds "main.lock", a shortcut start and a second plain start hand their
// requests over and end with 0, while an uninstall dialog runs on; a start with an archive then
// reaches the running launcher, never the uninstall dialog's copy, which takes none while another
// copy holds the lock.
TEST_F(ArchiveHandOver, OnlyTheCopyHoldingTheLockTakesHandOvers) {
  const fs::path program = program_binary();
  ASSERT_TRUE(fs::exists(program)) << program;

  HostProcess running(home.root() / "running.out", {});
  ASSERT_TRUE(running.wait_listening()) << running.output();
  HostProcess uninstalling(home.root() / "uninstall.out", {"--uninstall"});
  ASSERT_TRUE(uninstalling.wait_listening()) << uninstalling.output();
  HostProcess shortcut(home.root() / "shortcut.out", {"--launch", "abc12345", "--account", "acc00002"});
  EXPECT_EQ(shortcut.wait_exit(), 0) << shortcut.output();
  HostProcess second(home.root() / "second.out", {});
  EXPECT_EQ(second.wait_exit(), 0) << second.output();

  const fs::path archive = home.root() / "profile" / "Downloads" / "friend.qminst";
  platform::SpawnOptions opts;
  opts.program = program;
  opts.args = {archive.string()};
  opts.output_file = home.root() / "third.out";
  const platform::Process third = platform::spawn(opts);
  EXPECT_EQ(platform::wait_process(third.pid), 0) << test::read_text(home.root() / "third.out");

  // The uninstall dialog's copy asks first and finds nothing; the hand-overs stay for the holder.
  const auto handovers = [&] {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(home.data() / "inbox", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  };
  EXPECT_EQ(uninstalling.invoke("take_inbox").second, Json({{"ok", Json::array()}})) << uninstalling.output();
  EXPECT_EQ(uninstalling.invoke("take_start_requests").second, Json({{"ok", Json::array()}}));
  EXPECT_EQ(handovers(), 3u);
  EXPECT_EQ(running.invoke("take_inbox").second, Json({{"ok", Json::array({archive.string()})}}));
  EXPECT_EQ(running.invoke("take_start_requests").second,
            Json({{"ok", Json::array({Json{{"instance", "abc12345"}, {"account", "acc00002"}}, Json::object()})}}));
  EXPECT_EQ(handovers(), 0u);
}

}  // namespace
}  // namespace qm
