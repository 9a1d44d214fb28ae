/*
 * Computes MD5, SHA-1 or SHA-512 through OpenSSL's EVP interface: the constructor picks the
 * algorithm, update feeds one running context and finish reads the result out.
 */
#include <new>

#include <openssl/evp.h>

#include "platform/digest.hpp"

namespace qm::platform {

struct Digest::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(DigestKind kind) : state_(std::make_unique<State>()) {
  const EVP_MD* md = kind == DigestKind::md5 ? EVP_md5() : kind == DigestKind::sha1 ? EVP_sha1() : EVP_sha512();
  state_->ctx = EVP_MD_CTX_new();
  // If this throws, the member state_ is already built and gets destroyed, which frees a context
  // allocated above.
  if (state_->ctx == nullptr || EVP_DigestInit_ex(state_->ctx, md, nullptr) != 1) throw std::bad_alloc();
}

Digest::~Digest() = default;

void Digest::update(const void* data, std::size_t n) { EVP_DigestUpdate(state_->ctx, data, n); }

std::string Digest::finish() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_DigestFinal_ex(state_->ctx, md, &len);
  return std::string(reinterpret_cast<const char*>(md), len);
}

}  // namespace qm::platform
