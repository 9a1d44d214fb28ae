#include "auth/xbox_http.hpp"

#include <chrono>

#include "core/error.hpp"

namespace qm {

HttpClient sign_in_agent() {
  HttpSettings s;
  s.user_agent = "Quillmora/0.5.0";
  s.total_timeout = std::chrono::seconds(20);
  // Every exchange carries a token; none is re-sent to an address that a reply names. A redirect
  // is answered like any other status that is not 200.
  s.max_redirects = 0;
  s.max_body = kMaxJsonReply;
  return HttpClient(s);
}

JsonReply send_for_json(HttpClient& client, const HttpRequest& request) {
  HttpResponse resp;
  try {
    resp = client.send(request);
  } catch (const HttpError& e) {
    // The client's text names the address and the kind of failure, never a header or body.
    throw Error(std::string("Network error: ") + e.text());
  }
  JsonReply out{resp.status, nullptr};
  try {
    out.body = read_json_body(resp.body);
  } catch (const Error&) {
    // Callers still act on the status.
  }
  return out;
}

bool is_token_text(std::string_view token) {
  if (token.empty()) return false;
  for (const char c : token) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

JsonReply post_json(HttpClient& client, std::string_view url, const nlohmann::json& body) {
  HttpRequest req;
  req.method = "POST";
  req.url = std::string(url);
  req.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
  // nlohmann::json keeps members sorted by name, which is the order these services expect.
  req.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return send_for_json(client, req);
}

JsonReply post_form(HttpClient& client, std::string_view url,
                    const std::vector<std::pair<std::string, std::string>>& fields) {
  HttpRequest req;
  req.method = "POST";
  req.url = std::string(url);
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  req.body = form_encode(fields);
  return send_for_json(client, req);
}

}  // namespace qm
