/*
 * Stands between the engine and the disk cache. cacheAdapter settles the owner of a key before
 * each read or write, so Get, History and Put agree on where an answer lives. Finished card
 * results take a parallel path: savedResult and saveResult share cachesResults as their gate and
 * resultKey as the name of the entry, so what one writes the other can find. The remaining
 * functions choose history sources and format sizes and ages.
 */
#include "app/source_cache.h"

#include <algorithm>

#include "internal/base/crypto.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "look/tr.h"

namespace vf {

std::optional<cache::Owner> cacheAdapter::ownerOf(std::string_view key) const {
  // An empty Owner means the shared part, while nullopt means no caching at all; callers must keep
  // the two apart.
  if (owner.ID.empty() || !owned.contains(std::string(key))) return cache::Owner{};
  if (owner.Holder.empty()) return std::nullopt;  // no holder's answers to read or keep
  return owner;
}

std::optional<engine::CachedBody> cacheAdapter::Get(std::string_view key) {
  const std::optional<cache::Owner> o = ownerOf(key);
  if (!o) return std::nullopt;
  auto e = s.GetOf(*o, key);
  if (!e) return std::nullopt;
  return engine::CachedBody{e->At, std::move(e->Body)};
}

std::vector<engine::CachedBody> cacheAdapter::History(std::string_view key, int64_t n) {
  std::vector<engine::CachedBody> out;
  const std::optional<cache::Owner> o = ownerOf(key);
  if (!o) return out;
  for (cache::Entry& e : s.HistoryOf(*o, key, n)) out.push_back({e.At, std::move(e.Body)});
  return out;
}

void cacheAdapter::Put(std::string_view key, std::string_view body, Clock::time_point at) {
  const std::optional<cache::Owner> o = ownerOf(key);
  // held is asked at the moment of writing, since the script may have been replaced while the
  // fetch ran. An empty function means there is nothing to check.
  if (!o || (held && !held())) return;
  (void)s.PutOf(*o, key, body, at);
}

std::pair<std::vector<std::string>, int64_t> historyWanted(const engine::Meta& meta) {
  std::vector<std::string> names = meta.History;
  if (meta.Live) {
    for (const std::string& src : meta.Live->Sources) {
      // Only live names are checked for duplicates: history {a, b} with live {b, c} gives {a, b,
      // c}, but a name repeated in History itself stays repeated.
      if (std::find(names.begin(), names.end(), src) == names.end()) names.push_back(src);
    }
  }
  if (names.empty()) return {};
  int64_t limit = meta.HistoryLimit;
  if (limit <= 0) limit = 120;
  if (limit > 500) limit = 500;
  return {std::move(names), limit};
}

std::string resultKey(std::string_view runKey, std::string_view lang, const store::Script& script) {
  std::string all(runKey);
  // The zero bytes keep neighbouring parts apart; without them "ab" + "c" and "a" + "bc" would
  // share a key.
  all += '\0';
  all += lang;
  all += '\0';
  all += script.Source;
  all += '\0';
  all += script.Holder;
  return crypto::SHA1Hex(all);
}

bool cachesResults(const cache::Store* c, std::string_view runKey, const engine::Meta& meta) {
  return c && (!meta.Sources.empty() || meta.NetProbe) && !runKey.starts_with("draft");
}

std::optional<engine::Result> savedResult(cache::Store* c, std::string_view runKey, std::string_view lang,
                                          const store::Script& script, const engine::Meta& meta) {
  // The same gate as in saveResult, so a script that lost its sources no longer reads a result
  // saved earlier.
  if (!cachesResults(c, runKey, meta)) return std::nullopt;
  auto stored = c->GetResultOf({script.ID, script.Holder}, resultKey(runKey, lang, script));
  if (!stored) return std::nullopt;
  auto j = json::Parse(stored->Data);
  if (!j) return std::nullopt;
  auto r = engine::Result::fromJson(*j);
  // Checked on reading too, so an entry that parses but has nothing to show is a miss.
  if (!r || !r->HasContent()) return std::nullopt;
  if (r->DataAt == 0) r->DataAt = UnixMs(stored->At);
  return std::move(*r);
}

void saveResult(cache::Store* c, std::string_view runKey, std::string_view lang, const store::Script& script,
                const engine::Meta& meta, const engine::Result& result, Clock::time_point now) {
  if (!cachesResults(c, runKey, meta) || !result.HasContent()) return;
  (void)c->PutResultOf({script.ID, script.Holder}, resultKey(runKey, lang, script), json::Dump(result.toJson()), now);
}

std::string cacheSize(cache::Store* c) {
  if (!c) return "0 B";
  const int64_t n = c->Size();
  if (n < 1024) return format("%d B", n);
  // The shift binds tighter than the comparison, so the limit is 1048576 bytes; one byte less
  // prints as "1024.0 KB".
  if (n >= 1 << 20) return format("%.1f MB", static_cast<double>(n) / (1 << 20));
  return format("%.1f KB", static_cast<double>(n) / 1024);
}

std::string ageText(int64_t ms, Clock::time_point now) {
  if (ms == 0) return "";
  const auto d = now - FromUnixMs(ms);
  using namespace std::chrono;
  // Also catches times in the future, where d is negative, as after the clock was set back.
  if (d < 1min) return tr("刚刚");
  if (d < 1h) return format(tr("%d 分钟前"), duration_cast<minutes>(d).count());
  if (d < 48h) return format(tr("%d 小时前"), duration_cast<hours>(d).count());
  // Whole days, rounded down: 9 days and 23 hours are 239 hours, and 239 / 24 gives 9.
  return format(tr("%d 天前"), duration_cast<hours>(d).count() / 24);
}

}  // namespace vf
