#pragma once
// The disk cache as the application uses it: the engine's source cache over
// it, the source histories a script gets, and the last good result of each
// card, saved after a run and read back when the card is shown again.
//
// Cache errors never reach the user from here: a failed store is dropped and
// an unreadable or foreign entry reads as a miss. Every function may be
// called from any thread; they meet only in the disk cache, which has its own
// lock.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/clock.h"
#include "internal/cache/cache.h"
#include "internal/engine/fetch.h"
#include "internal/engine/meta.h"
#include "internal/engine/result.h"
#include "internal/store/store.h"

namespace vf {

// The engine's source cache over the disk cache: answers the disk cache
// refuses (over 2 MiB, not JSON) are simply not cached. The answers to the
// owned keys (requests that carried the owner's cookies or credentials) are
// read from and kept in the owner's part of the cache only, and not at all
// for an owner without a holder; every other key is shared.
class cacheAdapter : public engine::SourceCache {
 public:
  // held: whether the run's script is still the one stored under its id; a
  // late run of a deleted or replaced script keeps no answer for the next.
  explicit cacheAdapter(cache::Store& s, cache::Owner owner = {}, std::set<std::string> owned = {},
                        std::function<bool()> held = {})
      : s(s), owner(std::move(owner)), owned(std::move(owned)), held(std::move(held)) {}
  std::optional<engine::CachedBody> Get(std::string_view key) override;
  std::vector<engine::CachedBody> History(std::string_view key, int64_t n) override;
  void Put(std::string_view key, std::string_view body, Clock::time_point at) override;

  cache::Store& s;
  const cache::Owner owner;
  const std::set<std::string> owned;  // keys as the engine asks them (salted)
  const std::function<bool()> held;

 private:
  // The owner a key is kept under; none when it is kept nowhere.
  std::optional<cache::Owner> ownerOf(std::string_view key) const;
};

// The sources whose past answers a script gets (its history sources, then
// its live sources not yet named) and how many per source: HistoryLimit,
// 120 when 0 or less, at most 500. No names and 0 when there are none.
std::pair<std::vector<std::string>, int64_t> historyWanted(const engine::Meta& meta);

// The key of a card's saved result: hex SHA-1 of the run key, the interface
// language, the script text and its holder, each pair joined by a zero byte.
// A change of language or script text, or a new holder of the id, gives a
// new key.
std::string resultKey(std::string_view runKey, std::string_view lang, const store::Script& script);

// Only a script with sources or a network probe, outside the editor's
// preview ("draft" run keys), has its results kept, and only when there is a
// disk cache.
bool cachesResults(const cache::Store* c, std::string_view runKey, const engine::Meta& meta);

// The saved result of a card in the language lang, when it has content; a
// DataAt of 0 reads as the time it was saved. Reads one file.
std::optional<engine::Result> savedResult(cache::Store* c, std::string_view runKey, std::string_view lang,
                                          const store::Script& script, const engine::Meta& meta);
// Saves a result with content under the script's id, at now. Errors are
// dropped. The disk cache then prunes itself to 64 MiB (walks the folder).
void saveResult(cache::Store* c, std::string_view runKey, std::string_view lang, const store::Script& script,
                const engine::Meta& meta, const engine::Result& result, Clock::time_point now);

// The size of the disk cache for the settings page: "%d B", "%.1f KB" or
// "%.1f MB"; "0 B" without a disk cache. Walks the cache folder.
std::string cacheSize(cache::Store* c);

// How old a result is, in the interface language: "" for 0, then "刚刚",
// minutes, hours (below 48) or days.
std::string ageText(int64_t ms, Clock::time_point now);

}  // namespace vf
