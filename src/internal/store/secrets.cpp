// The secret-bearing settings: kept in the secret backend, blank in data.json.

#include "internal/base/crypto.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/store/store_internal.h"

namespace vf::store {
namespace {

// The password-variable values of s as one JSON object (script id to
// variable key to value), or "" when there are none.
std::string scriptVarsBlob(const Settings& s) {
  Json o = Json::object();
  for (const auto& [id, keys] : s.PasswordVars) {
    auto vars = s.ScriptVars.find(id);
    if (vars == s.ScriptVars.end()) continue;
    for (const std::string& key : keys) {
      auto v = vars->second.find(key);
      if (v != vars->second.end()) o[id][key] = v->second;
    }
  }
  return o.empty() ? "" : json::Dump(o);
}

std::string usageName(const std::string& id) { return std::string(secretUsagePrefix) + id; }

}  // namespace

void blankSecrets(Json& j, const Settings& s) {
  j["token"] = "";
  j["mcp"]["key"] = "";
  if (j["usage"].is_object()) {
    for (auto& [id, cfg] : j["usage"].items()) cfg["key"] = "";
  }
  Json& vars = j["scriptVars"];
  if (vars.is_object()) {
    for (const auto& [id, keys] : s.PasswordVars) {
      if (!vars.contains(id) || !vars[id].is_object()) continue;
      for (const std::string& key : keys) vars[id].erase(key);
      if (vars[id].empty()) vars.erase(id);
    }
    if (vars.empty()) vars = nullptr;
  }
}

secretStore::secretStore(std::shared_ptr<cred::SecretBackend> backend, std::filesystem::path fallbackFile,
                         bool readOnly)
    : backend_(std::move(backend)),
      fallbackFile_(std::move(fallbackFile)),
      usingFallback_(!backend_),
      readOnly_(readOnly) {}

bool secretStore::fallBack(const Error& err) {
  if (!Is(err, cred::ErrUnsupportedOperation)) return false;
  usingFallback_ = true;
  known_.clear();  // what the backend held says nothing about the file
  return true;
}

Result<std::map<std::string, std::string>> secretStore::readFallback() {
  std::map<std::string, std::string> all;
  auto data = files::ReadFile(fallbackFile_);
  if (!data) {
    if (Is(data.error(), files::ErrNotExist)) return all;
    return data.error();
  }
  Json j = VF_TRY(json::Parse(*data));
  VF_TRY(json::Decode(j, all, "secrets"));
  return all;
}

Result<void> secretStore::writeFallback(const std::map<std::string, std::string>& all) {
  Json j = Json::object();
  for (const auto& [k, v] : all) j[k] = v;
  return files::WriteFileAtomic(fallbackFile_, json::DumpIndent(j), 0600);
}

std::string secretStore::InstallKey() {
  if (auto k = get(secretInstallKey); k && !k->empty()) return *k;
  const std::string made = text::HexEncode(Must(crypto::RandomBytes(32)));
  if (!readOnly_) (void)set(secretInstallKey, made);
  return made;
}

Result<std::string> secretStore::get(std::string_view name) {
  if (!usingFallback_) {
    auto r = backend_->Get(name);
    if (r || !fallBack(r.error())) return r;
  }
  auto all = VF_TRY(readFallback());
  auto it = all.find(std::string(name));
  if (it == all.end()) return cred::ErrSecretNotFound;
  return it->second;
}

Result<void> secretStore::set(std::string_view name, std::string_view value) {
  if (!usingFallback_) {
    auto r = backend_->Set(name, value);
    if (r || !fallBack(r.error())) return r;
  }
  auto all = VF_TRY(readFallback());
  all[std::string(name)] = std::string(value);
  return writeFallback(all);
}

Result<void> secretStore::del(std::string_view name) {
  if (!usingFallback_) {
    auto r = backend_->Delete(name);
    if (!r && Is(r.error(), cred::ErrSecretNotFound)) return Ok();
    if (r || !fallBack(r.error())) return r;
  }
  auto all = VF_TRY(readFallback());
  if (all.erase(std::string(name)) == 0) return Ok();
  return writeFallback(all);
}

void secretStore::Fill(Settings& s) {
  std::vector<std::pair<std::string, std::string*>> slots = {
      {std::string(secretToken), &s.Token},
      {std::string(secretMCPKey), &s.MCP.Key},
  };
  for (auto& [id, cfg] : s.Usage) slots.emplace_back(usageName(id), &cfg.Key);
  for (auto& [name, value] : slots) {
    if (!value->empty()) continue;  // held in the clear: Sync below moves it
    auto r = get(name);
    if (r) {
      *value = *r;
      known_[name] = *r;
    } else if (Is(r.error(), cred::ErrSecretNotFound)) {
      known_[name] = "";
    }
    // Any other failure: the value loads empty and stays unknown, so no
    // later write deletes the entry that could not be read.
  }

  const std::string blobName(secretScriptVars);
  if (auto r = get(blobName)) {
    known_[blobName] = *r;
    std::map<std::string, std::map<std::string, std::string>> stored;
    auto parsed = json::Parse(*r);
    if (parsed && json::Decode(*parsed, stored, "scriptVars")) {
      for (const auto& [id, vars] : stored) {
        for (const auto& [key, value] : vars) {
          s.PasswordVars[id].insert(key);
          s.ScriptVars[id].try_emplace(key, value);  // a value held in the clear wins
        }
      }
    }
  } else if (Is(r.error(), cred::ErrSecretNotFound)) {
    known_[blobName] = "";
  }

  // Moves values held in the clear; a failure leaves them for the next
  // write, which then refuses to write data.json until they are stored.
  if (!readOnly_) (void)Sync(s);
}

Result<void> secretStore::Sync(const Settings& s) {
  if (readOnly_) return Error("store: opened read-only");
  std::map<std::string, std::string> want = {
      {std::string(secretToken), s.Token},
      {std::string(secretMCPKey), s.MCP.Key},
      {std::string(secretScriptVars), scriptVarsBlob(s)},
  };
  for (const auto& [id, cfg] : s.Usage) want[usageName(id)] = cfg.Key;
  for (const auto& [name, value] : known_) {
    if (name.starts_with(secretUsagePrefix)) want.try_emplace(name, "");  // provider removed
  }
  const bool wasFallback = usingFallback_;
  for (const auto& [name, value] : want) {
    auto k = known_.find(name);
    if (k != known_.end() && k->second == value) continue;
    if (value.empty()) {
      if (k == known_.end()) continue;  // never read: leave the entry alone
      if (auto r = del(name); !r) return Errorf("store: delete secret %s: %w", name, r.error());
    } else if (auto r = set(name, value); !r) {
      return Errorf("store: keep secret %s: %w", name, r.error());
    }
    // Moved to the file just now: every entry has to be written there.
    if (usingFallback_ != wasFallback) return Sync(s);
    known_[name] = value;
  }
  return Ok();
}

}  // namespace vf::store
