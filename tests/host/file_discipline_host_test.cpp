// The file discipline seen from outside: a start removes what dead writers left and leaves a live
// copy's work alone; page paths with a NUL, special files and links through the commands.
#include <sys/stat.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "host_process.hpp"
#include "platform/platform.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::HostProcess;
using test::read_text;
using test::wait_for;
using test::write_text;

class FileDisciplineHost : public test::TempHomeTest {
 protected:
  fs::path out(const std::string& name) const { return home.root() / (name + ".out"); }
};

TEST_F(FileDisciplineHost, AStartCleansDeadWritersLeftoversAndSparesALiveCopys) {
  const fs::path data = home.data();
  const fs::path inst = data / "instances" / "abc12345";
  const std::string dead = "99999-deadbeef";
  const std::string live = "88888-0badf00d";
  fs::create_directories(data / "locks");
  write_text(data / "locks" / ("writer-" + dead + ".lock"), "");
  // Each writer lists the folders it puts temporary names into before it makes them.
  write_text(data / "locks" / ("writer-" + dead + ".dirs"),
             (inst / "mods").string() + std::string(1, '\0') + (data / "state").string() + std::string(1, '\0'));
  std::error_code ec;
  const auto held = platform::try_lock_file(data / "locks" / ("writer-" + live + ".lock"), ec);
  ASSERT_TRUE(held);
  write_text(inst / "mods" / ("x.jar.qm-" + dead + "-0.part"), "half");
  write_text(inst / "mods" / ("y.jar.qm-" + live + "-0.part"), "being written");
  write_text(inst / "mods" / "keep.jar", "jar");
  write_text(data / "state" / ("state.json.qm-" + dead + "-4.part"), "{");
  write_text(data / "instances" / "half0000" / "mods" / "a.jar", "a");
  write_text(data / "instances" / "half0000" / ".quillmora-new", dead);

  HostProcess host(out("host"), {});
  ASSERT_TRUE(host.wait_listening()) << host.output();
  EXPECT_TRUE(wait_for([&] { return !fs::exists(inst / "mods" / ("x.jar.qm-" + dead + "-0.part")); }));
  EXPECT_TRUE(wait_for([&] { return !fs::exists(data / "instances" / "half0000"); }));
  // (the clean-up walks in the background: wait for each leftover, whatever order it takes them in)
  EXPECT_TRUE(wait_for([&] { return !fs::exists(data / "state" / ("state.json.qm-" + dead + "-4.part")); }));
  EXPECT_TRUE(fs::exists(inst / "mods" / ("y.jar.qm-" + live + "-0.part")));
  EXPECT_TRUE(fs::exists(inst / "mods" / "keep.jar"));
  // Only finished files are listed.
  EXPECT_EQ(host.invoke("list_files", {{"instanceId", "abc12345"}, {"folder", "mods"}}).second,
            Json({{"ok", Json::array({"keep.jar"})}}));
}

// Uninstall mode runs nothing but its dialog: no clean-up of dead writers' leftovers, and no
// writer lock of its own (a normal start takes one before its window opens).
TEST_F(FileDisciplineHost, AnUninstallStartLeavesTheDataFolderAsItIs) {
  const fs::path data = home.data();
  const std::string dead = "99999-deadbeef";
  fs::create_directories(data / "locks");
  write_text(data / "locks" / ("writer-" + dead + ".lock"), "");
  write_text(data / "locks" / ("writer-" + dead + ".dirs"), (data / "state").string() + std::string(1, '\0'));
  const fs::path leftover = data / "state" / ("state.json.qm-" + dead + "-4.part");
  write_text(leftover, "{");
  const auto locks = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(data / "locks")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = locks();

  HostProcess host(out("uninstall"), {"--uninstall"});
  ASSERT_TRUE(host.wait_listening()) << host.output();
  EXPECT_EQ(host.invoke("get_uninstall_mode").second, Json({{"ok", true}}));
  EXPECT_EQ(locks(), before);
  EXPECT_EQ(read_text(leftover), "{");
  EXPECT_EQ(host.invoke("exit_app").second, Json({{"ok", nullptr}}));
  EXPECT_EQ(host.wait_exit(), 0);
  EXPECT_EQ(read_text(leftover), "{");

  // The same folder at a normal start: the clean-up runs (the check above would see it).
  HostProcess normal(out("normal"), {});
  ASSERT_TRUE(normal.wait_listening()) << normal.output();
  EXPECT_NE(locks(), before);
  EXPECT_TRUE(wait_for([&] { return !fs::exists(leftover); }));
}

TEST_F(FileDisciplineHost, PagePathsSpecialFilesAndLinks) {
  const fs::path data = home.data();
  const fs::path inst = data / "instances" / "abc12345";
  const fs::path secret = home.root() / "secret.txt";
  write_text(secret, "private key");
  write_text(inst / "options.txt", "fov:70\n");
  HostProcess host(out("host"), {});
  ASSERT_TRUE(host.wait_listening()) << host.output();

  // A NUL anywhere in a path from the pages is refused, not cut.
  const std::string nul_path = secret.string() + std::string(1, '\0') + "/innocent.jar";
  EXPECT_EQ(host.invoke("import_file", {{"instanceId", "abc12345"}, {"folder", "mods"}, {"path", nul_path}}).second,
            Json({{"err", "invalid path"}}));
  EXPECT_FALSE(fs::exists(inst / "mods" / "secret.txt"));
  EXPECT_EQ(host.invoke("extract_instance_file",
                        {{"instanceId", "new00000"}, {"path", "a.qminst" + std::string(1, '\0') + ".txt"}})
                .second,
            Json({{"err", "That is not a Quillmora instance file"}}));
  EXPECT_EQ(
      host.invoke("mirror_backups", {{"instanceId", "abc12345"}, {"dest", "/tmp" + std::string(1, '\0') + "x"}}).second,
      Json({{"err", "invalid path"}}));
  // The system's own folders hold no mirror.
  for (const char* dest : {"/", "/etc", "/usr/share", "/proc/self"}) {
    const auto reply = host.invoke("mirror_backups", {{"instanceId", "abc12345"}, {"dest", dest}}).second;
    EXPECT_TRUE(reply.contains("err")) << dest << ": " << reply.dump();
  }
  EXPECT_FALSE(fs::exists("/etc/Quillmora backups"));

  // A pipe as options.txt: answered at once, the window's thread never waits on it.
  fs::remove(inst / "options.txt");
  ASSERT_EQ(::mkfifo((inst / "options.txt").c_str(), 0644), 0);
  EXPECT_EQ(host.invoke("read_options", {{"instanceId", "abc12345"}}).second, Json({{"ok", ""}}));
  EXPECT_TRUE(host.invoke("write_options", {{"instanceId", "abc12345"}, {"text", "fov:90\n"}}).second.contains("err"));
  // A link to /dev/zero is read through as the player's link, but what it leads to is no plain
  // file: answered at once as no options, never read; a write through it is refused by name.
  fs::remove(inst / "options.txt");
  fs::create_symlink("/dev/zero", inst / "options.txt");
  EXPECT_EQ(host.invoke("read_options", {{"instanceId", "abc12345"}}).second, Json({{"ok", ""}}));
  EXPECT_EQ(host.invoke("write_options", {{"instanceId", "abc12345"}, {"text", "fov:90\n"}}).second,
            Json({{"err", "options.txt is a link to another place: Quillmora does not follow it"}}));
  // A preview of a pipe named like an archive fails at once.
  ASSERT_EQ(::mkfifo((home.root() / "x.qminst").c_str(), 0644), 0);
  const auto preview = host.invoke("read_instance_file", {{"path", (home.root() / "x.qminst").string()}}).second;
  EXPECT_TRUE(preview.contains("err")) << preview.dump();

  // Planted links at the old fixed temporary names are replaced, never written through.
  fs::remove(inst / "options.txt");
  write_text(inst / "options.txt", "fov:70\n");
  fs::create_symlink(secret, inst / "options.txt.part");
  fs::create_symlink(secret, inst / "options.txt.quillmora-old");
  fs::create_directories(inst / "mods");
  fs::create_symlink(secret, inst / "mods" / "x.jar.part");
  EXPECT_EQ(host.invoke("write_options", {{"instanceId", "abc12345"}, {"text", "fov:90\n"}}).second,
            Json({{"ok", nullptr}}));
  write_text(home.root() / "x.jar", "jar bytes");
  EXPECT_EQ(host.invoke("import_file",
                        {{"instanceId", "abc12345"}, {"folder", "mods"}, {"path", (home.root() / "x.jar").string()}})
                .second,
            Json({{"ok", "x.jar"}}));
  EXPECT_EQ(read_text(secret), "private key");
  EXPECT_EQ(read_text(inst / "options.txt"), "fov:90\n");
  EXPECT_EQ(read_text(inst / "options.txt.quillmora-old"), "fov:70\n");
  EXPECT_EQ(read_text(inst / "mods" / "x.jar"), "jar bytes");

  // A log linking out of the instance is shown to the player on this machine, but never taken for
  // what leaves it (the bug report's copy, an upload).
  fs::create_directories(inst / "logs");
  fs::create_symlink(secret, inst / "logs" / "latest.log");
  const Json log_args = {{"instanceId", "abc12345"}, {"kind", "log"}, {"name", "latest.log"}};
  EXPECT_EQ(host.invoke("read_log_file", log_args).second, Json({{"ok", "private key"}}));
  for (const char* command : {"read_log_file_masked", "upload_log_file"}) {
    EXPECT_EQ(host.invoke(command, log_args).second,
              Json({{"err", "latest.log is a link to another place: Quillmora does not follow it"}}))
        << command;
  }

  // A world file linking out is copied into a backup as the link, never as the file it names.
  write_text(inst / "saves" / "w" / "level.dat", "level");
  fs::create_symlink(secret, inst / "saves" / "w" / "key");
  const auto backup = host.invoke("backup_world", {{"instanceId", "abc12345"}, {"world", "w"}}).second;
  ASSERT_TRUE(backup.contains("ok")) << backup.dump();
  const fs::path copy = backup["ok"].get<std::string>();
  EXPECT_EQ(read_text(copy / "level.dat"), "level");
  EXPECT_TRUE(fs::is_symlink(copy / "key"));
}

}  // namespace
}  // namespace qm
