#pragma once
// A test's own thread that is always joined, also when an assertion or an exception ends the test
// early: `release` (when given) runs first, to end whatever the thread still waits for.
#include <functional>
#include <thread>
#include <utility>

namespace qm::test {

class JoinedThread {
 public:
  template <class Body>
  explicit JoinedThread(Body&& body, std::function<void()> release = {})
      : release_(std::move(release)), thread_(std::forward<Body>(body)) {}
  JoinedThread() = default;
  JoinedThread(JoinedThread&&) noexcept = default;
  JoinedThread& operator=(JoinedThread&& other) noexcept {
    finish();
    release_ = std::move(other.release_);
    thread_ = std::move(other.thread_);
    return *this;
  }
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;
  ~JoinedThread() { finish(); }

  // Waits for the thread's end (what it waits for is the test's to release).
  void join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  void finish() {
    if (!thread_.joinable()) return;
    if (release_) release_();
    thread_.join();
  }

  std::function<void()> release_;
  std::thread thread_;
};

}  // namespace qm::test
