// One whole launch through the program's command table: an instance prepared against the fake
// services, whose version's main class is the tiny test game, started, listed, stopped and
// reported.
#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

#include "fake_installer.hpp"
#include "launch/game_log.hpp"
#include "launch/running.hpp"
#include "platform/platform.hpp"
#include "served_test_game.hpp"
#include "support/invoke.hpp"
#include "support/joined_thread.hpp"
#include "test_game.hpp"

namespace qm {
namespace {

using test::read_text;
using test::wait_for;

constexpr auto kLong = std::chrono::seconds(60);

class LaunchEndToEnd : public test::TempHomeTest {
 protected:
  LaunchEndToEnd() { app.host = &host; }
  ~LaunchEndToEnd() override {
    // A game left running by a failed check is ended, and its watcher heard, before the host goes.
    for (const std::string& id : app.running->ids()) {
      if (const auto pid = app.running->pid_of(id)) (void)platform::kill_process_tree(*pid);
    }
    EXPECT_TRUE(wait_for([&] { return events("game-exit").size() == started; }, kLong));
  }

  std::vector<Json> events(std::string_view name) const {
    std::vector<Json> out;
    for (const auto& [event, payload] : host.events()) {
      if (event == name) out.push_back(payload);
    }
    return out;
  }

  // launch_game's arguments for the mirror's game under an online account's token.
  Json launch_params(const std::string& id, const std::string& token) const {
    return {{"params",
             {{"instanceId", id},
              {"mcVersion", mirror.mc()},
              {"loader", "Vanilla"},
              {"ramMb", 256u},
              {"username", "Steve"},
              {"uuid", "0123456789abcdef0123456789abcdef"},
              {"accessToken", token},
              {"userType", "msa"},
              {"javaPath", platform::find_program("java")->string()}}}};
  }

  // Serves Forge for the mirror's game version with an installer in `mode` (fake_installer.hpp).
  void serve_forge_installer(const std::string& mode) {
    const std::string id = mirror.mc() + "-forge-54.0.1";
    mirror.serve("/files/net/minecraftforge/forge/promotions_slim.json",
                 Json{{"promos", {{mirror.mc() + "-latest", "54.0.1"}}}}.dump());
    mirror.serve(
        "/maven/net/minecraftforge/forge/" + mirror.mc() + "-54.0.1/forge-" + mirror.mc() + "-54.0.1-installer.jar",
        test::fake_installer_jar(home.root(), Json{{"id", id}, {"mainClass", "TestGame"}}.dump(), mode));
  }
  // The ids of the installers run so far, in order.
  std::vector<long> installer_runs() const { return test::installer_runs(home.data() / "shared"); }
  bool has_progress(const std::string& text) const {
    for (const Json& e : events("launch-progress")) {
      if (e.at("text") == text) return true;
    }
    return false;
  }
  Json forge_params(const std::string& id) const {
    Json p = launch_params(id, "tok-forge-secret");
    p["params"]["loader"] = "Forge";
    return p;
  }

  test::EnvGuard env;
  test::FakeMirror mirror{env, home.root()};
  test::RecordingHost host;
  App app{nullptr, std::make_shared<Running>()};
  std::size_t started = 0;  // games that launch_game started
};

TEST_F(LaunchEndToEnd, StartsListsStopsAndReportsARealGame) {
  const std::string id = "e2e0k1ab";
  ASSERT_TRUE(test::serve_test_game(mirror, home.root(),
                                    Json::array({"wait", (home.root() / "never").string(), "--username",
                                                 "${auth_player_name}", "--accessToken", "${auth_access_token}"})));
  const Json params = launch_params(id, "tok-e2e-secret-value");

  const Reply reply = test::invoke(app, "launch_game", params, kLong);
  ASSERT_TRUE(reply.ok) << reply.error;
  started = 1;
  ASSERT_TRUE(reply.value.is_number_integer());
  EXPECT_EQ(test::invoke(app, "running_instances", Json::object()).value, Json::array({id}));

  // The preparation's stages come first, the start last.
  std::vector<std::string> stages;
  for (const Json& e : events("launch-progress")) stages.push_back(e.at("stage"));
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(stages.front(), "manifest");
  EXPECT_NE(std::find(stages.begin(), stages.end(), "libraries"), stages.end());
  EXPECT_NE(std::find(stages.begin(), stages.end(), "assets"), stages.end());
  EXPECT_EQ(stages.back(), "started");

  // The game runs in its instance folder with its output after the header.
  const fs::path game_dir = home.data() / "instances" / id;
  const fs::path log = game_log_path(game_dir);
  const std::string cwd_line = "\n\ncwd " + fs::canonical(game_dir).string() + "\nstdin -1\n";
  ASSERT_TRUE(wait_for([&] { return read_text(log).find(cwd_line) != std::string::npos; }, kLong)) << read_text(log);
  const std::string text = read_text(log);
  EXPECT_EQ(text.rfind("[Quillmora] ", 0), 0u) << text;
  EXPECT_NE(text.find("TestGame wait"), std::string::npos) << text;
  EXPECT_NE(text.find("--accessToken ***"), std::string::npos) << text;
  EXPECT_EQ(text.find("tok-e2e-secret-value"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.find('\n')), cwd_line) << "one header line, an empty line, then the game's output";

  const Reply killed = test::invoke(app, "kill_game", {{"instanceId", id}});
  ASSERT_TRUE(killed.ok) << killed.error;
  ASSERT_TRUE(wait_for([&] { return !events("game-exit").empty(); }, kLong));
  const Json exit = events("game-exit").front();
  EXPECT_EQ(exit.at("instanceId"), id);
  EXPECT_EQ(exit.at("code"), 137) << "ended by SIGKILL: 128 + 9";
  EXPECT_EQ(test::invoke(app, "running_instances", Json::object()).value, Json::array());
  EXPECT_EQ(test::invoke(app, "take_exit", {{"instanceId", id}}).value,
            (Json{{"code", 137}, {"seconds", exit.at("seconds")}}));
  EXPECT_EQ(test::invoke(app, "take_exit", {{"instanceId", id}}).value, nullptr);
}

// A game that prints its own arguments and the old session line: the access token (here of a
// shape no rule knows) is masked in its output before it reaches the launcher log, and so in
// everything that reads the log.
TEST_F(LaunchEndToEnd, TheGamesOwnOutputIsMaskedBeforeItIsWritten) {
  const std::string id = "e2eecho1";
  const std::string token = "opaque~Game.77!value";
  ASSERT_TRUE(test::serve_test_game(
      mirror, home.root(),
      Json::array({"echo", "--username", "${auth_player_name}", "--accessToken", "${auth_access_token}"})));
  const Json params = launch_params(id, token);
  const Reply reply = test::invoke(app, "launch_game", params, kLong);
  ASSERT_TRUE(reply.ok) << reply.error;
  started = 1;
  // The watcher reports the end once all of the output is in the log.
  ASSERT_TRUE(wait_for([&] { return !events("game-exit").empty(); }, kLong));
  EXPECT_EQ(events("game-exit").front().at("code"), 0);

  const std::string text = read_text(game_log_path(home.data() / "instances" / id));
  EXPECT_NE(text.find("\nargs echo --username Steve --accessToken ***\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n(Session ID is token:***:0123456789abcdef)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nsplit *** end\n"), std::string::npos) << text;
  const Reply read = test::invoke(app, "read_log", {{"instanceId", id}});
  ASSERT_TRUE(read.ok) << read.error;
  const std::string shown = read.value.dump();
  EXPECT_NE(shown.find("split *** end"), std::string::npos) << shown;
  for (const std::string& seen : {text, shown}) {
    EXPECT_EQ(seen.find("opaque~Game"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("77!value"), std::string::npos) << seen;
  }
}

// An installer that never ends holds no launch for ever: Stop ends it with its installer, and the
// instance can be played again at once.
TEST_F(LaunchEndToEnd, StopEndsALaunchWhoseInstallerNeverEnds) {
  const std::string id = "e2eforg1";
  serve_forge_installer("hang");
  std::optional<Reply> reply;
  test::JoinedThread launch([&] { reply = test::invoke(app, "launch_game", forge_params(id), kLong); },
                            [&] { app.running->end_launches(); });
  ASSERT_TRUE(wait_for([&] { return installer_runs().size() == 1; }, kLong));
  const long installer = installer_runs().front();
  EXPECT_TRUE(has_progress("Installing Forge (first time only, about a minute)..."));
  EXPECT_EQ(test::invoke(app, "running_instances", Json::object()).value, Json::array());

  // Stopping a game reaches no start; cancelling the start ends it with its installer.
  EXPECT_EQ(test::invoke(app, "kill_game", {{"instanceId", id}}).value, nullptr);
  EXPECT_TRUE(test::process_alive(installer));
  EXPECT_EQ(test::invoke(app, "cancel_launch", {{"instanceId", id}}).value, true);
  launch.join();
  ASSERT_TRUE(reply);
  EXPECT_EQ(test::error_of(*reply), "The start was cancelled");
  EXPECT_FALSE(test::process_alive(installer));
  EXPECT_FALSE(app.running->contains(id));

  // Played again: a launch of its own, not "This instance is already running".
  mirror.remove("/files/net/minecraftforge/forge/promotions_slim.json");
  mirror.serve("/files/net/minecraftforge/forge/promotions_slim.json", R"({"promos":{}})");
  EXPECT_EQ(test::error_of(test::invoke(app, "launch_game", forge_params(id), kLong)),
            "Forge is not available for Minecraft " + mirror.mc());
  EXPECT_EQ(installer_runs().size(), 1u);
}

// The end of the program ends every launch being prepared: the one whose installer runs, and the
// one that waits for that install (told so). No install starts from then on.
TEST_F(LaunchEndToEnd, TheProgramsEndEndsEveryLaunchBeingPrepared) {
  serve_forge_installer("hang");
  std::optional<Reply> first;
  std::optional<Reply> second;
  const auto end_all = [&] { app.running->end_launches(); };
  test::JoinedThread a([&] { first = test::invoke(app, "launch_game", forge_params("e2eend01"), kLong); }, end_all);
  ASSERT_TRUE(wait_for([&] { return installer_runs().size() == 1; }, kLong));
  test::JoinedThread b([&] { second = test::invoke(app, "launch_game", forge_params("e2eend02"), kLong); }, end_all);
  ASSERT_TRUE(wait_for([&] { return has_progress("Waiting for another Forge install to finish..."); }, kLong));
  const long installer = installer_runs().front();

  app.running->end_launches();
  a.join();
  b.join();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(test::error_of(*first), "The start was cancelled");
  EXPECT_EQ(test::error_of(*second), "The start was cancelled");
  EXPECT_FALSE(test::process_alive(installer));
  EXPECT_EQ(test::error_of(test::invoke(app, "launch_game", forge_params("e2eend03"), kLong)),
            "The start was cancelled");
  EXPECT_EQ(installer_runs().size(), 1u) << "no install after the end";
  EXPECT_EQ(test::invoke(app, "running_instances", Json::object()).value, Json::array());
}

}  // namespace
}  // namespace qm
