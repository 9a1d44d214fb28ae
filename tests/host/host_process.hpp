#pragma once
// qm-testhost as a real process for the host tests: start it, read its port and key, call its
// commands over loopback HTTP and follow its event stream.
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/json.hpp"
#include "platform/platform.hpp"
#include "support/temp_data.hpp"

namespace qm::test {

inline constexpr auto kStartWait = std::chrono::seconds(60);

// One qm-testhost process; killed at the end of the test when still running. It inherits this
// process's environment, so set data folders and service addresses before starting it.
class HostProcess {
 public:
  // `env` is added to the inherited environment; `cwd` is the working folder (else this one's).
  HostProcess(const fs::path& out, std::vector<std::string> args, std::map<std::string, std::string> env = {},
              std::optional<fs::path> cwd = std::nullopt)
      : out_(out) {
    platform::SpawnOptions opts;
    opts.program = QM_TESTHOST;
    opts.args = std::move(args);
    opts.env = std::move(env);
    opts.cwd = std::move(cwd);
    opts.output_file = out_;
    proc_ = platform::spawn(opts);
  }
  ~HostProcess() {
    if (!ended_) {
      platform::kill_process_tree(proc_.pid);
      (void)platform::wait_process(proc_.pid);
    }
  }
  HostProcess(const HostProcess&) = delete;
  HostProcess& operator=(const HostProcess&) = delete;

  // Waits for the first line and reads the port and key from it.
  bool wait_listening() {
    const std::regex line(R"((?:^|\n)listening http://127\.0\.0\.1:(\d+)/ key (\S{20})\n)");
    std::smatch m;
    const bool ok = wait_for(
        [&] {
          const std::string text = read_text(out_);
          if (!std::regex_search(text, m, line)) return false;
          port_ = std::stoi(m[1]);
          key_ = m[2];
          return true;
        },
        kStartWait);
    return ok;
  }

  std::optional<int> wait_exit() {
    ended_ = true;
    return platform::wait_process(proc_.pid);
  }

  [[nodiscard]] std::int64_t pid() const { return proc_.pid; }
  [[nodiscard]] int port() const { return port_; }
  [[nodiscard]] const std::string& key() const { return key_; }
  [[nodiscard]] std::string output() const { return read_text(out_); }

  // A command may prepare a whole game before it answers: a loaded machine gets time.
  [[nodiscard]] httplib::Client client() const {
    httplib::Client c("127.0.0.1", port_);
    c.set_read_timeout(180, 0);
    return c;
  }

  // POST /__qm/invoke with the right key; the parsed answer and the HTTP status.
  std::pair<int, Json> invoke(const std::string& cmd, const Json& args = Json::object(),
                              std::optional<std::string> key = std::nullopt) const {
    auto c = client();
    httplib::Headers headers;
    if (!key || !key->empty()) headers.emplace("X-QM-Key", key.value_or(key_));
    const auto res = c.Post("/__qm/invoke", headers, Json{{"cmd", cmd}, {"args", args}}.dump(), "application/json");
    if (!res) return {0, nullptr};
    return {res->status, Json::parse(res->body, nullptr, false)};
  }

 private:
  fs::path out_;
  platform::Process proc_;
  bool ended_ = false;
  int port_ = 0;
  std::string key_;
};

// Follows GET /__qm/events of a listening host on a thread of its own and keeps every event
// ({"event", "payload"}) in arrival order. Ends with the host, or within a ping once destroyed.
class EventStream {
 public:
  explicit EventStream(const HostProcess& host) : thread_([this, &host] { run(host); }) {}
  ~EventStream() {
    stop_ = true;
    thread_.join();
  }
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  [[nodiscard]] bool wait_connected() const {
    return wait_for([&] { return connected_.load(); }, kStartWait);
  }

  [[nodiscard]] std::vector<Json> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  // The payloads of the events named `name`.
  [[nodiscard]] std::vector<Json> payloads(std::string_view name) const {
    std::vector<Json> out;
    for (const Json& e : events()) {
      if (e.value("event", "") == name) out.push_back(e.contains("payload") ? e["payload"] : Json());
    }
    return out;
  }

 private:
  void run(const HostProcess& host) {
    auto c = host.client();
    std::string pending;
    c.Get("/__qm/events", httplib::Params{{"key", host.key()}}, httplib::Headers{},
          [&](const char* data, std::size_t n) {
            connected_ = true;
            pending.append(data, n);
            // One event per block; blocks without "data: " are pings, and the first data block (no
            // "event") counts the events sent before the stream began.
            for (auto end = pending.find("\n\n"); end != std::string::npos; end = pending.find("\n\n")) {
              const std::string block = pending.substr(0, end);
              pending.erase(0, end + 2);
              if (block.rfind("data: ", 0) != 0) continue;
              Json e = Json::parse(block.substr(6), nullptr, false);
              if (!e.is_object() || !e.contains("event")) continue;
              std::lock_guard lock(mutex_);
              events_.push_back(std::move(e));
            }
            return !stop_.load();
          });
  }

  mutable std::mutex mutex_;
  std::vector<Json> events_;
  std::atomic<bool> connected_ = false;
  std::atomic<bool> stop_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace qm::test
