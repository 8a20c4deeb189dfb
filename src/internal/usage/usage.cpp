/*
 * Keeps the table of usage providers by ID and runs them on behalf of callers. Fetch looks a
 * provider up, checks the key, fixes the time, delegates, and stamps identity and time on the
 * report. Lookups share a lock that registration takes exclusively; it is not held while a
 * provider works.
 */
#include "internal/usage/usage.h"

#include <map>
#include <mutex>
#include <shared_mutex>

#include "internal/base/clock.h"
#include "internal/usage/usage_internal.h"

namespace vf::usage {

namespace {

struct registry {
  registry() {
    // Registration order is the order of the provider table.
    const std::shared_ptr<const Provider> builtins[] = {
        std::make_shared<claudeCode>(), std::make_shared<deepseek>(),
        std::make_shared<openrouter>(), std::make_shared<moonshot>(),
        std::make_shared<siliconflow>()};
    for (const auto& p : builtins) byID[p->ID()] = p;
  }
  std::shared_mutex mu;  // guards byID
  // std::less<> allows lookups by string_view without building a string.
  std::map<std::string, std::shared_ptr<const Provider>, std::less<>> byID;
};

registry& theRegistry() {
  static registry r;
  return r;
}

}  // namespace

Json Item::toJson() const { return json::Writer().Put("name", Name).Put("value", Value).Done(); }

Json Report::toJson() const {
  Json windows = Json::object();
  for (const auto& [k, v] : Windows) windows[k] = v;
  json::Writer w;
  w.Put("provider", Provider)
      .Put("name", Name)
      .Put("unit", Unit)
      .Put("used", Used)
      .Put("limit", Limit)
      .Put("blockLimit", BlockLimit)
      .Put("balance", Balance)
      .Put("hasBalance", HasBalance)
      .Put("windows", windows)
      .Put("models", Models)
      .Put("daily", Daily)
      .Put("fetchedAt", FetchedAt)
      .PutOmitEmpty("note", Note);
  return std::move(w).Done();
}

// A provider with an ID already in the table replaces the earlier one; null is ignored.
void Register(std::shared_ptr<const Provider> p) {
  if (!p) return;
  registry& r = theRegistry();
  std::unique_lock lock(r.mu);
  r.byID[p->ID()] = std::move(p);
}

// The returned pointer shares ownership, so the provider stays alive even if Register replaces it
// meanwhile.
std::shared_ptr<const Provider> Get(std::string_view id) {
  registry& r = theRegistry();
  std::shared_lock lock(r.mu);
  auto it = r.byID.find(id);
  return it == r.byID.end() ? nullptr : it->second;
}

Result<Report> Fetch(const Context& ctx, std::string_view id, Options opts) {
  auto p = Get(id);
  if (!p) return Error("没有这个用量来源：" + std::string(id));
  if (p->NeedsKey() && opts.Key.empty()) return Error("还没有填写密钥");
  // Settled before the call so that the provider's windows and FetchedAt refer to the same
  // instant.
  if (opts.Now == TimePoint{}) opts.Now = SystemClock().Now();
  Report rep = VF_TRY(p->Fetch(ctx, opts));
  rep.Provider = p->ID();
  rep.Name = p->Name();
  rep.FetchedAt = UnixMs(opts.Now);
  return rep;
}

Caps CapsOf(std::string_view id) {
  auto p = Get(id);
  if (!p) return {};
  // A provider that also implements Capable describes itself; others are assumed to need the
  // network, plus a key if NeedsKey says so.
  if (const auto* c = dynamic_cast<const Capable*>(p.get())) return {c->Platforms(), c->Needs()};
  Caps caps;
  caps.Needs.push_back("network");
  if (p->NeedsKey()) caps.Needs.push_back("key");
  return caps;
}

}  // namespace vf::usage
