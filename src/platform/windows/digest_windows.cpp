// Message digests through BCrypt.
#include <windows.h>

#include <bcrypt.h>

#include <new>

#include "platform/digest.hpp"

namespace qm::platform {

// Holds the algorithm provider, the running hash and the digest's byte count for one Digest. The
// constructor fills them in that order, update() feeds the hash any number of times, and finish()
// ends it once and returns raw bytes, not hex text. The destructor frees the hash before its
// provider, also after a constructor that failed halfway.
struct Digest::State {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ULONG length = 0;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (alg != nullptr) BCryptCloseAlgorithmProvider(alg, 0);
  }
};

Digest::Digest(DigestKind kind) : state_(std::make_unique<State>()) {
  const wchar_t* id = kind == DigestKind::md5    ? BCRYPT_MD5_ALGORITHM
                      : kind == DigestKind::sha1 ? BCRYPT_SHA1_ALGORITHM
                                                 : BCRYPT_SHA512_ALGORITHM;
  ULONG got = 0;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&state_->alg, id, nullptr, 0)) ||
      !BCRYPT_SUCCESS(BCryptGetProperty(state_->alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&state_->length),
                                        sizeof state_->length, &got, 0)) ||
      !BCRYPT_SUCCESS(BCryptCreateHash(state_->alg, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    throw std::bad_alloc();
  }
}

Digest::~Digest() = default;

void Digest::update(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  while (n > 0) {
    // BCrypt takes a 32-bit length, so larger input goes in pieces of at most 1 GiB: 2.5 GiB takes
    // three calls.
    const auto chunk = static_cast<ULONG>(std::min<std::size_t>(n, 1u << 30));
    BCryptHashData(state_->hash, const_cast<PUCHAR>(p), chunk, 0);
    p += chunk;
    n -= chunk;
  }
}

std::string Digest::finish() {
  std::string out(state_->length, '\0');
  BCryptFinishHash(state_->hash, reinterpret_cast<PUCHAR>(out.data()), state_->length, 0);
  return out;
}

}  // namespace qm::platform
