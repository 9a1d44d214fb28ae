// Start-up's order of steps, with a recording shell in place of the window.
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::write_text;

class Startup : public test::TempHomeTest {
 protected:
  int start(std::vector<std::string> args) {
    StartupHooks hooks = default_startup_hooks();
    hooks.selftest = [this](std::span<const std::string>) {
      steps.push_back("selftest");
      return 0;
    };
    hooks.first_start_install = [this](std::span<const std::string>) {
      steps.push_back("install");
      return install_hands_off;
    };
    hooks.run_shell = [this](ShellStart& s) {
      steps.push_back("shell");
      key = s.invoke_key;
      identity = platform::app_user_model_id();
      takes_inbox = s.app.takes_inbox;
      if (shell_fails) throw std::runtime_error("no display");
      return 0;
    };
    return run_startup(std::move(args), hooks);
  }

  std::vector<std::string> steps;
  std::string key;
  std::string identity;
  bool takes_inbox = false;
  bool install_hands_off = false;
  bool shell_fails = false;
};

TEST_F(Startup, StepsByKindOfStart) {
  using Steps = std::vector<std::string>;
  // Only the copy that holds the lock takes what second starts hand over.
  struct Row {
    std::vector<std::string> args;
    bool install_hands_off;
    Steps steps;
    bool lock_file;
    bool takes_inbox;
  };
  const std::vector<Row> rows = {
      {{"q"}, true, {"install"}, false, false},
      {{"q"}, false, {"install", "shell"}, true, true},
      {{"q", "--selftest", "1.21.4"}, false, {"selftest"}, false, false},
      {{"q", "--launch", "ab12"}, false, {"shell"}, false, false},
      {{"q", "--uninstall"}, false, {"shell"}, false, false},
      {{"q", "pack.qminst"}, false, {"shell"}, true, true},
  };
  for (const auto& r : rows) {
    test::TempHome row_home;
    steps.clear();
    takes_inbox = !r.takes_inbox;
    install_hands_off = r.install_hands_off;
    EXPECT_EQ(start(r.args), 0) << r.args.back();
    EXPECT_EQ(steps, r.steps) << r.args.back();
    EXPECT_EQ(fs::exists(row_home.data() / "main.lock"), r.lock_file) << r.args.back();
    if (r.steps.back() == "shell") {
      EXPECT_EQ(takes_inbox, r.takes_inbox) << r.args.back();
    }
  }
}

// A second plain start while another copy holds the lock runs a window of its own, which leaves
// the hand-overs to the lock holder.
TEST_F(Startup, ASecondCopyDoesNotTakeTheInbox) {
  std::error_code ec;
  fs::create_directories(home.data());
  const auto held = platform::try_lock_file(home.data() / "main.lock", ec);
  ASSERT_TRUE(held);
  EXPECT_EQ(start({"q"}), 0);
  EXPECT_EQ(steps, (std::vector<std::string>{"install", "shell"}));
  EXPECT_FALSE(takes_inbox);
}

TEST_F(Startup, TheShellGetsAFreshKeyAfterTheIdentityIsSet) {
  write_text(home.data() / "taskbar-mode.txt", "separate\r\n");
  EXPECT_EQ(start({"q", "--launch", "ab12", "--account", "acc9"}), 0);
  EXPECT_EQ(identity, "Quillmora.ab12.acc9");
  EXPECT_EQ(key.size(), 20u);
  const std::string first_key = key;
  EXPECT_EQ(start({"q"}), 0);
  EXPECT_EQ(identity, "Quillmora.Launcher");
  EXPECT_NE(key, first_key);
}

TEST_F(Startup, AFailingShellEndsWithItsCauseAndANonZeroCode) {
  shell_fails = true;
  testing::internal::CaptureStderr();
  const int code = start({"q", "--launch", "x"});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(code, 0);
  EXPECT_EQ(err, "error while running Quillmora: no display\n");
}

}  // namespace
}  // namespace qm
