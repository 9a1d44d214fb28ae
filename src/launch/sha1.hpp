#pragma once
// A streaming SHA-1: feed chunks, then read the digest as 40 lower-case hex digits.
#include <cstddef>
#include <string>

#include <openssl/evp.h>

namespace qm {

class Sha1 {
 public:
  Sha1();
  ~Sha1();
  Sha1(const Sha1&) = delete;
  Sha1& operator=(const Sha1&) = delete;

  void update(const void* data, std::size_t n);
  // The digest of everything fed so far; call once, after the last chunk.
  [[nodiscard]] std::string hex();

 private:
  EVP_MD_CTX* ctx_;
};

}  // namespace qm
