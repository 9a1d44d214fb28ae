/*
 * Ends the running digest and spells its bytes in hex.
 */
#include "download/sha1.hpp"

namespace qm {

std::string HexDigest::hex() {
  const std::string md = digest_.finish();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(md.size() * 2);
  for (const char ch : md) {
    // Plain char may be negative, and c >> 4 would then index before kDigits.
    const auto c = static_cast<unsigned char>(ch);
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0xF]);
  }
  return out;
}

}  // namespace qm
