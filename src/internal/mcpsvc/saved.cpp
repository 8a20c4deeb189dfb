// The saved state of one tool call, and the read-only view without secrets.

#include "internal/mcpsvc/saved.h"

#include <algorithm>
#include <set>

#include "internal/bar/bar.h"
#include "internal/bar/cookie_jar.h"
#include "internal/bar/kv_store.h"
#include "internal/base/text.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/cred/manager.h"
#include "internal/feed/feed.h"
#include "internal/store/store.h"

namespace vf::mcpsvc {

namespace {

Error readOnlyState() { return Error("MCP 服务器现在是只读的"); }

void dropSecrets(feed::Request& r) {
  r.Cookies.clear();
  std::erase_if(r.Headers, [](const auto& h) { return secretHeader(h.first); });
}

// The content of data.json with every secret it holds taken out.
void dropSecrets(store::fileData& f) {
  store::Settings& set = f.Settings;
  set.Token.clear();
  set.MCP.Key.clear();
  for (auto& [id, usage] : set.Usage) usage.Key.clear();
  // Password inputs: those the store keeps as secrets, and those a
  // component declares (a value stored before the declaration counts too).
  std::map<std::string, std::set<std::string>> passwords = set.PasswordVars;
  for (const store::Script& sc : f.Scripts) {
    if (!sc.IsBar()) continue;
    auto spec = bar::Parse(sc.Source);
    if (!spec) continue;
    for (const bar::InputSpec& in : spec->Inputs) {
      if (in.Type == "password") passwords[sc.ID].insert(in.Name);
    }
  }
  for (const auto& [id, keys] : passwords) {
    auto vars = set.ScriptVars.find(id);
    if (vars == set.ScriptVars.end()) continue;
    for (const std::string& key : keys) {
      if (auto v = vars->second.find(key); v != vars->second.end()) v->second.clear();
    }
  }
  for (feed::Source& feed : f.Feeds) {
    dropSecrets(feed.Request);
    for (feed::Request& r : feed.Fallbacks) dropSecrets(r);
  }
  for (cmdrun::Spec& c : f.Commands) c = cmdrun::MaskSpecSecrets(c);
}

// The credential specs a widget script declares; nothing when it does not
// pass the plugin check.
std::vector<cred::Spec> declaredCredentials(const std::string& id, const std::string& source) {
  auto meta = plugins::CheckSource(Context::Background(), id + ".js", source);
  if (!meta) return {};
  std::vector<cred::Spec> specs;
  for (const auto& j : meta->Credentials) {
    if (auto spec = cred::Spec::fromJson(j)) specs.push_back(std::move(*spec));
  }
  return specs;
}

}  // namespace

bool secretHeader(std::string_view name) {
  const std::string n = text::ToLower(name);
  return n == "authorization" || n == "cookie" || n.find("token") != std::string::npos ||
         n.find("secret") != std::string::npos || n.find("key") != std::string::npos;
}

cred::Record CredentialView::shown(cred::Record r) const {
  if (withoutSecrets_) r.TokenPreview.clear();
  return r;
}

std::vector<cred::Record> CredentialView::List() const {
  std::map<std::string, cred::Record> all = declared_;
  for (auto& r : m_->List()) all.insert_or_assign(r.Spec.ID, std::move(r));
  std::vector<cred::Record> out;
  for (auto& [id, r] : all) out.push_back(shown(std::move(r)));
  return out;
}

std::optional<cred::Record> CredentialView::Get(std::string_view id) const {
  if (auto r = m_->Get(id)) return shown(std::move(*r));
  if (auto it = declared_.find(text::Trimmed(id)); it != declared_.end()) return shown(it->second);
  return std::nullopt;
}

std::string CredentialView::BackendName() const { return m_->BackendName(); }

std::optional<cred::RuntimeData> CredentialView::Runtime(std::string_view id) const {
  if (withoutSecrets_) return std::nullopt;
  return m_->RuntimeDataOf(id);
}

SavedState::SavedState(const Server& s, bool withoutSecrets)
    : dir_(s.DataDir), secrets_(s.Secrets), credManager_(s.CredManager), withoutSecrets_(withoutSecrets) {}

Result<std::unique_ptr<store::Store>> SavedState::store() const {
  auto st = VF_TRY(store::Store::Open(dir_, secrets_));
  if (!withoutSecrets_) return st;
  return st->DetachedCopy([](store::fileData& f) { dropSecrets(f); });
}

// The holder of the stored id, whose folder the tools open; an id not
// stored opens the id's own folder, which no holder reads.
Result<std::string> SavedState::holderOf(std::string_view id) const { return store::ReadHolder(dir_, id); }

Result<std::unique_ptr<bar::CookieJar>> SavedState::cookies(std::string_view id) const {
  if (withoutSecrets_) return bar::CookieJar::New("");
  return bar::CookieJar::New(bar::CookiesPath(dir_.string(), id, VF_TRY(holderOf(id))));
}

Result<std::unique_ptr<bar::KVStore>> SavedState::storage(std::string_view id) const {
  auto kv = VF_TRY(bar::KVStore::New(bar::StoragePath(dir_.string(), id, VF_TRY(holderOf(id)))));
  if (!withoutSecrets_) return kv;
  return kv->CloneInMemory();
}

Result<std::shared_ptr<cred::Manager>> SavedState::openManager() const {
  std::shared_ptr<cred::Manager> m;
  if (credManager_) m = credManager_();
  if (!m) m = VF_TRY(cred::Manager::NewManager(dir_, secrets_, {}));
  return m;
}

// A read-only call writes nothing, so there the declarations are only
// shown: a declared credential without a record reads "missing" and no file
// is touched.
Result<CredentialView> SavedState::credentials() const {
  CredentialView v;
  v.m_ = VF_TRY(openManager());
  v.withoutSecrets_ = withoutSecrets_;
  auto st = store();
  if (!st) return v;
  for (const auto& script : (*st)->Scripts()) {
    // Tables declare nothing; component bundles are read by their own
    // package, which this build does not have yet.
    if (script.IsTable() || script.IsBar()) continue;
    auto specs = declaredCredentials(script.ID, script.Source);
    if (specs.empty()) continue;
    if (!withoutSecrets_) {
      v.m_->RegisterSpecs(script.ID, specs);
      continue;
    }
    for (const cred::Spec& raw : specs) {
      cred::Spec n = raw.Normalized();
      if (!n.Validate() || v.m_->Get(n.ID)) continue;
      if (n.SourcePlugin.empty()) n.SourcePlugin = script.ID;
      cred::Record r;
      r.Spec = std::move(n);
      r.Status = std::string(cred::StatusMissing);
      r.StorageBackend = v.m_->BackendName();
      v.declared_.insert_or_assign(r.Spec.ID, std::move(r));
    }
  }
  return v;
}

Result<std::shared_ptr<cred::Manager>> SavedState::credentialManager() const {
  if (withoutSecrets_) return readOnlyState();
  auto v = VF_TRY(credentials());
  return v.m_;
}

cmdrun::HistoryStore SavedState::commandHistory() const { return cmdrun::HistoryStore(dir_ / "commands"); }

plugins::Listing SavedState::listPlugins(const Context& ctx) const { return plugins::List(ctx, dir_); }

Result<plugins::Plugin> SavedState::readPlugin(const Context& ctx, std::string_view id) const {
  return plugins::readPlugin(ctx, plugins::PluginDir(dir_, id));
}

std::vector<std::string> SavedState::listIcons() const { return plugins::ListIcons(dir_); }

Result<std::filesystem::path> SavedState::writableFolder() const {
  if (withoutSecrets_) return readOnlyState();
  return dir_;
}

ToolCall::ToolCall(const Server& s, bool readOnly)
    : Displays(s.Displays),
      MenuBarSnapshot(s.MenuBarSnapshot),
      FeedFetcher(s.FeedFetcher),
      onChange_(s.OnChange),
      readOnly_(readOnly),
      saved_(s, readOnly) {}

}  // namespace vf::mcpsvc
