/*
 * Keeps the home views, the active view's id, the size preset and the card boxes in step with each
 * other. The stored state is the settings copy a.set; a.home.cardSize holds the preset in use, and
 * CardBoxes repeats the active view's boxes for that preset. Switching view or preset therefore
 * updates all of these first and saves last. Saving comes last also because a failed save replaces
 * a.set, after which pointers into HomeViews no longer hold.
 */
#include "home/views.h"

#include <algorithm>
#include <chrono>

#include "app/app.h"
#include "app/slug.h"
#include "app/spec_view.h"
#include "home/grid.h"
#include "internal/base/format.h"
#include "look/tr.h"

namespace vf {

namespace {

store::HomeView overviewView(const store::Settings& set) {
  store::HomeView v{.ID = "overview", .Name = "总览", .Icon = "layout-grid", .All = true, .Builtin = true,
                    .Order = set.CardOrder, .SizeMode = 1};
  // Card boxes already in the settings become the medium preset, matching the SizeMode of 1 above.
  if (!set.CardBoxes.empty()) v.SizeBoxes["medium"] = set.CardBoxes;
  return v;
}

store::HomeView networkView() {
  store::HomeView v{.ID = "network", .Name = "网络排查", .Icon = "activity", .Builtin = true,
                    .Scripts = {"vf-ping", "ip-dashboard"}, .SizeMode = 1};
  // Each pair is a span and a height. Here and in medium the spans 4 and 8 add up to 12; in large
  // each card takes 12 itself.
  v.SizeBoxes["small"] = {{"vf-ping", {4, 224}}, {"ip-dashboard", {8, 224}}};
  v.SizeBoxes["medium"] = {{"vf-ping", {4, 432}}, {"ip-dashboard", {8, 432}}};
  v.SizeBoxes["large"] = {{"vf-ping", {12, 400}}, {"ip-dashboard", {12, 320}}};
  return v;
}

// cardBoxes mirrors the view's boxes of the preset, or is absent.
void mirrorBoxes(store::Settings& set, const store::HomeView& v, int64_t preset) {
  auto it = v.SizeBoxes.find(std::string(presetName(preset)));
  // Without boxes for this preset the old ones must go, or the previous view's or preset's layout
  // would stay in CardBoxes.
  if (it != v.SizeBoxes.end()) set.CardBoxes = it->second;
  else set.CardBoxes.clear();
}

}  // namespace

std::string_view presetName(int64_t preset) {
  return preset == 0 ? "small" : preset == 2 ? "large" : "medium";
}

int64_t presetOf(int64_t sizeMode) { return sizeMode >= 0 && sizeMode <= 2 ? sizeMode : 1; }

void saveHomeSettings(app& a) {
  if (!a.store->SetSettings(a.set)) a.set = a.store->Settings();
}

void ensureHomeViews(app& a) {
  store::Settings& set = a.set;
  bool changed = false;
  if (set.HomeViews.empty()) {
    set.HomeViews.push_back(overviewView(set));
    changed = true;
  }
  // The flag outlives the view: once it is set, a deleted network view is not added again.
  if (!set.NetworkViewSeeded) {
    bool exists = false;
    for (const store::HomeView& v : set.HomeViews) exists = exists || v.ID == "network";
    if (!exists) set.HomeViews.push_back(networkView());
    set.NetworkViewSeeded = true;
    changed = true;
  }
  // Looked up only after the insertions above, since push_back may move the vector's elements and
  // leave this pointer dangling.
  const store::HomeView* active = nullptr;
  for (const store::HomeView& v : set.HomeViews) {
    if (v.ID == set.ActiveHomeView) active = &v;
  }
  if (!active) {
    set.ActiveHomeView = set.HomeViews.front().ID;
    active = &set.HomeViews.front();
    changed = true;
  }
  // Read through active before saving, because a failed save replaces the vector it points into.
  a.home.cardSize = presetOf(active->SizeMode);
  if (changed) saveHomeSettings(a);
}

int activeHomeViewIndex(app& a) {
  if (a.set.HomeViews.empty()) ensureHomeViews(a);
  for (size_t i = 0; i < a.set.HomeViews.size(); ++i) {
    if (a.set.HomeViews[i].ID == a.set.ActiveHomeView) return int(i);
  }
  // An active id that matches no view falls back to the first one, without changing the stored id.
  return a.set.HomeViews.empty() ? -1 : 0;
}

store::HomeView* activeHomeView(app& a) {
  const int i = activeHomeViewIndex(a);
  return i < 0 ? nullptr : &a.set.HomeViews[size_t(i)];
}

// An unknown id changes nothing and saves nothing.
void selectHomeView(app& a, std::string_view id) {
  for (const store::HomeView& v : a.set.HomeViews) {
    if (v.ID != id) continue;
    a.set.ActiveHomeView = v.ID;
    a.home.cardSize = presetOf(v.SizeMode);
    mirrorBoxes(a.set, v, a.home.cardSize);
    a.home.rz.reset();
    a.home.viewEdit.open = false;
    a.saveSettings();
    return;
  }
}

void switchSizePreset(app& a, int64_t preset) {
  a.home.cardSize = presetOf(preset);
  if (store::HomeView* v = activeHomeView(a)) {
    v->SizeMode = a.home.cardSize;
    mirrorBoxes(a.set, *v, a.home.cardSize);
  }
  a.home.rz.reset();
  // A size changes no card's data: the cards keep their results (saving
  // through the app would run all of them again).
  saveHomeSettings(a);
}

void resetActivePresetSizes(app& a) {
  if (store::HomeView* v = activeHomeView(a)) {
    // Only the current preset is dropped: with cardSize 2 the "large" boxes go, while "small" and
    // "medium" stay.
    v->SizeBoxes.erase(std::string(presetName(a.home.cardSize)));
    if (v->All) a.set.CardSizes.clear();
    a.set.CardBoxes.clear();
  }
  a.home.rz.reset();
  a.saveSettings();
  a.status = format(tr("已重置「%s」尺寸预设为默认布局"), sizePresetLabel(a.home.cardSize));
}

bool scriptSupported(app& a, const store::Script& s) {
  auto [meta, err] = a.metaOf(s);
  return supported(specOf(err ? nullptr : &meta));
}

std::vector<store::Script> activeHomeScripts(app& a) {
  const store::HomeView* v = activeHomeView(a);
  if (!v || v->All) return orderedHome(a.set.CardOrder, a.homeScripts());
  std::vector<store::Script> out;
  std::vector<std::string> taken;
  for (const std::string& id : v->Scripts) {
    if (std::find(taken.begin(), taken.end(), id) != taken.end()) continue;
    // Recorded before the store lookup, so a repeated id counts once, at its first place, even if
    // its script is gone. With {"weight", "gone", "btc"} and no script "gone", the result is
    // weight, btc; the view's own list keeps all three.
    taken.push_back(id);
    auto s = a.store->Script(id);
    if (s && scriptSupported(a, *s)) out.push_back(std::move(*s));
  }
  return out;
}

std::string uniqueHomeViewID(app& a, std::string_view name) {
  const int64_t now =
      std::chrono::duration_cast<std::chrono::seconds>(a.clock.Now().time_since_epoch()).count();
  std::string base = slugOf(name, now);
  // "overview" is reserved for the built-in view, whose id gets special treatment, so a view with
  // that slug starts from "view".
  if (base.empty() || base == "overview") base = "view";
  auto taken = [&](const std::string& id) {
    for (const store::HomeView& v : a.set.HomeViews) {
      if (v.ID == id) return true;
    }
    return false;
  };
  if (!taken(base)) return base;
  // Numbering starts at 2: if "view" is taken the next id tried is "view-2", then "view-3".
  for (int n = 2;; ++n) {
    std::string id = base + "-" + std::to_string(n);
    if (!taken(id)) return id;
  }
}

std::string homeViewTitle(const store::HomeView& v) {
  // A built-in view with an empty or default name gets the built-in title; a renamed one falls
  // through to its own name.
  if (v.ID == "network" && (v.Name.empty() || v.Name == "网络排查")) return tr("网络排查");
  if (v.ID == "overview" && (v.Name.empty() || v.Name == "总览")) return tr("总览");
  return tr(v.Name);
}

std::string sizePresetLabel(int64_t preset) {
  return preset == 0 ? tr("小") : preset == 2 ? tr("大") : tr("中");
}

std::string homeViewIconName(const store::HomeView& v) {
  if (!v.Icon.empty()) return v.Icon;
  if (!v.All && v.ID == "network") return "activity";
  return "layout-grid";
}

std::string scriptDisplayName(app& a, const store::Script& s) {
  if (!s.Name.empty()) return tr(s.Name);
  // A component's title comes from its bundle (appHooks.barMeta reads it).
  if (s.IsBar()) {
    if (a.hooks.barMeta) {
      const engine::Meta m = a.hooks.barMeta(s);
      if (!m.Name.empty()) return tr(m.Name);
    }
    // A component without a bundle title, or with no hook set, shows its id; script metadata is
    // not consulted for it.
    return s.ID;
  }
  auto [meta, err] = a.metaOf(s);
  if (!err && !meta.Name.empty()) return tr(meta.Name);
  return s.ID;
}

}  // namespace vf
