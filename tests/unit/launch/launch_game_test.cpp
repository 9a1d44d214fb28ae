// The launch command and the running games, with a real JVM running a tiny test game. The
// preparation is replaced by one that hands back a command starting that game, so these tests see
// the process side alone: registry, log, watcher, records, events, the instance's own commands.
#include "launch/launch_game.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/instance_paths.hpp"
#include "launch/exit_records.hpp"
#include "launch/game_log.hpp"
#include "launch/running.hpp"
#include "platform/platform.hpp"
#include "support/invoke.hpp"
#include "support/joined_thread.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"
#include "unit/launch/test_game.hpp"

namespace qm {
namespace {

using test::read_text;
using test::wait_for;
using test::write_text;

// Upper limit for the waits and command calls below. Each game is a real JVM that needs time to
// start, so reaching this limit counts as a failure.
constexpr auto kLong = std::chrono::seconds(60);

// What the stand-in preparation does for one instance.
struct FakeGame {
  // The first word picks what the test game does: "exit" ends with the code that follows, "wait"
  // runs until the named file exists, "child" starts a process and writes its id to the named
  // file.
  std::vector<std::string> game;              // TestGame's arguments
  // Thrown before the game folder is made, so such a launch leaves no folder behind from the
  // preparation.
  std::optional<std::string> fail;            // the preparation's error text
  std::optional<std::filesystem::path> java;  // instead of the real Java
  // When false, a plain file named "logs" is put in the game folder, so opening the launcher log
  // below it must fail.
  bool make_logs = true;
  bool leak_token = false;        // a command text that still holds the token
  bool download_forever = false;  // reports download progress until a report throws
};

// Registers the launch commands in a table of its own, with prepare() in place of the real
// preparation. A test describes a game with setup(), starts it with launch(), and then watches the
// host's recorded events. The successful launches are counted, so that the destructor knows how
// many game-exit events to wait for.
class LaunchGame : public test::TempHomeTest {
 protected:
  LaunchGame() {
    app.host = &host;
    // The stop object is not handed on, so a cancel reaches prepare() only through a progress
    // report that throws. A preparation that returns normally after a cancel must be caught by the
    // launch command itself.
    add_launch_commands(table, [this](const std::filesystem::path& data, const LaunchParams& p,
                                      const ProgressSink& sink, const LaunchStop&) { return prepare(data, p, sink); });
  }

  ~LaunchGame() override {
    // End every game still running and let its watcher report before the host goes away.
    for (const std::string& id : app.running->ids()) {
      // The id may have lost its process between the listing and this call, so an empty pid is
      // skipped. The result is ignored because the check below decides whether everything ended.
      if (const auto pid = app.running->pid_of(id)) (void)platform::kill_process_tree(*pid);
    }
    // Each successful launch owes exactly one game-exit event. Waiting for them all keeps the
    // watchers from reporting to a host that is already destroyed, and it also catches an end
    // reported twice or not at all.
    EXPECT_TRUE(wait_for([&] { return exits().size() == started_.load(); }, kLong));
  }

  // Must come before the launch of the same id. A second call replaces the first description,
  // which lets one instance run a different game the next time. The lock is needed because
  // prepare() may read the map on another thread.
  void setup(const std::string& id, FakeGame s) {
    std::lock_guard lock(mutex_);
    setups_[id] = std::move(s);
  }

  // Runs inside launch_game. The order matters to the tests: count, report, hold, fail, download,
  // and only then touch the disk. A launch that is refused, fails or is cancelled in a report
  // therefore leaves no game folder of its own making.
  LaunchCommand prepare(const std::filesystem::path& data, const LaunchParams& p, const ProgressSink& sink) {
    // Counted before anything can throw, so a test can tell a launch refused early from one whose
    // preparation began and failed.
    ++prepared_;
    sink("manifest", 0, 1, "Checking Minecraft version...");
    while (hold_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    FakeGame s;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock so that the slow steps below run without it. An id that was never
      // set up gets a default FakeGame here.
      s = setups_[p.instance_id];
    }
    if (s.fail) throw Error(*s.fail);
    // Nothing in the loop changes the flag: the only way out is the exception that sink throws
    // once the launch is cancelled.
    while (s.download_forever) {
      sink("assets", 1, 2, "Downloading assets...");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    LaunchCommand c;
    c.game_dir = data / "instances" / p.instance_id;
    std::filesystem::create_directories(c.game_dir);
    if (s.make_logs) {
      // (A link the player made there stays as it is, also one that leads nowhere.)
      if (!std::filesystem::is_symlink(c.game_dir / "logs")) std::filesystem::create_directories(c.game_dir / "logs");
    } else {
      write_text(c.game_dir / "logs", "");  // a file where the log folder belongs: the log cannot be opened
    }
    // The argument of value_or is evaluated in any case, so a java program must be found even when
    // the test names another path.
    c.java = s.java.value_or(*platform::find_program("java"));
    c.args = {"-cp", test::test_game_classes().string(), "TestGame"};
    c.args.insert(c.args.end(), s.game.begin(), s.game.end());
    // The log text starts with the bare word "java" and not the path used, so the expected header
    // does not depend on where Java is installed.
    c.log = "java";
    for (const auto& a : c.args) c.log += " " + a;
    // The token is added to the log text alone, never to the arguments. With leak_token set, the
    // text reaches launch_game unmasked, which shows that the masking does not rely on the
    // preparation.
    c.log += " --accessToken " + (s.leak_token ? p.access_token.value_or("") : std::string("***"));
    return c;
  }

  // Builds valid arguments and lets extra override them key by key: {"ramMb", -1} replaces the
  // 512, while {"join", "-x"} adds a new key. A null extra, which an empty {} in a table row
  // gives, is skipped because update() accepts only objects.
  static Json params(const std::string& id, const Json& extra = Json::object()) {
    Json p = {{"instanceId", id}, {"mcVersion", "1.21.4"}, {"loader", "Vanilla"},
              {"ramMb", 512u},    {"username", "Steve"},   {"accessToken", "tok-secret-123"}};
    if (extra.is_object()) p.update(extra);
    return Json{{"params", p}};
  }

  Reply launch(const std::string& id, const Json& extra = Json::object()) { return launch_with(params(id, extra)); }

  // Only successful replies are counted, since a refused launch owes no game-exit event. Tests
  // that expect a cancelled start use call() instead, which counts nothing.
  Reply launch_with(const Json& args) {
    Reply r = test::invoke(app, "launch_game", args, kLong, table);
    if (r.ok) ++started_;
    return r;
  }

  Reply call(const std::string& name, const Json& args = Json::object()) {
    return test::invoke(app, name, args, kLong, table);
  }

  // Filters the recorded events by name and keeps their order, so front() and back() of the result
  // are the first and last event of that name.
  std::vector<Json> events(std::string_view name) const {
    std::vector<Json> out;
    for (const auto& [event, payload] : host.events()) {
      if (event == name) out.push_back(payload);
    }
    return out;
  }
  std::vector<Json> exits() const { return events("game-exit"); }

  // The "game-exit" payload of the instance, once it came.
  std::optional<Json> wait_exit(const std::string& id) {
    // Any earlier exit of the same id satisfies the wait at once. A test that runs one instance
    // twice must therefore wait for the number of exits instead of calling this a second time.
    std::optional<Json> found;
    wait_for(
        [&] {
          for (const Json& e : exits()) {
            if (e.at("instanceId") == id) found = e;
          }
          return found.has_value();
        },
        kLong);
    return found;
  }

  std::filesystem::path game_dir(const std::string& id) const { return home.data() / "instances" / id; }
  std::string log_of(const std::string& id) const { return read_text(game_log_path(game_dir(id))); }
  std::filesystem::path file(const std::string& name) const { return home.root() / name; }

  test::RecordingHost host;
  App app{nullptr, std::make_shared<Running>()};
  CommandTable table;
  // While true, prepare() stays in its waiting loop after its first report. A cancel does not end
  // that loop, so whoever sets this must clear it before joining the launching thread.
  std::atomic<bool> hold_{false};
  std::atomic<int> prepared_{0};

 private:
  std::mutex mutex_;
  std::map<std::string, FakeGame> setups_;
  // Atomic because launch() may also be called from a helper thread.
  std::atomic<std::size_t> started_{0};
};

TEST_F(LaunchGame, StartsTheGameLogsItsOutputAndReportsItsEnd) {
  const std::string id = "norm0001";
  // The game runs until the file "release" exists, so the checks up to its creation see a living
  // game without depending on timing.
  setup(id, {.game = {"wait", file("release").string()}});
  const Reply r = launch(id);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(r.value.is_number_integer());
  const long pid = r.value.get<long>();
  EXPECT_TRUE(test::process_alive(pid));
  EXPECT_EQ(call("running_instances").value, Json::array({id}));
  EXPECT_EQ(call("take_exit", {{"instanceId", id}}).value, nullptr) << "no record while the game runs";

  // Creating the file is what ends the game, with exit code 0.
  write_text(file("release"), "");
  const auto exit = wait_exit(id);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->at("code"), 0);
  EXPECT_TRUE(exit->at("seconds").is_number_unsigned());
  EXPECT_EQ(call("running_instances").value, Json::array());

  const Json record = call("take_exit", {{"instanceId", id}}).value;
  // The stored record and the event must agree on the seconds, so the value is taken from the
  // event instead of being guessed.
  EXPECT_EQ(record, (Json{{"code", 0}, {"seconds", exit->at("seconds")}}));
  EXPECT_EQ(call("take_exit", {{"instanceId", id}}).value, nullptr) << "a record is taken once";

  // Header, one empty line, then the game's output: run in the instance folder with no input.
  const std::string header = "[Quillmora] java -cp " + test::test_game_classes().string() + " TestGame wait " +
                             file("release").string() + " --accessToken ***\n\n";
  // The whole log is compared, so any extra line would fail. The path is made canonical because
  // the game prints its folder with links resolved, and the temporary folder may be reached
  // through one.
  EXPECT_EQ(log_of(id), header + "cwd " + std::filesystem::canonical(game_dir(id)).string() + "\nstdin -1\nreleased\n");
  EXPECT_EQ(log_of(id).find("tok-secret-123"), std::string::npos);

  const std::vector<Json> progress = events("launch-progress");
  // One report comes from prepare() and one from launch_game itself once the process runs. The
  // "started" report must be the last.
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress.front(),
            (Json{{"stage", "manifest"}, {"done", 0}, {"total", 1}, {"text", "Checking Minecraft version..."}}));
  EXPECT_EQ(progress.back(), (Json{{"stage", "started"}, {"done", 1}, {"total", 1}, {"text", "Running"}}));
}

TEST_F(LaunchGame, ACancelWhileTheGameIsPreparedEndsTheLaunchAndStartsNoGame) {
  // Cancelled while the preparation holds (between two steps), and while it is downloading.
  for (const bool downloading : {false, true}) {
    const std::string id = downloading ? "stopdl01" : "stophold";
    setup(id, {.game = {"wait", file("release").string()}, .download_forever = downloading});
    // The two cases test two ways out. When held, the preparation finishes normally and
    // launch_game must notice the cancel afterwards; when downloading, the next report throws out
    // of the preparation.
    hold_ = !downloading;
    std::optional<Reply> r;
    // Started through call() because no game may come of it. The second function lets the thread
    // finish if a check fails early: it ends the launch and also opens the hold, as either one
    // alone could leave it waiting.
    test::JoinedThread launcher([&] { r = call("launch_game", params(id)); },
                                [&] {
                                  app.running->end_launches();
                                  hold_ = false;
                                });
    // The cancel must hit a launch that is under way. For the held case any report will do; for
    // the download the "assets" stage must have been reached, or the cancel could land before the
    // loop.
    ASSERT_TRUE(wait_for(
        [&] {
          for (const Json& e : events("launch-progress")) {
            if (!downloading || e.at("stage") == "assets") return true;
          }
          return false;
        },
        kLong));
    EXPECT_EQ(call("running_instances").value, Json::array()) << "not listed while prepared";
    EXPECT_EQ(call("kill_game", {{"instanceId", id}}).value, nullptr) << "a start is no game";
    EXPECT_EQ(call("cancel_launch", {{"instanceId", id}}).value, true);
    // The cancel is already recorded, so letting the preparation go on cannot start the game.
    // Without this line the join would wait for ever.
    hold_ = false;
    launcher.join();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->ok) << id;
    EXPECT_EQ(r->error, "The start was cancelled") << id;
    EXPECT_FALSE(app.running->contains(id));
    EXPECT_FALSE(std::filesystem::exists(game_log_path(game_dir(id)))) << "Java never started";
    EXPECT_EQ(call("take_exit", {{"instanceId", id}}).value, nullptr);
  }
  // The next launch of a stopped instance starts as usual.
  setup("stophold", {.game = {"exit", "0"}});
  ASSERT_TRUE(launch("stophold").ok);
  const auto exit = wait_exit("stophold");
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->at("code"), 0);
}

// Another copy of the program (a shortcut start) runs the instance's game: its lock is held and
// its pid file written. No cancel of a start here reaches that game; the confirmed Stop does.
TEST_F(LaunchGame, ACancelNeverReachesAGameThatAnotherCopyRuns) {
  // The running copy is imitated by flock, which holds the instance's lock file for as long as the
  // shell command under it lives.
  const std::string id = "other001";
  const std::filesystem::path locks = home.data() / "locks";
  std::filesystem::create_directories(locks);
  platform::SpawnOptions o;
  o.program = *platform::find_program("flock");
  // The shell writes its own id and then becomes the sleep through exec, so the id in the file
  // stays that of the "game". Writing to game.tmp and renaming it means that a reader never sees a
  // half-written number.
  o.args = {(locks / ("run-" + id + ".lock")).string(), "sh", "-c",
            "echo $$ >game.tmp && mv game.tmp run-" + id + ".pid && exec sleep 600"};
  o.cwd = locks;
  const platform::Process other = platform::spawn(o);
  // Ends and reaps the spawned process also when an ASSERT leaves the test early. Otherwise the
  // sleep would hold the lock for ten minutes.
  struct Ended {
    std::int64_t pid;
    ~Ended() {
      (void)platform::kill_process_tree(pid);
      (void)platform::wait_process(pid);
    }
  } ended{other.pid};
  const auto game = test::wait_for_number(locks / ("run-" + id + ".pid"), kLong);
  ASSERT_TRUE(game);

  setup(id, {.game = {"exit", "0"}});
  // False means that there was no start to cancel. It must stay false after the refused launch
  // too, so a refusal may not leave a registered start behind.
  EXPECT_EQ(call("cancel_launch", {{"instanceId", id}}).value, false) << "before the start";
  EXPECT_EQ(test::error_of(launch(id)), "This instance is already running");
  EXPECT_EQ(call("cancel_launch", {{"instanceId", id}}).value, false) << "after the refused start";
  EXPECT_TRUE(test::process_alive(*game));
  // The list includes a game that this process did not start, found although the local launch was
  // refused.
  EXPECT_EQ(call("running_instances").value, Json::array({id}));

  EXPECT_EQ(call("kill_game", {{"instanceId", id}}).value, nullptr);
  EXPECT_TRUE(wait_for([&] { return !test::process_alive(*game); }, kLong)) << "the confirmed Stop ends it";
}

TEST_F(LaunchGame, BothOutputStreamsReachTheLogInOrderAndExitCodesAreReported) {
  const std::vector<int> codes = {0, 1, 3, 255};
  for (const int code : codes) {
    // Adding 1000 keeps the ids distinct and equally long: code 3 gives "code1003" and 255 gives
    // "code1255".
    const std::string id = "code" + std::to_string(1000 + code);
    // All four games are started before any is waited for, so their ends may overlap and each exit
    // has to be matched to its own instance.
    setup(id, {.game = {"exit", std::to_string(code)}});
    ASSERT_TRUE(launch(id).ok);
  }
  for (const int code : codes) {
    const std::string id = "code" + std::to_string(1000 + code);
    const auto exit = wait_exit(id);
    ASSERT_TRUE(exit) << id;
    EXPECT_EQ(exit->at("code"), code) << id;
    EXPECT_EQ(call("take_exit", {{"instanceId", id}}).value.at("code"), code) << id;
    const std::string log = log_of(id);
    EXPECT_NE(log.find("\n\ncwd "), std::string::npos) << log;
    // "err line" stands between two lines of the other stream. That order survives only if both
    // streams go to the same log without separate buffering on the way.
    EXPECT_NE(log.find("\nstdin -1\nout line\nerr line\nlast line\n"), std::string::npos) << log;
  }
}

TEST_F(LaunchGame, TwoInstancesRunAtOnce) {
  setup("both0001", {.game = {"wait", file("release-1").string()}});
  setup("both0002", {.game = {"wait", file("release-2").string()}});
  const Reply first = launch("both0001");
  const Reply second = launch("both0002");
  ASSERT_TRUE(first.ok && second.ok);
  EXPECT_NE(first.value, second.value);
  Json listed = call("running_instances").value;
  // The order of the list is no promise, so it is sorted before the comparison.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, Json::array({"both0001", "both0002"}));

  write_text(file("release-1"), "");
  ASSERT_TRUE(wait_exit("both0001"));
  EXPECT_EQ(call("running_instances").value, Json::array({"both0002"}));
  EXPECT_TRUE(test::process_alive(second.value.get<long>()));
  write_text(file("release-2"), "");
  ASSERT_TRUE(wait_exit("both0002"));
  EXPECT_EQ(call("running_instances").value, Json::array());
}

TEST_F(LaunchGame, KillEndsTheGameAndEveryProcessItStarted) {
  EXPECT_EQ(call("kill_game", {{"instanceId", "none0001"}}).value, nullptr) << "not running: nothing to do";

  const std::string id = "kill0001";
  setup(id, {.game = {"child", file("child.pid").string()}});
  const Reply r = launch(id);
  ASSERT_TRUE(r.ok) << r.error;
  // Waiting for the number proves that the child really runs before the kill; a kill that came
  // earlier would prove nothing about the process tree.
  const auto child = test::wait_for_number(file("child.pid"), kLong);
  ASSERT_TRUE(child);
  EXPECT_TRUE(test::process_alive(*child));

  const Reply killed = call("kill_game", {{"instanceId", id}});
  ASSERT_TRUE(killed.ok) << killed.error;
  EXPECT_EQ(killed.value, nullptr);
  const auto exit = wait_exit(id);
  ASSERT_TRUE(exit);
  // Ended by a signal (SIGKILL, 9): reported as a shell reports it, 128 + 9.
  EXPECT_EQ(exit->at("code"), 137);
  // The exit event speaks for the game's own process only, so the child's end needs a wait of its
  // own. The game itself can be checked directly in the next line.
  EXPECT_TRUE(wait_for([&] { return !test::process_alive(*child); }, kLong)) << "the child process survived";
  EXPECT_FALSE(test::process_alive(r.value.get<long>()));
  EXPECT_EQ(call("take_exit", {{"instanceId", id}}).value, (Json{{"code", 137}, {"seconds", exit->at("seconds")}}));
  EXPECT_EQ(call("running_instances").value, Json::array());
}

TEST_F(LaunchGame, ASecondLaunchOfARunningInstanceIsRefusedAndKeepsItsRecord) {
  const std::string id = "twice001";
  setup(id, {.game = {"wait", file("release").string()}});
  ASSERT_TRUE(launch(id).ok);
  // A made-up record, stored while the game runs. A refused launch must leave it alone, because
  // dropping the old record belongs to a launch that has been accepted; code 5 and 7 seconds make
  // it recognisable.
  store_exit_record(id, GameExitRecord{5, 7});
  const int prepared = prepared_.load();

  EXPECT_EQ(test::error_of(launch(id)), "This instance is already running");
  EXPECT_EQ(prepared_.load(), prepared) << "refused before any preparation";
  EXPECT_EQ(call("take_exit", {{"instanceId", id}}).value, (Json{{"code", 5}, {"seconds", 7}}));
  EXPECT_EQ(call("running_instances").value, Json::array({id}));

  write_text(file("release"), "");
  EXPECT_TRUE(wait_exit(id));
}

TEST_F(LaunchGame, AnInstanceBeingPreparedIsRefusedButNotListedAsRunning) {
  const std::string id = "prep0001";
  setup(id, {.game = {"exit", "0"}});
  hold_ = true;
  // Written by the starter thread and read only after the join, so it needs no lock.
  Reply first;
  test::JoinedThread starter([&] { first = launch(id); }, [&] { hold_ = false; });
  // Once the counter is 1 the instance is registered and the preparation is held, so the second
  // launch is certain to meet it.
  ASSERT_TRUE(wait_for([&] { return prepared_.load() == 1; }, kLong)) << "the preparation was not reached";

  EXPECT_EQ(test::error_of(launch(id)), "This instance is already running");
  EXPECT_EQ(call("running_instances").value, Json::array()) << "no game process yet";

  hold_ = false;
  starter.join();
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_TRUE(wait_exit(id));
}

TEST_F(LaunchGame, ALaunchDropsTheOldRecordAndStartsTheLogAfresh) {
  const std::string id = "again001";
  setup(id, {.game = {"exit", "2"}});
  ASSERT_TRUE(launch(id).ok);
  ASSERT_TRUE(wait_exit(id));
  EXPECT_NE(log_of(id).find("out line"), std::string::npos);

  setup(id, {.game = {"wait", file("release").string()}});
  ASSERT_TRUE(launch(id).ok);
  EXPECT_EQ(call("take_exit", {{"instanceId", id}}).value, nullptr) << "the first game's record went with the start";
  write_text(file("release"), "");
  // Counts the exits because the first game's event is still recorded and would satisfy
  // wait_exit() at once.
  ASSERT_TRUE(wait_for([&] { return exits().size() == 2; }, kLong));
  const std::string log = log_of(id);
  EXPECT_EQ(log.rfind("[Quillmora] ", 0), 0u);
  // "out line" comes from the first game alone, so finding it here would mean that the log had
  // been appended to.
  EXPECT_EQ(log.find("out line"), std::string::npos) << log;
  EXPECT_NE(log.find("released"), std::string::npos) << log;
  EXPECT_EQ(call("take_exit", {{"instanceId", id}}).value.at("code"), 0);
}

TEST_F(LaunchGame, AFailedLaunchLeavesNothingRegistered) {
  // One failing launch and the traces it may leave. The two flags mark how far it got: a bad
  // argument stops it before the preparation, a failed preparation costs the old record, and a
  // failed process start costs the old log as well.
  struct Row {
    std::string id;
    FakeGame setup;
    Json extra;
    std::string error;
    bool prepared;       // the preparation was reached (and the old record dropped)
    bool log_restarted;  // the old launcher log was replaced
  };
  // Error number 2 is ENOENT, a missing file. The text is asked from the platform so that the
  // expected message matches the one the launch builds.
  const std::string enoent = platform::os_error_text(2);
  // The strings with a NUL give their length, because a plain literal would be cut at the NUL.
  // "echo a" has 6 characters, the NUL 1 and "; exit 3" 8, which makes 15; the second has 9 + 1 +
  // 8 = 18.
  const std::vector<Row> rows = {
      {"a..b", {}, {}, "invalid name: a..b", false, false},
      {"fail0001", {.fail = "Minecraft 9.9 was not found"}, {}, "Minecraft 9.9 was not found", true, false},
      {"fail0002",
       {.game = {"exit", "0"}, .java = "/nonexistent/java"},
       {},
       "Could not start Java: " + enoent,
       true,
       true},
      {"fail0003", {.game = {"exit", "0"}, .make_logs = false}, {}, not_a_folder_text("logs"), true, false},
      {"fail0004",
       {.game = {"exit", "0"}},
       {{"ramMb", -1}},
       "invalid args `params` for command `launch_game`: invalid value: integer `-1`, expected u32",
       false,
       false},
      // A server address that would read as a switch among the game's arguments.
      {"fail0005", {.game = {"exit", "0"}}, {{"join", "--demo"}}, "Invalid server address", false, false},
      {"fail0006", {.game = {"exit", "0"}}, {{"join", "-x"}}, "Invalid server address", false, false},
      {"fail0007", {.game = {"exit", "0"}}, {{"join", "a b"}}, "Invalid server address", false, false},
      // A port outside 1-65535, or no letter or digit in the host.
      {"fail0008", {.game = {"exit", "0"}}, {{"join", "ok2.invalid:99999"}}, "Invalid server address", false, false},
      {"fail0009", {.game = {"exit", "0"}}, {{"join", "x.invalid:0"}}, "Invalid server address", false, false},
      {"fail0010", {.game = {"exit", "0"}}, {{"join", "..."}}, "Invalid server address", false, false},
      // The system shell would end a command line at a NUL and run what comes before it.
      {"fail0011",
       {.game = {"exit", "0"}},
       {{"preCmd", std::string("echo a\0; exit 3", 15)}},
       "invalid args `params` for command `launch_game`: invalid value: a NUL character in `preCmd`, expected a "
       "command line without one",
       false,
       false},
      {"fail0012",
       {.game = {"exit", "0"}},
       {{"postCmd", std::string("touch ran\0; exit 3", 18)}},
       "invalid args `params` for command `launch_game`: invalid value: a NUL character in `postCmd`, expected a "
       "command line without one",
       false,
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    setup(row.id, row.setup);
    store_exit_record(row.id, GameExitRecord{1, 1});
    // Skipped for the invalid name, which never gets a folder, and for the row whose "logs" must
    // be a file: an existing folder there would keep prepare() from writing it.
    if (row.id != "a..b" && row.setup.make_logs) write_text(game_log_path(game_dir(row.id)), "old log");
    const int before = prepared_.load();

    const Reply r = launch(row.id, row.extra);
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.error, row.error);
    // Compared with the count taken just before, since the counter goes on growing over the rows.
    EXPECT_EQ(prepared_.load() != before, row.prepared);
    EXPECT_FALSE(app.running->contains(row.id));
    const Json record = call("take_exit", {{"instanceId", row.id}}).value;
    // The record is gone exactly when the preparation was reached. The argument checks must
    // therefore come first and the dropping of the record after them.
    EXPECT_EQ(record.is_null(), row.prepared);
    if (row.id != "a..b" && row.setup.make_logs) {
      const std::string log = log_of(row.id);
      // Only the row with the missing Java replaces the log: its header is written before the
      // process start is tried, so it stays as the trace of the failed start.
      EXPECT_EQ(log == "old log", !row.log_restarted) << log;
      if (row.log_restarted) {
        EXPECT_EQ(log.rfind("[Quillmora] java ", 0), 0u) << log;
      }
    }
  }
  EXPECT_EQ(call("running_instances").value, Json::array());
  EXPECT_TRUE(events("game-exit").empty());
}

TEST_F(LaunchGame, PreLaunchCommand) {
  // Set in this process, so the third row passes only if the command inherits the launcher's
  // environment.
  test::ScopedEnv probe("QM_LAUNCH_PROBE", "inherited");
  struct Row {
    std::string pre;
    std::string error;  // "" when the launch goes on
  };
  // Blanks around the command are cut, including the wide and no-break spaces of the fifth row,
  // which leaves "exit 4". The last row kills its own shell with signal 9, reported as 128 + 9 =
  // 137.
  const std::vector<Row> rows = {
      {" \t  ", ""},
      {"  echo pre-out; echo ran > pre-ran.txt  ", ""},
      {"[ \"$QM_LAUNCH_PROBE\" = inherited ]", ""},
      {"  exit 3 ", "The pre-launch command failed (exit code 3)"},
      {"\u3000\u00a0exit 4\u2003\n", "The pre-launch command failed (exit code 4)"},
      {"kill -9 $$", "The pre-launch command failed (exit code 137)"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pre);
    const std::string id = "pre0000" + std::to_string(++n);
    setup(id, {.game = {"exit", "0"}});
    // Put there before the launch to show when the log is replaced: only after the pre-launch
    // command has succeeded.
    write_text(game_log_path(game_dir(id)), "old log");
    const Reply r = launch(id, {{"preCmd", row.pre}});
    EXPECT_EQ(test::error_of(r), row.error);
    if (r.ok) {
      ASSERT_TRUE(wait_exit(id));
      EXPECT_EQ(log_of(id).find("pre-out"), std::string::npos) << "the command's output is not the game's";
      EXPECT_EQ(log_of(id).rfind("[Quillmora] ", 0), 0u);
    } else {
      EXPECT_FALSE(app.running->contains(id));
      EXPECT_EQ(log_of(id), "old log") << "a refused launch keeps the last game's log";
    }
  }
  // The second row has the id "pre00002". Its file has a relative name, so where it lands shows
  // the command's working folder.
  EXPECT_EQ(read_text(game_dir("pre00002") / "pre-ran.txt"), "ran\n") << "run in the instance folder";
}

// A pre-launch command that would run for ten minutes, with a child of its own, while the start
// is stopped: by its cancel, then by the program's end. The stop ends the command with its child at
// once, and the start with it; no game starts. A child in a session of its own (out of the command's
// process group) is in its tree all the same, and so is what that child started. What a command that
// ended on its own left running goes on (the player may start a program to run beside the game),
// whatever stops come later.
TEST_F(LaunchGame, AStopEndsThePreLaunchCommandWithItsTreeAndNothingElse) {
  const std::string kept_id = "prekeep1";
  setup(kept_id, {.game = {"exit", "0"}});
  const Reply started =
      launch(kept_id, {{"preCmd", "setsid sleep 600 >/dev/null 2>&1 & echo $! >child.tmp && mv child.tmp child.pid"}});
  ASSERT_TRUE(started.ok) << started.error;
  const auto kept = test::wait_for_number(game_dir(kept_id) / "child.pid", kLong);
  ASSERT_TRUE(kept);
  // The kept process outlives every stop in this test by design, so it has to be ended here, also
  // after a failed check.
  struct Ended {
    long pid;
    ~Ended() { ::kill(static_cast<pid_t>(pid), SIGKILL); }
  } kept_ended{*kept};
  // The shell may note the id before setsid has made the new session. A process leads its own
  // session when the session id equals its process id, so the test waits for that.
  ASSERT_TRUE(wait_for([&] { return test::session_of(*kept) == *kept; }, kLong)) << "a session of its own";
  ASSERT_TRUE(wait_exit(kept_id));

  // The command notes its own id and its child's (and the child's own child, when there is one).
  const std::string notes = "echo $$ >pre.tmp && mv pre.tmp pre.pid; ";
  // The closing "wait" keeps the shell alive as the parent of its child. Without it the command
  // would end at once and the launch would go on to start the game.
  const std::string plain = notes + "sleep 600 & echo $! >child.tmp && mv child.tmp child.pid; wait";
  const std::string own_session = notes + "setsid sleep 600 & echo $! >child.tmp && mv child.tmp child.pid; wait";
  const std::string own_session_with_child =
      notes +
      "setsid sh -c 'sleep 600 & echo $! >grand.tmp && mv grand.tmp grand.pid; wait' & "
      "echo $! >child.tmp && mv child.tmp child.pid; wait";
  struct Row {
    std::string id;
    std::string pre;
    std::function<void(const std::string& id)> stop;
  };
  const auto cancel = [&](const std::string& id) {
    EXPECT_EQ(call("cancel_launch", {{"instanceId", id}}).value, true);
  };
  const Row rows[] = {
      {"prestop1", plain, cancel},
      {"prestop3", own_session, cancel},
      {"prestop4", own_session_with_child, cancel},
      // Last: from the program's end on, every start is stopped.
      {"prestop2", own_session, [&](const std::string&) { app.running->end_launches(); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.id);
    setup(row.id, {.game = {"exit", "0"}});
    const std::filesystem::path dir = game_dir(row.id);
    const bool grandchild = row.pre == own_session_with_child;
    std::optional<Reply> r;
    test::JoinedThread launcher(
        [&] {
          r = call("launch_game", params(row.id, {{"preCmd", row.pre}}));
        },
        [&] {
          // A stop that failed: what the command started is ended here, so the test ends.
          for (const char* name : {"grand.pid", "child.pid", "pre.pid"}) {
            // Only one row writes grand.pid. For the others the wait for it would use up the full
            // limit before the remaining processes are ended.
            if (!grandchild && std::string_view(name) == "grand.pid") continue;
            if (const auto pid = test::wait_for_number(dir / name, kLong)) ::kill(static_cast<pid_t>(*pid), SIGKILL);
          }
        });
    const auto sh = test::wait_for_number(dir / "pre.pid", kLong);
    const auto child = test::wait_for_number(dir / "child.pid", kLong);
    ASSERT_TRUE(sh && child) << "the command runs";
    // Collected before the stop, while the ids are known to belong to living processes of this
    // command.
    std::vector<long> tree = {*sh, *child};
    if (grandchild) {
      const auto grand = test::wait_for_number(dir / "grand.pid", kLong);
      ASSERT_TRUE(grand) << "the child's child runs";
      tree.push_back(*grand);
    }
    // A stop that came before setsid took effect would only repeat the plain case, with the child
    // still in the command's session.
    if (row.pre != plain) {
      ASSERT_TRUE(wait_for([&] { return test::session_of(*child) == *child; }, kLong)) << "a session of its own";
    }
    row.stop(row.id);
    EXPECT_TRUE(wait_for([&] { return std::none_of(tree.begin(), tree.end(), test::process_alive); }, kLong))
        << "the command and what it started end";
    // Checked before the join: if the start hangs, this fails and the thread's cleanup kills the
    // command, whereas a bare join would block the test.
    ASSERT_TRUE(wait_for([&] { return r.has_value(); }, kLong)) << "the start ends with them";
    launcher.join();
    EXPECT_EQ(test::error_of(*r), "The start was cancelled");
    EXPECT_FALSE(app.running->contains(row.id));
    EXPECT_FALSE(std::filesystem::exists(game_log_path(dir))) << "Java never started";
  }
  // Checked last, after three cancels and the program's end, so none of those stops may have
  // reached it.
  EXPECT_TRUE(test::process_alive(*kept)) << "what the finished command started goes on";
}

// Points this process's standard output and error at a file while it lives: what the launcher
// itself would print.
class LauncherOutput {
 public:
  explicit LauncherOutput(const std::filesystem::path& file) {
    // Text still buffered belongs to the old output. Without the flush it would be written into
    // the file later.
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = ::dup(1);
    saved_err_ = ::dup(2);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~LauncherOutput() {
    // Flushed before the descriptors are put back, so that what was printed during the capture
    // ends up in the file and not on the real output.
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(saved_out_, 1);
    ::dup2(saved_err_, 2);
    ::close(saved_out_);
    ::close(saved_err_);
  }
  // A copy would restore and close the same saved descriptors a second time.
  LauncherOutput(const LauncherOutput&) = delete;
  LauncherOutput& operator=(const LauncherOutput&) = delete;

 private:
  int saved_out_;
  int saved_err_;
};

TEST_F(LaunchGame, TheInstanceCommandsPrintNothingIntoTheLaunchersOutputOrTheLog) {
  const std::string id = "quiet001";
  setup(id, {.game = {"exit", "0"}});
  const std::filesystem::path output = file("launcher-output.txt");
  Reply r;
  std::optional<Json> exit;
  {
    // No check is made inside this block, because a failure message of the test would itself be
    // redirected into the file.
    const LauncherOutput captured(output);
    r = launch(id, {{"preCmd", "echo pre-out; echo pre-err >&2"},
                    {"postCmd", "echo post-out; echo post-err >&2; touch post-done"}});
    // The event follows the post-exit command, so waiting for it here keeps that command's output
    // within the capture.
    if (r.ok) exit = wait_exit(id);
  }
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(exit);
  // Proves that the post-exit command ran; without it, the missing output below would say nothing.
  EXPECT_TRUE(std::filesystem::exists(game_dir(id) / "post-done"));
  for (const std::string& text : {read_text(output), log_of(id)}) {
    for (const char* line : {"pre-out", "pre-err", "post-out", "post-err"}) {
      EXPECT_EQ(text.find(line), std::string::npos) << line << " in:\n" << text;
    }
  }
}

TEST_F(LaunchGame, PostExitCommandRunsAfterTheRecordIsStored) {
  const std::string id = "post0001";
  setup(id, {.game = {"exit", "3"}});
  // The command signals its start with one file and then loops until another appears. This holds
  // the time between the game's end and the event open for as long as the checks need.
  const std::string post =
      "touch post-started; while [ ! -f post-release ]; do sleep 0.02; done; echo done > post-ran.txt";
  ASSERT_TRUE(launch(id, {{"postCmd", post}}).ok);
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(game_dir(id) / "post-started"); }, kLong));

  // The game has ended while its post-exit command runs: not listed, its record already there.
  EXPECT_EQ(call("running_instances").value, Json::array());
  EXPECT_TRUE(exits().empty()) << "the event follows the post-exit command";
  // The record is taken while the command still runs, so it is stored before the command starts
  // and not together with the event.
  const Json record = call("take_exit", {{"instanceId", id}}).value;
  ASSERT_TRUE(record.is_object());
  EXPECT_EQ(record.at("code"), 3);

  write_text(game_dir(id) / "post-release", "");
  const auto exit = wait_exit(id);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->at("code"), 3);
  EXPECT_EQ(exit->at("seconds"), record.at("seconds")) << "seconds end with the game, not the post-exit command";
  EXPECT_EQ(read_text(game_dir(id) / "post-ran.txt"), "done\n");

  // A post-exit command of blanks runs nothing; the end is reported all the same.
  setup("post0002", {.game = {"exit", "0"}});
  ASSERT_TRUE(launch("post0002", {{"postCmd", "  \t "}}).ok);
  EXPECT_TRUE(wait_exit("post0002"));
}

TEST_F(LaunchGame, TheAccessTokenNeverReachesTheLog) {
  // Even a command text that still holds the token is written masked.
  const std::string id = "token001";
  setup(id, {.game = {"exit", "0"}, .leak_token = true});
  ASSERT_TRUE(launch(id).ok);
  ASSERT_TRUE(wait_exit(id));
  const std::string log = log_of(id);
  EXPECT_EQ(log.find("tok-secret-123"), std::string::npos) << log;
  // The masked form must stand at the end of the header, which shows that the token was replaced
  // and not merely that the text was left out.
  EXPECT_NE(log.find("--accessToken ***\n\n"), std::string::npos) << log;
}

TEST_F(LaunchGame, ALogsFolderThePlayerLinkedTakesTheLauncherLog) {
  // The logs folder moved to another disk: the launcher log is written there, the game's output
  // with it.
  const std::string id = "logslink";
  const std::filesystem::path outside = file("other-disk-logs");
  // A neighbouring file in the linked folder: the launch may replace launcher.log there but must
  // not empty the folder or touch anything else.
  write_text(outside / "latest.log", "the game's own");
  std::filesystem::create_directories(game_dir(id));
  // Made before the launch, since prepare() creates a logs folder only where no link stands.
  std::filesystem::create_directory_symlink(outside, game_dir(id) / "logs");
  setup(id, {.game = {"exit", "0"}});
  Reply r = launch(id);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(wait_exit(id));
  const std::string log = read_text(outside / "launcher.log");
  EXPECT_EQ(log.rfind("[Quillmora] java ", 0), 0u) << log;
  EXPECT_NE(log.find("\nstdin -1\nout line\nerr line\nlast line\n"), std::string::npos) << log;
  EXPECT_EQ(read_text(outside / "latest.log"), "the game's own");
  EXPECT_TRUE(std::filesystem::is_symlink(game_dir(id) / "logs"));
  EXPECT_TRUE(events("launch-notice").empty());

  // One that leads nowhere (the disk unplugged): the game starts all the same, without the
  // launcher log, and the pages are told why; nothing is made where the link leads.
  const std::string gone = "logsgone";
  std::filesystem::create_directories(game_dir(gone));
  // The target's parent does not exist either, so a launch that created missing folders through
  // the link would be found out by the check on "unplugged".
  std::filesystem::create_directory_symlink(file("unplugged") / "logs", game_dir(gone) / "logs");
  setup(gone, {.game = {"exit", "0"}});
  r = launch(gone);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_TRUE(wait_exit(gone));
  EXPECT_FALSE(std::filesystem::exists(file("unplugged")));
  EXPECT_TRUE(std::filesystem::is_symlink(game_dir(gone) / "logs"));
  // The complete list is compared: one notice for this instance, and none from the working link
  // before it.
  const std::vector<Json> notices = {
      Json{{"instanceId", gone}, {"text", launcher_log_skipped_text(unreachable_folder_text("logs"))}}};
  EXPECT_EQ(events("launch-notice"), notices);
  // A skipped log is no failed start, so the progress still ends with the usual "started" report.
  EXPECT_EQ(events("launch-progress").back(),
            (Json{{"stage", "started"}, {"done", 1}, {"total", 1}, {"text", "Running"}}));
}

}  // namespace
}  // namespace qm
