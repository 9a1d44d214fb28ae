// A real launch through qm-testhost as a separate process: the game prepared from the fake
// mirror, started by `launch_game` over loopback HTTP, listed, stopped with `kill_game`, and
// its end reported on the event stream and by `take_exit`.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "host_process.hpp"
#include "launch/game_log.hpp"
#include "platform/platform.hpp"
#include "support/temp_data.hpp"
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

}  // namespace
}  // namespace qm
