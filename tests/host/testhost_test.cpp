// qm-testhost as a real process: start-up (single-instance lock, inbox hand-over, self-test
// branch), the page bridge and the commands over loopback HTTP, events and the window journal.
#include <httplib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "core/json.hpp"
#include "host_process.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::read_text;
using test::wait_for;
using test::write_text;

using test::EventStream;
using test::HostProcess;
using test::kStartWait;

class TestHostProcess : public test::TempHomeTest {
 protected:
  fs::path out(const std::string& name) const { return home.root() / (name + ".out"); }

  std::vector<fs::path> inbox_files() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(home.data() / "inbox", ec), end; !ec && it != end; it.increment(ec)) {
      files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }
};

TEST_F(TestHostProcess, ServesPagesWithTheBridgeAndAnswersCommandsWithTheKey) {
  HostProcess host(out("a"), {});
  ASSERT_TRUE(host.wait_listening()) << host.output();
  auto c = host.client();

  const auto root = c.Get("/");
  const auto index = c.Get("/index.html");
  ASSERT_TRUE(root && index);
  EXPECT_EQ(root->status, 200);
  EXPECT_EQ(root->body, index->body);
  // The bridge configuration never holds a raw "<" (it could end the inline script).
  std::string escaped_key;
  for (const char ch : host.key()) escaped_key += ch == '<' ? std::string("\\u003c") : std::string(1, ch);
  EXPECT_NE(index->body.find("\"key\":\"" + escaped_key + "\""), std::string::npos) << host.key();
  EXPECT_EQ(index->get_header_value("Content-Type"), "text/html; charset=utf-8");
  // Asked as a browser asks: bodies go out as they are, since compressing the page scripts on
  // every load (brotli at its slowest level) held a busy machine's page load for seconds.
  const httplib::Headers browser_asks = {{"Accept-Encoding", "gzip, deflate, br"}};
  for (const std::string path : {"/", "/app.js", "/features.js", "/i18n.js", "/styles.css", "/assets/logo.svg"}) {
    const auto res = c.Get(path, browser_asks);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_FALSE(res->has_header("Content-Encoding")) << path << ": " << res->get_header_value("Content-Encoding");
    if (path != "/") {
      EXPECT_EQ(res->body.find(host.key()), std::string::npos) << path << " must not carry the key";
    }
  }
  const auto missing = c.Get("/nothing.js");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);

  struct Row {
    std::string cmd;
    Json args;
    Json answer;
  };
  const std::vector<Row> rows = {
      {"nope_command", Json::object(), {{"err", "Command nope_command not found"}}},
      {"set_zoom", Json::object(), {{"err", "command set_zoom missing required key factor"}}},
      {"set_zoom", {{"factor", 3}}, {{"ok", nullptr}}},
      {"set_window_mode", {{"splash", true}}, {{"ok", nullptr}}},
      {"win_maximize", Json::object(), {{"ok", nullptr}}},
  };
  for (const auto& row : rows) {
    const auto [status, answer] = host.invoke(row.cmd, row.args);
    EXPECT_EQ(status, 200) << row.cmd;
    EXPECT_EQ(answer, row.answer) << row.cmd;
  }
  const auto [status, info] = host.invoke("system_info");
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(info["ok"].is_object()) << info;

  // A wrong or missing key never reaches the command layer.
  EXPECT_EQ(host.invoke("win_minimize", Json::object(), "wrong-key").first, 403);
  EXPECT_EQ(host.invoke("win_minimize", Json::object(), "").first, 403);
  const auto events = c.Get("/__qm/events", httplib::Params{{"key", "wrong"}}, httplib::Headers{});
  ASSERT_TRUE(events);
  EXPECT_EQ(events->status, 403);

  const auto journal = c.Get("/__qm/journal", {{"X-QM-Key", host.key()}, {"Accept-Encoding", "gzip, deflate, br"}});
  ASSERT_TRUE(journal);
  EXPECT_FALSE(journal->has_header("Content-Encoding"));
  const Json snap = Json::parse(journal->body);
  EXPECT_EQ(snap["window"]["zoom"], 2.5);
  EXPECT_EQ(snap["window"]["size"], Json::array({520, 330}));
  EXPECT_EQ(snap["window"]["minSize"], Json::array({480, 300}));
  EXPECT_EQ(snap["window"]["alwaysOnTop"], true);
  EXPECT_EQ(snap["window"]["resizable"], false);
  EXPECT_EQ(snap["window"]["maximized"], true);
  std::vector<std::string> ops;
  for (const auto& e : snap["journal"]) ops.push_back(e["op"]);
  EXPECT_EQ(ops, (std::vector<std::string>{"set_zoom", "set_min_size", "set_size", "set_resizable", "set_always_on_top",
                                           "center", "maximize"}));

  const auto [exit_status, exit_answer] = host.invoke("exit_app");
  EXPECT_EQ(exit_status, 200);
  EXPECT_EQ(exit_answer, Json({{"ok", nullptr}}));
  EXPECT_EQ(host.wait_exit(), 0);
}

// Requests the HTTP library refuses before they reach a handler (a range it cannot read, a path
// over its limit) get their refusals, and leave the program's end as it was: the reply to exit_app
// still arrives whole.
TEST_F(TestHostProcess, RequestsRefusedBeforeRoutingLeaveTheLastReplyWhole) {
  HostProcess host(out("a"), {});
  ASSERT_TRUE(host.wait_listening()) << host.output();
  for (int round = 0; round < 2; ++round) {
    auto c = host.client();
    const auto bad_range = c.Get("/index.html", {{"Range", "bytes=z-"}});
    ASSERT_TRUE(bad_range);
    EXPECT_EQ(bad_range->status, 416);
    auto c2 = host.client();
    const auto long_path = c2.Get("/" + std::string(9000, 'a'));
    ASSERT_TRUE(long_path);
    EXPECT_EQ(long_path->status, 414);
  }
  const auto [exit_status, exit_answer] = host.invoke("exit_app");
  EXPECT_EQ(exit_status, 200);
  EXPECT_EQ(exit_answer, Json({{"ok", nullptr}}));
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST_F(TestHostProcess, EventsFromAWorkerThreadReachTheEventStream) {
  HostProcess host(out("a"), {});
  ASSERT_TRUE(host.wait_listening()) << host.output();

  EventStream stream(host);
  ASSERT_TRUE(stream.wait_connected());
  auto c = host.client();
  const Json event = {{"event", "launch-progress"}, {"payload", {{"stage", "assets"}, {"done", 3}}}};
  const auto res = c.Post("/__qm/emit", {{"X-QM-Key", host.key()}}, event.dump(), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  ASSERT_TRUE(wait_for([&] { return !stream.events().empty(); }, kStartWait));
  // (numbered in the order of sending, so that a page can tell which ones came before a reply)
  auto events = stream.events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_TRUE(events[0].contains("seq") && events[0]["seq"].is_number_unsigned() && events[0]["seq"].get<int>() >= 1);
  events[0].erase("seq");
  EXPECT_EQ(events, std::vector<Json>{event});

  EXPECT_EQ(host.invoke("win_close").second, Json({{"ok", nullptr}}));
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST_F(TestHostProcess, LocalFilesOnlyFromInsideTheDataFolder) {
  HostProcess host(out("a"), {});
  ASSERT_TRUE(host.wait_listening()) << host.output();
  write_text(home.data() / "instances" / "a1" / "shot.png", "picture");
  write_text(home.root() / "outside.txt", "secret");
  auto c = host.client();
  const auto get_with = [&](const fs::path& p, const std::string& key) {
    httplib::Params params{{"path", p.string()}};
    if (!key.empty()) params.emplace("key", key);
    const auto res = c.Get("/__qm/file", params, httplib::Headers{});
    return res ? std::make_pair(res->status, res->body) : std::make_pair(0, std::string());
  };
  const auto get = [&](const fs::path& p) { return get_with(p, host.key()); };
  EXPECT_EQ(get(home.data() / "instances" / "a1" / "shot.png"), std::make_pair(200, std::string("picture")));
  // Like every other request of the host, a file needs the run's key.
  EXPECT_EQ(get_with(home.data() / "instances" / "a1" / "shot.png", "").first, 403);
  EXPECT_EQ(get_with(home.data() / "instances" / "a1" / "shot.png", "00000000000000000000").first, 403);
  EXPECT_EQ(get(home.root() / "outside.txt").first, 404);
  EXPECT_EQ(get(home.data() / ".." / "outside.txt").first, 404);
  EXPECT_EQ(get(home.data() / ".." / ".." / "outside.txt").first, 404);
  EXPECT_EQ(get(home.data() / "instances").first, 404);
  EXPECT_EQ(get("instances/a1/shot.png").first, 404);
  // A path holding a NUL is refused, never cut short to the picture before it.
  EXPECT_EQ(get((home.data() / "instances" / "a1" / "shot.png").string() + std::string(1, '\0') + ".txt").first, 404);

  // Pictures and texts only, never a page, a script or the token store; each as what it is, and a
  // file shown as a page of its own runs no script.
  write_text(home.data() / "instances" / "a1" / "overrides" / "page.html", "<script>alert(1)</script>");
  write_text(home.data() / "instances" / "a1" / "overrides" / "badge.svg", "<svg><script>alert(1)</script></svg>");
  write_text(home.data() / "instances" / "a1" / "overrides" / "tool.js", "alert(1)");
  write_text(home.data() / "instances" / "a1" / "logs" / "latest.log", "[main] started");
  write_text(home.data() / "account-tokens.json", "{}");
  for (const char* name : {"overrides/page.html", "overrides/badge.svg", "overrides/tool.js"}) {
    EXPECT_EQ(get(home.data() / "instances" / "a1" / name).first, 404) << name;
  }
  EXPECT_EQ(get(home.data() / "account-tokens.json").first, 404);
  EXPECT_EQ(get(home.data() / "instances" / "a1" / "logs" / "latest.log"),
            std::make_pair(200, std::string("[main] started")));
  for (const char* name : {"shot.png", "logs/latest.log"}) {
    const auto res =
        c.Get("/__qm/file",
              httplib::Params{{"path", (home.data() / "instances" / "a1" / name).string()}, {"key", host.key()}},
              httplib::Headers{});
    ASSERT_TRUE(res) << name;
    EXPECT_EQ(res->get_header_value("Content-Type"),
              std::string(name) == "shot.png" ? "image/png" : "text/plain; charset=utf-8");
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << name;
    EXPECT_EQ(res->get_header_value("Content-Security-Policy"), "sandbox; default-src 'none'") << name;
  }
}

TEST_F(TestHostProcess, TheStartPageInAFrameHasNoBridge) {
  HostProcess host(out("a"), {});
  ASSERT_TRUE(host.wait_listening()) << host.output();
  auto c = host.client();
  const auto page = [&](const char* dest) {
    httplib::Headers headers;
    if (dest != nullptr) headers.emplace("Sec-Fetch-Dest", dest);
    const auto res = c.Get("/index.html", headers);
    return res && res->status == 200 ? res->body : std::string();
  };
  // (the key as the bridge's configuration writes it)
  std::string key;
  for (const char ch : host.key()) key += ch == '<' ? std::string("\\u003c") : std::string(1, ch);
  EXPECT_NE(page(nullptr).find(key), std::string::npos);
  EXPECT_NE(page("document").find(key), std::string::npos);
  for (const char* dest : {"iframe", "frame"}) {
    const std::string body = page(dest);
    EXPECT_NE(body.find("<html"), std::string::npos) << dest;
    EXPECT_EQ(body.find(key), std::string::npos) << dest;
    EXPECT_EQ(body.find("__QM__"), std::string::npos) << dest;
  }
}

TEST_F(TestHostProcess, ASecondStartHandsItsArchiveToTheRunningCopy) {
  HostProcess first(out("first"), {});
  ASSERT_TRUE(first.wait_listening()) << first.output();
  EXPECT_TRUE(fs::exists(home.data() / "main.lock"));
  EXPECT_TRUE(inbox_files().empty());

  // An archive path in capitals goes to the inbox, exactly as given; this start ends with 0.
  const std::string archive = "/home/Player/Downloads/My Pack.QMINST";
  HostProcess second(out("second"), {archive});
  EXPECT_EQ(second.wait_exit(), 0);
  EXPECT_EQ(second.output(), "");
  auto files = inbox_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].extension(), ".txt");
  EXPECT_TRUE(std::regex_match(files[0].stem().string(), std::regex(R"(\d+00)"))) << files[0];
  EXPECT_EQ(read_text(files[0]), archive);

  // A second archive start gets a file of its own.
  HostProcess third(out("third"), {"--launch", "abc", "/tmp/other.qminst"});
  EXPECT_EQ(third.wait_exit(), 0);
  files = inbox_files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(read_text(files[1]), "/tmp/other.qminst");

  // A plain second start opens no copy of its own: it asks the running one to show its window.
  HostProcess plain(out("plain"), {});
  EXPECT_EQ(plain.wait_exit(), 0);
  EXPECT_EQ(plain.output(), "");
  files = inbox_files();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(read_text(files[2]), R"({"quillmoraStart":"show"})");
  EXPECT_EQ(first.invoke("take_start_requests").second, Json({{"ok", Json::array({Json::object()})}}));

  EXPECT_EQ(first.invoke("exit_app").second, Json({{"ok", nullptr}}));
  EXPECT_EQ(first.wait_exit(), 0);

  // With no copy running, an archive start takes the lock and opens its own window.
  HostProcess alone(out("alone"), {"/tmp/third.qminst"});
  ASSERT_TRUE(alone.wait_listening()) << alone.output();
  EXPECT_EQ(inbox_files().size(), 2u);
}

// POST /__qm/invoke with a body given as text (JSON values cannot hold repeated members).
std::pair<int, Json> post_raw(const HostProcess& host, const std::string& body) {
  auto c = host.client();
  const auto res = c.Post("/__qm/invoke", {{"X-QM-Key", host.key()}}, body, "application/json");
  if (!res) return {0, nullptr};
  return {res->status, Json::parse(res->body, nullptr, false)};
}

TEST_F(TestHostProcess, DeeplyNestedRequestsAreRefusedAndTheHostLivesOn) {
  HostProcess host(out("a"), {});
  ASSERT_TRUE(host.wait_listening()) << host.output();
  const std::size_t depth = 50000;
  const std::vector<std::string> bodies = {
      R"({"cmd":"set_zoom","args":{"factor":)" + std::string(depth, '[') + std::string(depth, ']') + "}}",
      R"({"cmd":"set_zoom","args":{"factor":)" + std::string(depth, '[') + "}}",
      std::string(depth, '{'),
  };
  for (const auto& body : bodies) {
    const auto [status, answer] = post_raw(host, body);
    EXPECT_EQ(status, 400) << body.substr(0, 60);
    EXPECT_TRUE(answer.value("err", "").starts_with("invalid request: recursion limit exceeded at line 1 column "))
        << answer.dump();
  }
  // Events too.
  const auto emitted =
      host.client().Post("/__qm/emit", {{"X-QM-Key", host.key()}},
                         R"({"event":"x","payload":)" + std::string(depth, '[') + "}", "application/json");
  ASSERT_TRUE(emitted);
  EXPECT_EQ(emitted->status, 400);
  // Still serving.
  EXPECT_EQ(host.invoke("set_zoom", {{"factor", 2}}).second, Json({{"ok", nullptr}}));
  // The limit is generous for real calls.
  const std::string nested = std::string(100, '[') + std::string(100, ']');
  EXPECT_EQ(post_raw(host, R"({"cmd":"set_zoom","args":{"factor":2,"extra":)" + nested + "}}").second,
            Json({{"ok", nullptr}}));
}

TEST_F(TestHostProcess, RepeatedKeysReachTheCommands) {
  HostProcess host(out("a"), {});
  ASSERT_TRUE(host.wait_listening()) << host.output();
  const std::string params =
      R"({"instanceId":"a1","mcVersion":"1.21.4","loader":"Vanilla","loader":"Fabric","ramMb":2048,"username":"Alex"})";
  const auto [status, answer] = post_raw(host, R"({"cmd":"launch_game","args":{"params":)" + params + "}}");
  EXPECT_EQ(status, 200);
  EXPECT_NE(answer.value("err", "").find("duplicate field `loader`"), std::string::npos) << answer.dump();
  EXPECT_EQ(host.invoke("running_instances").second, Json({{"ok", Json::array()}}));
  // A repeated member of the call itself is refused before any command runs.
  for (const std::string body : {R"({"cmd":"launch_game","cmd":"set_zoom","args":{"factor":2}})",
                                 R"({"cmd":"set_zoom","args":{"factor":2},"args":{"factor":3}})"}) {
    const auto [s, a] = post_raw(host, body);
    EXPECT_EQ(s, 400) << body;
    EXPECT_EQ(a, Json({{"err", "invalid request: a member of the call is given twice"}})) << body;
  }
  // Repeats that no command reads are harmless.
  EXPECT_EQ(post_raw(host, R"({"cmd":"set_zoom","args":{"factor":2,"x":1,"x":2}})").second, Json({{"ok", nullptr}}));
}

TEST_F(TestHostProcess, LaunchArgumentsAreTheProgramsNotTheHosts) {
  // "--port 0" belongs to the host: the program was started with a bare "--launch".
  HostProcess bare(out("bare"), {"--launch", "--port", "0"});
  ASSERT_TRUE(bare.wait_listening()) << bare.output();
  EXPECT_EQ(bare.invoke("get_launch_arg").second, Json({{"ok", nullptr}}));
  // (one copy at a time: a start beside it would hand over and end)
  EXPECT_EQ(bare.invoke("exit_app").second, Json({{"ok", nullptr}}));
  EXPECT_EQ(bare.wait_exit(), 0);
  HostProcess given(out("given"), {"--port", "0", "--launch", "ab12cd34", "--account", "acc1"});
  ASSERT_TRUE(given.wait_listening()) << given.output();
  EXPECT_EQ(given.invoke("get_launch_arg").second, Json({{"ok", "ab12cd34"}}));
  EXPECT_EQ(given.invoke("get_launch_account").second, Json({{"ok", "acc1"}}));
}

TEST_F(TestHostProcess, ALockFileThatCannotBeOpenedIsNoRunningCopy) {
  // A folder named "main.lock": nobody holds a lock, so nothing may be handed over. The archive
  // start says what went wrong and opens its own window, which then opens the archive itself.
  fs::create_directories(home.data() / "main.lock");
  const std::string archive = "/tmp/pack.qminst";
  HostProcess start(out("start"), {archive});
  ASSERT_TRUE(start.wait_listening()) << start.output();
  EXPECT_TRUE(inbox_files().empty());
  EXPECT_NE(start.output().find("Could not open the lock file"), std::string::npos) << start.output();
  EXPECT_NE(start.output().find("main.lock"), std::string::npos) << start.output();
  EXPECT_EQ(start.invoke("get_launch_file").second, Json({{"ok", archive}}));
  EXPECT_EQ(start.invoke("exit_app").second, Json({{"ok", nullptr}}));
  EXPECT_EQ(start.wait_exit(), 0);
}

TEST_F(TestHostProcess, SelfTestOnlyAsTheFirstArgument) {
  // The preparation asks a closed loopback port for the manifest, so it fails at once.
  const fs::path endpoints = home.root() / "endpoints.json";
  write_text(endpoints, R"({"versionManifest": "http://127.0.0.1:1/manifest.json"})");
  ::setenv("QM_ENDPOINTS", endpoints.c_str(), 1);
  const fs::path log = home.root() / "selftest.log";
  HostProcess selftest(out("selftest"), {"--selftest", "1.21.4", "Fabric", log.string()});
  EXPECT_EQ(selftest.wait_exit(), 0);
  EXPECT_EQ(selftest.output(), "");
  EXPECT_NE(read_text(log).find("FAILED: "), std::string::npos) << read_text(log);
  ::unsetenv("QM_ENDPOINTS");
  EXPECT_FALSE(fs::exists(home.data() / "main.lock"));

  HostProcess later(out("later"), {"--uninstall", "--selftest"});
  ASSERT_TRUE(later.wait_listening()) << later.output();
}

}  // namespace
}  // namespace qm
