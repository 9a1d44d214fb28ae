// Reading the command line at start-up: argument values, start modes and the taskbar identity.
#include <gtest/gtest.h>

#include "core/startup_args.hpp"

namespace qm {
namespace {

using Args = std::vector<std::string>;

TEST(StartupArgs, ArgumentValueIsTheOneAfterTheFirstOccurrence) {
  struct Row {
    Args args;
    std::string name;
    std::optional<std::string> value;
  };
  const std::vector<Row> rows = {
      {{"q.exe", "--launch", "abc"}, "--launch", "abc"},
      {{"q.exe", "--launch", "abc", "--launch", "def"}, "--launch", "abc"},
      {{"q.exe", "--launch"}, "--launch", std::nullopt},
      {{"q.exe"}, "--launch", std::nullopt},
      {{"q.exe", "--LAUNCH", "abc"}, "--launch", std::nullopt},
      {{"q.exe", "--launch", ""}, "--launch", ""},
      {{"q.exe", "--launch", "--account", "x"}, "--launch", "--account"},
      {{"--join", "a", "--join", "b"}, "--join", "a"},  // the program path is searched too
  };
  for (const auto& r : rows) EXPECT_EQ(arg_value(r.args, r.name), r.value) << r.args.size() << " " << r.name;
}

TEST(StartupArgs, StartModes) {
  struct Row {
    Args args;
    bool selftest;
    std::optional<std::string> archive;
    bool single_instance;
  };
  const std::vector<Row> rows = {
      {{"q.exe"}, false, std::nullopt, true},
      {{"q.exe", "--selftest"}, true, std::nullopt, false},
      {{"q.exe", "--selftest", "1.21.4", "Fabric", "log.txt"}, true, std::nullopt, false},
      {{"q.exe", "--launch", "abc", "--selftest"}, false, std::nullopt, false},
      {{"--selftest"}, false, std::nullopt, true},
      {{"q.exe", "C:\\Users\\P\\Pack.QMINST"}, false, "C:\\Users\\P\\Pack.QMINST", true},
      {{"q.exe", "--launch", "abc", "a.qminst", "b.qminst"}, false, "a.qminst", true},
      {{"q.exe", "pack.qminst.zip"}, false, std::nullopt, false},
      {{"q.exe", ".qminst"}, false, ".qminst", true},
      {{"x.qminst"}, false, std::nullopt, true},  // the program path is never an archive
      {{"q.exe", "--uninstall"}, false, std::nullopt, false},
  };
  for (const auto& r : rows) {
    const std::string where = r.args.back();
    EXPECT_EQ(is_selftest_start(r.args), r.selftest) << where;
    EXPECT_EQ(archive_arg(r.args), r.archive) << where;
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
  const std::vector<Row> rows = {
      {{"q.exe"}, "separate", "Quillmora.Launcher", false},
      {{"q.exe", "--launch", "ab12CD34", "--account", "acc1"}, "separate", "Quillmora.ab12CD34.acc1", true},
      {{"q.exe", "--launch", "ab12CD34", "--account", "acc1"}, "together", "Quillmora.ab12CD34", true},
      {{"q.exe", "--launch", "ab12CD34"}, "separate", "Quillmora.ab12CD34", true},
      {{"q.exe", "--launch", "ab-12"}, "separate", "Quillmora.Launcher", false},
      {{"q.exe", "--launch", "ab12", "--account", "acc_1"}, "separate", "Quillmora.ab12", true},
      {{"q.exe", "--launch", "ab12", "--account"}, "separate", "Quillmora.ab12", true},
      {{"q.exe", "--launch"}, "separate", "Quillmora.Launcher", false},
      {{"q.exe", "--launch", ""}, "separate", "Quillmora.Launcher", false},
      {{"q.exe", "--launch", "\xc3\xa9t\xc3\xa9"}, "separate", "Quillmora.Launcher", false},
      {{"q.exe", "--launch", std::string(300, 'a')}, "together", "Quillmora." + std::string(300, 'a'), true},
  };
  for (const auto& r : rows) {
    bool read = false;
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
