// The HTTP client of the Windows build over WinHTTP, behind the same interface as the libcurl
// one: per-request User-Agent, connect and read time-outs, an optional deadline for the whole
// request, a redirect limit, a body size limit and the system's TLS verification (always on).
// One client keeps one WinHTTP session, whose connection pool serves its requests.
//
// The session is asynchronous: the calling thread waits for each step (send, reply headers, each
// read) and asks the client's `stopped` while it waits, so a stop breaks off a request that is
// waiting for a server that never answers. Closing the request handle is how WinHTTP lets an
// asynchronous request be ended from the thread that owns it.
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>

#include "net/http.hpp"
#include "net/http_checks.hpp"
#include "platform/windows/wide.hpp"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

class InternetHandle {
 public:
  InternetHandle() = default;
  explicit InternetHandle(HINTERNET h) : h_(h) {}
  ~InternetHandle() {
    if (h_ != nullptr) WinHttpCloseHandle(h_);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  [[nodiscard]] HINTERNET get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

 private:
  HINTERNET h_ = nullptr;
};

std::string kind_of(DWORD err) {
  switch (err) {
    case ERROR_WINHTTP_INVALID_URL:
      return "Bad URL";
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return "Unknown Scheme";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "Dns Failed";
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return "Connection Failed";
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return "Too Many Redirects";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "Bad Status";
    case ERROR_WINHTTP_HEADER_NOT_FOUND:
      return "Bad Header";
    default:
      return "Network Error";
  }
}

// WinHTTP's own message for its error codes (they live in winhttp.dll, not the system table).
std::string error_detail(DWORD err) {
  LPWSTR msg = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                     FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 GetModuleHandleW(L"winhttp.dll"), err, 0, reinterpret_cast<LPWSTR>(&msg), 0, nullptr);
  std::string text;
  if (n > 0 && msg != nullptr) text = platform::narrow(std::wstring_view(msg, n));
  LocalFree(msg);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (text.empty()) text = "error";
  return text + " (os error " + std::to_string(err) + ")";
}

// How often a thread waiting for WinHTTP asks whether the request was stopped.
constexpr auto kStopPoll = std::chrono::milliseconds(100);

// What the thread that sends a request and WinHTTP's callbacks share. WinHTTP may still call back
// after the sender gave up (a request closed while it waits is wound up in WinHTTP's own time;
// Wine's ends only when the server answers or the time-out passes), and may still write into the
// read buffer or read the body, so both live here until both sides let go: the sender, and the
// request handle, whose last callback says that it is closing.
struct Exchange {
  std::mutex mutex;
  std::condition_variable changed;
  bool done = false;    // the step under way has completed
  DWORD error = 0;      // its failure; 0 when it succeeded
  DWORD read = 0;       // the bytes a completed read gave
  DWORD available = 0;  // the bytes a completed query found ready to read (0 at the body's end)
  long redirects = 0;
  std::wstring last_redirect;  // the address of the last redirect followed
  std::string body;            // the request's body, read by WinHTTP while it sends
  std::string buffer;          // where reads land
  std::atomic<int> holders{1};

  void release() {
    if (holders.fetch_sub(1) == 1) delete this;
  }
};

// The sender's share of an exchange.
class ExchangeRef {
 public:
  ExchangeRef() : x_(new Exchange()) {}
  ~ExchangeRef() { x_->release(); }
  ExchangeRef(const ExchangeRef&) = delete;
  ExchangeRef& operator=(const ExchangeRef&) = delete;
  Exchange* operator->() const { return x_; }
  [[nodiscard]] Exchange* get() const { return x_; }

 private:
  Exchange* x_;
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
  if (context == 0) return;
  auto* x = reinterpret_cast<Exchange*>(context);
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    x->release();  // the request handle's share: nothing calls back after this
    return;
  }
  std::lock_guard lock(x->mutex);
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_REDIRECT:
      ++x->redirects;
      if (info != nullptr) {
        // The new address, NUL-terminated within the given length.
        const auto* url = static_cast<const wchar_t*>(info);
        x->last_redirect.assign(url, wcsnlen(url, length));
      }
      return;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      x->read = length;
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      x->available = info != nullptr ? *static_cast<const DWORD*>(info) : 0;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      x->error =
          info != nullptr ? static_cast<const WINHTTP_ASYNC_RESULT*>(info)->dwError : ERROR_WINHTTP_INTERNAL_ERROR;
      if (x->error == 0) x->error = ERROR_WINHTTP_INTERNAL_ERROR;
      break;
    default:
      return;
  }
  x->done = true;
  // Under the lock: the sender cannot go on (and let go) before this callback is done with it.
  x->changed.notify_all();
}

std::wstring query_url(HINTERNET request) {
  DWORD size = 0;
  WinHttpQueryOption(request, WINHTTP_OPTION_URL, nullptr, &size);
  if (size == 0) return {};
  std::wstring url(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_URL, url.data(), &size)) return {};
  url.resize(size / sizeof(wchar_t));
  while (!url.empty() && url.back() == L'\0') url.pop_back();
  return url;
}

// The headers of the last reply, names in lower case.
void read_headers(HINTERNET request, std::map<std::string, std::string>& out) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (size == 0) return;
  std::wstring raw(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, raw.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return;
  }
  raw.resize(size / sizeof(wchar_t));
  const std::string text = platform::narrow(raw);
  std::size_t start = text.find("\r\n");  // past the status line
  while (start != std::string::npos && start + 2 < text.size()) {
    start += 2;
    const std::size_t end = text.find("\r\n", start);
    const std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string name(line.substr(0, colon));
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
      out[name] = std::string(value);
    }
    start = end;
  }
}

DWORD millis(std::chrono::milliseconds d) {
  return static_cast<DWORD>(std::clamp<long long>(d.count(), 1, 0x7fffffff));
}

}  // namespace

struct HttpClient::Impl {
  HINTERNET session = nullptr;
  ~Impl() {
    if (session != nullptr) WinHttpCloseHandle(session);
  }
};

HttpClient::HttpClient(HttpSettings settings) : settings_(std::move(settings)), impl_(std::make_unique<Impl>()) {}

HttpClient::~HttpClient() = default;

HttpResponse HttpClient::send(const HttpRequest& request) { return send(request, BodySink{}); }

HttpResponse HttpClient::send(const HttpRequest& request, const BodySink& sink) {
  check_http_request(request, settings_.user_agent);
  const auto stopped = [this] { return settings_.stopped && settings_.stopped(); };
  const auto stopped_error = [&request] {
    return HttpError(request.url + ": Network Error: the transfer was stopped", false);
  };
  if (stopped()) throw stopped_error();
  const auto started = Clock::now();
  // No deadline of its own: the farthest time there is.
  const Clock::time_point deadline =
      settings_.total_timeout ? started + *settings_.total_timeout : Clock::time_point::max();
  HttpResponse resp;
  resp.first_url = request.url;
  resp.url = request.url;

  auto fail = [&](DWORD err) -> HttpError {
    // Wine's WinHTTP reports a time-out as the socket's own code.
    if (err == WSAETIMEDOUT) err = ERROR_WINHTTP_TIMEOUT;
    std::string text = resp.url + ": ";
    if (err == ERROR_WINHTTP_TIMEOUT) {
      text += "Network Error: " + error_detail(err);
      return HttpError(text, true);
    }
    text += kind_of(err) + ": " + error_detail(err);
    return HttpError(text, false);
  };

  if (impl_->session == nullptr) {
    // Straight to the server: no proxy of the system's settings.
    impl_->session = WinHttpOpen(platform::widen(settings_.user_agent).c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY,
                                 WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (impl_->session == nullptr) throw fail(GetLastError());
  }

  // A fragment ("#...") belongs to the page and never leaves this side. It is cut before the
  // address is split: Wine's WinHttpCrackUrl leaves it in the path when there is no query, and
  // WinHttpOpenRequest then sends it as "%23..." (dot segments and all).
  std::wstring wurl = platform::widen(request.url);
  if (const auto hash = wurl.find(L'#'); hash != std::wstring::npos) wurl.resize(hash);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = 1;
  if (!WinHttpCrackUrl(wurl.c_str(), static_cast<DWORD>(wurl.size()), 0, &parts)) {
    throw fail(GetLastError() == ERROR_WINHTTP_UNRECOGNIZED_SCHEME ? ERROR_WINHTTP_UNRECOGNIZED_SCHEME
                                                                   : ERROR_WINHTTP_INVALID_URL);
  }
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    throw fail(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);  // the query
  if (path.empty()) path = L"/";

  InternetHandle connection(WinHttpConnect(impl_->session, host.c_str(), parts.nPort, 0));
  if (!connection) throw fail(GetLastError());
  const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  InternetHandle req(WinHttpOpenRequest(connection.get(), platform::widen(request.method).c_str(), path.c_str(),
                                        nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!req) throw fail(GetLastError());

  auto connect_ms = std::chrono::duration_cast<std::chrono::milliseconds>(settings_.connect_timeout);
  auto read_ms = std::chrono::duration_cast<std::chrono::milliseconds>(settings_.read_timeout);
  if (settings_.total_timeout) {
    const auto total = std::chrono::duration_cast<std::chrono::milliseconds>(*settings_.total_timeout);
    connect_ms = std::min(connect_ms, total);
    read_ms = std::min(read_ms, total);
  }
  WinHttpSetTimeouts(req.get(), static_cast<int>(millis(connect_ms)), static_cast<int>(millis(connect_ms)),
                     static_cast<int>(millis(read_ms)), static_cast<int>(millis(read_ms)));
  // The wait for the reply's headers has a limit of its own (90 s on Windows, none in Wine): a
  // server that takes the request and stays silent is held to the read time-out too.
  DWORD header_ms = millis(read_ms);
  WinHttpSetOption(req.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &header_ms, sizeof header_ms);
  if (settings_.max_redirects > 0) {
    DWORD max = static_cast<DWORD>(settings_.max_redirects);
    WinHttpSetOption(req.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &max, sizeof max);
  } else {
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(req.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  }
  ExchangeRef x;
  if (request.body) x->body = *request.body;
  x->buffer.resize(64 * 1024);
  const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(x.get());
  const DWORD events =
      WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_REDIRECT | WINHTTP_CALLBACK_FLAG_HANDLES;
  if (WinHttpSetStatusCallback(req.get(), on_status, events, 0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    throw fail(GetLastError());
  }
  // From here the request handle holds a share of the exchange, given back when it closes.
  ++x->holders;
  if (!WinHttpSetOption(req.get(), WINHTTP_OPTION_CONTEXT_VALUE, const_cast<DWORD_PTR*>(&context), sizeof context)) {
    --x->holders;
    throw fail(GetLastError());
  }

  // Waits for the step just begun. A stop, or the end of the whole request's time, ends the
  // request: the handle is closed as the caller unwinds.
  const auto await = [&]() -> DWORD {
    std::unique_lock lock(x->mutex);
    while (!x->changed.wait_for(lock, kStopPoll, [&] { return x->done; })) {
      lock.unlock();
      if (stopped()) throw stopped_error();
      if (Clock::now() > deadline) throw fail(ERROR_WINHTTP_TIMEOUT);
      lock.lock();
    }
    x->done = false;
    const DWORD err = x->error;
    x->error = 0;
    return err;
  };
  const auto failed_exchange = [&](DWORD err) {
    if (const auto u = query_url(req.get()); !u.empty()) resp.url = platform::narrow(u);
    return fail(err);
  };

  std::wstring headers;
  for (const auto& [name, value] : request.headers) headers += platform::widen(name + ": " + value) + L"\r\n";
  const DWORD body_size = static_cast<DWORD>(x->body.size());
  LPVOID body = request.body ? x->body.data() : WINHTTP_NO_REQUEST_DATA;
  if (!WinHttpSendRequest(req.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          headers.empty() ? 0 : static_cast<DWORD>(-1L), body, body_size, body_size, context)) {
    throw failed_exchange(GetLastError());
  }
  if (const DWORD err = await()) throw failed_exchange(err);
  if (!WinHttpReceiveResponse(req.get(), nullptr)) throw failed_exchange(GetLastError());
  if (const DWORD err = await()) throw failed_exchange(err);
  std::wstring last_redirect;
  long redirect_count = 0;
  {
    std::lock_guard lock(x->mutex);
    last_redirect = x->last_redirect;
    redirect_count = x->redirects;
  }
  if (const auto u = query_url(req.get()); !u.empty()) resp.url = platform::narrow(u);
  // Some WinHTTP versions keep the first address in WINHTTP_OPTION_URL; the redirect says where it went.
  if (!last_redirect.empty() && resp.url == request.url) {
    std::string last = platform::narrow(last_redirect);
    // A redirect to a path on the same server gives the path only.
    if (last.starts_with("/")) {
      const auto scheme = request.url.find("://");
      const auto path = scheme == std::string::npos ? std::string::npos : request.url.find('/', scheme + 3);
      last = request.url.substr(0, path) + last;
    }
    resp.url = std::move(last);
  }
  resp.redirected = redirect_count > 0;
  DWORD status = 0;
  DWORD status_size = sizeof status;
  WinHttpQueryHeaders(req.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &status_size, WINHTTP_NO_HEADER_INDEX);
  resp.status = static_cast<long>(status);
  read_headers(req.get(), resp.headers);

  if (request.method == "HEAD") return resp;
  if (!settings_.read_error_body && resp.status >= 400) return resp;
  // The announced length, to tell a whole reply from one whose connection closed early: WinHTTP
  // (at least Wine's) ends such a read as if the reply were complete.
  std::optional<std::uint64_t> announced;
  if (const auto it = resp.headers.find("content-length"); it != resp.headers.end() &&
                                                           !resp.headers.contains("transfer-encoding") &&
                                                           resp.status != 204 && resp.status != 304) {
    try {
      std::size_t used = 0;
      const unsigned long long n = std::stoull(it->second, &used);
      if (used == it->second.size()) announced = n;
    } catch (const std::exception&) {
    }
  }
  std::uint64_t received = 0;
  const std::uint64_t error_limit = std::min(settings_.max_error_body, settings_.max_body);
  for (;;) {
    if (stopped()) throw stopped_error();
    if (Clock::now() > deadline) throw fail(ERROR_WINHTTP_TIMEOUT);
    // First the wait for data, then a read of no more than is there: Wine reads in the calling
    // thread whenever some data is ready, and goes on until the buffer is full, so a larger read
    // would wait out of the stop's reach for a server that sent part of its body and went silent.
    // In the asynchronous mode the counts come with the completions, not through the calls.
    if (!WinHttpQueryDataAvailable(req.get(), nullptr)) throw fail(GetLastError());
    if (const DWORD err = await()) throw fail(err);
    const DWORD ready = std::min(x->available, static_cast<DWORD>(x->buffer.size()));
    if (ready == 0) break;
    if (!WinHttpReadData(req.get(), x->buffer.data(), ready, nullptr)) throw fail(GetLastError());
    if (const DWORD err = await()) throw fail(err);
    const DWORD got = x->read;
    if (got == 0) break;
    const std::string& chunk = x->buffer;
    if (resp.status >= 400 && received + got > error_limit) {
      // An error reply's body is cut at its limit; the rest is not read.
      resp.body.append(chunk.data(), static_cast<std::size_t>(error_limit - received));
      return resp;
    }
    received += got;
    if (received > settings_.max_body) {
      throw HttpError(
          resp.url + ": Network Error: the reply is larger than " + std::to_string(settings_.max_body) + " bytes",
          false, true);
    }
    const std::string_view data(chunk.data(), got);
    // The body of an error reply stays in the response; only a successful one reaches the sink.
    if (sink && resp.status < 400) {
      if (!sink(data)) throw HttpError(resp.url + ": Network Error: the transfer was stopped", false);
    } else {
      resp.body.append(data);
    }
  }
  if (announced && received != *announced) {
    throw HttpError(resp.url + ": Network Error: the reply ended after " + std::to_string(received) + " of " +
                        std::to_string(*announced) + " bytes",
                    false);
  }
  return resp;
}

}  // namespace qm
