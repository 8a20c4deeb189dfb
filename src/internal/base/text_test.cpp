/*
 * Exercises the UTF-8 text helpers with GoogleTest, mainly through tables of input and expected
 * output. The tests share no state, so they can run in any order. Malformed bytes recur across the
 * groups because they must pass through trimming, splitting and case mapping unchanged, while
 * decoding reports them as U+FFFD.
 */
#include "internal/base/text.h"

#include <gtest/gtest.h>

namespace vf::text {
namespace {

using Views = std::vector<std::string_view>;

TEST(Text, TrimSpaceUsesUnicodeWhiteSpace) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"\t\n\v\f\r x \u0085\u00a0", "x"},
      {"\u3000\u2000a b\u205f\u1680\u2028\u2029\u202f\u200a", "a b"},
      {"\u200bx\u200b", "\u200bx\u200b"},  // zero width space is not white space
      {" \xffx\xfe ", "\xffx\xfe"},         // invalid bytes are kept
      {" \u00a0 ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << c.in;
  EXPECT_EQ(TrimLeftSpace(" a "), "a ");
  EXPECT_EQ(TrimRightSpace(" a "), " a");
}

TEST(Text, FieldsAndSplit) {
  EXPECT_EQ(Fields(" a  b\u00a0c\n"), (Views{"a", "b", "c"}));
  EXPECT_TRUE(Fields(" \t").empty());
  EXPECT_EQ(Split("a,b,,c", ","), (Views{"a", "b", "", "c"}));
  EXPECT_EQ(Split("", ","), (Views{""}));
  EXPECT_EQ(Split("a::b", "::"), (Views{"a", "b"}));
  // An empty separator splits by character, not by byte: these six bytes give three pieces, with
  // the invalid byte standing alone.
  EXPECT_EQ(Split("a😀\xff", ""), (Views{"a", "😀", "\xff"}));
  EXPECT_EQ(Join({"a", "b", "c"}, ", "), "a, b, c");
  EXPECT_EQ(Join({}, ","), "");
  EXPECT_EQ(ReplaceAll("a.b.c", ".", "::"), "a::b::c");
  // An empty pattern matches before each character and once at the end, so two characters take
  // three insertions.
  EXPECT_EQ(ReplaceAll("ab", "", "-"), "-a-b-");
}

TEST(Text, SimpleCaseFolding) {
  struct Case {
    std::string a, b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"Go", "GO", true},
      {"σ", "ς", true},
      {"ΣΑΣ", "σας", true},
      {"k", "\u212a", true},  // Kelvin sign
      {"s", "ſ", true},       // long s
      {"µ", "Μ", true},       // micro sign and capital mu
      {"ǅ", "ǆ", true},       // title case
      {"ß", "ss", false},     // full folding only
      {"i", "İ", false},      // Turkic rules only
      {"ı", "I", false},
      {"a", "ab", false},
      {"\xff", "\xff", true},
      {"\xff", "\xfe", false},
      {"\xff", "\uFFFD", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.equal) << c.a << " vs " << c.b;
    // Fold must agree with EqualFold, or text used as a folded key would match differently from a
    // direct comparison. The \xff against U+FFFD row holds only if folding keeps the raw byte
    // instead of replacing it.
    EXPECT_EQ(Fold(c.a) == Fold(c.b), c.equal) << c.a << " vs " << c.b;
  }
  // The prefix has to be matched by character: the first three bytes of the text are the Kelvin
  // sign alone, while "kel" spends three bytes on three letters.
  EXPECT_TRUE(HasPrefixFold("\u212aELVIN scale", "kel"));  // 3-byte K against 1-byte k
  EXPECT_FALSE(HasPrefixFold("ke", "kel"));
  EXPECT_EQ(ToLower("ÀB\xff"), "àb\xff");
  EXPECT_EQ(ToUpper("àb"), "ÀB");
}

TEST(Text, Runes) {
  EXPECT_EQ(RuneCount("a\xffé😀"), 4u);
  EXPECT_EQ(TruncateRunes("héllo", 2), "hé");
  EXPECT_EQ(TruncateRunes("hé", 10), "hé");
  EXPECT_TRUE(ValidUTF8("héllo😀"));
  for (std::string_view bad : {"\xff", "\xc0\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"}) {
    EXPECT_FALSE(ValidUTF8(bad)) << HexEncode(bad);
  }
  EXPECT_EQ(Decode("a\xffé"), (std::u32string{U'a', 0xFFFD, U'é'}));
  // The round trip holds for valid text only, since an invalid byte decodes to U+FFFD and would be
  // written back as three bytes.
  EXPECT_EQ(Encode(Decode("héllo😀")), "héllo😀");
  EXPECT_EQ(Encode(char32_t{0xD800}), "\uFFFD");
}

TEST(Text, DecodeRuneAsGo) {
  struct Case {
    std::string_view in;
    char32_t r;
    size_t width;
  };
  const std::vector<Case> cases = {
      {"", 0xFFFD, 0},
      {"a", U'a', 1},
      {"\u00e9x", 0xE9, 2},
      {"\u20ac", 0x20AC, 3},
      {"\U0001F600", 0x1F600, 4},
      {"\uFFFD", 0xFFFD, 3},            // a replacement character written out is valid
      {"\xc0\x80", 0xFFFD, 1},          // overlong
      {"\xe0\x80\x80", 0xFFFD, 1},      // overlong
      {"\xed\xa0\x80", 0xFFFD, 1},      // surrogate
      {"\xf4\x90\x80\x80", 0xFFFD, 1},  // past U+10FFFF
      {"\xe2\x82", 0xFFFD, 1},          // cut off
      {"\x80", 0xFFFD, 1},
  };
  for (const Case& c : cases) {
    DecodedRune d = DecodeRune(c.in);
    EXPECT_EQ(d.r, c.r) << HexEncode(c.in);
    EXPECT_EQ(d.width, c.width) << HexEncode(c.in);
    // Empty text has width 0, so it counts as valid; a decoding loop has to stop on the width and
    // not on Valid().
    EXPECT_EQ(d.Valid(), c.r != 0xFFFD || c.width != 1) << HexEncode(c.in);
  }
}

TEST(Text, LettersDigitsAndCutsets) {
  // The cast prints a failing code point as a number, as C++20 deletes stream output of char32_t.
  for (char32_t r : {U'a', U'Z', U'é', U'中', U'ǅ', U'ʰ'}) EXPECT_TRUE(IsLetter(r)) << uint32_t(r);
  for (char32_t r : {U'1', U'_', U' ', U'٣', U'Ⅻ', char32_t{0x110000}}) EXPECT_FALSE(IsLetter(r)) << uint32_t(r);
  for (char32_t r : {U'0', U'9', U'٣', U'９'}) EXPECT_TRUE(IsDigit(r)) << uint32_t(r);
  for (char32_t r : {U'a', U'Ⅻ', U'½', U'²'}) EXPECT_FALSE(IsDigit(r)) << uint32_t(r);

  EXPECT_EQ(Trim("\t a b \r\n", " \t\r\n"), "a b");
  EXPECT_EQ(Trim(" \u00a0", " "), "\u00a0");  // only the bytes of the set
  EXPECT_EQ(Trim("  ", " "), "");
  EXPECT_EQ(TrimRight("http://h///", "/"), "http://h");
  EXPECT_EQ(TrimRight("///", "/"), "");
  EXPECT_EQ(Trimmed("\u3000 x \u3000"), "x");
}

TEST(Text, HexAndBase64) {
  std::string out;
  // The explicit length is needed because the leading zero byte would otherwise end the string.
  EXPECT_EQ(HexEncode(std::string_view("\x00\xff\x10", 3)), "00ff10");
  EXPECT_TRUE(HexDecode("00FFa0", out));
  EXPECT_EQ(out, std::string_view("\x00\xff\xa0", 3));
  EXPECT_FALSE(HexDecode("0", out));
  EXPECT_FALSE(HexDecode("zz", out));

  // RFC 4648 vectors.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, b64] : vectors) {
    EXPECT_EQ(Base64Encode(plain), b64);
    // The same out serves every row, so decoding must replace its content: appending "fo" to the
    // earlier "f" would give "ffo". A failed decode stops the test before out is compared.
    ASSERT_TRUE(Base64Decode(b64, out)) << b64;
    EXPECT_EQ(out, plain);
  }
  // The bits of fb ff regroup as 62, 63 and 60, which reach both characters that differ between
  // the alphabets: + and / here, - and _ in the URL-safe form.
  EXPECT_EQ(Base64Encode("\xfb\xff"), "+/8=");
  EXPECT_EQ(Base64URLEncode("\xfb\xff"), "-_8");
  EXPECT_EQ(Base64URLEncode("\xfb\xff", true), "-_8=");
  for (std::string_view ok : {"-_8", "+/8=", "-_8="}) {
    ASSERT_TRUE(Base64Decode(ok, out)) << ok;
    EXPECT_EQ(out, "\xfb\xff");
  }
  // In order: padding one short, too few bits for a byte, a stray character after a full group,
  // data after padding, and one pad too many.
  for (std::string_view bad : {"Zg=", "Z", "Zm9v!", "Zg==Zg==", "Zg==="}) {
    EXPECT_FALSE(Base64Decode(bad, out)) << bad;
  }
}

}  // namespace
}  // namespace vf::text
