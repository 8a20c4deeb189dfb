/*
 * Works out which permissions a script's declarations call for and compares them with the grants
 * recorded in the settings. Needs come from the meta, the URLs of its feeds and its declared
 * credentials; granted() then decides each one, and the missing list, the granted list and the
 * interface rows all rest on its answer. Grants maps a script id to its needs, and GrantScopes
 * maps the same id and need to what the grant was given for, so the two must change together. The
 * functions that change them also store the settings and, when that fails, return to the stored
 * ones.
 */
#include "app/grants.h"

#include <algorithm>

#include "app/app.h"
#include "app/render_context.h"
#include "internal/cred/capture_scope.h"
#include "internal/cred/manager.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "scripts/builtins.h"
#include "look/tr.h"

namespace vf {
namespace {

void addOnce(std::vector<std::string>& list, const std::string& need) {
  if (std::find(list.begin(), list.end(), need) == list.end()) list.push_back(need);
}

}  // namespace

// Claiming the built-in origin is not enough: the ID must be among the shipped scripts and the
// source must equal the shipped one exactly. A built-in script with one edited character therefore
// needs grants like any other.
bool trusted(const store::Script& s) {
  if (originOf(s) != "builtin") return false;
  for (const scripts::Builtin& b : scripts::Builtins()) {
    if (b.ID == s.ID) return b.Source == s.Source;
  }
  return false;
}

std::vector<std::string> feedNeeds(store::Store& st, const std::vector<std::string>& feedIDs) {
  std::vector<std::string> out;
  for (const std::string& id : feedIDs) {
    std::optional<feed::Source> f = st.Feed(id);
    if (!f) continue;
    for (const feed::Request& r : f->Requests()) {
      // The scheme is compared in lower case, so "EXEC:x" counts as exec too. A URL without a
      // colon is taken whole.
      const std::string scheme = text::ToLower(r.URL.substr(0, r.URL.find(':')));
      if (scheme == "exec") addOnce(out, "exec");
      if (scheme == "file") addOnce(out, "files");
    }
  }
  return out;
}

std::vector<std::string> needsOf(store::Store& st, const engine::Meta* meta) {
  std::vector<std::string> out = specOf(meta).Needs;
  if (meta) {
    for (const std::string& need : feedNeeds(st, meta->Feeds)) addOnce(out, need);
  }
  return out;
}

std::string credNeed(std::string_view credID) { return "cred:" + std::string(credID); }

bool needsGrant(std::string_view need) {
  // The bare prefix "cred:" is five characters long and names no credential, so it does not count
  // as a need to grant.
  return caps::contains(caps::GrantNeeds, need) || (need.starts_with("cred:") && need.size() > 5);
}

std::vector<std::string> credentialNeeds(const cred::Manager* m, const std::string& scriptID,
                                         const std::vector<cred::Spec>& declared) {
  std::vector<std::string> out;
  if (!m) return out;
  for (const cred::Spec& c : declared) {
    const std::string id = c.Normalized().ID;
    // A credential nobody recorded yet, or an ownerless one without a
    // secret, becomes the declarer's own when it registers.
    auto rec = id.empty() ? std::nullopt : m->Get(id);
    // An empty ID yields no record and so no need. A need remains only for a credential that has
    // an owner or holds a secret and that MayUse refuses to this script.
    if (!rec || (rec->Spec.SourcePlugin.empty() && !rec->HasSecret) || m->MayUse(id, scriptID, {})) continue;
    addOnce(out, credNeed(id));
  }
  return out;
}

bool credentialApproved(const store::Settings& set, const std::string& id, std::string_view credID) {
  auto it = set.Grants.find(id);
  return it != set.Grants.end() && caps::contains(it->second, credNeed(credID));
}

// Feeds are looked at one by one, because feedNeeds over the full list would not tell which of
// them runs commands. Feed ids and command ids end up in one list, which is what an exec grant's
// scope is compared with.
std::vector<std::string> execScope(store::Store& st, const engine::Meta* meta) {
  std::vector<std::string> out;
  if (!meta) return out;
  for (const std::string& id : meta->Feeds) {
    if (caps::contains(feedNeeds(st, {id}), "exec")) addOnce(out, id);
  }
  for (const std::string& id : meta->Commands) addOnce(out, id);
  return out;
}

namespace {

// Whether one capture scope of a "cookies" grant covers the capture d reads.
bool coversCapture(const std::vector<std::string>& scope, const std::string& d) {
  // Text that does not parse covers nothing on either side: an unreadable declaration is refused,
  // and an unreadable scope entry is passed over.
  const std::optional<cred::CaptureScope> want = cred::CaptureScope::Parse(d);
  if (!want) return false;
  return std::any_of(scope.begin(), scope.end(), [&](const std::string& g) {
    const std::optional<cred::CaptureScope> given = cred::CaptureScope::Parse(g);
    return given && given->Covers(*want);
  });
}

// Whether the grant of need recorded for id covers what it declares now. A
// grant without a recorded scope covers a declaration of nothing; a
// "cookies" grant covers no capture it was not checked against.
bool covers(const store::Settings& set, const std::string& id, std::string_view need,
            const std::vector<std::string>& declared) {
  if (need != "exec" && need != "cookies") return true;
  if (declared.empty()) return need == "exec";
  auto it = set.GrantScopes.find(id);
  if (it == set.GrantScopes.end()) return false;
  auto scope = it->second.find(std::string(need));
  if (scope == it->second.end()) return false;
  if (need == "cookies") {
    return std::all_of(declared.begin(), declared.end(),
                       [&](const std::string& d) { return coversCapture(scope->second, d); });
  }
  // The entry "*" covers whatever is declared. Otherwise each declared id must be listed: a grant
  // given for a does not cover a script that now declares a and b, so the added command has to be
  // granted anew.
  if (caps::contains(scope->second, "*")) return true;
  for (const std::string& d : declared) {
    if (!caps::contains(scope->second, d)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> needsOf(store::Store& st, const engine::Meta* meta, const cred::Manager* m,
                                 const std::string& scriptID) {
  std::vector<std::string> out = needsOf(st, meta);
  if (meta) {
    for (const std::string& need : credentialNeeds(m, scriptID, declaredCredentials(*meta))) addOnce(out, need);
  }
  return out;
}

bool granted(const store::Settings& set, std::string_view need, const store::Script& s,
             const std::vector<std::string>& declared) {
  if (!needsGrant(need)) return true;
  if (trusted(s)) return true;
  auto it = set.Grants.find(s.ID);
  return it != set.Grants.end() && caps::contains(it->second, need) && covers(set, s.ID, need, declared);
}

std::vector<std::string> missingGrants(const store::Settings& set, const store::Script& s,
                                       const std::vector<std::string>& needs,
                                       const std::vector<std::string>& execDeclared) {
  std::vector<std::string> out;
  for (const std::string& need : needs) {
    if (!granted(set, need, s, execDeclared)) out.push_back(need);
  }
  return out;
}

// This is not simply the rest of missingGrants: a need that takes no grant passes granted() but is
// left out here, so it appears in neither list.
std::vector<std::string> grantedList(const store::Settings& set, const store::Script& s,
                                     const std::vector<std::string>& needs,
                                     const std::vector<std::string>& execDeclared) {
  std::vector<std::string> out;
  for (const std::string& need : needs) {
    if (needsGrant(need) && granted(set, need, s, execDeclared)) out.push_back(need);
  }
  return out;
}

void setGrant(store::Store& st, store::Settings& set, const std::string& id, const std::string& need, bool grant,
              const std::vector<std::string>& scope) {
  std::vector<std::string> list;
  if (auto it = set.Grants.find(id); it != set.Grants.end()) list = it->second;
  // Removing the need before adding it back keeps it from being listed twice when it is granted
  // again. A script left with no needs loses its entry altogether.
  std::erase(list, need);
  if (grant) list.push_back(need);
  if (list.empty()) {
    set.Grants.erase(id);
  } else {
    set.Grants[id] = std::move(list);
  }
  if (grant) {
    // A new grant overwrites the scope of the earlier one instead of adding to it.
    set.GrantScopes[id][need] = scope;
  } else if (auto it = set.GrantScopes.find(id); it != set.GrantScopes.end()) {
    it->second.erase(need);
    if (it->second.empty()) set.GrantScopes.erase(it);
  }
  // When storing fails, the caller's settings go back to the stored ones, so that memory does not
  // show a change that was not saved.
  if (!st.SetSettings(set)) set = st.Settings();
}

void adoptGrantScopes(store::Store& st, store::Settings& set,
                      const std::function<std::vector<std::string>(const std::string& id, const std::string& need)>& declared) {
  bool changed = false;
  for (const auto& [id, needs] : set.Grants) {
    for (const std::string& need : needs) {
      // Gives exec grants recorded without a scope the one the script declares at present. A grant
      // that already has a scope is skipped, so running this again cannot widen it to newly
      // declared commands.
      if (need != "exec") continue;
      auto& scopes = set.GrantScopes[id];
      if (scopes.contains(need)) continue;
      scopes[need] = declared(id, need);
      changed = true;
    }
    if (auto it = set.GrantScopes.find(id); it != set.GrantScopes.end() && it->second.empty()) set.GrantScopes.erase(it);
  }
  if (changed && !st.SetSettings(set)) set = st.Settings();
}

void adoptCookieScopes(store::Store& st, store::Settings& set,
                       const std::function<std::optional<std::string>(const std::string& id,
                                                                      const std::string& credID)>& reads) {
  bool changed = false;
  for (auto& [id, scopes] : set.GrantScopes) {
    auto it = scopes.find("cookies");
    if (it == scopes.end()) continue;
    std::vector<std::string> kept;
    for (const std::string& entry : it->second) {
      // An entry that parses as a capture scope is kept. Any other is handed to reads as a
      // credential ID and replaced by the scope it returns, or dropped when there is none. If
      // nothing is left, the grant covers no capture and has to be given again.
      if (cred::CaptureScope::Parse(entry)) {
        addOnce(kept, entry);
        continue;
      }
      changed = true;
      if (std::optional<std::string> now = reads(id, entry)) addOnce(kept, *now);
    }
    it->second = std::move(kept);
  }
  if (changed && !st.SetSettings(set)) set = st.Settings();
}

Error errNeedsGrant(const std::vector<std::string>& needs) {
  std::vector<std::string> labels;
  for (const std::string& need : needs) labels.push_back(needLabel(need));
  // Wrapping ErrNeedsGrant lets a caller recognise this error by its kind, whatever the language
  // of the text.
  return Wrap(tr("需要授权：") + text::Join(labels, "、") + tr("。到「编辑」里这个脚本的说明处授权后才能运行。"),
              ErrNeedsGrant);
}

std::vector<grantRow> grantRows(const store::Settings& set, const store::Script& s,
                                const std::vector<std::string>& needs,
                                const std::vector<std::string>& execDeclared) {
  std::vector<grantRow> out;
  // Such a script passes without a recorded grant, so there is nothing to switch and no row to
  // show.
  if (trusted(s)) return out;
  for (const std::string& need : needs) {
    if (!needsGrant(need)) continue;
    const bool on = granted(set, need, s, execDeclared);
    // The last text names the action, the opposite of the state: a granted row offers to revoke.
    out.push_back({need, needLabel(need), on,
                   on ? specChip{tr("已授权"), chipTone::down} : specChip{tr("未授权"), chipTone::warn},
                   on ? tr("撤销") : tr("授权")});
  }
  return out;
}

}  // namespace vf
