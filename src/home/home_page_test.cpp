// The home page drawn headless over a real app: the five size classes in
// both skins and themes at desktop and phone widths, edit mode and its
// gestures, the view editor, both empty states and the refresh text button
// in its four phases. Pictures are kept as test artefacts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "app/drawn_test_fixture.h"
#include "app/refresh_controls.h"
#include "home/grid.h"
#include "home/view_editor.h"
#include "home/views.h"
#include "internal/base/format.h"
#include "internal/net/server.h"
#include "internal/ui/headless.h"
#include "look/pixel_font.h"
#include "look/skin.h"
#include "shell/routes.h"

namespace vf {
namespace {

using testing::artefact;

using testing::centre;

// A script whose result is the given JSON.
std::string resultScript(const std::string& name, const std::string& result) {
  return "export function meta(){return {name:'" + name + "'}}\nexport function render(){return " + result + "}\n";
}

struct HomePage : testing::drawnAppTest {
  // A view "sizes" with one card of each size class.
  void sizesView() {
    // small, mini and medium share the first row; wide, then large below
    const std::vector<std::pair<std::string, std::string>> cards{
        {"c-small", R"({big:'42.5 kg', sub:'今天', chart:{type:'line', series:[{name:'w', points:[1,3,2,5,4]}]}})"},
        {"c-mini", R"({big:'99'})"},
        {"c-medium", R"({big:'7', sub:'三项', progressBar:{items:[{name:'阅读', value:3, max:4},{name:'跑步', value:1, max:2}]}})"},
        {"c-wide", R"({big:'88%', sub:'额度', chart:{type:'gauge', gauge:{used:12, limit:100, unit:'GB', label:'流量'}}})"},
        {"c-large", R"({big:'1,024 MB', sub:'近七天', chart:{type:'line', labels:['一','二','三','四','五'], series:[{name:'a', points:[3,1,4,1,5]},{name:'b', points:[2,7,1,8,2]}]}, stats:[{label:'最高', value:'8'}]})"},
    };
    store::HomeView v{.ID = "sizes", .Name = "Sizes", .SizeMode = 1};
    const std::vector<store::CardBox> boxes{{3, 128}, {2, 96}, {4, 208}, {12, 208}, {8, 400}};
    for (size_t i = 0; i < cards.size(); ++i) {
      addScript(cards[i].first, resultScript(cards[i].first, cards[i].second));
      v.Scripts.push_back(cards[i].first);
      v.SizeBoxes["medium"][cards[i].first] = boxes[i];
    }
    a->set.HomeViews.push_back(v);
    selectHomeView(*a, "sizes");
  }
  nlohmann::json settings() {
    std::ifstream in(dir_ / "data.json");
    return nlohmann::json::parse(in)["settings"];
  }
  ui::View v = [this](ui::Frame& f) { view(f, *a); };
};

TEST_F(HomePage, SizeClassesInBothSkinsThemesAndWidths) {
  sizesView();
  struct Case {
    const char* name;
    const char* skin;
    const char* mode;
    float w, h;
  };
  for (const Case& c : std::vector<Case>{{"desktop-default-light", "", "light", 1280, 800},
                                         {"desktop-default-dark", "", "dark", 1280, 800},
                                         {"desktop-classic", "mac9", "light", 1280, 800},
                                         {"phone-default-light", "", "light", 390, 844},
                                         {"phone-default-dark", "", "dark", 390, 844},
                                         {"phone-classic", "mac9", "light", 390, 844}}) {
    SCOPED_TRACE(c.name);
    setSkin(c.skin);
    setThemeMode(c.mode);
    a->mainWindow = mainWindowState();
    ui::Headless h({.size = {c.w, c.h}});
    h.Settle(v);
    ASSERT_TRUE(h.Picture().SavePNG(artefact(std::string("home-") + c.name)));
    const bool phone = c.w < 640;
    // the heroes in view are laid out on their cards: split units, plain texts, the mini's big value
    for (const char* text : {"42.5", "kg", "99"}) EXPECT_TRUE(h.FindText(text)) << text;
    if (!phone) {
      for (const char* text : {"7", "88%", "1024", "MB"}) EXPECT_TRUE(h.FindText(text)) << text;
    }
    auto small = h.RectOf("card:c-small"), wide = h.RectOf("card:c-wide"), large = h.RectOf("card:c-large");
    ASSERT_TRUE(small && wide && large);
    if (!phone) {
      // 12 columns of 68.66 with 16 between: the small box takes 3
      EXPECT_NEAR(small->w, 3 * 68.66 + 2 * 16, 0.5);
      EXPECT_NEAR(wide->w, 1000, 0.5);
      EXPECT_NEAR(large->h, 400, 0.5);
      EXPECT_NEAR(small->h, 128, 0.5);
    } else {
      EXPECT_NEAR(wide->w, 390 - 32, 0.5);
    }
  }
}

TEST_F(HomePage, EditModeDragsAndResizes) {
  sizesView();
  ui::Headless h({.size = {1280, 800}});
  a->home.editing = true;
  h.Settle(v);
  ASSERT_TRUE(h.Picture().SavePNG(artefact("home-edit-mode")));
  EXPECT_TRUE(h.RectOf("edit-hint"));
  auto handle = h.RectOf("resize:c-small");
  ASSERT_TRUE(handle);
  // the handle dragged 170 px right and 40 down: five columns, a taller box, saved on release
  const ui::Point from = centre(*handle);
  h.Press(from);
  h.Frame(v);
  for (int i = 1; i <= 10; ++i) {
    h.Move({from.x + 17.f * float(i), from.y + 4.f * float(i)});
    h.Frame(v);
  }
  h.Release({from.x + 170, from.y + 40});
  h.Settle(v);
  EXPECT_EQ(settings()["cardBoxes"]["c-small"], nlohmann::json::parse(R"({"span": 5, "height": 176})"));
  EXPECT_EQ(settings()["homeViews"][2]["sizeBoxes"]["medium"]["c-small"]["span"], 5);
  // a card dropped on another moves before it
  auto medium = h.RectOf("card:c-mini"), mini = h.RectOf("card:c-medium");  // the medium card onto the mini
  ASSERT_TRUE(mini && medium);
  h.Press({mini->x + 10, mini->y + 10});
  h.Frame(v);
  for (int i = 1; i <= 8; ++i) {
    const float t = float(i) / 8;
    h.Move({mini->x + 10 + (medium->x + 20 - mini->x - 10) * t, mini->y + 10 + (medium->y + 20 - mini->y - 10) * t});
    h.Frame(v);
  }
  h.Release({medium->x + 20, medium->y + 20});
  h.Settle(v);
  EXPECT_EQ(settings()["homeViews"][2]["scripts"],
            nlohmann::json::array({"c-small", "c-medium", "c-mini", "c-wide", "c-large"}));
  h.Click(centre(*h.RectOf("edit-done")));
  h.Settle(v);
  EXPECT_FALSE(a->home.editing);
}

// In edit layout a dragged card follows the pointer and takes the place of
// the card it is dropped on, forwards and backwards; released over no card
// it stays.
TEST_F(HomePage, DraggedCardFollowsThePointerAndLandsWhereDropped) {
  // four small cards in the first row, two in the second, a large card below
  store::HomeView hv{.ID = "drag", .Name = "Drag", .SizeMode = 1};
  for (const char* id : {"a", "b", "c", "d", "e", "f", "g"}) {
    addScript(id, resultScript(id, std::string(id) == "g"
                                       ? "{big:'7', chart:{type:'line', series:[{name:'s', points:[1,3,2,5,4,6]}]}}"
                                       : "{big:'" + std::string(id) + "1'}"));
    hv.Scripts.push_back(id);
    hv.SizeBoxes["medium"][id] = id == std::string("g") ? store::CardBox{8, 400} : store::CardBox{3, 128};
  }
  a->set.HomeViews.push_back(hv);
  selectHomeView(*a, "drag");
  a->home.editing = true;
  ui::Headless h({.size = {1280, 900}});
  h.Settle(v);
  const auto order = [&] { return settings()["homeViews"].back()["scripts"]; };
  // drags from one point to another in steps; mid runs near the end
  const auto drag = [&](ui::Point from, ui::Point to, const std::function<void(ui::Point)>& mid = nullptr) {
    h.Move(from);
    h.Frame(v);
    h.Press(from);
    h.Frame(v);
    for (int i = 1; i <= 10; ++i) {
      const float t = float(i) / 10;
      const ui::Point at{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
      h.Move(at);
      h.Frame(v);
      if (i == 8 && mid) mid(at);
    }
    h.Release(to);
    h.Settle(v);
  };
  // a onto e, the first card of the second row: a takes e's place there
  const ui::Rect a0 = *h.RectOf("card:a"), e0 = *h.RectOf("card:e");
  const ui::Point grab{a0.x + 30, a0.y + 40};
  drag(grab, {e0.x + 40, e0.y + 40}, [&](ui::Point at) {
    h.Frame(v);
    ASSERT_TRUE(h.Picture().SavePNG(artefact("home-edit-drag")));
    const auto ghost = h.RectOf("card-ghost");
    ASSERT_TRUE(ghost) << "nothing follows the pointer";
    EXPECT_NEAR(ghost->x, at.x - 30, 0.5);
    EXPECT_NEAR(ghost->y, at.y - 40, 0.5);
    EXPECT_NEAR(ghost->w, a0.w, 0.5);
  });
  EXPECT_FALSE(h.RectOf("card-ghost"));
  EXPECT_EQ(order(), nlohmann::json::array({"b", "c", "d", "e", "a", "f", "g"}));
  EXPECT_NEAR(h.RectOf("card:a")->x, e0.x, 0.5);
  EXPECT_NEAR(h.RectOf("card:a")->y, e0.y, 0.5);
  // f back onto b, the first card: f takes b's place
  const ui::Rect f0 = *h.RectOf("card:f"), b0 = *h.RectOf("card:b");
  drag(centre(f0), centre(b0));
  EXPECT_EQ(order(), nlohmann::json::array({"f", "b", "c", "d", "e", "a", "g"}));
  EXPECT_NEAR(h.RectOf("card:f")->x, b0.x, 0.5);
  // the large card, taken by its chart, onto c
  const ui::Rect g0 = *h.RectOf("card:g"), c0 = *h.RectOf("card:c");
  drag({g0.x + g0.w / 2, g0.y + 250}, centre(c0));
  EXPECT_EQ(order(), nlohmann::json::array({"f", "b", "g", "c", "d", "e", "a"}));
  // released over no card: nothing moves
  const ui::Rect d0 = *h.RectOf("card:d");
  drag(centre(d0), {d0.x + d0.w / 2, 880});
  EXPECT_EQ(order(), nlohmann::json::array({"f", "b", "g", "c", "d", "e", "a"}));
}

TEST_F(HomePage, ViewEditorAndEmptyStates) {
  ui::Headless h({.size = {1280, 800}});
  // a view whose only member is gone: its empty state
  a->set.HomeViews.push_back({.ID = "net", .Name = "网络", .Scripts = {"gone"}});
  selectHomeView(*a, "net");
  h.Settle(v);
  ASSERT_TRUE(h.Picture().SavePNG(artefact("home-empty-view")));
  EXPECT_TRUE(h.FindText("当前视图还没有组件"));
  h.Click(centre(*h.RectOf("pick-cards")));
  h.Settle(v);
  EXPECT_TRUE(a->home.viewEdit.open);
  ASSERT_TRUE(h.Picture().SavePNG(artefact("home-view-editor")));
  EXPECT_TRUE(h.FindText("编辑视图 · 网络"));
  auto filter = h.RectOf("hv-search-in");
  ASSERT_TRUE(filter);
  EXPECT_NEAR(filter->w, 180, 0.5);  // the filter's width, whatever its placeholder needs
  auto chip = h.RectOf("hv-pick:btc");
  ASSERT_TRUE(chip);
  h.Click(centre(*chip));
  h.Settle(v);
  h.Click(centre(*h.RectOf("hv-save")));
  h.Settle(v);
  EXPECT_EQ(settings()["homeViews"][2]["scripts"], nlohmann::json::array({"gone", "btc"}));
  // the overview without any home script
  selectHomeView(*a, "overview");
  for (store::Script s : a->store->Scripts()) {
    s.Home = false;
    Must(a->store->SaveScript(s));
  }
  h.Settle(v);
  ASSERT_TRUE(h.Picture().SavePNG(artefact("home-empty-overview")));
  EXPECT_TRUE(h.FindText("还没有组件"));
}

// A wheel flick past the board's top refreshes nothing and leaves the board
// where it is; the wheel held there refreshes every card once it settles.
TEST_F(HomePage, PullToRefreshRefreshesTheBoard) {
  sizesView();
  ui::Headless h({.size = {1280, 800}, .clock = &clock});
  h.Settle(v);
  const auto card = h.RectOf("card:c-small");
  ASSERT_TRUE(card);
  const auto wheel = [&](float dy, int times, int gapMs) {
    for (int i = 0; i < times; ++i) {
      h.host().Wheel({640, 400}, 0, dy);
      h.Frame(v);
      clock.Advance(std::chrono::milliseconds(gapMs));
    }
  };
  wheel(-48, 4, 30);
  EXPECT_NEAR(h.RectOf("card:c-small")->y, card->y, 0.5);
  clock.Advance(std::chrono::milliseconds(400));
  h.Settle(v);
  EXPECT_EQ(a->refreshStateOf("c-small").phase, refreshPhase::none);
  wheel(-30, 14, 100);
  ASSERT_TRUE(h.Picture().SavePNG(artefact("home-pull")));
  EXPECT_EQ(a->refreshStateOf("c-small").phase, refreshPhase::none);
  clock.Advance(std::chrono::milliseconds(300));
  h.Frame(v);
  for (const char* id : {"c-small", "c-mini", "c-medium", "c-wide", "c-large"})
    EXPECT_NE(a->refreshStateOf(id).phase, refreshPhase::none) << id;
}

// Between the phone layout and a wide window the home toolbar, the view tabs
// and the window buttons share the title bar (or the tabs and the toolbar
// move into the page): at every width no two controls overlap, every one
// lies inside the window and the active tab shows whole.
TEST_F(HomePage, ToolbarKeepsItsControlsApartFrom640To1000) {
  sizesView();
  a->set.HomeViews.push_back({.ID = "work", .Name = "Work and errands", .Scripts = {"c-small"}});
  const auto visibleTabs = [&](ui::Headless& h) {
    std::vector<std::pair<std::string, ui::Rect>> out;
    const auto clip = h.RectOf("hview-scroll");  // the title bar's strip scrolls sideways
    for (const store::HomeView& hv : a->set.HomeViews) {
      auto r = h.RectOf("hview:" + hv.ID);
      if (!r) continue;
      const ui::Rect seen = clip ? r->Intersect(*clip) : *r;
      if (!seen.Empty()) out.emplace_back("hview:" + hv.ID, seen);
    }
    return out;
  };
  for (const char* lang : {"zh", "en"}) {
    setLang(lang);
    for (const bool collapsed : {false, true}) {
      a->set.SidebarCollapsed = collapsed;
      for (const bool editing : {false, true}) {
        a->home.editing = editing;
        for (float w = 640; w <= 1000; w += 40) {
          SCOPED_TRACE(::testing::Message() << lang << (collapsed ? " rail" : " sidebar")
                                          << (editing ? " editing " : " ") << w);
          ui::Headless h({.size = {w, 720}});
          h.Settle(v);
          if (w == 640 || w == 800 || w == 1000) {
            ASSERT_TRUE(h.Picture().SavePNG(artefact(format("home-toolbar-%s-%s%s-%d", lang,
                                                            collapsed ? "rail" : "sidebar", editing ? "-edit" : "",
                                                            int(w)))));
          }
          std::vector<std::pair<std::string, ui::Rect>> boxes = visibleTabs(h);
          std::vector<std::string> keys{"hview-add", "hview-edit", "size-preset", "scale-btn", "home-bar-ref",
                                        "minus", "square", "x", "sidebar-toggle"};
          if (editing) keys.insert(keys.end(), {"home-edit-add", "reset-sizes", "edit-done"});
          else keys.push_back("edit-layout");
          for (const std::string& k : keys) {
            auto r = h.RectOf(k);
            ASSERT_TRUE(r) << k << " is not laid out";
            boxes.emplace_back(k, *r);
          }
          for (const auto& [k, r] : boxes) {
            EXPECT_GE(r.x, -0.5) << k;
            EXPECT_LE(r.Right(), w + 0.5) << k;
            if (!k.starts_with("hview:")) {
              EXPECT_GT(r.w, 10) << k;  // the strip may show a sliver of a tab
            }
          }
          for (size_t i = 0; i < boxes.size(); ++i) {
            for (size_t j = i + 1; j < boxes.size(); ++j) {
              EXPECT_TRUE(boxes[i].second.Intersect(boxes[j].second).Empty())
                  << boxes[i].first << " overlaps " << boxes[j].first;
            }
          }
          const auto active = h.RectOf("hview:sizes");
          ASSERT_TRUE(active);
          const auto seen = std::find_if(boxes.begin(), boxes.end(), [](const auto& b) { return b.first == "hview:sizes"; });
          ASSERT_NE(seen, boxes.end()) << "the active tab is hidden";
          // whole, or as much as a strip narrower than the tab shows
          const auto strip = h.RectOf("hview-scroll");
          EXPECT_NEAR(seen->second.w, strip ? std::min(active->w, strip->w) : active->w, 0.5) << "the active tab is cut";
        }
      }
    }
  }
  a->home.editing = false;
  a->set.SidebarCollapsed = false;
  // the other looks at narrow widths, kept as pictures
  for (const testing::pageLook& l : testing::pageLooks()) {
    setSkin(l.skin);
    setThemeMode(l.mode);
    setLang(l.lang);
    for (const float w : {l.w, 720.f}) {
      a->mainWindow = mainWindowState();
      ui::Headless h({.size = {w, 720}});
      h.Settle(v);
      ASSERT_TRUE(h.Picture().SavePNG(artefact(format("home-toolbar-look-%s-%d", l.name, int(w)))));
    }
  }
  setSkin("");
  setThemeMode("light");
  setLang("zh");
}

// In the title bar the view tabs never wrap: more tabs than fit scroll
// sideways in one line, and the strip's two buttons stay whole inside the
// window.
TEST_F(HomePage, InTheTitleBarTheTabsScrollAndTheButtonsStay) {
  for (int i = 0; i < 6; i++)
    a->set.HomeViews.push_back({.ID = format("v%d", i), .Name = format("Work and errands %d", i), .All = true});
  selectHomeView(*a, "v5");  // the last: off the strip's start
  for (const char* lang : {"zh", "en"}) {
    switchLang(lang);
    for (const bool collapsed : {false, true}) {
      for (const float w : {1440.f, 1000.f, 800.f}) {
        for (const bool editing : {false, true}) {
          SCOPED_TRACE(::testing::Message() << lang << (collapsed ? " rail " : " sidebar ") << w
                                            << (editing ? " editing" : ""));
          a->mainWindow = mainWindowState();
          a->set.SidebarCollapsed = collapsed;
          a->home.editing = editing;
          ui::Headless h({.size = {w, 720}});
          h.Settle(v);
          if (w == 800 && !collapsed) {
            ASSERT_TRUE(h.Picture().SavePNG(artefact(format("home-tabs-%s-%d%s", lang, int(w), editing ? "-edit" : ""))));
          }
          const auto clip = h.RectOf("hview-scroll");
          if (!clip) {
            // only where the title bar cannot hold the toolbar beside the strip's buttons
            EXPECT_TRUE(w == 800 && !collapsed) << "the tabs left the title bar";
            continue;
          }
          std::optional<float> y;
          float whole = 0;
          for (const store::HomeView& hv : a->set.HomeViews) {
            const auto tab = h.RectOf("hview:" + hv.ID);
            ASSERT_TRUE(tab) << hv.ID;
            if (!y) y = tab->y;
            EXPECT_NEAR(tab->y, *y, 0.5) << hv.ID << " wrapped";
            whole += tab->w;
          }
          if (w < 1440) {
            EXPECT_GT(whole, clip->w) << "more tabs than fit";
          }
          const auto active = h.RectOf("hview:v5");
          EXPECT_GE(active->x, clip->x - 0.5) << "the active tab is out of sight";
          EXPECT_LE(active->Right(), clip->Right() + 0.5) << "the active tab is out of sight";
          for (const char* k : {"hview-add", "hview-edit"}) {
            const auto b = h.RectOf(k);
            ASSERT_TRUE(b) << k;
            EXPECT_GE(b->w, 27.5f) << k;
            EXPECT_GE(b->x, clip->Right() - 0.5) << k;
            EXPECT_LE(b->Right(), w + 0.5) << k;
          }
        }
      }
    }
  }
  a->home.editing = false;
  a->set.SidebarCollapsed = false;
  setLang("zh");
}

// A view tab the title bar's strip cuts at its right edge ends in "…" there,
// not in the middle of a word ("Netwo"), and a window narrowed and widened
// again shows what a window opened at that width shows, in both skins.
TEST_F(HomePage, AViewTabCutByTheStripEndsInAnEllipsis) {
  switchLang("en");
  for (const char* skin : {"", "mac9"}) {
    SCOPED_TRACE(*skin ? skin : "default");
    setSkin(skin);
    auto fresh = [&](float w) {
      a->mainWindow = mainWindowState();
      ui::Headless h({.size = {w, 760}, .clock = &clock});
      showPage(h, v);
      return h.Picture();
    };
    const auto png = [](const ui::Image& i) { return Must(i.EncodePNG()); };
    const std::string at900 = png(fresh(900)), at1180 = png(fresh(1180));
    a->mainWindow = mainWindowState();
    ui::Headless h({.size = {1180, 760}, .clock = &clock});
    showPage(h, v);
    for (const float w : {1100.f, 1000.f, 900.f, 1000.f, 1180.f}) {
      SCOPED_TRACE(w);
      h.Resize({w, 760});
      showPage(h, v);
      if (w == 900) {
        ASSERT_TRUE(h.Picture().SavePNG(artefact(format("home-tabs-cut-%s-900", *skin ? skin : "default"))));
        EXPECT_TRUE(png(h.Picture()) == at900) << "not what a window opened at 900 px shows";
      }
      if (w == 1180) {
        EXPECT_TRUE(png(h.Picture()) == at1180) << "not what a window opened at 1180 px shows";
      }
      const auto strip = h.RectOf("hview-scroll");
      if (!strip) continue;  // the tabs are in the page, where they wrap
      for (const store::HomeView& hv : a->set.HomeViews) {
        const auto tab = h.RectOf("hview:" + hv.ID);
        const auto label = h.FindText(homeViewTitle(hv));
        ASSERT_TRUE(tab && label) << hv.ID;
        if (tab->x >= strip->Right() - 0.5f) continue;  // out of sight
        EXPECT_LE(label->rect.Right(), strip->Right() + 0.5f) << hv.ID << " is cut mid-word";
      }
    }
  }
  setSkin("");
  setLang("zh");
}

TEST_F(HomePage, LongBoardScrollsToItsLastCard) {
  std::vector<std::string> ids;
  store::HomeView long_{.ID = "long", .Name = "Long", .SizeMode = 1};
  for (int i = 0; i < 34; ++i) {
    const std::string id = format("long-%02d", i);
    addScript(id, resultScript(id, format("{big:'%d'}", i)));
    long_.Scripts.push_back(id);
    ids.push_back(id);
  }
  a->set.HomeViews.push_back(long_);
  selectHomeView(*a, "long");
  for (const ui::Size size : {ui::Size{1180, 760}, ui::Size{800, 600}, ui::Size{390, 844}}) {
    SCOPED_TRACE(size.w);
    a->mainWindow = mainWindowState();
    ui::Headless h({.size = size, .clock = &clock});
    h.Settle(v);
    auto page = h.RectOf("page");
    ASSERT_TRUE(page);
    EXPECT_LE(page->Bottom(), size.h + 0.5) << "the page runs past the window";
    for (int i = 0; i < 60; ++i) {
      h.host().Wheel({page->x + page->w / 2, page->y + page->h / 2}, 0, 120);
      h.Frame(v);
      clock.Advance(std::chrono::milliseconds(20));
    }
    h.Settle(v);
    ASSERT_TRUE(h.Picture().SavePNG(artefact(format("home-long-board-end-%d", int(size.w)))));
    const auto last = h.RectOf("card:" + ids.back());
    ASSERT_TRUE(last);
    EXPECT_GE(last->y, page->y - 0.5);
    // the whole card shows, with the page's padding below it
    EXPECT_LE(last->Bottom(), page->Bottom() - 16 + 0.5) << "the last card is cut at the window's edge";
  }
}

// Pixels of r that stand apart from bg: what is drawn there.
int inkIn(const ui::Image& pic, const ui::Rect& r, ui::Color bg) {
  int ink = 0;
  for (int y = int(r.y); y < int(r.Bottom()); ++y)
    for (int x = int(r.x); x < int(r.Right()); ++x) {
      const ui::Color c = pic.Pixel(x, y);
      ink += std::abs(int(c.r) - bg.r) + std::abs(int(c.g) - bg.g) + std::abs(int(c.b) - bg.b) > 60;
    }
  return ink;
}

// A card without a title row lets its subtitle wrap onto as many lines as
// it needs.
TEST_F(HomePage, ACardsSubtitleMayWrap) {
  const std::string sub = "第一行说明文字很长很长，第二行还在继续说明，第三行依然没有说完，第四行才终于结束了这段话，"
                          "然后又补上一句更长的说明，好让窄一些的卡片也要折成好几行才放得下，"
                          "最后再加一句，让这段话无论如何都要占到三行以上才能放完整个意思";
  addScript("wordy", resultScript("wordy", "{big:'12', sub:'" + sub + "'}"));
  store::HomeView wordy{.ID = "wordy", .Name = "Wordy", .Scripts = {"wordy"}, .SizeMode = 1};
  a->set.HomeViews.push_back(wordy);
  selectHomeView(*a, "wordy");
  ui::Headless h({.size = {800, 800}, .clock = &clock});
  showPage(h, v);
  ASSERT_TRUE(h.Picture().SavePNG(artefact("home-wordy-subtitle")));
  const auto t = h.FindText(sub);
  ASSERT_TRUE(t);
  EXPECT_GT(t->rect.h, 2.5f * t->size * 1.2f) << "fewer than three lines";
}

// The widths and languages the board is looked at in.
struct boardLook {
  const char* lang;
  float w;
};
const std::vector<boardLook> boardLooks{{"en", 1440}, {"zh", 1440}, {"en", 1000}, {"zh", 1000},
                                        {"en", 800},  {"zh", 800},  {"en", 400},  {"zh", 400}};

// A board of failed cards, some whose run failed and some whose result
// marks the value missing, says on every card which card it is, with the
// pointer away, at the small and medium presets.
TEST_F(HomePage, FailedCardsSayWhichCardTheyAre) {
  std::string closed;
  {
    auto gone = Must(net::LoopbackServer::Start(std::make_unique<httplib::Server>()));
    closed = gone->BaseURL() + "/x";
  }
  store::HomeView hv{.ID = "down", .Name = "Down", .SizeMode = 1};
  const std::vector<std::string> ids{"gold", "bitcoin", "rates", "stocks", "broken", "thrown"};
  for (const std::string& id : ids) {
    const std::string render = id == "broken" || id == "thrown"
                                   ? "export function render(){ throw new Error('no'); }"
                                   : "export function render(ctx){return {big:'--', sub: ctx.sources.v.error}}";
    addScript(id, "export function meta(){return {name:'" + id + "', sources:{v:'" + closed + "'}}}\n" + render);
    hv.Scripts.push_back(id);
  }
  a->set.HomeViews.push_back(hv);
  selectHomeView(*a, "down");
  for (const int64_t preset : {0, 1}) {
    switchSizePreset(*a, preset);
    for (const boardLook& l : boardLooks) {
      SCOPED_TRACE(format("%c %s %d", "SM"[preset], l.lang, int(l.w)));
      setLang(l.lang);
      a->saveSettings();  // the language changed: run again
      a->mainWindow = mainWindowState();
      ui::Headless h({.size = {l.w, 1400}, .clock = &clock});
      showPage(h, v);
      const ui::Image pic = h.Picture();
      ASSERT_TRUE(pic.SavePNG(artefact(format("home-failed-cards-%c-%s-%d", "SM"[preset], l.lang, int(l.w)))));
      for (const std::string& id : ids) {
        const auto card = h.RectOf("card:" + id);
        ASSERT_TRUE(card) << id;
        std::optional<ui::LaidText> name;
        for (const ui::LaidText& t : h.Texts())
          if (t.text == id && card->Contains({t.rect.x + 1, t.rect.y + 1})) name = t;
        ASSERT_TRUE(name) << id << " has no name";
        // drawn, not laid out in a bar that shows on hover
        EXPECT_GE(inkIn(pic, name->rect, pic.Pixel(int(card->x + card->w / 2), int(card->y + 3))), 8) << id;
      }
    }
  }
  setLang("zh");
}

// Whether the card of id draws its name (laid out in a hover bar that is not
// shown does not count).
bool namesItself(const ui::Headless& h, const ui::Image& pic, const std::string& id) {
  const auto card = h.RectOf("card:" + id);
  if (!card) return false;
  for (const ui::LaidText& t : h.Texts()) {
    if (t.text != id || !card->Contains({t.rect.x + 1, t.rect.y + 1})) continue;
    if (inkIn(pic, t.rect, pic.Pixel(int(card->x + card->w / 2), int(card->y + 3))) >= 8) return true;
  }
  return false;
}

// A card has no title row unless its script asks for one or its run failed:
// a first run still loading shows "Loading…" alone, and a working card whose
// script marks its value missing with "--" keeps the layout its result asks for.
TEST_F(HomePage, OnlyFailedCardsAddTheirTitleRow) {
  addScript("dash", resultScript("dash", "{big:'--', sub:'no reading yet'}"));
  a->set.HomeViews.push_back({.ID = "dash", .Name = "Dash", .Scripts = {"dash"}, .SizeMode = 1});
  selectHomeView(*a, "dash");
  for (const boardLook& l : {boardLook{"en", 1000}, boardLook{"zh", 400}}) {
    setLang(l.lang);
    a->saveSettings();
    a->mainWindow = mainWindowState();
    ui::Headless h({.size = {l.w, 900}, .clock = &clock});
    showPage(h, v);
    EXPECT_FALSE(namesItself(h, h.Picture(), "dash")) << l.lang << " " << l.w;
  }
  store::HomeView hv{.ID = "slow", .Name = "Slow", .SizeMode = 1};
  const std::vector<std::string> slow{"north", "south"};
  for (const std::string& id : slow) {
    addScript(id, "export function meta(){return {name:'" + id + "', sources:{v:'" + server.url("/slow") +
                      "'}}}\nexport function render(ctx){return {big: String(ctx.sources.v.value)}}");
    hv.Scripts.push_back(id);
  }
  server.answer("/slow", R"({"value": 7})");
  a->set.HomeViews.push_back(hv);
  selectHomeView(*a, "slow");
  useLoop();
  server.hold("/slow");
  for (const int64_t preset : {0, 1}) {
    for (const boardLook& l : {boardLook{"en", 1000}, boardLook{"zh", 400}}) {
      SCOPED_TRACE(format("%c %s %d", "SM"[preset], l.lang, int(l.w)));
      setLang(l.lang);
      switchSizePreset(*a, preset);  // every card runs again; the slow ones have nothing to show meanwhile
      a->mainWindow = mainWindowState();
      ui::Headless h({.size = {l.w, 900}, .clock = &clock});
      h.Settle(v);
      const ui::Image pic = h.Picture();
      ASSERT_TRUE(pic.SavePNG(artefact(format("home-loading-cards-%c-%s-%d", "SM"[preset], l.lang, int(l.w)))));
      for (const std::string& id : slow) EXPECT_FALSE(namesItself(h, pic, id)) << id;
      EXPECT_TRUE(h.FindText(tr("加载中…")));
    }
  }
  server.releaseAll();
  EXPECT_TRUE(settle());
  setLang("zh");
}

// While a card refreshes with the pointer away, the control that says so
// keeps clear of the card's headline at every width.
TEST_F(HomePage, RefreshChipKeepsClearOfTheHeadline) {
  store::HomeView hv{.ID = "wx", .Name = "Wx", .Scripts = {"wx"}, .SizeMode = 1};
  addScript("wx", resultScript("wx", R"({title:'7-day weather', big:'18° / 3°', sub:'Beijing · Clear', chart:{type:'line', series:[{name:'h', points:[1,3,2,5,4]},{name:'l', points:[0,1,0,2,1]}]}, stats:[{label:'Today', value:'18° / 3°'}]})"));
  for (const char* id : {"o1", "o2", "o3", "o4"}) {  // the weather card keeps its own width
    addScript(id, resultScript(id, "{big:'1'}"));
    hv.Scripts.push_back(id);
  }
  a->set.HomeViews.push_back(hv);
  selectHomeView(*a, "wx");
  for (const int64_t preset : {0, 1}) {
    switchSizePreset(*a, preset);
    for (const boardLook& l : boardLooks) {
      SCOPED_TRACE(format("%c %s %d", "SM"[preset], l.lang, int(l.w)));
      setLang(l.lang);
      a->saveSettings();
      a->mainWindow = mainWindowState();
      ui::Headless h({.size = {l.w, 700}, .clock = &clock});
      showPage(h, v);
      clock.Advance(std::chrono::seconds(1));  // the hero has eased in
      h.Settle(v);
      const ui::Image still = h.Picture();
      const auto card = h.RectOf("card:wx");
      ASSERT_TRUE(card);
      const ui::Color bg = still.Pixel(int(card->x + card->w / 2), int(card->y + 3));
      a->refreshStates["wx"] = {.phase = refreshPhase::running, .total = 1, .startedAt = clock.Now()};
      h.Settle(v);
      ASSERT_TRUE(h.Picture().SavePNG(artefact(format("home-refreshing-%c-%s-%d", "SM"[preset], l.lang, int(l.w)))));
      const auto chip = h.RectOf("hover-bar"), button = h.RectOf("card-ref:wx");
      ASSERT_TRUE(chip && button);
      EXPECT_TRUE(chip->Contains(centre(*button))) << "the refresh does not show";
      // where the chip shows, the card without it has nothing drawn
      EXPECT_EQ(inkIn(still, *chip, bg), 0) << "the chip covers the headline";
      a->refreshStates.erase("wx");
    }
  }
  setLang("zh");
}

TEST_F(HomePage, RefreshTextButtonPhases) {
  for (const char* mode : {"light", "dark"}) {
    setThemeMode(mode);
    ui::Headless h({.size = {420, 60}});
    a->refreshStates["a"] = {};
    a->refreshStates["b"] = {.phase = refreshPhase::running, .step = 1, .total = 4, .startedAt = clock.Now()};
    a->refreshStates["c"] = {.phase = refreshPhase::succeeded, .step = 1, .total = 1, .doneAt = clock.Now()};
    a->refreshStates["d"] = {.phase = refreshPhase::failed, .step = 1, .total = 1, .doneAt = clock.Now(),
                             .errMsg = "x"};
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      ui::Row r(f, {.padding = 16, .gap = 12});
      for (const char* k : {"a", "b", "c", "d"}) refreshTextButton(f, *a, k, nullptr);
    });
    ASSERT_TRUE(h.Picture().SavePNG(artefact(std::string("home-refresh-button-") + mode)));
    for (const char* text : {"刷新", "1/4", "已刷新", "刷新失败"}) EXPECT_TRUE(h.FindText(text)) << text;
    EXPECT_NEAR(h.RectOf("full-ref:a")->w, 86, 0.5);
  }
}

}  // namespace
}  // namespace vf
