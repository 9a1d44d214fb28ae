#include "online/relay.hpp"

#include <algorithm>
#include <chrono>

#include "core/base64.hpp"
#include "core/error.hpp"
#include "core/held_secrets.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"
#include "net/url_path.hpp"

namespace qm {

namespace {

constexpr std::string_view kUserAgent = "Quillmora-Launcher/0.34";
constexpr std::chrono::seconds kTimeout{20};

bool origin_allowed(std::string_view base) {
  const auto origins = net_allowed_origins();
  return std::any_of(origins.begin(), origins.end(), [&](const std::string& o) { return !o.empty() && o == base; });
}

// Only printable characters, none of blank, "#" or "\", and no "." or ".." segment (also as
// "%2e"): the HTTP client folds those, which would send the request somewhere else than asked.
bool path_chars_ok(std::string_view base, std::string_view path) {
  for (const unsigned char c : path) {
    if (c < 0x20 || c == 0x7f || c == ' ' || c == '#' || c == '\\') return false;
  }
  return !has_dot_segment(std::string(base) + std::string(path));
}

bool has_control(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// `limit`: the longest body read; a longer one fails. `read_error_body` is false for `net_file`,
// which hands back only the status of an error reply.
HttpSettings relay_settings(std::uint64_t limit, bool read_error_body) {
  HttpSettings s;
  s.user_agent = std::string(kUserAgent);
  s.connect_timeout = kTimeout;
  s.read_timeout = kTimeout;
  s.total_timeout = kTimeout;
  // Never follow a redirect: the sign-in token would go along to wherever it points.
  s.max_redirects = 0;
  s.max_body = limit;
  s.read_error_body = read_error_body;
  return s;
}

// The text of a failed request: a reply over the limit is not a failure to reach the server.
Error relay_error(const HttpError& e, std::uint64_t limit) {
  if (e.too_large()) return Error("The Quillmora server's reply is larger than " + std::to_string(limit) + " bytes");
  return Error("Could not reach the Quillmora server: " + e.text());
}

}  // namespace

std::vector<std::string> net_allowed_origins() {
  return {endpoint("netService"), endpoint("netDevByName"), endpoint("netDevByAddress")};
}

void check_net_api(const NetApiRequest& r) {
  if (!origin_allowed(r.base)) throw Error("That server address is not allowed");
  if (r.path.size() < 5 || r.path.size() > 300 || !r.path.starts_with("/api/")) throw Error("Invalid request");
  if (!path_chars_ok(r.base, r.path)) throw Error("Invalid request");
  if (r.method != "GET" && r.method != "POST" && r.method != "PATCH") throw Error("Invalid request");
  // Any control character (not only line breaks) could end the header it is sent in.
  if (r.token && (r.token->size() > kNetTokenMax || has_control(*r.token))) throw Error("Invalid sign-in");
}

void check_net_file(std::string_view base, std::string_view path) {
  if (!origin_allowed(base)) throw Error("That server address is not allowed");
  if (path.size() < 19 || path.size() > 200 || !path.starts_with("/api/cosmetic-file?")) throw Error("Invalid request");
  if (!path_chars_ok(base, path)) throw Error("Invalid request");
}

Json relay_request(const NetApiRequest& r) {
  check_net_api(r);
  if (r.token) hold_secret(*r.token);
  HttpClient client(relay_settings(kNetApiLimit, true));
  HttpRequest req;
  req.method = r.method;
  req.url = r.base + r.path;
  if (r.token) req.headers.emplace_back("Authorization", "Bearer " + *r.token);
  if (r.body) {
    req.headers.emplace_back("Content-Type", "application/json");
    req.body = *r.body;
  }
  HttpResponse resp;
  try {
    resp = client.send(req);
  } catch (const HttpError& e) {
    throw relay_error(e, kNetApiLimit);
  }
  Json body = nullptr;
  try {
    body = read_json_body(resp.body);
  } catch (const Error&) {
    // Not JSON (empty, an HTML page): the pages get null and decide by the status.
  }
  return Json{{"status", static_cast<std::uint16_t>(resp.status)}, {"body", std::move(body)}};
}

Json relay_fetch_file(std::string_view base, std::string_view path) {
  check_net_file(base, path);
  HttpClient client(relay_settings(kNetFileLimit, false));
  HttpRequest req;
  req.url = std::string(base) + std::string(path);
  HttpResponse resp;
  try {
    resp = client.send(req);
  } catch (const HttpError& e) {
    throw relay_error(e, kNetFileLimit);
  }
  const auto status = static_cast<std::uint16_t>(resp.status);
  if (resp.status >= 400) return Json{{"status", status}, {"b64", ""}};
  return Json{{"status", status}, {"b64", base64_encode(resp.body)}};
}

}  // namespace qm
