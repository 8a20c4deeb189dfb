// Every page and window as assistive technology reads it, in both skins and
// both languages: no control without a name, the labels the pages give their
// icon buttons, tabs and segments, and each card on Home read as its title
// with its value.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "app/drawn_test_fixture.h"
#include "editor/drafts.h"
#include "home/view_editor.h"
#include "home/views.h"
#include "internal/base/text.h"
#include "internal/ui/headless.h"
#include "look/tr.h"
#include "menubar/bar_page.h"
#include "menubar/floating_bar.h"
#include "menubar/instances.h"
#include "menubar/tray_flyouts.h"
#include "shell/routes.h"
#include "shell/settings_page.h"
#include "shell/settings_window.h"

namespace vf::testing {
namespace {

bool sameRect(const ui::Rect& a, const ui::Rect& b) {
  return std::abs(a.x - b.x) < 0.5f && std::abs(a.y - b.y) < 0.5f && std::abs(a.w - b.w) < 0.5f &&
         std::abs(a.h - b.h) < 0.5f;
}

// The described element laid out exactly where the keyed element is.
const ui::AccessNode* nodeAt(ui::Headless& h, std::string_view key) {
  const auto r = h.RectOf(key);
  if (!r) return nullptr;
  for (const ui::AccessNode& n : h.host().Description())
    if (n.role != ui::Role::None && sameRect(n.rect, *r)) return &n;
  return nullptr;
}

// One page or window state: what opens it, the view that draws it, the
// names (Chinese source texts, or fixed words) that keyed elements carry, and
// what the pointer does once the page shows (opening a menu or a popover).
struct pageCase {
  std::string name;
  std::function<void()> open;
  enum { mainWindow, settingsWindow, floatingBar, flyout } window = mainWindow;
  std::vector<std::pair<std::string, std::string>> labels;  // key -> tr(name)
  std::function<void(ui::Headless&)> then = {};
};

class AccessPages : public routePageTest {
 protected:
  void SetUp() override {
    routePageTest::SetUp();
    // Cards show what their cache holds: what is drawn does not depend on the network.
    a->set.Offline = true;
    a->set.BarPlacements["vf-ping"] = {.Enabled = false};
    Must(a->store->SetSettings(a->set));
    store::Script s = addScript("answer", "export function meta() { return {name: 'Answer', menubar: true}; }\n"
                                          "export function render() { return {big: '42'}; }\n");
    s.Name = "Answer";
    s.Origin = "user";
    s.Home = true;
    Must(a->store->SaveScript(s));
  }

  void route(const std::string& path) {
    a->mainWindow = mainWindowState();
    a->home.editing = false;
    a->home.viewEdit.open = false;
    a->cardUI.cardMenus.clear();
    a->home.scalePopoverOpen = false;
    a->set.SidebarCollapsed = false;
    a->mainWindow.router.Push(path);
  }

  std::vector<pageCase> cases() {
    std::vector<pageCase> c{
        {"home", [this] { route("/"); }, pageCase::mainWindow, {{"nav:/edit", "组件管理"}, {"hview-add", "新建视图"}, {"hview-edit", "管理组件"}, {"sidebar-toggle", "收起侧栏"}}},
        {"home-rail",
         [this] {
           route("/");
           a->set.SidebarCollapsed = true;
         },
         pageCase::mainWindow,
         {{"nav:/edit", "组件管理"}, {"sidebar-toggle", "展开侧栏"}}},
        {"home-edit",
         [this] {
           route("/");
           a->home.editing = true;
         },
         pageCase::mainWindow,
         {{"home-edit-add", "添加组件"}, {"resize:answer", "resize:answer"}}},
        {"home-view-editor",
         [this] {
           route("/");
           openNewHomeViewEditor(*a);
         },
         pageCase::mainWindow,
         {}},
        {"home-card-menu", [this] { route("/"); }, pageCase::mainWindow, {},
         [](ui::Headless& h) {
           const auto card = h.RectOf("card-el");
           ASSERT_TRUE(card);
           h.Click(centre(*card), 2);
         }},
        {"home-scale-popover", [this] { route("/"); }, pageCase::mainWindow, {},
         [](ui::Headless& h) {
           const auto b = h.RectOf("scale-btn");
           ASSERT_TRUE(b);
           h.Click(centre(*b));
         }},
        {"full-weather", [this] { route("/full/weather"); }, pageCase::mainWindow, {{"plot", "图表"}},
         [](ui::Headless& h) {
           // a point under the pointer: the plot's value is its readout
           const auto plot = h.RectOf("plot");
           ASSERT_TRUE(plot);
           h.Move(centre(*plot));
         }},
        {"widgets", [this] { route("/edit"); }},
        {"editor-templates",
         [this] {
           route("/edit");
           newScript(*a);
           a->mainWindow.router.Push("/edit/" + a->editor.editorID);
         }},
        {"editor-weather", [this] { route("/edit/weather"); }},
        {"editor-weather-look",
         [this] {
           route("/edit/weather");
           openEditor(*a, "weather");
           a->editor.editorMoreOpen = true;
           a->editor.editMode = 1;
         }},
        {"bar", [this] { route("/bar"); }},
        {"bar-ping",
         [this] {
           route("/bar/" + std::string(vfPingID));
           selectBarEntry(*a, std::string(vfPingID));
           a->mainWindow.barRouteID = vfPingID;
           a->menubar.page.barActionsOpen = true;
           a->menubar.page.barSourceOpen = true;
         }},
        {"feeds-form",
         [this] {
           route("/feeds");
           a->feedForm.open = true;
         }},
        {"commands-form",
         [this] {
           route("/commands");
           a->cmdForm.open = true;
         }},
        {"credentials-form",
         [this] {
           route("/credentials");
           a->credForm.open = true;
         }},
        {"community", [this] { route("/community"); }},
        {"floating-bar", [this] { route("/"); }, pageCase::floatingBar},
        {"flyout", [this] { route("/"); }, pageCase::flyout},
    };
    for (const settingsTab& t : settingsTabs()) {
      c.push_back({"settings-" + std::string(t.key), [this, key = std::string(t.key)] {
                     a->settingsTab = key;
                     route("/settings");
                   }});
      c.push_back({"settings-window-" + std::string(t.key),
                   [this, key = std::string(t.key)] {
                     a->settingsTab = key;
                     route("/");
                   },
                   pageCase::settingsWindow});
    }
    return c;
  }

  ui::View viewOf(const pageCase& c) {
    switch (c.window) {
      case pageCase::settingsWindow: return [this](ui::Frame& f) { settingsView(f, *a); };
      case pageCase::floatingBar:
        return [this](ui::Frame& f) {
          ui::Column root(f, {.grow = 1, .fillWidth = true, .fillHeight = true});
          floatingBarView(f, *a);
        };
      case pageCase::flyout: return [this](ui::Frame& f) { scriptFlyoutView(f, *a, "answer"); };
      default: return page;
    }
  }

  ui::Size sizeOf(const pageCase& c) {
    switch (c.window) {
      case pageCase::settingsWindow: return {760, 640};
      case pageCase::floatingBar: return {420, float(floatingBarHeight)};
      case pageCase::flyout: return {float(floatingBarFlyoutW), float(floatingBarFlyoutH)};
      default: return {1280, 860};
    }
  }

  // The texts laid out inside r: what a missing name sits among.
  static std::string textsIn(ui::Headless& h, const ui::Rect& r) {
    std::vector<std::string> out;
    for (const ui::LaidText& t : h.Texts())
      if (r.Contains({t.rect.x + 1, t.rect.y + 1})) out.push_back(t.text);
    return text::Join(out, " | ");
  }

  // Every finding of one page in one look, a line each.
  std::vector<std::string> audit(const pageCase& c, const std::string& look) {
    std::vector<std::string> found;
    c.open();
    const ui::View v = viewOf(c);
    ui::Headless h({.size = sizeOf(c)});
    h.host().SetDescribing(true);
    showPage(h, v);
    if (c.then) {
      c.then(h);
      showPage(h, v);
    }
    h.Frame(v);
    EXPECT_TRUE(h.Picture().SavePNG(artefact("access-" + c.name + "-" + look)));
    const std::string at = c.name + " " + look + ": ";
    const auto& nodes = h.host().Description();
    if (nodes.empty()) found.push_back(at + "nothing described");
    for (const ui::AccessNode& n : nodes) {
      // the toolkit's number field takes no name of its own: the box around it carries its label
      const bool boxNamed = n.role == ui::Role::NumberInput && n.parent >= 0 &&
                            nodes[size_t(n.parent)].role == ui::Role::Group && !nodes[size_t(n.parent)].name.empty();
      if ((n.states & ui::AFocusable) && n.name.empty() && !boxNamed)
        found.push_back(at + "unnamed role " + std::to_string(int(n.role)) + " at " + std::to_string(int(n.rect.x)) +
                        "," + std::to_string(int(n.rect.y)) + " " + std::to_string(int(n.rect.w)) + "x" +
                        std::to_string(int(n.rect.h)) + " [" + textsIn(h, n.rect) + "]");
    }
    for (const auto& [key, zh] : c.labels) {
      const ui::AccessNode* n = nodeAt(h, key);
      const std::string want = tr(zh);
      if (!n) found.push_back(at + key + " not described");
      else if (n->name != want) found.push_back(at + key + " reads \"" + n->name + "\", not \"" + want + "\"");
    }
    if (c.name == "full-weather") {
      const ui::AccessNode* plot = nodeAt(h, "plot");
      if (!plot || plot->role != ui::Role::Chart || plot->value.empty())
        found.push_back(at + "the plot does not read its selected point");
    }
    if (c.name == "home-card-menu" || c.name == "home-scale-popover") {
      // the overlay reads as a menu of items, or as a dialog
      const ui::Role want = c.name == "home-card-menu" ? ui::Role::Menu : ui::Role::Dialog;
      bool shown = false;
      for (const ui::AccessNode& n : nodes) {
        if (n.role != want || n.children.empty()) continue;
        shown = true;
        if (want == ui::Role::Menu && nodes[size_t(n.children.front())].role != ui::Role::MenuItem)
          found.push_back(at + "the menu's first entry is no menu item");
      }
      if (!shown) found.push_back(at + "the overlay is not described");
    }
    if (c.name == "home") {
      // a segment of the size presets reads as its label, checked
      const std::string medium = tr("中");
      const ui::AccessNode* seg = nodeAt(h, medium);
      if (!seg || seg->role != ui::Role::Radio || seg->name != medium || !(seg->states & ui::AChecked))
        found.push_back(at + "the medium size segment does not read as its checked label");
      // the view tabs: a tab list whose tabs read as their titles, the active one selected
      if (!a->set.HomeViews.empty()) {
        const store::HomeView& first = a->set.HomeViews.front();
        const ui::AccessNode* tab = nodeAt(h, "hview:" + first.ID);
        if (!tab || tab->role != ui::Role::Tab || tab->name != homeViewTitle(first))
          found.push_back(at + "the first view tab does not read as its title");
        if (tab && (tab->parent < 0 || nodes[size_t(tab->parent)].role != ui::Role::TabList))
          found.push_back(at + "the view tabs are not a tab list");
      }
      // every card reads as its title, and one that shows a number as that number
      if (h.RectsOf("card-el").empty()) found.push_back(at + "no card");
      for (const ui::Rect& r : h.RectsOf("card-el")) {
        // a card below the fold is described clipped by the page
        const ui::AccessNode* card = nullptr;
        for (const ui::AccessNode& n : nodes)
          if (n.role == ui::Role::Group && sameRect({n.rect.x, n.rect.y, n.rect.w, r.h}, r) && n.rect.h <= r.h + 0.5f)
            card = &n;
        if (!card || card->name.empty()) {
          found.push_back(at + "a card without a name [" + textsIn(h, r) + "]");
          continue;
        }
        if (card->name == "Answer" && card->value != "42")
          found.push_back(at + "the Answer card reads value \"" + card->value + "\"");
      }
      bool answer = false;
      for (const ui::AccessNode& n : nodes) answer = answer || n.name == "Answer";
      if (!answer) found.push_back(at + "no card reads \"Answer\"");
    }
    return found;
  }
};

TEST_F(AccessPages, EveryControlNamedInBothSkinsAndLanguages) {
  struct look {
    const char* skin;
    const char* mode;
    const char* lang;
  };
  std::vector<std::string> found;
  for (const look& l : {look{"", "light", "zh"}, look{"", "dark", "en"}, look{"mac9", "light", "en"},
                        look{"mac9", "dark", "zh"}}) {
    setSkin(l.skin);
    setThemeMode(l.mode);
    applyLanguage(*a, l.lang);
    const std::string name = std::string(*l.skin ? "classic" : "default") + "-" + l.mode + "-" + l.lang;
    for (const pageCase& c : cases()) {
      SCOPED_TRACE(c.name + " " + name);
      for (std::string& s : audit(c, name)) found.push_back(std::move(s));
    }
  }
  applyLanguage(*a, "zh");
  EXPECT_TRUE(found.empty()) << found.size() << " findings:\n" << text::Join(found, "\n");
}

}  // namespace
}  // namespace vf::testing
