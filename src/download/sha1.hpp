#pragma once
// Streaming digests: feed chunks, then read the digest as lower-case hex digits
// (SHA-1: 40 digits, SHA-512: 128 digits).
#include <cstddef>
#include <string>

#include "platform/digest.hpp"

namespace qm {

class HexDigest {
 public:
  explicit HexDigest(platform::DigestKind kind) : digest_(kind) {}

  void update(const void* data, std::size_t n) { digest_.update(data, n); }
  // The digest of everything fed so far; call once, after the last chunk.
  [[nodiscard]] std::string hex();

 private:
  platform::Digest digest_;
};

class Sha1 : public HexDigest {
 public:
  Sha1() : HexDigest(platform::DigestKind::sha1) {}
};

class Sha512 : public HexDigest {
 public:
  Sha512() : HexDigest(platform::DigestKind::sha512) {}
};

}  // namespace qm
