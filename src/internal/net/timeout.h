#pragma once
// The time-out of an exchange as its own kind of failure, apart from a peer
// that cannot be reached: the attempt's own limit ran out, or the deadline of
// the context it ran under.

#include "internal/base/error.h"

namespace vf::net {

// The attempt's own time limit ran out; the message says after how long.
inline const Error ErrTimedOut = Sentinel("http: request timed out");

inline bool IsTimeout(const Error& err) { return Is(err, ErrTimedOut) || Is(err, DeadlineExceeded); }

}  // namespace vf::net
