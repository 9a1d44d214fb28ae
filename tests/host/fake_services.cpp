// qm-fakeservices: the Microsoft sign-in, Xbox Live, game services, texture server and skin-image
// service on one https address of 127.0.0.1, signed by the test CA, for the browser tests.
// First line: "fake-services https://127.0.0.1:PORT ca /path/to/ca.pem". Ends on SIGTERM, SIGINT
// or when its standard input closes. The tests script it through POST /__fake/set (a JSON object
// merged into the state) and read what it saw at GET /__fake/seen.
#include <pthread.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <zlib.h>

#include "auth/texture_base64.hpp"
#include "core/json.hpp"
#include "support/exclusive_port.hpp"
#include "support/fake_server.hpp"

namespace {

using qm::Json;

// A PNG picture of RGBA pixels, 8 bits per channel, no filter.
std::string png(int w, int h, const std::vector<std::uint32_t>& rgba) {
  // Each row is one filter byte of 0 followed by four bytes a pixel. The shift runs from 24 down
  // to 0, so a pixel is written as 0xRRGGBBAA with red first. A 2 by 1 picture gives 1 + 2 * 4 = 9
  // raw bytes.
  std::string raw;
  for (int y = 0; y < h; ++y) {
    raw += '\0';
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = rgba[static_cast<std::size_t>(y * w + x)];
      for (int s = 24; s >= 0; s -= 8) raw += static_cast<char>((p >> s) & 0xFF);
    }
  }
  // compressBound gives the worst-case size for the buffer. compress then overwrites `size` with
  // the bytes really used, and the resize below cuts off the rest, which would otherwise end up
  // inside IDAT.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string z(size, '\0');
  compress(reinterpret_cast<Bytef*>(z.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  z.resize(size);
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  // The length field counts the data alone, while the checksum covers the type and the data.
  // Mixing the two up makes readers reject the picture.
  const auto chunk = [&](const std::string& type, const std::string& data) {
    const std::string body = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return be32(static_cast<std::uint32_t>(data.size())) + body + be32(static_cast<std::uint32_t>(crc));
  };
  std::string ihdr = be32(static_cast<std::uint32_t>(w)) + be32(static_cast<std::uint32_t>(h));
  // 8 bits per channel, colour type 6 (RGB with alpha), then the standard compression and filter
  // methods and no interlacing. The braces build five single characters, zeros included, which a
  // plain string literal would end at.
  ihdr += std::string{8, 6, 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", z) + chunk("IEND", "");
}

// Nothing is clipped: the rectangle must lie inside the picture, as a column past `w` would land
// in the next row and a row past the end outside the vector.
void fill(std::vector<std::uint32_t>& px, int w, int x0, int y0, int rw, int rh, std::uint32_t c) {
  for (int y = y0; y < y0 + rh; ++y)
    for (int x = x0; x < x0 + rw; ++x) px[static_cast<std::size_t>(y * w + x)] = c;
}

// A classic 64x64 skin in the colour `body`, with a green face and white eyes, no hat layer.
std::string skin_png(std::uint32_t body) {
  std::vector<std::uint32_t> px(64 * 64, 0);
  // Later fills paint over earlier ones, so the order matters: the head area first, then the face
  // on it, then the two eyes on the face.
  fill(px, 64, 0, 0, 32, 16, 0xE8B48FFF);
  fill(px, 64, 8, 8, 8, 8, 0x3C9A3CFF);
  fill(px, 64, 9, 12, 2, 1, 0xFFFFFFFF);
  fill(px, 64, 13, 12, 2, 1, 0xFFFFFFFF);
  fill(px, 64, 0, 16, 56, 16, body);
  fill(px, 64, 16, 48, 32, 16, body);
  // A little grain, as real skins have, so the picture is not a few flat areas.
  for (std::size_t i = 0; i < px.size(); ++i) {
    // Only the lowest three bits of blue change, and pixels with alpha 0 stay untouched. For i =
    // 65 the sum is 455 + 13 = 468, and 468 & 7 is 4, so blue 0x8F becomes 0x8B. The pattern
    // depends on the position alone, so the same colour gives the same picture each time.
    if ((px[i] & 0xFF) != 0) px[i] ^= static_cast<std::uint32_t>((i * 7 + i / 64 * 13) & 7) << 8;
  }
  return png(64, 64, px);
}

std::string cape_png(std::uint32_t colour) {
  std::vector<std::uint32_t> px(64 * 32, 0);
  fill(px, 64, 0, 0, 22, 17, colour);
  // The OR sets one bit in red, green and blue and leaves alpha alone, so the panel can stand out
  // from the border: 0x2050C0FF becomes 0x6050C0FF.
  fill(px, 64, 1, 1, 10, 16, colour | 0x40404000);
  return png(64, 32, px);
}

// Makes a repeatable 32-digit id out of a name, two lowercase digits a character, padded with
// zeros: "Alex" gives 416c6578 and 24 zeros. Names that share their first 16 characters get the
// same id.
std::string hex_id(const std::string& name) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const char c : name) {
    out += digits[(static_cast<unsigned char>(c) >> 4) & 15];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  out.resize(32, '0');
  return out.substr(0, 32);
}

// The server may run handlers on several threads at once, so `state`, `seen`, `logins` and the
// polling fields are touched only with `mutex` held. `base` is written once, before serving
// starts.
struct Fake {
  std::mutex mutex;
  Json state = {
      {"poll", "pending"},  // pending, ok, declined, expired, error
      {"interval", 0},
      {"slowDownNext", 0},  // the next n device-code polls are told to slow down
      {"slowDownsSent", 0},
      {"expiresIn", 900},
      {"owns", true},
      {"noXbox", false},
      {"name", "Alex_Fake"},
      {"mcExpiresIn", 86400},
      {"refreshFail", false},
      {"refreshKeepsToken", false},
      {"activeCape", "cape-1"},
      {"capes",
       Json::array({Json{{"id", "cape-1"}, {"alias", "Migrator"}}, Json{{"id", "cape-2"}, {"alias", nullptr}}})},
      {"skinId", 1},
      {"slim", false},
  };
  // Requests in the order they were noted. The list is never emptied, so a test that wants only
  // the new ones has to remember how long it was.
  Json seen = Json::array();
  int logins = 0;
  // The device-code grant's pace, as the service enforces it (RFC 8628 3.5): a poll that comes
  // sooner than `pace_ms` after the one before is answered "slow_down", and the pace then grows by
  // 5 seconds. Started afresh with each device code.
  std::chrono::steady_clock::time_point last_poll{};
  // False until the first poll after a device code, so that poll cannot count as too soon;
  // `last_poll` means nothing before then.
  bool polled = false;
  long long pace_ms = 0;
  std::string base;
};

void json_reply(httplib::Response& res, int status, const Json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

// The handlers keep a reference to `f`, so it must live until the server has stopped. `note` is
// copied into them because it is a local of this function.
void routes(httplib::Server& s, Fake& f) {
  // Takes the mutex itself, and std::mutex is not recursive, so a handler must call this before it
  // takes its own lock or it would block on itself. Bodies of 4096 bytes or more are recorded by
  // size only.
  const auto note = [&f](const httplib::Request& req) {
    std::lock_guard lock(f.mutex);
    f.seen.push_back(
        Json{{"method", req.method},
             {"path", req.path},
             {"auth", req.get_header_value("Authorization")},
             {"body", req.body.size() < 4096 ? req.body : "<" + std::to_string(req.body.size()) + " bytes>"}});
  };
  s.Post("/__fake/set", [&f](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(f.mutex);
    // The merge is by top-level key: sending "capes" replaces the whole list. Text that is not
    // JSON throws in the parse, before the state is changed. Values must keep their types, as the
    // handlers read them with typed gets.
    f.state.update(Json::parse(req.body));
    json_reply(res, 200, f.state);
  });
  s.Get("/__fake/seen", [&f](const httplib::Request&, httplib::Response& res) {
    std::lock_guard lock(f.mutex);
    json_reply(res, 200, f.seen);
  });
  s.Get("/link",
        [](const httplib::Request&, httplib::Response& res) { res.set_content("device login", "text/plain"); });
  s.Post("/oauth20_connect.srf", [&f, note](const httplib::Request& req, httplib::Response& res) {
    note(req);
    std::lock_guard lock(f.mutex);
    f.polled = false;
    // Seconds to milliseconds: an interval of 5 gives 5000. With the default 0 no poll is too soon
    // until a slow_down has raised the pace.
    f.pace_ms = f.state["interval"].get<long long>() * 1000;
    json_reply(res, 200,
               Json{{"user_code", "QM-TEST-42"},
                    {"device_code", "device-code-1"},
                    {"verification_uri", f.base + "/link"},
                    {"interval", f.state["interval"]},
                    {"expires_in", f.state["expiresIn"]}});
  });
  s.Post("/oauth20_token.srf", [&f, note](const httplib::Request& req, httplib::Response& res) {
    note(req);
    std::lock_guard lock(f.mutex);
    const std::string grant = req.get_param_value("grant_type");
    // A refresh is answered before the polling code, so it neither counts as a poll nor gets
    // slowed down.
    if (grant == "refresh_token") {
      if (f.state["refreshFail"].get<bool>()) return json_reply(res, 400, Json{{"error", "invalid_grant"}});
      Json r = {{"access_token", "ms-access-refreshed"}};
      // With refreshKeepsToken set the key is absent from the reply, which lets a test see what
      // the client does with the token it already holds.
      if (!f.state["refreshKeepsToken"].get<bool>()) r["refresh_token"] = "ms-refresh-2";
      return json_reply(res, 200, r);
    }
    const auto now = std::chrono::steady_clock::now();
    const bool soon =
        f.polled && std::chrono::duration_cast<std::chrono::milliseconds>(now - f.last_poll).count() < f.pace_ms;
    f.polled = true;
    // Updated by refused polls too, so polling early starts the wait over.
    f.last_poll = now;
    if (soon || f.state["slowDownNext"].get<int>() > 0) {
      // Only a poll that kept the pace uses up a scripted slow-down. With interval 0 and
      // slowDownNext 1, the first poll is refused and the pace becomes 5000; a second one 3
      // seconds later is too soon, and the pace becomes 10000.
      if (!soon) f.state["slowDownNext"] = f.state["slowDownNext"].get<int>() - 1;
      f.pace_ms += 5000;
      f.state["slowDownsSent"] = f.state["slowDownsSent"].get<int>() + 1;
      return json_reply(res, 400, Json{{"error", "slow_down"}});
    }
    const std::string poll = f.state["poll"].get<std::string>();
    if (poll == "ok")
      return json_reply(res, 200, Json{{"access_token", "ms-access-1"}, {"refresh_token", "ms-refresh-1"}});
    if (poll == "declined") return json_reply(res, 400, Json{{"error", "authorization_declined"}});
    if (poll == "expired") return json_reply(res, 400, Json{{"error", "expired_token"}});
    json_reply(res, 400, Json{{"error", "authorization_pending"}});
  });
  s.Post("/user/authenticate", [note](const httplib::Request& req, httplib::Response& res) {
    note(req);
    json_reply(res, 200,
               Json{{"Token", "xbl-token"}, {"DisplayClaims", {{"xui", Json::array({Json{{"uhs", "uhs-1"}}})}}}});
  });
  s.Post("/xsts/authorize", [&f, note](const httplib::Request& req, httplib::Response& res) {
    note(req);
    std::lock_guard lock(f.mutex);
    if (f.state["noXbox"].get<bool>()) return json_reply(res, 401, Json{{"XErr", 2148916233ULL}});
    json_reply(res, 200, Json{{"Token", "xsts-token"}});
  });
  s.Post("/authentication/login_with_xbox", [&f, note](const httplib::Request& req, httplib::Response& res) {
    note(req);
    std::lock_guard lock(f.mutex);
    // Each login hands out a new token, mc-access-1, then mc-access-2, so a test can tell a fresh
    // login from a reused token.
    ++f.logins;
    json_reply(res, 200,
               Json{{"access_token", "mc-access-" + std::to_string(f.logins)}, {"expires_in", f.state["mcExpiresIn"]}});
  });
  s.Get("/minecraft/profile", [&f, note](const httplib::Request& req, httplib::Response& res) {
    note(req);
    std::lock_guard lock(f.mutex);
    if (!f.state["owns"].get<bool>()) return json_reply(res, 404, Json{{"error", "NOT_FOUND"}});
    const std::string name = f.state["name"].get<std::string>();
    const std::string tex = "http" + f.base.substr(5) + "/texture/";
    Json capes = Json::array();
    for (const auto& c : f.state["capes"]) {
      capes.push_back(Json{{"id", c["id"]},
                           {"state", c["id"] == f.state["activeCape"] ? "ACTIVE" : "INACTIVE"},
                           {"url", tex + "cape-" + c["id"].get<std::string>()},
                           {"alias", c["alias"]}});
    }
    // The number goes into the texture address as well, so an upload changes the address the
    // profile names.
    const std::string skin_id = "skin-" + std::to_string(f.state["skinId"].get<int>());
    json_reply(res, 200,
               Json{{"id", hex_id(name)},
                    {"name", name},
                    {"skins", Json::array({Json{{"id", skin_id},
                                                {"state", "ACTIVE"},
                                                {"url", tex + skin_id},
                                                {"variant", f.state["slim"].get<bool>() ? "SLIM" : "CLASSIC"}}})},
                    {"capes", capes}});
  });
  s.Put("/minecraft/profile/capes/active", [&f, note](const httplib::Request& req, httplib::Response& res) {
    note(req);
    std::lock_guard lock(f.mutex);
    // A body without capeId gives the empty string, which matches neither default cape, so both
    // show as INACTIVE, just as after the DELETE below.
    f.state["activeCape"] = Json::parse(req.body).value("capeId", "");
    json_reply(res, 200, Json::object());
  });
  s.Delete("/minecraft/profile/capes/active", [&f, note](const httplib::Request& req, httplib::Response& res) {
    note(req);
    std::lock_guard lock(f.mutex);
    f.state["activeCape"] = "";
    json_reply(res, 200, Json::object());
  });
  s.Post("/minecraft/profile/skins", [&f, note](const httplib::Request& req, httplib::Response& res) {
    note(req);
    std::lock_guard lock(f.mutex);
    // The uploaded picture is not kept; an upload shows only as a higher skin number and in the
    // seen list.
    f.state["skinId"] = f.state["skinId"].get<int>() + 1;
    json_reply(res, 200, Json::object());
  });
  s.Get(R"(/users/profiles/minecraft/(\w+))", [note](const httplib::Request& req, httplib::Response& res) {
    note(req);
    const std::string name = req.matches[1];
    // The one name that has no account; any other name matching the pattern gets an id from
    // hex_id.
    if (name == "Nobody_Here") return json_reply(res, 404, Json::object());
    json_reply(res, 200, Json{{"id", hex_id(name)}, {"name", name}});
  });
  s.Get(R"(/session/minecraft/profile/([0-9a-f]{32}))", [&f, note](const httplib::Request& req,
                                                                   httplib::Response& res) {
    note(req);
    const std::string id = req.matches[1];
    std::string tex;
    {
      std::lock_guard lock(f.mutex);
      tex = f.base + "/texture/";
    }
    // The texture list travels as base64 text of a JSON object inside a property. Unlike the
    // profile's, these addresses keep https.
    const Json textures = {
        {"textures", {{"SKIN", {{"url", tex + "lookup-" + id}}}, {"CAPE", {{"url", tex + "cape-lookup"}}}}}};
    json_reply(
        res, 200,
        Json{{"id", id},
             {"properties", Json::array({Json{{"name", "textures"}, {"value", qm::base64_encode(textures.dump())}}})}});
  });
  s.Get(R"(/texture/([\w-]+))", [note](const httplib::Request& req, httplib::Response& res) {
    note(req);
    const std::string id = req.matches[1];
    if (id.starts_with("cape-")) {
      res.set_content(cape_png(id == "cape-cape-2" ? 0x2050C0FF : 0xC08020FF), "image/png");
    } else {
      res.set_content(skin_png(id.starts_with("lookup-") ? 0x8040C0FF : 0x2060D0FF), "image/png");
    }
  });
  s.Get(R"(/skin/(\w+))", [note](const httplib::Request& req, httplib::Response& res) {
    note(req);
    res.set_content(skin_png(0x808080FF), "image/png");
  });
}

}  // namespace

int main() {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  // Blocked before any thread starts, because new threads inherit the mask. Otherwise a signal
  // could reach a thread that does not block it and end the process without the orderly stop
  // below.
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  const auto& ca = qm::test::test_ca();
  httplib::SSLServer server(ca.cert_file.c_str(), ca.key_file.c_str());
  qm::test::use_exclusive_port(server);
  Fake fake;
  routes(server, fake);
  const int port = server.bind_to_any_port("127.0.0.1");
  if (port <= 0) return 1;
  // The port is known only after the bind, and the handlers read `base`, so it is set before the
  // serving thread starts.
  fake.base = "https://127.0.0.1:" + std::to_string(port);
  std::thread serving([&server] { server.listen_after_bind(); });
  // Standard input closing ends the program as a signal does.
  std::thread watching([] {
    char buf[64];
    while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
    }
    // Sent to the whole process, so the sigwait in main can take it; raise would leave it pending
    // on this thread alone.
    kill(getpid(), SIGTERM);
  });
  // Detached because it may still be blocked in fread when a signal ends the program, and a join
  // would then hang.
  watching.detach();
  std::printf("fake-services %s ca %s\n", fake.base.c_str(), ca.ca_file.c_str());
  // Output to a pipe is buffered, so without the flush a test waiting for this line would not get
  // it.
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stop, &sig);
  // Makes listen_after_bind return, so the join can finish; destroying a thread not yet joined
  // would terminate the program.
  server.stop();
  serving.join();
  return 0;  // the test CA's folder goes with the process's static objects
}
