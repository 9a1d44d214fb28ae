/*
 * Records emitted events under a mutex, and turns the dispatcher's callback into a blocking call
 * that returns the first reply or, on time-out, a failure.
 */
#include "support/invoke.hpp"

#include <condition_variable>
#include <memory>

#include <gtest/gtest.h>

namespace qm::test {

void RecordingHost::emit(std::string_view event, const Json& payload) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), payload);
}

std::vector<std::pair<std::string, Json>> RecordingHost::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

Reply invoke(App& app, const std::string& name, const Json& args, std::chrono::milliseconds timeout,
             const CommandTable& table) {
  struct State {
    std::mutex m;
    std::condition_variable cv;
    std::vector<Reply> replies;
  };
  // Owned jointly with the callback, so a reply that comes after the time-out still finds live
  // state.
  auto state = std::make_shared<State>();
  Request req{name, args, "main", [state](Reply r) {
                std::lock_guard lock(state->m);
                state->replies.push_back(std::move(r));
                state->cv.notify_all();
              }};
  invoke_handler(app, std::move(req), table);
  // Locked only after the dispatch: a reply given on this thread inside invoke_handler would
  // otherwise deadlock. The predicate finds such a reply already stored.
  std::unique_lock lock(state->m);
  if (!state->cv.wait_for(lock, timeout, [&] { return !state->replies.empty(); })) {
    ADD_FAILURE() << "no reply from " << name;
    return Reply::failure("<no reply>");
  }
  EXPECT_EQ(state->replies.size(), 1u) << name << " replied more than once";
  return state->replies.front();
}

std::string error_of(const Reply& r) { return r.ok ? std::string() : r.error; }

}  // namespace qm::test
