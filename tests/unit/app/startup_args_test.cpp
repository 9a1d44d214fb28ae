// Reading the command line at start-up: start modes and the taskbar identity.
#include <gtest/gtest.h>

#include "app/startup_args.hpp"

namespace qm {
namespace {

using Args = CommandLine;

// The two answers are checked apart, since one does not follow from the other: `--uninstall` alone
// is no self-test and yet runs outside the single-instance check.
TEST(StartupArgs, StartModes) {
  struct Row {
    Args args;
    bool selftest;
    bool single_instance;
  };
  // Position decides: `--selftest` counts directly after the program path, but not as the program
  // path itself nor behind `--launch abc`. `--uninstall` alone skips the single-instance check,
  // while the same word followed by pack.qminst does not.
  const std::vector<Row> rows = {
      {{"q.exe"}, false, true},
      {{"q.exe", "--selftest"}, true, false},
      {{"q.exe", "--selftest", "1.21.4", "Fabric", "log.txt"}, true, false},
      {{"q.exe", "--launch", "abc", "--selftest"}, false, true},
      {{"--selftest"}, false, true},
      {{"q.exe", "C:\\Users\\P\\Pack.QMINST"}, false, true},
      {{"q.exe", "--launch", "abc", "a.qminst", "b.qminst"}, false, true},
      {{"q.exe", "pack.qminst.zip"}, false, true},
      {{"q.exe", ".qminst"}, false, true},
      {{"x.qminst"}, false, true},  // the program path is never an archive
      {{"q.exe", "--uninstall"}, false, false},
      {{"q.exe", "--uninstall", "pack.qminst"}, false, true},
      // Every start but these goes through the check (a shortcut start hands over its request).
      {{"q.exe", "--launch", "abcd1234", "--join", "evil.qminst"}, false, true},
  };
  for (const auto& r : rows) {
    // The last argument labels a failure, so a row needs at least one argument; back() on an empty
    // list is undefined.
    const std::string where = r.args.back();
    EXPECT_EQ(is_selftest_start(r.args), r.selftest) << where;
    EXPECT_EQ(uses_single_instance(r.args), r.single_instance) << where;
  }
}

TEST(StartupArgs, TaskbarIdentity) {
  struct Row {
    Args args;
    std::string mode;
    std::string identity;
    bool mode_read;
  };
  // An unusable instance id gives the launcher's identity without reading the mode. An unusable
  // account drops only the account: `acc_1` still gives Quillmora.ab12. Of two `--launch` options
  // the first wins, and ids of 41 and 300 characters are kept whole.
  const std::vector<Row> rows = {
      {{"q.exe"}, "separate", "Quillmora.Launcher", false},
      {{"q.exe", "--launch", "ab12CD34", "--account", "acc1"}, "separate", "Quillmora.ab12CD34.acc1", true},
      {{"q.exe", "--launch", "ab12CD34", "--account", "acc1"}, "together", "Quillmora.ab12CD34", true},
      {{"q.exe", "--launch", "ab12CD34"}, "separate", "Quillmora.ab12CD34", true},
      {{"q.exe", "--launch", "ab-12"}, "separate", "Quillmora.Launcher", false},
      {{"q.exe", "--launch", "ab12", "--account", "acc_1"}, "separate", "Quillmora.ab12", true},
      {{"q.exe", "--launch", "ab12", "--account"}, "separate", "Quillmora.ab12", true},
      {{"q.exe", "--launch", "ab12", "--account", std::string(41, 'a')},
       "separate",
       "Quillmora.ab12." + std::string(41, 'a'),
       true},
      {{"q.exe", "--launch", "ab12", "--launch", "cd34"}, "together", "Quillmora.ab12", true},
      {{"q.exe", "--launch"}, "separate", "Quillmora.Launcher", false},
      {{"q.exe", "--launch", ""}, "separate", "Quillmora.Launcher", false},
      {{"q.exe", "--launch", "\xc3\xa9t\xc3\xa9"}, "separate", "Quillmora.Launcher", false},
      {{"q.exe", "--launch", std::string(300, 'a')}, "together", "Quillmora." + std::string(300, 'a'), true},
  };
  for (const auto& r : rows) {
    bool read = false;
    // The mode is passed as a callback, so the test can see whether it was asked for at all;
    // `read` starts false for each row.
    const auto id = taskbar_identity(r.args, [&] {
      read = true;
      return r.mode;
    });
    EXPECT_EQ(id, r.identity) << r.args.back();
    EXPECT_EQ(read, r.mode_read) << r.args.back();
  }
}

}  // namespace
}  // namespace qm
