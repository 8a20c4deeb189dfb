#pragma once
// Unicode helpers over UTF-8 text (utf8proc). Invalid bytes are kept as they
// are and count as one character each.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vf::text {

// One code point decoded from the front of UTF-8 text, as Go's
// utf8.DecodeRuneInString: an invalid or cut-off sequence (overlong forms,
// surrogates, values past U+10FFFF) decodes as U+FFFD one byte wide.
struct DecodedRune {
  char32_t r;
  size_t width;  // bytes consumed; 0 for empty text
  // False for an invalid byte (a U+FFFD written out in the text is valid).
  bool Valid() const { return !(r == 0xFFFD && width == 1); }
};
DecodedRune DecodeRune(std::string_view s);

// Go's unicode.IsLetter (categories L*) and unicode.IsDigit (Nd).
bool IsLetter(char32_t r);
bool IsDigit(char32_t r);

// Removes Unicode white space (Go's unicode.IsSpace) at both ends.
std::string_view TrimSpace(std::string_view s);
// TrimSpace as an owned string, for fields and keys.
std::string Trimmed(std::string_view s);
// Removes every leading and trailing byte found in cutset, an ASCII set
// (Go's strings.Trim and strings.TrimRight with such a set).
std::string_view Trim(std::string_view s, std::string_view cutset);
std::string_view TrimRight(std::string_view s, std::string_view cutset);
std::string_view TrimLeftSpace(std::string_view s);
std::string_view TrimRightSpace(std::string_view s);
bool IsSpace(char32_t c);

// Simple case folding of every code point (Go's strings.EqualFold rule).
std::string Fold(std::string_view s);
bool EqualFold(std::string_view a, std::string_view b);
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

// Number of code points.
size_t RuneCount(std::string_view s);
// The first n code points.
std::string_view TruncateRunes(std::string_view s, size_t n);
bool ValidUTF8(std::string_view s);
// Decodes code points; an invalid byte decodes as U+FFFD.
std::u32string Decode(std::string_view s);
std::string Encode(char32_t c);
std::string Encode(std::u32string_view s);

// Splits on any run of Unicode white space (Go's strings.Fields).
std::vector<std::string_view> Fields(std::string_view s);
// Splits on every occurrence of sep (Go's strings.Split; an empty s gives {""}).
std::vector<std::string_view> Split(std::string_view s, std::string_view sep);
std::string Join(const std::vector<std::string>& parts, std::string_view sep);
bool HasPrefixFold(std::string_view s, std::string_view prefix);
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// Lower-case hex of bytes, and back (nullopt-like empty result with ok=false on bad input).
std::string HexEncode(std::string_view bytes);
bool HexDecode(std::string_view hex, std::string& out);
// Standard Base64 with padding, and its URL-safe and unpadded variants on decode.
std::string Base64Encode(std::string_view bytes);
std::string Base64URLEncode(std::string_view bytes, bool pad = false);
bool Base64Decode(std::string_view b64, std::string& out);

}  // namespace vf::text
