// Every route and page state of the main window laid out at ten widths from
// 1440 to 400 px, in English and in Chinese, through the toolkit's layout
// audit: nothing spills, overlaps, breaks inside a word or is cut to "…".
// Pictures of every state at 800 and 640 px are kept as test artefacts.
#include <gtest/gtest.h>

#include <functional>
#include <span>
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
#include "menubar/instances.h"
#include "shell/routes.h"
#include "shell/settings_page.h"
#include "shell/settings_window.h"

namespace vf {
namespace {

const float widths[] = {1440, 1180, 1000, 900, 800, 720, 640, 560, 480, 400};

// What the pages' own layout prescribes, by the kind of finding and the key
// of the element or of a keyed element around it: strips that scroll
// sideways without a bar, fields and labels cut at their given widths, a
// settings row's title beside its control, and a card's wrapping subtitle
// clipped by the card.
bool allowed(const ui::LayoutFinding& f) {
  static const std::vector<std::pair<std::string, std::string>> rules{
      {"hidden", "hview-scroll"}, {"hidden", "settings-strip"},  {"cut", "entry"},
      {"cut", "hv-search-in"},    {"cut", "community-url"},      {"broken word", "page"},
      {"spill", "card-el"},
  };
  for (const auto& [kind, k] : rules) {
    if (f.kind != kind) continue;
    if (kind == "broken word" && f.path.find("settings/page") == std::string::npos) continue;
    if (f.element == k || ("/" + f.path + "/").find("/" + k + "/") != std::string::npos) return true;
  }
  return false;
}

struct LayoutAudit : testing::drawnAppTest {
  ui::View main = [this](ui::Frame& f) { view(f, *a); };

  // One state of a page: what opens it.
  struct pageState {
    std::string name;
    std::function<void()> open;
  };

  void SetUp() override {
    drawnAppTest::SetUp();
    // Cards show what their cache holds: what is drawn does not depend on the network.
    a->set.Offline = true;
    Must(a->store->SetSettings(a->set));
  }

  void route(const std::string& path) {
    a->mainWindow = mainWindowState();
    a->mainWindow.router.Push(path);
  }

  std::vector<pageState> board() {
    std::vector<pageState> s;
    for (int64_t p : {0, 1, 2})
      s.push_back({"home-" + std::string(presetName(p)), [this, p] {
                     switchSizePreset(*a, p);
                     route("/");
                   }});
    s.push_back({"home-view-editor", [this] {
                   route("/");
                   openNewHomeViewEditor(*a);
                 }});
    s.push_back({"full-weather", [this] { route("/full/weather"); }});
    return s;
  }

  std::vector<pageState> pages() {
    return {
        {"widgets", [this] { route("/edit"); }},
        {"editor-templates",
         [this] {
           route("/edit");
           newScript(*a);
           a->mainWindow.router.Push("/edit/" + a->editor.editorID);
         }},
        {"editor-weather", [this] { route("/edit/weather"); }},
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
        {"editor-weather-more",
         [this] {
           route("/edit/weather");
           openEditor(*a, "weather");
           a->editor.editorMoreOpen = true;
           a->editor.editMode = 1;
         }},
        {"bar", [this] { route("/bar"); }},
        {"bar-ping", [this] { route("/bar/" + std::string(vfPingID)); }},
        // everything the component's workspace opens at once
        {"bar-ping-open",
         [this] {
           route("/bar/" + std::string(vfPingID));
           selectBarEntry(*a, std::string(vfPingID));
           a->mainWindow.barRouteID = vfPingID;
           a->menubar.page.barActionsOpen = true;
           a->menubar.page.barSourceOpen = true;
           a->menubar.page.barPlacementsMoreOpen = true;
         }},
        {"community", [this] { route("/community"); }},
    };
  }

  std::vector<pageState> settings() {
    std::vector<pageState> s;
    for (const settingsTab& t : settingsTabs())
      s.push_back({"settings-" + std::string(t.key), [this, key = std::string(t.key)] {
                     a->settingsTab = key;
                     route("/settings");
                   }});
    return s;
  }

  // Lays out every state at every width in lang; one line per finding.
  std::vector<std::string> sweep(const char* lang, const std::vector<pageState>& states,
                                 std::span<const float> at = widths, const ui::View* in = nullptr) {
    const ui::View& view = in ? *in : main;
    applyLanguage(*a, lang);
    std::vector<std::string> found;
    for (const pageState& s : states) {
      s.open();
      ui::Headless h({.size = {at[0], 900}});
      for (float w : at) {
        h.Resize({w, 900});
        showPage(h, view);
        if (w == 800 || w == 640 || (in && w == 560)) {
          const std::string png =
              std::string(in ? "layout-window-" : "layout-") + s.name + "-" + lang + "-" + std::to_string(int(w));
          EXPECT_TRUE(h.Picture().SavePNG(testing::artefact(png)));
        }
        for (const ui::LayoutFinding& f : h.AuditLayout()) {
          if (!allowed(f)) found.push_back(s.name + " " + std::to_string(int(w)) + " " + lang + ": " + f.Describe());
        }
      }
    }
    applyLanguage(*a, "zh");
    return found;
  }

  void expectClean(const char* lang, const std::vector<pageState>& states, std::span<const float> at = widths,
                   const ui::View* in = nullptr) {
    const std::vector<std::string> found = sweep(lang, states, at, in);
    EXPECT_TRUE(found.empty()) << found.size() << " findings:\n" << text::Join(found, "\n");
  }
};

// The full page keeps its own head at every width: a back button and the
// component's name at the top of the page, whatever the title bar shows.
TEST_F(LayoutAudit, FullPageKeepsItsHeadWithTheTitle) {
  applyLanguage(*a, "en");
  for (float w : {1440.f, 1180.f, 800.f, 560.f}) {
    SCOPED_TRACE(w);
    route("/full/weather");
    ui::Headless h({.size = {w, 900}});
    showPage(h, main);
    const auto page = h.RectOf("page");
    ASSERT_TRUE(page);
    bool back = false, title = false;
    for (const ui::Rect& r : h.RectsOf("back")) back = back || page->Contains({r.x + r.w / 2, r.y + r.h / 2});
    for (const ui::LaidText& t : h.Texts())
      title = title || (t.text == "7-day weather" && page->Contains({t.rect.x + 1, t.rect.y + 1}));
    EXPECT_TRUE(back);
    EXPECT_TRUE(title);
  }
  applyLanguage(*a, "zh");
}

// A save's "Saved" shows beside the editor's tabs: they stay where they were.
TEST_F(LayoutAudit, EditorTabsStayWhenSaved) {
  for (float w : {1280.f, 800.f}) {
    SCOPED_TRACE(w);
    route("/edit/weather");
    ui::Headless h({.size = {w, 900}});
    showPage(h, main);
    const char* tabs = w > 1000 ? "ed-mode" : "ped-tab";
    const auto before = h.RectOf(tabs);
    ASSERT_TRUE(before);
    a->status = tr("已保存");
    showPage(h, main);
    ASSERT_TRUE(h.FindText(tr("已保存")));
    EXPECT_EQ(h.RectOf(tabs)->y, before->y);
  }
}

TEST_F(LayoutAudit, BoardEn) { expectClean("en", board()); }
TEST_F(LayoutAudit, BoardZh) { expectClean("zh", board()); }
TEST_F(LayoutAudit, PagesEn) { expectClean("en", pages()); }
TEST_F(LayoutAudit, PagesZh) { expectClean("zh", pages()); }
TEST_F(LayoutAudit, SettingsEn) { expectClean("en", settings()); }
TEST_F(LayoutAudit, SettingsZh) { expectClean("zh", settings()); }

// The menu bar page beside the open sidebar, from the main window's minimum
// width up, with a component selected and everything its workspace opens,
// in both skins, light and dark.
TEST_F(LayoutAudit, BarPageBesideTheSidebar) {
  static const float at[] = {1440, 1300, 1240, 1200, 1180, 1100, 1040, 1000, 960, 900};
  std::vector<pageState> states;
  for (const auto& s : pages())
    if (s.name.starts_with("bar-ping")) states.push_back(s);
  ASSERT_EQ(states.size(), 2u);
  struct look {
    const char* skin;
    const char* mode;
  };
  for (const look& l : {look{"", "light"}, look{"", "dark"}, look{"mac9", "light"}, look{"mac9", "dark"}}) {
    SCOPED_TRACE(std::string(l.skin) + " " + l.mode);
    setSkin(l.skin);
    setThemeMode(l.mode);
    for (const char* lang : {"en", "zh"}) {
      expectClean(lang, states, at);
      applyLanguage(*a, lang);
      for (const pageState& s : states) {
        s.open();
        for (float w : {1040.f, 900.f}) {
          ui::Headless h({.size = {w, 900}});
          showPage(h, main);
          const std::string name = "layout-" + s.name + "-" + (*l.skin ? l.skin : "default") + "-" + l.mode + "-" +
                                   lang + "-" + std::to_string(int(w));
          EXPECT_TRUE(h.Picture().SavePNG(testing::artefact(name)));
        }
      }
      applyLanguage(*a, "zh");
    }
  }
  setSkin("");
  setThemeMode("light");
}

// The settings window from its minimum width up: its pane keeps the rows'
// own layout there, choices side by side and the address beside its title.
TEST_F(LayoutAudit, SettingsWindow) {
  const ui::View window = [this](ui::Frame& f) { settingsView(f, *a); };
  static const float at[] = {800, 700, 620, 560};
  for (const char* lang : {"en", "zh"}) expectClean(lang, settings(), at, &window);
}

}  // namespace
}  // namespace vf
