#pragma once
// The records the application keeps per card: the run state of a run key,
// the snapshot a run takes of interface state and the cached metadata of a
// script. Plain values; the application object owns them and touches them on
// the interface thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/engine/meta.h"
#include "internal/engine/result.h"
#include "internal/spec/spec.h"

namespace vf {

// Ends a run under way from the interface thread (its holder went): the
// run's context is cancelled, so nothing more of it waits or is sent.
// Shared by the state and its run's worker; thread-safe.
struct runStop {
  // The run's context under parent; already cancelled when Cancel came first.
  Context Start(const Context& parent) {
    std::lock_guard lock(mu);
    auto [ctx, cancel] = WithCancel(parent);
    fn = cancel;
    if (cancelled) fn();
    return ctx;
  }
  void Cancel() {
    std::lock_guard lock(mu);
    cancelled = true;
    if (fn) fn();
  }

 private:
  std::mutex mu;  // guards both below
  CancelFunc fn;
  bool cancelled = false;
};

// What a card shows for one run key. Created only by app::startState and
// owned by app::runs; gen identifies the state: a completion applies only
// while runs still holds a state with its gen under its key.
struct runState {
  bool loading = false;   // a run is under way and there is nothing earlier to show
  bool old = false;       // res is earlier content, not the outcome of this state's run
  bool updating = false;  // a run is under way while earlier content is shown
  engine::Result res;
  std::optional<Error> err;  // the error of the run whose outcome res is
  uint64_t gen = 0;
  uint64_t look = 0;  // digest of res without its data time: equal results look alike
  std::string holder;  // the holder of the script the state runs (store::Script::Holder)
  std::shared_ptr<runStop> stop = std::make_shared<runStop>();  // of the run under way
};

// The digest runState::look holds for r.
uint64_t lookOf(const engine::Result& r);

// The content a dropped state showed, with its look: the next state of its
// key starts from it without digesting it again.
struct shownContent {
  engine::Result res;
  uint64_t look = 0;
  std::string holder;  // shown only to the same holder of the id
};

// What the card and the full page show of a run state: equal sights look alike.
struct runSight {
  bool loading = false;
  std::string err;         // the error's message; empty without one
  uint64_t look = 0;
  int64_t freshAt = -1;    // the data time while the freshness line shows
  int64_t dataMinute = 0;  // the data time's minute while the script's full page shows
  bool operator==(const runSight&) const = default;
};

// The outcome of compiling a script and calling its meta once.
struct metaEntry {
  engine::Meta meta;
  std::optional<Error> err;
};

// What a run needs of interface state, copied by ensure when the run starts.
struct runSnapshot {
  engine::Meta meta;
  bool metaRead = false;              // meta came from this source in lang, not a failed read
  spec::Resolved resolved;            // the platforms and needs of meta
  std::vector<std::string> missing;   // needs that lack a grant
  std::vector<std::string> granted;   // needs the user granted
  std::map<std::string, std::string> vars;  // the script's stored variable values
  int64_t page = 0;                   // the card's pager index
  bool dark = false;
  std::string lang;                   // the interface language
};

}  // namespace vf
