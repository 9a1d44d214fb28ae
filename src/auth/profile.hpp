#pragma once
// The signed-in player's game profile (active skin and owned capes, pictures included) and the
// cape choice, through the game services with the game access token.
#include <optional>
#include <string>
#include <string_view>

#include "core/json.hpp"
#include "net/http.hpp"

namespace qm {

// `AccountProfile`: {capes, id, name, skin, skinId, variant}, members in alphabetical order;
// each `CapeEntry` is {active, alias, id, png}.
[[nodiscard]] Json account_profile(std::string_view token);

// Refuses a game token that cannot be sent as it is (empty, or holding a control character)
// with the text the services give for a token they do not accept.
void require_profile_token(std::string_view token);

// Wears the cape `cape_id`, or takes the cape off when it is nullopt.
void set_cape(std::string_view token, const std::optional<std::string>& cape_id);

// The failure text of a profile or cape request that answered `status` (400 or above).
[[nodiscard]] std::string profile_error_text(const HttpResponse& response);
// The failure text of a profile or cape request that never got a reply.
[[nodiscard]] std::string profile_error_text(const HttpError& error);

// The game services' base address (profile, capes, skin upload).
[[nodiscard]] std::string game_services_base();

}  // namespace qm
