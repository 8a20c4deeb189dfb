#pragma once
// Digests, random bytes, AES-256-GCM and Ed25519 over OpenSSL. Byte strings are
// std::string holding raw bytes.

#include <string>
#include <string_view>

#include "internal/base/error.h"

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

namespace vf::crypto {

std::string SHA1(std::string_view data);    // 20 raw bytes
std::string SHA256(std::string_view data);  // 32 raw bytes
std::string SHA1Hex(std::string_view data);
std::string SHA256Hex(std::string_view data);
std::string HMACSHA256(std::string_view key, std::string_view data);

// SHA-256 over data that arrives in pieces (a download streamed to disk).
class SHA256Stream {
 public:
  SHA256Stream();
  ~SHA256Stream();
  SHA256Stream(const SHA256Stream&) = delete;
  SHA256Stream& operator=(const SHA256Stream&) = delete;
  void Update(std::string_view data);
  // The 32 raw bytes; the stream is spent afterwards.
  std::string Final();

 private:
  ::evp_md_ctx_st* ctx_;
};

// n bytes from the system's secure random source.
Result<std::string> RandomBytes(size_t n);

// AES-256-GCM with a 32-byte key and a 12-byte nonce; the output of Seal is
// ciphertext followed by the 16-byte tag (as Go's cipher.AEAD.Seal).
Result<std::string> SealAESGCM(std::string_view key, std::string_view nonce,
                               std::string_view plaintext, std::string_view aad = {});
// Fails (without saying why, so nothing leaks) when the tag does not match.
Result<std::string> OpenAESGCM(std::string_view key, std::string_view nonce,
                               std::string_view sealed, std::string_view aad = {});

// True when sig (64 bytes) is a valid Ed25519 signature of msg by pub (32 bytes).
bool VerifyEd25519(std::string_view pub, std::string_view msg, std::string_view sig);

// Equal lengths and bytes, in time that does not depend on where they differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

}  // namespace vf::crypto
