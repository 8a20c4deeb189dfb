#pragma once
// UTF-8 primitives shared by text, format and json; not for other packages.

#include <cstddef>
#include <string>
#include <string_view>

namespace vf::text {

struct DecodedRune {
  char32_t r;    // U+FFFD for an invalid byte
  size_t width;  // bytes consumed; 1 for an invalid byte, 0 for empty input
};

// Decodes the first code point as Go's utf8.DecodeRuneInString does: overlong
// forms, surrogates and values past U+10FFFF are invalid, one byte at a time.
DecodedRune decodeRune(std::string_view s);
// Appends r as UTF-8; surrogates and out-of-range values become U+FFFD.
void appendRune(std::string& out, char32_t r);
// Go's strconv.IsPrint: letters, marks, numbers, punctuation, symbols and ' '.
bool isPrint(char32_t r);

}  // namespace vf::text
