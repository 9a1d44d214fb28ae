#pragma once
// The checks every HTTP client makes before sending a request.
#include <string_view>

#include "net/http.hpp"

namespace qm {

// Refuses a request whose address, method or headers could not be sent exactly as given (a line
// break or NUL would end a header line early). The text names the header, never its value.
void check_http_request(const HttpRequest& request, std::string_view user_agent);

}  // namespace qm
