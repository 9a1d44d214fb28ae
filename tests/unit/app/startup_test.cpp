// Start-up's order of steps, with a recording shell in place of the window.
#include <gtest/gtest.h>

#include "app/inbox.hpp"
#include "app/startup.hpp"
#include "desktop/self_install.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"
#include "transfer/handover_inbox.hpp"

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
      inbox_since = s.app.inbox_since;
      takes_over_left = platform::environment_variable(kTakesOverVariable).has_value();
      private_storage = s.private_storage;
      start_screen = s.start_screen;
      if (shell_fails) throw std::runtime_error("no display");
      return 0;
    };
    return run_startup(std::move(args), hooks);
  }

  std::vector<std::string> steps;
  std::string key;
  std::string identity;
  bool takes_inbox = false;
  std::uint64_t inbox_since = 0;
  bool takes_over_left = false;
  bool private_storage = false;
  bool start_screen = false;
  bool install_hands_off = false;
  bool shell_fails = false;
};

TEST_F(Startup, StepsByKindOfStart) {
  using Steps = std::vector<std::string>;
  // Only the copy that holds the lock takes what later starts hand over; a shortcut start with no
  // copy running takes it too. Uninstall mode runs beside the lock holder on a storage of its own.
  struct Row {
    std::vector<std::string> args;
    bool install_hands_off;
    Steps steps;
    bool lock_file;
    bool takes_inbox;
    bool private_storage;
    bool start_screen;
  };
  const std::vector<Row> rows = {
      {{"q"}, true, {"install"}, false, false, false, false},
      {{"q"}, false, {"install", "shell"}, true, true, false, false},
      {{"q", "--selftest", "1.21.4"}, false, {"selftest"}, false, false, false, false},
      {{"q", "--launch", "ab12"}, false, {"shell"}, true, true, false, true},
      {{"q", "--launch", ""}, false, {"shell"}, true, true, false, false},
      {{"q", "--uninstall"}, false, {"shell"}, false, false, true, false},
      {{"q", "--launch", "ab12", "--uninstall"}, false, {"shell"}, false, false, true, false},
      {{"q", "pack.qminst"}, false, {"shell"}, true, true, false, false},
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
      EXPECT_EQ(private_storage, r.private_storage) << r.args.back();
      EXPECT_EQ(start_screen, r.start_screen) << r.args.back();
    }
  }
}

// While another copy holds the lock, a start hands its request to it and ends with 0 without a
// window of its own; uninstall mode shows its dialog on a storage of its own; a hand-over that
// cannot be written ends the start with an error, never with a second window on the storage.
TEST_F(Startup, BesideTheLockHolderAStartHandsOverAndEnds) {
  std::error_code ec;
  fs::create_directories(home.data());
  const auto held = platform::try_lock_file(home.data() / "main.lock", ec);
  ASSERT_TRUE(held);
  const fs::path inbox = home.data() / "inbox";
  const auto handed = [&] {
    std::vector<StartRequest> r = take_start_requests(inbox, 0);
    std::vector<std::string> out;
    for (const auto& q : r) out.push_back(q.instance + "|" + q.account.value_or("-") + "|" + q.join.value_or("-"));
    return out;
  };
  using Texts = std::vector<std::string>;

  EXPECT_EQ(start({"q"}), 0);
  EXPECT_EQ(steps, Texts{"install"});
  EXPECT_EQ(handed(), Texts{"|-|-"});

  steps.clear();
  EXPECT_EQ(start({"q", "--launch", "quick001", "--account", "acc00002", "--join", "play.example.net"}), 0);
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(handed(), Texts{"quick001|acc00002|play.example.net"});

  EXPECT_EQ(start({"q", "--uninstall"}), 0);
  EXPECT_EQ(steps, Texts{"shell"});
  EXPECT_TRUE(private_storage);
  EXPECT_FALSE(takes_inbox);
  EXPECT_TRUE(handed().empty());

  steps.clear();
  fs::remove_all(inbox);
  write_text(inbox, "not a folder");
  testing::internal::CaptureStderr();
  EXPECT_EQ(start({"q", "--launch", "quick001"}), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(steps.empty());
  EXPECT_NE(err.find("Quillmora is already running, and this start could not be handed to it"), std::string::npos)
      << err;
}

// With no copy running, uninstall mode holds the lock of an existing data folder and keeps the
// pages' stored settings; it never makes a data folder or a lock file of its own.
TEST_F(Startup, UninstallModeKeepsTheStorageOnlyWhenNoCopyOwnsIt) {
  EXPECT_EQ(start({"q", "--uninstall"}), 0);
  EXPECT_TRUE(private_storage);
  EXPECT_FALSE(fs::exists(home.data() / "main.lock"));

  fs::create_directories(home.data());
  write_text(home.data() / "main.lock", "");
  const std::uint64_t before = inbox_stamp_now();
  EXPECT_EQ(start({"q", "--uninstall"}), 0);
  EXPECT_FALSE(private_storage);
  // Holding the lock it takes the requests of the starts beside it (its dialog tells the player
  // they wait for it), from the moment it took the lock.
  EXPECT_TRUE(takes_inbox);
  EXPECT_GE(inbox_since, before);
  std::error_code ec;
  EXPECT_FALSE(platform::try_lock_file(home.data() / "main.lock", ec)) << "the dialog holds the lock";
}

// The mark a replacing copy is started with is for its own start: the shell, and so the game,
// the scripts and every program the copy starts, never see it.
TEST_F(Startup, TheTakingOverMarkGoesNoFurtherThanStartUp) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"q"}, {"q", "--launch", "ab12"}}) {
    test::ScopedEnv mark(kTakesOverVariable, "1");
    test::TempHome row_home;
    EXPECT_EQ(start(args), 0);
    EXPECT_FALSE(takes_over_left) << args.back();
    EXPECT_FALSE(platform::environment_variable(kTakesOverVariable)) << args.back();
  }
}

TEST_F(Startup, TheShellGetsAFreshKeyAfterTheIdentityIsSet) {
  write_text(home.data() / "taskbar-mode.txt", "separate\r\n");
  EXPECT_EQ(start({"q", "--launch", "ab12", "--account", "acc9"}), 0);
  EXPECT_EQ(identity, "Quillmora.ab12.acc9");
  EXPECT_EQ(key.size(), 20u);
  const std::string first_key = key;
  EXPECT_EQ(start({"q", "--uninstall"}), 0);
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
