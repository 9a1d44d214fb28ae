// The launcher's memory reading without PowerShell: this process's own figure and those of the
// web view's helper processes among the processes it started (children and their children), with
// the reply shape and texts of the script. Real child processes stand in for the web processes:
// copies of "sleep" under the helpers' program names.
#if defined(__linux__)
#include <gtest/gtest.h>

#include <thread>

#include "app/launcher_memory.hpp"
#include "core/error.hpp"
#include "desktop/shell_jobs.hpp"
#include "platform/linux/process_memory.hpp"
#include "platform/platform.hpp"
#include "support/invoke.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;

class NativeMemory : public test::TempHomeTest {
 protected:
  ~NativeMemory() override {
    for (const auto pid : started_) {
      platform::kill_process_tree(pid);
      (void)platform::wait_process(pid);
    }
  }

  // A copy of "sleep" named `name`, started with `args` (a child of this process).
  fs::path program(const std::string& name) {
    const fs::path p = home.root() / "bin" / name;
    fs::create_directories(p.parent_path());
    if (!fs::exists(p)) fs::copy_file(*platform::find_program("sleep"), p);
    return p;
  }
  void start(const fs::path& exe, std::vector<std::string> args) {
    platform::SpawnOptions o;
    o.program = exe;
    o.args = std::move(args);
    o.discard_output = true;
    started_.push_back(platform::spawn(o).pid);
  }
  Reply measure() { return test::invoke(app_, "launcher_memory", Json::object()); }

  test::ScopedEnv no_interpreter_{"QM_POWERSHELL", std::nullopt};
  std::vector<std::int64_t> started_;
  App app_;
};

TEST_F(NativeMemory, ReadsThisProcessWithTheScriptsShape) {
  const Reply r = measure();
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(r.value.is_object());
  std::vector<std::string> keys;
  for (const auto& [k, v] : r.value.items()) {
    keys.push_back(k);
    EXPECT_TRUE(v.is_number_unsigned()) << k;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"app", "web", "procs"}));
  // A running test program holds megabytes, and it started no web view.
  EXPECT_GT(r.value["app"].get<std::uint64_t>(), 1U << 20);
  EXPECT_EQ(r.value["web"], 0);
  EXPECT_EQ(r.value["procs"], 0);
  // No script is written where none runs.
  EXPECT_FALSE(fs::exists(home.data() / "memory.ps1"));
}

TEST_F(NativeMemory, CountsTheWebProcessesAmongChildrenAndGrandchildren) {
  start(program("WebKitWebProcess"), {"60"});
  start(program("sleep"), {"60"});  // another child: not a web process
  // A grandchild through a shell, as a sandbox launcher would start it.
  start("/bin/sh", {"-c", "\"$0\" 60; :", program("WebKitNetworkProcess").string()});

  const auto self = platform::current_process_id();
  ASSERT_TRUE(test::wait_for(
      [&] {
        int web = 0;
        for (const auto& p : platform::descendant_processes(self)) web += platform::is_web_view_process(p.name) ? 1 : 0;
        return web == 2;
      },
      10s));
  const auto list = platform::descendant_processes(self);
  std::vector<std::string> names;
  for (const auto& p : list) names.push_back(p.name);
  // Children before grandchildren.
  ASSERT_EQ(names.size(), 4U);
  EXPECT_EQ(names.back(), "WebKitNetworkProcess");
  EXPECT_EQ(list.back().parent, started_.back());

  const Reply r = measure();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value["procs"], 2);
  // Two small programs: more than nothing, less than this test program.
  EXPECT_GT(r.value["web"].get<std::uint64_t>(), 0U);
  EXPECT_LT(r.value["web"].get<std::uint64_t>(), 2 * r.value["app"].get<std::uint64_t>());
}

TEST(NativeMemoryJob, WebProcessNamesAndBadInput) {
  const struct {
    const char* name;
    bool web;
  } rows[] = {
      {"WebKitWebProcess", true},  {"WebKitNetworkProcess", true}, {"WebKitGPUProcess", true},
      {"WebKitProcess", false},    {"quillmora", false},           {"msedgewebview2.exe", false},
      {"webkitwebprocess", false}, {"WebKitWebProcess.sh", false},
  };
  for (const auto& row : rows) EXPECT_EQ(platform::is_web_view_process(row.name), row.web) << row.name;

  for (const char* pid : {"", "abc", "12x", "-5", "0"}) {
    const auto r = run_script_natively("memory.ps1", {{"QM_PID", pid}});
    EXPECT_NE(r.status, 0) << pid;
    EXPECT_EQ(r.output, "") << pid;
    EXPECT_THROW((void)parse_memory_output(r.output), Error) << pid;
  }
  // A process that is gone reads as nothing found: app 0, no web processes.
  const auto r = run_script_natively("memory.ps1", {{"QM_PID", "999999999"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(parse_memory_output(r.output).dump(), R"({"app":0,"web":0,"procs":0})");
}

}  // namespace
}  // namespace qm
#endif
