#include "auth/offline_uuid.hpp"

#include <array>
#include <stdexcept>

#include <openssl/evp.h>

namespace qm {

std::string offline_uuid(std::string_view name) {
  const std::string text = "OfflinePlayer:" + std::string(name);
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_md5(), nullptr) != 1 || size != 16) {
    throw std::runtime_error("MD5 is not available");
  }
  digest[6] = static_cast<unsigned char>((digest[6] & 0x0F) | 0x30);  // version 3
  digest[8] = static_cast<unsigned char>((digest[8] & 0x3F) | 0x80);  // RFC 4122 variant
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 0x0F]);
  }
  return out;
}

}  // namespace qm
