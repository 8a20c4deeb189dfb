/*
 * Installs the carried built-in scripts in an unseeded data file and later reconciles the stored
 * copies with the carried ones. Both jobs work from a builtinSet; a stored source counts as stale
 * when it declares no version, matches a known digest or equals a known variant, and otherwise it
 * is kept as the user's. Seeding compiles everything first and then writes in a single call.
 * Reconciling handles retired ids before carried ones and writes as it goes, so an error midway
 * leaves the earlier changes in place.
 */
#include "app/seed.h"

#include <algorithm>
#include <cmath>

#include "internal/base/crypto.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/engine/engine.h"

namespace vf {
namespace {

using ms = std::chrono::milliseconds;

constexpr int64_t dayMs = 86'400'000;

// Only data files written by earlier versions depend on these tables.
builtinSet makeDefault() {
  builtinSet set;
  set.carried = scripts::Builtins();
  // 1.0.0 showed addresses that "隐藏 IP" could not mask
  // 1.1.0 showed a failed probe's English message in both languages
  set.earlier["ip-dashboard"] = {"1729f7d16eee73a0105d33c52fd54daf9f3797d3a98b09d1c12dc014880c5c38",
                                 "f703c1071a95f7a8d7cf9484d09e92be87659480e6c153a9d2ce6251b5e585b0"};
  // These ids get empty digest lists, so for them the decision to remove rests on refreshBuiltin
  // alone. They must still be listed, because ensureBuiltins looks only at the ids in this map.
  for (const char* id :
       {"ai-claude", "ai-deepseek", "ai-openrouter", "fxcny", "gold", "goldacc", "cnwx", "aqi", "fxcny-kv",
        "goldacc-kv", "fxcny-table", "cnwx-kv", "weight-contrib", "ai-claude-neon", "ai-balance-neon"}) {
    set.retired[id] = {};
  }
  return set;
}

// An id without an entry gives false. The table's transparent comparison allows the lookup by
// string_view without building a string.
bool contains(const builtinDigests& table, std::string_view id, const std::string& digest) {
  auto it = table.find(id);
  return it != table.end() && std::find(it->second.begin(), it->second.end(), digest) != it->second.end();
}

// The pointer leads into set.carried and is valid only while the set lives unchanged; an id that
// is not carried gives null.
const scripts::Builtin* carriedOf(const builtinSet& set, std::string_view id) {
  for (const scripts::Builtin& b : set.carried) {
    if (b.ID == id) return &b;
  }
  return nullptr;
}

Result<engine::Meta> compileBuiltin(const Context& ctx, const scripts::Builtin& b) {
  auto s = engine::CompileLang(ctx, b.ID + ".js", b.Source, "");
  if (!s) return Errorf("builtin %s: %w", b.ID, s.error());
  return s->Meta;
}

// The stored record of a built-in: everything but these fields empty.
store::Script record(const scripts::Builtin& b, const engine::Meta& meta, bool home, std::string size) {
  store::Script s;
  s.ID = b.ID;
  s.Name = meta.Name;
  s.Source = b.Source;
  s.Home = home;
  s.Origin = "builtin";
  s.Size = std::move(size);
  return s;
}

int64_t unixMs(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<ms>(t.time_since_epoch()).count();
}

// Every other day from 40 days ago to now.
store::Series demoWeight(const engine::ZonedTime& now) {
  store::Series out;
  // j = 0 gives -40 days and j = 20 gives now, 21 points in all. The value falls by 0.07 a step,
  // 1.4 over the whole range, with a sine of at most 0.3 on top.
  for (int j = 0; j <= 20; ++j) {
    out.push_back({unixMs(now.At) + (2 * j - 40) * dayMs, 66.4 - 0.07 * j + 0.3 * std::sin(j)});
  }
  return out;
}

// Five prices a day at 9, 11, 13, 16 and 20 o'clock local time, for 30 days.
store::Series demoGold(const engine::ZonedTime& now) {
  store::Series out;
  const auto today = std::chrono::sys_days(now.LocalDate());
  const int hours[] = {9, 11, 13, 16, 20};
  for (int d = 0; d <= 29; ++d) {
    // d = 0 is 29 days ago and d = 29 is today, so the points come out in time order.
    const auto date = today + std::chrono::days(d - 29);
    const double base = 628 + 0.5 * d + 5 * std::sin(d / 3.0);
    // Paired by index with hours, so both arrays and the loop bound of 5 must change together.
    const double offsets[] = {-2, 4, -3.5, 1.5, 3 * std::cos(1.7 * d)};
    for (int i = 0; i < 5; ++i) {
      const auto local = date + std::chrono::hours(hours[i]);
      // The local wall time is first read as if it were UTC, and the zone's offset in seconds is
      // then taken off: 9:00 at an offset of 28800 becomes 01:00 UTC.
      const int64_t t = unixMs(std::chrono::system_clock::time_point(local)) - int64_t(now.Offset) * 1000;
      out.push_back({t, base + offsets[i]});
    }
  }
  return out;
}

}  // namespace

const builtinSet& defaultBuiltins() {
  // Built on the first call and kept until the program ends, so the reference can serve as a
  // default argument.
  static const builtinSet set = makeDefault();
  return set;
}

std::string legacyColors(std::string_view source) {
  static const std::pair<const char*, const char*> pairs[] = {
      {"#3B82F6", "#4FC3F7"}, {"#F97316", "#FF8A65"}, {"#10B981", "#81C784"},
      {"#EAB308", "#FFD54F"}, {"#F59E0B", "#FFB74D"}, {"#8B5CF6", "#BA68C8"},
  };
  std::string out(source);
  // No replacement colour is itself searched for by another pair, so the order of the pairs does
  // not matter.
  for (const auto& [from, to] : pairs) out = text::ReplaceAll(out, from, to);
  return out;
}

bool refreshBuiltin(const Context& ctx, std::string_view id, std::string_view stored, const builtinSet& set) {
  // Rule of an old sample-data version. (The gold-price address rule of
  // retired versions has no address to compare with and is left out.)
  if (id == "goldk" && stored.find("示例数据：还没有金价录入") != std::string_view::npos) return true;
  // The current source is never refreshed; comparing spares a compile per start.
  if (const scripts::Builtin* b = carriedOf(set, id); b && b->Source == stored) return false;
  // A source that fails to compile is not stale on this ground; it falls through to the exact
  // comparisons below, so a broken edit by the user is kept.
  if (auto s = engine::CompileLang(ctx, std::string(id) + ".js", stored, ""); s && s->Meta.Version.empty()) return true;
  // The digest covers the exact text, so even a changed space makes a copy count as edited.
  if (contains(set.earlier, id, crypto::SHA256Hex(stored))) return true;
  if (const scripts::Builtin* b = carriedOf(set, id)) {
    const std::string recoloured = legacyColors(b->Source);
    // The first comparison rules out built-ins that use none of the listed colours, where
    // recolouring changes nothing.
    return recoloured != b->Source && recoloured == stored;
  }
  return false;
}

bool isRetiredUnmodified(const Context& ctx, std::string_view id, std::string_view stored, const builtinSet& set) {
  return refreshBuiltin(ctx, id, stored, set) || contains(set.retired, id, crypto::SHA256Hex(stored));
}

Result<void> seed(const Context& ctx, store::Store& st, const engine::ZonedTime& now, const builtinSet& set) {
  if (st.IsSeeded()) return Ok();  // spares compiling every built-in at each start
  std::vector<store::Script> scripts;
  for (const scripts::Builtin& b : set.carried) {
    // A failure returns here, before the store has been written, so the data file stays unseeded.
    engine::Meta meta = VF_TRY(compileBuiltin(ctx, b));
    scripts.push_back(record(b, meta, true, meta.DefaultSize));
  }
  return st.Seed(scripts, {{"weight", demoWeight(now)}, {"gold", demoGold(now)}});
}

Result<void> ensureBuiltins(const Context& ctx, store::Store& st,
                            const std::function<Result<void>(const std::string& id)>& forget, const builtinSet& set) {
  for (const auto& [id, digests] : set.retired) {
    std::optional<store::Script> s = st.Script(id);
    // An empty origin is treated like "builtin"; a script of any other origin that uses a retired
    // id is left alone.
    if (!s || (s->Origin != "builtin" && !s->Origin.empty())) continue;
    if (isRetiredUnmodified(ctx, id, s->Source, set)) VF_TRY(forget(id));
  }
  for (const scripts::Builtin& b : set.carried) {
    std::optional<store::Script> s = st.Script(b.ID);
    // A missing and a stale copy take the same path. A missing one gets the home board and the
    // default size, as does a stored copy with an empty size for the latter.
    if (!s || refreshBuiltin(ctx, b.ID, s->Source, set)) {
      engine::Meta meta = VF_TRY(compileBuiltin(ctx, b));
      const bool home = s ? s->Home : true;
      std::string size = s && !s->Size.empty() ? s->Size : meta.DefaultSize;
      VF_TRY(st.SaveScript(record(b, meta, home, std::move(size))));
    } else if (s->Origin.empty()) {
      // Reached by current and edited copies alike: the source stays and only the origin is filled
      // in, so the next call has nothing to write for them.
      s->Origin = "builtin";
      VF_TRY(st.SaveScript(*s));
    }
  }
  return Ok();
}

}  // namespace vf
