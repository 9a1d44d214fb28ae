// A cancel of a start through the program's command table while the preparation waits for a
// service that takes the request and never answers (the version manifest, a loader's version
// list, a loader's repository): the transfer under way is broken off and the start ends at once,
// long before the transfer's own 90 s read time-out (the call here waits at most 60 s).
#include <optional>

#include <gtest/gtest.h>

#include "core/data_dir.hpp"
#include "launch/running.hpp"
#include "loader_test_support.hpp"
#include "prepare_test_support.hpp"
#include "support/invoke.hpp"
#include "support/joined_thread.hpp"

namespace qm {
namespace {

constexpr auto kLong = std::chrono::seconds(60);

class LaunchCancel : public test::TempHomeTest {
 protected:
  LaunchCancel() { app.host = &host; }

  test::EnvGuard env;
  test::FakeMirror mirror{env, home.root()};
  test::RecordingHost host;
  App app{nullptr, std::make_shared<Running>()};
};

TEST_F(LaunchCancel, ACancelEndsATransferThatNeverAnswers) {
  struct Row {
    std::string endpoint;
    std::string loader;
    std::string id;
  };
  const Row rows[] = {
      {"versionManifest", "Vanilla", "hangman1"},
      {"fabricMeta", "Fabric", "hangfab1"},
      {"forgeFiles", "Forge", "hangfor1"},
  };
  // The chosen Java is only looked for: no game starts.
  const fs::path java = home.root() / "java";
  test::write_text(java, "");
  test::FakeServer silent;
  silent.hold("/silent/.*");
  silent.start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.endpoint);
    auto urls = mirror.endpoints();
    urls[row.endpoint] = silent.url("/silent/" + row.endpoint);
    test::point_endpoints(env, home.root(), urls);
    const Json params = {{"params",
                          {{"instanceId", row.id},
                           {"mcVersion", mirror.mc()},
                           {"loader", row.loader},
                           {"ramMb", 256u},
                           {"username", "Steve"},
                           {"javaPath", path_to_string(java)}}}};
    const int held = silent.holding();  // the earlier rows' requests are still held
    std::optional<Reply> reply;
    test::JoinedThread launch([&] { reply = test::invoke(app, "launch_game", params, kLong); },
                              [&] { app.running->end_launches(); });
    ASSERT_TRUE(test::wait_for([&] { return silent.holding() == held + 1; }, kLong)) << "the request is under way";
    EXPECT_EQ(test::invoke(app, "cancel_launch", {{"instanceId", row.id}}).value, true);
    launch.join();
    ASSERT_TRUE(reply);
    EXPECT_EQ(test::error_of(*reply), "The start was cancelled");
    EXPECT_FALSE(app.running->contains(row.id));
  }
}

}  // namespace
}  // namespace qm
