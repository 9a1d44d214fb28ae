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

// Copies that do not hold "main.lock" poll no hand-overs: with the launcher running beside an
// uninstall dialog, a shortcut's start screen and a second window, a start with an archive reaches
// the running launcher, whichever copy asks first.
TEST_F(ArchiveHandOver, OnlyTheCopyHoldingTheLockTakesTheArchive) {
  const fs::path program = program_binary();
  ASSERT_TRUE(fs::exists(program)) << program;

  HostProcess running(home.root() / "running.out", {});
  ASSERT_TRUE(running.wait_listening()) << running.output();
  HostProcess uninstalling(home.root() / "uninstall.out", {"--uninstall"});
  HostProcess shortcut(home.root() / "shortcut.out", {"--launch", "abc12345"});
  HostProcess second(home.root() / "second.out", {});
  const std::vector<HostProcess*> others = {&uninstalling, &shortcut, &second};
  for (HostProcess* other : others) ASSERT_TRUE(other->wait_listening()) << other->output();

  const fs::path archive = home.root() / "profile" / "Downloads" / "friend.qminst";
  platform::SpawnOptions opts;
  opts.program = program;
  opts.args = {archive.string()};
  opts.output_file = home.root() / "third.out";
  const platform::Process third = platform::spawn(opts);
  EXPECT_EQ(platform::wait_process(third.pid), 0) << test::read_text(home.root() / "third.out");

  // The other copies ask first and find nothing; the hand-over file stays for the lock holder.
  const auto handovers = [&] {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(home.data() / "inbox", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
  };
  for (HostProcess* other : others) {
    EXPECT_EQ(other->invoke("take_inbox").second, Json({{"ok", Json::array()}})) << other->output();
  }
  EXPECT_EQ(handovers(), 1u);
  EXPECT_EQ(running.invoke("take_inbox").second, Json({{"ok", Json::array({archive.string()})}}));
  EXPECT_EQ(handovers(), 0u);
}

}  // namespace
}  // namespace qm
