// Deferred commands and the task lane: work that mostly waits answers later without holding the
// runtime's threads, and a burst of it leaves room for every other command.
#include "core/task_lane.hpp"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/dispatch.hpp"
#include "core/error.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::error_of;
using test::invoke;

TEST(TaskLane, ABurstRunsAFewAtATimeAndLeavesTheRuntimeToOthers) {
  std::promise<void> release;
  std::shared_future<void> may_end = release.get_future().share();
  std::atomic<int> done{0};
  {
    TaskRuntime runtime(6, [](std::function<void()> body) { std::thread(std::move(body)).detach(); });
    TaskLane lane(4, &runtime);
    for (int i = 0; i < 200; ++i) {
      lane.run([&] {
        may_end.wait();
        ++done;
      });
    }
    ASSERT_TRUE(test::wait_for([&] { return lane.running() == 4; }));
    // Two threads of the runtime stay free while the whole burst waits.
    std::atomic<bool> other{false};
    runtime.spawn([&] { other = true; });
    EXPECT_TRUE(test::wait_for([&] { return other.load(); }, std::chrono::seconds(5)));
    release.set_value();
    EXPECT_TRUE(test::wait_for([&] { return done.load() == 200; }));
    EXPECT_EQ(lane.most_running(), 4u);
    EXPECT_LE(runtime.threads_started(), 6u);
  }
}

TEST(TaskLane, AJobThatCannotGetATaskIsRefusedAndDropped) {
  TaskRuntime runtime(4, [](const std::function<void()>&) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  TaskLane lane(2, &runtime);
  bool ran = false;
  try {
    lane.run([&] { ran = true; });
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_TRUE(e.text().starts_with("Could not start a task: ")) << e.text();
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(lane.running(), 0u);
}

TEST(DeferredCommand, AnswersOnceFromAnotherThreadAndRefusesBadArguments) {
  CommandTable t;
  std::vector<std::thread> workers;
  t.add_deferred("later_cmd", [&](CommandContext&, const Args& a, Responder respond) {
    const std::string text = a.text("text");
    if (text == "now") throw Error("refused at once");
    workers.emplace_back([text, respond] {
      respond(Reply::success(Json("got " + text)));
      respond(Reply::failure("a second answer is ignored"));
    });
  });
  App app;
  const Reply ok = invoke(app, "later_cmd", Json{{"text", "x"}}, std::chrono::seconds(10), t);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.value, "got x");
  EXPECT_EQ(error_of(invoke(app, "later_cmd", Json{{"text", "now"}}, std::chrono::seconds(10), t)), "refused at once");
  EXPECT_EQ(error_of(invoke(app, "later_cmd", Json::object(), std::chrono::seconds(10), t)),
            "command later_cmd missing required key text");
  EXPECT_EQ(error_of(invoke(app, "later_cmd", Json{{"text", 5}}, std::chrono::seconds(10), t)),
            "invalid args `text` for command `later_cmd`: invalid type: integer `5`, expected a string");
  for (auto& w : workers) w.join();
}

}  // namespace
}  // namespace qm
