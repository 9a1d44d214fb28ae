#include "launch/running.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "launch/exit_records.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

// Run locks and exit records live in the data folder, which other test programs running at the
// same time may share: every test here makes a data folder of its own (`home`).

TEST(Running, MapOperations) {
  const test::TempHome home;
  Running running;
  EXPECT_FALSE(running.contains("a"));
  running.insert("b", 20);
  running.insert("a", 10);
  EXPECT_EQ(running.pid_of("a"), 10u);
  EXPECT_EQ(running.ids(), (std::vector<std::string>{"a", "b"}));
  running.insert("a", 11);
  EXPECT_EQ(running.pid_of("a"), 11u);
  EXPECT_TRUE(running.remove("a"));
  EXPECT_FALSE(running.remove("a"));
  EXPECT_FALSE(running.pid_of("a"));
  EXPECT_EQ(running.ids(), (std::vector<std::string>{"b"}));
}

TEST(Running, ClaimIsTheCheckAndTheRegistrationInOneStep) {
  const test::TempHome home;
  Running running;
  {
    auto claim = running.claim("pack");
    ASSERT_TRUE(claim);
    EXPECT_TRUE(running.contains("pack"));
    EXPECT_FALSE(running.pid_of("pack")) << "starting: no process yet";
    EXPECT_FALSE(running.claim("pack")) << "a second launch of the same instance is refused";
  }
  EXPECT_FALSE(running.contains("pack")) << "a launch that never started its game frees the instance";

  {
    auto claim = running.claim("pack");
    ASSERT_TRUE(claim);
    EXPECT_TRUE(claim->started(4242));
  }
  EXPECT_EQ(running.pid_of("pack"), 4242u) << "the watcher removes a started game, not the claim";
  EXPECT_FALSE(running.claim("pack"));
  EXPECT_TRUE(running.remove("pack"));
}

TEST(Running, AStopWhilePreparingEndsTheLaunchAndAStopOfAGameNamesItsProcess) {
  const test::TempHome home;
  Running running;
  EXPECT_FALSE(running.stop("none")) << "nothing to stop";
  EXPECT_FALSE(running.stop_requested("none"));
  {
    auto claim = running.claim("prep");
    ASSERT_TRUE(claim);
    EXPECT_FALSE(running.stop("prep")) << "no process yet: the launch is asked to end";
    EXPECT_TRUE(running.stop_requested("prep"));
    EXPECT_FALSE(claim->started(77)) << "a process started after the stop is not recorded";
    EXPECT_FALSE(running.contains("prep"));
  }
  EXPECT_FALSE(running.stop_requested("prep"));
  {
    auto claim = running.claim("prep");
    ASSERT_TRUE(claim);
    EXPECT_FALSE(running.stop_requested("prep")) << "a new launch starts without the old request";
    EXPECT_TRUE(claim->started(78));
  }
  EXPECT_EQ(running.stop("prep"), 78u);
  EXPECT_FALSE(running.stop_requested("prep"));
  EXPECT_TRUE(running.remove("prep"));
  // A launch that failed after a stop leaves no request behind for the next one.
  {
    auto claim = running.claim("gone");
    ASSERT_TRUE(claim);
    (void)running.stop("gone");
  }
  EXPECT_FALSE(running.stop_requested("gone"));
}

TEST(Running, OnlyOneOfManySimultaneousClaimsWins) {
  const test::TempHome home;
  const auto running = std::make_shared<Running>();
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> winners{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::vector<std::optional<RunningClaim>> claims(8);
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i, shared = running] {
        while (!go) std::this_thread::yield();
        if (auto claim = shared->claim("same")) {
          ++winners;
          claims[static_cast<std::size_t>(i)].emplace(std::move(*claim));
        }
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners, 1);
    claims.clear();
    EXPECT_FALSE(running->contains("same"));
  }
}

TEST(ExitRecords, NewerReplacesOlderAndTakeRemoves) {
  const test::TempHome home;
  EXPECT_FALSE(take_exit_record("exit-test"));
  store_exit_record("exit-test", GameExitRecord{0, 10});
  store_exit_record("exit-test", GameExitRecord{std::nullopt, 42});
  store_exit_record("exit-other", GameExitRecord{1, 5});
  const auto record = take_exit_record("exit-test");
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->code);
  EXPECT_EQ(record->seconds, 42u);
  EXPECT_FALSE(take_exit_record("exit-test"));
  const auto other = take_exit_record("exit-other");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->code, 1);
}

}  // namespace
}  // namespace qm
