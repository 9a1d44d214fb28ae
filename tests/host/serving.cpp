#include "serving.hpp"

#include <cstdio>
#include <functional>
#include <utility>

namespace qm::testhost {
namespace {

// What one accept loop hands its connections to: the run's pool, left running when that loop
// ends, so a loop that gave up does not wait for (or cut) the connections it accepted.
class PoolShare : public httplib::TaskQueue {
 public:
  explicit PoolShare(httplib::ThreadPool& pool) : pool_(pool) {}
  void enqueue(std::function<void()> fn) override { pool_.enqueue(std::move(fn)); }
  void shutdown() override {}

 private:
  httplib::ThreadPool& pool_;
};

}  // namespace

bool serve_until_stopped(httplib::Server& server, const std::string& host, int port, std::size_t threads) {
  httplib::ThreadPool pool(threads);
  server.new_task_queue = [&pool] { return new PoolShare(pool); };
  bool bound = true;
  // true: stop() was called; false: the loop gave up on an accept() error.
  while (!server.listen_after_bind()) {
    std::fprintf(stderr, "test host: the accept loop ended on an error; listening on port %d again\n", port);
    if (!server.bind_to_port(host, port)) {
      std::fprintf(stderr, "test host: port %d could not be bound again\n", port);
      bound = false;
      break;
    }
  }
  pool.shutdown();
  return bound;
}

}  // namespace qm::testhost
