// The run pipeline: metadata cache, run keys, run states, ensure and its
// worker, the completion and its identity rule, invalidation.

#include "app/run_pipeline.h"

#include <algorithm>
#include <set>

#include "app/app.h"
#include "app/variables.h"
#include "tables/data_table.h"
#include "app/grants.h"
#include "app/spec_view.h"
#include "internal/base/format.h"
#include "internal/engine/engine.h"
#include "app/source_cache.h"
#include "look/tr.h"

namespace vf {

std::pair<engine::Meta, std::optional<Error>> app::metaOf(const store::Script& s) {
  if (s.IsTable()) return {tableMeta(s), std::nullopt};
  if (s.IsBar()) {
    if (hooks.barMeta) return {hooks.barMeta(s), std::nullopt};
    return {engine::Meta{.Name = s.Name.empty() ? s.ID : s.Name}, std::nullopt};
  }
  const metaEntry& e = scriptMeta(s);
  return {e.meta, e.err};
}

namespace {

// The key of a widget script's cached metadata: language, id and source.
std::string metaKey(const store::Script& s) {
  std::string key(currentLang());
  key += '\0';
  key += s.ID;
  key += '\0';
  key += s.Source;
  return key;
}

}  // namespace

const metaEntry* app::cachedScriptMeta(const store::Script& s) const {
  auto it = metas.find(metaKey(s));
  return it == metas.end() ? nullptr : &it->second;
}

const metaEntry& app::scriptMeta(const store::Script& s) {
  std::string key = metaKey(s);
  const size_t langEnd = currentLang().size() + 1;
  if (auto it = metas.find(key); it != metas.end()) return it->second;
  // another language's entries are not asked for again until it comes back
  for (auto it = metas.begin(); it != metas.end();) {
    if (it->first.starts_with(std::string_view(key).substr(0, langEnd))) ++it;
    else dropEntry(metas, it++);
  }
  metaEntry e;
  // The name prefixes the script's error messages: a built-in's in the interface language.
  auto compiled = engine::CompileLang(loop_.ctx(), tr(s.Name), s.Source, currentLang());
  if (compiled) {
    e.meta = std::move(compiled->Meta);
  } else {
    e.err = compiled.error();
  }
  return metas.emplace(std::move(key), std::move(e)).first->second;
}

void app::keepDeclaredSecrets(const store::Script& s, const engine::Meta& meta) {
  auto values = set.ScriptVars.find(s.ID);
  if (values == set.ScriptVars.end()) return;
  std::set<std::string> secret;
  if (auto known = set.PasswordVars.find(s.ID); known != set.PasswordVars.end()) secret = known->second;
  bool added = false;
  for (const engine::Var& v : meta.Vars) {
    if (v.Type == "password" && values->second.contains(v.Key)) added |= secret.insert(v.Key).second;
  }
  if (!added) return;
  set.PasswordVars[s.ID] = std::move(secret);
  if (!store->SetSettings(set)) set = store->Settings();
}

std::map<std::string, double> viewValues(std::vector<int64_t>& idx, const std::vector<engine::Dim>& ds) {
  if (idx.size() != ds.size()) idx.assign(ds.size(), 0);
  std::map<std::string, double> values;
  for (size_t i = 0; i < ds.size(); ++i) {
    const engine::Dim& d = ds[i];
    if (d.Options.empty()) continue;
    if (idx[i] < 0 || idx[i] >= static_cast<int64_t>(d.Options.size())) idx[i] = 0;
    values[d.Key] = d.Options[static_cast<size_t>(idx[i])].Value;
  }
  return values;
}

std::pair<std::vector<int64_t>, std::map<std::string, double>> app::viewOf(const std::string& id,
                                                                             const std::vector<engine::Dim>& ds) {
  std::vector<int64_t>& idx = dims[id];
  auto values = viewValues(idx, ds);
  return {idx, std::move(values)};
}

std::string runKey(std::string_view id, const std::vector<engine::Dim>& dims,
                   const std::map<std::string, double>& values) {
  std::string key(id);
  for (const engine::Dim& d : dims) {
    auto it = values.find(d.Key);
    key += '|';
    key += format("%s=%g", d.Key, it == values.end() ? 0.0 : it->second);
  }
  return key;
}

uint64_t lookOf(const engine::Result& r) {
  Json j = r.toJson();
  j.erase("dataAt");
  return std::hash<std::string>{}(j.dump());
}

namespace {

// Whether state made for one holder may serve the other; a copy of a script
// made without its holder (a new draft, a test's record) names none.
bool sameHolder(std::string_view a, std::string_view b) { return a.empty() || b.empty() || a == b; }

}  // namespace

runState app::startState(const std::string& key, const store::Script& s, const engine::Meta& meta) {
  runState st;
  st.gen = ++runGen_;
  st.holder = s.Holder;
  auto it = shown.find(key);
  // What another holder of the id showed is not the next one's to start from.
  if (it != shown.end() && sameHolder(it->second.holder, s.Holder)) {
    st.old = st.updating = true;
    st.res = it->second.res;
    st.look = it->second.look;
    return st;
  }
  if (auto saved = savedResult(cache.get(), key, currentLang(), s, meta)) {
    st.old = st.updating = true;
    st.res = std::move(*saved);
  } else {
    st.loading = true;
  }
  st.look = lookOf(st.res);
  return st;
}

namespace {

struct runOutcome {
  engine::Result res;
  std::optional<Error> err;
};

}  // namespace

const runState& app::ensure(const std::string& key, const std::map<std::string, double>& view,
                            const store::Script& s) {
  if (auto it = runs.find(key); it != runs.end()) {
    if (sameHolder(it->second.holder, s.Holder)) {
      if (framing) drawn[key] = sightOf(it->second, s.ID);
      return it->second;
    }
    dropRun(it);  // the run of a holder that is gone, not kept
  }

  store::Script script = s;  // every member is a value: the worker shares nothing with the store
  // A copy made without its holder runs as the id's holder of now: its
  // kept result and answers are that holder's.
  if (script.Holder.empty()) script.Holder = store->HolderOf(script.ID).value_or("");
  if (script.Table) script.Table = script.Table->Clone();

  runSnapshot snap;
  auto [meta0, metaErr] = metaOf(script);  // the worker compiles again and reports errors
  snap.meta = std::move(meta0);
  snap.metaRead = !metaErr;
  const engine::Meta* known = metaErr ? nullptr : &snap.meta;
  snap.resolved = specOf(known);
  if (!script.IsTable() && !script.IsBar()) {
    const std::vector<std::string> needs = needsOf(*store, known, credMgr.get(), script.ID);
    const std::vector<std::string> scope = execScope(*store, known);
    snap.missing = missingGrants(set, script, needs, scope);
    snap.granted = grantedList(set, script, needs, scope);
  }
  if (snap.metaRead) keepDeclaredSecrets(script, snap.meta);
  snap.vars = storedVars(set, script.ID);
  if (auto it = carouselIdx.find(script.ID); it != carouselIdx.end()) snap.page = it->second;
  snap.dark = effectiveDark();
  snap.lang = currentLang();

  if (snap.meta.Live) live.at[script.ID] = clock.Now();

  runState& st = runs.insert_or_assign(key, startState(key, script, snap.meta)).first->second;
  const uint64_t gen = st.gen;

  bool force = false;
  if (auto it = forced.find(script.ID); it != forced.end()) {
    force = it->second;
    forced.erase(it);
  }
  engine::Result earlier = st.res;
  engine::Meta meta = snap.meta;

  pooled(
      [env = env_, view, force, script, snap = std::move(snap), key, stop = st.stop](const Context& loopCtx) {
        const Context ctx = stop->Start(loopCtx);
        auto [res, err] = executeOpt(ctx, env, view, force, script, snap);
        // Saved even when the state has been dropped meanwhile.
        // Kept under the holder: a run that outlived it keeps nothing.
        if (!err && (script.Holder.empty() || env.store->Holds(script.ID, script.Holder))) {
          saveResult(env.cache, key, snap.lang, script, snap.meta, res, env.clock->Now());
        }
        return runOutcome{std::move(res), std::move(err)};
      },
      [this, key, gen, script, meta = std::move(meta), earlier = std::move(earlier)](runOutcome out) mutable {
        complete(key, gen, script, meta, std::move(out.res), std::move(out.err), std::move(earlier));
      });
  const runState& out = runs.at(key);
  if (framing) drawn[key] = sightOf(out, s.ID);
  return out;
}

void app::complete(const std::string& key, uint64_t gen, const store::Script& s, const engine::Meta& meta,
                   engine::Result res, std::optional<Error> err, engine::Result earlier) {
  auto it = runs.find(key);
  if (it == runs.end() || it->second.gen != gen) return;  // dropped or replaced: a late answer
  runState& st = it->second;
  // Runs are posted quietly: only an answer that changes what the main
  // window last drew of this key (or, never drawn, of its state) draws.
  const auto was = drawn.find(key);
  const runSight before = was != drawn.end() ? was->second : sightOf(st, s.ID);
  st.loading = st.updating = false;

  const bool manual = isRefreshing(s.ID);
  const bool failed = runFailed(meta, err, res);
  if (failed && st.old && hasResult(earlier)) {
    st.res = std::move(earlier);
    st.res.Stale = true;
    st.look = lookOf(st.res);
    st.err.reset();
    if (sightOf(st, s.ID) != before) redrawAnswered();
    if (manual) finishRefresh(s.ID, false, err ? err->Message() : tr("请求失败，已保留缓存"));
    return;
  }
  if (!hasResult(res)) {
    res.Stale = false;
    res.DataAt = 0;
  }
  st.old = false;
  const bool stale = res.Stale;
  st.res = std::move(res);
  st.err = err;
  st.look = lookOf(st.res);
  if (sightOf(st, s.ID) != before) redrawAnswered();

  if (manual) {
    std::string msg;
    if (err) {
      msg = err->Message();
    } else if (failed) {
      // No content where a source or probe was asked for: the script says
      // why in its subtitle ("--" over the reason), so that is the message.
      msg = !st.res.Sub.empty() ? st.res.Sub : tr("请求失败");
    } else if (stale && !store->Settings().Offline) {
      msg = tr("部分数据源刷新失败");
    } else if (auto rs = refreshStates.find(s.ID); rs != refreshStates.end()) {
      msg = rs->second.feedErr;
    }
    finishRefresh(s.ID, msg.empty(), msg);
  }
  if (hooks.menuBarRan) hooks.menuBarRan(s.ID);
}

runSight app::sightOf(const runState& st, const std::string& id) const {
  const bool freshness = st.res.Stale || (st.old && !st.updating);
  const bool fullPage = mainWindow.drawnPath == "/full/" + id;
  return {.loading = st.loading,
          .err = st.err ? st.err->Message() : std::string(),
          .look = st.look,
          .freshAt = freshness ? st.res.DataAt : -1,
          .dataMinute = fullPage ? st.res.DataAt / 60000 : 0};
}

void app::keepShown(const std::string& key, const runState* st) {
  if (!st || key.starts_with("draft") || !hasResult(st->res)) return;
  shown[key] = {st->res, st->look, st->holder};
}

void app::invalidate(std::string_view id) {
  const std::string prefix = std::string(id) + "|";
  for (auto it = runs.lower_bound(std::string(id)); it != runs.end();) {
    const bool mine = it->first == id || it->first.starts_with(prefix);
    if (!mine) {
      // Keys are sorted: after the id itself come keys that begin with it;
      // others ("idx") may sit between "id" and "id|", so only stop once
      // past every key with the id as prefix.
      if (!it->first.starts_with(id)) break;
      ++it;
      continue;
    }
    keepShown(it->first, &it->second);
    dropRun(it++);
  }
}

void app::dropAllRuns() {
  for (auto& [key, st] : runs) keepShown(key, &st);
  while (!runs.empty()) dropRun(runs.begin());
}

void app::invalidateWhere(const std::function<bool(const store::Script&, const engine::Meta&)>& pred) {
  for (const store::Script& s : store->Scripts()) {
    auto [meta, err] = metaOf(s);
    if (err) continue;
    if (pred(s, meta)) invalidate(s.ID);
  }
}

void app::invalidateMetric(std::string_view metric) {
  invalidateWhere([metric](const store::Script&, const engine::Meta& m) {
    return std::any_of(m.Inputs.begin(), m.Inputs.end(),
                       [metric](const engine::ManualInput& in) { return in.Metric == metric; });
  });
  invalidate("draft");
}

}  // namespace vf
