#pragma once
// A fake web service on 127.0.0.1 for tests: register handlers, start, point a service address
// at url(). Every request is counted by path.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
  void get(const std::string& pattern, httplib::Server::Handler handler) { server_->Get(pattern, std::move(handler)); }
  void post(const std::string& pattern, httplib::Server::Handler handler) {
    server_->Post(pattern, std::move(handler));
  }
  // Serves `body` at `path` with status 200.
  void file(const std::string& path, std::string body, std::string content_type = "application/octet-stream");

  // Listens on a free loopback port and serves on a thread of its own.
  void start();
  void stop();

  [[nodiscard]] int port() const { return port_; }
  // "http://127.0.0.1:PORT" (or https) followed by `path`.
  [[nodiscard]] std::string url(const std::string& path = "") const;
  // Requests seen for a path, and in all.
  [[nodiscard]] int hits(const std::string& path) const;
  [[nodiscard]] int total_hits() const;
  // Every request seen, in arrival order.
  [[nodiscard]] std::vector<httplib::Request> requests() const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  bool tls_ = false;
  mutable std::mutex mutex_;
  std::map<std::string, int> hits_;
  std::vector<httplib::Request> requests_;
};

}  // namespace qm::test
