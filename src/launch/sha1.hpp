#pragma once
// Streaming digests: feed chunks, then read the digest as lower-case hex digits
// (SHA-1: 40 digits, SHA-512: 128 digits).
#include <cstddef>
#include <string>

#include <openssl/evp.h>

namespace qm {

class EvpDigest {
 public:
  explicit EvpDigest(const EVP_MD* md);
  ~EvpDigest();
  EvpDigest(const EvpDigest&) = delete;
  EvpDigest& operator=(const EvpDigest&) = delete;

  void update(const void* data, std::size_t n);
  // The digest of everything fed so far; call once, after the last chunk.
  [[nodiscard]] std::string hex();

 private:
  EVP_MD_CTX* ctx_;
};

class Sha1 : public EvpDigest {
 public:
  Sha1() : EvpDigest(EVP_sha1()) {}
};

class Sha512 : public EvpDigest {
 public:
  Sha512() : EvpDigest(EVP_sha512()) {}
};

}  // namespace qm
