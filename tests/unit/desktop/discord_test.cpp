// Discord presence against a fake Discord client on a Unix socket in the runtime folder: the
// handshake, the frames, the nonce, a client that never answers or trickles its answer, a change of
// application id, several pipes sharing the time to connect.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "desktop/discord.hpp"
#include "desktop_fixture.hpp"
#include "platform/platform.hpp"
#include "support/joined_thread.hpp"

namespace qm {
namespace {

using test::ScopedEnv;

constexpr const char* kId = "123456789012345678";
constexpr const char* kOtherId = "876543210987654321";
constexpr std::chrono::milliseconds kShort{300};
constexpr const char* kBusy = "Another call to Discord is still waiting for its answer. Try again in a moment";
constexpr const char* kNoAnswer = "Discord got the activity but did not answer in time (it may show anyway)";

struct Frame {
  std::uint32_t opcode;
  Json payload;
};

// A fake Discord client listening on "discord-ipc-N"; it records every frame it receives.
class FakeDiscord {
 public:
  // trickle_*: announces a 1000-byte frame in reply to the handshake or to the request, then sends
  // one byte every 100 ms, which no single read's time-out notices.
  // slow_handshake: answers the handshake after kSlowHandshake. slow_reply: answers a request after
  // 2 s. held: answers a request once release() is called. hang_up: closes the connection when the
  // handshake arrives. slow: answers every frame, handshake and request alike, after set_delay().
  enum class Mode {
    answer,
    silent,
    error_reply,
    trickle_handshake,
    trickle_reply,
    slow_handshake,
    slow_reply,
    held,
    hang_up,
    slow
  };
  static constexpr std::chrono::milliseconds kSlowHandshake{400};
  FakeDiscord(const fs::path& folder, int n, Mode mode) : mode_(mode) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = (folder / ("discord-ipc-" + std::to_string(n))).string();
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeDiscord() { stop(); }
  // Ends the accepting thread first (no connection comes after), then every connection's thread:
  // none of them outlives the fake whose frames it records.
  void stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    released_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    std::vector<std::thread> serving;
    {
      std::lock_guard l(mutex_);
      for (int c : clients_) ::shutdown(c, SHUT_RDWR);
      serving.swap(serving_);
    }
    for (auto& t : serving) t.join();
    ::close(fd_);
  }
  std::vector<Frame> frames() {
    std::lock_guard l(mutex_);
    return frames_;
  }
  // The frames once at least `n` have arrived (or after 5 s): the client may give up on a silent
  // peer before this fake's reader thread has recorded what it sent.
  std::vector<Frame> frames_when(std::size_t n) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (frames().size() < n && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return frames();
  }
  int connections() { return connections_.load(); }
  // Whether, within 5 s, a connection came and every connection made so far was closed again.
  bool all_closed_when() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      {
        std::lock_guard l(mutex_);
        if (connections_ > 0 && clients_.empty()) return true;
      }
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  void set_mode(Mode mode) { mode_ = mode; }
  void set_delay(std::chrono::milliseconds delay) { delay_ = delay; }
  // How many requests (opcode 1) arrived.
  std::size_t requests() {
    std::lock_guard l(mutex_);
    return static_cast<std::size_t>(
        std::count_if(frames_.begin(), frames_.end(), [](const Frame& f) { return f.opcode == 1; }));
  }
  void release() { released_ = true; }

 private:
  static bool read_all(int fd, char* p, std::size_t n) {
    while (n > 0) {
      const ssize_t r = ::read(fd, p, n);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<std::size_t>(r);
    }
    return true;
  }
  void reply(int c, const Json& j) {
    const std::string frame = write_discord_frame(1, j.dump());
    (void)!::send(c, frame.data(), frame.size(), MSG_NOSIGNAL);  // the client may have hung up
  }
  // Ends when the client hangs up (or stop() shuts the connection down).
  static void trickle(int c) {
    const std::string header = write_discord_frame(1, std::string(1000, ' ')).substr(0, 8);
    if (::send(c, header.data(), header.size(), MSG_NOSIGNAL) != 8) return;
    for (int i = 0; i < 1000; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (::send(c, " ", 1, MSG_NOSIGNAL) != 1) return;
    }
  }
  void serve() {
    while (!stopping_) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::lock_guard l(mutex_);
      ++connections_;  // with the list, so that all_closed_when() sees both or neither
      clients_.push_back(c);
      serving_.emplace_back([this, c] {
        for (;;) {
          unsigned char h[8];
          if (!read_all(c, reinterpret_cast<char*>(h), 8)) break;
          const std::uint32_t op = h[0] | (h[1] << 8) | (h[2] << 16) | (h[3] << 24);
          const std::uint32_t len = h[4] | (h[5] << 8) | (h[6] << 16) | (h[7] << 24);
          std::string body(len, '\0');
          if (!read_all(c, body.data(), len)) break;
          {
            std::lock_guard l(mutex_);
            frames_.push_back({op, Json::parse(body)});
          }
          const Mode mode = mode_;
          if (mode == Mode::silent) continue;
          if (mode == Mode::hang_up) break;
          if (op == 0 && mode == Mode::slow_handshake) std::this_thread::sleep_for(kSlowHandshake);
          if (mode == (op == 0 ? Mode::trickle_handshake : Mode::trickle_reply)) {
            trickle(c);
            break;
          }
          if (op != 0 && mode == Mode::slow_reply) std::this_thread::sleep_for(std::chrono::seconds(2));
          if (mode == Mode::slow) std::this_thread::sleep_for(delay_.load());
          if (op != 0 && mode == Mode::held) {
            while (!released_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          if (op == 0)
            reply(c, {{"cmd", "DISPATCH"}, {"evt", "READY"}});
          else if (mode == Mode::error_reply)
            reply(c, {{"evt", "ERROR"}, {"data", {{"message", "bad asset"}}}});
          else
            reply(c, {{"cmd", "SET_ACTIVITY"}, {"data", {{"name", "Quillmora"}}}});
        }
        // Out of the list before it is closed, so that stop() never shuts down a reused number.
        {
          std::lock_guard l(mutex_);
          std::erase(clients_, c);
        }
        ::close(c);
      });
    }
  }
  std::atomic<Mode> mode_;
  std::atomic<std::chrono::milliseconds> delay_{std::chrono::milliseconds(0)};
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> released_{false};
  std::atomic<int> connections_{0};
  std::mutex mutex_;
  std::vector<int> clients_;  // connections still open
  std::vector<std::thread> serving_;
  std::vector<Frame> frames_;
};

class Discord : public test::DesktopTest {
 protected:
  Discord() {
    fs::create_directories(runtime_);
    reset_discord_connection();
    // A healthy exchange never comes near this; the cases about a peer that does not answer in
    // time shorten it (kShort) for the call that must fail.
    set_discord_timeout(std::chrono::seconds(10));
  }
  ~Discord() override { reset_discord_connection(); }
  Reply set(const std::string& id = kId, const std::string& details = "Playing Skyblock",
            std::uint64_t start = 1700000000) {
    return call("discord_set", {{"clientId", id},
                                {"details", details},
                                {"state", "on mc.example.org"},
                                {"start", start},
                                {"largeImage", "logo"},
                                {"largeText", "Quillmora 0.34.48 - Fabric 1.21.4"}});
  }
  fs::path runtime_ = home.root() / "run";
  ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.string()};
};

TEST(Presence, ActivityFieldsAndTruncation) {
  PresenceText p{std::string(130, 'd'), "", 0, "", "ignored"};
  const Json a = build_presence_activity(p);
  EXPECT_EQ(a, (Json{{"details", std::string(120, 'd')}, {"type", 0}}));
  // Characters, not bytes.
  std::string umlauts;
  for (int i = 0; i < 130; ++i) umlauts += "\xC3\xBC";
  EXPECT_EQ(truncate_presence_text(umlauts).size(), 240u);
  const Json full = build_presence_activity({"d", "s", 5, "logo", ""});
  EXPECT_EQ(
      full.dump(),
      R"({"details":"d","type":0,"state":"s","timestamps":{"start":5},"assets":{"large_image":"logo","large_text":""}})");
}

TEST_F(Discord, IdsAreCheckedBeforeAnyPipeIsOpened) {
  FakeDiscord fake(runtime_, 0, FakeDiscord::Mode::answer);
  for (const char* id : {"12345678901234", "12345678901234567a", "1234567890123456789012", ""}) {
    EXPECT_EQ(test::error_of(set(id)), "The Discord Application ID is a number with about 18 digits") << id;
    EXPECT_EQ(test::error_of(call("discord_clear", {{"clientId", id}})),
              "The Discord Application ID is a number with about 18 digits");
  }
  EXPECT_EQ(fake.connections(), 0);
  EXPECT_NE(
      test::error_of(call(
          "discord_set",
          {{"clientId", kId}, {"details", ""}, {"state", ""}, {"start", -1}, {"largeImage", ""}, {"largeText", ""}})),
      "");
}

TEST_F(Discord, HandshakeThenFramesWithACountingNonce) {
  FakeDiscord fake(runtime_, 2, FakeDiscord::Mode::answer);  // only the third pipe listens
  const Reply first = set();
  ASSERT_TRUE(first.ok) << first.error;
  EXPECT_EQ(first.value, "Discord accepted it for the application \"Quillmora\"");
  const Reply cleared = call("discord_clear", {{"clientId", kId}});
  ASSERT_TRUE(cleared.ok) << cleared.error;
  const auto frames = fake.frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].opcode, 0u);
  EXPECT_EQ(frames[0].payload, (Json{{"v", 1}, {"client_id", kId}}));
  EXPECT_EQ(frames[1].opcode, 1u);
  EXPECT_EQ(frames[1].payload["cmd"], "SET_ACTIVITY");
  EXPECT_EQ(frames[1].payload["args"]["pid"], platform::current_process_id());
  EXPECT_EQ(frames[1].payload["args"]["activity"]["details"], "Playing Skyblock");
  EXPECT_EQ(frames[1].payload["args"]["activity"]["timestamps"]["start"], 1700000000);
  EXPECT_TRUE(frames[2].payload["args"]["activity"].is_null());
  const int n1 = std::stoi(frames[1].payload["nonce"].get<std::string>());
  EXPECT_EQ(frames[2].payload["nonce"], std::to_string(n1 + 1));
  EXPECT_EQ(fake.connections(), 1);  // the connection is kept
}

TEST_F(Discord, RefusalsLossAndNoClient) {
  EXPECT_EQ(test::error_of(set()), "Discord is not running (open the Discord app and try again)");
  {
    FakeDiscord refusing(runtime_, 0, FakeDiscord::Mode::error_reply);
    EXPECT_EQ(test::error_of(set()), "Discord refused the activity: bad asset");
    refusing.stop();
    // The client went away: the cached connection is lost once, then the next call connects again.
    EXPECT_EQ(test::error_of(set()), "Lost the connection to Discord. Is the Discord app still open?");
  }
  fs::remove(runtime_ / "discord-ipc-0");
  EXPECT_EQ(test::error_of(set()), "Discord is not running (open the Discord app and try again)");
}

TEST_F(Discord, AClientThatNeverAnswersTimesOut) {
  FakeDiscord silent(runtime_, 0, FakeDiscord::Mode::silent);
  set_discord_timeout(kShort);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(test::error_of(set()), "Discord is not running (open the Discord app and try again)");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(silent.frames_when(1).size(), 1u);  // the handshake, never answered
}

TEST_F(Discord, APeerThatTricklesItsAnswerIsDroppedAtTheDeadline) {
  const struct {
    FakeDiscord::Mode mode;
    const char* command;
    const char* error;
  } cases[] = {
      {FakeDiscord::Mode::trickle_handshake, "discord_set",
       "Discord is not running (open the Discord app and try again)"},
      {FakeDiscord::Mode::trickle_handshake, "discord_clear",
       "Discord is not running (open the Discord app and try again)"},
      // The request reached Discord: only its answer is missing.
      {FakeDiscord::Mode::trickle_reply, "discord_set", kNoAnswer},
      {FakeDiscord::Mode::trickle_reply, "discord_clear", kNoAnswer},
  };
  const Json set_args = {{"clientId", kId},           {"details", "d"},   {"state", ""},
                         {"start", std::uint64_t{0}}, {"largeImage", ""}, {"largeText", ""}};
  const Json clear_args = {{"clientId", kId}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + (c.mode == FakeDiscord::Mode::trickle_reply ? " reply" : " handshake"));
    reset_discord_connection();
    fs::remove(runtime_ / "discord-ipc-0");
    FakeDiscord fake(runtime_, 0, FakeDiscord::Mode::answer);
    const Json& args = std::string_view(c.command) == "discord_set" ? set_args : clear_args;
    // A trickled reply comes on a connection made earlier, under the long deadline.
    if (c.mode == FakeDiscord::Mode::trickle_reply) {
      ASSERT_TRUE(call(c.command, args).ok);
    }
    fake.set_mode(c.mode);
    // One deadline of 300 ms for the whole exchange: the trickle would take 100 s.
    set_discord_timeout(kShort);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(test::error_of(call(c.command, args)), c.error);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    set_discord_timeout(std::chrono::seconds(10));
    // The connection was dropped and the lock released: the next call connects again and works.
    fake.set_mode(FakeDiscord::Mode::answer);
    const Reply next = call(c.command, args);
    EXPECT_TRUE(next.ok) << next.error;
    EXPECT_EQ(fake.connections(), 2);
  }
}

// One pipe that never answers the handshake does not hide a working one after it, with the call's
// usual deadline: each opened pipe gets a share of its own.
TEST_F(Discord, AHungPipeDoesNotHideAWorkingOne) {
  set_discord_timeout(std::chrono::seconds(5));
  FakeDiscord silent(runtime_, 0, FakeDiscord::Mode::silent);
  FakeDiscord working(runtime_, 2, FakeDiscord::Mode::answer);
  const Reply r = set();
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value, "Discord accepted it for the application \"Quillmora\"");
  EXPECT_EQ(working.frames_when(2).size(), 2u);
  EXPECT_EQ(silent.frames_when(1).size(), 1u);  // its handshake, never answered
}

// Connecting: the pipes that could be opened share what is left of the call's deadline, tried
// in order. A lone Discord that answers its handshake late, but within the deadline, is found;
// a hung pipe still leaves a working one after it enough time; the lowest working number wins;
// every pipe not kept is closed.
TEST_F(Discord, ConnectingSharesTheDeadlineAmongTheOpenedPipes) {
  using Mode = FakeDiscord::Mode;
  // The slow handshake comes well after a quarter of it (250 ms) and well before its end.
  const std::chrono::milliseconds timeout{1000};
  const struct {
    const char* what;
    std::vector<std::pair<int, Mode>> pipes;
    int kept;  // the pipe that gets the request
  } cases[] = {
      {"a lone pipe with a slow handshake", {{0, Mode::slow_handshake}}, 0},
      {"a lone pipe with a slow handshake after nine missing ones", {{9, Mode::slow_handshake}}, 9},
      {"a hung pipe before a working one", {{0, Mode::silent}, {1, Mode::answer}}, 1},
      {"two hung pipes before a working one", {{0, Mode::silent}, {1, Mode::silent}, {5, Mode::answer}}, 5},
      {"a pipe that hangs up before a slow one", {{0, Mode::hang_up}, {1, Mode::slow_handshake}}, 1},
      {"two working pipes", {{3, Mode::answer}, {4, Mode::answer}}, 3},
      {"a working pipe before a hung one", {{2, Mode::answer}, {6, Mode::silent}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_discord_connection();
    for (int n = 0; n < 10; ++n) fs::remove(runtime_ / ("discord-ipc-" + std::to_string(n)));
    std::vector<std::pair<int, std::unique_ptr<FakeDiscord>>> fakes;
    for (const auto& [n, mode] : c.pipes) fakes.emplace_back(n, std::make_unique<FakeDiscord>(runtime_, n, mode));
    set_discord_timeout(timeout);
    const Reply r = set();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, "Discord accepted it for the application \"Quillmora\"");
    for (auto& [n, fake] : fakes) {
      if (n == c.kept) {
        const auto frames = fake->frames_when(2);
        ASSERT_EQ(frames.size(), 2u) << n;
        EXPECT_EQ(frames[0].opcode, 0u);
        EXPECT_EQ(frames[1].opcode, 1u);
        EXPECT_EQ(fake->connections(), 1);
      } else {
        // Opened, perhaps sent the handshake, never the request, and closed again.
        EXPECT_TRUE(fake->all_closed_when()) << n;
        for (const auto& f : fake->frames()) EXPECT_EQ(f.opcode, 0u) << n;
      }
    }
    // The kept connection serves the next call.
    set_discord_timeout(std::chrono::seconds(10));
    EXPECT_TRUE(call("discord_clear", {{"clientId", kId}}).ok);
  }
}

// Calls made together against pipes that never answer: each fails by its own deadline, counted
// from when it was made, rather than waiting for the calls before it first.
TEST_F(Discord, EveryCallEndsByItsOwnDeadline) {
  std::vector<std::unique_ptr<FakeDiscord>> silent;
  for (int n = 0; n < 10; ++n) silent.push_back(std::make_unique<FakeDiscord>(runtime_, n, FakeDiscord::Mode::silent));
  const auto timeout = std::chrono::milliseconds(1500);
  set_discord_timeout(timeout);
  std::vector<std::thread> calls;
  std::mutex m;
  std::vector<std::pair<std::string, std::chrono::steady_clock::duration>> results;
  for (int i = 0; i < 3; ++i) {
    calls.emplace_back([&] {
      const auto t0 = std::chrono::steady_clock::now();
      const std::string error = test::error_of(set());
      const auto took = std::chrono::steady_clock::now() - t0;
      std::lock_guard l(m);
      results.emplace_back(error, took);
    });
  }
  for (auto& t : calls) t.join();
  ASSERT_EQ(results.size(), 3u);
  int not_running = 0;
  for (const auto& [error, took] : results) {
    // The call that tried the pipes says Discord is not running; one that spent its time waiting
    // behind it says so instead.
    if (error == "Discord is not running (open the Discord app and try again)")
      ++not_running;
    else
      EXPECT_EQ(error, "Another call to Discord is still waiting for its answer. Try again in a moment");
    // Waiting for the others first would take two and three deadlines.
    EXPECT_LT(took, timeout * 16 / 10) << std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
  }
  EXPECT_GE(not_running, 1);
}

// A Discord that takes longer to answer than one pipe's short try, but within the call's
// deadline, is answered on the kept connection: not taken for closed, not connected again.
TEST_F(Discord, AnAnswerWithinTheDeadlineKeepsTheConnection) {
  set_discord_timeout(std::chrono::seconds(5));
  FakeDiscord fake(runtime_, 0, FakeDiscord::Mode::slow_reply);
  for (int i = 0; i < 2; ++i) {
    const Reply r = set();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value, "Discord accepted it for the application \"Quillmora\"");
  }
  EXPECT_EQ(fake.connections(), 1);
}

// A call that only waited too long behind another one says so, not that Discord is closed; the
// call it waited for goes on and succeeds on its connection.
TEST_F(Discord, ACallThatOnlyWaitedForTheLockSaysSo) {
  FakeDiscord fake(runtime_, 0, FakeDiscord::Mode::answer);
  ASSERT_TRUE(set().ok);
  fake.set_mode(FakeDiscord::Mode::held);
  Reply first;
  test::JoinedThread waiting([&] { first = set(); }, [&] { fake.release(); });
  // Its request arrived: the first call holds the connection's lock while it waits for the answer.
  ASSERT_EQ(fake.frames_when(3).size(), 3u);
  set_discord_timeout(kShort);
  EXPECT_EQ(test::error_of(set()), "Another call to Discord is still waiting for its answer. Try again in a moment");
  fake.release();
  waiting.join();
  EXPECT_TRUE(first.ok) << first.error;
  EXPECT_EQ(fake.connections(), 1);
  EXPECT_EQ(fake.frames().size(), 3u);  // the waiting call sent nothing
}

// Discords that answer slowly but surely: a handshake that takes most of the deadline, a silent
// pipe eating half of it before a slow Discord, calls queued behind a slow exchange. Each case is
// set so that a request held to the call's own deadline gets its answer a second or more too late,
// while the time the request keeps (twice an answer's) leaves a second or more to spare: a busy
// machine that delays the fake or the call by less than that changes nothing. What is asserted
// holds whatever the order the calls get the lock in: no call says the connection was lost, every
// request that reached Discord is reported accepted, a call that gives up gives up only behind the
// lock, and the one connection serves the next call.
TEST_F(Discord, SlowDiscordsAreAnsweredNotLost) {
  using Mode = FakeDiscord::Mode;
  using std::chrono::milliseconds;
  const struct {
    const char* what;
    milliseconds timeout;
    bool silent_first;   // a pipe 0 that never answers its handshake, the slow Discord on pipe 1
    milliseconds delay;  // how long the slow Discord takes for every answer
    int at_once;         // calls made together
  } cases[] = {
      // Handshake at 3 s; the answer at 6 s, past the 5 s deadline; the request keeps 5 s.
      {"a Discord that answers in 3 s", milliseconds(5000), false, milliseconds(3000), 1},
      // Pipe 0 takes half of the 6 s; the handshake at 5 s; the answer at 7 s; the request keeps 4 s.
      {"a silent pipe before a Discord that answers in 2 s", milliseconds(6000), true, milliseconds(2000), 1},
      // The first call ends at 4 s; the second gets the lock then, with 1 s of its 5 s left, and its
      // answer at 6 s; the third waits for the lock until its deadline.
      {"three calls at once against a Discord that answers in 2 s", milliseconds(5000), false, milliseconds(2000), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset_discord_connection();
    for (int n = 0; n < 10; ++n) fs::remove(runtime_ / ("discord-ipc-" + std::to_string(n)));
    std::unique_ptr<FakeDiscord> silent;
    if (c.silent_first) silent = std::make_unique<FakeDiscord>(runtime_, 0, Mode::silent);
    FakeDiscord slow(runtime_, c.silent_first ? 1 : 0, Mode::slow);
    slow.set_delay(c.delay);
    set_discord_timeout(c.timeout);
    std::vector<Reply> replies(static_cast<std::size_t>(c.at_once));
    std::vector<std::thread> calls;
    for (auto& r : replies) calls.emplace_back([&r, this] { r = set(); });
    for (auto& t : calls) t.join();
    std::size_t accepted = 0;
    for (const auto& r : replies) {
      if (r.ok) {
        EXPECT_EQ(r.value, "Discord accepted it for the application \"Quillmora\"");
        ++accepted;
      } else {
        EXPECT_EQ(r.error, kBusy);  // it never got to ask Discord
      }
    }
    EXPECT_GE(accepted, 1u);
    EXPECT_EQ(slow.requests(), accepted);
    // The next call is answered on the same connection, with no handshake of its own.
    const Reply next = set();
    EXPECT_TRUE(next.ok) << next.error;
    EXPECT_EQ(slow.connections(), 1);
    EXPECT_EQ(slow.requests(), accepted + 1);
  }
}

// A request that Discord received but never answered is reported as such, not as a lost
// connection; the connection, out of step now, is made afresh by the next call.
TEST_F(Discord, AnUnansweredRequestIsNotReportedLost) {
  FakeDiscord fake(runtime_, 0, FakeDiscord::Mode::answer);
  ASSERT_TRUE(set().ok);
  fake.set_mode(FakeDiscord::Mode::silent);
  set_discord_timeout(kShort);
  EXPECT_EQ(test::error_of(set()), kNoAnswer);
  EXPECT_EQ(fake.frames_when(3).size(), 3u);  // the handshake and both requests arrived
  fake.set_mode(FakeDiscord::Mode::answer);
  set_discord_timeout(std::chrono::seconds(10));
  const Reply next = set();
  EXPECT_TRUE(next.ok) << next.error;
  EXPECT_EQ(fake.connections(), 2);
}

TEST_F(Discord, ANewApplicationIdConnectsAfresh) {
  FakeDiscord fake(runtime_, 0, FakeDiscord::Mode::answer);
  ASSERT_TRUE(set(kId).ok);
  ASSERT_TRUE(set(kOtherId).ok);
  const auto frames = fake.frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[2].opcode, 0u);
  EXPECT_EQ(frames[2].payload["client_id"], kOtherId);
  EXPECT_EQ(fake.connections(), 2);
}

}  // namespace
}  // namespace qm
