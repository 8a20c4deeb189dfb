/*
 * Checks the hashing, random, AES-GCM, Ed25519 and comparison functions, first against published
 * vectors, then against inputs that must be refused. Vectors are written in hex while the
 * functions work on raw byte strings, so text::HexEncode and unhex convert between the two. The
 * refusal cases start from a valid input and change one thing at a time, so a failure points at
 * the part that went unchecked.
 */
#include "internal/base/crypto.h"

#include <gtest/gtest.h>

#include "internal/base/text.h"

namespace vf::crypto {
namespace {

// EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns void.
// After a bad digit the test is marked failed but runs on with whatever was decoded.
std::string unhex(std::string_view h) {
  std::string out;
  EXPECT_TRUE(text::HexDecode(h, out)) << h;
  return out;
}

TEST(Crypto, DigestsMatchKnownVectors) {
  EXPECT_EQ(SHA1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(SHA256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(SHA256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // SHA256 returns raw bytes, so 32 here against the 64 digits of SHA256Hex.
  EXPECT_EQ(SHA256("abc").size(), 32u);
  SHA256Stream pieces;
  // The digest must not depend on where the input is cut, and an empty piece must change nothing.
  for (std::string_view part : {"a", "", "bc"}) pieces.Update(part);
  EXPECT_EQ(pieces.Final(), SHA256("abc"));
  // RFC 4231 test case 2.
  EXPECT_EQ(text::HexEncode(HMACSHA256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST(Crypto, RandomBytes) {
  std::string a = Must(RandomBytes(32));
  std::string b = Must(RandomBytes(32));
  EXPECT_EQ(a.size(), 32u);
  // Two equal draws of 32 random bytes are too unlikely to make this flaky.
  EXPECT_NE(a, b);
  EXPECT_EQ(Must(RandomBytes(0)), "");
}

TEST(Crypto, AESGCMKnownVector) {
  // GCM test case 14: zero key and nonce, one zero block.
  std::string key(32, '\0');
  std::string nonce(12, '\0');
  std::string sealed = Must(SealAESGCM(key, nonce, std::string(16, '\0')));
  // 64 hex digits are 32 bytes: 16 of ciphertext followed by the 16-byte tag.
  EXPECT_EQ(text::HexEncode(sealed), "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919");
  EXPECT_EQ(Must(OpenAESGCM(key, nonce, sealed)), std::string(16, '\0'));
}

TEST(Crypto, AESGCMRoundTripAndTampering) {
  const std::string key = Must(RandomBytes(32));
  const std::string nonce = Must(RandomBytes(12));
  const std::string secret = "the secret token";
  const std::string aad = "record-7";
  const std::string sealed = Must(SealAESGCM(key, nonce, secret, aad));
  // ASSERT, since the cases below index into sealed and cut it. The secret has 16 characters, so
  // sealed has 32 bytes.
  ASSERT_EQ(sealed.size(), secret.size() + 16);
  EXPECT_EQ(Must(OpenAESGCM(key, nonce, sealed, aad)), secret);
  // An empty plaintext seals to the tag alone and still has to open as a success.
  EXPECT_EQ(Must(OpenAESGCM(key, nonce, Must(SealAESGCM(key, nonce, "")))), "");

  // Flips one bit in a copy, so sealed itself stays valid for the other cases.
  auto flipped = [&](size_t i) {
    std::string s = sealed;
    s[i] = static_cast<char>(s[i] ^ 1);
    return s;
  };
  std::string otherNonce = nonce;
  otherNonce[0] = static_cast<char>(otherNonce[0] ^ 1);
  const std::vector<Result<std::string>> bad = {
      OpenAESGCM(key, nonce, flipped(0), aad),                    // ciphertext
      OpenAESGCM(key, nonce, flipped(sealed.size() - 1), aad),    // tag
      OpenAESGCM(key, nonce, sealed, "record-8"),                 // other associated data
      OpenAESGCM(key, otherNonce, sealed, aad),
      OpenAESGCM(key, nonce, sealed.substr(0, 15), aad),          // shorter than a tag
      OpenAESGCM(Must(RandomBytes(32)), nonce, sealed, aad),
  };
  // Each case must give the same text, so a caller cannot tell from the message which input was
  // wrong.
  for (const auto& r : bad) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "crypto: message authentication failed");
  }

  auto shortKey = SealAESGCM("short", nonce, secret);
  ASSERT_FALSE(shortKey);
  EXPECT_EQ(shortKey.error().Message().find("short"), std::string::npos);  // no key material in text
  // A nonce of 3 bytes is refused in both directions.
  EXPECT_FALSE(SealAESGCM(key, "123", secret));
  EXPECT_FALSE(OpenAESGCM(key, "123", sealed));
}

TEST(Crypto, Ed25519Verify) {
  // RFC 8032 section 7.1, tests 1 and 2.
  const std::string pub1 = unhex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const std::string sig1 = unhex(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25b"
      "f5f0595bbe24655141438e7a100b");
  const std::string pub2 = unhex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  const std::string sig2 = unhex(
      "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b"
      "2eaeb4302aeeb00d291612bb0c00");
  // Test 1 signs the empty message, test 2 the single byte 0x72.
  EXPECT_TRUE(VerifyEd25519(pub1, "", sig1));
  EXPECT_TRUE(VerifyEd25519(pub2, "\x72", sig2));

  std::string badSig = sig1;
  badSig[10] = static_cast<char>(badSig[10] ^ 0x40);
  EXPECT_FALSE(VerifyEd25519(pub1, "", badSig));
  // The signature is intact here, but first the message and then the key is not the one it was
  // made for.
  EXPECT_FALSE(VerifyEd25519(pub1, "x", sig1));
  EXPECT_FALSE(VerifyEd25519(pub2, "", sig1));
  // A key of 31 bytes or a signature of 63 gives false, like any other mismatch.
  EXPECT_FALSE(VerifyEd25519(pub1.substr(0, 31), "", sig1));
  EXPECT_FALSE(VerifyEd25519(pub1, "", sig1.substr(0, 63)));
}

// Covers results only, not timing: two empty strings are equal, and a prefix is not equal to the
// longer string.
TEST(Crypto, ConstantTimeEqual) {
  EXPECT_TRUE(ConstantTimeEqual("", ""));
  EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
  EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
  EXPECT_FALSE(ConstantTimeEqual("abc", "ab"));
}

}  // namespace
}  // namespace vf::crypto
