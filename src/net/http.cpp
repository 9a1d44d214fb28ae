#include "net/http.hpp"

#include <cctype>

#include "net/http_checks.hpp"

namespace qm {
namespace {

// A CR or LF would end a header line early and start another of the text's choosing; the
// client libraries take C strings, so a NUL would silently cut the text short.
bool has_line_break_or_nul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

// Refuses a request whose address, method or headers could not be sent exactly as given. The
// text names the header, never its value (which may be a token).
void check_http_request(const HttpRequest& request, std::string_view user_agent) {
  if (has_line_break_or_nul(request.url)) throw Error("The request address holds a line break or NUL character");
  if (has_line_break_or_nul(request.method) || request.method.find(' ') != std::string::npos) {
    throw Error("The request method is not valid");
  }
  if (has_line_break_or_nul(user_agent)) {
    throw Error("The request header \"User-Agent\" holds a line break or NUL character");
  }
  for (const auto& [name, value] : request.headers) {
    if (name.empty() || name.find_first_of(std::string_view(":\r\n\0 \t", 6)) != std::string::npos) {
      throw Error("A request header name is not valid");
    }
    if (has_line_break_or_nul(value)) {
      throw Error("The request header \"" + name + "\" holds a line break or NUL character");
    }
  }
}

// Every client's plain GET: its send, with an error status as an error.
HttpResponse HttpClient::get(std::string_view url) {
  HttpRequest req;
  req.url = std::string(url);
  HttpResponse resp = send(req);
  if (resp.status >= 400) throw Error(resp.status_text());
  return resp;
}

std::string HttpResponse::status_text() const {
  std::string text = url + ": status code " + std::to_string(status);
  if (redirected) text += " (redirected from " + first_url + ")";
  return text;
}

std::string url_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += url_encode(k) + "=" + url_encode(v);
  }
  return out;
}

}  // namespace qm
