#pragma once
// Go-style formatting: %s %d %v %q %g %x %X %c %t %w %% with flags (- + 0 space #),
// width, precision (%.2f, %5.1f), and indexed arguments (%[2]d).
// %q quotes a text with Go escapes; %g and %v of a float print the shortest
// text that reads back to the same value; %v of an Error prints its message;
// %w prints the message of the Error it wraps (Errorf keeps it as the cause).
// A verb with a missing or mistyped argument prints as Go does
// ("%!d(MISSING)", "%!d(string=x)").

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "internal/base/error.h"

namespace vf {

// One argument of format(); built implicitly from the supported types.
class FmtArg {
 public:
  enum class Type { Str, Int, Uint, Float, Bool, Err, Dur, Nil, StrList, IntList, FloatList };

  FmtArg(std::string_view s) : type_(Type::Str), s_(s) {}
  FmtArg(const std::string& s) : type_(Type::Str), s_(s) {}
  FmtArg(const char* s) : type_(Type::Str), s_(s ? s : "") {}
  FmtArg(bool b) : type_(Type::Bool), i_(b) {}
  FmtArg(char c) : type_(Type::Int), i_(static_cast<unsigned char>(c)) {}
  template <class I>
    requires(std::is_integral_v<I> && std::is_signed_v<I> && !std::is_same_v<I, char> &&
             !std::is_same_v<I, bool>)
  FmtArg(I i) : type_(Type::Int), i_(static_cast<int64_t>(i)) {}
  template <class U>
    requires(std::is_integral_v<U> && std::is_unsigned_v<U> && !std::is_same_v<U, bool>)
  FmtArg(U u) : type_(Type::Uint), u_(static_cast<uint64_t>(u)) {}
  FmtArg(double f) : type_(Type::Float), f_(f) {}
  FmtArg(float f) : type_(Type::Float), f_(f) {}
  FmtArg(const Error& e) : type_(Type::Err), err_(&e) {}
  FmtArg(std::nullptr_t) : type_(Type::Nil) {}
  template <class R, class P>
  FmtArg(std::chrono::duration<R, P> d)
      : type_(Type::Dur), i_(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) {}
  FmtArg(const std::vector<std::string>& v) : type_(Type::StrList), strs_(&v) {}
  FmtArg(const std::vector<int64_t>& v) : type_(Type::IntList), ints_(&v) {}
  FmtArg(const std::vector<double>& v) : type_(Type::FloatList), floats_(&v) {}

  Type type() const { return type_; }
  std::string_view str() const { return s_; }
  int64_t i() const { return i_; }
  uint64_t u() const { return u_; }
  double f() const { return f_; }
  const Error* err() const { return err_; }
  const std::vector<std::string>* strs() const { return strs_; }
  const std::vector<int64_t>* ints() const { return ints_; }
  const std::vector<double>* floats() const { return floats_; }

 private:
  Type type_;
  std::string_view s_;
  int64_t i_ = 0;
  uint64_t u_ = 0;
  double f_ = 0;
  const Error* err_ = nullptr;
  const std::vector<std::string>* strs_ = nullptr;
  const std::vector<int64_t>* ints_ = nullptr;
  const std::vector<double>* floats_ = nullptr;
};

// Formats with Go's rules. If `wrapped` is given, it receives the Error that
// the first %w consumed (or nullptr).
std::string formatArgs(std::string_view fmt, std::initializer_list<FmtArg> args,
                       const Error** wrapped = nullptr);

template <class... A>
std::string format(std::string_view fmt, const A&... args) {
  return formatArgs(fmt, {FmtArg(args)...});
}

// An Error with the formatted text; an Error consumed by %w becomes its cause.
template <class... A>
Error Errorf(std::string_view fmt, const A&... args) {
  const Error* wrapped = nullptr;
  std::string msg = formatArgs(fmt, {FmtArg(args)...}, &wrapped);
  if (wrapped) return Wrap(std::move(msg), *wrapped);
  return Error(std::move(msg));
}

// Shortest text of a float as Go's strconv.FormatFloat(f, 'g', -1, 64) writes it
// (%v and %g): "0.1", "1e+21", "1e-07", "123456".
std::string FormatFloatG(double f);
// As strconv.FormatFloat(f, 'f', prec, 64); prec -1 means shortest.
std::string FormatFloatF(double f, int prec);
// As strconv.Quote: double quotes, Go escapes, invalid UTF-8 as \x.. bytes.
std::string Quote(std::string_view s);
// As time.Duration.String(): "1.5s", "2m0s", "150ms", "0s".
std::string FormatDuration(std::chrono::nanoseconds d);

}  // namespace vf
