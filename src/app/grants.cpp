#include "app/grants.h"

#include <algorithm>

#include "app/app.h"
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

bool granted(const store::Settings& set, std::string_view need, const store::Script& s) {
  if (!caps::contains(caps::GrantNeeds, need)) return true;
  if (trusted(s)) return true;
  auto it = set.Grants.find(s.ID);
  return it != set.Grants.end() && caps::contains(it->second, need);
}

std::vector<std::string> missingGrants(const store::Settings& set, const store::Script& s,
                                       const std::vector<std::string>& needs) {
  std::vector<std::string> out;
  for (const std::string& need : needs) {
    if (!granted(set, need, s)) out.push_back(need);
  }
  return out;
}

std::vector<std::string> grantedList(const store::Settings& set, const store::Script& s,
                                     const std::vector<std::string>& needs) {
  std::vector<std::string> out;
  for (const std::string& need : needs) {
    if (caps::contains(caps::GrantNeeds, need) && granted(set, need, s)) out.push_back(need);
  }
  return out;
}

void setGrant(store::Store& st, store::Settings& set, const std::string& id, const std::string& need, bool grant) {
  std::vector<std::string> list;
  if (auto it = set.Grants.find(id); it != set.Grants.end()) list = it->second;
  std::erase(list, need);
  if (grant) list.push_back(need);
  if (list.empty()) {
    set.Grants.erase(id);
  } else {
    set.Grants[id] = std::move(list);
  }
  if (!st.SetSettings(set)) set = st.Settings();
}

Error errNeedsGrant(const std::vector<std::string>& needs) {
  std::vector<std::string> labels;
  for (const std::string& need : needs) labels.push_back(needLabel(need));
  return Error(tr("需要授权：") + text::Join(labels, "、") + tr("。到「编辑」里这个脚本的说明处授权后才能运行。"));
}

std::vector<grantRow> grantRows(const store::Settings& set, const store::Script& s,
                                const std::vector<std::string>& needs) {
  std::vector<grantRow> out;
  if (trusted(s)) return out;
  for (const std::string& need : needs) {
    if (!caps::contains(caps::GrantNeeds, need)) continue;
    const bool on = granted(set, need, s);
    out.push_back({need, needLabel(need), on,
                   on ? specChip{tr("已授权"), chipTone::down} : specChip{tr("未授权"), chipTone::warn},
                   on ? tr("撤销") : tr("授权")});
  }
  return out;
}

}  // namespace vf
