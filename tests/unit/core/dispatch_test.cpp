/*
 * Follows a command from its name and JSON arguments to its reply: exact lookup in a table,
 * decoding by kind, then a handler run as a sync or async command. Most tests fill a table of
 * their own with tiny handlers and pass it along with the call, which keeps them apart from the
 * application's commands. Async handlers are held on a shared future until the test sets the
 * promise, so the order of events is forced and not left to timing. The runtime tests give a
 * launcher function that can refuse to make threads. Tasks refer to locals of the test, so a test
 * waits for their replies or counters before it returns.
 */
#include "core/dispatch.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/error.hpp"
#include "core/task_runtime.hpp"
#include "support/invoke.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using test::error_of;
using test::invoke;

TEST(DispatchNames, OnlyExactWholeNamesMatch) {
  App app;
  test::TempHome home;
  // Near misses of real names: other case, a trailing space, a letter short, extra letters. None
  // may fall back to the closest command.
  const std::string not_found[] = {
      "UI_LOG", "ui_log ",        "ui_lo", "scan_folder", "get_taskbar_mode_xxxx", "get_taskbar_mode_xxxxxx",
      "",       "get_taskbar_mod"};
  for (const auto& name : not_found) {
    const Reply r = invoke(app, name, Json::object());
    EXPECT_EQ(error_of(r), "Command " + name + " not found");
  }
  // A real name succeeds with the same setup, so the failures above come from the names alone.
  EXPECT_TRUE(invoke(app, "get_taskbar_mode", Json::object()).ok);
}

// An unknown name is repeated whole up to 100 bytes; a longer one is cut before a character, so a
// huge name never makes a huge reply.
TEST(DispatchNames, AnUnknownLongNameIsCutInItsError) {
  App app;
  test::TempHome home;
  const std::string hundred(100, 'n');
  // The boundary pair: 100 bytes are repeated whole, and with the next line's 101st byte the cut
  // and its dots appear.
  EXPECT_EQ(error_of(invoke(app, hundred, Json::object())), "Command " + hundred + " not found");
  EXPECT_EQ(error_of(invoke(app, hundred + "x", Json::object())), "Command " + hundred + "... not found");
  EXPECT_EQ(error_of(invoke(app, std::string(10 << 20, 'z'), Json::object())),
            "Command " + std::string(100, 'z') + "... not found");
  // "é" is two bytes: the cut at byte 100 would split the 50th.
  std::string accents;
  for (int i = 0; i < 60; ++i) accents += "\xc3\xa9";
  std::string kept;
  for (int i = 0; i < 50; ++i) kept += "\xc3\xa9";
  // After the "x", the 50th accent would take bytes 100 and 101, so 49 accents (98 bytes) remain
  // and the quoted name is 99 bytes long.
  EXPECT_EQ(error_of(invoke(app, "x" + accents, Json::object())), "Command x" + kept.substr(0, 98) + "... not found");
}

TEST(DispatchNames, FindDoesNotAcceptPrefixes) {
  const CommandTable& t = command_table();
  ASSERT_NE(t.find("ui_log"), nullptr);
  // A view carries its own length, so the lookup must compare all of it and not stop where the
  // known name ends.
  EXPECT_EQ(t.find(std::string_view("ui_log_", 7)), nullptr);
  EXPECT_EQ(t.find(std::string_view("ui_logXXXXXXXXXXXXXXX", 20)), nullptr);
  // Compares addresses: each name must lead to its own stored entry, which two entries under one
  // name would break.
  for (const auto& c : t.commands()) EXPECT_EQ(t.find(c.name), &c);
}

// A table with one command per argument kind; each replies what it decoded.
CommandTable kinds_table() {
  CommandTable t;
  t.add("kind_text", Shape::sync, [](CommandContext&, const Args& a) -> Json { return a.text("v"); });
  t.add("kind_switch", Shape::sync, [](CommandContext&, const Args& a) -> Json { return a.flag("v"); });
  t.add("kind_number", Shape::sync, [](CommandContext&, const Args& a) -> Json { return a.number("v"); });
  t.add("kind_whole", Shape::sync, [](CommandContext&, const Args& a) -> Json { return a.whole("v"); });
  t.add("kind_opt_text", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const auto v = a.opt_text("v");
    // A marker text keeps "no value" apart from any value the rows send.
    return v ? Json(*v) : Json("<absent>");
  });
  // This kind has no absent state: a missing key or null is simply false, as the rows below
  // expect.
  t.add("kind_opt_switch", Shape::sync, [](CommandContext&, const Args& a) -> Json { return a.opt_flag("v"); });
  t.add("kind_opt_whole", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const auto v = a.opt_whole("v");
    return v ? Json(*v) : Json("<absent>");
  });
  t.add("kind_texts", Shape::sync, [](CommandContext&, const Args& a) -> Json { return a.texts("v"); });
  t.add("kind_opt_texts", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    const auto v = a.opt_texts("v");
    return v ? Json(*v) : Json("<absent>");
  });
  t.add("kind_order", Shape::sync, [](CommandContext&, const Args& a) -> Json {
    // "first" must be read before "second". The row that lacks the first and has a bad second
    // expects the complaint about the first.
    const auto x = a.text("first");
    const auto y = a.whole("second");
    return Json::array({x, y});
  });
  return t;
}

TEST(ArgumentDecoding, KindsTable) {
  const CommandTable t = kinds_table();
  App app;
  const std::string missing = "command {} missing required key v";
  // Keys match by exact case, so "V" does not supply "v". Arguments that are not an object count
  // as having no keys: a required key is then missing and an optional one absent. Null is a wrong
  // type for a required text but means absent for an optional one. Whole numbers reach
  // 18446744073709551615, the largest 64-bit value, and one more is refused.
  const struct {
    const char* cmd;
    const char* args;   // the whole argument value as JSON
    const char* reply;  // expected reply as JSON, or "" when it fails
    const char* error;  // "" on success; "missing" for the missing-key text; else a prefix
  } rows[] = {
      {"kind_text", R"({"v":"a b"})", R"("a b")", ""},
      {"kind_text", R"({})", "", "missing"},
      {"kind_text", R"(null)", "", "missing"},
      {"kind_text", R"([1])", "", "missing"},
      {"kind_text", R"({"v":null})", "", "invalid args `v` for command `kind_text`: invalid type: null"},
      {"kind_text", R"({"v":5})", "", "invalid args `v` for command `kind_text`: invalid type: integer `5`"},
      {"kind_text", R"({"V":"x"})", "", "missing"},
      {"kind_switch", R"({"v":true})", "true", ""},
      {"kind_switch", R"({"v":1})", "", "invalid args `v` for command `kind_switch`: "},
      {"kind_number", R"({"v":2})", "2.0", ""},
      {"kind_number", R"({"v":-1.5})", "-1.5", ""},
      {"kind_number", R"({"v":"1.5"})", "", "invalid args `v` for command `kind_number`: invalid type: string \"1.5\""},
      {"kind_whole", R"({"v":0})", "0", ""},
      {"kind_whole", R"({"v":18446744073709551615})", "18446744073709551615", ""},
      {"kind_whole", R"({"v":-1})", "", "invalid args `v` for command `kind_whole`: invalid value: integer `-1`"},
      {"kind_whole", R"({"v":1.5})", "", "invalid args `v` for command `kind_whole`: invalid type: floating point"},
      {"kind_whole", R"({"v":18446744073709551616})", "", "invalid args `v` for command `kind_whole`: "},
      {"kind_opt_text", R"({})", R"("<absent>")", ""},
      {"kind_opt_text", R"({"v":null})", R"("<absent>")", ""},
      {"kind_opt_text", R"("not an object")", R"("<absent>")", ""},
      {"kind_opt_text", R"({"v":"x"})", R"("x")", ""},
      {"kind_opt_text", R"({"v":3})", "", "invalid args `v` for command `kind_opt_text`: "},
      {"kind_opt_switch", R"({})", "false", ""},
      {"kind_opt_switch", R"({"v":null})", "false", ""},
      {"kind_opt_switch", R"({"v":true})", "true", ""},
      {"kind_opt_switch", R"({"v":"true"})", "",
       "invalid args `v` for command `kind_opt_switch`: invalid type: string"},
      {"kind_opt_switch", R"({"v":1})", "", "invalid args `v` for command `kind_opt_switch`: "},
      {"kind_opt_whole", R"({"v":7})", "7", ""},
      {"kind_opt_whole", R"({"v":null})", R"("<absent>")", ""},
      {"kind_opt_whole", R"({"v":-2})", "", "invalid args `v` for command `kind_opt_whole`: "},
      {"kind_texts", R"({"v":["a","b"]})", R"(["a","b"])", ""},
      {"kind_texts", R"({"v":[]})", R"([])", ""},
      {"kind_texts", R"({"v":["a",1]})", "", "invalid args `v` for command `kind_texts`: "},
      {"kind_texts", R"({"v":"a"})", "", "invalid args `v` for command `kind_texts`: "},
      {"kind_opt_texts", R"({})", R"("<absent>")", ""},
      {"kind_opt_texts", R"({"v":["x"]})", R"(["x"])", ""},
      {"kind_order", R"({"first":"a","second":2,"extra":true})", R"(["a",2])", ""},
      {"kind_order", R"({"second":-1})", "", "command kind_order missing required key first"},
      {"kind_order", R"({"first":1})", "", "invalid args `first` for command `kind_order`"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.cmd) + " " + row.args);
    const Reply r = invoke(app, row.cmd, Json::parse(row.args), std::chrono::seconds(5), t);
    // An empty error marks a row that should succeed. Only then is the reply column parsed, since
    // it is empty, and so not valid JSON, in the failing rows.
    if (*row.error == '\0') {
      ASSERT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.value, Json::parse(row.reply));
    } else {
      ASSERT_FALSE(r.ok);
      std::string expected = row.error;
      if (expected == "missing") expected = "command " + std::string(row.cmd) + " missing required key v";
      // Only the start is compared, so the rows need not spell out how the message ends.
      EXPECT_TRUE(r.error.starts_with(expected)) << r.error;
    }
  }
}

TEST(ArgumentDecoding, AHugeValueOfTheWrongKindIsCutInItsError) {
  const CommandTable t = kinds_table();
  App app;
  // The value is cut to 100 bytes inside its quotes, yet the part naming the expected kind still
  // follows in full.
  const Reply r = invoke(app, "kind_number", {{"v", std::string(10 << 20, 'q')}}, std::chrono::seconds(5), t);
  EXPECT_EQ(r.error, "invalid args `v` for command `kind_number`: invalid type: string \"" + std::string(100, 'q') +
                         "...\", expected f64");
}

// Every key a command reads is told to the observer with its kind, the ones after a missing key
// only once that key is given.
std::vector<std::string> g_observed;
// The observer has no state of its own, so it fills a global list. The views are joined into a new
// string, which does not depend on them after the call.
void observe_into_list(std::string_view command, std::string_view key, std::string_view kind) {
  g_observed.push_back(std::string(command) + " " + std::string(key) + " " + std::string(kind));
}

TEST(ArgumentDecoding, TheObserverHearsEveryKeyRead) {
  const CommandTable t = kinds_table();
  App app;
  // The list is global and would otherwise keep entries from an earlier run of this test.
  g_observed.clear();
  set_args_observer(&observe_into_list);
  (void)invoke(app, "kind_order", Json::object(), std::chrono::seconds(5), t);
  (void)invoke(app, "kind_order", {{"first", ""}}, std::chrono::seconds(5), t);
  (void)invoke(app, "kind_opt_texts", Json::object(), std::chrono::seconds(5), t);
  // Taken out before the last call, so "kind_text" must not show up in the list. It also keeps
  // later tests from being recorded.
  set_args_observer(nullptr);
  (void)invoke(app, "kind_text", Json::object(), std::chrono::seconds(5), t);
  // The first call reports "first" and stops there. The second gives it as an empty text, which
  // counts as present, so "second" is reported too before it is found missing. A key is therefore
  // told before its value is checked.
  EXPECT_EQ(g_observed, (std::vector<std::string>{"kind_order first text", "kind_order first text",
                                                  "kind_order second whole number",
                                                  "kind_opt_texts v optional list of texts"}));
}

TEST(ArgumentDecoding, MissingKeyStopsBeforeAnyWork) {
  test::TempHome home;
  App app;
  test::write_text(home.data() / "instances" / "abc" / "mods" / "x.jar", "jar");
  // The instance and folder are valid and match the file above, so only the absent "filename"
  // stands between this call and a removal.
  const Reply r = invoke(app, "remove_mod", Json{{"instanceId", "abc"}, {"folder", "mods"}});
  EXPECT_EQ(error_of(r), "command remove_mod missing required key filename");
  EXPECT_TRUE(fs::exists(home.data() / "instances" / "abc" / "mods" / "x.jar"));
}

TEST(AsyncCommands, RepliesArriveInFinishingOrderAndDoNotBlockSync) {
  std::promise<void> release_first;
  // Shared, because the handler is copied into the table and a plain future cannot be copied.
  std::shared_future<void> first_may_end = release_first.get_future().share();
  std::atomic<int> order{0};
  CommandTable t;
  t.add("slow_async", Shape::async, [first_may_end](CommandContext&, const Args& a) -> Json {
    const auto which = a.text("which");
    // Only the first request waits, so the second can overtake it even though it was sent later.
    if (which == "first") first_may_end.wait();
    return which;
  });
  t.add("quick_sync", Shape::sync, [](CommandContext&, const Args&) -> Json { return "sync"; });
  App app;

  std::mutex m;
  std::vector<std::string> replies;
  // Runs on whichever thread finishes a command, hence the lock, which the test also takes to look
  // at the list.
  const auto record = [&](Reply r) {
    std::lock_guard lock(m);
    replies.push_back(r.ok ? r.value.get<std::string>() : r.error);
  };
  Request first{"slow_async", Json{{"which", "first"}}, "main", record};
  Request second{"slow_async", Json{{"which", "second"}}, "main", record};
  invoke_handler(app, std::move(first), t);
  invoke_handler(app, std::move(second), t);

  // The first still runs; a sync command answers at once.
  EXPECT_EQ(invoke(app, "quick_sync", Json::object(), std::chrono::seconds(5), t).value, "sync");
  // The first is released only after one reply is in. That reply must be the second's, which makes
  // the order certain.
  ASSERT_TRUE(test::wait_for([&] {
    std::lock_guard lock(m);
    return replies.size() == 1;
  }));
  release_first.set_value();
  ASSERT_TRUE(test::wait_for([&] {
    std::lock_guard lock(m);
    return replies.size() == 2;
  }));
  EXPECT_EQ(replies, (std::vector<std::string>{"second", "first"}));
  (void)order;
}

TEST(AsyncCommands, ManyLongTasksDoNotStarveANewOne) {
  std::promise<void> release;
  std::shared_future<void> may_end = release.get_future().share();
  CommandTable t;
  t.add("block_async", Shape::async, [may_end](CommandContext&, const Args&) -> Json {
    may_end.wait();
    return nullptr;
  });
  t.add("free_async", Shape::async, [](CommandContext&, const Args&) -> Json { return "free"; });
  App app;
  std::atomic<int> done{0};
  // More tasks than the processor has threads: 8 give 18. The call may return 0 when the number is
  // unknown, and then 2 tasks still block.
  const unsigned blockers = std::thread::hardware_concurrency() * 2 + 2;
  for (unsigned i = 0; i < blockers; ++i) {
    invoke_handler(app, Request{"block_async", Json::object(), "main", [&](Reply) { ++done; }}, t);
  }
  // All the blockers are still waiting here, so a pool sized to the processor would never get to
  // this command.
  EXPECT_EQ(invoke(app, "free_async", Json::object(), std::chrono::seconds(10), t).value, "free");
  release.set_value();
  // The callbacks count in a local variable, so the test must not end before the last of them has
  // run.
  EXPECT_TRUE(test::wait_for([&] { return done.load() == static_cast<int>(blockers); }));
}

TEST(AsyncCommands, MissingKeyRepliedFromTheTask) {
  CommandTable t;
  std::atomic<bool> worked{false};
  // Reading the key throws when it is missing, so the flag behind it stays false. The error has to
  // travel from the task back into the reply.
  t.add("needs_key", Shape::async, [&](CommandContext&, const Args& a) -> Json {
    (void)a.text("deviceCode");
    worked = true;
    return nullptr;
  });
  App app;
  const Reply r = invoke(app, "needs_key", Json::object(), std::chrono::seconds(5), t);
  EXPECT_EQ(error_of(r), "command needs_key missing required key deviceCode");
  EXPECT_FALSE(worked);
}

TEST(ErrorTexts, AreRepliedWholePastANul) {
  // A name or token from outside may hold a NUL: the reply keeps everything after it.
  const std::string text = std::string("invalid name: a") + '\0' + "../../b";
  CommandTable t;
  t.add("nul_sync", Shape::sync, [&](CommandContext&, const Args&) -> Json { throw Error(text); });
  t.add("nul_async", Shape::async, [&](CommandContext&, const Args&) -> Json { throw Error(text); });
  App app;
  for (const char* name : {"nul_sync", "nul_async"}) {
    // Compares the whole string. A reply built from a C string would end at the NUL and lose
    // "../../b".
    EXPECT_EQ(error_of(invoke(app, name, Json::object(), std::chrono::seconds(10), t)), text) << name;
  }
}

TEST(TaskRuntimeLimits, ManyBlockingTasksAllCompleteOnAFewThreads) {
  std::promise<void> release;
  std::shared_future<void> may_end = release.get_future().share();
  std::atomic<int> done{0};
  {
    // Four is the limit on threads. The inner block ends the runtime while the promise and the
    // counter, declared outside, still exist.
    TaskRuntime runtime(4, [](std::function<void()> body) { std::thread(std::move(body)).detach(); });
    for (int i = 0; i < 300; ++i) {
      runtime.spawn([&] {
        may_end.wait();
        ++done;
      });
    }
    // Read straight after the last spawn, while nothing can finish: four tasks hold the threads
    // and the other 296 have to queue.
    EXPECT_EQ(runtime.threads_started(), 4u);
    release.set_value();
    EXPECT_TRUE(test::wait_for([&] { return done.load() == 300; }));
    // The queue was worked off by the same four threads; none was added after the release.
    EXPECT_EQ(runtime.threads_started(), 4u);
  }
}

TEST(TaskRuntimeLimits, ThreeHundredCommandsAtOnceAllReply) {
  std::promise<void> release;
  std::shared_future<void> may_end = release.get_future().share();
  CommandTable t;
  t.add("block_async", Shape::async, [may_end](CommandContext&, const Args& a) -> Json {
    may_end.wait();
    // Each reply carries its own number, so a lost or doubled one can be told from the rest.
    return a.whole("n");
  });
  App app;
  std::mutex m;
  std::vector<int> replies;
  // Counted from here: threads of earlier tests may have ended idle and been started again.
  const std::size_t started_before = TaskRuntime::get().threads_started();
  for (int i = 0; i < 300; ++i) {
    invoke_handler(app,
                   Request{"block_async", Json{{"n", static_cast<unsigned>(i)}}, "main",
                           [&](Reply r) {
                             std::lock_guard lock(m);
                             // A failed command adds -1, which has no place in the expected 0 to
                             // 299.
                             replies.push_back(r.ok ? r.value.get<int>() : -1);
                           }},
                   t);
  }
  release.set_value();
  ASSERT_TRUE(test::wait_for([&] {
    std::lock_guard lock(m);
    return replies.size() == 300;
  }));
  // Tasks finish in no fixed order. Once sorted, the list must be exactly 0 to 299, which rules
  // out gaps and repeats.
  std::sort(replies.begin(), replies.end());
  for (int i = 0; i < 300; ++i) EXPECT_EQ(replies[static_cast<std::size_t>(i)], i);
  EXPECT_LE(TaskRuntime::get().threads_started() - started_before, TaskRuntime::get().max_threads());
}

TEST(TaskRuntimeLimits, AThreadThatCannotBeMadeFailsTheCommandNotTheProcess) {
  // Throws the way std::thread does when the system cannot give it another thread.
  const auto no_threads = [](const std::function<void()>&) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  TaskRuntime runtime(8, no_threads);
  CommandTable t;
  std::atomic<bool> ran{false};
  t.add("never_async", Shape::async, [&](CommandContext&, const Args&) -> Json {
    ran = true;
    return nullptr;
  });
  App app;
  // Needs no lock: no thread can be made, so the reply has to come on this one.
  std::vector<Reply> replies;
  start_async_command(app, *t.find("never_async"),
                      Request{"never_async", Json::object(), "main", [&](Reply r) { replies.push_back(std::move(r)); }},
                      runtime);
  // Checked without waiting, so the failure must be reported before start_async_command returns.
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_FALSE(replies[0].ok);
  EXPECT_TRUE(replies[0].error.starts_with("Could not start a task: ")) << replies[0].error;
  EXPECT_FALSE(ran);
  // An attempt that failed does not count as a started thread.
  EXPECT_EQ(runtime.threads_started(), 0u);
}

TEST(TaskRuntimeLimits, WhenOnlyAnExtraThreadFailsTheTaskWaitsForARunningOne) {
  std::atomic<int> starts{0};
  TaskRuntime runtime(8, [&](std::function<void()> body) {
    // The counter is 0 only on the first call, so one thread is made and each later attempt
    // throws.
    if (starts++ > 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    std::thread(std::move(body)).detach();
  });
  std::promise<void> release;
  std::shared_future<void> may_end = release.get_future().share();
  std::atomic<int> done{0};
  runtime.spawn([&] {
    may_end.wait();
    ++done;
  });
  // The only thread is held by the first task. The failure to add another must not reach the
  // caller, since the running thread can take this task later.
  EXPECT_NO_THROW(runtime.spawn([&] { ++done; }));
  release.set_value();
  // Both tasks use locals declared after the runtime, which end before it does, so they must be
  // done by here.
  EXPECT_TRUE(test::wait_for([&] { return done.load() == 2; }));
  EXPECT_EQ(runtime.threads_started(), 1u);
}

TEST(AsyncCommands, OneRuntimeForTheProcess) { EXPECT_EQ(&TaskRuntime::get(), &TaskRuntime::get()); }

TEST(CommandTable, RefusesBadRegistrations) {
  CommandTable t;
  const auto h = [](CommandContext&, const Args&) -> Json { return nullptr; };
  // Five bytes are too short and 22 too long, while six are accepted below. The same six-byte name
  // is then refused the second time, so a registration cannot replace an earlier one.
  EXPECT_THROW(t.add("short", Shape::sync, h), std::logic_error);
  EXPECT_THROW(t.add(std::string(22, 'x'), Shape::sync, h), std::logic_error);
  t.add("sixsix", Shape::sync, h);
  EXPECT_THROW(t.add("sixsix", Shape::sync, h), std::logic_error);
}

}  // namespace
}  // namespace qm
