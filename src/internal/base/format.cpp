/*
 * Expands Go-style format strings into text and also provides standalone float, quoting and
 * duration formatting. formatArgs builds one Printer, whose run walks the format, fills the shared
 * flags for each directive, picks an argument and hands it to printArg. printArg chooses a
 * formatter by argument type, and the formatter checks the verb. Mistakes in the format become
 * notes inside the output, such as a bad verb or a missing argument, rather than a failure result.
 * Floats first become plain decimal digits and are then laid out in exponent or fixed form.
 */
#include "internal/base/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "internal/base/base_internal.h"
#include "internal/base/text.h"

namespace vf {
namespace {

// Index 16 holds the letter of the 0x prefix, so choosing a table also sets the case of the
// prefix.
constexpr std::string_view lowerDigits = "0123456789abcdefx";
constexpr std::string_view upperDigits = "0123456789ABCDEFX";
constexpr char lowerHex[] = "0123456789abcdef";

// ---- float digits -------------------------------------------------------

// A float as decimal digits: value = 0.d[0]d[1]... * 10^dp. No trailing
// zeros; zero has no digits.
struct Decimal {
  // 123.4 is d "1234" with dp 3, and 0.00123 is d "123" with dp -2.
  std::string d;
  int dp = 0;
};

// Reads the output of to_chars(scientific): "d[.ddd]e±XX".
Decimal decimalFromScientific(std::string_view s) {
  // The input must contain an 'e', since both the digits and the exponent are located from it.
  // "1.50e+02" gives d "15" and dp 3, because 0.15 * 10^3 is 150.
  Decimal dec;
  size_t e = s.find('e');
  for (size_t i = 0; i < e; ++i) {
    if (s[i] != '.') dec.d.push_back(s[i]);
  }
  int exp = 0;
  std::string_view es = s.substr(e + 1);
  // from_chars accepts a leading '-' but not a leading '+', so the plus has to go first.
  if (!es.empty() && es[0] == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  while (!dec.d.empty() && dec.d.back() == '0') dec.d.pop_back();
  if (dec.d.empty()) {
    dec.dp = 0;
  } else {
    dec.dp = exp + 1;
  }
  return dec;
}

// The shortest digits that read back to |v|.
Decimal shortestDigits(double v) {
  char buf[64];
  // The sign is dropped here because formatFloat takes it from signbit, which also keeps the minus
  // of negative zero.
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  return decimalFromScientific(std::string_view(buf, r.ptr - buf));
}

// |v| correctly rounded (half to even on the exact value) to n significant digits.
Decimal roundedDigits(double v, int n) {
  // n must be at least 1, as n - 1 is passed on as the number of digits after the point. The spare
  // room holds the point and the exponent.
  std::string buf(static_cast<size_t>(n) + 32, '\0');
  // Trailing zeros are stripped afterwards, so fewer than n digits can come back; fmtE and fmtF
  // put the zeros back where the precision asks for them.
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v),
                         std::chars_format::scientific, n - 1);
  return decimalFromScientific(std::string_view(buf.data(), r.ptr - buf.data()));
}

// prec counts digits after the point, and d must already be rounded to prec + 1 digits because
// surplus digits are simply cut off. Digits "15" with dp 3 and prec 4 give 1.5000e+02.
void fmtE(std::string& dst, bool neg, const Decimal& d, int prec, char fmt) {
  if (neg) dst.push_back('-');
  dst.push_back(d.d.empty() ? '0' : d.d[0]);
  if (prec > 0) {
    dst.push_back('.');
    int i = 1;
    int m = std::min(static_cast<int>(d.d.size()), prec + 1);
    // For zero there are no digits and m is 0; without this test the append would start past the
    // end of an empty string and throw.
    if (i < m) {
      dst.append(d.d, i, m - i);
      i = m;
    }
    for (; i <= prec; ++i) dst.push_back('0');
  }
  dst.push_back(fmt);
  // One digit stands before the point here but none in Decimal, hence the minus one.
  int exp = d.d.empty() ? 0 : d.dp - 1;
  if (exp < 0) {
    dst.push_back('-');
    exp = -exp;
  } else {
    dst.push_back('+');
  }
  // The exponent has at least two digits, and three are enough for a double.
  if (exp < 10) {
    dst.push_back('0');
    dst.push_back(static_cast<char>('0' + exp));
  } else if (exp < 100) {
    dst.push_back(static_cast<char>('0' + exp / 10));
    dst.push_back(static_cast<char>('0' + exp % 10));
  } else {
    dst.push_back(static_cast<char>('0' + exp / 100));
    dst.push_back(static_cast<char>('0' + exp / 10 % 10));
    dst.push_back(static_cast<char>('0' + exp % 10));
  }
}

// Cuts or zero-fills to prec digits after the point without rounding, so the caller must pass
// digits that already fit. Digits "15" print as 150.0 with dp 3 and prec 1, and as 0.015 with dp
// -1 and prec 3.
void fmtF(std::string& dst, bool neg, const Decimal& d, int prec) {
  if (neg) dst.push_back('-');
  const int nd = static_cast<int>(d.d.size());
  if (d.dp > 0) {
    int m = std::min(nd, d.dp);
    dst.append(d.d, 0, m);
    for (; m < d.dp; ++m) dst.push_back('0');
  } else {
    dst.push_back('0');
  }
  if (prec > 0) {
    dst.push_back('.');
    for (int i = 1; i <= prec; ++i) {
      // j is the index of the i-th fractional digit. It is negative for the zeros right after the
      // point and at least nd once the digits run out.
      int j = d.dp + i - 1;
      dst.push_back(j >= 0 && j < nd ? d.d[j] : '0');
    }
  }
}

// strconv.FormatFloat(v, fmt, prec, 64) for fmt in e E f g G.
std::string formatFloat(double v, char fmt, int prec) {
  if (std::isnan(v)) return "NaN";
  // Infinity carries an explicit sign even when positive, while NaN has none; fmtFloatWith evens
  // this out.
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  const bool neg = std::signbit(v);
  // A negative precision asks for the shortest digits that round-trip, and prec is then derived
  // from how many there are.
  const bool shortest = prec < 0;
  Decimal digs;
  if (shortest) {
    digs = shortestDigits(v);
    const int nd = static_cast<int>(digs.d.size());
    switch (fmt) {
      case 'e':
      case 'E':
        // Zero has no digits, so without the max the precision would be -1.
        prec = std::max(nd - 1, 0);
        break;
      case 'f':
        prec = std::max(nd - digs.dp, 0);
        // 1.5 has two digits and dp 1, so one decimal; 150 has two digits and dp 3, so none.
        break;
      default:
        prec = nd;
        break;
    }
  } else {
    switch (fmt) {
      case 'e':
      case 'E':
        digs = roundedDigits(v, prec + 1);
        break;
      case 'f': {
        // Fixed precision counts from the decimal point, not from the first digit, so to_chars
        // rounds and lays out the whole number. A double has at most 309 digits before the point,
        // which leaves room for the point itself.
        std::string buf(static_cast<size_t>(prec) + 330, '\0');
        auto r = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v),
                               std::chars_format::fixed, prec);
        buf.resize(r.ptr - buf.data());
        if (neg) buf.insert(buf.begin(), '-');
        return buf;
      }
      default:
        if (prec == 0) prec = 1;
        digs = roundedDigits(v, prec);
        break;
    }
  }

  std::string out;
  const int nd = static_cast<int>(digs.d.size());
  switch (fmt) {
    case 'e':
    case 'E':
      fmtE(out, neg, digs, prec, fmt);
      return out;
    case 'f':
      fmtF(out, neg, digs, prec);
      return out;
    default: {
      int eprec = prec;
      if (eprec > nd && nd >= digs.dp) eprec = nd;
      // Shortest output decides between %e and %f as if the precision were 6.
      if (shortest) eprec = 6;
      // The exponent as %e would show it. In shortest form 100000 has exponent 5 and stays fixed,
      // while 1000000 has exponent 6 and becomes 1e+06.
      int exp = digs.dp - 1;
      if (exp < -4 || exp >= eprec) {
        // Limiting prec to the digits at hand keeps %g free of trailing zeros.
        if (prec > nd) prec = nd;
        fmtE(out, neg, digs, prec - 1, fmt == 'G' ? 'E' : 'e');
        return out;
      }
      // For 1.5 at precision 6, prec becomes 2 and one decimal is printed. For 150 it also becomes
      // 2, which is less than dp 3, so the max yields no decimals.
      if (prec > digs.dp) prec = nd;
      fmtF(out, neg, digs, std::max(prec - digs.dp, 0));
      return out;
    }
  }
}

// ---- quoting ------------------------------------------------------------

void appendEscapedRune(std::string& buf, char32_t r, char quote, bool asciiOnly) {
  // This comes before the print test because the quote and the backslash are printable themselves
  // and would otherwise go out bare.
  if (r == static_cast<char32_t>(quote) || r == U'\\') {
    buf.push_back('\\');
    text::appendRune(buf, r);
    return;
  }
  if (asciiOnly) {
    if (r < 0x80 && text::isPrint(r)) {
      buf.push_back(static_cast<char>(r));
      return;
    }
  } else if (text::isPrint(r)) {
    text::appendRune(buf, r);
    return;
  }
  switch (r) {
    case U'\a': buf += "\\a"; return;
    case U'\b': buf += "\\b"; return;
    case U'\f': buf += "\\f"; return;
    case U'\n': buf += "\\n"; return;
    case U'\r': buf += "\\r"; return;
    case U'\t': buf += "\\t"; return;
    case U'\v': buf += "\\v"; return;
    default: break;
  }
  if (r < U' ' || r == 0x7f) {
    buf += "\\x";
    buf.push_back(lowerHex[(r >> 4) & 0xF]);
    buf.push_back(lowerHex[r & 0xF]);
    return;
  }
  // Surrogates and values past the Unicode range have no valid encoding and are written as the
  // replacement character.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  if (r < 0x10000) {
    buf += "\\u";
    for (int s = 12; s >= 0; s -= 4) buf.push_back(lowerHex[(r >> s) & 0xF]);
  } else {
    buf += "\\U";
    // Eight digits are used above U+FFFF, so U+1F600 becomes \U0001f600.
    for (int s = 28; s >= 0; s -= 4) buf.push_back(lowerHex[(r >> s) & 0xF]);
  }
}

std::string quoteWith(std::string_view s, char quote, bool asciiOnly) {
  std::string buf;
  buf.reserve(s.size() + 2);
  buf.push_back(quote);
  while (!s.empty()) {
    auto [r, width] = text::DecodeRune(s);
    // Width 1 together with U+FFFD marks a byte that does not decode. It is written as its own
    // value, such as \xff, so the original byte stays visible; a real U+FFFD takes three bytes and
    // goes the normal way.
    if (width == 1 && r == 0xFFFD && static_cast<unsigned char>(s[0]) >= 0x80) {
      buf += "\\x";
      buf.push_back(lowerHex[static_cast<unsigned char>(s[0]) >> 4]);
      buf.push_back(lowerHex[static_cast<unsigned char>(s[0]) & 0xF]);
    } else {
      appendEscapedRune(buf, r, quote, asciiOnly);
    }
    s.remove_prefix(width);
  }
  buf.push_back(quote);
  return buf;
}

std::string quoteRune(char32_t r, bool asciiOnly) {
  // The replacement must happen before the print test in appendEscapedRune, so that an invalid
  // value is judged as U+FFFD.
  if (r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) r = 0xFFFD;
  std::string buf = "'";
  appendEscapedRune(buf, r, '\'', asciiOnly);
  buf.push_back('\'');
  return buf;
}

// strconv.CanBackquote.
bool canBackquote(std::string_view s) {
  while (!s.empty()) {
    auto [r, width] = text::DecodeRune(s);
    s.remove_prefix(width);
    // Multi-byte characters are accepted apart from the byte order mark; the checks below apply to
    // single bytes.
    if (width > 1) {
      if (r == 0xFEFF) return false;
      continue;
    }
    // A one-byte U+FFFD is a malformed byte, which a raw string could not show faithfully.
    if (r == 0xFFFD) return false;
    if ((r < U' ' && r != U'\t') || r == U'`' || r == 0x7F) return false;
  }
  return true;
}

// Counts code points, not bytes or screen columns; pad measures field widths with it.
size_t runeCount(std::string_view s) {
  size_t n = 0;
  while (!s.empty()) {
    s.remove_prefix(text::DecodeRune(s).width);
    ++n;
  }
  return n;
}

std::string_view typeName(const FmtArg& a) {
  switch (a.type()) {
    case FmtArg::Type::Str: return "string";
    case FmtArg::Type::Int: return "int";
    case FmtArg::Type::Uint: return "uint";
    case FmtArg::Type::Float: return "float64";
    case FmtArg::Type::Bool: return "bool";
    case FmtArg::Type::Err: return "error";
    case FmtArg::Type::Dur: return "time.Duration";
    case FmtArg::Type::Nil: return "<nil>";
    case FmtArg::Type::StrList: return "[]string";
    case FmtArg::Type::IntList: return "[]int64";
    case FmtArg::Type::FloatList: return "[]float64";
  }
  return "?";
}

// ---- the printer (Go's fmt.pp and fmt.fmt) --------------------------------

struct Flags {
  // The two present flags tell an absent number from a zero one: %.0f prints no decimals, whereas
  // %f uses the default of 6.
  bool widPresent = false;
  bool precPresent = false;
  bool minus = false;
  bool plus = false;
  bool sharp = false;
  bool space = false;
  bool zero = false;
  bool plusV = false;
  // Under %v and %w the '#' flag is moved here, so that the number formatters do not react to it
  // and strings can choose the quoted form.
  bool sharpV = false;
  int wid = 0;
  int prec = 0;
};

constexpr int maxNum = 1'000'000;

// Serves a single run: buf_ is moved out at the end and reordered_ is not cleared, so each
// formatting call needs a fresh Printer.
class Printer {
 public:
  explicit Printer(const Error** wrapped) : wrapped_(wrapped) {}

  std::string run(std::string_view format, std::initializer_list<FmtArg> list);

 private:
  // Zeros are used only on the left, since zeros after a left-aligned number would change its
  // value. A non-positive count writes nothing, so callers can pass a plain difference.
  void writePadding(int n) {
    if (n <= 0) return;
    buf_.append(static_cast<size_t>(n), f_.zero && !f_.minus ? '0' : ' ');
  }
  // Text wider than the field is written in full. Formatters that have already placed their own
  // zeros must clear f_.zero before calling this.
  void pad(std::string_view s) {
    if (!f_.widPresent || f_.wid == 0) {
      buf_ += s;
      return;
    }
    int width = f_.wid - static_cast<int>(runeCount(s));
    if (!f_.minus) {
      writePadding(width);
      buf_ += s;
    } else {
      buf_ += s;
      writePadding(width);
    }
  }
  // Precision counts code points, and the result is a view into s. With precision 2, "héllo" is
  // cut after three bytes, giving "hé".
  std::string_view truncate(std::string_view s) const {
    if (!f_.precPresent) return s;
    int n = f_.prec;
    size_t i = 0;
    while (i < s.size()) {
      if (--n < 0) return s.substr(0, i);
      i += text::DecodeRune(s.substr(i)).width;
    }
    return s;
  }

  void badVerb(char32_t verb);
  void printArg(const FmtArg& a, char32_t verb);
  void fmtBool(bool b, char32_t verb);
  void fmtInteger(uint64_t v, bool isSigned, char32_t verb);
  void fmtIntegerBase(uint64_t u, int base, bool isSigned, char32_t verb, std::string_view digits);
  void fmtFloat(double v, char32_t verb);
  void fmtFloatWith(double v, char verb, int prec);
  void fmtString(std::string_view s, char32_t verb);
  void fmtSx(std::string_view s, std::string_view digits);
  void fmtC(uint64_t c);
  void fmtQc(uint64_t c);
  void fmtUnicode(uint64_t u);

  std::string buf_;
  Flags f_;
  // The argument being printed, not owned; badVerb reads its type and value from here.
  const FmtArg* arg_ = nullptr;
  bool erroring_ = false;
  // Set by an explicit "[n]" anywhere in the format and kept for the whole run; it turns off the
  // report of leftover arguments.
  bool reordered_ = false;
  bool goodArgNum_ = true;
  // May be null. Otherwise it receives the first error printed with %w.
  const Error** wrapped_;
};

// Writes a note holding the verb, the type and the value: %d with the string hi gives
// %!d(string=hi). The nested printArg cannot recurse back here, because every argument type
// accepts 'v'.
void Printer::badVerb(char32_t verb) {
  erroring_ = true;
  buf_ += "%!";
  text::appendRune(buf_, verb);
  buf_ += '(';
  if (arg_ && arg_->type() != FmtArg::Type::Nil) {
    const FmtArg* a = arg_;
    buf_ += typeName(*a);
    buf_ += '=';
    printArg(*a, 'v');
    arg_ = a;
  } else {
    buf_ += "<nil>";
  }
  buf_ += ')';
  erroring_ = false;
}

// Sends the argument to the formatter for its type. %T and nil are settled first because they do
// not depend on a value, and %w is refused for anything but an error.
void Printer::printArg(const FmtArg& a, char32_t verb) {
  arg_ = &a;
  if (a.type() == FmtArg::Type::Nil) {
    if (verb == 'T' || verb == 'v') {
      pad("<nil>");
    } else {
      badVerb(verb);
    }
    return;
  }
  if (verb == 'T') {
    pad(typeName(a));
    return;
  }
  if (verb == 'w' && a.type() != FmtArg::Type::Err) {
    badVerb(verb);
    return;
  }
  switch (a.type()) {
    case FmtArg::Type::Bool:
      fmtBool(a.i() != 0, verb);
      return;
    case FmtArg::Type::Int:
      // Signed values travel as their 64-bit pattern, and the flag lets fmtIntegerBase recover the
      // sign.
      fmtInteger(static_cast<uint64_t>(a.i()), true, verb);
      return;
    case FmtArg::Type::Uint:
      fmtInteger(a.u(), false, verb);
      return;
    case FmtArg::Type::Float:
      fmtFloat(a.f(), verb);
      return;
    case FmtArg::Type::Str:
      fmtString(a.str(), verb);
      return;
    case FmtArg::Type::Err:
      if (verb == 'w') verb = 'v';
      if (verb == 'v' || verb == 's' || verb == 'x' || verb == 'X' || verb == 'q') {
        fmtString(a.err()->Message(), verb);
      } else if (erroring_) {
        buf_ += a.err()->Message();
      } else {
        badVerb(verb);
      }
      return;
    case FmtArg::Type::Dur:
      // Text verbs show the readable form and the rest act on the nanosecond count, so 1.5 seconds
      // is 1.5s with %v and 1500000000 with %d.
      if (verb == 'v' || verb == 's' || verb == 'x' || verb == 'X' || verb == 'q') {
        fmtString(FormatDuration(std::chrono::nanoseconds(a.i())), verb);
      } else {
        fmtInteger(static_cast<uint64_t>(a.i()), true, verb);
      }
      return;
    case FmtArg::Type::StrList:
    case FmtArg::Type::IntList:
    case FmtArg::Type::FloatList: {
      // Width and flags apply to each element rather than to the whole list: %3d with 1 and 2
      // gives [  1   2].
      buf_ += '[';
      auto each = [&](const auto& v) {
        for (size_t i = 0; i < v.size(); ++i) {
          if (i > 0) buf_ += ' ';
          FmtArg e(v[i]);
          printArg(e, verb);
        }
      };
      if (a.type() == FmtArg::Type::StrList) each(*a.strs());
      else if (a.type() == FmtArg::Type::IntList) each(*a.ints());
      else each(*a.floats());
      buf_ += ']';
      // The elements were temporaries inside the lambda, so arg_ must be pointed back at the list
      // before anyone reads it again.
      arg_ = &a;
      return;
    }
    case FmtArg::Type::Nil:
      return;
  }
}

void Printer::fmtBool(bool b, char32_t verb) {
  if (verb == 't' || verb == 'v') {
    pad(b ? "true" : "false");
  } else {
    badVerb(verb);
  }
}

void Printer::fmtInteger(uint64_t v, bool isSigned, char32_t verb) {
  switch (verb) {
    case 'v':
    case 'd':
      fmtIntegerBase(v, 10, isSigned, verb, lowerDigits);
      return;
    case 'b':
      fmtIntegerBase(v, 2, isSigned, verb, lowerDigits);
      return;
    case 'o':
    case 'O':
      fmtIntegerBase(v, 8, isSigned, verb, lowerDigits);
      return;
    case 'x':
      fmtIntegerBase(v, 16, isSigned, verb, lowerDigits);
      return;
    case 'X':
      fmtIntegerBase(v, 16, isSigned, verb, upperDigits);
      return;
    case 'c':
      fmtC(v);
      return;
    case 'q':
      // A negative integer arrives as a huge unsigned value and is therefore rejected here too.
      if (v <= 0x10FFFF) {
        fmtQc(v);
      } else {
        badVerb(verb);
      }
      return;
    case 'U':
      fmtUnicode(v);
      return;
    default:
      badVerb(verb);
  }
}

void Printer::fmtIntegerBase(uint64_t u, int base, bool isSigned, char32_t verb,
                             std::string_view digits) {
  const bool negative = isSigned && static_cast<int64_t>(u) < 0;
  // Negating as unsigned is well defined even for the smallest int64, whose magnitude does not fit
  // in the signed type.
  if (negative) u = -u;

  // Two ways to ask for leading zeros: %.3d or %03d; with both, the
  // precision wins and the padding is spaces.
  int prec = 0;
  if (f_.precPresent) {
    prec = f_.prec;
    // An explicit precision of zero prints the value 0 as no digits at all, leaving just the field
    // width in spaces.
    if (prec == 0 && u == 0) {
      bool oldZero = f_.zero;
      f_.zero = false;
      writePadding(f_.wid);
      f_.zero = oldZero;
      return;
    }
  } else if (f_.zero && !f_.minus && f_.widPresent) {
    // Zero padding is done by raising the digit count to the width, less one column for a sign.
    // %05d with -42 needs four digits and gives -0042. A base prefix is not counted.
    prec = f_.wid;
    if (negative || f_.plus || f_.space) --prec;
  }

  std::string s;  // built right to left, reversed at the end
  const uint64_t b = static_cast<uint64_t>(base);
  while (u >= b) {
    s.push_back(digits[u % b]);
    u /= b;
  }
  s.push_back(digits[u]);
  while (static_cast<int>(s.size()) < prec) s.push_back('0');

  // Prefixes and signs are appended in reverse as well: ff, then x, then 0 turns into 0xff. The
  // sign comes last so that it ends up first.
  if (f_.sharp) {
    switch (base) {
      case 2:
        s += "b0";
        break;
      case 8:
        // The last character is the leading digit at this point, so octal gets a zero only when it
        // does not start with one.
        if (s.back() != '0') s.push_back('0');
        break;
      case 16:
        s.push_back(digits[16]);
        s.push_back('0');
        break;
    }
  }
  if (verb == 'O') s += "o0";
  if (negative) {
    s.push_back('-');
  } else if (f_.plus) {
    s.push_back('+');
  } else if (f_.space) {
    s.push_back(' ');
  }
  std::reverse(s.begin(), s.end());

  bool oldZero = f_.zero;
  // Any zeros wanted are already part of s; leaving the flag on would put more of them in front of
  // the sign.
  f_.zero = false;
  pad(s);
  f_.zero = oldZero;
}

void Printer::fmtC(uint64_t c) {
  char32_t r = c > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(c);
  std::string s;
  text::appendRune(s, r);
  pad(s);
}

void Printer::fmtQc(uint64_t c) {
  char32_t r = c > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(c);
  // '#' shows a printable rune as it is, with no escaping even of a quote or backslash; otherwise
  // '+' limits the output to ASCII.
  if (f_.sharp && text::isPrint(r)) {
    std::string s = "'";
    text::appendRune(s, r);
    s += '\'';
    pad(s);
  } else {
    pad(quoteRune(r, f_.plus));
  }
}

void Printer::fmtUnicode(uint64_t u) {
  std::string hex;
  uint64_t v = u;
  // The loop body runs at least once so that zero still yields a digit. Padding to four digits
  // then gives U+0041 for 0x41, and '#' adds the character in quotes.
  do {
    hex.push_back(upperDigits[v & 0xF]);
    v >>= 4;
  } while (v);
  int prec = f_.precPresent && f_.prec > 4 ? f_.prec : 4;
  while (static_cast<int>(hex.size()) < prec) hex.push_back('0');
  std::reverse(hex.begin(), hex.end());
  std::string s = "U+" + hex;
  if (f_.sharp && u <= 0x10FFFF && text::isPrint(static_cast<char32_t>(u))) {
    s += " '";
    text::appendRune(s, static_cast<char32_t>(u));
    s += '\'';
  }
  bool oldZero = f_.zero;
  f_.zero = false;
  pad(s);
  f_.zero = oldZero;
}

void Printer::fmtFloat(double v, char32_t verb) {
  switch (verb) {
    case 'v':
      // -1 selects the shortest digits, while the e and f verbs default to six decimals. An
      // explicit precision overrides either.
      fmtFloatWith(v, 'g', -1);
      return;
    case 'g':
    case 'G':
      fmtFloatWith(v, static_cast<char>(verb), -1);
      return;
    case 'f':
    case 'F':
      fmtFloatWith(v, 'f', 6);
      return;
    case 'e':
    case 'E':
      fmtFloatWith(v, static_cast<char>(verb), 6);
      return;
    default:
      badVerb(verb);
  }
}

void Printer::fmtFloatWith(double v, char verb, int prec) {
  if (f_.precPresent) prec = f_.prec;
  std::string num = formatFloat(v, verb, prec);
  // From here on num[0] is a sign and the number starts at index 1, which the following steps rely
  // on. An unwanted plus is removed at the end.
  if (num[0] != '-' && num[0] != '+') num.insert(num.begin(), '+');
  if (f_.space && num[0] == '+' && !f_.plus) num[0] = ' ';
  // Infinities and NaN are not numbers to pad with zeros.
  if (num[1] == 'I' || num[1] == 'N') {
    bool oldZero = f_.zero;
    f_.zero = false;
    if (num[1] == 'N' && !f_.space && !f_.plus) num.erase(0, 1);
    pad(num);
    f_.zero = oldZero;
    return;
  }
  // '#' keeps the decimal point, and for %g the trailing zeros.
  if (f_.sharp) {
    // Counts the significant digits %g still owes. %#g with 1.5 starts at 6, uses two and adds
    // four zeros, giving 1.50000. For the other verbs it starts at 0, so only the point is
    // ensured.
    int digits = 0;
    if (verb == 'g' || verb == 'G') digits = prec == -1 ? 6 : prec;
    std::string tail;
    bool hasDecimalPoint = false;
    bool sawNonzeroDigit = false;
    for (size_t i = 1; i < num.size(); ++i) {
      char c = num[i];
      if (c == '.') {
        hasDecimalPoint = true;
      } else if (c == 'e' || c == 'E') {
        // The exponent is set aside so that the point and zeros go in before it, then is appended
        // again.
        tail = num.substr(i);
        num.resize(i);
        break;
      } else {
        if (c != '0') sawNonzeroDigit = true;
        if (sawNonzeroDigit) --digits;
      }
    }
    if (!hasDecimalPoint) {
      // A lone 0 never trips the nonzero test but still counts as one digit, so %#g of zero gives
      // 0.00000.
      if (num.size() == 2 && num[1] == '0') --digits;
      num.push_back('.');
    }
    while (digits > 0) {
      num.push_back('0');
      --digits;
    }
    num += tail;
  }
  if (f_.plus || num[0] != '+') {
    // With zero padding the sign goes before the zeros.
    if (f_.zero && !f_.minus && f_.widPresent && f_.wid > static_cast<int>(num.size())) {
      // %+08.2f with 3.14159 has the five characters +3.14, so three zeros follow the sign:
      // +0003.14.
      buf_ += num[0];
      writePadding(f_.wid - static_cast<int>(num.size()));
      buf_.append(num, 1);
      return;
    }
    pad(num);
    return;
  }
  // The implied plus is removed before padding so that it does not take up a column.
  pad(std::string_view(num).substr(1));
}

void Printer::fmtString(std::string_view s, char32_t verb) {
  switch (verb) {
    case 'v':
      if (f_.sharpV) {
        pad(Quote(s));
      } else {
        pad(truncate(s));
      }
      return;
    case 's':
      pad(truncate(s));
      return;
    case 'x':
      fmtSx(s, lowerDigits);
      return;
    case 'X':
      fmtSx(s, upperDigits);
      return;
    case 'q': {
      // Cutting before quoting makes the precision count characters of the source, not quotes or
      // escapes.
      s = truncate(s);
      if (f_.sharp && canBackquote(s)) {
        std::string b = "`";
        b += s;
        b += '`';
        pad(b);
      } else {
        pad(quoteWith(s, '"', f_.plus));
      }
      return;
    }
    default:
      badVerb(verb);
  }
}

// Works out the full output width first, because bytes are written straight to buf_ without going
// through pad. "hi" with both space and '#' takes 2 * 2 * 2 + 1 = 9 columns: 0x68 0x69.
void Printer::fmtSx(std::string_view s, std::string_view digits) {
  int length = static_cast<int>(s.size());
  // Precision counts input bytes here, unlike the code points of truncate.
  if (f_.precPresent && f_.prec < length) length = f_.prec;
  int width = 2 * length;
  if (width > 0) {
    if (f_.space) {
      if (f_.sharp) width *= 2;
      width += length - 1;
    } else if (f_.sharp) {
      width += 2;
    }
  } else {
    if (f_.widPresent) writePadding(f_.wid);
    return;
  }
  if (f_.widPresent && f_.wid > width && !f_.minus) writePadding(f_.wid - width);
  // Without the space flag this is the sole prefix; with it, each later byte gets its own in the
  // loop.
  if (f_.sharp) {
    buf_ += '0';
    buf_ += digits[16];
  }
  for (int i = 0; i < length; ++i) {
    if (f_.space && i > 0) {
      buf_ += ' ';
      if (f_.sharp) {
        buf_ += '0';
        buf_ += digits[16];
      }
    }
    auto c = static_cast<unsigned char>(s[i]);
    buf_ += digits[c >> 4];
    buf_ += digits[c & 0xF];
  }
  if (f_.widPresent && f_.wid > width && f_.minus) writePadding(f_.wid - width);
}

// Go's parsenum: digits from start; isnum is false when there are none.
struct Num {
  int num = 0;
  bool isnum = false;
  // Where the caller resumes reading, just past the last digit used.
  size_t next = 0;
};
Num parseNum(std::string_view s, size_t start, size_t end) {
  Num n;
  n.next = start;
  if (start >= end) {
    n.next = end;
    return n;
  }
  for (; n.next < end && s[n.next] >= '0' && s[n.next] <= '9'; ++n.next) {
    // Testing before each further digit keeps num within 10,000,009, so int cannot overflow.
    // Giving up moves next to the end, so an overlong width in a directive leads to the NOVERB
    // note.
    if (n.num > maxNum) return Num{0, false, end};  // absurdly long number
    n.num = n.num * 10 + (s[n.next] - '0');
    n.isnum = true;
  }
  return n;
}

// An int argument for '*'.
bool intFromArg(const std::vector<const FmtArg*>& a, size_t& argNum, int& num) {
  num = 0;
  if (argNum >= a.size()) return false;
  // The argument is used up even if its type or range is wrong, so the directives that follow
  // still get the arguments meant for them.
  const FmtArg& x = *a[argNum++];
  bool ok = false;
  if (x.type() == FmtArg::Type::Int) {
    ok = x.i() >= -maxNum && x.i() <= maxNum;
    if (ok) num = static_cast<int>(x.i());
  } else if (x.type() == FmtArg::Type::Uint) {
    ok = x.u() <= static_cast<uint64_t>(maxNum);
    if (ok) num = static_cast<int>(x.u());
  }
  if (!ok) num = 0;
  return ok;
}

std::string Printer::run(std::string_view format, std::initializer_list<FmtArg> list) {
  std::vector<const FmtArg*> a;
  a.reserve(list.size());
  // Pointers into the list avoid copying the arguments; the list outlives this call.
  for (const FmtArg& x : list) a.push_back(&x);

  const size_t end = format.size();
  size_t argNum = 0;
  bool afterIndex = false;

  // Go's argNumber: an optional "[n]" at i selects the argument.
  auto takeIndex = [&](size_t& i) {
    afterIndex = false;
    if (i >= end || format[i] != '[') return;
    reordered_ = true;
    // Without a closing bracket just the '[' is skipped, and reading goes on after it.
    size_t wid = 1;
    bool ok = false;
    int index = 0;
    if (end - i >= 3) {
      for (size_t j = i + 1; j < end; ++j) {
        if (format[j] != ']') continue;
        wid = j - i + 1;
        Num n = parseNum(format, i + 1, j);
        // The digits must fill the brackets completely. Indexes count from 1, so "[2]" selects
        // a[1].
        if (n.isnum && n.next == j) {
          index = n.num - 1;
          ok = true;
        }
        break;
      }
    }
    i += wid;
    if (ok && index >= 0 && static_cast<size_t>(index) < a.size()) {
      argNum = static_cast<size_t>(index);
      afterIndex = true;
      return;
    }
    goodArgNum_ = false;
    // A well-formed index that is out of range still counts as given, so no second one is looked
    // for before the verb.
    afterIndex = ok;
  };

  for (size_t i = 0; i < end;) {
    goodArgNum_ = true;
    size_t lasti = i;
    while (i < end && format[i] != '%') ++i;
    if (i > lasti) buf_.append(format.substr(lasti, i - lasti));
    if (i >= end) break;
    ++i;  // skip '%'

    f_ = Flags{};
    for (; i < end; ++i) {
      char c = format[i];
      if (c == '#') f_.sharp = true;
      else if (c == '0') f_.zero = true;
      else if (c == '+') f_.plus = true;
      else if (c == '-') f_.minus = true;
      else if (c == ' ') f_.space = true;
      else break;
    }

    takeIndex(i);

    if (i < end && format[i] == '*') {
      ++i;
      int w = 0;
      f_.widPresent = intFromArg(a, argNum, w);
      f_.wid = w;
      if (!f_.widPresent) buf_ += "%!(BADWIDTH)";
      // A negative width from an argument means left alignment: -5 acts like %-5d.
      if (f_.wid < 0) {
        f_.wid = -f_.wid;
        f_.minus = true;
        f_.zero = false;
      }
      // The index belonged to the '*', so the value may have its own: "%[2]*[1]d" with 7 and 4
      // prints 7 in a field of four.
      afterIndex = false;
    } else {
      Num n = parseNum(format, i, end);
      f_.wid = n.num;
      f_.widPresent = n.isnum;
      i = n.next;
      if (afterIndex && f_.widPresent) goodArgNum_ = false;  // "%[3]2d"
    }

    if (i + 1 < end && format[i] == '.') {
      ++i;
      if (afterIndex) goodArgNum_ = false;  // "%[3].2d"
      takeIndex(i);
      if (i < end && format[i] == '*') {
        ++i;
        int p = 0;
        f_.precPresent = intFromArg(a, argNum, p);
        f_.prec = p;
        if (f_.prec < 0) {
          f_.prec = 0;
          f_.precPresent = false;
        }
        if (!f_.precPresent) buf_ += "%!(BADPREC)";
        afterIndex = false;
      } else {
        Num n = parseNum(format, i, end);
        f_.prec = n.num;
        // A point with no digits after it means precision zero.
        f_.precPresent = true;
        i = n.next;
      }
    }

    if (!afterIndex) takeIndex(i);

    if (i >= end) {
      buf_ += "%!(NOVERB)";
      break;
    }

    auto [verb, size] = text::DecodeRune(format.substr(i));
    if (static_cast<unsigned char>(format[i]) < 0x80) verb = static_cast<unsigned char>(format[i]);
    i += size;

    // Tested before the argument checks, so %% needs no argument and uses none up.
    if (verb == '%') {
      buf_ += '%';
    } else if (!goodArgNum_) {
      buf_ += "%!";
      text::appendRune(buf_, verb);
      buf_ += "(BADINDEX)";
    } else if (argNum >= a.size()) {
      buf_ += "%!";
      text::appendRune(buf_, verb);
      buf_ += "(MISSING)";
    } else {
      if (verb == 'w' || verb == 'v') {
        // Moving the flags stops %+v from printing a plus sign on numbers and %#v from adding a
        // base prefix.
        f_.sharpV = f_.sharp;
        f_.sharp = false;
        f_.plusV = f_.plus;
        f_.plus = false;
      }
      const FmtArg& arg = *a[argNum];
      // Later %w errors are printed but not reported. The reported pointer refers to the
      // argument's own error object, not a copy.
      if (verb == 'w' && arg.type() == FmtArg::Type::Err && wrapped_ && !*wrapped_) {
        *wrapped_ = arg.err();
      }
      printArg(arg, verb);
      ++argNum;
    }
  }

  // Arguments left over, unless they were addressed out of order.
  if (!reordered_ && argNum < a.size()) {
    // Clears the last directive's width and flags so they do not affect the leftovers. "%d" with 1
    // and the string x gives 1%!(EXTRA string=x).
    f_ = Flags{};
    buf_ += "%!(EXTRA ";
    for (size_t k = argNum; k < a.size(); ++k) {
      if (k > argNum) buf_ += ", ";
      if (a[k]->type() == FmtArg::Type::Nil) {
        buf_ += "<nil>";
      } else {
        buf_ += typeName(*a[k]);
        buf_ += '=';
        printArg(*a[k], 'v');
      }
    }
    buf_ += ')';
  }
  return std::move(buf_);
}

}  // namespace

std::string formatArgs(std::string_view fmt, std::initializer_list<FmtArg> args,
                       const Error** wrapped) {
  // Clearing it first means the caller reads null when no %w matched an error, and run depends on
  // null to recognise the first one.
  if (wrapped) *wrapped = nullptr;
  Printer p(wrapped);
  return p.run(fmt, args);
}

std::string FormatFloatG(double f) { return formatFloat(f, 'g', -1); }

// A negative prec gives as many decimals as the value needs to round-trip, so 0.1 stays 0.1.
std::string FormatFloatF(double f, int prec) { return formatFloat(f, 'f', prec); }

std::string Quote(std::string_view s) { return quoteWith(s, '"', false); }

std::string FormatDuration(std::chrono::nanoseconds d) {
  // Built from the right, as Go's time.Duration.String does.
  char buf[32];
  // w is the index of the first character written and moves down. The longest result, for the
  // smallest int64, has 25 characters and fits.
  size_t w = sizeof buf;
  const int64_t n = d.count();
  uint64_t u = static_cast<uint64_t>(n);
  const bool neg = n < 0;
  if (neg) u = -u;

  // The fraction of v/10^prec without trailing zeros (nor the point when it is 0).
  auto fmtFrac = [&](uint64_t v, int prec) {
    bool print = false;
    for (int i = 0; i < prec; ++i) {
      uint64_t digit = v % 10;
      // Once a nonzero digit has been seen, all further digits are kept, so just the zeros at the
      // right end vanish. With prec 6, 1500000 writes .5 and returns 1.
      print = print || digit != 0;
      if (print) buf[--w] = static_cast<char>('0' + digit);
      v /= 10;
    }
    if (print) buf[--w] = '.';
    return v;
  };
  auto fmtInt = [&](uint64_t v) {
    if (v == 0) {
      buf[--w] = '0';
      return;
    }
    while (v > 0) {
      buf[--w] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
  };

  constexpr uint64_t second = 1'000'000'000;
  // Below one second a smaller unit is chosen so that the whole part is not zero: 1500 nanoseconds
  // become 1.5 microseconds. The 's' is written first and its prefix lands to its left.
  if (u < second) {
    int prec = 0;
    buf[--w] = 's';
    if (u == 0) return "0s";
    if (u < 1'000) {
      prec = 0;
      buf[--w] = 'n';
    } else if (u < 1'000'000) {
      prec = 3;
      // The two UTF-8 bytes go in backwards, as the buffer fills from the right.
      buf[--w] = '\xB5';  // U+00B5 MICRO SIGN
      buf[--w] = '\xC2';
    } else {
      prec = 6;
      buf[--w] = 'm';
    }
    u = fmtFrac(u, prec);
    fmtInt(u);
  } else {
    buf[--w] = 's';
    u = fmtFrac(u, 9);
    fmtInt(u % 60);
    u /= 60;
    // Larger units appear only when something is left for them, but smaller ones are kept even at
    // zero: 3600 seconds is 1h0m0s. Hours are not split into days.
    if (u > 0) {
      buf[--w] = 'm';
      fmtInt(u % 60);
      u /= 60;
      if (u > 0) {
        buf[--w] = 'h';
        fmtInt(u);
      }
    }
  }
  if (neg) buf[--w] = '-';
  return std::string(buf + w, sizeof buf - w);
}

}  // namespace vf
