#pragma once
// The HTTP client (libcurl, WinHTTP on Windows): per-request User-Agent, connect and read
// time-outs, redirects only when a caller asks for them, a body size limit, TLS verification
// always on. One client keeps one connection cache,
// so a worker that sends many requests reuses its connection. A client is not thread-safe:
// each thread uses its own.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace qm {

struct HttpSettings {
  std::string user_agent = "Quillmora/0.5.0";
  std::chrono::seconds connect_timeout{15};
  // Longest wait for more data while a reply arrives (not a deadline for the whole reply).
  std::chrono::seconds read_timeout{90};
  // Deadline for the whole request, when set.
  std::optional<std::chrono::seconds> total_timeout;
  // None unless asked for: a redirect may lead to another origin or from https to http, so each
  // caller decides whether its addresses may move.
  long max_redirects = 0;
  // Largest body accepted; a longer one is a failure.
  std::uint64_t max_body = 1ULL << 30;
  // When false, the body of a reply with a status of 400 or above is not read (it stays empty).
  bool read_error_body = true;
  // Of a reply with a status of 400 or above, at most this many bytes of the body (and never more
  // than `max_body`) are read; the rest is left unread and the body is cut there, which is no
  // failure: an error page says what it has to say at its start, and however long it is, the
  // caller must still learn the status.
  std::uint64_t max_error_body = 64 * 1024;
  // Asked before a request and while it waits (about once a second); true breaks it off with an
  // HttpError ("the transfer was stopped"). Without it a request runs to its own end.
  std::function<bool()> stopped;
};

// The redirect limit of the callers that follow redirects (public downloads whose hosts move
// files around).
inline constexpr long kFollowRedirects = 5;

// The body limit for a service's JSON reply (sign-in, profile, capes): far above any real one,
// far below what could exhaust memory.
inline constexpr std::uint64_t kMaxJsonReply = 1ULL << 20;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

struct HttpResponse {
  long status = 0;
  std::string url;        // the final address after redirects
  std::string first_url;  // the address first asked
  bool redirected = false;
  std::map<std::string, std::string> headers;  // names in lower case; the last of a repeated name
  std::string body;

  // "{final}: status code {n}" with " (redirected from {first})" when redirects were followed.
  [[nodiscard]] std::string status_text() const;
};

// A transport failure (no connection, time-out, TLS, too many redirects, body too large).
// Its text is "{url}: {kind}: {detail}...", e.g. "https://x/: Connection Failed: ...".
class HttpError : public Error {
 public:
  HttpError(const std::string& text, bool timed_out, bool too_large = false)
      : Error(text), timed_out_(timed_out), too_large_(too_large) {}
  [[nodiscard]] bool timed_out() const { return timed_out_; }
  // The reply's body was longer than the client's `max_body`.
  [[nodiscard]] bool too_large() const { return too_large_; }

 private:
  bool timed_out_;
  bool too_large_;
};

// Receives the body in chunks; returning false aborts the transfer (an HttpError follows).
using BodySink = std::function<bool(std::string_view chunk)>;

class HttpClient {
 public:
  explicit HttpClient(HttpSettings settings = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Sends a request and reads the whole reply, whatever its status. Throws HttpError.
  HttpResponse send(const HttpRequest& request);
  // As send, but the body of a reply with a status below 400 goes to `sink` (the response's body
  // stays empty); an error reply's body stays in the response, so a sink sees only good content.
  HttpResponse send(const HttpRequest& request, const BodySink& sink);
  // A GET whose reply must have a status below 400; else throws Error(status_text()).
  HttpResponse get(std::string_view url);

  [[nodiscard]] const HttpSettings& settings() const { return settings_; }

 private:
  HttpSettings settings_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Percent-encodes a text for an address or a form body (RFC 3986 unreserved characters stay).
[[nodiscard]] std::string url_encode(std::string_view text);
// "a=1&b=2" from pairs, each side encoded.
[[nodiscard]] std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace qm
