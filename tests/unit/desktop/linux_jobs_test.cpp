// The Linux stand-ins of the shell scripts: on a desktop folder that cannot be written (a
// read-only file system) every job reports its failure and every command passes it on; the
// launcher files they write load and start in a real parser (GLib's `gio launch`) whatever the
// program's path holds.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop/icons.hpp"
#include "desktop/scripts.hpp"
#include "desktop_fixture.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

using test::read_text;
using test::write_text;

class ReadOnlyDesktop : public test::DesktopTest {
 protected:
  void SetUp() override {
    fs::create_directories(desktop());
    if (::geteuid() != 0 || ::mount("tmpfs", desktop().c_str(), "tmpfs", 0, "size=1m") != 0) {
      GTEST_SKIP() << "no file system can be mounted here";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) ::umount2(desktop().c_str(), MNT_DETACH);
  }
  void make_read_only() const {
    ASSERT_EQ(::mount("tmpfs", desktop().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
  }
  bool mounted_ = false;
};

TEST_F(ReadOnlyDesktop, EveryJobReportsAFailedSave) {
  ASSERT_TRUE(create({{"startMenu", false}}).ok);
  make_read_only();
  const std::string path = (desktop() / "My World.desktop").string();
  const auto act = [&](const std::string& action, const std::string& arg) {
    return call("manage_shortcut", {{"path", path}, {"action", action}, {"arg", arg}});
  };
  const std::string prefix = "Could not change the shortcut: ";
  const std::string account = test::error_of(act("account", "acc5"));
  EXPECT_TRUE(account.starts_with(prefix + path + ": Read-only file system")) << account;
  EXPECT_TRUE(test::error_of(act("icon", base64_encode(test::kPng))).starts_with(prefix));
  EXPECT_TRUE(
      test::error_of(call("set_taskbar_mode", {{"separate", true}})).starts_with("Could not change the shortcuts: "));
}

// Every launcher file the jobs write for a program in a folder whose name holds "%" (a field code
// to the format), "=", blanks, quotes and "$": GLib loads it and starts the program with its arguments,
// and the launcher's own listing still knows its links.
class GlibLaunch : public test::DesktopTest {};

TEST_F(GlibLaunch, LauncherFilesStartWhateverTheProgramPathHolds) {
  const auto gio = platform::find_program("gio");
  if (!gio) GTEST_SKIP() << "gio is missing (scripts/setup installs libglib2.0-bin)";
  const fs::path mark = home.root() / "started";
  // "%" with "=" too: env, which starts the others, would take such a path for a variable.
  for (const std::string folder_name : {"My 100% \"stick\" $HOME", "plain", "50%off", "a=1 100%", "50%=half"}) {
    SCOPED_TRACE(folder_name);
    const fs::path folder = home.root() / folder_name;
    const fs::path program = folder / "quillmora";
    write_text(program, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + mark.string() + ".part'\nmv '" + mark.string() +
                            ".part' '" + mark.string() + "'\n");
    fs::permissions(program, fs::perms::owner_all);
    const fs::path shortcuts = home.data() / "shortcuts";
    const ScriptResult made = run_shell_script("make-shortcut.ps1", shortcuts,
                                               {{"QM_DESKTOP", "1"},
                                                {"QM_START", "0"},
                                                {"QM_NAME", "My World"},
                                                {"QM_EXE", program.string()},
                                                {"QM_ID", "ab12cd34"},
                                                {"QM_JOIN", "mc.example.org"},
                                                {"QM_ACC", ""},
                                                {"QM_ICO", ""}});
    ASSERT_EQ(made.status, 0) << made.error_output;
    const ScriptResult registered = run_shell_script(
        "register-app.ps1", home.data(), {{"QM_EXE", program.string()}, {"QM_ICO", ""}, {"QM_VER", "0.5.0"}});
    ASSERT_EQ(registered.status, 0) << registered.error_output;
    const struct {
      fs::path file;
      std::string args;
    } entries[] = {
        {desktop() / "My World.desktop", "--launch|ab12cd34|--join|mc.example.org|"},
        {applications() / "com.ostrevik.quillmora.desktop", "|"},  // no file to open, no argument
        {applications() / "com.ostrevik.quillmora-uninstall.desktop", "--uninstall|"},
    };
    for (const auto& e : entries) {
      SCOPED_TRACE(e.file.filename().string());
      fs::remove(mark);
      platform::SpawnOptions o;
      o.program = *gio;
      o.args = {"launch", e.file.string()};
      o.capture_output = true;
      const auto r = platform::wait_output(platform::spawn(o));
      EXPECT_EQ(r.code, 0) << r.output << read_text(e.file);
      EXPECT_TRUE(test::wait_for([&] { return fs::exists(mark); })) << r.output << read_text(e.file);
      EXPECT_EQ(read_text(mark), e.args) << read_text(e.file);
    }
    // The listing still takes the link for the launcher's own, with its arguments.
    const Reply listed = call("list_shortcuts");
    ASSERT_TRUE(listed.ok) << listed.error;
    ASSERT_EQ(listed.value.size(), 1u) << listed.value.dump();
    EXPECT_EQ(listed.value[0]["args"], "--launch ab12cd34 --join mc.example.org");
    // A change of account keeps the program as it was.
    ASSERT_TRUE(call("manage_shortcut",
                     {{"path", (desktop() / "My World.desktop").string()}, {"action", "account"}, {"arg", "acc5"}})
                    .ok);
    fs::remove(mark);
    platform::SpawnOptions o;
    o.program = *gio;
    o.args = {"launch", (desktop() / "My World.desktop").string()};
    o.discard_output = true;
    EXPECT_EQ(platform::wait_process(platform::spawn(o).pid), 0);
    EXPECT_TRUE(test::wait_for([&] { return fs::exists(mark); }));
    EXPECT_EQ(read_text(mark), "--launch|ab12cd34|--join|mc.example.org|--account|acc5|");
    fs::remove(desktop() / "My World.desktop");
  }
}

}  // namespace
}  // namespace qm
