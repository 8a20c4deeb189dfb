/*
 * Wraps OpenSSL's EVP, HMAC and random calls behind functions that take string views and return
 * raw bytes in strings. Digest and HMAC failures come back as an empty string, random and AES-GCM
 * failures as an Error, and signature checks as false. Sealing and opening share one layout,
 * ciphertext then tag, and one length check on key and nonce. OpenSSL objects made in the cipher
 * and signature functions sit in unique_ptrs, so each early return frees them.
 */
#include "internal/base/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <memory>

#include "internal/base/text.h"

namespace vf::crypto {
namespace {

// OpenSSL takes unsigned pointers; the length must be passed alongside, since a view need not end
// in a null byte.
const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The buffer fits the largest digest OpenSSL supports, and n cuts the result to the real size,
// such as 20 bytes for SHA-1.
std::string digest(const EVP_MD* md, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(data.data(), data.size(), out, &n, md, nullptr) != 1) return {};
  return std::string(reinterpret_cast<char*>(out), n);
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

constexpr size_t keySize = 32;
constexpr size_t nonceSize = 12;
constexpr size_t tagSize = 16;

// EVP init receives bare pointers and reads as many bytes as the cipher needs, so a 16-byte key
// would be read past its end without this check.
Result<void> checkKeyNonce(std::string_view key, std::string_view nonce) {
  if (key.size() != keySize) return Error("crypto: AES-256-GCM key must be 32 bytes");
  if (nonce.size() != nonceSize) return Error("crypto: AES-256-GCM nonce must be 12 bytes");
  return Ok();
}

}  // namespace

std::string SHA1(std::string_view data) { return digest(EVP_sha1(), data); }
std::string SHA256(std::string_view data) { return digest(EVP_sha256(), data); }
std::string SHA1Hex(std::string_view data) { return text::HexEncode(SHA1(data)); }
std::string SHA256Hex(std::string_view data) { return text::HexEncode(SHA256(data)); }

// If allocation fails, ctx_ stays null: Update then does nothing and Final returns an empty
// string.
SHA256Stream::SHA256Stream() : ctx_(EVP_MD_CTX_new()) {
  if (ctx_) EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr);
}
SHA256Stream::~SHA256Stream() { EVP_MD_CTX_free(ctx_); }
void SHA256Stream::Update(std::string_view data) {
  if (ctx_) EVP_DigestUpdate(ctx_, data.data(), data.size());
}
std::string SHA256Stream::Final() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (!ctx_ || EVP_DigestFinal_ex(ctx_, out, &n) != 1) return {};
  return std::string(reinterpret_cast<char*>(out), n);
}

std::string HMACSHA256(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  // A zero-length key still needs a valid pointer.
  static const unsigned char empty = 0;
  const unsigned char* k = key.empty() ? &empty : bytes(key);
  if (!HMAC(EVP_sha256(), k, static_cast<int>(key.size()), bytes(data), data.size(), out, &n)) {
    return {};
  }
  return std::string(reinterpret_cast<char*>(out), n);
}

Result<std::string> RandomBytes(size_t n) {
  std::string out(n, '\0');
  // A request for zero bytes skips the generator and succeeds with an empty string.
  if (n > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    return Error("crypto: random source failed");
  }
  return out;
}

// The caller chooses the nonce and must never repeat it under the same key, because GCM loses both
// secrecy and authenticity when a nonce is reused. A 5-byte plaintext gives 21 bytes: 5 of
// ciphertext, then the 16-byte tag.
Result<std::string> SealAESGCM(std::string_view key, std::string_view nonce,
                               std::string_view plaintext, std::string_view aad) {
  VF_TRY(checkKeyNonce(key, nonce));
  CipherCtx ctx(EVP_CIPHER_CTX_new());
  const Error failed("crypto: AES-256-GCM seal failed");
  if (!ctx) return failed;
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1) {
    return failed;
  }
  int n = 0;
  // A null output pointer marks the input as additional data, which is authenticated but not
  // encrypted. It must go in before the plaintext.
  if (!aad.empty() &&
      EVP_EncryptUpdate(ctx.get(), nullptr, &n, bytes(aad), static_cast<int>(aad.size())) != 1) {
    return failed;
  }
  std::string out(plaintext.size() + tagSize, '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  if (!plaintext.empty()) {
    if (EVP_EncryptUpdate(ctx.get(), dst, &n, bytes(plaintext), static_cast<int>(plaintext.size())) != 1) {
      return failed;
    }
    written = n;
  }
  // GCM adds no padding, so this writes no bytes, but it completes the tag, which can be read only
  // afterwards.
  if (EVP_EncryptFinal_ex(ctx.get(), dst + written, &n) != 1) return failed;
  written += n;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, dst + written) != 1) return failed;
  out.resize(static_cast<size_t>(written) + tagSize);
  return out;
}

Result<std::string> OpenAESGCM(std::string_view key, std::string_view nonce,
                               std::string_view sealed, std::string_view aad) {
  VF_TRY(checkKeyNonce(key, nonce));
  const Error failed("crypto: message authentication failed");
  // Without this check the subtraction below would wrap for short input. Exactly 16 bytes is
  // allowed and stands for an empty plaintext.
  if (sealed.size() < tagSize) return failed;
  std::string_view body = sealed.substr(0, sealed.size() - tagSize);
  // The tag is copied because the ctrl call takes a non-const pointer.
  std::string tag(sealed.substr(sealed.size() - tagSize));

  CipherCtx ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return failed;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1) {
    return failed;
  }
  int n = 0;
  if (!aad.empty() &&
      EVP_DecryptUpdate(ctx.get(), nullptr, &n, bytes(aad), static_cast<int>(aad.size())) != 1) {
    return failed;
  }
  std::string out(body.size(), '\0');
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  int written = 0;
  if (!body.empty()) {
    if (EVP_DecryptUpdate(ctx.get(), dst, &n, bytes(body), static_cast<int>(body.size())) != 1) {
      return failed;
    }
    written = n;
  }
  // The expected tag must be set before the final call, which does the comparison.
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1) return failed;
  // Nothing decrypted leaves this function unless the tag matched.
  if (EVP_DecryptFinal_ex(ctx.get(), dst + written, &n) != 1) {
    // Plaintext is already in the buffer at this point. OPENSSL_cleanse wipes it in a way the
    // optimizer will not drop, unlike a plain memset before destruction.
    OPENSSL_cleanse(out.data(), out.size());
    return failed;
  }
  written += n;
  out.resize(static_cast<size_t>(written));
  return out;
}

bool VerifyEd25519(std::string_view pub, std::string_view msg, std::string_view sig) {
  if (pub.size() != 32 || sig.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(pub), pub.size()));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx) return false;
  // The digest argument is null because Ed25519 does its own hashing; it also needs the whole
  // message in one call, so there is no update step.
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  static const unsigned char empty = 0;
  const unsigned char* m = msg.empty() ? &empty : bytes(msg);
  // Errors can give results other than 0, so only exactly 1 counts as valid.
  return EVP_DigestVerify(ctx.get(), bytes(sig), sig.size(), m, msg.size()) == 1;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  // CRYPTO_memcmp takes a single length for both buffers, so sizes must match first; a length
  // mismatch therefore returns early.
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vf::crypto
