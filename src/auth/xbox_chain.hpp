#pragma once
// The token chain after a successful Microsoft token reply: Xbox Live user authentication, XSTS
// authorization for the game services, the game services' login and the game profile.
#include "auth/account_data.hpp"
#include "core/json.hpp"

namespace qm {

// Walks the chain for one Microsoft token reply. Each step runs only when the one before
// succeeded; the first failure throws qm::Error with its text. No text carries a token.
[[nodiscard]] AccountData complete_sign_in(const Json& token_reply);

}  // namespace qm
