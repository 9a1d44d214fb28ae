#pragma once
// Streaming message digests from the system's cryptography (BCrypt on Windows, OpenSSL here).
#include <cstddef>
#include <memory>
#include <string>

namespace qm::platform {

enum class DigestKind { md5, sha1, sha512 };

class Digest {
 public:
  explicit Digest(DigestKind kind);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(const void* data, std::size_t n);
  // The digest's bytes of everything fed so far; call once, after the last chunk.
  [[nodiscard]] std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm::platform
