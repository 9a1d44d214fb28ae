#pragma once
// Fake game services, texture server and skin-image service for the account tests, with the
// service addresses pointed at them for the length of one test.
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app.hpp"
#include "core/data_dir.hpp"
#include "support/fake_server.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm::test {

// One request as the fake's handler saw it (recorded before the reply goes out).
struct Seen {
  std::string method;
  std::string path;
  std::string query;  // "k=v&..." as parsed
  std::string content_type;
  std::string authorization;
  std::string user_agent;
  std::string body;  // raw bytes, multipart included
};

// A service that answers each "METHOD path" with a canned status and body (404 when unset).
class CannedService {
 public:
  explicit CannedService(bool tls) : server_(tls) {
    // cpp-httplib parses multipart bodies itself; hide the type so the raw bytes reach the handler.
    server_.server().set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
      auto& r = const_cast<httplib::Request&>(req);
      const auto it = r.headers.find("Content-Type");
      if (it != r.headers.end() && it->second.starts_with("multipart/")) {
        const std::string type = it->second;
        r.headers.erase(it);
        r.headers.emplace("X-Original-Content-Type", type);
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto handler = [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); };
    server_.server().Get(".*", handler);
    server_.server().Post(".*", handler);
    server_.server().Put(".*", handler);
    server_.server().Delete(".*", handler);
    server_.start();
    // A server stopped before its loop runs would never end: wait until it serves.
    EXPECT_TRUE(wait_for([this] { return server_.server().is_running(); }));
  }

  void set(const std::string& method, const std::string& path, int status, std::string body = "") {
    std::lock_guard lock(mutex_);
    canned_[method + " " + path] = {status, std::move(body)};
  }
  void get(const std::string& path, int status, std::string body = "") { set("GET", path, status, std::move(body)); }

  [[nodiscard]] std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  [[nodiscard]] std::size_t count() const { return seen().size(); }
  [[nodiscard]] std::string url(const std::string& path = "") const { return server_.url(path); }

 private:
  void answer(const httplib::Request& req, httplib::Response& res) {
    Seen s{req.method,
           req.path,
           "",
           req.get_header_value("Content-Type"),
           req.get_header_value("Authorization"),
           req.get_header_value("User-Agent"),
           req.body};
    if (req.has_header("X-Original-Content-Type")) s.content_type = req.get_header_value("X-Original-Content-Type");
    for (const auto& [k, v] : req.params) s.query += (s.query.empty() ? "" : "&") + k + "=" + v;
    std::lock_guard lock(mutex_);
    seen_.push_back(std::move(s));
    const auto it = canned_.find(req.method + " " + req.path);
    if (it == canned_.end()) {
      res.status = 404;
      return;
    }
    res.status = it->second.first;
    if (!it->second.second.empty()) res.set_content(it->second.second, "application/octet-stream");
  }

  FakeServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::pair<int, std::string>> canned_;
  std::vector<Seen> seen_;
};

// A PNG-looking picture of `size` bytes (signature, then a pattern).
inline std::string png_of(std::size_t size, char fill = 'x') {
  std::string p = "\x89PNG\r\n\x1a\n";
  p.resize(size, fill);
  return p.substr(0, size);
}

// A temporary home with the game services (http), texture server and skin-image service
// (https, test CA) as the service addresses.
class AuthFakes : public TempHomeTest {
 public:
  // The test CA lives in the temporary folder, which a TempHome redirects and later removes:
  // make it before any TempHome exists.
  static void SetUpTestSuite() { (void)test_ca(); }

 protected:
  void SetUp() override {
    const auto file = home.root() / "endpoints.json";
    write_text(file, Json{{"gameServices", game.url()},
                          {"playerLookup", game.url()},
                          {"sessionServer", game.url()},
                          {"textureServer", textures.url()},
                          {"skinFallback", fallback.url()}}
                         .dump());
    ::setenv("QM_ENDPOINTS", path_to_string(file).c_str(), 1);
    ::setenv("QM_CA_FILE", test_ca().ca_file.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("QM_ENDPOINTS");
    ::unsetenv("QM_CA_FILE");
  }

  Reply call(const std::string& name, const Json& args) { return invoke(app, name, args); }
  // The address the profile would give for a picture on the texture server (plain http, as
  // the game's services write it).
  [[nodiscard]] std::string texture_link(const std::string& id) const {
    return "http://" + textures.url().substr(8) + "/texture/" + id;
  }

  CannedService game{false};
  CannedService textures{true};
  CannedService fallback{true};
  App app;
};

}  // namespace qm::test
