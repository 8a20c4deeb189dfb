#pragma once
// The built-in scripts in the data file: the first start installs them with
// two demonstration metric series, and every start brings the stored copies
// in step with the ones the program carries. A stored built-in the user
// edited is never replaced.
//
// Every function compiles scripts (up to the engine's 3 s each) and the two
// that change the store block on its file I/O. Run once at start-up, before
// the settings are loaded; safe from any thread.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/engine/zoned_time.h"
#include "internal/store/store.h"
#include "scripts/builtins.h"

namespace vf {

// SHA-256 digests (64 lower-case hex digits) of sources shipped before.
using builtinDigests = std::map<std::string, std::vector<std::string>, std::less<>>;

// What the program carries and what it shipped before.
struct builtinSet {
  std::vector<scripts::Builtin> carried;  // in seeding order
  builtinDigests earlier;                 // earlier versions of current and retired ids
  builtinDigests retired;                 // ids no longer carried, with their shipped digests
};
// The thirteen built-ins and the digest tables of this program.
const builtinSet& defaultBuiltins();

// The colours of old built-in versions replaced by their current ones.
std::string legacyColors(std::string_view source);

// The stored source is a stale copy of the built-in id and is to be replaced.
bool refreshBuiltin(const Context& ctx, std::string_view id, std::string_view stored,
                    const builtinSet& set = defaultBuiltins());
// The stored source may be removed as an unchanged retired built-in.
bool isRetiredUnmodified(const Context& ctx, std::string_view id, std::string_view stored,
                         const builtinSet& set = defaultBuiltins());

// Compiles every built-in (a failure ends with "builtin %s: %w"), then seeds
// a data file that was never seeded: the built-ins on the home board and
// the demonstration series "weight" and "gold" up to now, in now's zone.
// A seeded data file is left as it is and not written.
Result<void> seed(const Context& ctx, store::Store& st, const engine::ZonedTime& now,
                  const builtinSet& set = defaultBuiltins());

// Removes unchanged retired built-ins through forget (app::forgetScript, so
// that nothing they held passes to a later script under the id), replaces
// stale copies (keeping the user's home flag and size), adds missing
// built-ins and marks stored ones without an origin as "builtin". Writes
// only what changes.
Result<void> ensureBuiltins(const Context& ctx, store::Store& st,
                            const std::function<Result<void>(const std::string& id)>& forget,
                            const builtinSet& set = defaultBuiltins());

}  // namespace vf
