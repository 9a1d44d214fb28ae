/*
 * Sends HTTP requests over one libcurl handle per client and blocks until the reply has arrived or
 * failed. Each send resets the handle, sets its options again and runs the transfer; meanwhile
 * curl calls back on the same thread with header lines, body pieces and progress. Those callbacks
 * share a Transfer on the sender's stack, where they note the status, the byte count and the
 * reason whenever they break off. Once curl returns, send reads these notes before curl's own
 * code, to choose between a response and an HttpError. The handle is shared state without a lock,
 * so two threads must not send through one client at once.
 */
#include "net/http.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include <curl/curl.h>

#include "core/files.hpp"
#include "net/http_checks.hpp"
#include "platform/platform.hpp"

namespace qm {
namespace {

// Runs curl's process-wide set-up once, however many clients are built and on whatever threads;
// later callers wait until the first has finished.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The system's CA bundle plus the certificates named by QM_CA_FILE, or nullopt without it.
std::optional<std::string> extra_ca_bundle() {
  const auto extra = platform::environment_variable("QM_CA_FILE");
  if (!extra) return std::nullopt;
  std::string bundle;
  // The first readable bundle wins. The system's certificates are needed here because the blob
  // given to curl replaces its default CA file.
  for (const char* system : {"/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt"}) {
    if (auto s = read_file(system, Links::follow)) {
      bundle = std::move(*s);
      break;
    }
  }
  if (auto s = read_file(utf8_path(*extra), Links::follow)) {
    // Keeps the first added certificate's opening line apart from the system bundle's last line if
    // that has no line break.
    bundle += "\n";
    bundle += *s;
  }
  return bundle;
}

// Sorts curl's codes into the short kinds used in error texts. TLS failures count as failed
// connections, and a code not listed becomes "Network Error".
std::string kind_of(CURLcode rc) {
  switch (rc) {
    case CURLE_URL_MALFORMAT:
      return "Bad URL";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "Unknown Scheme";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "Dns Failed";
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
      return "Connection Failed";
    case CURLE_TOO_MANY_REDIRECTS:
      return "Too Many Redirects";
    case CURLE_WEIRD_SERVER_REPLY:
      return "Bad Status";
    case CURLE_BAD_CONTENT_ENCODING:
      return "Bad Header";
    default:
      return "Network Error";
  }
}

// What send and the callbacks share during one transfer. The pointers borrow from send's response,
// sink and settings, so it must not outlive that call. The flags are needed because curl reports
// every refusal by on_body as the same write error.
struct Transfer {
  long status = 0;  // of the reply whose headers came last
  const BodySink* sink = nullptr;
  std::string* body = nullptr;
  std::uint64_t limit = 0;
  std::uint64_t received = 0;
  bool too_large = false;
  bool sink_stopped = false;
  bool read_error_body = true;
  bool error_body_skipped = false;
  std::uint64_t error_limit = 0;
  bool error_body_cut = false;
  std::map<std::string, std::string>* headers = nullptr;
  const std::function<bool()>* stopped = nullptr;
  bool stop_asked = false;
};

// Called while a transfer runs or waits: a non-zero reply breaks it off.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->stopped == nullptr || !(*t->stopped)()) return 0;
  t->stop_asked = true;
  return 1;
}

// Takes one piece of body. Returning anything but its length makes curl end the transfer with
// CURLE_WRITE_ERROR, so each such return sets a flag first.
size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  if (!t->read_error_body && t->status >= 400) {
    t->error_body_skipped = true;
    return 0;
  }
  if (t->status >= 400) {
    // An error reply's body stays in the response, cut at its limit; the rest is not read.
    const std::uint64_t room = t->error_limit - std::min<std::uint64_t>(t->error_limit, t->body->size());
    // With an error limit of 1000 and 900 bytes held, room is 100: a piece of 300 gives its first
    // 100 bytes and ends the transfer, while one of exactly 100 still fits.
    if (len > room) {
      t->body->append(data, static_cast<std::size_t>(room));
      t->error_body_cut = true;
      return 0;
    }
    t->body->append(data, len);
    return len;
  }
  // Counted before delivery, so the piece that passes the limit reaches neither sink nor body. A
  // reply of exactly the limit is accepted.
  t->received += len;
  if (t->received > t->limit) {
    t->too_large = true;
    return 0;
  }
  // The body of an error reply stays in the response; only a successful one reaches the sink.
  if (t->sink != nullptr && t->status < 400) {
    if (!(*t->sink)(std::string_view(data, len))) {
      t->sink_stopped = true;
      return 0;
    }
  } else {
    t->body->append(data, len);
  }
  return len;
}

// Takes one header line per call. Names are stored in lower case, and a repeated name keeps its
// last value.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t len = size * n;
  std::string_view line(data, len);
  // A new status line starts the headers of the next reply in a redirect chain.
  if (line.starts_with("HTTP/")) {
    // Without this, headers of a redirect or an interim reply would mix with those of the final
    // one.
    t->headers->clear();
    // "HTTP/1.1 404 Not Found": the number after the first blank.
    const auto blank = line.find(' ');
    // In that example the blank is at index 8, so three characters from index 9 give 404. A status
    // line without a blank gives 0.
    t->status = blank == std::string_view::npos ? 0 : std::atol(std::string(line.substr(blank + 1, 3)).c_str());
  }
  const auto colon = line.find(':');
  if (colon != std::string_view::npos) {
    std::string name(line.substr(0, colon));
    // The cast matters: tolower is undefined for negative values, which a plain char can hold.
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
      value.remove_suffix(1);
    }
    (*t->headers)[name] = std::string(value);
  }
  return len;
}

}  // namespace

// Owns the curl handle and the CA text that transfers read in place.
struct HttpClient::Impl {
  CURL* curl = nullptr;
  std::optional<std::string> ca_bundle;
  ~Impl() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

HttpClient::HttpClient(HttpSettings settings) : settings_(std::move(settings)), impl_(std::make_unique<Impl>()) {
  // Must come before curl_easy_init, which would otherwise do the global set-up itself, outside
  // the once_flag.
  global_init();
  impl_->curl = curl_easy_init();
  if (impl_->curl == nullptr) throw std::bad_alloc();
  impl_->ca_bundle = extra_ca_bundle();
}

HttpClient::~HttpClient() = default;

// An empty sink means that the whole body is collected in the response.
HttpResponse HttpClient::send(const HttpRequest& request) { return send(request, BodySink{}); }

HttpResponse HttpClient::send(const HttpRequest& request, const BodySink& sink) {
  check_http_request(request, settings_.user_agent);
  const auto stopped_error = [&request] {
    return HttpError(request.url + ": Network Error: the transfer was stopped", false);
  };
  if (settings_.stopped && settings_.stopped()) throw stopped_error();
  CURL* c = impl_->curl;
  // Clears the last request's options, such as its method or body, but keeps open connections for
  // reuse. Every option must therefore be set again below.
  curl_easy_reset(c);
  HttpResponse resp;
  resp.first_url = request.url;
  Transfer t;
  t.sink = sink ? &sink : nullptr;
  t.body = &resp.body;
  t.limit = settings_.max_body;
  t.headers = &resp.headers;
  t.read_error_body = settings_.read_error_body;
  // The error limit can't exceed the general one, which on_body doesn't check for error replies.
  t.error_limit = std::min(settings_.max_error_body, settings_.max_body);
  char errbuf[CURL_ERROR_SIZE] = {0};

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  // Keeps curl from using signals for time-outs, which would be unsafe in a program with several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // Straight to the server: proxy variables of the environment are not used.
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_USERAGENT, settings_.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps a redirect from leading to another scheme, such as file.
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // With no redirects allowed, a 3xx reply is returned as it is instead of failing as one too
  // many.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, settings_.max_redirects > 0 ? 1L : 0L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, settings_.max_redirects);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.connect_timeout.count() * 1000));
  // The read time-out: give up when no byte arrives for that long.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings_.read_timeout.count()));
  if (settings_.total_timeout) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.total_timeout->count() * 1000));
  }
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (impl_->ca_bundle) {
    // NOCOPY makes curl read the text in place, so ca_bundle must stay unchanged until the
    // transfer ends.
    curl_blob blob{impl_->ca_bundle->data(), impl_->ca_bundle->size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  if (settings_.stopped) {
    t.stopped = &settings_.stopped;
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    // Progress calls are off by default; without this line on_progress would never run.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }

  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
  // No "Expect: 100-continue" pause before bodies.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);

  // A body makes curl send POST; any other method given goes out as given, with its body.
  if (request.body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
    // curl doesn't copy the body, so the request must outlive the transfer. The explicit size lets
    // it contain NUL bytes or be empty.
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    if (request.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  } else if (request.method == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (request.method == "HEAD") {
    // Tells curl to expect no body; changing only the method's name would leave it waiting for
    // one.
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode rc = curl_easy_perform(c);
  // curl only borrows the list, so it can't be freed before the transfer is over.
  curl_slist_free_all(headers);

  char* final_url = nullptr;
  curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &final_url);
  // The address belongs to the handle, so it is copied into the response here.
  resp.url = final_url != nullptr ? final_url : request.url;
  long redirects = 0;
  curl_easy_getinfo(c, CURLINFO_REDIRECT_COUNT, &redirects);
  resp.redirected = redirects > 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resp.status);

  // An error reply whose body was not wanted, or not past its limit: the transfer stopped there.
  if (rc == CURLE_WRITE_ERROR && (t.error_body_skipped || t.error_body_cut)) return resp;
  if (rc == CURLE_ABORTED_BY_CALLBACK && t.stop_asked) throw stopped_error();
  if (rc != CURLE_OK) {
    std::string text = resp.url + ": ";
    // The flags come first: both cases arrive as a plain write error, whose own text would hide
    // the cause.
    if (t.too_large) {
      text += "Network Error: the reply is larger than " + std::to_string(settings_.max_body) + " bytes";
    } else if (t.sink_stopped) {
      text += "Network Error: the transfer was stopped";
    } else {
      text += kind_of(rc);
      // The buffer holds the more specific message, but curl may leave it empty; then the code's
      // general text serves.
      const std::string detail = errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
      text += ": " + detail;
    }
    // The second argument marks time-outs, whether from connecting, a silent server or the total
    // limit; the third marks a reply over the size limit.
    throw HttpError(text, rc == CURLE_OPERATION_TIMEDOUT, t.too_large);
  }
  return resp;
}

}  // namespace qm
