#pragma once
// The skin and cape of any player name: a six-hour cache in "skincache", then the game's
// player lookup, session profile and texture server; a stale cache copy or the public
// skin-image service when the game's services fail.
#include <chrono>
#include <string>
#include <string_view>

#include "auth/skin_data.hpp"
#include "core/app.hpp"

namespace qm {

inline constexpr std::chrono::seconds kSkinCacheLifetime{21600};

// The body of `fetch_skin`. Throws qm::Error with the reply text.
[[nodiscard]] SkinData lookup_skin(App& app, std::string_view name);

// One GET of the player lookup or the profile textures, as UTF-8 text. Fails with "Player not
// found" (404, 204), "RATE_LIMITED" (429), "Network error: {}" or the read failure's text.
[[nodiscard]] std::string get_lookup_text(const std::string& address);

// The text passed on when the game's services limit requests.
inline constexpr std::string_view kRateLimitedMarker = "RATE_LIMITED";

}  // namespace qm
