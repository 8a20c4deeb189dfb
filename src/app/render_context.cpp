// One run of a script on its worker: the checks, a fresh compile, the
// requests with variables, credentials and component cookies, the fetch
// through the disk cache, every other input of the render context, render,
// and the data time and stale flag of the result.

#include "app/render_context.h"

#include <algorithm>
#include <set>
#include <ctime>

#include "app/app.h"
#include "tables/data_table.h"
#include "app/grants.h"
#include "app/images.h"
#include "app/spec_view.h"
#include "internal/base/format.h"
#include "internal/caps/caps.h"
#include "internal/cred/transport.h"
#include "internal/engine/engine.h"
#include "internal/engine/fetch.h"
#include "internal/engine/request.h"
#include "internal/engine/vars.h"
#include "app/source_cache.h"
#include "internal/base/text.h"
#include "look/failure_text.h"
#include "look/tr.h"

namespace vf {

namespace {

int localOffset(Clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  return static_cast<int>(tm.tm_gmtoff);
}

bool hasHeader(const std::map<std::string, std::string>& h, std::string_view name) {
  for (const auto& [k, v] : h) {
    if (text::EqualFold(k, name)) return true;
  }
  return false;
}

// Adds the jar's cookies for the request's URL unless it carries a Cookie
// header of its own, and marks them as the attempt's secret. The cache key is
// pinned first: cookies never enter it.
void addCookies(engine::Request& req, const store::Script& s, const runEnv& env) {
  auto add = [&](engine::Request& r) {
    if (hasHeader(r.Headers, "Cookie")) return;
    const std::string v = env.jarCookies(s, r.URL);
    if (v.empty()) return;
    r.Headers["Cookie"] = v;
    r.SecretHeaders.insert("Cookie");
    r.Secret = true;
  };
  if (req.PinnedKey.empty()) req.PinnedKey = req.CacheKey();
  add(req);
  for (engine::Request& fb : req.Fallbacks) add(fb);
}

// Whether the credential transport puts one of the credentials on any
// attempt: asked of the same stored records it injects by.
bool carries(const engine::Request& req, const cred::Manager& mgr, const std::vector<cred::Spec>& usable) {
  if (mgr.Carries(req.URL, usable)) return true;
  return std::any_of(req.Fallbacks.begin(), req.Fallbacks.end(),
                     [&](const engine::Request& fb) { return mgr.Carries(fb.URL, usable); });
}

}  // namespace

std::vector<cred::Spec> declaredCredentials(const engine::Meta& meta) {
  std::vector<cred::Spec> out;
  for (const Json& j : meta.Credentials) {
    if (auto s = cred::Spec::fromJson(j)) out.push_back(std::move(*s));
  }
  return out;
}

namespace {

// A script that shows the message of a failed fetch in its subtitle shows
// it told by kind in the interface language (the language of the run: a new
// language runs every card again). The message itself becomes the last line,
// which the full page lists.
void tellFailures(engine::Result& res, const std::map<std::string, Error>& failures) {
  if (failures.empty() || res.Sub.empty()) return;
  std::vector<Error> errs;
  for (const auto& [name, err] : failures) errs.push_back(err);
  std::string told = trFailuresIn(res.Sub, errs);
  if (told == res.Sub) return;
  res.Lines.push_back(std::move(res.Sub));
  res.Sub = std::move(told);
}

}  // namespace

std::pair<engine::Result, std::optional<Error>> executeOpt(const Context& ctx, const runEnv& env,
                                                            const std::map<std::string, double>& view,
                                                            bool forced, const store::Script& s,
                                                            const runSnapshot& snap) {
  if (s.IsTable()) return {tableResult(*env.store, s), std::nullopt};
  if (s.IsBar()) {
    if (env.barResult) return {env.barResult(s), std::nullopt};
    return {engine::Result{.Title = snap.meta.Name, .Icon = snap.meta.Icon}, std::nullopt};
  }

  if (!snap.resolved.SupportsOS(caps::OS())) return {engine::Result{}, errUnsupported(snap.resolved)};
  if (!snap.missing.empty()) return {engine::Result{}, errNeedsGrant(snap.missing)};

  // The name prefixes the script's error messages: a built-in's in the interface language.
  // The run uses the meta its grants were checked against; only a failed
  // read is tried again here, to report its error.
  Result<engine::Script> compiled = snap.metaRead ? engine::WithMeta(tr(s.Name), s.Source, snap.meta)
                                                  : engine::CompileLang(ctx, tr(s.Name), s.Source, snap.lang);
  if (!compiled) return {engine::Result{}, compiled.error()};
  const engine::Meta& meta = compiled->Meta;

  const Clock::time_point nowAt = env.clock->Now();
  const engine::ZonedTime now{nowAt, localOffset(nowAt)};
  const store::Settings settings = env.store->Settings();

  engine::FetchOptions opts;
  opts.TTL = std::chrono::seconds(60);
  opts.Offline = settings.Offline;
  opts.Force = forced;
  opts.Lang = snap.lang;
  opts.LiveTTL = engine::LiveTTL(meta);

  const std::map<std::string, std::string> vars = engine::ResolveVars(meta.Vars, snap.vars);

  // The run's holder: a copy without one runs as the id's holder of now.
  const std::string holder = !s.Holder.empty() ? s.Holder : env.store->HolderOf(s.ID).value_or("");
  // The store is asked again before every request the run sends (pages,
  // fallbacks, redirect hops, the repeat after a re-login) and when the answer
  // comes: the script may have been deleted or stored anew meanwhile (by
  // another process too), and its secrets and answers are not the new one's.
  std::function<bool()> held = [store = env.store, id = s.ID, holder] {
    return holder.empty() || !store || store->Holds(id, holder);
  };
  if (!held()) return {engine::Result{}, ErrHolderGone};
  std::shared_ptr<net::RoundTripper> transport = std::make_shared<net::GatedTransport>(
      env.client, [held]() -> Result<void> { return held() ? Ok() : Result<void>(ErrHolderGone); });

  // Credentials: only those the script declares and may use (it owns them,
  // or the user approved them for it) are expanded or injected; of the
  // others it sees the status.
  std::vector<cred::Spec> specs, usable;
  engine::TemplateExpander expand;
  bool boundsAttempts = false;
  if (env.credMgr && !meta.Credentials.empty()) {
    specs = declaredCredentials(meta);
    env.credMgr->RegisterSpecs(s.ID, specs);
    cred::Consumer who{s.ID, [granted = snap.granted](std::string_view id) {
                         return caps::contains(granted, credNeed(id));
                       }};
    usable = env.credMgr->Usable(who, specs);
    transport = env.credMgr->WrapClient(std::move(transport), specs, {}, std::move(who));
    boundsAttempts = true;
    // Answers fetched with a credential are shared only by scripts that may use the same ones.
    std::vector<std::string> ids;
    for (const cred::Spec& u : usable) ids.push_back(u.Normalized().ID);
    opts.CacheSalt = format("cred=%d:%s", env.credMgr->Revision(specs), text::Join(ids, ","));
    expand = [mgr = env.credMgr, usable](std::string_view text) { return mgr->ExpandTemplate(text, usable); };
  }
  engine::SourceRequests built = engine::BuildRequests(meta, now, vars, expand, env.macKey);
  opts.Headers = built.Headers;

  // Whether an answer is the holder's follows from how its request was
  // built: a password input, a vault value or the jar's cookies went into
  // it, or the credential transport injects one. Such an answer is kept to
  // the script's holder, from other scripts asking the same request, from
  // their histories and from a later holder of the id. The script's other
  // sources stay in the shared cache.
  std::set<std::string> owned;
  for (auto& [name, req] : built.Requests) {
    if (env.jarCookies) addCookies(req, s, env);
    const bool mine = req.CarriesSecret() || (env.credMgr && carries(req, *env.credMgr, usable));
    if (mine) owned.insert(engine::SaltedKey(req.CacheKey(), opts.CacheSalt));
  }
  std::optional<cacheAdapter> adapter;
  if (env.cache) adapter.emplace(*env.cache, cache::Owner{s.ID, holder}, owned, held);
  opts.Cache = adapter ? &*adapter : nullptr;

  const engine::FetchOutcome fetched = engine::FetchRequests(
      ctx, engine::HTTPClient{transport.get(), boundsAttempts}, built.Requests, now, opts);

  engine::RenderInput in;
  in.Now = now;
  in.Lang = snap.lang;
  in.Theme = snap.dark ? "dark" : "light";
  in.OS = caps::OS();
  in.Kind = caps::Platform();
  in.Granted = snap.granted;
  in.TZOffset = now.Offset;
  in.View = view;
  in.Page = snap.page;
  if (env.feedInput && !meta.Feeds.empty()) in.Feeds = env.feedInput(meta.Feeds, nowAt);
  if (env.commandInput && !meta.Commands.empty()) in.Commands = env.commandInput(meta.Commands);
  if (env.credMgr && !specs.empty()) {
    for (auto& [id, data] : env.credMgr->RuntimeDataMap(specs)) {
      const bool mine = std::any_of(usable.begin(), usable.end(), [&](const cred::Spec& u) { return u.Normalized().ID == id; });
      in.Credentials[id] = mine ? data.toJson() : cred::StatusOnly(data).toJson();
    }
  }
  if (env.usageInput && !meta.Usage.empty()) in.Usage = env.usageInput(ctx, meta.Usage, nowAt);
  in.Metrics = env.store->Metrics();
  in.Settings = {{"weightUnit", settings.WeightUnit}, {"offline", settings.Offline}};
  in.Sources = fetched.Sources;
  in.SourceInfo = fetched.SourceInfo;
  if (auto [names, limit] = historyWanted(meta); !names.empty() && adapter) {
    in.History = engine::HistoryOf(&*adapter, built.Keys, names, limit, now, opts.CacheSalt);
  }
  in.Vars = vars;
  runEnv::probeReading probe;
  if (meta.NetProbe && env.netProbeInput) {
    probe = env.netProbeInput(ctx, *meta.NetProbe, forced, nowAt);
    in.NetProbe = probe.data;
  }

  engine::RunOutput out = compiled->Run(ctx, in);
  if (out.Err) return {std::move(out.Result), out.Err};
  engine::Result res = std::move(out.Result);
  tellFailures(res, fetched.Failures);

  // Data time: the earliest fresh answer, else the earliest stale one.
  int64_t freshAt = 0, staleAt = 0;
  bool anyTimed = false, allStale = true;
  for (const auto& [name, info] : fetched.SourceInfo) {
    if (info.At <= 0) continue;
    anyTimed = true;
    int64_t& slot = info.Stale ? staleAt : freshAt;
    if (slot == 0 || info.At < slot) slot = info.At;
    if (!info.Stale) allStale = false;
  }
  res.DataAt = freshAt ? freshAt : staleAt;
  res.Stale = anyTimed && allStale;
  if (meta.NetProbe && env.netProbeInput) {
    if (probe.at > 0 && (res.DataAt == 0 || probe.at < res.DataAt)) res.DataAt = probe.at;
    if (probe.stale && meta.Sources.empty()) res.Stale = true;
  }

  if (env.client) res.Images = keepImages(ctx, env.cache, *env.client, std::move(res.Images), nowAt, {s.ID, holder}, held);
  else
    for (engine::Image& im : res.Images) im.Local.clear();  // never a script's own path
  return {std::move(res), std::nullopt};
}

}  // namespace vf
