#include "internal/cred/manager.h"

#include <algorithm>
#include <set>

#include "internal/base/clock.h"
#include "internal/base/format.h"
#include "internal/base/json.h"
#include "internal/base/text.h"
#include "internal/cred/cred_internal.h"
#include "internal/cred/manual_import.h"

namespace vf::cred {

namespace {

constexpr auto& trimID = text::Trimmed;

// Sets the fields of a record that follow from its stored secret (none: nullptr).
void syncRecordSummary(Record& r, const SecretPayload* s) {
  r.HasSecret = s != nullptr;
  if (!s) {
    r.CookieCount = 0;
    r.CookieNames.clear();
    r.TokenPreview.clear();
    return;
  }
  r.UpdatedAt = s->UpdatedAt;
  r.CookieCount = static_cast<int64_t>(s->Cookies.size());
  std::set<std::string> names;
  for (const auto& c : s->Cookies) {
    if (!c.Name.empty()) names.insert(c.Name);
  }
  r.CookieNames.assign(names.begin(), names.end());
  if (!s->Token.empty()) {
    r.TokenPreview = RedactToken(s->Token);
  } else if (!s->Username.empty()) {
    r.TokenPreview = s->Username + ":•••";
  } else {
    r.TokenPreview.clear();
  }
}

// The view of a listed spec that has no record.
template <class View>
View missingView(const Spec& n) {
  View v;
  v.ID = n.ID;
  v.Name = n.Name;
  v.Type = n.Type;
  v.Origin = n.Origin;
  v.Provider = n.Provider;
  v.Status = std::string(StatusMissing);
  return v;
}

// Who made a credential after n is stored over stored (none: a new
// record). Once declared it stays declared: no later save or declaration
// makes it the user's.
std::string creatorOf(const Spec& n, const Spec* stored) {
  if (n.Declared() || (stored && stored->Declared())) return std::string(CreatedBySource);
  return stored ? stored->CreatedBy : std::string(CreatedByUser);
}

template <class Map>
const SecretPayload* findSecret(const Map& secrets, std::string_view id) {
  auto it = secrets.find(id);
  return it == secrets.end() ? nullptr : &it->second;
}

}  // namespace

RuntimeData BuildRuntimeData(const Record& record, const SecretPayload& secret, bool hasSecret) {
  RuntimeData d;
  d.ID = record.Spec.ID;
  d.Name = record.Spec.Name;
  d.Type = record.Spec.Type;
  d.Origin = record.Spec.Origin;
  d.Provider = record.Spec.Provider;
  d.Status = record.Status;
  d.CookieCount = record.CookieCount;
  d.CookieNames = record.CookieNames;
  d.UpdatedAt = record.UpdatedAt;
  d.LastError = record.LastError;
  d.HasSecret = hasSecret;
  if (!hasSecret) return d;
  if (!secret.Cookies.empty()) {
    CookieMapResult cm = CookieMap(secret.Cookies);
    d.Cookies = std::move(cm.Map);
    d.CookieHeader = std::move(cm.Header);
  }
  d.Token = secret.Token;
  d.Username = secret.Username;
  if (HeaderPair p = resolvedHeaderPair(record.Spec, secret); p.ok) {
    d.HeaderName = std::move(p.Name);
    d.HeaderValue = std::move(p.Value);
  }
  return d;
}

RuntimeData StatusOnly(RuntimeData d) {
  d.Cookies.clear();
  d.CookieHeader.clear();
  d.Token.clear();
  d.Username.clear();
  d.HeaderValue.clear();
  return d;
}

Result<std::unique_ptr<Manager>> Manager::NewManager(const std::filesystem::path& dataDir,
                                                     std::shared_ptr<SecretBackend> backend,
                                                     LoginHandlers handlers) {
  auto vault = VF_TRY(Vault::NewVault(dataDir, std::move(backend)));
  std::unique_ptr<Manager> m(new Manager(std::move(vault), std::move(handlers)));
  std::lock_guard changes(m->changeMu_);
  Vault::FilesLock files = m->vault_->LockFiles();
  if (VF_TRY(m->reloadLocked(files))) {
    // A records file kept before it held the summary of each secret gets it
    // now, so that a reader of records alone sees it; when this write fails
    // the next change writes it.
    std::vector<Record> snap;
    {
      std::shared_lock lock(m->mu_);
      snap = m->sortedRecordsLocked();
    }
    (void)m->vault_->SaveRecords(files, snap);
  }
  return m;
}

Result<std::unique_ptr<Manager>> Manager::OpenReadOnly(const std::filesystem::path& dataDir,
                                                       std::shared_ptr<SecretBackend> backend) {
  std::unique_ptr<Manager> m(new Manager(Vault::ReadOnly(dataDir, std::move(backend)), {}, true));
  VF_TRY(m->Reload());
  return m;
}

Result<void> Manager::Reload() {
  std::lock_guard changes(changeMu_);
  Vault::FilesLock files = vault_->LockFiles();
  VF_TRY(reloadLocked(files));
  return Ok();
}

Result<bool> Manager::reloadLocked(const Vault::FilesLock& files) {
  std::vector<Record> loaded = VF_TRY(vault_->LoadRecords());
  std::map<std::string, SecretPayload> secrets;
  if (!recordsOnly_) secrets = VF_TRY(vault_->LoadAllSecrets(files));
  const std::string backend = vault_->BackendName();
  bool stale = false;

  std::unique_lock lock(mu_);
  records_.clear();
  secrets_.clear();
  for (auto& [id, s] : secrets) secrets_.emplace(id, std::move(s));
  for (Record& r : loaded) {
    r.Spec = r.Spec.Normalized();
    if (r.Spec.Declared()) r.Spec.CreatedBy = std::string(CreatedBySource);
    r.StorageBackend = backend;
    if (!recordsOnly_) {
      const Record kept = r;
      syncRecordSummary(r, findSecret(secrets_, r.Spec.ID));
      stale = stale || r.HasSecret != kept.HasSecret || r.CookieCount != kept.CookieCount ||
              r.CookieNames != kept.CookieNames || r.TokenPreview != kept.TokenPreview ||
              r.UpdatedAt != kept.UpdatedAt;
    }
    // No login survives its process: "authenticating" holds only while this
    // process runs a login of the id.
    if (inFlight_.contains(r.Spec.ID)) {
      r.Status = std::string(StatusAuthenticating);
    } else if (r.Status == StatusAuthenticating) {
      r.Status = std::string(r.HasSecret ? StatusReady : StatusMissing);
    }
    std::string id = r.Spec.ID;
    records_.insert_or_assign(std::move(id), std::move(r));
  }
  ++revision_;
  return stale;
}

Result<void> Manager::change(const std::function<Result<bool>(const Vault::FilesLock& files)>& apply) {
  std::lock_guard changes(changeMu_);
  Vault::FilesLock files = vault_->LockFiles();
  if (VF_TRY(vault_->ChangedOnDisk(files))) VF_TRY(reloadLocked(files));
  if (!VF_TRY(apply(files))) return Ok();
  std::vector<Record> snap;
  {
    std::shared_lock lock(mu_);
    snap = sortedRecordsLocked();
  }
  return vault_->SaveRecords(files, snap);
}

void Manager::SetHandlers(LoginHandlers handlers) {
  std::unique_lock lock(mu_);
  handlers_ = std::move(handlers);
}

std::string Manager::BackendName() const { return vault_->BackendName(); }

uint64_t Manager::Revision(const std::vector<Spec>&) const {
  std::shared_lock lock(mu_);
  return revision_;
}

std::vector<Record> Manager::sortedRecordsLocked() const {
  std::vector<Record> out;
  out.reserve(records_.size());
  // records_ is keyed by the credential spec id, so it is already in byte order.
  for (const auto& [id, r] : records_) out.push_back(r);
  return out;
}

void Manager::notify(const std::string& id) const {
  if (id.empty()) return;
  std::function<void(const std::string&)> onChange;
  {
    std::shared_lock lock(mu_);
    onChange = handlers_.OnChange;
  }
  if (onChange) onChange(id);
}

void Manager::RegisterSpecs(std::string_view sourceID, const std::vector<Spec>& specs) {
  if (specs.empty()) return;
  const std::string source = trimID(sourceID);
  {
    // Declarations come with every run: most change nothing and must not
    // wait for the files.
    std::unique_lock lock(mu_);
    if (!registerLocked(source, specs, Apply::No)) return;
  }
  (void)change([&](const Vault::FilesLock&) -> Result<bool> {  // the next declaration retries
    std::unique_lock lock(mu_);
    return registerLocked(source, specs, Apply::Yes);
  });
}

bool Manager::registerLocked(const std::string& source, const std::vector<Spec>& specs, Apply apply) {
  const std::string backend = vault_->BackendName();
  bool changed = false;
  for (const Spec& raw : specs) {
    Spec n = raw.Normalized();
    if (!n.Validate()) continue;
    // The registering source is the declarer: a spec's text cannot name
    // another owner.
    if (!source.empty()) n.SourcePlugin = source;
    const std::string& declarer = n.SourcePlugin;
    const SecretPayload* secret = findSecret(secrets_, n.ID);

    auto it = records_.find(n.ID);
    if (it == records_.end()) {
      if (apply == Apply::No) return true;
      Record r;
      r.Spec = n;
      r.Spec.CreatedBy = creatorOf(n, nullptr);
      r.Status = std::string(secret ? StatusReady : StatusMissing);
      r.StorageBackend = backend;
      syncRecordSummary(r, secret);
      records_.emplace(n.ID, std::move(r));
      changed = true;
      continue;
    }
    Record& r = it->second;
    // Another source may share a credential but never take it over or choose
    // where its secret goes.
    const std::string& owner = r.Spec.SourcePlugin;
    if (owner.empty() ? secret != nullptr : declarer != owner) continue;
    Spec next = std::move(n);
    if (next.Name.empty()) next.Name = r.Spec.Name;
    next.CreatedBy = creatorOf(next, &r.Spec);
    if (specsEqual(next, r.Spec)) continue;
    if (apply == Apply::No) return true;
    r.Spec = std::move(next);
    r.StorageBackend = backend;
    changed = true;
  }
  return changed;
}

bool Manager::MayUse(std::string_view id, std::string_view source, const Approval& approved) const {
  const std::string key = trimID(id);
  const std::string src = trimID(source);
  if (key.empty() || src.empty()) return false;
  {
    std::shared_lock lock(mu_);
    if (auto it = records_.find(key); it != records_.end() && it->second.Spec.SourcePlugin == src) return true;
  }
  return approved && approved(key);
}

std::vector<Spec> Manager::Usable(const Consumer& who, const std::vector<Spec>& specs) const {
  if (who.Source.empty()) return specs;
  std::vector<Spec> out;
  for (const Spec& s : specs) {
    if (MayUse(s.Normalized().ID, who.Source, who.Approved)) out.push_back(s);
  }
  return out;
}

bool Manager::KeepCookies(std::string_view rawID, const std::vector<StoredCookie>& fresh) {
  const std::string id = trimID(rawID);
  auto merged = [&](const SecretPayload& old) {
    SecretPayload next = old;
    for (const StoredCookie& c : fresh) {
      auto same = std::find_if(next.Cookies.begin(), next.Cookies.end(),
                               [&](const StoredCookie& o) { return o.Name == c.Name; });
      if (same == next.Cookies.end()) {
        next.Cookies.push_back(c);
      } else {
        same->Value = c.Value;
        if (c.Expires > 0) same->Expires = c.Expires;
      }
    }
    return next;
  };
  {
    std::shared_lock lock(mu_);
    const SecretPayload* old = findSecret(secrets_, id);
    if (!old || merged(*old).Cookies == old->Cookies) return false;
  }
  auto stored = storeSecret(
      id,
      [&](const Record&) -> Result<SecretPayload> {
        std::shared_lock lock(mu_);
        const SecretPayload* old = findSecret(secrets_, id);
        if (!old) return Error("cred: no secret to update");
        SecretPayload next = merged(*old);
        next.UpdatedAt = 0;
        return next;
      },
      true);
  return stored.has_value();
}

std::vector<Record> Manager::List() const {
  std::shared_lock lock(mu_);
  std::vector<Record> out;
  out.reserve(records_.size());
  for (const auto& [id, r] : records_) out.push_back(r);
  return out;
}

std::optional<Record> Manager::Get(std::string_view id) const {
  const std::string key = trimID(id);
  std::shared_lock lock(mu_);
  auto it = records_.find(key);
  if (it == records_.end()) return std::nullopt;
  return it->second;
}

std::optional<SecretPayload> Manager::GetSecret(std::string_view id) const {
  const std::string key = trimID(id);
  std::shared_lock lock(mu_);
  auto it = secrets_.find(key);
  if (it == secrets_.end()) return std::nullopt;
  return it->second;
}

std::map<std::string, cred::Status> Manager::StatusMap(const std::vector<Spec>& specs) const {
  std::map<std::string, cred::Status> out;
  std::shared_lock lock(mu_);
  for (const Spec& raw : specs) {
    Spec n = raw.Normalized();
    if (n.ID.empty()) continue;
    auto it = records_.find(n.ID);
    out.insert_or_assign(n.ID, it != records_.end() ? it->second.ToStatus()
                                                    : missingView<cred::Status>(n));
  }
  return out;
}

std::optional<RuntimeData> Manager::RuntimeDataOf(std::string_view id) const {
  const std::string key = trimID(id);
  std::shared_lock lock(mu_);
  auto it = records_.find(key);
  if (it == records_.end()) return std::nullopt;
  const SecretPayload* s = findSecret(secrets_, key);
  return BuildRuntimeData(it->second, s ? *s : SecretPayload{}, s != nullptr);
}

std::map<std::string, RuntimeData> Manager::RuntimeDataMap(const std::vector<Spec>& specs) const {
  std::map<std::string, RuntimeData> out;
  std::shared_lock lock(mu_);
  for (const Spec& raw : specs) {
    Spec n = raw.Normalized();
    if (n.ID.empty()) continue;
    auto it = records_.find(n.ID);
    if (it == records_.end()) {
      out.insert_or_assign(n.ID, missingView<RuntimeData>(n));
      continue;
    }
    const SecretPayload* s = findSecret(secrets_, n.ID);
    out.insert_or_assign(n.ID, BuildRuntimeData(it->second, s ? *s : SecretPayload{}, s != nullptr));
  }
  return out;
}

std::string Manager::ExpandTemplate(std::string_view textIn, const std::vector<Spec>& specs) const {
  if (textIn.find("{cred.") == std::string_view::npos) return std::string(textIn);
  std::string out(textIn);
  std::shared_lock lock(mu_);
  // Only the credentials the caller declares: a script must not read a secret
  // it did not ask for by naming its id.
  std::set<std::string> seen;
  for (const Spec& s : specs) {
    const std::string& id = s.ID;
    if (id.empty() || !seen.insert(id).second) continue;
    const SecretPayload* secret = findSecret(secrets_, id);
    if (!secret) continue;
    const std::string prefix = "{cred." + id + ".";
    if (out.find(prefix) == std::string::npos) continue;
    Record rec;
    if (auto it = records_.find(id); it != records_.end()) {
      rec = it->second;
    } else {
      rec.Spec.ID = id;
    }
    RuntimeData d = BuildRuntimeData(rec, *secret, true);
    out = text::ReplaceAll(out, prefix + "cookieHeader}", d.CookieHeader);
    out = text::ReplaceAll(out, prefix + "token}", d.Token);
    out = text::ReplaceAll(out, prefix + "header}", d.HeaderValue.empty() ? d.CookieHeader : d.HeaderValue);
    for (const auto& [name, value] : d.Cookies) {
      out = text::ReplaceAll(out, prefix + "cookie." + name + "}", value);
    }
  }
  return out;
}

Result<Record> Manager::SaveSpec(const Spec& spec, Add add, const Spec* was) {
  Spec n = spec.Normalized();
  VF_TRY(n.Validate());
  Record out;
  VF_TRY(change([&](const Vault::FilesLock&) -> Result<bool> {
    std::unique_lock lock(mu_);
    auto it = records_.find(n.ID);
    Record r;
    if (it != records_.end() && was && json::Dump(it->second.Spec.toJson()) != json::Dump(was->toJson())) {
      return std::unexpected(Errorf("%w: %s", ErrGone, n.ID));
    }
    if (it != records_.end()) {
      r = it->second;
      // The form shows no owner: editing a credential keeps the one it has,
      // and where it came from.
      if (n.SourcePlugin.empty()) n.SourcePlugin = r.Spec.SourcePlugin;
      n.CreatedBy = creatorOf(n, &r.Spec);
    } else {
      if (add == Add::No) return std::unexpected(Errorf("%w: %s", ErrGone, n.ID));
      r.Status = std::string(StatusMissing);
      n.CreatedBy = creatorOf(n, nullptr);
    }
    r.Spec = n;
    r.StorageBackend = vault_->BackendName();
    const SecretPayload* s = findSecret(secrets_, n.ID);
    syncRecordSummary(r, s);
    if (s && r.Status == StatusMissing) r.Status = std::string(StatusReady);
    records_.insert_or_assign(n.ID, r);
    ++revision_;
    out = std::move(r);
    return true;
  }));
  notify(n.ID);
  return out;
}

Result<bool> Manager::MoveOwner(std::string_view rawID, std::string_view from, std::string_view to) {
  const std::string id = trimID(rawID);
  bool moved = false;
  VF_TRY(change([&](const Vault::FilesLock&) -> Result<bool> {
    std::unique_lock lock(mu_);
    auto it = records_.find(id);
    if (it == records_.end() || it->second.Spec.SourcePlugin != from) return false;
    it->second.Spec.SourcePlugin = trimID(to);
    ++revision_;
    moved = true;
    return true;
  }));
  if (moved) notify(id);
  return moved;
}

Result<void> Manager::Disown(std::string_view rawSource) {
  const std::string source = trimID(rawSource);
  if (source.empty()) return Ok();
  std::vector<std::string> freed;
  VF_TRY(change([&](const Vault::FilesLock&) -> Result<bool> {
    std::unique_lock lock(mu_);
    for (auto& [id, r] : records_) {
      if (r.Spec.SourcePlugin != source) continue;
      r.Spec.SourcePlugin.clear();
      r.Spec.CreatedBy = std::string(CreatedBySource);
      freed.push_back(id);
    }
    if (!freed.empty()) ++revision_;
    return !freed.empty();
  }));
  for (const std::string& id : freed) notify(id);
  return Ok();
}

Result<void> Manager::SettleCreators(const std::function<bool(const std::string& id)>& declared) {
  std::vector<std::string> unknown;
  {
    std::shared_lock lock(mu_);
    for (const auto& [id, r] : records_) {
      if (r.Spec.CreatedBy.empty()) unknown.push_back(id);
    }
  }
  if (unknown.empty()) return Ok();
  // Asked outside the locks: finding the declarers reads scripts.
  std::map<std::string, bool> byScript;
  for (const std::string& id : unknown) byScript[id] = declared && declared(id);
  return change([&](const Vault::FilesLock&) -> Result<bool> {
    std::unique_lock lock(mu_);
    bool changed = false;
    for (auto& [id, r] : records_) {
      if (!r.Spec.CreatedBy.empty()) continue;
      auto it = byScript.find(id);
      const bool source = r.Spec.Declared() || it == byScript.end() || it->second;
      r.Spec.CreatedBy = std::string(source ? CreatedBySource : CreatedByUser);
      changed = true;
    }
    if (changed) ++revision_;
    return changed;
  });
}

Result<Record> Manager::SaveSecret(std::string_view id, SecretPayload secret) {
  return storeSecret(id, [&](const Record&) -> Result<SecretPayload> { return std::move(secret); });
}

Result<Record> Manager::storeSecret(std::string_view rawID,
                                    const std::function<Result<SecretPayload>(const Record&)>& make, bool quiet) {
  const std::string id = trimID(rawID);
  Record out;
  VF_TRY(change([&](const Vault::FilesLock& files) -> Result<bool> {
    Record rec;
    {
      std::shared_lock lock(mu_);
      auto it = records_.find(id);
      if (it == records_.end()) return Errorf("cred: unknown credential %q", id);
      rec = it->second;
    }
    SecretPayload secret = VF_TRY(make(rec));
    if (secret.Type.empty()) secret.Type = rec.Spec.Type;
    if (secret.UpdatedAt == 0) {
      std::shared_lock lock(mu_);
      secret.UpdatedAt = clock_->NowMs();
    }
    if (secret.Type == "cookie" || !secret.Cookies.empty()) {
      secret.Cookies = rec.Spec.SelectCookies(secret.Cookies, DomainCheck::Off);
      if (secret.Cookies.empty()) return Error("cred: no matching cookies to save");
    }
    VF_TRY(vault_->SetSecret(files, id, secret));

    std::unique_lock lock(mu_);
    if (auto it = records_.find(id); it != records_.end()) rec = it->second;
    secrets_.insert_or_assign(id, secret);
    cooldownUntil_.erase(id);
    rec.Status = std::string(StatusReady);
    rec.LastError.clear();
    rec.LastStatusCode = 0;
    if (!secret.Provider.empty()) rec.LastProvider = secret.Provider;
    rec.StorageBackend = vault_->BackendName();
    syncRecordSummary(rec, &secret);
    records_.insert_or_assign(id, rec);
    ++revision_;
    out = std::move(rec);
    return true;
  }));
  if (!quiet) notify(id);
  return out;
}

Result<Record> Manager::ImportManual(std::string_view id, std::string_view format,
                                     std::string_view textIn, std::string_view username,
                                     std::string_view password, std::string_view headerName,
                                     std::string_view headerPrefix) {
  return storeSecret(id, [&](const Record& rec) {
    return ParseManualImport(rec.Spec, format, textIn, username, password, headerName, headerPrefix);
  });
}

Result<void> Manager::removeSecret(std::string_view rawID, bool dropRecord) {
  const std::string id = trimID(rawID);
  Cancel(id);
  VF_TRY(change([&](const Vault::FilesLock& files) -> Result<bool> {
    VF_TRY(vault_->DeleteSecret(files, id));
    std::unique_lock lock(mu_);
    secrets_.erase(id);
    cooldownUntil_.erase(id);
    if (auto it = records_.find(id); it != records_.end()) {
      if (dropRecord) {
        records_.erase(it);
      } else {
        Record& r = it->second;
        r.Status = std::string(StatusMissing);
        r.LastError.clear();
        r.LastStatusCode = 0;
        syncRecordSummary(r, nullptr);
      }
    }
    ++revision_;
    return true;
  }));
  notify(id);
  return Ok();
}

Result<void> Manager::ClearSecret(std::string_view id) { return removeSecret(id, false); }

Result<void> Manager::Delete(std::string_view id) { return removeSecret(id, true); }

}  // namespace vf::cred
