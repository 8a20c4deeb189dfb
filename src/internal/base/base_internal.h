#pragma once
// UTF-8 primitives shared by text, format and json; not for other packages.

#include <cstddef>
#include <string>
#include <string_view>

namespace vf::text {

// Appends r as UTF-8; surrogates and out-of-range values become U+FFFD.
void appendRune(std::string& out, char32_t r);
// Go's strconv.IsPrint: letters, marks, numbers, punctuation, symbols and ' '.
bool isPrint(char32_t r);

}  // namespace vf::text
