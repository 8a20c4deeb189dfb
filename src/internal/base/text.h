#pragma once
// Unicode helpers over UTF-8 text (utf8proc). Invalid bytes are kept as they
// are and count as one character each.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vf::text {

// Removes Unicode white space (Go's unicode.IsSpace) at both ends.
std::string_view TrimSpace(std::string_view s);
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
