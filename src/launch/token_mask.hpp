#pragma once
// The one rule for hiding the access token in what the launch writes down (the command text of
// the launcher log and its header line): the token is known, so exactly its text is hidden. Text
// that leaves for support goes through mask_secrets instead.
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// `text` with every occurrence of `token` written as "***", when the token is longer than 8
// bytes; a shorter, empty or missing token masks nothing (so a one-letter token cannot turn every
// such letter of a path into "***").
[[nodiscard]] std::string mask_known_token(std::string_view text, std::optional<std::string_view> token);

}  // namespace qm
