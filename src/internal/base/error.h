#pragma once
// vf::Error: a cheap, copyable error value with an optional wrapped cause, an
// identity (for sentinels) and kind tags (HTTP status, network, permanent).
// vf::Result<T>: std::expected<T, Error> that converts from Error, so
// `return err;` works in any function returning a Result.

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace vf {

enum class ErrorKind : unsigned {
  None = 0,
  Network = 1u << 0,    // could not reach the peer: refused, DNS, reset, TLS
  Permanent = 1u << 1,  // retrying will not help
};

class [[nodiscard]] Error {
 public:
  explicit Error(std::string message);

  // The whole text, causes included (the cause's text is already part of it
  // when it was wrapped with %w).
  const std::string& Message() const { return node_->message; }
  // The wrapped cause, or nullptr.
  const Error* Cause() const { return node_->cause.get(); }

  // Tags set on this layer only; use the free functions below to look through
  // every layer.
  int OwnHTTPStatus() const { return node_->httpStatus; }
  unsigned OwnKinds() const { return node_->kinds; }

  // Returns a copy of this error with a tag added on a new outer layer that
  // keeps the same text.
  Error WithHTTPStatus(int status) const;
  Error WithKind(ErrorKind kind) const;

  // Two errors are the same error when they share one node (copies of a
  // sentinel do).
  bool SameAs(const Error& other) const { return node_ == other.node_; }

  friend Error Wrap(std::string message, Error cause);

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Error> cause;
    int httpStatus = 0;
    unsigned kinds = 0;
  };
  explicit Error(std::shared_ptr<const Node> n) : node_(std::move(n)) {}
  std::shared_ptr<const Node> node_;
};

// A new error whose text is `message` and whose cause is `cause`. Is() and the
// kind tests look through it.
Error Wrap(std::string message, Error cause);

// Declares an error with an identity: `inline const vf::Error ErrX = vf::Sentinel("pkg: x");`
inline Error Sentinel(std::string message) { return Error(std::move(message)); }

// True when err or any error it wraps is `target`.
bool Is(const Error& err, const Error& target);
// The HTTP status of the outermost layer that has one, else 0.
int HTTPStatusOf(const Error& err);
bool HasKind(const Error& err, ErrorKind kind);
inline bool IsNetwork(const Error& err) { return HasKind(err, ErrorKind::Network); }
inline bool IsPermanent(const Error& err) { return HasKind(err, ErrorKind::Permanent); }
// Marks err as permanent (a retry policy gives up at once).
inline Error Permanent(const Error& err) { return err.WithKind(ErrorKind::Permanent); }

// The errors a Context reports.
inline const Error Canceled = Sentinel("context canceled");
inline const Error DeadlineExceeded = Sentinel("context deadline exceeded");
inline bool IsCancellation(const Error& err) { return Is(err, Canceled) || Is(err, DeadlineExceeded); }

template <class T>
class [[nodiscard]] Result : public std::expected<T, Error> {
 public:
  using Base = std::expected<T, Error>;
  using Base::Base;
  Result(const Error& e) : Base(std::unexpect, e) {}
  Result(Error&& e) : Base(std::unexpect, std::move(e)) {}
  Result(Base b) : Base(std::move(b)) {}
};

template <>
class [[nodiscard]] Result<void> : public std::expected<void, Error> {
 public:
  using Base = std::expected<void, Error>;
  using Base::Base;
  Result() : Base() {}
  Result(const Error& e) : Base(std::unexpect, e) {}
  Result(Error&& e) : Base(std::unexpect, std::move(e)) {}
  Result(Base b) : Base(std::move(b)) {}
};

// Success for Result<void>.
inline Result<void> Ok() { return {}; }

// Aborts with the error's text when r holds an error; for results that cannot
// fail (embedded assets, test set-up).
[[noreturn]] void MustFailed(const Error& err);
template <class T>
T Must(Result<T> r) {
  if (!r) MustFailed(r.error());
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

}  // namespace vf

// Evaluates a Result; returns its error from the enclosing function, or yields
// its value. Only in functions that return a Result; never yields a reference.
#define VF_TRY(expr)                                                     \
  ({                                                                     \
    auto vf_try_result_ = (expr);                                        \
    if (!vf_try_result_) return ::vf::Error(std::move(vf_try_result_).error()); \
    std::move(vf_try_result_).value();                                   \
  })
