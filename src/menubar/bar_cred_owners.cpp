// Credentials recorded before their owner was the stored id of the
// component that declares them, or before who made them was kept.
#include <algorithm>
#include <map>

#include "app/app.h"
#include "app/render_context.h"
#include "internal/cred/manager.h"
#include "menubar/instances.h"

namespace vf {

namespace {

bool declaresCredential(app& a, const store::Script& s, const std::string& credID) {
  std::vector<cred::Spec> declared;
  if (s.IsBar()) {
    auto spec = barSpecOf(a, s);
    if (!spec) return false;
    declared = (*spec)->Credentials;
  } else if (!s.IsTable()) {
    auto [meta, err] = a.metaOf(s);
    if (err) return false;
    declared = declaredCredentials(meta);
  }
  for (const cred::Spec& c : declared) {
    if (c.Normalized().ID == credID) return true;
  }
  return false;
}

}  // namespace

bool adoptSuffixedCredentialOwners(app& a) {
  if (!a.credMgr) return false;
  bool written = true;
  std::map<std::string, store::Script> stored;
  std::map<std::string, std::vector<std::string>> byBundle;  // bundle id -> stored ids
  for (const store::Script& s : a.store->Scripts()) {
    stored.emplace(s.ID, s);
    if (!s.IsBar()) continue;
    if (auto spec = barSpecOf(a, s)) byBundle[(*spec)->ID].push_back(s.ID);
  }
  for (const cred::Record& r : a.credMgr->List()) {
    const std::string& owner = r.Spec.SourcePlugin;
    auto bundle = byBundle.find(owner);
    // Only one component may have written its bundle id: two leave it
    // undecided, and one stored under that very id owns it already.
    if (owner.empty() || bundle == byBundle.end() || bundle->second.size() != 1 || bundle->second[0] == owner)
      continue;
    const std::string& to = bundle->second[0];
    if (!declaresCredential(a, stored.at(to), r.Spec.ID)) continue;
    // A script stored under the old owner's id that declares it owns it now.
    if (auto same = stored.find(owner); same != stored.end() && declaresCredential(a, same->second, r.Spec.ID))
      continue;
    if (!a.credMgr->MoveOwner(r.Spec.ID, owner, to)) written = false;
  }
  return written;
}

void settleCredentialCreators(app& a) {
  if (!a.credMgr) return;
  const std::vector<store::Script> scripts = a.store->Scripts();
  (void)a.credMgr->SettleCreators([&](const std::string& credID) {
    return std::any_of(scripts.begin(), scripts.end(),
                       [&](const store::Script& s) { return declaresCredential(a, s, credID); });
  });
}

}  // namespace vf
