/*
 * Masks a known token by copying the text between its occurrences.
 */
#include "launch/token_mask.hpp"

namespace qm {

namespace {
constexpr std::size_t kShortestMasked = 9;
constexpr std::string_view kMask = "***";
}  // namespace

std::string mask_known_token(std::string_view text, std::optional<std::string_view> token) {
  // The length test also stops an empty token, which find would match without `from` ever
  // advancing.
  if (!token || token->size() < kShortestMasked) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t at = text.find(*token); at != std::string_view::npos; at = text.find(*token, from)) {
    out.append(text.substr(from, at - from));
    out.append(kMask);
    from = at + token->size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace qm
