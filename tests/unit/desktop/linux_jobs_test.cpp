// The Linux stand-ins of the shell scripts on a desktop folder that cannot be written (a read-only
// file system): every job reports its failure and every command passes it on.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop/icons.hpp"
#include "desktop_fixture.hpp"

namespace qm {
namespace {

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

}  // namespace
}  // namespace qm
