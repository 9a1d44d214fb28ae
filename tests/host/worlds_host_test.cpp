// The world commands through qm-testhost as a page calls them: a new player's round of listing,
// backing up, deleting and restoring a world, and changing an option, over loopback HTTP.
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "host_process.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::HostProcess;
using test::read_text;
using test::write_text;

class WorldsThroughHost : public test::TempHomeTest {};

TEST_F(WorldsThroughHost, BackUpDeleteRestoreAndChangeAnOption) {
  const fs::path inst = home.data() / "instances" / "i1";
  write_text(inst / "saves" / "Hill Top" / "level.dat", "level");
  // The sizes matter to the listing below: 5 bytes of level.dat and 5000 of the region file give
  // 5005, which is reached only if subfolders are counted too.
  write_text(inst / "saves" / "Hill Top" / "region" / "r.0.0.mca", std::string(5000, 'r'));
  write_text(inst / "options.txt", "renderDistance:8\r\ngamma:0.5\r\n");
  HostProcess host(home.root() / "host.out", {});
  ASSERT_TRUE(host.wait_listening()) << host.output();
  // Both checks are EXPECTs, so a refused command marks the test as failed and hands back null
  // instead of ending the test here.
  const auto ok = [&](const std::string& cmd, const Json& args) {
    const auto [status, body] = host.invoke(cmd, args);
    EXPECT_EQ(status, 200) << cmd;
    EXPECT_TRUE(body.contains("ok")) << cmd << ": " << body.dump();
    return body.value("ok", Json());
  };

  const Json worlds = ok("list_worlds", {{"instanceId", "i1"}});
  ASSERT_EQ(worlds.size(), 1u);
  EXPECT_EQ(worlds[0]["name"], "Hill Top");
  EXPECT_EQ(worlds[0]["size"], 5005);

  const std::string backup_path = ok("backup_world", {{"instanceId", "i1"}, {"world", "Hill Top"}});
  const Json backups = ok("list_backups", {{"instanceId", "i1"}});
  ASSERT_EQ(backups.size(), 1u);
  // backup_world answers with a path and list_backups with bare names; the file name ties both to
  // one backup, and restore_backup takes that name below.
  EXPECT_EQ(fs::path(backup_path).filename().string(), backups[0]["name"].get<std::string>());

  ok("delete_world", {{"instanceId", "i1"}, {"world", "Hill Top"}});
  EXPECT_EQ(ok("list_worlds", {{"instanceId", "i1"}}), Json::array());
  const std::string restored = ok("restore_backup", {{"instanceId", "i1"}, {"backup", backups[0]["name"]}});
  // The restored world gets a folder named from the world and the backup's "ts", even though the
  // deletion has freed the old name.
  EXPECT_EQ(restored, "Hill Top-restored-" + std::to_string(backups[0]["ts"].get<std::uint64_t>()));
  EXPECT_EQ(read_text(inst / "saves" / restored / "level.dat"), "level");

  ok("write_options", {{"instanceId", "i1"}, {"text", "renderDistance:12\ngamma:0.5\n"}});
  EXPECT_EQ(read_text(inst / "options.txt"), "renderDistance:12\ngamma:0.5\n");
  // The previous text stays beside the new one with its CRLF line ends, so a copy with normalised
  // line ends would fail here.
  EXPECT_EQ(read_text(inst / "options.txt.quillmora-old"), "renderDistance:8\r\ngamma:0.5\r\n");
  const auto [status, refused] = host.invoke("delete_world", {{"instanceId", "i1"}, {"world", "../../x"}});
  EXPECT_EQ(refused, (Json{{"err", "invalid name: ../../x"}}));
}

}  // namespace
}  // namespace qm
