/*
 * Derives a UUID from the MD5 of a prefixed player name, with no state or randomness.
 */
#include "auth/offline_uuid.hpp"

#include <stdexcept>

#include "platform/digest.hpp"

namespace qm {

std::string offline_uuid(std::string_view name) {
  const std::string text = "OfflinePlayer:" + std::string(name);
  platform::Digest md5(platform::DigestKind::md5);
  md5.update(text.data(), text.size());
  std::string digest = md5.finish();
  // The indexing below needs all 16 bytes.
  if (digest.size() != 16) throw std::runtime_error("MD5 is not available");
  // Only the high half changes: 0xAB becomes 0x3B.
  digest[6] = static_cast<char>((digest[6] & 0x0F) | 0x30);  // version 3
  // The low six bits stay: 0xFF becomes 0xBF.
  digest[8] = static_cast<char>((digest[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Four hyphens and 32 digits fill the 36 reserved characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    const auto byte = static_cast<unsigned char>(digest[i]);
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
  }
  return out;
}

}  // namespace qm
