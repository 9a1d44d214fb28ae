#pragma once
// The protected per-user store of the Microsoft accounts' tokens. The pages keep their account
// list in page storage without tokens; the access and refresh token of each account live here,
// under the account's id, in a file of the data folder that only the current user may read.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"

namespace qm {

// The store's file in the data folder.
[[nodiscard]] std::filesystem::path account_tokens_file();

// Each token read or stored here is also held (held_secrets.hpp), so that no copy for support
// carries one.

// Every stored account's tokens: {"<id>": {"access": text, "refresh": text}, ...}. A missing or
// damaged file gives the empty object, so the pages still start; a stored entry of another shape
// is left out and the others are kept. A stored file that cannot be read at all (held by another
// program, too big) throws qm::Error, so that the pages do not take it for an empty store.
[[nodiscard]] Json load_account_tokens();

// Replaces the whole store with `tokens` (same shape as above). The file is written beside and
// renamed over the old one, readable by the current user only. Throws qm::Error with
// "invalid tokens" for any other shape, before anything is written. A stored file that is not a
// whole valid store is renamed aside ("account-tokens.json.damaged-<seconds>") once the new store
// is written beside it, never written over; when that fails, so does the save. With `listed` (the
// ids of the Microsoft accounts the pages still list), every damaged copy kept beside keeps only
// the entries of listed accounts (a copy that is no JSON: the whole entries of listed accounts
// still found in it, written afresh as a store), and goes when none is left.
void save_account_tokens(const Json& tokens, const std::optional<std::vector<std::string>>& listed = std::nullopt);

// The product network's sign-in token, kept in the same protected way in a file of its own
// beside the account tokens. An empty text means not connected; a missing or unreadable file
// gives the empty text.
[[nodiscard]] std::filesystem::path network_token_file();
[[nodiscard]] std::string load_network_token();
// Replaces the stored token (the empty text removes the file). Throws qm::Error with
// "invalid sign-in token" for a token over 5,000 bytes or with control characters.
void save_network_token(std::string_view token);

// Whether a file name is one of the stores' or a copy of one (set aside when damaged, a
// temporary name while written, a kept old copy): the store's name followed by anything, in any
// letter case.
[[nodiscard]] bool is_token_store_name(std::string_view name);

// Reads both stores once, so that their tokens are held from the start, before the pages ask.
void hold_stored_tokens();

}  // namespace qm
