#include "desktop/discord.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "core/error.hpp"
#include "core/utf8_text.hpp"
#include "platform/desktop_shell.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

constexpr std::uint32_t kMaxFrame = 1'000'000;
constexpr std::string_view kNotRunning = "Discord is not running (open the Discord app and try again)";
constexpr std::string_view kLost = "Lost the connection to Discord. Is the Discord app still open?";
// The request was sent whole, so Discord may well show it; only its answer is missing.
constexpr std::string_view kNoAnswer = "Discord got the activity but did not answer in time (it may show anyway)";
// A call that never got to ask Discord: the one before it is still waiting for an answer.
constexpr std::string_view kBusy = "Another call to Discord is still waiting for its answer. Try again in a moment";

struct Connection {
  std::unique_ptr<platform::IpcPipe> pipe;
  std::string client_id;  // the application its handshake named
  // The longest any answer on this connection took (the handshake's included): a request is never
  // given less time than this Discord is known to need.
  std::chrono::steady_clock::duration slowest_answer{};
};

std::timed_mutex& connection_lock() {
  static auto* m = new std::timed_mutex();
  return *m;
}
Connection& connection() {
  static auto* c = new Connection();
  return *c;
}
std::atomic<std::uint64_t>& nonce_counter() {
  static std::atomic<std::uint64_t> n{0};
  return n;
}
// A call has this long from when it is made to get its turn, connect and send its request; the
// reply may take up to this long again (see set_discord_timeout): twice this in all.
std::atomic<long long>& timeout_ms() {
  static std::atomic<long long> t{5000};
  return t;
}

bool send_frame(platform::IpcPipe& pipe, std::uint32_t opcode, std::string_view payload) {
  return pipe.write_all(write_discord_frame(opcode, payload));
}

std::optional<std::string> read_frame(platform::IpcPipe& pipe) {
  unsigned char header[8];
  if (!pipe.read_exact(reinterpret_cast<char*>(header), sizeof header)) return std::nullopt;
  const std::uint32_t length =
      header[4] | (header[5] << 8) | (header[6] << 16) | (static_cast<std::uint32_t>(header[7]) << 24);
  if (length > kMaxFrame) return std::nullopt;  // too large
  std::string payload(length, '\0');
  if (length > 0 && !pipe.read_exact(payload.data(), length)) return std::nullopt;
  return utf8_lossy(payload);
}

// Opens every pipe that can be opened first (one that does not exist fails at once), then tries
// their handshakes in order, lowest number first. Each handshake gets an even share of the time
// left among the opened pipes not yet tried: a lone pipe has the rest of the call's deadline, and
// one that accepts but never answers still leaves the working ones after it their share. Every
// pipe not kept is closed. `tried` tells whether any pipe was tried before the deadline.
std::unique_ptr<platform::IpcPipe> connect(std::string_view client_id, std::chrono::steady_clock::time_point deadline,
                                           bool& tried, std::chrono::steady_clock::duration& answer_time) {
  using namespace std::chrono;
  const Json handshake = {{"v", 1}, {"client_id", std::string(client_id)}};
  const std::string payload = handshake.dump();
  tried = false;
  std::vector<std::unique_ptr<platform::IpcPipe>> opened;
  for (int n = 0; n < 10; ++n) {
    const auto now = steady_clock::now();
    if (now >= deadline) break;
    tried = true;
    // Opening is normally immediate; a pipe slow to open takes no more than an even share.
    const auto share = duration_cast<milliseconds>((deadline - now) / (10 - n));
    if (auto pipe = platform::open_discord_pipe(n, std::max(milliseconds(1), share))) opened.push_back(std::move(pipe));
  }
  for (std::size_t i = 0; i < opened.size(); ++i) {
    const auto now = steady_clock::now();
    if (now >= deadline) break;
    const auto waiting = static_cast<long long>(opened.size() - i);
    auto& pipe = opened[i];
    pipe->set_deadline(now + (deadline - now) / waiting);
    if (send_frame(*pipe, 0, payload) && read_frame(*pipe)) {
      answer_time = steady_clock::now() - now;
      return std::move(pipe);
    }
    pipe.reset();
  }
  return nullptr;
}

}  // namespace

std::string truncate_presence_text(std::string_view text) {
  std::size_t i = 0;
  for (int n = 0; n < 120 && i < text.size(); ++n) i += utf8_code_point_at(text, i).second;
  return utf8_lossy(text.substr(0, i));
}

Json build_presence_activity(const PresenceText& p) {
  Json a = Json::object();
  a["details"] = truncate_presence_text(p.details);
  a["type"] = 0;
  if (!p.state.empty()) a["state"] = truncate_presence_text(p.state);
  if (p.start != 0) a["timestamps"] = {{"start", p.start}};
  if (!p.large_image.empty()) {
    a["assets"] = {{"large_image", truncate_presence_text(p.large_image)},
                   {"large_text", truncate_presence_text(p.large_text)}};
  }
  return a;
}

void check_discord_client_id(std::string_view id) {
  const bool digits = std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (id.size() < 15 || id.size() > 21 || !digits)
    throw Error("The Discord Application ID is a number with about 18 digits");
}

std::string write_discord_frame(std::uint32_t opcode, std::string_view payload) {
  std::string out;
  const auto put = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  put(opcode);
  put(static_cast<std::uint32_t>(payload.size()));
  out += payload;
  return out;
}

std::string discord_send_activity(std::string_view client_id, const Json& activity) {
  // The deadline counts from the call: a call queued behind an exchange that hangs fails at its own.
  const std::chrono::milliseconds timeout(timeout_ms().load());
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::unique_lock lock(connection_lock(), std::defer_lock);
  // Waiting too long behind another call says nothing about Discord itself.
  if (!lock.try_lock_until(deadline)) throw Error(std::string(kBusy));
  // Nor does getting the lock with no time left: the kept connection stays as it is.
  if (std::chrono::steady_clock::now() >= deadline) throw Error(std::string(kBusy));
  Connection& c = connection();
  // A connection speaks for the application its handshake named: another id connects afresh.
  if (c.pipe && c.client_id != client_id) c.pipe.reset();
  if (!c.pipe) {
    bool tried = false;
    std::chrono::steady_clock::duration handshake{};
    c.pipe = connect(client_id, deadline, tried, handshake);
    if (!c.pipe) throw Error(std::string(tried ? kNotRunning : kBusy));
    c.client_id = std::string(client_id);
    c.slowest_answer = handshake;
  }
  // The request keeps the time this Discord's answers take, twice over (at least a fifth of the
  // timeout, at most all of it), even past the call's deadline: a slow handshake, or a turn at the
  // lock that came late, never makes a working Discord look lost.
  const auto sent_at = std::chrono::steady_clock::now();
  const auto keep = std::clamp<std::chrono::steady_clock::duration>(2 * c.slowest_answer, timeout / 5, timeout);
  const auto request_deadline = std::max(deadline, sent_at + keep);
  c.pipe->set_deadline(request_deadline);
  const Json request = {{"cmd", "SET_ACTIVITY"},
                        {"args", {{"pid", platform::current_process_id()}, {"activity", activity}}},
                        {"nonce", std::to_string(nonce_counter().fetch_add(1))}};
  if (!send_frame(*c.pipe, 1, request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))) {
    c.pipe.reset();
    throw Error(std::string(kLost));
  }
  const std::optional<std::string> reply = read_frame(*c.pipe);
  if (!reply) {
    // Either way the stream is out of step: the next call connects afresh.
    const bool timed_out = c.pipe->timed_out();
    c.pipe.reset();
    throw Error(std::string(timed_out ? kNoAnswer : kLost));
  }
  c.slowest_answer = std::max(c.slowest_answer, std::chrono::steady_clock::now() - sent_at);
  Json answer;
  try {
    answer = parse_json(*reply);
  } catch (const Error&) {
    answer = nullptr;
  }
  if (answer.is_object() && answer.contains("evt") && answer["evt"] == "ERROR") {
    std::string why = "unknown reason";
    if (answer.contains("data") && answer["data"].is_object() && answer["data"].contains("message") &&
        answer["data"]["message"].is_string()) {
      why = answer["data"]["message"].get<std::string>();
    }
    throw Error("Discord refused the activity: " + why);
  }
  std::string name = "(unknown)";
  if (answer.is_object() && answer.contains("data") && answer["data"].is_object() && answer["data"].contains("name") &&
      answer["data"]["name"].is_string()) {
    name = answer["data"]["name"].get<std::string>();
  }
  return "Discord accepted it for the application \"" + name + "\"";
}

void set_discord_timeout(std::chrono::milliseconds timeout) { timeout_ms() = timeout.count(); }

void reset_discord_connection() {
  std::lock_guard lock(connection_lock());
  connection().pipe.reset();
}

}  // namespace qm
