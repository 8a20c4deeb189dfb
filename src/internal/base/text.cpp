/*
 * Handles text as bytes that are expected to be UTF-8 but may not be. The rune-wise functions step
 * through DecodeRune, which takes at least one byte from non-empty input, so their loops end even
 * on broken text. appendRune is the way back from code points to bytes, and mapRunes joins the two
 * for case changes. Functions that return string_view point into the caller's bytes, which must
 * outlive the result. Hex and Base64 work on plain bytes and ignore runes.
 */
#include "internal/base/text.h"

#include <algorithm>

#include <utf8proc.h>

#include "internal/base/base_internal.h"

namespace vf::text {

DecodedRune DecodeRune(std::string_view s) {
  // Width 0 occurs only for empty input. A loop that decodes without first checking for the end
  // would stand still here.
  if (s.empty()) return {0xFFFD, 0};
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return {b0, 1};
  utf8proc_int32_t r = 0;
  // Four bytes is the longest UTF-8 sequence. Passing the length also keeps the read inside the
  // view, which need not end in NUL.
  const auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                  static_cast<utf8proc_ssize_t>(std::min<size_t>(s.size(), 4)), &r);
  // Skipping a single byte lets decoding resume at the next one: E2 28 gives one invalid byte and
  // then "(". The width also tells this from a real U+FFFD in the text, which takes three bytes.
  if (n <= 0) return {0xFFFD, 1};
  return {static_cast<char32_t>(r), static_cast<size_t>(n)};
}

bool IsLetter(char32_t r) {
  if (r < 0x80) return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z');
  if (r > 0x10FFFF) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return true;
    default:
      return false;
  }
}

// Only decimal digits count, so Arabic-Indic digits pass while ² and Ⅷ do not.
bool IsDigit(char32_t r) {
  if (r < 0x80) return r >= '0' && r <= '9';
  return r <= 0x10FFFF && utf8proc_category(static_cast<utf8proc_int32_t>(r)) == UTF8PROC_CATEGORY_ND;
}

void appendRune(std::string& out, char32_t r) {
  // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them first means the
  // branches below write only valid sequences.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    // The lead byte holds the top bits and the next one the low six: é is E9, giving C0|3 = C3 and
    // 80|29 = A9.
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    // For 😀, 1F600, the four bytes are F0 9F 98 80.
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool isPrint(char32_t r) {
  // Within Latin-1 this leaves out the controls, the no-break space A0 and the soft hyphen AD. The
  // plain space is the one separator that counts as printable.
  if (r <= 0xFF) {
    if (r >= 0x20 && r <= 0x7E) return true;
    if (r >= 0xA1 && r <= 0xFF) return r != 0xAD;
    return false;
  }
  if (r > 0x10FFFF) return false;
  // Letters, marks, numbers, punctuation and symbols: all but separators and others.
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(r))) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_CN:
      return false;
    default:
      return true;
  }
}

namespace {

// Simple case folding of one code point. utf8proc offers only full folding
// (ß -> ss), so this maps through upper then lower case, which puts every
// member of a case orbit (σ ς Σ, k K K, s S ſ) on one value. The Turkic
// dotted and dotless i fold only under full or Turkic rules, so they stay
// themselves, as with Go's EqualFold.
char32_t foldRune(char32_t r) {
  if (r < 0x80) return (r >= 'A' && r <= 'Z') ? r + ('a' - 'A') : r;
  if (r == 0x130 || r == 0x131) return r;
  auto c = static_cast<utf8proc_int32_t>(r);
  return static_cast<char32_t>(utf8proc_tolower(utf8proc_toupper(c)));
}

// Applies fn to each code point; invalid bytes are copied unchanged.
template <class F>
std::string mapRunes(std::string_view s, F fn) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    auto d = DecodeRune(s);
    // Invalid bytes bypass appendRune, which would turn them into a three-byte U+FFFD and lose the
    // original.
    if (d.Valid()) {
      appendRune(out, fn(d.r));
    } else {
      out.push_back(s[0]);
    }
    s.remove_prefix(d.width);
  }
  return out;
}

}  // namespace

bool IsSpace(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      // The range stops at 200A, so the zero width space 200B is not a space here.
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view TrimLeftSpace(std::string_view s) {
  while (!s.empty()) {
    auto d = DecodeRune(s);
    // An invalid byte ends the trim. A lone A0 byte is such a byte and is not taken for U+00A0.
    if (!d.Valid() || !IsSpace(d.r)) break;
    s.remove_prefix(d.width);
  }
  return s;
}

std::string_view TrimRightSpace(std::string_view s) {
  // The scan runs forward because rune borders are found from the front. For "a b " keep becomes
  // 1, then 3, and the result is "a b"; text of spaces alone leaves it at 0.
  size_t keep = 0;  // end of the last rune that is not space
  for (size_t i = 0; i < s.size();) {
    auto d = DecodeRune(s.substr(i));
    i += d.width;
    if (!d.Valid() || !IsSpace(d.r)) keep = i;
  }
  return s.substr(0, keep);
}

std::string_view TrimSpace(std::string_view s) { return TrimRightSpace(TrimLeftSpace(s)); }

std::string Trimmed(std::string_view s) { return std::string(TrimSpace(s)); }

// The cutset is a set of bytes, not runes: a multi-byte character in it would match byte by byte
// and could cut into another character.
std::string_view TrimRight(std::string_view s, std::string_view cutset) {
  const size_t end = s.find_last_not_of(cutset);
  return end == std::string_view::npos ? std::string_view() : s.substr(0, end + 1);
}

std::string_view Trim(std::string_view s, std::string_view cutset) {
  const size_t start = s.find_first_not_of(cutset);
  return start == std::string_view::npos ? std::string_view() : TrimRight(s.substr(start), cutset);
}

// For valid UTF-8, two strings give the same result exactly when EqualFold accepts them, as both
// rely on foldRune. The byte length may change.
std::string Fold(std::string_view s) { return mapRunes(s, foldRune); }

bool EqualFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    auto da = DecodeRune(a);
    auto db = DecodeRune(b);
    bool ia = !da.Valid();
    bool ib = !db.Valid();
    // An invalid byte equals only the same invalid byte, and does not match a real U+FFFD.
    if (ia || ib) {
      if (!(ia && ib && a[0] == b[0])) return false;
    } else if (da.r != db.r && foldRune(da.r) != foldRune(db.r)) {
      return false;
    }
    // The two sides advance by their own widths, since the Kelvin sign takes three bytes and its
    // match k takes one.
    a.remove_prefix(da.width);
    b.remove_prefix(db.width);
  }
  return a.empty() && b.empty();
}

std::string ToLower(std::string_view s) {
  return mapRunes(s, [](char32_t r) {
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(r)));
  });
}

std::string ToUpper(std::string_view s) {
  return mapRunes(s, [](char32_t r) {
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(r)));
  });
}

// An invalid byte counts as one, and so does a combining mark: e followed by U+0301 gives 2.
size_t RuneCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(DecodeRune(s).width);
    ++n;
  }
  return n;
}

std::string_view TruncateRunes(std::string_view s, size_t n) {
  size_t i = 0;
  // The cut falls between code points: two runes of "aé😀" are three bytes. If n exceeds the count,
  // the whole text comes back.
  for (size_t k = 0; k < n && i < s.size(); ++k) i += DecodeRune(s.substr(i)).width;
  return s.substr(0, i);
}

bool ValidUTF8(std::string_view s) {
  while (!s.empty()) {
    auto d = DecodeRune(s);
    if (!d.Valid()) return false;
    s.remove_prefix(d.width);
  }
  return true;
}

std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  while (!s.empty()) {
    auto d = DecodeRune(s);
    // An invalid byte is stored as U+FFFD, so encoding the result again does not restore the
    // original bytes.
    out.push_back(d.r);
    s.remove_prefix(d.width);
  }
  return out;
}

std::string Encode(char32_t c) {
  std::string out;
  appendRune(out, c);
  return out;
}

std::string Encode(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) appendRune(out, c);
  return out;
}

std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  // npos means that no field is open. In " ab c " a field opens at 1 and closes at 3, and the next
  // runs from 4 to 5; runs of spaces therefore give no empty fields.
  size_t start = std::string_view::npos;
  for (size_t i = 0; i < s.size();) {
    auto d = DecodeRune(s.substr(i));
    bool space = d.Valid() && IsSpace(d.r);
    if (space) {
      if (start != std::string_view::npos) {
        out.push_back(s.substr(start, i - start));
        start = std::string_view::npos;
      }
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += d.width;
  }
  // Closes a field that reaches the end of the text, where no space followed to do it.
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

std::vector<std::string_view> Split(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  if (sep.empty()) {
    // Each code point (or invalid byte) on its own.
    while (!s.empty()) {
      size_t w = DecodeRune(s).width;
      out.push_back(s.substr(0, w));
      s.remove_prefix(w);
    }
    return out;
  }
  size_t start = 0;
  for (size_t pos; (pos = s.find(sep, start)) != std::string_view::npos;) {
    out.push_back(s.substr(start, pos - start));
    start = pos + sep.size();
  }
  // Runs even if nothing follows the last separator, so there is one more piece than separators:
  // "a," gives "a" and an empty piece. Empty text gives one empty piece here, but none when sep is
  // empty.
  out.push_back(s.substr(start));
  return out;
}

std::string Join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

bool HasPrefixFold(std::string_view s, std::string_view prefix) {
  // Rune by rune: folded forms may differ in byte length (K and k).
  while (!prefix.empty()) {
    if (s.empty()) return false;
    auto dp = DecodeRune(prefix);
    auto ds = DecodeRune(s);
    // Compares one rune from each side; their widths may differ, so a byte count of the prefix
    // says nothing about how much of s it covers.
    if (!EqualFold(s.substr(0, ds.width), prefix.substr(0, dp.width))) return false;
    s.remove_prefix(ds.width);
    prefix.remove_prefix(dp.width);
  }
  return true;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string out;
  if (from.empty()) {
    // As Go: `to` before every code point and at the end.
    out += to;
    while (!s.empty()) {
      size_t w = DecodeRune(s).width;
      out += s.substr(0, w);
      out += to;
      s.remove_prefix(w);
    }
    return out;
  }
  size_t start = 0;
  for (size_t pos; (pos = s.find(from, start)) != std::string_view::npos;) {
    out += s.substr(start, pos - start);
    out += to;
    // The search goes on after the match in the source, so inserted text is not searched again and
    // matches do not overlap: "aaa" with "aa" replaced by "b" gives "ba".
    start = pos + from.size();
  }
  out += s.substr(start);
  return out;
}

std::string HexEncode(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The bytes must be unsigned, or those from 0x80 up could give a negative index into digits.
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 0xF]);
  }
  return out;
}

bool HexDecode(std::string_view hex, std::string& out) {
  // The result is cleared before the input is read, so hex must not be a view into out. On failure
  // out stays empty, because the bytes are gathered in tmp first.
  out.clear();
  if (hex.size() % 2 != 0) return false;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string tmp;
  tmp.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = val(hex[i]);
    int lo = val(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    tmp.push_back(static_cast<char>(hi << 4 | lo));
  }
  out = std::move(tmp);
  return true;
}

namespace {

std::string base64With(std::string_view bytes, const char* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  // Goes through unsigned char so that a high byte is not sign-extended over its neighbours in v.
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    out.push_back(alphabet[v >> 18 & 63]);
    out.push_back(alphabet[v >> 12 & 63]);
    out.push_back(alphabet[v >> 6 & 63]);
    out.push_back(alphabet[v & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest == 1) {
    // The missing low bytes count as zero, and only the characters that carry data are written:
    // "M" is 4D0000, giving indexes 19 and 16, thus "TQ" plus optional padding.
    uint32_t v = byte(i) << 16;
    out.push_back(alphabet[v >> 18 & 63]);
    out.push_back(alphabet[v >> 12 & 63]);
    if (pad) out += "==";
  } else if (rest == 2) {
    uint32_t v = byte(i) << 16 | byte(i + 1) << 8;
    out.push_back(alphabet[v >> 18 & 63]);
    out.push_back(alphabet[v >> 12 & 63]);
    out.push_back(alphabet[v >> 6 & 63]);
    if (pad) out += "=";
  }
  return out;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  return base64With(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/", true);
}

std::string Base64URLEncode(std::string_view bytes, bool pad) {
  return base64With(bytes, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_", pad);
}

// Accepts both alphabets, even mixed, and padding may be left out. As in HexDecode, out is filled
// only on success.
bool Base64Decode(std::string_view b64, std::string& out) {
  out.clear();
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
  };
  std::string chars;  // the data characters, line breaks dropped
  chars.reserve(b64.size());
  size_t padding = 0;
  for (char c : b64) {
    if (c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    if (padding > 0 || val(c) < 0) return false;  // data after padding, or a stray byte
    chars.push_back(c);
  }
  // One character left over carries six bits, too few for a byte.
  if (chars.size() % 4 == 1) return false;
  if (padding > 0 && (chars.size() + padding) % 4 != 0) return false;
  // Needed besides the test above: four data characters and four "=" make eight, which passes as a
  // multiple of 4.
  if (padding > 2) return false;
  std::string tmp;
  tmp.reserve(chars.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (char c : chars) {
    // Old high bits fall off the unsigned accumulator harmlessly, since at most 12 bits are
    // pending. For "TQ" it holds 1232 with 12 bits; shifting by 4 gives 77, which is "M", and the
    // last 4 bits are dropped.
    acc = acc << 6 | static_cast<uint32_t>(val(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      tmp.push_back(static_cast<char>(acc >> bits & 0xFF));
    }
  }
  out = std::move(tmp);
  return true;
}

}  // namespace vf::text
