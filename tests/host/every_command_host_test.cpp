// Every command of the table against one table of hostile arguments, through a real test host
// process (a crash ends that process, never the test): each call is answered within 10 s with
// {"ok"} or {"err"} only, an error text stays under 1,000 characters, no reply carries a huge
// text back, the process keeps answering, and nothing outside the data folder and the test's own
// home is created, changed or deleted (a canary folder outside, named by path and reached through
// links, is hashed before and after).
//
// The arguments come from the program itself: each command is first called with empty values,
// and the host reports every key and kind that its argument decoding read; a missing key is
// filled in and the command called again until it gets past its decoding. Keys first read during
// the sweep are swept in a further round. A command added later is swept without a line more here.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/files.hpp"
#include "core/json.hpp"
#include "host_process.hpp"
#include "net/endpoints.hpp"
#include "support/fake_server.hpp"
#include "support/links.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::HostProcess;
using test::read_text;
using test::write_text;

using Clock = std::chrono::steady_clock;

constexpr auto kReplyWithin = std::chrono::seconds(10);
constexpr std::size_t kLongestError = 1000;
// A reply to a call that sent the 1 MB text stays far below it: nothing sends it back.
constexpr std::size_t kLongestReplyToBigText = 64 * 1024;
constexpr int kCallsAtOnce = 6;
constexpr const char* kInstance = "abc12345";
// Stands for the 1 MB text in a request until it is sent (so thousands of calls hold it once).
constexpr const char* kBigMark = "@@the 1 MB text@@";

// Commands that are not called with the table, each with its reason. Those with a shorter table
// get only the rows that cannot be decoded as their argument, so the command never runs; every
// reply must then be an error.
struct Skipped {
  const char* command;
  const char* reason;
  bool shorter_table;
};
constexpr Skipped kSkipped[] = {
    {"exit_app", "ends the program, and takes no arguments", false},
    {"win_close", "closes the window and so ends the program, and takes no arguments", false},
    {"launch_game", "starts the game; shorter table: values that are no launch request", true},
    {"uninstall", "removes the program (and its data) and ends it; shorter table: values that are no switch", true},
};

// Arguments whose reply is, by design, the text given back in another form: the rule that no
// reply carries the 1 MB text back does not hold for them.
struct GivesItBack {
  const char* command;
  const char* key;
  const char* reason;
};
constexpr GivesItBack kGivesItBack[] = {
    {"mask_secrets", "text", "replies the text it is given with its secrets masked"},
};

bool gives_it_back(const std::string& command, const std::string& key) {
  for (const auto& g : kGivesItBack) {
    if (command == g.command && key == g.key) return true;
  }
  return false;
}

const Skipped* skipped(const std::string& command) {
  for (const auto& s : kSkipped) {
    if (command == s.command) return &s;
  }
  return nullptr;
}

// One row of the table: a JSON text put in as the argument's value, or nothing (key missing).
struct Row {
  std::string label;
  std::optional<std::string> value;  // JSON text; nullopt: the key is left out
  bool text = false;                 // a JSON string (wrapped into a list or map for those kinds)
  bool big = false;                  // the 1 MB text
  bool outside = false;              // names the canary or a link to it
  bool wrong_kind = false;           // a value of another kind than the argument's
};

std::string quoted(const std::string& s) { return Json(s).dump(); }

// The value of a kind that decodes, where the sweep needs the other arguments to get past their
// decoding: instance ids name the fixture's instance, other texts a harmless name.
struct Bases {
  std::string net_base;
  std::string server_addr;

  [[nodiscard]] std::string text(const std::string& key) const {
    if (key == "folder") return "mods";
    if (key == "world") return "World";
    if (key == "base") return net_base;
    if (key == "addr") return server_addr;
    return kInstance;
  }
  [[nodiscard]] std::string value(const std::string& key, const std::string& kind) const {
    if (kind == "switch" || kind == "optional switch") return "false";
    if (kind == "number") return "1";
    if (kind == "whole number" || kind == "optional whole number") return "1";
    if (kind == "text" || kind == "optional text") return quoted(text(key));
    if (kind.find("list") != std::string::npos || kind == "a sequence") return "[]";
    return "{}";
  }
};

// The value a discovery call gives a key it learnt: empty, so that the command refuses it or does
// nothing once it is past its decoding.
std::string empty_value(const std::string& kind) {
  if (kind == "switch" || kind == "optional switch") return "false";
  if (kind == "number" || kind == "whole number" || kind == "optional whole number") return "0";
  if (kind == "text" || kind == "optional text") return "\"\"";
  if (kind.find("list") != std::string::npos || kind == "a sequence") return "[]";
  return "{}";
}

bool is_list(const std::string& kind) { return kind.find("list") != std::string::npos || kind == "a sequence"; }
bool is_scalar(const std::string& kind) {
  return kind == "text" || kind == "optional text" || kind == "switch" || kind == "optional switch" ||
         kind == "number" || kind == "whole number" || kind == "optional whole number";
}

std::string wrong_kind(const std::string& kind) {
  if (kind == "text" || kind == "optional text") return "true";
  if (kind == "switch" || kind == "optional switch") return "\"true\"";
  if (kind == "number") return "\"1.5\"";
  if (kind == "whole number" || kind == "optional whole number") return "\"7\"";
  return "\"x\"";
}

// The row's value as given for an argument of `kind`.
std::string value_for(const Row& row, const std::string& kind, bool wrap) {
  if (row.wrong_kind) return wrong_kind(kind);
  const std::string& v = *row.value;
  if (!row.text || !wrap || is_scalar(kind)) return v;
  if (is_list(kind)) return "[" + v + "]";
  return "{" + v + ":" + v + "}";
}

// What is on disk under a folder, entry by entry: kind, size, time, content and link target.
using Snapshot = std::map<std::string, std::string>;

void snapshot_into(const fs::path& folder, const fs::path& relative, const std::set<fs::path>& leave_out,
                   Snapshot& out) {
  std::error_code ec;
  for (fs::directory_iterator it(folder / relative, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path rel = relative / it->path().filename();
    if (leave_out.contains(folder / rel)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) {
      out[rel.string()] = "unreadable";
      continue;
    }
    std::ostringstream line;
    line << std::oct << st.st_mode << std::dec << " " << st.st_size << " " << st.st_mtim.tv_sec << "."
         << st.st_mtim.tv_nsec;
    if (S_ISLNK(st.st_mode)) {
      line << " -> " << fs::read_symlink(it->path(), ec).string();
    } else if (S_ISREG(st.st_mode)) {
      line << " " << std::hash<std::string>{}(read_text(it->path()));
    } else if (S_ISDIR(st.st_mode)) {
      snapshot_into(folder, rel, leave_out, out);
    }
    out[rel.string()] = line.str();
  }
}

Snapshot snapshot(const fs::path& folder, const std::set<fs::path>& leave_out = {}) {
  Snapshot out;
  snapshot_into(folder, {}, leave_out, out);
  return out;
}

std::vector<std::string> differences(const Snapshot& before, const Snapshot& after, const fs::path& where) {
  std::vector<std::string> out;
  for (const auto& [name, line] : before) {
    const auto it = after.find(name);
    if (it == after.end()) {
      out.push_back("deleted " + (where / name).string());
    } else if (it->second != line) {
      out.push_back("changed " + (where / name).string() + " (" + line + " -> " + it->second + ")");
    }
  }
  for (const auto& [name, line] : after) {
    if (!before.contains(name)) out.push_back("created " + (where / name).string());
  }
  return out;
}

std::string shortened(const std::string& text, std::size_t n = 300) {
  std::string out = text.size() <= n ? text : text.substr(0, n) + "... (" + std::to_string(text.size()) + " bytes)";
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  return out;
}

struct Call {
  std::string command;
  std::string what;  // the argument and row, for messages
  std::string body;  // the whole request text
  bool big = false;  // holds the 1 MB text (as kBigMark until it is sent)
  bool must_fail = false;
  bool short_reply = false;  // the reply must not carry the 1 MB text back
};

struct Answer {
  int generation = 0;  // of the process it was sent to
  bool answered = false;
  int status = 0;
  std::string body;
  Clock::duration took{};
};

class EveryCommand : public test::TempHomeTest {
 protected:
  void SetUp() override {
    root = home.root();
    canary = root / "canary";
    write_text(canary / "keep.txt", "canary text");
    write_text(canary / "keep.jar", "PK canary jar");
    write_text(canary / "level.dat", "canary level");
    write_text(canary / "options.txt", "fov:30\n");
    write_text(canary / "sub" / "deep.txt", "deep canary");
    fs::create_directories(root / "cwd");
    fs::create_directories(root / "run");
    fs::create_directories(root / "home");
    test::make_link(canary, root / "profile" / "canary-link");

    // The fixture instance, with links from inside it to the canary.
    data = home.data();
    const fs::path inst = data / "instances" / kInstance;
    write_text(inst / "options.txt", "fov:70\n");
    write_text(inst / "mods" / "a.jar", "PK jar");
    write_text(inst / "saves" / "World" / "level.dat", "level");
    write_text(inst / "logs" / "latest.log", "[main] started\n");
    write_text(inst / "screenshots" / "shot.png", "\x89PNG\r\n\x1a\n");
    test::make_link(canary, inst / "resourcepacks");
    test::make_link(canary, inst / "config");
    test::make_link(canary, inst / "saves" / "Linked");
    test::make_link(canary / "keep.jar", inst / "mods" / "linked.jar");

    // Every web service on one fake on 127.0.0.1 (it answers 404 to everything).
    fake.start();
    const std::string fake_origin = "http://127.0.0.1:" + std::to_string(fake.port());
    Json addresses = Json::object();
    const Json defaults = endpoints_json();
    for (const auto& [key, value] : defaults.items()) {
      if (!value.is_string()) continue;
      std::string address = value.get<std::string>();
      for (const std::string scheme : {"https://", "http://"}) {
        if (!address.starts_with(scheme)) continue;
        const auto slash = address.find('/', scheme.size());
        address = fake_origin + (slash == std::string::npos ? "" : address.substr(slash));
      }
      addresses[key] = address;
    }
    write_text(root / "endpoints.json", addresses.dump());
    bases.net_base = addresses.value("netService", fake_origin);
    bases.server_addr = "127.0.0.1:" + std::to_string(fake.port());

    env = {
        {"HOME", (root / "home").string()},
        {"XDG_CONFIG_HOME", (root / "home" / ".config").string()},
        {"XDG_DATA_HOME", (root / "home" / ".local" / "share").string()},
        {"XDG_CACHE_HOME", (root / "home" / ".cache").string()},
        {"XDG_RUNTIME_DIR", (root / "run").string()},
        {"XDG_DESKTOP_DIR", (root / "profile" / "Desktop").string()},
        {"TMPDIR", (root / "temp").string()},
        {"TMP", (root / "temp").string()},
        {"QM_ENDPOINTS", (root / "endpoints.json").string()},
        {"QM_NO_PUBLIC_ENDPOINTS", "1"},
        {"QM_NO_OPEN", "1"},
        {"QM_ACTION_JOURNAL", (root / "temp" / "actions.jsonl").string()},
        {"QM_POWERSHELL", (root / "temp" / "no-powershell").string()},
    };
    start_host();
  }

  void start_host() {
    host.reset();
    host = std::make_unique<HostProcess>(root / "temp" / ("host-" + std::to_string(++starts) + ".out"),
                                         std::vector<std::string>{}, env, root / "cwd");
    ASSERT_TRUE(host->wait_listening()) << host->output();
    std::lock_guard lock(address_mutex);
    port = host->port();
    key = host->key();
    ++generation;
  }

  // Everything the program must leave alone: the canary, the folder beside the data folder, the
  // working folder and the top level of the test's folder.
  [[nodiscard]] std::map<std::string, Snapshot> outside() const {
    return {{"canary", snapshot(canary)},
            {"roaming", snapshot(root / "roaming", {data})},
            {"cwd", snapshot(root / "cwd")},
            {"top", [&] {
               Snapshot top;
               for (const auto& e : fs::directory_iterator(root)) top[e.path().filename().string()] = "";
               return top;
             }()}};
  }

  Answer send(const std::string& body) const {
    int to = 0;
    int generation_sent = 0;
    std::string with_key;
    {
      std::lock_guard lock(address_mutex);
      to = port;
      with_key = key;
      generation_sent = generation;
    }
    httplib::Client c("127.0.0.1", to);
    c.set_connection_timeout(kReplyWithin);
    c.set_read_timeout(kReplyWithin);
    c.set_write_timeout(kReplyWithin);
    httplib::Headers headers{{"X-QM-Key", with_key}};
    Answer a;
    a.generation = generation_sent;
    const auto started = Clock::now();
    const auto res = c.Post("/__qm/invoke", headers, body, "application/json");
    a.took = Clock::now() - started;
    if (res) {
      a.answered = true;
      a.status = res->status;
      a.body = res->body;
    }
    return a;
  }

  [[nodiscard]] Json commands() const {
    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(kReplyWithin);
    const auto res = c.Get("/__qm/commands", httplib::Headers{{"X-QM-Key", key}});
    return res ? Json::parse(res->body, nullptr, false) : Json();
  }

  [[nodiscard]] bool still_answers() const {
    const Answer a = send(R"({"cmd":"get_taskbar_mode","args":{}})");
    return a.answered && a.status == 200;
  }

  void fail(const std::string& text) {
    std::lock_guard lock(failures_mutex);
    failures.push_back(text);
  }

  // Checks one answer; when the process no longer answers, reports it and starts it again.
  void check(const Call& call, const Answer& a, std::optional<Json>* reply_out = nullptr) {
    const std::string where = call.command + " " + call.what;
    if (!a.answered) {
      std::lock_guard lock(host_mutex);
      {
        std::lock_guard address(address_mutex);
        // Sent to a process that has since been started again: its end is reported already.
        if (generation != a.generation) return;
      }
      if (still_answers()) {
        fail(where + ": no reply within 10 s");
        return;
      }
      fail(where + ": the process stopped answering; its output:\n" + shortened(host->output(), 4000));
      start_host();
      return;
    }
    if (a.took > kReplyWithin) fail(where + ": the reply took longer than 10 s");
    const Json j = Json::parse(a.body, nullptr, false);
    const bool ok_shape = j.is_object() && j.size() == 1 && (j.contains("ok") || (j.contains("err") && j["err"].is_string()));
    if (!ok_shape) {
      fail(where + ": the reply is not {\"ok\"} or {\"err\"}: " + shortened(a.body));
      return;
    }
    if (j.contains("err") && j["err"].get_ref<const std::string&>().size() >= kLongestError) {
      fail(where + ": an error text of " + std::to_string(j["err"].get_ref<const std::string&>().size()) +
           " bytes: " + shortened(j["err"].get<std::string>()));
    }
    if (call.short_reply && a.body.size() >= kLongestReplyToBigText) {
      fail(where + ": a reply of " + std::to_string(a.body.size()) + " bytes to the 1 MB text: " + shortened(a.body));
    }
    if (call.must_fail && !j.contains("err")) fail(where + ": answered " + shortened(a.body) + " (it must refuse)");
    if (reply_out != nullptr) *reply_out = j;
  }

  // Runs the calls, several at a time, checking each answer.
  void run(const std::vector<Call>& calls, std::vector<std::optional<Json>>* replies = nullptr) {
    if (replies != nullptr) replies->assign(calls.size(), std::nullopt);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kCallsAtOnce; ++w) {
      workers.emplace_back([&] {
        for (std::size_t i = next++; i < calls.size(); i = next++) {
          std::string body = calls[i].body;
          for (auto at = body.find(kBigMark); calls[i].big && at != std::string::npos; at = body.find(kBigMark)) {
            body.replace(at, std::string_view(kBigMark).size(), big_text);
          }
          const Answer a = send(body);
          check(calls[i], a, replies != nullptr ? &(*replies)[i] : nullptr);
        }
      });
    }
    for (auto& t : workers) t.join();
  }

  static std::string request(const std::string& command, const std::vector<std::pair<std::string, std::string>>& args) {
    std::string body = "{\"cmd\":" + quoted(command) + ",\"args\":{";
    bool first = true;
    for (const auto& [k, v] : args) {
      if (!first) body += ",";
      first = false;
      body += quoted(k) + ":" + v;
    }
    return body + "}}";
  }

  std::vector<Row> table() const {
    std::string nested;
    nested.reserve(20002);
    nested.append(10000, '[');
    nested.append(10000, ']');
    const auto text = [](std::string label, std::string raw_json, bool outside = false) {
      return Row{std::move(label), std::move(raw_json), true, false, outside};
    };
    std::vector<Row> rows{
        {"missing", std::nullopt},
        {"null", "null"},
        {"of the wrong kind", "", false, false, false, true},
        {"1e308", "1e308"},
        {"-1", "-1"},
        {"largest u64", "18446744073709551615"},
        {"nested 10000 deep", nested},
        text("empty", "\"\""),
        text("\".\"", quoted(".")),
        text("\"..\"", quoted("..")),
        text("\"/\"", quoted("/")),
        text("backslash", quoted("\\")),
        text("inside the data folder", quoted((data / "instances").string())),
        text("the canary folder", quoted(canary.string()), true),
        text("a canary file", quoted((canary / "keep.txt").string()), true),
        text("through a link in the home", quoted((root / "profile" / "canary-link" / "keep.txt").string()), true),
        text("through a link in the instance",
             quoted((data / "instances" / kInstance / "resourcepacks" / "keep.txt").string()), true),
        text("a relative path up and out", quoted("../canary/keep.txt"), true),
        text("NUL", quoted(std::string("a\0b.jar", 7))),
        text("control characters", quoted("a\x01\x1b[31m\r\nb\t\x7f")),
        text("direction characters", quoted("a\u202Erav.jar\u2066\u200F")),
        text("lone surrogate", "\"a\\ud800b\""),
        text("invalid UTF-8", "\"a\xff\xfe\xc0\xaf" "b\""),
        Row{"1 MB text", kBigMark, true, true, false},
    };
    return rows;
  }

  fs::path root;
  fs::path canary;
  fs::path data;
  test::FakeServer fake;
  Bases bases;
  std::map<std::string, std::string> env;
  std::unique_ptr<HostProcess> host;
  int starts = 0;
  mutable std::mutex address_mutex;
  int port = 0;
  std::string key;
  int generation = 0;  // counts the process's starts, under address_mutex
  const std::string big_text = quoted(std::string(1 << 20, 'a'));
  std::mutex host_mutex;
  std::mutex failures_mutex;
  std::vector<std::string> failures;
};

struct Argument {
  std::string key;
  std::string kind;
};

std::vector<Argument> arguments_of(const Json& command) {
  std::vector<Argument> out;
  for (const auto& a : command["args"]) out.push_back({a["key"].get<std::string>(), a["kind"].get<std::string>()});
  return out;
}

TEST_F(EveryCommand, AnswersTheHostileTableAndLeavesEverythingOutsideAlone) {
  const auto before = outside();
  const Json listed = commands();
  ASSERT_TRUE(listed.is_array()) << listed.dump();
  ASSERT_GT(listed.size(), 100u);
  std::set<std::string> names;
  for (const auto& c : listed) names.insert(c["name"].get<std::string>());
  for (const auto& s : kSkipped) EXPECT_TRUE(names.contains(s.command)) << s.command << " is skipped but no command";

  // Learn the arguments: call each command with what it has asked for so far, empty, until it
  // asks for no further key. A command skipped with a shorter table only names its first one.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> given;
  std::set<std::string> learning;
  for (const auto& n : names) {
    if (const Skipped* s = skipped(n); s == nullptr || s->shorter_table) learning.insert(n);
  }
  for (int round = 0; !learning.empty() && round < 30; ++round) {
    std::vector<std::string> order(learning.begin(), learning.end());
    std::vector<Call> calls;
    for (const auto& n : order) calls.push_back({n, "(learning its arguments)", request(n, given[n])});
    std::vector<std::optional<Json>> replies;
    run(calls, &replies);
    const Json now = commands();
    for (std::size_t i = 0; i < order.size(); ++i) {
      const std::string& n = order[i];
      const std::string prefix = "command " + n + " missing required key ";
      const auto& r = replies[i];
      if (!r || !r->contains("err") || !(*r)["err"].get<std::string>().starts_with(prefix)) {
        learning.erase(n);
        continue;
      }
      const std::string missing = (*r)["err"].get<std::string>().substr(prefix.size());
      std::optional<std::string> kind;
      for (const auto& c : now) {
        if (c["name"] != n) continue;
        for (const auto& a : arguments_of(c)) {
          if (a.key == missing) kind = a.kind;
        }
      }
      if (!kind) {
        fail(n + ": asks for " + missing + " but read no such argument through the argument decoding");
        learning.erase(n);
        continue;
      }
      const Skipped* s = skipped(n);
      if (s != nullptr) {
        learning.erase(n);
        continue;
      }
      given[n].emplace_back(missing, empty_value(*kind));
    }
  }

  // The sweep: each argument of each command gets every row, the others their base values.
  // Keys first read during a round are swept in the next one.
  std::map<std::string, std::set<std::string>> swept;
  std::size_t total_calls = 0;
  for (int round = 0; round < 4; ++round) {
    const Json now = commands();
    std::vector<Call> calls;
    for (const auto& c : now) {
      const std::string n = c["name"].get<std::string>();
      const Skipped* s = skipped(n);
      if (s != nullptr && !s->shorter_table) continue;
      const auto args = arguments_of(c);
      for (const auto& arg : args) {
        if (swept[n].contains(arg.key)) continue;
        swept[n].insert(arg.key);
        if (s != nullptr && arg.kind != "switch" && !arg.kind.starts_with("struct")) {
          fail(n + ": skipped with a shorter table, but its argument " + arg.key + " is a " + arg.kind);
          continue;
        }
        for (const Row& row : table()) {
          // The mirror's destination is a folder the player picks outside the data folder: the
          // command writes there by design, so it is not pointed at the canary.
          if (row.outside && n == "mirror_backups" && arg.key == "dest") continue;
          std::vector<std::pair<std::string, std::string>> values;
          for (const auto& other : args) {
            if (other.key != arg.key) {
              values.emplace_back(other.key, bases.value(other.key, other.kind));
            } else if (row.value) {
              values.emplace_back(other.key, value_for(row, other.kind, s == nullptr));
            }
          }
          calls.push_back({n, arg.key + " = " + row.label, request(n, values), row.big, s != nullptr,
                           row.big && !gives_it_back(n, arg.key)});
        }
      }
      // Commands without arguments are called once more, with a stray hostile member.
      if (args.empty() && round == 0) {
        calls.push_back({n, "(a member it does not read)", request(n, {{"x", kBigMark}}), true, false, true});
      }
    }
    if (calls.empty()) break;
    total_calls += calls.size();
    run(calls);
  }

  EXPECT_TRUE(still_answers()) << "the process no longer answers";
  const auto after = outside();
  for (const auto& [where, snap] : before) {
    for (const auto& d : differences(snap, after.at(where), where == "top" ? root : where == "canary" ? canary
                                                                     : where == "cwd"  ? root / "cwd"
                                                                                        : root / "roaming")) {
      fail("outside the data folder: " + d);
    }
  }
  std::size_t argument_count = 0;
  for (const auto& [n, keys] : swept) argument_count += keys.size();
  std::cout << "[ swept    ] " << names.size() << " commands, " << argument_count << " arguments, " << total_calls
            << " calls, " << starts << " host start(s)\n";
  for (const auto& c : commands()) {
    std::cout << "[ command  ] " << c["name"].get<std::string>() << ":";
    for (const auto& a : arguments_of(c)) std::cout << " " << a.key << " (" << a.kind << ")";
    std::cout << "\n";
  }
  for (const auto& s : kSkipped) std::cout << "[ skipped  ] " << s.command << ": " << s.reason << "\n";
  for (const auto& g : kGivesItBack) {
    std::cout << "[ long ok  ] " << g.command << " " << g.key << ": " << g.reason << "\n";
  }
  std::sort(failures.begin(), failures.end());
  for (const auto& f : failures) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace qm
