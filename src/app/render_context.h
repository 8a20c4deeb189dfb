#pragma once
// One run of a script on its worker, and what that worker may read: the
// checks, a fresh compile, the requests with variables, credentials and
// component cookies, the fetch through the disk cache, every other input of
// the render context, render, and the data time and stale flag.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/base/json.h"
#include "internal/cache/cache.h"
#include "internal/cred/manager.h"
#include "internal/engine/meta.h"
#include "internal/engine/result.h"
#include "internal/net/http.h"
#include "internal/store/store.h"
#include "app/run_state.h"

namespace vf {

// What a run reads besides its snapshot: services that are set once at
// start-up and carry their own locks. Pointers may be null (no disk cache,
// no credential manager). Safe to copy to any thread.
struct runEnv {
  store::Store* store = nullptr;
  cache::Store* cache = nullptr;
  cred::Manager* credMgr = nullptr;
  std::shared_ptr<net::RoundTripper> client;
  Clock* clock = nullptr;
  std::filesystem::path dataDir;
  // This install's key of the stand-ins that keys and texts show for a
  // secret value (engine::SecretStandIn).
  std::string macKey;

  // Inputs that other parts of the program assemble; called on the run's
  // worker and safe from any thread. An absent one leaves its context key
  // empty.
  std::function<std::map<std::string, engine::FeedData>(const std::vector<std::string>& ids,
                                                        Clock::time_point now)>
      feedInput;
  std::function<std::map<std::string, engine::CommandData>(const std::vector<std::string>& ids)> commandInput;
  std::function<std::map<std::string, Json>(const Context& ctx, const std::vector<std::string>& ids,
                                            Clock::time_point now)>
      usageInput;
  // The probe reading, its fetch time (Unix ms) and its stale flag.
  struct probeReading {
    Json data;
    int64_t at = 0;
    bool stale = false;
  };
  std::function<probeReading(const Context& ctx, const engine::NetProbeConfig& cfg, bool forced,
                             Clock::time_point now)>
      netProbeInput;
  // The result of a component script (kind "bar").
  std::function<engine::Result(const store::Script& s)> barResult;
  // The "Cookie" header value of the script's component jar for a URL; empty
  // when the jar has none for it or cannot be opened. The jar is the run's
  // own holder's: a run that outlives its script reads no later holder's.
  std::function<std::string(const store::Script& s, const std::string& url)> jarCookies;
};

// One run of one script for one run key, on the worker: checks, compile,
// sources, the other inputs, render, data time and stale flag, pictures.
// Blocks; safe from any thread. Changes no interface state.
std::pair<engine::Result, std::optional<Error>> executeOpt(const Context& ctx, const runEnv& env,
                                                            const std::map<std::string, double>& view,
                                                            bool forced, const store::Script& s,
                                                            const runSnapshot& snap);

// A run that would act with its holder's secrets after the holder lost the id.
inline const Error ErrHolderGone = Sentinel("run: the script was deleted or stored anew");

// The credential specs a script declares; invalid entries are left out.
std::vector<cred::Spec> declaredCredentials(const engine::Meta& meta);

}  // namespace vf
