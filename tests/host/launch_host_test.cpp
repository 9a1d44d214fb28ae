// A real launch through qm-testhost as a separate process: the game prepared from the fake
// mirror, started by `launch_game` over loopback HTTP, listed, stopped with `kill_game`, and
// its end reported on the event stream and by `take_exit`.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json.hpp"
#include "host_process.hpp"
#include "launch/game_log.hpp"
#include "platform/platform.hpp"
#include "support/joined_thread.hpp"
#include "support/temp_data.hpp"
#include "unit/launch/fake_installer.hpp"
#include "unit/launch/served_test_game.hpp"

namespace qm {
namespace {

using test::EventStream;
using test::HostProcess;
using test::read_text;
using test::wait_for;

constexpr auto kLong = std::chrono::seconds(120);

// The data folders (TempHome) and the service addresses (QM_ENDPOINTS) are set up here, before
// any test starts the host, which inherits them.
class LaunchThroughHost : public test::TempHomeTest {
 protected:
  ~LaunchThroughHost() override {
    // A game left running by a failed check is ended: it leads a process group of its own and
    // so outlives the host.
    if (game_pid && test::process_alive(*game_pid)) (void)platform::kill_process_tree(*game_pid);
  }

  test::EnvGuard env;
  test::FakeMirror mirror{env, home.root()};
  std::optional<long> game_pid;
};

TEST_F(LaunchThroughHost, StartsListsStopsAndReportsARealGame) {
  const std::string id = "host0k1a";
  ASSERT_TRUE(test::serve_test_game(
      mirror, home.root(),
      Json::array({"wait", (home.root() / "never").string(), "--username", "${auth_player_name}"})));
  HostProcess host(home.root() / "host.out", {});
  ASSERT_TRUE(host.wait_listening()) << host.output();
  EventStream stream(host);
  ASSERT_TRUE(stream.wait_connected());

  // An offline player: a name only, no account.
  const Json params = {{"params",
                        {{"instanceId", id},
                         {"mcVersion", mirror.mc()},
                         {"loader", "Vanilla"},
                         {"ramMb", 256u},
                         {"username", "Steve"},
                         {"javaPath", platform::find_program("java")->string()}}}};
  const auto [status, launched] = host.invoke("launch_game", params);
  ASSERT_EQ(status, 200) << launched;
  ASSERT_TRUE(launched.contains("ok") && launched["ok"].is_number_integer()) << launched;
  game_pid = launched["ok"].get<long>();
  EXPECT_TRUE(test::process_alive(*game_pid));
  EXPECT_EQ(host.invoke("running_instances").second, Json({{"ok", Json::array({id})}}));

  // The preparation's progress reached the stream, the start last.
  ASSERT_TRUE(wait_for(
      [&] {
        const auto progress = stream.payloads("launch-progress");
        return !progress.empty() && progress.back().value("stage", "") == "started";
      },
      kLong))
      << Json(stream.events());
  EXPECT_EQ(stream.payloads("launch-progress").front().at("stage"), "manifest");

  // The game runs in its instance folder under the offline name.
  const fs::path log = game_log_path(home.data() / "instances" / id);
  ASSERT_TRUE(wait_for([&] { return read_text(log).find("\nstdin -1\n") != std::string::npos; }, kLong))
      << read_text(log);
  EXPECT_NE(read_text(log).find("TestGame wait"), std::string::npos) << read_text(log);
  EXPECT_NE(read_text(log).find("--username Steve"), std::string::npos) << read_text(log);
  EXPECT_TRUE(stream.payloads("game-exit").empty());

  EXPECT_EQ(host.invoke("kill_game", {{"instanceId", id}}).second, Json({{"ok", nullptr}}));
  ASSERT_TRUE(wait_for([&] { return !stream.payloads("game-exit").empty(); }, kLong)) << Json(stream.events());
  const auto exits = stream.payloads("game-exit");
  ASSERT_EQ(exits.size(), 1u) << Json(exits);
  const Json& exit = exits.front();
  EXPECT_EQ(exit.at("instanceId"), id);
  EXPECT_EQ(exit.at("code"), 137) << "ended by SIGKILL: 128 + 9";
  ASSERT_TRUE(exit.at("seconds").is_number_integer()) << exit;
  EXPECT_GE(exit.at("seconds").get<long>(), 0);
  EXPECT_FALSE(test::process_alive(*game_pid));

  // The record was stored before the event: taken once, then gone; the registry is empty.
  EXPECT_EQ(host.invoke("running_instances").second, Json({{"ok", Json::array()}}));
  EXPECT_EQ(host.invoke("take_exit", {{"instanceId", id}}).second,
            Json({{"ok", {{"code", 137}, {"seconds", exit.at("seconds")}}}}));
  EXPECT_EQ(host.invoke("take_exit", {{"instanceId", id}}).second, Json({{"ok", nullptr}}));

  EXPECT_EQ(host.invoke("exit_app").second, Json({{"ok", nullptr}}));
  EXPECT_EQ(host.wait_exit(), 0);
}

// However the launcher ends (asked to, a polite signal, or killed outright), the installer it runs
// ends with it, a launch that waits for that install starts none, and the launcher itself ends.
TEST_F(LaunchThroughHost, AnInstallerEndsWithTheLauncher) {
  const std::string mc = mirror.mc();
  mirror.serve("/files/net/minecraftforge/forge/promotions_slim.json",
               Json{{"promos", {{mc + "-latest", "54.0.1"}}}}.dump());
  mirror.serve("/maven/net/minecraftforge/forge/" + mc + "-54.0.1/forge-" + mc + "-54.0.1-installer.jar",
               test::fake_installer_jar(home.root(), Json{{"id", mc + "-forge-54.0.1"}}.dump(), "hang-child"));
  const fs::path runs = home.data() / "shared" / "installer-runs.txt";
  const auto installer_runs = [&] { return test::installer_runs(home.data() / "shared"); };
  const auto params = [&](const std::string& id) {
    return Json{{"params",
                 {{"instanceId", id},
                  {"mcVersion", mc},
                  {"loader", "Forge"},
                  {"ramMb", 256u},
                  {"username", "Steve"},
                  {"javaPath", platform::find_program("java")->string()}}}};
  };
  for (const std::string how : {"exit_app", "SIGTERM", "SIGKILL"}) {
    SCOPED_TRACE(how);
    fs::remove(runs);
    fs::remove(home.data() / "shared" / "installer-child.pid");
    HostProcess host(home.root() / ("host-" + how + ".out"), {});
    ASSERT_TRUE(host.wait_listening()) << host.output();
    EventStream stream(host);
    ASSERT_TRUE(stream.wait_connected());
    // A check that ends the test early ends the host first, so that each call gets its answer.
    const auto end_host = [&] { (void)::kill(static_cast<pid_t>(host.pid()), SIGKILL); };
    test::JoinedThread first([&] { (void)host.invoke("launch_game", params("hostend1")); }, end_host);
    test::JoinedThread second;
    std::optional<long> child;
    const bool installing =
        wait_for([&] { return installer_runs().size() == 1; }, kLong) &&
        (child = test::wait_for_number(home.data() / "shared" / "installer-child.pid", kLong)).has_value();
    if (installing) {
      second = test::JoinedThread([&] { (void)host.invoke("launch_game", params("hostend2")); }, end_host);
      EXPECT_TRUE(wait_for(
          [&] {
            for (const Json& p : stream.payloads("launch-progress")) {
              if (p.value("text", "") == "Waiting for another Forge install to finish...") return true;
            }
            return false;
          },
          kLong));
    }
    const long installer = installing ? installer_runs().front() : 0;

    if (how == "exit_app") {
      EXPECT_EQ(host.invoke("exit_app").second, Json({{"ok", nullptr}}));
    } else {
      ASSERT_EQ(::kill(static_cast<pid_t>(host.pid()), how == "SIGTERM" ? SIGTERM : SIGKILL), 0);
    }
    // The launcher ends (a zombie counts as ended), and everything its install started with it.
    EXPECT_TRUE(wait_for([&] { return !test::process_alive(static_cast<long>(host.pid())); }, kLong)) << host.output();
    first.join();
    second.join();
    ASSERT_TRUE(installing) << host.output();
    EXPECT_TRUE(wait_for([&] { return !test::process_alive(installer); }, kLong))
        << "the installer outlived the launcher";
    if (how == "exit_app") {
      EXPECT_TRUE(wait_for([&] { return !test::process_alive(*child); }, kLong)) << "the installer's child survived";
    } else if (test::process_alive(*child)) {
      // A launcher ended by a signal it does not handle (the test host handles none; the window
      // ends politely on SIGTERM) cannot end what the installer started: the installer alone gets
      // the parent-death signal.
      (void)::kill(static_cast<pid_t>(*child), SIGKILL);
    }
    EXPECT_EQ(installer_runs().size(), 1u) << "no install started after the end";
    const auto code = host.wait_exit();
    if (how == "exit_app") {
      EXPECT_EQ(code, 0);
    }
  }
}

}  // namespace
}  // namespace qm
