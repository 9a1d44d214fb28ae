#include "content/parallel.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/task_runtime.hpp"

namespace qm {
namespace {

// Shared with the tasks, which may start only after the caller has returned: they then find
// every item taken and end at once.
struct Shared {
  std::size_t count = 0;
  std::function<void(std::size_t)> work;
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t busy = 0;  // takers between claiming an item and finishing it
  std::optional<std::string> error;
};

void take_items(const std::shared_ptr<Shared>& s) {
  for (;;) {
    {
      std::lock_guard lock(s->mutex);
      if (s->error) return;
      ++s->busy;
    }
    const std::size_t i = s->next.fetch_add(1);
    std::optional<std::string> failure;
    if (i < s->count) {
      try {
        s->work(i);
      } catch (const Error& e) {
        failure = e.what();
      } catch (const std::exception& e) {
        failure = e.what();
      }
    }
    std::lock_guard lock(s->mutex);
    --s->busy;
    if (failure && !s->error) s->error = std::move(failure);
    if (s->busy == 0) s->idle.notify_all();
    if (i >= s->count) return;
  }
}

}  // namespace

void for_each_parallel(std::size_t count, std::size_t max_workers, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  auto s = std::make_shared<Shared>();
  s->count = count;
  s->work = work;
  const std::size_t helpers = std::min(count, std::max<std::size_t>(1, max_workers)) - 1;
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      TaskRuntime::get().spawn([s] { take_items(s); });
    } catch (const Error&) {
      break;  // fewer helpers; the caller takes the rest
    }
  }
  take_items(s);
  std::unique_lock lock(s->mutex);
  // Every item is claimed (or the work stopped): wait for the ones still in progress.
  s->idle.wait(lock, [&] { return s->busy == 0; });
  // Items after a failure stay untaken; the helpers that start later end at once.
  s->next.store(count);
  if (s->error) throw Error(*s->error);
}

}  // namespace qm
