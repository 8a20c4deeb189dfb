/*
 * Builds errors as immutable shared nodes linked into a chain: wrapping or tagging adds an outer
 * node, and the lookups walk inward through Cause() until one matches.
 */
#include "internal/base/error.h"

#include <cstdio>
#include <cstdlib>

namespace vf {

Error::Error(std::string message)
    : node_(std::make_shared<const Node>(Node{std::move(message), nullptr, 0, 0})) {}

Error Wrap(std::string message, Error cause) {
  return Error(std::make_shared<const Error::Node>(
      Error::Node{std::move(message), std::make_shared<const Error>(std::move(cause)), 0, 0}));
}

// The new layer is a different node, so SameAs() with the original is false while Is() still finds
// it.
Error Error::WithHTTPStatus(int status) const {
  return Error(std::make_shared<const Node>(
      Node{node_->message, std::make_shared<const Error>(*this), status, 0}));
}

Error Error::WithKind(ErrorKind kind) const {
  return Error(std::make_shared<const Node>(
      Node{node_->message, std::make_shared<const Error>(*this), 0, static_cast<unsigned>(kind)}));
}

bool Is(const Error& err, const Error& target) {
  for (const Error* e = &err; e; e = e->Cause()) {
    if (e->SameAs(target)) return true;
  }
  return false;
}

int HTTPStatusOf(const Error& err) {
  for (const Error* e = &err; e; e = e->Cause()) {
    if (e->OwnHTTPStatus() != 0) return e->OwnHTTPStatus();
  }
  return 0;
}

// ErrorKind::None has no bits, so asking for it gives false for every error.
bool HasKind(const Error& err, ErrorKind kind) {
  for (const Error* e = &err; e; e = e->Cause()) {
    if (e->OwnKinds() & static_cast<unsigned>(kind)) return true;
  }
  return false;
}

void MustFailed(const Error& err) {
  std::fprintf(stderr, "fatal: %s\n", err.Message().c_str());
  std::abort();
}

}  // namespace vf
