/*
 * Checks the register of running games and the records of how games ended. A claim blocks a second
 * start of the same instance; it then either gets a process id through started() or frees the
 * instance when it is destroyed. A cancel or the end of the program reaches a preparation through
 * the claim's stop(). Exit records are kept per instance, and taking one removes it.
 */
#include "launch/running.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "launch/exit_records.hpp"
#include "launch/launch_stop.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

// Run locks and exit records live in the data folder, which other test programs running at the
// same time may share: every test here makes a data folder of its own (`home`).

TEST(Running, MapOperations) {
  // Declared before `running` and so destroyed after it: the data folder outlasts the register
  // that uses it.
  const test::TempHome home;
  Running running;
  EXPECT_FALSE(running.contains("a"));
  running.insert("b", 20);
  running.insert("a", 10);
  EXPECT_EQ(running.pid_of("a"), 10u);
  EXPECT_EQ(running.ids(), (std::vector<std::string>{"a", "b"}));
  // Inserting a known id replaces its process id, 10 by 11, and adds no second entry: one remove
  // is enough to clear it.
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
    // This claim succeeds only because the destructor of the one above freed the instance.
    auto claim = running.claim("pack");
    ASSERT_TRUE(claim);
    EXPECT_TRUE(claim->started(4242));
  }
  EXPECT_EQ(running.pid_of("pack"), 4242u) << "the watcher removes a started game, not the claim";
  EXPECT_FALSE(running.claim("pack"));
  EXPECT_TRUE(running.remove("pack"));
}

TEST(Running, ACancelEndsOnlyAStartBeingPreparedHere) {
  const test::TempHome home;
  Running running;
  EXPECT_FALSE(running.cancel_start("none")) << "nothing to cancel";
  {
    auto claim = running.claim("prep");
    ASSERT_TRUE(claim);
    EXPECT_FALSE(claim->stop().requested());
    EXPECT_FALSE(running.pid_of("prep")) << "a start is no game to stop";
    EXPECT_TRUE(running.cancel_start("prep"));
    EXPECT_TRUE(claim->stop().requested()) << "the preparation's waits end";
    EXPECT_FALSE(claim->started(77)) << "a process started after the cancel is not recorded";
    // The refused started() has already dropped the entry, although the claim itself is still
    // alive.
    EXPECT_FALSE(running.contains("prep"));
  }
  {
    auto claim = running.claim("prep");
    ASSERT_TRUE(claim);
    EXPECT_FALSE(claim->stop().requested()) << "a new start begins without the old cancel";
    EXPECT_TRUE(claim->started(78));
  }
  EXPECT_FALSE(running.cancel_start("prep")) << "a game that runs is no start";
  EXPECT_EQ(running.pid_of("prep"), 78u);
  EXPECT_TRUE(running.remove("prep"));
  // A start that failed after a cancel leaves nothing behind for the next one.
  {
    auto claim = running.claim("gone");
    ASSERT_TRUE(claim);
    EXPECT_TRUE(running.cancel_start("gone"));
  }
  // Kept alive past end_launches() below, so that it stands for a start that is under way when the
  // program ends.
  auto next = running.claim("gone");
  ASSERT_TRUE(next);
  EXPECT_FALSE(next->stop().requested());
  // The end of the program stops every start, also one claimed afterwards.
  running.end_launches();
  EXPECT_TRUE(next->stop().requested());
  // Claiming still succeeds after the end; the caller learns of it from the stop, which is
  // requested from the beginning.
  auto late = running.claim("late");
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->stop().requested());
}

TEST(Running, OnlyOneOfManySimultaneousClaimsWins) {
  const test::TempHome home;
  const auto running = std::make_shared<Running>();
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> winners{0};
    // Holds the threads back until all eight exist, so that their claims overlap instead of
    // running one after another.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::vector<std::optional<RunningClaim>> claims(8);
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i, shared = running] {
        while (!go) std::this_thread::yield();
        if (auto claim = shared->claim("same")) {
          ++winners;
          // The winning claim must outlive the race. If it were destroyed here, the instance would
          // be free again and a slower thread could win too, making `winners` 2. Each thread
          // writes to its own slot, so the vector needs no lock.
          claims[static_cast<std::size_t>(i)].emplace(std::move(*claim));
        }
      });
    }
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_EQ(winners, 1);
    // Destroying the winner's claim frees "same", which the next round needs.
    claims.clear();
    EXPECT_FALSE(running->contains("same"));
  }
}

TEST(ExitRecords, NewerReplacesOlderAndTakeRemoves) {
  const test::TempHome home;
  EXPECT_FALSE(take_exit_record("exit-test"));
  store_exit_record("exit-test", GameExitRecord{0, 10});
  // An exit code may be missing while the record exists, so the test checks the record first and
  // its code separately.
  store_exit_record("exit-test", GameExitRecord{std::nullopt, 42});
  store_exit_record("exit-other", GameExitRecord{1, 5});
  const auto record = take_exit_record("exit-test");
  ASSERT_TRUE(record);
  EXPECT_FALSE(record->code);
  EXPECT_EQ(record->seconds, 42u);
  // The replaced record with 10 seconds must not come back once the newer one is taken.
  EXPECT_FALSE(take_exit_record("exit-test"));
  const auto other = take_exit_record("exit-other");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->code, 1);
}

}  // namespace
}  // namespace qm
