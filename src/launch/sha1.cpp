/*
 * Wraps an OpenSSL digest context from allocation through chunked input to hex text.
 */
#include "launch/sha1.hpp"

#include <array>
#include <new>

namespace qm {

EvpDigest::EvpDigest(const EVP_MD* md) : ctx_(EVP_MD_CTX_new()) {
  if (ctx_ == nullptr || EVP_DigestInit_ex(ctx_, md, nullptr) != 1) {
    // The destructor does not run when a constructor throws, so the context is freed here; freeing
    // null is harmless.
    EVP_MD_CTX_free(ctx_);
    throw std::bad_alloc();
  }
}

EvpDigest::~EvpDigest() { EVP_MD_CTX_free(ctx_); }

void EvpDigest::update(const void* data, std::size_t n) { EVP_DigestUpdate(ctx_, data, n); }

std::string EvpDigest::hex() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> md{};
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx_, md.data(), &len);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) {
    // High half first: byte 0x3f gives "3", then "f".
    out.push_back(kDigits[md[i] >> 4]);
    out.push_back(kDigits[md[i] & 0xF]);
  }
  return out;
}

}  // namespace qm
