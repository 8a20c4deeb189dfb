/*
 * Checks the exact text that formatting yields for numbers, strings, floats, durations, errors and
 * malformed verbs. Most tests are tables: F formats its arguments at once and keeps the result
 * beside the expected text, and check then compares the rows. Quote, FormatFloatG and FormatFloatF
 * are also called directly, and the last test uses formatArgs to see which Error is reported as
 * wrapped.
 */
#include "internal/base/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace vf {
namespace {

using namespace std::chrono_literals;

// One table row; fmt is kept just to name the row in a failure message.
struct Case {
  std::string fmt;
  std::string got;
  std::string want;
};

// The expected text stands before the arguments because the parameter pack has to come last.
template <class... A>
Case F(const char* fmt, std::string want, const A&... args) {
  return Case{fmt, format(fmt, args...), std::move(want)};
}

// EXPECT_EQ rather than ASSERT_EQ, so one wrong row does not hide the rows after it.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << "format " << c.fmt;
}

// Width counts the sign: %05d of -42 is "-0042", five characters. Precision sets the least number
// of digits instead, so %8.3d first makes "-007" and then pads it with spaces to eight.
TEST(Format, Integers) {
  check({
      F("%d", "42", 42),
      F("%5d|", "   42|", 42),
      F("%-5d|", "42   |", 42),
      F("%05d", "-0042", -42),
      F("%+d % d", "+5  5", 5, 5),
      F("%x %X %#x %o %b", "ff FF 0xff 10 101", 255, 255, 255, 8, 5),
      F("%.3d|%8.3d|", "007|    -007|", 7, -7),
      F("%d", "-9223372036854775808", std::numeric_limits<int64_t>::min()),
      F("%d", "18446744073709551615", std::numeric_limits<uint64_t>::max()),
      F("%v", "97", 'a'),
      F("%c%c", "A😀", 65, 0x1F600),
      F("%q %q %q", R"('x' '\n' '\'')", 'x', 10, 39),
      F("%U", "U+1F600", 0x1F600),
      F("%v %t %5t|", "true false  true|", true, false, true),
  });
}

// String precision counts characters, not bytes: %.2s of "héllo" keeps "hé", which is three bytes.
TEST(Format, Strings) {
  check({
      F("%s", "hi", "hi"),
      F("%5s|%-5s|", "   hi|hi   |", "hi", "hi"),
      F("%05s", "000ab", "ab"),
      F("%.2s|%.0s|", "hé||", "héllo", "abc"),
      F("%x %X % x %#x", "6869 FF 61 62 63 0x6162", "hi", "\xff", "abc", "ab"),
      F("%v", "[a b]", std::vector<std::string>{"a", "b"}),
      F("%v %d", "[1 2] [3]", std::vector<int64_t>{1, 2}, std::vector<int64_t>{3}),
      F("%q", R"(["a" "b"])", std::vector<std::string>{"a", "b"}),
  });
}

// The row that starts with \x00 passes a string_view with its length, since a plain C string would
// end at that first byte. %#q uses backquotes unless the text itself holds one.
TEST(Format, QuoteEscapes) {
  check({
      F("%q", R"("a\"b\\c\n")", "a\"b\\c\n"),
      F("%q", R"("\x00\x7f\a\b\f\r\t\v")", std::string_view("\x00\x7f\a\b\f\r\t\v", 8)),
      F("%q", R"("é😀")", "é😀"),
      F("%q", R"("\xff\xc3")", "\xff\xc3"),                  // invalid UTF-8
      F("%q", R"("\xed\xa0\x80")", "\xed\xa0\x80"),          // encoded surrogate
      F("%q", R"("\u00a0\u2028\ue000\U0010ffff")", "\u00a0\u2028\ue000\U0010ffff"),
      F("%+q", R"("\u00e9")", "é"),
      F("%#q %#q", "`ab` \"a`b\"", "ab", "a`b"),
      F("%8q|", R"(    "ab"|)", "ab"),
  });
  EXPECT_EQ(Quote("tab\there"), R"("tab\there")");
}

// Exponents begin at 1e6 and below 1e-4: 100000 and 0.0001 stay plain, while 1e6 and 0.000001 do
// not. Infinities are padded with spaces even under the 0 flag.
TEST(Format, FloatsShortest) {
  const double inf = std::numeric_limits<double>::infinity();
  check({
      F("%v", "1e+06", 1e6),
      F("%v", "1.23456789e+08", 123456789.0),
      F("%v", "1.234567e+06", 1234567.0),
      F("%v %v", "123456 100000", 123456.0, 100000.0),
      F("%g %g", "100000 1e+06", 100000.0, 1e6),
      F("%v %v", "1e-06 0.0001", 0.000001, 0.0001),
      F("%v %v %v", "3 0.1 -0", 3.0, 0.1, -0.0),
      F("%v %v", "1e+21 1e-07", 1e21, 1e-7),
      F("%v %v %v", "NaN +Inf -Inf", std::nan(""), inf, -inf),
      F("%5.1f|%05v|%+f", "  NaN| +Inf|+NaN", std::nan(""), inf, std::nan("")),
      F("%v", "[1.5 2]", std::vector<double>{1.5, 2}),
      F("%v", "0.30000000000000004", 0.1 + 0.2),
  });
  // The smallest and the largest positive finite double.
  EXPECT_EQ(FormatFloatG(5e-324), "5e-324");
  EXPECT_EQ(FormatFloatG(1.7976931348623157e308), "1.7976931348623157e+308");
  EXPECT_EQ(FormatFloatF(1e21, -1), "1000000000000000000000");
  EXPECT_EQ(FormatFloatF(2.5, 0), "2");  // exact halves round to even
}

// 0.125 is an exact half and rounds to the even 0.12; 2.675 is stored slightly below its decimal
// value, so it gives 2.67.
TEST(Format, FloatsWithPrecision) {
  check({
      F("%.2f|%5.1f|%6.2f", "3.14|  3.1|  3.14", 3.14159, 3.14159, 3.14159),
      F("%.2f %.2f", "0.12 2.67", 0.125, 2.675),
      F("%f %08.3f %+.1f", "1.000000 -003.142 +2.0", 1.0, -3.14159, 2.0),
      F("%e %.3e %E", "1.234568e+03 0.000e+00 1.000000E-10", 1234.5678, 0.0, 1e-10),
      F("%g %G", "1e-05 1E-10", 1e-5, 1e-10),
      F("%.3g %.3g %.10g", "1.23e+03 100 1000000", 1234.0, 100.0, 1e6),
      F("%#g %#.0f", "1.00000 3.", 1.0, 3.0),
      F("%-8.2f|", "3.14    |", 3.14159),
  });
}

// A bad verb or index is reported inside the text, and the verbs after it still print. In the
// BADWIDTH row "x" is used up as the width, so %d goes on to 42.
TEST(Format, ArgumentsAndBadVerbs) {
  const Error err("boom");
  check({
      F("%d", "%!d(string=abc)", "abc"),
      F("%s %t", "%!s(int=5) %!t(int=1)", 5, 1),
      F("%5d", "%!d(string=   ab)", "ab"),  // the flags apply to the value shown
      F("%d %d", "1 %!d(MISSING)", 1),
      F("%d", "1%!(EXTRA string=x, float64=1.5)", 1, "x", 1.5),
      F("%z", "%!z(bool=true)", true),
      F("100%%", "100%"),
      F("%", "%!(NOVERB)"),
      F("%[2]d %[1]d", "2 1", 1, 2),
      F("%[2]d %d", "2 3", 1, 2, 3),  // indexed: left-over arguments are not reported
      F("%[3]d|%[1]2d|%.[]", "%!d(BADINDEX)|%!d(BADINDEX)|%!](BADINDEX)", 1, 2),
      F("%*d|%q", "%!(BADWIDTH)42|%!q(int=-1)", "x", 42, -1),
      F("%[2]*[1]d|", "   12|", 12, 5),
      F("%*d|%-*d|", "   42|42   |", 5, 42, 5, 42),
      F("%.*f", "3.14", 2, 3.14159),
      F("%v %s %d", "<nil> %!s(<nil>) [%!d(string=a)]", nullptr, nullptr,
        std::vector<std::string>{"a"}),
      F("%v|%s|%q|%d", "boom|boom|\"boom\"|%!d(error=boom)", err, err, err, err),
      F("%w", "%!w(string=x)", "x"),
      F("%T %T", "string time.Duration", "x", 1s),
  });
}

// Units below the largest one are kept even when zero (2h is "2h0m0s"), and %d prints the count of
// nanoseconds.
TEST(Format, Durations) {
  check({
      F("%v %v %v %v", "1.5s 1m30s 150ms 2h0m0s", 1500ms, 90s, 150ms, 2h),
      F("%v %v %v %v", "0s 1µs 1ns -1.5s", 0s, 1us, 1ns, -1500ms),
      F("%v %s", "1h1m1.5s 1.000000001s", 3661500ms, 1000000001ns),
      F("%d %q", "1000000000 \"1s\"", 1s, 1s),
  });
}

// Addresses are compared, since what comes back is a pointer to the caller's own Error and not a
// copy.
TEST(Format, WrapReportsTheError) {
  const Error cause("cause");
  const Error* wrapped = nullptr;
  std::string s = formatArgs("a: %w, b: %w", {FmtArg(cause), FmtArg(Error("other"))}, &wrapped);
  EXPECT_EQ(s, "a: cause, b: other");
  EXPECT_EQ(wrapped, &cause);  // the first %w

  // Set to a non-null value first, so that the check below proves formatArgs clears it.
  wrapped = &cause;
  formatArgs("%v", {FmtArg(cause)}, &wrapped);
  EXPECT_EQ(wrapped, nullptr);  // %v does not wrap
}

}  // namespace
}  // namespace vf
