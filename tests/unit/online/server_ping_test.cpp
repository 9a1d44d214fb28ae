// The server status ping against fake game servers and a fake DNS-over-HTTPS resolver: the
// address rules, the bytes on the wire, every failure text, the SRV lookup and its fall-backs,
// and many pings at once.
#include "online/server_ping.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "app/command_table.hpp"
#include "core/app.hpp"
#include "core/dispatch.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "net/endpoints.hpp"
#include "online/ping_commands.hpp"
#include "online/srv_lookup.hpp"
#include "platform/platform.hpp"
#include "support/fake_game_server.hpp"
#include "support/fake_server.hpp"
#include "support/invoke.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_data.hpp"

namespace qm {
namespace {

using namespace std::chrono_literals;
using test::FakeGameServer;

// Turns a ping into its failure text so a table row can compare it with one EXPECT_EQ. A ping that
// succeeds gives "<no error>", which equals none of the expected texts, so a missing failure shows
// up as a mismatch. An exception of another type than Error is not caught here and fails the test.
std::string ping_error(std::string_view addr, const PingLimits& limits = {}) {
  try {
    (void)ping_server(addr, limits);
    return "<no error>";
  } catch (const Error& e) {
    return e.text();
  }
}

// Writes bytes as upper-case hex pairs with a blank between them, the form the wire tables use.
// The loop variable has to be unsigned: 0xDD then splits into the indexes 13 and 13, while a
// negative char would index in front of the digits.
std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Every test points the resolver at a closed port: nothing leaves the machine.
class ServerPing : public test::TempHomeTest {
 protected:
  void SetUp() override { use_resolver("http://127.0.0.1:9"); }
  // The guard goes before the reload. In the other order the endpoints would be read once more
  // with QM_ENDPOINTS still naming this test's file, and the next test would inherit the fake
  // resolver.
  void TearDown() override {
    env.reset();
    reload_endpoints();
  }
  // May be called again within a test, as the redirect test does to swap the resolver. The file
  // and the variable must both be in place before reload_endpoints, which is what makes the new
  // address count.
  void use_resolver(const std::string& url) {
    const auto file = home.root() / "endpoints.json";
    test::write_text(file, Json{{"dohResolver", url}}.dump());
    // emplace destroys an earlier ScopedEnv before it builds the new one, so two guards for the
    // same variable do not overlap.
    env.emplace("QM_ENDPOINTS", file.string());
    reload_endpoints();
  }
  // Optional, so that the variable is set by use_resolver and given up in TearDown ahead of the
  // reload, not at the fixture's own construction and destruction.
  std::optional<test::ScopedEnv> env;
};

TEST(ServerAddressRules, TrimsSplitsThePortAndChecksTheHost) {
  struct Row {
    std::string addr;
    std::string host;  // "" when refused
    std::optional<std::uint16_t> port;
  };
  // Pairs worth comparing: "mc-1.example.net:0" is accepted with port 0, but "[::1]:0" is refused;
  // a port past 65535 is dropped after a name but refused after brackets. A name keeps its letter
  // case, an IPv6 address comes back in lower case. "::1:25565" is refused because 25565 has five
  // digits and an IPv6 group holds at most four. The row with the NUL needs its explicit length 5,
  // or the string would end at "ho" and be a valid host.
  const Row rows[] = {
      {"play.example.com", "play.example.com", std::nullopt},
      {"  \t Play.Example.COM \u3000", "Play.Example.COM", std::nullopt},
      {"1.2.3.4:25570", "1.2.3.4", 25570},
      {"mc-1.example.net:0", "mc-1.example.net", 0},
      {"host:0025565", "host", 25565},
      {"host:65535", "host", 65535},
      // A port past 65535 counts as none: the host alone, then the SRV lookup.
      {"host:65536", "host", std::nullopt},
      {"host:99999", "host", std::nullopt},
      {"localhost", "localhost", std::nullopt},
      // Refused: the colon stays in the host.
      {"host:", "", std::nullopt},
      {"host:25a", "", std::nullopt},
      {"host: 25565", "", std::nullopt},
      {":25565", "", std::nullopt},
      {"", "", std::nullopt},
      {"   ", "", std::nullopt},
      // An IPv6 address: bare without a port, or in brackets with one; the host without brackets.
      {"[::1]:25565", "::1", 25565},
      {" [::1]:25570 ", "::1", 25570},
      {"[::1]", "::1", std::nullopt},
      {"::1", "::1", std::nullopt},
      {"2001:DB8::1", "2001:db8::1", std::nullopt},
      {"[2001:db8::1]:00080", "2001:db8::1", 80},
      {"::ffff:127.0.0.1", "::ffff:127.0.0.1", std::nullopt},
      {"[::1]:0", "", std::nullopt},
      {"[::1]:99999", "", std::nullopt},
      {"[::1]:", "", std::nullopt},
      {"[::1", "", std::nullopt},
      {"[::1]x", "", std::nullopt},
      {"[host.net]:25565", "", std::nullopt},
      {"::1:25565", "", std::nullopt},
      {"::", "", std::nullopt},
      {"1::2::3", "", std::nullopt},
      {"[fe80::1%eth0]:25565", "", std::nullopt},
      {"fe80::1%25eth0", "", std::nullopt},
      {"my_server.net", "", std::nullopt},
      {"a b.net", "", std::nullopt},
      {"h\u00f6st.de", "", std::nullopt},
      {"host/../x", "", std::nullopt},
      {"host:25565:25565", "", std::nullopt},
      {std::string("ho\0st", 5), "", std::nullopt},
      {"host\r\n.net", "", std::nullopt},
  };
  for (const auto& row : rows) {
    if (row.host.empty()) {
      // Refused rows take the way through ping_server, which also shows that the parser's refusal
      // reaches the caller as this text. Accepted rows call the parser alone, so no connection is
      // tried for them.
      EXPECT_EQ(ping_error(row.addr), "Invalid address") << row.addr;
      continue;
    }
    const ServerAddress a = parse_server_address(row.addr);
    EXPECT_EQ(a.host, row.host) << row.addr;
    EXPECT_EQ(a.port, row.port) << row.addr;
    // Accepted names contain no colon, so a colon in the expected host is enough to tell which
    // rows must have the IPv6 flag.
    EXPECT_EQ(a.ipv6, row.host.find(':') != std::string::npos) << row.addr;
  }
}

TEST(ServerPingWire, VarIntsFramesAndTheHandshake) {
  // Seven bits go into each byte, lowest first, and the high bit says that another byte follows.
  // 25565 is 0x63DD: its low seven bits 0x5D become DD, the rest is 199, whose low seven bits 0x47
  // become C7, and 1 is left as 01. The last row fills five bytes; only four bits remain for the
  // fifth, hence 0F.
  const std::pair<std::uint32_t, std::string> varints[] = {
      {0, "00"},
      {1, "01"},
      {127, "7F"},
      {128, "80 01"},
      {255, "FF 01"},
      {767, "FF 05"},
      {25565, "DD C7 01"},
      {2097151, "FF FF 7F"},
      {2147483647, "FF FF FF FF 07"},
      {0xFFFFFFFF, "FF FF FF FF 0F"},
  };
  for (const auto& [value, bytes] : varints) {
    std::string out;
    write_varint(out, value);
    EXPECT_EQ(hex(out), bytes) << value;
  }
  // An empty payload still has a length of 1, because the length counts the packet id 00 behind
  // it.
  EXPECT_EQ(hex(frame_ping_packet({})), "01 00");
  // The length 0A counts ten bytes: id 00, protocol 767 as FF 05, text length 03, the three
  // letters, the port and the next state 01. The port is two plain bytes, high byte first (63 DD),
  // not a VarInt.
  EXPECT_EQ(hex(frame_ping_packet(handshake_payload("a.b", 25565))), "0A 00 FF 05 03 61 2E 62 63 DD 01");
}

TEST_F(ServerPing, ReadsTheStatusAndSendsTheTypedHostAndPort) {
  const std::string status =
      R"({"version":{"name":"1.21.4","protocol":769},"players":{"max":20,"online":3},"description":"Hi"})";
  FakeGameServer srv({.reply = FakeGameServer::status_reply(status)});
  ASSERT_TRUE(srv.ok());
  // The blanks in front and the line break behind are trimmed before the address is split;
  // otherwise the port would be refused.
  const PingReply r = ping_server("  " + srv.address() + "\n");
  EXPECT_EQ(r.json, status);
  EXPECT_LT(r.latency_ms, 5000u);
  // ASSERT, since the next line indexes the first handshake and must not run on an empty list.
  ASSERT_EQ(srv.handshakes().size(), 1u);
  const auto hs = srv.handshakes()[0];
  // The client states its own protocol number, 767, whatever the server reports; the status above
  // says 769.
  EXPECT_EQ(hs.protocol, 767u);
  EXPECT_EQ(hs.host, "127.0.0.1");
  EXPECT_EQ(hs.port, srv.port());
  EXPECT_EQ(hs.next_state, 1u);
  EXPECT_TRUE(hs.status_request);

  // A name through the system resolver; letter case as typed in the handshake.
  (void)ping_server("LocalHost:" + std::to_string(srv.port()));
  EXPECT_EQ(srv.handshakes().back().host, "LocalHost");

  // Bytes that are no UTF-8 arrive replaced, the rest untouched.
  srv.set_script({.reply = FakeGameServer::status_reply("{\"description\":\"a\xff\xc3\"}")});
  // Both stray bytes become U+FFFD (EF BF BD) one by one. 0xC3 would start a two-byte character,
  // but the quote after it is no continuation byte and must survive, or the JSON text would lose
  // its end.
  EXPECT_EQ(ping_server(srv.address()).json, "{\"description\":\"a\xef\xbf\xbd\xef\xbf\xbd\"}");

  // Exactly 2,000,000 bytes are read; a server that waits for the client to leave is fine.
  const std::string big = "\"" + std::string(kMaxStatusBytes - 2, 'x') + "\"";
  // The two quotes and kMaxStatusBytes - 2 letters add up to exactly the limit, the largest text
  // accepted. With close_after off, the client has to stop by the announced length; waiting for
  // the server to close would run into the deadline.
  srv.set_script({.reply = FakeGameServer::status_reply(big), .close_after = false});
  EXPECT_EQ(ping_server(srv.address()).json.size(), kMaxStatusBytes);
}

TEST_F(ServerPing, EveryBadAnswerHasItsText) {
  // Asked from the platform at run time, because the wording of a system error differs between
  // systems.
  const std::string timed_out = platform::os_error_text(std::make_error_code(std::errc::timed_out));
  const std::string status = FakeGameServer::status_reply(R"({"description":"x"})");
  // Serves as the packet length in the handmade replies. It does not match what follows in several
  // rows, so their error comes from the packet id or the text length that is read next.
  const std::string v = FakeGameServer::varint(5);
  struct Row {
    const char* what;
    FakeGameServer::Script script;
    std::string error;
  };
  // The wording depends on how far the reply got: a failure before the text begins is wrapped in
  // "Server closed the connection (...)", one inside the text is reported bare. The slow row sends
  // at least 60 bytes 40 ms apart, 2.4 s against a deadline of 600 ms, and is already inside the
  // text by then. In the HTTP row 'H' (72) is taken as the packet length and 'T' (84) as the
  // packet id, which is not 0. FF FF FF FF 0F is -1 as a signed number and counts as too large.
  const Row rows[] = {
      {"never answers", {.hold = true}, "Server closed the connection (" + timed_out + ")"},
      // Each byte comes quickly, the whole reply never in time: the one deadline ends it.
      {"one byte at a time",
       {.reply = FakeGameServer::status_reply(std::string(60, 'x')), .byte_gap = 40ms},
       timed_out},
      {"closes after the request", {}, "Server closed the connection (the connection ended early)"},
      {"closes inside a VarInt", {.reply = "\x85"}, "Server closed the connection (the connection ended early)"},
      {"closes inside the text", {.reply = status.substr(0, status.size() - 4)}, "the connection ended early"},
      {"VarInt of five bytes with the high bit set", {.reply = "\xFF\xFF\xFF\xFF\xFF\x01"}, "Bad response from server"},
      {"text length of six bytes",
       {.reply = v + std::string("\x00\xFF\xFF\xFF\xFF\xFF\x01", 7)},
       "Bad response from server"},
      {"packet id 1", {.reply = v + "\x01\x02{}"}, "Unexpected response from server"},
      {"text length 2,000,001",
       {.reply = v + std::string(1, '\0') + FakeGameServer::varint(kMaxStatusBytes + 1)},
       "Response too large"},
      {"negative text length", {.reply = v + std::string("\x00\xFF\xFF\xFF\xFF\x0F", 6)}, "Response too large"},
      {"an HTTP answer",
       {.reply = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"},
       "Unexpected response from server"},
  };
  // Short enough that the two rows which run into the deadline do not hold up the test, yet long
  // enough for a local exchange.
  const PingLimits quick{.exchange = 600ms};
  FakeGameServer srv({});
  ASSERT_TRUE(srv.ok());
  for (const auto& row : rows) {
    srv.set_script(row.script);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ping_error(srv.address(), quick), row.error) << row.what;
    // Allows for a slow machine beyond the 600 ms, but fails if the deadline were restarted by
    // each byte that arrives.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s) << row.what;
  }
  // Ends the hold that the first row's script asked for.
  srv.release();

  // Nobody listening, and a name nobody knows.
  std::uint16_t closed = 0;
  {
    FakeGameServer gone({});
    // The system picked this port for a server that is gone at the end of the block, which leaves
    // a number with nobody listening behind it.
    closed = gone.port();
  }
  EXPECT_EQ(ping_error("127.0.0.1:" + std::to_string(closed)), "Could not connect - server may be offline");
  // The top-level domain .invalid is reserved and has no hosts. The typed port skips the SRV
  // lookup, so the text comes from resolving the name itself.
  EXPECT_EQ(ping_error("no-such-server.invalid:25565"), "Could not find this address");
}

// A fake resolver answering SRV questions as the test sets them.
class ServerPingSrv : public ServerPing {
 protected:
  // Replaces the base SetUp instead of calling it, because the resolver must be the fake one here.
  // The handler runs on the server's thread and reads what answer_with last stored.
  void SetUp() override {
    doh.get("/dns-query", [this](const httplib::Request&, httplib::Response& res) {
      // Sleeps before taking the lock. After the time-out row the handler may still be asleep when
      // the test calls answer_with again, and a lock held during the sleep would block that call.
      std::this_thread::sleep_for(delay.load());
      res.status = status.load();
      std::lock_guard lock(m);
      res.set_content(answer, "application/dns-json");
    });
    doh.start();
    use_resolver(doh.url());
  }
  // Sets body, status and delay for the requests that follow. The body needs the mutex; the other
  // two are atomics because the handler reads them outside the lock.
  void answer_with(std::string body, int code = 200, std::chrono::milliseconds wait = 0ms) {
    std::lock_guard lock(m);
    answer = std::move(body);
    status = code;
    delay = wait;
  }
  // Puts a type 5 record (CNAME) ahead of the type 33 record (SRV), so each test built on it also
  // checks that other types are skipped. The data reads priority, weight, port, target, as in "0 5
  // 25570 host.".
  static std::string srv_answer(const std::string& data) {
    return Json{{"Status", 0},
                {"Answer", Json::array({{{"name", "x"}, {"type", 5}, {"data", "alias."}},
                                        {{"name", "x"}, {"type", 33}, {"TTL", 300}, {"data", data}}})}}
        .dump();
  }
  test::FakeServer doh;
  std::mutex m;
  std::string answer;
  std::atomic<int> status{200};
  std::atomic<std::chrono::milliseconds> delay{0ms};
};

TEST_F(ServerPingSrv, TheFirstSrvRecordNamesTargetAndPortWhileTheHandshakeKeepsTheTypedHost) {
  FakeGameServer game({.reply = FakeGameServer::status_reply("{}")});
  ASSERT_TRUE(game.ok());
  // The target's closing dot marks the DNS root and must be removed before connecting. The typed
  // name leads to no server, so an answer can come only through this record.
  answer_with(srv_answer("0 5 " + std::to_string(game.port()) + " 127.0.0.1."));
  EXPECT_EQ(ping_server("Play.Example.test").json, "{}");
  const auto hs = game.handshakes().at(0);
  EXPECT_EQ(hs.host, "Play.Example.test");
  // Port and host have different sources here: the port is the record's, the host is what the user
  // typed.
  EXPECT_EQ(hs.port, game.port());

  const auto asked = doh.requests().at(0);
  EXPECT_EQ(asked.path, "/dns-query");
  // The typed name goes behind the service prefix with its letter case unchanged.
  EXPECT_EQ(asked.get_param_value("name"), "_minecraft._tcp.Play.Example.test");
  EXPECT_EQ(asked.get_param_value("type"), "SRV");
  EXPECT_EQ(asked.get_header_value("Accept"), "application/dns-json");
  EXPECT_FALSE(asked.has_header("User-Agent"));

  // A typed port skips the lookup.
  (void)ping_server("127.0.0.1:" + std::to_string(game.port()));
  // Still the one request of the first ping.
  EXPECT_EQ(doh.total_hits(), 1);
}

// A resolver address that redirects elsewhere counts as no answer: the redirect is not followed.
TEST_F(ServerPingSrv, ARedirectOfTheResolverIsNotFollowed) {
  // A usable record, so that a followed redirect would find something to act on; the counters
  // below would show it.
  answer_with(srv_answer("0 5 1 127.0.0.1."));
  test::FakeServer hop;
  hop.get("/dns-query", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(doh.url("/dns-query?name=_minecraft._tcp.localhost&type=SRV"));
  });
  hop.start();
  use_resolver(hop.url());
  (void)ping_error("localhost");
  // The ping's own result is ignored: it falls back to the default port of this machine, where a
  // server may or may not be running. One hit on the hop shows that the lookup took place.
  EXPECT_EQ(hop.total_hits(), 1);
  EXPECT_EQ(doh.total_hits(), 0);
}

TEST_F(ServerPingSrv, AnUnusableAnswerFallsBackToTheHostOnTheDefaultPort) {
  FakeGameServer game({.reply = FakeGameServer::status_reply("{\"fallback\":true}")}, kDefaultGamePort);
  // The fall-back goes to a fixed port, so the fake server must own that very port; if another
  // program has it, the test cannot say anything.
  if (!game.ok()) GTEST_SKIP() << "port " << kDefaultGamePort << " is taken on this machine";
  struct Row {
    const char* what;
    std::string body;
    int status = 200;
    std::chrono::milliseconds wait{0};
  };
  // Several rows carry a well-formed record that must still be ignored. With status 503 the body
  // is usable but the status rules it out; in the last row the answer comes after 2500 ms, past
  // the lookup's limit of 1 s.
  const Row rows[] = {
      {"port 70000", srv_answer("0 5 70000 127.0.0.1.")},
      {"three parts", srv_answer("0 5 25570")},
      {"no answer", R"({"Status":3})"},
      {"an empty answer", R"({"Status":0,"Answer":[]})"},
      {"not JSON", "<html>busy</html>"},
      {"an error status", srv_answer("0 5 1 127.0.0.1."), 503},
      {"a time-out", srv_answer("0 5 1 127.0.0.1."), 200, 2500ms},
  };
  for (const auto& row : rows) {
    answer_with(row.body, row.status, row.wait);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ping_server("localhost", {.srv_lookup = 1s}).json, "{\"fallback\":true}") << row.what;
    // Lies between the lookup's limit of 1 s and the resolver's delay of 2.5 s, so it fails if the
    // ping waits for the late answer.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s) << row.what;
    EXPECT_EQ(game.handshakes().back().port, kDefaultGamePort) << row.what;
    EXPECT_EQ(game.handshakes().back().host, "localhost") << row.what;
  }
  // An address whose port is past 65535 is the host alone: looked up, then port 25565.
  answer_with(R"({"Status":3})");
  // The rows above have already raised the counter, so the check below compares with this value
  // and not with zero.
  const int before = doh.total_hits();
  EXPECT_EQ(ping_server("localhost:99999").json, "{\"fallback\":true}");
  EXPECT_EQ(doh.total_hits(), before + 1);
}

// Whether this machine has the IPv6 loopback address (a system can have the IPv6 stack and no
// "::1", or neither).
bool has_ipv6_loopback() {
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // Zeroed, so the port is 0 and the system picks a free one. A failing bind then speaks of the
  // address, not of a port in use.
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  // Kept in a variable because the socket has to be closed before returning. Opening the socket
  // alone proves just the IPv6 stack; the bind proves the address.
  const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// An IPv6 server is pinged on the loopback address itself: in brackets with its port, bare on the
// default port, never through an SRV lookup; the handshake names the address without brackets.
TEST_F(ServerPingSrv, AnIpv6AddressIsPingedDirectly) {
  if (!has_ipv6_loopback()) GTEST_SKIP() << "this machine has no IPv6 loopback address (::1)";
  // An answer that would lead elsewhere, were it asked.
  answer_with(srv_answer("0 5 1 127.0.0.1."));
  FakeGameServer game({.reply = FakeGameServer::status_reply("{\"v6\":true}")});
  ASSERT_TRUE(game.ok());
  const std::string port = std::to_string(game.port());
  EXPECT_EQ(ping_server("[::1]:" + port).json, "{\"v6\":true}");
  // The long spelling reaches the same server, and the handshake check below expects it as typed,
  // not shortened to "::1". Only the outer blanks and the brackets go.
  EXPECT_EQ(ping_server(" [0:0:0:0:0:0:0:1]:" + port + " ").json, "{\"v6\":true}");
  ASSERT_EQ(game.handshakes().size(), 2u);
  EXPECT_EQ(game.handshakes()[0].host, "::1");
  EXPECT_EQ(game.handshakes()[0].port, game.port());
  EXPECT_EQ(game.handshakes()[1].host, "0:0:0:0:0:0:0:1");
  EXPECT_EQ(doh.total_hits(), 0);

  // Bare: the default port, without a lookup.
  FakeGameServer on_default({.reply = FakeGameServer::status_reply("{\"default\":true}")}, kDefaultGamePort);
  // By now the checks with a typed port have run; a skip here leaves out just the bare-address
  // part.
  if (!on_default.ok()) GTEST_SKIP() << "port " << kDefaultGamePort << " is taken on this machine";
  EXPECT_EQ(ping_server("::1").json, "{\"default\":true}");
  EXPECT_EQ(ping_server("[::1]").json, "{\"default\":true}");
  EXPECT_EQ(on_default.handshakes().back().host, "::1");
  EXPECT_EQ(on_default.handshakes().back().port, kDefaultGamePort);
  EXPECT_EQ(doh.total_hits(), 0);
}

TEST(SrvAnswer, OnlyTheFirstTypeThirtyThreeRecordCounts) {
  // Flattens the optional target to "host port" or "none", so one text comparison covers both
  // outcomes.
  const auto target = [](const std::string& answer) -> std::string {
    const auto t = srv_from_reply(parse_json(answer));
    return t ? t->host + " " + std::to_string(t->port) : "none";
  };
  // The second row shows how loosely the data is split: tabs, line breaks and repeated blanks
  // separate the parts, one plus sign before the port is allowed, all closing dots are cut and a
  // fifth part is ignored. In the third row the entries that are no objects are passed over, and
  // so are "33" as text and 33.0, since the type must be a whole number; the record with port 3 is
  // therefore the first that counts.
  const std::pair<const char*, const char*> rows[] = {
      {R"({"Answer":[{"type":33,"data":"0 5 25570 mc.example.net."}]})", "mc.example.net 25570"},
      {R"({"Answer":[{"type":33,"data":"1\t2  +25570 \n mc.example.net..  extra"}]})", "mc.example.net 25570"},
      {R"({"Answer":[7,"x",null,{"type":"33","data":"0 0 1 a."},{"type":33.0,"data":"0 0 2 b."},)"
       R"({"type":33,"data":"0 0 3 c."},{"type":33,"data":"0 0 4 d."}]})",
       "c 3"},
      // The first SRV record decides, even when it is unusable.
      {R"({"Answer":[{"type":33,"data":"0 0 70000 a."},{"type":33,"data":"0 0 4 d."}]})", "none"},
      {R"({"Answer":[{"type":33,"data":5},{"type":33,"data":"0 0 4 d."}]})", "none"},
      {R"({"Answer":[{"type":33,"data":"0 0 -1 a."}]})", "none"},
      {R"({"Answer":[{"type":33,"data":"0 0 ++1 a."}]})", "none"},
      {R"({"Answer":[{"type":33,"data":"0 0 65535 ::1"}]})", "::1 65535"},
      {R"({"Answer":[{"type":5,"data":"0 0 1 a."}]})", "none"},
      {R"({"Answer":{"type":33,"data":"0 0 1 a."}})", "none"},
      {R"({"Answer":[]})", "none"},
      {R"([{"type":33,"data":"0 0 1 a."}])", "none"},
  };
  for (const auto& [answer, expected] : rows) EXPECT_EQ(target(answer), expected) << answer;
}

// A page pings every server at once: every call is on the wire at the same time (none waits
// behind a silent server), and other commands still run meanwhile.
TEST_F(ServerPing, ManyPingsAtOnceLeaveTheRuntimeFree) {
  // With hold set, the server accepts connections but keeps its replies back until release, so the
  // pings stay open together.
  FakeGameServer game({.reply = FakeGameServer::status_reply("{}"), .hold = true});
  ASSERT_TRUE(game.ok());
  App app;
  // Guards replies, because the callbacks do not run on the test's own thread.
  std::mutex m;
  std::vector<Reply> replies;
  constexpr int kCalls = 60;
  for (int i = 0; i < kCalls; ++i) {
    // Has to return without waiting for the reply. The server is silent until release, so a
    // blocking call would stop the loop at the first ping.
    invoke_handler(app,
                   Request{"ping_server", Json{{"addr", game.address()}}, "main",
                           [&](Reply r) {
                             std::lock_guard lock(m);
                             replies.push_back(std::move(r));
                           }},
                   command_table());
  }
  // All 60 connections open at one moment is possible only if no ping queues behind another.
  ASSERT_TRUE(test::wait_for([&] { return game.open_now() == kCalls; })) << game.open_now();
  EXPECT_EQ(game.accepted(), kCalls);
  // An async command meanwhile answers at once.
  const auto t0 = std::chrono::steady_clock::now();
  // The address is refused by a check, so no network time is involved and the bound below measures
  // just whether the command gets its turn.
  EXPECT_EQ(test::error_of(test::invoke(app, "fetch_text", Json{{"url", "nope"}})), "Address not allowed");
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  game.release();
  // Once this holds, all callbacks have stored their reply, which is why the loop below reads the
  // list without the lock.
  ASSERT_TRUE(test::wait_for([&] {
    std::lock_guard lock(m);
    return replies.size() == kCalls;
  }));
  for (const auto& r : replies) {
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.value["json"], "{}");
    EXPECT_TRUE(r.value["latency_ms"].is_number_unsigned());
  }
  // The number of threads started stays within the runtime's bound, even after 60 calls that were
  // open together.
  EXPECT_LE(ping_runtime().threads_started(), kPingsAtOnce);
  EXPECT_EQ(test::error_of(test::invoke(app, "ping_server", Json{{"addr", "bad host"}})), "Invalid address");
}

}  // namespace
}  // namespace qm
