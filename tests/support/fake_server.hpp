#pragma once
// A fake web service on 127.0.0.1 for tests: register handlers, start, point a service address
// at url(). Every request is counted by path.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace qm::test {

// A certificate authority made once per test process, and a server certificate it signed for
// 127.0.0.1 and localhost. Point QM_CA_FILE at ca_file() so the client trusts TLS fakes.
struct TestCa {
  std::string ca_file;
  std::string cert_file;
  std::string key_file;
};
[[nodiscard]] const TestCa& test_ca();

class FakeServer {
 public:
  // With `tls`, serves https with the test CA's server certificate.
  explicit FakeServer(bool tls = false);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  // Routes (regular expressions, as cpp-httplib takes them). Register before start().
  httplib::Server& server() { return *server_; }
  void get(const std::string& pattern, httplib::Server::Handler handler) {
    server_->Get(pattern, listed(std::move(handler)));
  }
  void post(const std::string& pattern, httplib::Server::Handler handler) {
    server_->Post(pattern, listed(std::move(handler)));
  }
  // Serves `body` at `path` with status 200.
  void file(const std::string& path, std::string body, std::string content_type = "application/octet-stream");

  // Serves `body` at `path` announcing its full length, but sends only the first `sent` bytes and
  // then drops the connection.
  void file_cut_short(const std::string& path, std::string body, std::size_t sent);

  // A server that takes the request and never answers: requests for `pattern` (a route, as get()
  // takes it) are held until release() or stop() (at most a minute). With `first_part`, the
  // headers (announcing twice its length) and `first_part` go out first, and the rest is held.
  void hold(const std::string& pattern, std::string first_part = "");
  // How many requests are held now (a reply with a first part counts once that part was sent).
  [[nodiscard]] int holding() const;
  // Lets every held reply go out, now and from then on.
  void release();

  // Behaviour added in front of every route (may be changed while the server runs).
  // Waits this long before answering any request.
  void delay_all(std::chrono::milliseconds delay);
  // Answers the next `times` requests for `path` with `status` (and an empty body) before
  // letting them through to the route.
  void fail_times(const std::string& path, int times, int status = 500);
  // Holds the requests that arrive next until `count` are held at once (or `timeout` passes),
  // then lets them through; once. Shows that a client really sends that many at a time.
  void gather(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The most requests seen at the same time (counted while held, delayed or failed).
  [[nodiscard]] int max_in_flight() const;

  // Keeps connections open for further requests in the Windows build too (see the constructor:
  // there the fake closes each connection by default, and stop() then waits up to 30 s under Wine).
  void keep_connections();

  // Listens on a free loopback port and serves on a thread of its own.
  void start();
  void stop();

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https) followed by `path`.
  [[nodiscard]] std::string url(const std::string& path = "") const;
  // Requests seen for a path, and in all (counted as they arrive).
  [[nodiscard]] int hits(const std::string& path) const;
  [[nodiscard]] int total_hits() const;
  // Every request seen, with its body. Requests for the routes above are listed before their
  // handler runs, so a client holding its reply finds its request here; others (no route, a
  // route added through server()) are listed just after their answer is sent.
  [[nodiscard]] std::vector<httplib::Request> requests() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
  // Wraps a route's handler so that it lists the request first.
  httplib::Server::Handler listed(httplib::Server::Handler handler);
  void list(const httplib::Request& req);

  // Runs before routing: counts, delays, gathers and fails as configured.
  httplib::Server::HandlerResponse before_route(const httplib::Request& req, httplib::Response& res);

  // Waits until release().
  void wait_released();

  mutable std::mutex mutex_;
  std::condition_variable gathered_;
  std::condition_variable released_cv_;
  bool released_ = false;
  int holding_ = 0;
  std::map<std::string, int> hits_;
  std::vector<httplib::Request> requests_;
  std::set<const httplib::Request*> listed_;             // listed by a handler, not yet answered
  std::map<std::string, std::pair<int, int>> failures_;  // path -> {times left, status}
  std::chrono::milliseconds delay_{0};
  int gather_count_ = 0;
  std::chrono::milliseconds gather_timeout_{0};
  int waiting_ = 0;
  std::uint64_t gather_round_ = 0;
  int in_flight_ = 0;
  int max_in_flight_ = 0;
};

}  // namespace qm::test
