// Script variables in the application: the run key suffix of their values,
// storing a new value, and the reset of a script's stored data.

#include "app/variables.h"

#include <ctime>

#include "app/app.h"
#include "app/inputs.h"
#include "app/run_pipeline.h"
#include "internal/base/crypto.h"
#include "internal/base/text.h"
#include "internal/engine/fetch.h"
#include "internal/engine/request.h"
#include "internal/engine/vars.h"
#include "look/tr.h"

namespace vf {

namespace {

const engine::Var* findVar(const engine::Meta& meta, std::string_view key) {
  for (const engine::Var& v : meta.Vars) {
    if (v.Key == key) return &v;
  }
  return nullptr;
}

}  // namespace

std::map<std::string, std::string> storedVars(const store::Settings& set, const std::string& id) {
  auto it = set.ScriptVars.find(id);
  return it == set.ScriptVars.end() ? std::map<std::string, std::string>{} : it->second;
}

std::string app::varSuffix(const store::Script& s, const engine::Meta& meta) {
  if (meta.Vars.empty()) return "";
  const auto values = engine::ResolveVars(meta.Vars, storedVars(set, s.ID));
  std::string out;
  for (const engine::Var& v : meta.Vars) {
    auto it = values.find(v.Key);
    std::string value = it == values.end() ? "" : it->second;
    // A secret never enters a key: keys name cache files and are kept in memory.
    if (v.Type == "password" && !value.empty()) value = engine::SecretStandIn(env_.macKey, value);
    out += "|" + v.Key + "=" + value;
  }
  return out;
}

std::string app::runKeyOf(std::string_view base, const std::map<std::string, double>& values,
                          const store::Script& s, const engine::Meta& meta) {
  return runKey(base, meta.Dims, values) + varSuffix(s, meta);
}

void app::setVar(const std::string& key, const std::string& value, const store::Script& s) {
  set.ScriptVars[s.ID][key] = value;
  auto [meta, err] = metaOf(s);
  if (const engine::Var* v = findVar(meta, key); v && v->Type == "password") set.PasswordVars[s.ID].insert(key);
  if (!store->SetSettings(set)) set = store->Settings();
  invalidate(s.ID);
  invalidate("draft");
}

Result<void> app::resetData(const store::Script& s) {
  auto [meta, metaErr] = metaOf(s);
  if (metaErr) meta = engine::Meta{};
  const Clock::time_point nowAt = clock.Now();

  if (cache) {
    const std::time_t t = std::chrono::system_clock::to_time_t(nowAt);
    std::tm tm{};
    localtime_r(&t, &tm);
    const engine::ZonedTime now{nowAt, static_cast<int>(tm.tm_gmtoff)};

    // Every combination of the choices, each over the current values of the
    // free variables (a combination alone would leave their templates in
    // the URL, and no request was ever cached under such a key), then the
    // current values themselves.
    const std::map<std::string, std::string> current = engine::ResolveVars(meta.Vars, storedVars(set, s.ID));
    std::vector<std::map<std::string, std::string>> sets;
    for (const auto& combo : engine::Combinations(meta.Vars)) {
      std::map<std::string, std::string> vars = current;
      for (const auto& [k, v] : combo) vars[k] = v;
      sets.push_back(std::move(vars));
    }
    sets.push_back(current);
    // Answers of a script with credentials are stored under a salted key;
    // the current salt is known, so its entries go too.
    std::string salt;
    if (credMgr && !meta.Credentials.empty()) {
      salt = "cred=" + std::to_string(credMgr->Revision(declaredCredentials(meta)));
    }
    for (const auto& vars : sets) {
      for (const auto& [name, src] : meta.Sources) {
        engine::Request req = src.Request(now, vars);
        if (auto h = meta.SourceHeaders.find(name); h != meta.SourceHeaders.end()) {
          for (const auto& [hk, hv] : h->second) engine::setHeader(req.Headers, hk, engine::ExpandVars(hv, now, vars));
        }
        const std::string key = req.CacheKey();
        VF_TRY(cache->Forget(key));
        if (!salt.empty()) (void)cache->Forget(engine::SaltedKey(key, salt));
        if (req.URL != key) (void)cache->Forget(req.URL);
      }
    }
    VF_TRY(cache->ForgetOwner(s.ID));
  }
  for (const std::string& id : meta.Feeds) VF_TRY(samples->Reset(id));
  if (meta.NetProbe && netProbe) netProbe->forgetNetProbe();
  invalidate(s.ID);
  invalidate("draft");
  forced[s.ID] = true;
  return Ok();
}

void app::clickReset(const store::Script& s) {
  if (confirmReset == s.ID) {
    confirmReset.clear();
    if (auto r = resetData(s); !r) {
      status = tr("重置失败：") + r.error().Message();
    } else {
      status = tr("已重置，下次打开会重新取数");
    }
    return;
  }
  confirmReset = s.ID;
  status = tr("再点一次「确认重置」才会清空这个脚本的数据");
}

}  // namespace vf
