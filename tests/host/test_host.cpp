#include "test_host.hpp"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../support/exclusive_port.hpp"
#include "app/command_table.hpp"
#include "core/dispatch.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/invoke_key.hpp"
#include "journal_window.hpp"
#include "serving.hpp"
#include "shell/pages.hpp"

namespace qm::testhost {
namespace {

std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The host's UI thread: runs posted jobs one after another, as the window's event loop does.
class UiThread {
 public:
  UiThread() : thread_([this] { run(); }) {}
  ~UiThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  void post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stop_ = false;
  std::thread thread_;
};

// The arguments each command has read so far (key and kind, in the order first read), for
// GET /__qm/commands: tests learn from it which arguments a command takes.
struct ReadArguments {
  std::mutex mutex;
  std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> by_command;
};

ReadArguments& read_arguments() {
  static ReadArguments r;
  return r;
}

void record_argument(std::string_view command, std::string_view key, std::string_view kind) {
  auto& r = read_arguments();
  std::lock_guard lock(r.mutex);
  auto& keys = r.by_command[std::string(command)];
  for (const auto& k : keys) {
    if (k.first == key) return;
  }
  keys.emplace_back(std::string(key), std::string(kind));
}

std::string_view shape_name(Shape shape) {
  switch (shape) {
    case Shape::sync:
      return "sync";
    case Shape::async:
      return "async";
    case Shape::inline_:
      return "inline";
    case Shape::deferred:
      return "deferred";
  }
  return "";
}

// Every command of the table: {name, shape, args: [{key, kind}]} with the arguments read so far.
Json commands_json() {
  Json out = Json::array();
  auto& r = read_arguments();
  std::lock_guard lock(r.mutex);
  for (const Command& c : command_table().commands()) {
    Json args = Json::array();
    if (const auto it = r.by_command.find(c.name); it != r.by_command.end()) {
      for (const auto& [key, kind] : it->second) args.push_back({{"key", key}, {"kind", kind}});
    }
    out.push_back({{"name", c.name}, {"shape", shape_name(c.shape)}, {"args", std::move(args)}});
  }
  return out;
}

// One listener of GET /__qm/events: `since` is the number of events sent before it listened.
struct EventClient {
  std::deque<std::string> queue;
  std::uint64_t since = 0;
};

class TestHost final : public Host {
 public:
  TestHost() : window_([this] { exit_requested_ = true; }) {}

  // Each event carries its number in the order of sending ("seq"), so that the page can hear every
  // event a command sent before it takes the command's reply, as in the real window, where both
  // travel one queue.
  void emit(std::string_view event, const Json& payload) override {
    {
      std::lock_guard lock(mutex_);
      const std::string line = "data: " + dump(Json{{"event", event}, {"payload", payload}, {"seq", ++sent_}}) + "\n\n";
      for (auto& c : clients_) c->queue.push_back(line);
    }
    wake_.notify_all();
  }

  // The number of events sent so far.
  [[nodiscard]] std::uint64_t events_sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }

  Window* window(std::string_view label) override { return label == "main" ? &window_ : nullptr; }

  bool request_exit() override {
    exit_requested_ = true;
    return true;
  }

  [[nodiscard]] bool exit_requested() const { return exit_requested_; }
  // The window's journal, and under "commands" the name of every command the pages called, in
  // the order the calls came in.
  [[nodiscard]] Json journal() const {
    Json snap = window_.snapshot();
    std::lock_guard lock(mutex_);
    snap["commands"] = commands_;
    return snap;
  }

  void note_command(const std::string& name) {
    std::lock_guard lock(mutex_);
    commands_.push_back(name);
  }

  std::shared_ptr<EventClient> subscribe() {
    auto c = std::make_shared<EventClient>();
    std::lock_guard lock(mutex_);
    c->since = sent_;
    clients_.push_back(c);
    return c;
  }

  void unsubscribe(const std::shared_ptr<EventClient>& c) {
    std::lock_guard lock(mutex_);
    clients_.remove(c);
  }

  // The next event line for `c`; "" after `wait` without one; nullopt once the host stops.
  std::optional<std::string> next_event(const std::shared_ptr<EventClient>& c, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, wait, [&] { return stopping_ || !c->queue.empty(); });
    if (stopping_) return std::nullopt;
    if (c->queue.empty()) return std::string();
    std::string line = std::move(c->queue.front());
    c->queue.pop_front();
    return line;
  }

  void stop_events() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
  }

 private:
  JournalWindow window_;
  std::atomic<bool> exit_requested_{false};
  mutable std::mutex mutex_;
  Json commands_ = Json::array();
  std::condition_variable wake_;
  std::list<std::shared_ptr<EventClient>> clients_;
  std::uint64_t sent_ = 0;
  bool stopping_ = false;
};

// The replies being written, and the server's stop once the program is to end. The library writes
// a reply's headers, then asks its content provider for the body only while the server is not
// stopping: a stop that comes between the two (another request that ends the program, answered on
// another thread) sends the headers and a promised length with no body, and the caller's read of
// the reply fails. So the stop waits until every reply that has begun is written whole: a routed
// request counts from when it was read until its reply is set, a body from when it is set until
// the library lets go of it. The library also writes replies for requests it refuses before
// routing them (a path too long, a bad range, broken headers), and calls the post-routing hook for
// those too: only a request that was counted in is counted out.
class ReplyGate {
 public:
  // A request read and about to be routed (`req` names it until its reply is written).
  void begin_request(const void* req) {
    std::lock_guard lock(mutex_);
    if (requests_.insert(req).second) ++open_;
  }
  // A request's reply is set (its body, if any, is counted by then); nothing for one never routed.
  void end_request(const void* req) {
    std::unique_lock lock(mutex_);
    if (requests_.erase(req) == 0) return;
    --open_;
    stop_if_done(lock);
  }
  void begin_body() {
    std::lock_guard lock(mutex_);
    ++open_;
  }
  void end_body() {
    std::unique_lock lock(mutex_);
    --open_;
    stop_if_done(lock);
  }
  // Stops `server` once no reply is being written (at once when none is).
  void stop_when_done(httplib::Server& server) {
    std::unique_lock lock(mutex_);
    server_ = &server;
    stop_if_done(lock);
  }

 private:
  void stop_if_done(std::unique_lock<std::mutex>& lock) {
    if (server_ == nullptr || open_ != 0) return;
    httplib::Server* server = std::exchange(server_, nullptr);
    lock.unlock();
    server->stop();
  }

  std::mutex mutex_;
  int open_ = 0;
  std::set<const void*> requests_;     // routed requests whose reply is not set yet
  httplib::Server* server_ = nullptr;  // set once a stop is wanted
};

ReplyGate& reply_gate() {
  static auto* gate = new ReplyGate();
  return *gate;
}

// Sends `body` as it is. Given a whole body, the library compresses every text, script and JSON
// reply for a browser that accepts it, with brotli at its slowest level: about a second of
// processor time for one of the page scripts, on every load, which on a busy machine held the
// page's load event past any wait. Over loopback compression gains nothing; a body handed over
// with its length is sent unchanged.
void send_body(httplib::Response& res, std::string body, const std::string& content_type) {
  if (body.empty()) {
    res.set_content(std::string(), content_type);
    return;
  }
  auto shared = std::make_shared<const std::string>(std::move(body));
  // Counted until the library lets go of the reply, written or not.
  reply_gate().begin_body();
  res.set_content_provider(
      shared->size(), content_type,
      [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(shared->data() + offset, length);
      },
      [](bool) { reply_gate().end_body(); });
}

void send_json(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  send_body(res, dump(body), "application/json");
}

// The key of a request: the X-QM-Key header, or the "key" parameter (EventSource sends no headers).
bool has_key(const httplib::Request& req, const std::string& key) {
  // cpp-httplib percent-decodes header values as it reads them, and a Z85 key may hold "%41":
  // compare with the key decoded the same way.
  if (req.has_header("X-QM-Key")) {
    // (it also ends a header value at a decoded NUL: a key holding "%00" arrives cut there)
    std::string decoded = httplib::detail::decode_url(key, false);
    decoded.resize(std::min(decoded.size(), decoded.find('\0')));
    return !decoded.empty() && same_key(req.get_header_value("X-QM-Key"), decoded);
  }
  if (req.has_param("key")) return same_key(req.get_param_value("key"), key);
  return false;
}

}  // namespace

int run_test_host(ShellStart& start, int port) {
  // Lives until the process ends: worker threads may still emit while the host winds down.
  auto* host = new TestHost();
  start.app.host = host;
  const std::string key = start.invoke_key;
  App& app = start.app;
  auto ui = std::make_unique<UiThread>();
  set_args_observer(&record_argument);

  httplib::Server server;
  qm::test::use_exclusive_port(server);
  server.set_keep_alive_timeout(1);

  // A request that was read holds the stop off until its reply is set (from then on its body
  // holds it): a command that came before the program was to end gets its whole reply. The
  // events stream is not held: the stop ends it.
  server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
    reply_gate().begin_request(&req);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  server.set_post_routing_handler(
      [](const httplib::Request& req, httplib::Response&) { reply_gate().end_request(&req); });

  const auto refuse = [](httplib::Response& res) { send_json(res, 403, {{"err", "The request was refused"}}); };

  server.Post("/__qm/invoke", [&](const httplib::Request& req, httplib::Response& res) {
    if (!has_key(req, key)) return refuse(res);
    CallText call;
    try {
      call = read_call_text(req.body);
    } catch (const Error& e) {
      return send_json(res, 400, {{"err", "invalid request: " + e.text()}});
    }
    const Json& body = call.message;
    if (!body.is_object() || !body.contains("cmd") || !body["cmd"].is_string() ||
        (body.contains("args") && !body["args"].is_object())) {
      return send_json(res, 400, {{"err", "invalid request: expected {\"cmd\": text, \"args\": object}"}});
    }
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    Request request;
    request.name = body["cmd"].get<std::string>();
    request.args = body.contains("args") ? body["args"] : Json::object();
    request.duplicate_keys = std::move(call.duplicate_keys);
    request.reply = [promise](Reply r) { promise->set_value(std::move(r)); };
    host->note_command(request.name);
    ui->post([&app, r = std::move(request)]() mutable { invoke_handler(app, std::move(r), command_table()); });
    const Reply reply = future.get();
    // Every event the command sent before it replied precedes the reply.
    res.set_header("X-QM-Events", std::to_string(host->events_sent()));
    send_json(res, 200, reply.ok ? Json{{"ok", reply.value}} : Json{{"err", reply.error}});
    if (!host->exit_requested()) return;
    // The program ends once this reply, and every other one being written, has gone out whole.
    host->stop_events();
    reply_gate().stop_when_done(server);
  });

  server.Get("/__qm/events", [&](const httplib::Request& req, httplib::Response& res) {
    if (!has_key(req, key)) return refuse(res);
    auto client = host->subscribe();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [host, client, first = true](std::size_t, httplib::DataSink& sink) mutable {
          if (first) {
            first = false;
            // The stream's first message: the number of events sent before it (none of them comes).
            const std::string hello = "data: " + dump(Json{{"seq", client->since}}) + "\n\n";
            return sink.write(hello.data(), hello.size());
          }
          const auto line = host->next_event(client, std::chrono::seconds(1));
          if (!line) {
            sink.done();
            return false;
          }
          const std::string out = line->empty() ? std::string(": ping\n\n") : *line;
          return sink.write(out.data(), out.size());
        },
        [host, client](bool) { host->unsubscribe(client); });
  });

  server.Get("/__qm/commands", [&](const httplib::Request& req, httplib::Response& res) {
    if (!has_key(req, key)) return refuse(res);
    send_json(res, 200, commands_json());
  });

  server.Get("/__qm/journal", [&](const httplib::Request& req, httplib::Response& res) {
    if (!has_key(req, key)) return refuse(res);
    send_json(res, 200, host->journal());
  });

  // Sends an event from a thread that is not the UI thread, as asynchronous commands do.
  server.Post("/__qm/emit", [&](const httplib::Request& req, httplib::Response& res) {
    if (!has_key(req, key)) return refuse(res);
    Json body;
    try {
      body = parse_json(req.body);
    } catch (const Error&) {
      // Answered below as a malformed request.
    }
    if (!body.is_object() || !body.contains("event") || !body["event"].is_string()) {
      return send_json(res, 400, {{"err", "invalid request: expected {\"event\": text, \"payload\": value}"}});
    }
    const Json payload = body.contains("payload") ? body["payload"] : Json();
    std::thread([&] { host->emit(body["event"].get<std::string>(), payload); }).join();
    send_json(res, 200, {{"ok", nullptr}});
  });

  server.Get("/__qm/file", [&](const httplib::Request& req, httplib::Response& res) {
    if (!has_key(req, key)) return refuse(res);
    const auto file = shell::allowed_local_file(req.get_param_value("path"));
    auto body = file ? read_file(file->path, Links::follow) : std::nullopt;
    if (!body) {
      res.status = 404;
      return;
    }
    for (const auto& [name, value] : shell::kLocalFileHeaders) res.set_header(std::string(name), std::string(value));
    send_body(res, std::move(*body), file->content_type);
  });

  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    // The bridge goes to the start page shown as the top-level page alone, as in the window: a
    // frame that loads it (the browser says so) gets the page without it.
    const std::string dest = req.get_header_value("Sec-Fetch-Dest");
    auto page =
        dest == "iframe" || dest == "frame" ? shell::find_page_file(req.path) : shell::find_page(req.path, "http", key);
    if (!page) {
      res.status = 404;
      return;
    }
    res.set_header("Cache-Control", "no-store");
    send_body(res, std::move(page->body), page->content_type);
  });

  const char* kLoopback = "127.0.0.1";
  if (port == 0) {
    port = server.bind_to_any_port(kLoopback);
    if (port <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  } else if (!server.bind_to_port(kLoopback, port)) {
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  std::printf("listening http://%s:%d/ key %s\n", kLoopback, port, key.c_str());
  std::fflush(stdout);
  const bool served = serve_until_stopped(server, kLoopback, port, 32);
  ui.reset();
  return served ? 0 : 1;
}

}  // namespace qm::testhost
