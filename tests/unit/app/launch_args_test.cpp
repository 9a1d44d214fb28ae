// The launch-argument rules, as tables over command lines, and their commands.
#include "app/launch_args.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/platform.hpp"
#include "support/invoke.hpp"

namespace qm {
namespace {

using Opt = std::optional<std::string>;
const std::string kExe = "C:\\Programs\\Quillmora\\quillmora.exe";

struct Row {
  CommandLine argv;
  Opt expected;
};

void check(const std::vector<Row>& rows, Opt (*rule)(const CommandLine&)) {
  for (const auto& row : rows) {
    std::string shown;
    for (const auto& a : row.argv) shown += "[" + a + "] ";
    EXPECT_EQ(rule(row.argv), row.expected) << shown;
  }
}

TEST(LaunchArgs, Launch) {
  check(
      {
          {{kExe}, std::nullopt},
          {{}, std::nullopt},
          {{kExe, "--launch", "ab12cd34"}, "ab12cd34"},
          {{kExe, "--launch"}, std::nullopt},  // last: no value
          {{kExe, "--launch", ""}, ""},
          {{kExe, "--launch", "../x y"}, "../x y"},  // whatever it holds
          {{kExe, "--launch", "--account"}, "--account"},
          {{kExe, "--launch", "first", "--launch", "second"}, "first"},
          {{kExe, "--Launch", "x"}, std::nullopt},  // case-sensitive
          {{kExe, "--launch=x"}, std::nullopt},
          {{"--launch", "fromprogrampath"}, "fromprogrampath"},  // the search starts at the program path
      },
      launch_arg);
}

TEST(LaunchArgs, Account) {
  check(
      {
          {{kExe, "--account", "abc123XY"}, "abc123XY"},
          {{kExe, "--account", std::string(40, 'a')}, std::string(40, 'a')},
          {{kExe, "--account", std::string(41, 'a')}, std::nullopt},
          {{kExe, "--account", "a"}, "a"},
          {{kExe, "--account", ""}, std::nullopt},
          {{kExe, "--account"}, std::nullopt},
          {{kExe}, std::nullopt},
          {{kExe, "--account", "ab_cd"}, std::nullopt},
          {{kExe, "--account", "ab-cd"}, std::nullopt},
          {{kExe, "--account", "ab cd"}, std::nullopt},
          {{kExe, "--account", "\xc3\xa9t\xc3\xa9"}, std::nullopt},          // letters, but not ASCII
          {{kExe, "--account", "bad_", "--account", "good"}, std::nullopt},  // only the first counts
          {{kExe, "--account", "good", "--account", "bad_"}, "good"},
      },
      launch_account);
}

TEST(LaunchArgs, Join) {
  check(
      {
          {{kExe, "--join", "play.example.net:25565"}, "play.example.net:25565"},
          {{kExe, "--join", "a-b_c.d:1"}, "a-b_c.d:1"},
          {{kExe, "--join", ""}, ""},
          {{kExe, "--join"}, std::nullopt},
          {{kExe}, std::nullopt},
          {{kExe, "--join", std::string(100, 'x')}, std::string(100, 'x')},
          {{kExe, "--join", std::string(101, 'x')}, std::nullopt},
          {{kExe, "--join", "host name"}, std::nullopt},
          {{kExe, "--join", "host/path"}, std::nullopt},
          {{kExe, "--join", "host;calc"}, std::nullopt},
          // An IPv6 address in every form the server list takes: bare, or in brackets with a port.
          {{kExe, "--join", "::1"}, "::1"},
          {{kExe, "--join", "2001:db8::1"}, "2001:db8::1"},
          {{kExe, "--join", "::ffff:192.0.2.1"}, "::ffff:192.0.2.1"},
          {{kExe, "--join", "[::1]:25570"}, "[::1]:25570"},
          {{kExe, "--join", "[::1]"}, "[::1]"},
          {{kExe, "--join", "[::1]:0"}, std::nullopt},
          {{kExe, "--join", "[::1]25570"}, std::nullopt},
          {{kExe, "--join", "2001:db8::1::2"}, std::nullopt},
          {{kExe, "--join", "first.net", "--join", "second.net"}, "first.net"},
          // Never a switch: a value beginning with "-" is no address; the word after "--join" is
          // the address whatever it looks like.
          {{kExe, "--join", "-x"}, std::nullopt},
          {{kExe, "--join", "--uninstall"}, std::nullopt},
          {{kExe, "--join", "evil.qminst"}, "evil.qminst"},
          {{kExe, "--join", "--join", "x.net"}, std::nullopt},
          {{kExe, "--launch", "--join", "--join", "x.net"}, "x.net"},
      },
      launch_join);
  // A join given and refused is told apart from none at all.
  const struct {
    CommandLine argv;
    bool refused;
  } refusals[] = {
      {{kExe, "--join", "host name"}, true},
      {{kExe, "--join", "-x"}, true},
      {{kExe, "--join", "[::1]:0"}, true},
      {{kExe, "--join", std::string(101, 'x')}, true},
      {{kExe, "--join",
        "a\x01"
        "b"},
       true},
      {{kExe, "--join", "[::1]:25570"}, false},
      {{kExe, "--join", ""}, false},
      {{kExe, "--join"}, false},
      {{kExe}, false},
      {{kExe, "--launch", "--join", "--join", "a b"}, true},
  };
  for (const auto& r : refusals) EXPECT_EQ(launch_join_refused(r.argv), r.refused) << r.argv.back();
}

TEST(LaunchArgs, File) {
  check(
      {
          {{kExe, "C:\\notes.txt", "D:\\Packs\\MY PACK.QMINST"}, "D:\\Packs\\MY PACK.QMINST"},
          {{kExe, "pack.qminst"}, "pack.qminst"},
          {{kExe, "a.QmInSt", "b.qminst"}, "a.QmInSt"},
          {{kExe, "x.qminst", "--launch", "ab12"}, "x.qminst"},  // any argument after the program path
          // ... but a switch's value is that switch's, whatever it looks like: never an archive
          {{kExe, "--launch", "x.qminst"}, std::nullopt},
          {{kExe, "--launch", "ab12", "--join", "evil.qminst"}, std::nullopt},
          {{kExe, "--account", "a.qminst", "b.qminst"}, "b.qminst"},
          {{"C:\\odd.qminst"}, std::nullopt},  // the program path itself never counts
          {{"C:\\odd.qminst", "real.qminst"}, "real.qminst"},
          {{kExe, "pack.qminst.zip"}, std::nullopt},
          {{kExe, "qminst"}, std::nullopt},
          {{kExe, ".qminst"}, ".qminst"},
          {{}, std::nullopt},
      },
      launch_file);
}

TEST(LaunchArgs, UninstallMode) {
  const struct {
    CommandLine argv;
    bool expected;
  } rows[] = {
      {{kExe, "--uninstall"}, true},
      {{kExe, "x", "y", "--uninstall"}, true},
      {{"--uninstall"}, true},  // the program path counts too
      // A switch's value never counts as "--uninstall"; the switch after a whole pair does.
      {{kExe, "--launch", "--uninstall"}, false},
      {{kExe, "--launch", "abcd1234", "--join", "--uninstall"}, false},
      {{kExe, "--account", "--uninstall"}, false},
      {{kExe, "--launch", "abcd1234", "--uninstall"}, true},
      {{kExe, "--join", "--join", "--uninstall"}, true},
      {{kExe, "--Uninstall"}, false},
      {{kExe, "--UNINSTALL"}, false},
      {{kExe, "--uninstall "}, false},
      {{kExe}, false},
      {{}, false},
  };
  for (const auto& row : rows) EXPECT_EQ(uninstall_mode(row.argv), row.expected) << row.argv.back();
}

TEST(LaunchArgs, CommandsReadThisProcessCommandLine) {
  // The test program is started without any of these arguments.
  App app;
  for (const char* name : {"get_launch_arg", "get_launch_account", "get_launch_file", "get_launch_join"}) {
    const Reply r = test::invoke(app, name, Json::object());
    ASSERT_TRUE(r.ok) << name << ": " << r.error;
    EXPECT_TRUE(r.value.is_null()) << name;
  }
  for (const char* name : {"get_uninstall_mode", "get_join_refused"}) {
    const Reply r = test::invoke(app, name, Json::object());
    ASSERT_TRUE(r.ok) << name << ": " << r.error;
    EXPECT_EQ(r.value, Json(false)) << name;
  }
}

// Runs inside a child copy of this test program that was started with launch arguments.
TEST(LaunchArgsChild, AnswersFromTheRealCommandLine) {
  if (std::getenv("QM_TEST_LAUNCH_CHILD") == nullptr) GTEST_SKIP() << "only in the child started below";
  App app;
  EXPECT_EQ(test::invoke(app, "get_launch_arg", Json::object()).value, Json("ab12cd34"));
  EXPECT_EQ(test::invoke(app, "get_launch_account", Json::object()).value, Json("acc1"));
  EXPECT_EQ(test::invoke(app, "get_launch_join", Json::object()).value, Json("[2001:db8::1]:25565"));
  EXPECT_EQ(test::invoke(app, "get_join_refused", Json::object()).value, Json(false));
  EXPECT_EQ(test::invoke(app, "get_launch_file", Json::object()).value, Json("/tmp/Some.QMINST"));
  EXPECT_EQ(test::invoke(app, "get_uninstall_mode", Json::object()).value, Json(true));
}

TEST(LaunchArgs, CommandsReadTheRealCommandLine) {
  const auto exe = platform::current_exe();
  ASSERT_TRUE(exe);
  platform::SpawnOptions o;
  o.program = *exe;
  o.args = {"--gtest_filter=LaunchArgsChild.*",
            "--launch",
            "ab12cd34",
            "--account",
            "acc1",
            "--join",
            "[2001:db8::1]:25565",
            "/tmp/Some.QMINST",
            "--uninstall"};
  o.env["QM_TEST_LAUNCH_CHILD"] = "1";
  // The child runs its one test whatever shard of the tests this process is.
  o.env["GTEST_TOTAL_SHARDS"] = "1";
  o.env["GTEST_SHARD_INDEX"] = "0";
  o.capture_output = true;
  const auto r = platform::wait_output(platform::spawn(o));
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_NE(r.output.find("[  PASSED  ] 1 test"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace qm
