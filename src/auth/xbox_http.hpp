#pragma once
// The small HTTP helpers of the Microsoft sign-in: its client settings and the exchange that
// turns a transport failure into "Network error: {}" and any reply into (status, JSON or null).
#include <string_view>

#include "core/json.hpp"
#include "net/http.hpp"

namespace qm {

struct JsonReply {
  long status = 0;
  Json body;  // null when the body is not JSON
};

// A client with the sign-in settings: User-Agent "Quillmora/0.5.0", 20 seconds per exchange,
// redirects not followed, replies of at most kMaxJsonReply bytes.
[[nodiscard]] HttpClient sign_in_agent();

// Sends `request` and reads its reply, whatever the status. A transport failure throws
// Error("Network error: {client's description}").
[[nodiscard]] JsonReply send_for_json(HttpClient& client, const HttpRequest& request);

// POST of `body` as compact JSON with JSON Accept and Content-Type headers.
[[nodiscard]] JsonReply post_json(HttpClient& client, std::string_view url, const nlohmann::json& body);

// Whether a token can be sent as it came: not empty, no control character (a CR or LF would start
// a header line of its own, a NUL would cut it short). A token that fails is a bad reply or a bad
// argument, never sent on.
[[nodiscard]] bool is_token_text(std::string_view token);

// POST of a form, its fields in the given order.
[[nodiscard]] JsonReply post_form(HttpClient& client, std::string_view url,
                                  const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace qm
