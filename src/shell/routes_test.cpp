// The window shell drawn headless over a real app: frame layout in both
// skins and themes at desktop and phone widths (pictures kept as test
// artefacts), the route table, navigation, shortcuts and the title bar.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "app/drawn_test_fixture.h"
#include "internal/platform/quit.h"
#include "internal/ui/headless.h"
#include "look/pixel_font.h"
#include "look/tr.h"
#include "home/views.h"
#include "internal/base/format.h"
#include "shell/routes.h"
#include "shell/sidebar.h"
#include "look/skin.h"
#include "menubar/instances.h"

namespace vf {
namespace {

using testing::centre;

struct Shell : testing::drawnAppTest {
  // The main window as a fresh start has it.
  mainWindowState& fresh() { return a->mainWindow = mainWindowState(); }
  mainWindowState& w() { return a->mainWindow; }
  ui::View v = [this](ui::Frame& f) { view(f, *a); };
};

// The text laid out inside the element under key; empty when there is none.
std::string textIn(const ui::Headless& h, std::string_view key) {
  auto r = h.RectOf(key);
  if (!r) return "";
  for (const ui::LaidText& t : h.Texts()) {
    if (!t.rect.Intersect(*r).Empty()) return t.text;
  }
  return "";
}

// Two rectangles share no area.
bool apart(const ui::Rect& a, const ui::Rect& b) { return a.Intersect(b).Empty(); }

TEST_F(Shell, FrameLayoutInBothSkinsThemesAndWidths) {
  struct Case {
    const char* name;
    const char* skin;
    const char* mode;
    float w, h;
  };
  const std::vector<Case> cases{
      {"desktop-default-light", "", "light", 1280, 800}, {"desktop-default-dark", "", "dark", 1280, 800},
      {"desktop-classic", "mac9", "dark", 1280, 800},    {"phone-default-light", "", "light", 390, 844},
      {"phone-default-dark", "", "dark", 390, 844},      {"phone-classic", "mac9", "light", 390, 844},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setSkin(c.skin);
    setThemeMode(c.mode);
    const mainWindowState& st = fresh();
    ui::Headless h({.size = {c.w, c.h}});
    h.Settle(v);
    ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/shell-" + c.name + ".png"));
    auto nav = h.FindText("组件管理");
    ASSERT_TRUE(nav) << "navigation labels are laid out";
    EXPECT_GT(nav->rect.w, 20);
    auto page = h.RectOf("page-area");
    ASSERT_TRUE(page);
    const bool phone = c.w < 640;
    EXPECT_EQ(st.compact, phone);
    if (phone) {
      EXPECT_FALSE(h.RectOf("sidebar"));
      auto tabs = h.RectOf("tabbar");
      ASSERT_TRUE(tabs);
      EXPECT_NEAR(tabs->Bottom(), c.h, 0.5);
      EXPECT_NEAR(tabs->w, c.w, 0.5);
      EXPECT_TRUE(apart(*tabs, *page));
      for (const char* label : {"首页", "组件管理", "菜单管理", "社区", "设置"}) EXPECT_TRUE(h.FindText(label)) << label;
      continue;
    }
    auto side = h.RectOf("sidebar");
    ASSERT_TRUE(side);
    EXPECT_NEAR(side->w, 232, 0.5);
    EXPECT_TRUE(apart(*side, *page));
    EXPECT_NEAR(page->Right(), c.w, 0.5);
    auto bar = h.RectOf(std::string(c.skin) == "mac9" ? "titlebar" : "topbar");
    ASSERT_TRUE(bar);
    EXPECT_NEAR(bar->h, 44, 0.5);
    EXPECT_NEAR(side->y, bar->Bottom(), 0.5);
    const ui::Image img = h.Picture();
    if (std::string(c.skin) == "mac9") {
      EXPECT_EQ(img.Pixel(int(bar->x + 300), int(bar->y + 10)), ui::Color::Hex(0xFFFFFF));  // white title bar
      EXPECT_EQ(img.Pixel(int(bar->x + 300), int(bar->Bottom() - 1)), ui::Color::Hex(0x111111));
    } else {
      const bool dark = std::string(c.mode) == "dark";
      EXPECT_EQ(img.Pixel(int(side->x + 100), int(side->Bottom() - 60)),
                dark ? ui::Color::Hex(0x18181A) : ui::Color::Hex(0xECEAE4));
      // in the page's padding, beside the board's cards
      EXPECT_EQ(img.Pixel(int(page->x + 8), int(page->y + 300)),
                dark ? ui::Color::Hex(0x131314) : ui::Color::Hex(0xF5F4F0));
    }
    // the window's caption buttons sit at the right end of the bar
    auto close = h.RectOf("x");
    ASSERT_TRUE(close);
    // the default skin's top bar keeps 14 px of padding after them
    EXPECT_NEAR(close->Right(), std::string(c.skin) == "mac9" ? c.w : c.w - 14, 0.5);
    EXPECT_NEAR(close->w, 46, 0.5);
  }
}

TEST_F(Shell, CompactLayoutFollowsTheMeasuredWidth) {
  struct Case {
    float width;
    bool mobile, compact;
  };
  for (const Case& c : std::vector<Case>{{0, true, true}, {0, false, false}, {639, false, true}, {640, true, false}}) {
    fresh().mobile = c.mobile;
    ui::Headless h({.size = {c.width, 600}});
    h.Frame(v);
    EXPECT_EQ(w().compact, c.compact) << c.width;
  }
}

TEST_F(Shell, RouteTableDrawsPagesAndNotFound) {
  ui::Headless h({.size = {1280, 800}});
  h.Frame(v);
  EXPECT_EQ(w().router.Entries()[0].title, "首页");
  EXPECT_FALSE(h.FindText("页面不存在"));
  for (const char* path : {"/x", "/edit/a/b"}) {
    w().router.Push(path);
    h.Frame(v);
    EXPECT_TRUE(h.FindText("页面不存在")) << path;
    EXPECT_TRUE(h.RectOf("sidebar")) << path;
  }
  // the editor's route follows the id: leaving and coming back counts as a change
  std::vector<std::string> ids;
  for (const char* path : {"/edit/abc", "/edit/abc", "/edit", "/edit/abc"}) {
    w().router.Push(path);
    h.Frame(v);
    h.Frame(v);
    ids.push_back(w().editorRouteID);
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"abc", "abc", "", "abc"}));
  EXPECT_EQ(w().router.Entries()[size_t(w().router.Index())].title, "组件设置");
  a->draft = store::Script{.ID = "abc", .Name = "草稿"};  // the entry is named after the draft
  h.Frame(v);
  EXPECT_EQ(w().router.Entries()[size_t(w().router.Index())].title, "草稿");

  // The page shows stored entries only: an unknown id falls back to the first.
  for (const char* id : {"a", "b"}) {
    ASSERT_TRUE(importBarSource(
        *a, format("<bar id='%s'><script>export default {render() { return {}; }};</script></bar>", id),
        barClash::replace));
  }
  w().router.Push("/bar/a");
  h.Frame(v);
  EXPECT_EQ(w().barSelectedID, "a");
  w().barSelectedID = "vf-ping";  // picked on the page
  h.Frame(v);
  EXPECT_EQ(w().barSelectedID, "vf-ping");
  w().router.Push("/bar/b");
  h.Frame(v);
  EXPECT_EQ(w().barSelectedID, "b");
  w().router.Push("/community");
  h.Frame(v);
  EXPECT_EQ(w().barRouteID, "");
}

// The router's entry and the top bar take a page's title from the same row
// of the route table, in both languages; the row decides the back button.
TEST_F(Shell, RouteTitlesComeFromTheTable) {
  for (const char* lang : {"zh", "en"}) {
    setLang(lang);
    for (const route& r : routes()) {
      if (r.pattern == "/") continue;  // the home route shows the home toolbar instead
      SCOPED_TRACE(std::string(lang) + " " + std::string(r.pattern));
      std::string path(r.pattern);
      if (auto at = path.find("{id}"); at != std::string::npos) path.replace(at, 4, "some-id");
      fresh().router.Push(path);
      ui::Headless h({.size = {1280, 800}});
      h.Frame(v);
      EXPECT_EQ(w().router.Entries().back().title, tr(r.title));
      EXPECT_EQ(textIn(h, "page-title"), r.nameIsTitle ? "some-id" : tr(r.title));
      EXPECT_EQ(h.RectOf("back").has_value(), r.back);
    }
  }
  setLang("zh");
}

TEST_F(Shell, ShortcutsEscAltWAndSettings) {
  ui::Headless h({.size = {1280, 800}});
  h.Frame(v);
  h.KeyPress(ui::Key::Escape);  // at the first entry: nothing
  h.Frame(v);
  EXPECT_EQ(w().router.Current(), "/");
  h.KeyPress(ui::KeyOf('W'), ui::ModAlt);  // no component with the shortcut placement
  h.Frame(v);
  EXPECT_EQ(a->mainWindow.barOverlayID, "");
  for (const char* id : {"first", "second"}) {
    const std::string src = std::string("<bar id=\"") + id +
                            "\"><script apis=\"render\"><![CDATA[export default { render() { return {}; } };]]></script></bar>";
    Must(a->store->SaveScript({.ID = id, .Name = id, .Source = src, .Kind = "bar"}));
    a->set.BarPlacements[id] = {.Enabled = true, .Shortcut = true};
  }
  a->saveSettings();
  w().router.Push("/community");
  h.KeyPress(ui::KeyOf('W'), ui::ModAlt);
  h.Frame(v);
  EXPECT_EQ(a->mainWindow.barOverlayID, "first");
  h.KeyPress(ui::Key::Escape);
  h.Frame(v);
  EXPECT_EQ(a->mainWindow.barOverlayID, "");
  EXPECT_EQ(w().router.Current(), "/community");  // the first Esc only closed the overlay
  h.KeyPress(ui::Key::Escape);
  h.Frame(v);
  EXPECT_EQ(w().router.Current(), "/");
  h.KeyPress(ui::KeyOf(','), ui::ModCtrl);  // no settings window here: the route
  h.Frame(v);
  EXPECT_EQ(w().router.Current(), "/settings");
  int quits = 0;
  const auto quit = platform::quitApp;
  platform::quitApp = [&] { quits++; };
  h.KeyPress(ui::KeyOf('Q'), ui::ModCtrl);
  h.Frame(v);
  platform::quitApp = quit;
  EXPECT_EQ(quits, 1);
}

TEST_F(Shell, NavigationClicksAndTheCollapsedRail) {
  ui::Headless h({.size = {1280, 800}});
  h.Settle(v);
  h.Click(centre(*h.RectOf("nav:/edit")));
  h.Settle(v);
  EXPECT_EQ(w().router.Current(), "/edit");
  EXPECT_TRUE(h.FindText("组件管理"));
  // the title of the page in the top bar
  auto title = h.RectOf("page-title");
  ASSERT_TRUE(title);
  EXPECT_LT(title->y, 44);

  h.Click(centre(*h.RectOf("sidebar-toggle")));
  h.Settle(v);
  EXPECT_TRUE(a->set.SidebarCollapsed);
  EXPECT_TRUE(a->store->Settings().SidebarCollapsed) << "the settings are stored";
  auto rail = h.RectOf("rail");
  ASSERT_TRUE(rail);
  EXPECT_NEAR(rail->w, 46, 0.5);
  h.Click(centre(*h.RectOf("nav:/community")));
  h.Settle(v);
  EXPECT_EQ(w().router.Current(), "/community");
}

// A page opened over the scrolled board starts at its top; Back shows the
// board where it was left: each history entry keeps its own scroll.
TEST_F(Shell, AFullPageOpensAtItsTopAndBackKeepsTheBoardWhereItWas) {
  store::HomeView board{.ID = "long", .Name = "Long", .SizeMode = 1};
  // cards with long full pages
  for (int i = 0; i < 30; ++i) {
    const std::string id = format("long-%02d", i);
    addScript(id, "export function meta(){return {name:'" + id + "'}}\nexport function render(){return {big:'" +
                      std::to_string(i) + "', lines: Array.from({length: 80}, (_, k) => 'line ' + k)}}\n");
    board.Scripts.push_back(id);
  }
  a->set.HomeViews.push_back(board);
  selectHomeView(*a, "long");
  const std::string opened = "/full/long-01", head = "full-ref:long-01";
  ui::Headless h({.size = {1280, 800}, .clock = &clock});
  showPage(h, v);
  const auto backTo = [&] {
    h.Click(centre(*h.RectOf("back")));
    showPage(h, v);
    EXPECT_EQ(w().router.Current(), "/");
  };
  // the full page's head where the page opened from the unscrolled board puts it
  w().router.Push(opened);
  showPage(h, v);
  const auto top = h.RectOf(head);
  ASSERT_TRUE(top);
  backTo();

  const auto page = h.RectOf("page");
  ASSERT_TRUE(page);
  // one wheel motion of steps down the page, then a rest
  const auto scroll = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      h.host().Wheel(centre(*page), 0, 120);
      h.Frame(v);
      clock.Advance(std::chrono::milliseconds(20));
    }
    clock.Advance(std::chrono::seconds(1));
    showPage(h, v);
  };
  scroll(5);
  // a card in view after the scroll, and where it stands
  std::string card;
  std::optional<ui::Rect> at;
  for (const std::string& id : board.Scripts) {
    at = h.RectOf("card:" + id);
    if (at && at->y >= page->y) {
      card = "card:" + id;
      break;
    }
  }
  ASSERT_FALSE(card.empty());
  ASSERT_NE(card, "card:long-00") << "the board did not scroll";

  w().router.Push(opened);
  showPage(h, v);
  const auto opensAt = h.RectOf(head);
  ASSERT_TRUE(opensAt);
  EXPECT_EQ(opensAt->y, top->y) << "the full page opened scrolled";
  scroll(2);  // the full page scrolls on its own
  const auto scrolled = h.RectOf(head);
  ASSERT_TRUE(scrolled);
  EXPECT_LT(scrolled->y, top->y);
  backTo();
  const auto after = h.RectOf(card);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->y, at->y) << "the board lost its scroll";
}

TEST_F(Shell, TabBarAndSafeArea) {
  struct Case {
    float inset;
    bool shown;
  };
  for (const Case& c : std::vector<Case>{{0, true}, {100, true}, {300, false}}) {
    const mainWindowState& st = fresh();
    ui::Headless h({.size = {390, 844}, .safeArea = ui::Insets(0, 0, c.inset, 0)});
    h.Settle(v);
    auto bar = h.RectOf("tabbar");
    EXPECT_EQ(bar.has_value(), c.shown) << c.inset;
    if (!bar) continue;
    // the bar reaches the window's bottom edge; its items stay above the inset
    EXPECT_NEAR(bar->Bottom(), 844 + c.inset, 0.5);
    auto tab = h.RectOf("tab:/edit");
    ASSERT_TRUE(tab);
    EXPECT_NEAR(bar->Bottom() - tab->Bottom(), 9 + c.inset, 0.5);
    h.Click(centre(*tab));
    h.Settle(v);
    EXPECT_EQ(st.router.Current(), "/edit");
  }
}

TEST(Nav, ActiveEntries) {
  struct Case {
    const char* route;
    int active;  // index of the one active entry
  };
  for (const Case& c : std::vector<Case>{{"/", 0},
                                         {"/full/abc", 0},
                                         {"/edit", 1},
                                         {"/edit/x", 1},
                                         {"/bar/c", 2},
                                         {"/community", 3},
                                         {"/credentials", 4},
                                         {"/feeds", 4},
                                         {"/editor", -1}}) {
    for (int i = 0; i < 5; i++) EXPECT_EQ(navItems()[size_t(i)].active(c.route), i == c.active) << c.route << " " << i;
  }
}

TEST_F(Shell, TitleBarContent) {
  for (float width : {1159.f, 1160.f}) {
    fresh();
    const std::string count = format("%d 个组件", activeHomeScripts(*a).size());
    ui::Headless h({.size = {width, 800}});
    h.Frame(v);
    EXPECT_EQ(h.FindText(count).has_value(), width >= 1160) << width;
  }
  fresh();
  ui::Headless h({.size = {1280, 800}});
  w().router.Push("/full/unknown-id");
  h.Frame(v);
  EXPECT_TRUE(h.FindText("unknown-id"));
  // without drawn caption buttons the bar leaves 78 px for the system's
  w().windowsChrome = false;
  h.Frame(v);
  EXPECT_FALSE(h.RectOf("x"));
  auto name = h.FindText("观澜台");
  ASSERT_TRUE(name);
  EXPECT_GT(name->rect.x, 78 + 8);
  // a path no route matches is titled with the program's name, without a way back
  w().router.Push("/edit/a/b");
  h.Frame(v);
  EXPECT_EQ(textIn(h, "page-title"), "观澜台");
  EXPECT_FALSE(h.RectOf("back"));
  // editing the home layout
  w().router.Push("/");
  w().windowsChrome = true;
  h.Settle(v);
  h.Click(centre(*h.RectOf("edit-layout")));
  h.Settle(v);
  EXPECT_TRUE(a->home.editing);
  h.Click(centre(*h.RectOf("edit-done")));
  h.Settle(v);
  EXPECT_FALSE(a->home.editing);
}

}  // namespace
}  // namespace vf

namespace vf {
namespace {

struct LongForms : testing::routePageTest {};

// The Save button at the end of each long form comes fully into view by
// scrolling, at desktop, narrow and phone sizes.
TEST_F(LongForms, SaveButtonIsReachedByScrolling) {
  struct Case {
    const char* route;
    const char* open;
    const char* save;
  };
  for (const Case& c : std::vector<Case>{{"/credentials", "cred-new", "cred-f-save"},
                                         {"/feeds", "add", "save"},
                                         {"/commands", "add", "save"}}) {
    for (const ui::Size size : {ui::Size{1180, 760}, ui::Size{800, 600}, ui::Size{390, 844}}) {
      SCOPED_TRACE(::testing::Message() << c.route << " " << size.w);
      a->mainWindow = mainWindowState();
      openRoute(c.route);
      ui::Headless h({.size = size});
      show(h);
      if (!h.RectOf(c.save)) click(h, c.open);  // the form stays open from the size before
      auto area = h.RectOf("page");
      ASSERT_TRUE(area);
      for (int i = 0; i < 40; ++i) {
        h.host().Wheel({area->x + area->w / 2, area->y + area->h / 2}, 0, 120);
        h.Frame(page);
      }
      show(h);
      ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + format("/form-end%s-%d.png",
                                                                      std::string(c.route).replace(0, 1, "-"),
                                                                      int(size.w))));
      const auto save = h.RectOf(c.save);
      ASSERT_TRUE(save);
      EXPECT_GE(save->y, area->y);
      EXPECT_LE(save->Bottom(), area->Bottom() - 8) << "the button is cut at the window's edge";
      EXPECT_LE(area->Bottom(), size.h + 0.5);
    }
  }
}

}  // namespace
}  // namespace vf

namespace vf {
namespace {

struct PageEnds : testing::routePageTest {
  // A board of cards whose full pages are long, opened on it.
  void longBoard() {
    store::HomeView board{.ID = "long", .Name = "Long", .SizeMode = 1};
    for (int i = 0; i < 30; ++i) {
      const std::string id = format("long-%02d", i);
      addScript(id, "export function meta(){return {name:'" + id + "'}}\nexport function render(){return {big:'" +
                        std::to_string(i) + "', lines: Array.from({length: 60}, (_, k) => 'line ' + k)}}\n");
      board.Scripts.push_back(id);
    }
    a->set.HomeViews.push_back(board);
    selectHomeView(*a, "long");
  }
  // The topmost text laid out whole inside area.
  static std::optional<ui::LaidText> topText(const ui::Headless& h, const ui::Rect& area) {
    std::optional<ui::LaidText> top;
    for (const ui::LaidText& t : h.Texts()) {
      if (t.rect.Intersect(area).h < t.rect.h - 0.5f || t.rect.Intersect(area).w < t.rect.w - 0.5f) continue;
      if (!top || t.rect.y < top->rect.y) top = t;
    }
    return top;
  }
};

// Every scrolling page reaches both of its ends by the wheel and by its bar,
// at a desktop and a phone size, again after the window changed height:
// scrolled to its end, the page shows its last element whole; back at its
// start, its first element stands where it stood before any scroll.
TEST_F(PageEnds, BothEndsAreReachedAfterScrollingBackAndResizing) {
  longBoard();
  struct Case {
    const char* name;
    const char* route;
    // what opens the parts that make the page long, each with what it shows
    std::vector<std::pair<const char*, const char*>> open;
    const char* last;
    const char* desktopArea = "page";  // the area that scrolls on the desktop
    std::vector<ui::Size> sizes = {{1440, 900}, {400, 800}};
  };
  const std::vector<Case> cases{
      {"board", "/", {}, "card:long-29"},
      {"full", "/full/long-01", {}, "about"},
      {"commands", "/commands", {{"add", "save"}}, "save"},
      {"feeds", "/feeds", {{"add", "save"}}, "save"},
      {"credentials", "/credentials", {{"cred-new", "cred-f-save"}}, "cred-f-save"},
      // the script editor's form with its advanced section and the templates open
      {"editor", "/edit/long-01", {{"vis-adv:long-01", "vis-adv-tpl"}, {"vis-adv-tpl", "vis-tpl"}}, "vis-adv-tpl",
       "ed-form-pane"},
      // no tab of settings is taller than a window of 900 px
      {"settings", "/settings", {}, "bar", "page", {{1440, 480}, {400, 560}}},
  };
  enum class Way { Wheel, Bar };
  for (const Case& c : cases) {
    for (const ui::Size size : c.sizes) {
      for (const Way way : {Way::Wheel, Way::Bar}) {
        const std::string name = format("%s-%d-%s", c.name, int(size.w), way == Way::Wheel ? "wheel" : "bar");
        SCOPED_TRACE(name);
        a->mainWindow = mainWindowState();
        openRoute(c.route);
        ui::Headless h({.size = size, .clock = &clock});
        show(h);
        for (const auto& [key, shows] : c.open) {
          if (!h.RectOf(shows)) click(h, key);  // it may stay open from the size before
        }
        const std::string areaKey = size.w < 640 ? "page" : c.desktopArea;
        auto area = h.RectOf(areaKey);
        ASSERT_TRUE(area) << areaKey;
        const auto first = topText(h, *area);
        ASSERT_TRUE(first);
        // all the way down or up: by the wheel in the area's padding, where
        // no inner area takes it, or by dragging the bar at its right edge
        const auto go = [&](bool down) {
          if (way == Way::Wheel) {
            for (int i = 0; i < 120; ++i) {
              h.host().Wheel({area->x + 4, area->y + area->h / 2}, 0, down ? 120.f : -120.f);
              h.Frame(page);
            }
          } else {
            const ui::Point grip{area->Right() - 3, area->y + area->h / 2};
            h.Press(grip);
            h.Frame(page);
            h.Move({grip.x, grip.y + (down ? 20000.f : -20000.f)});
            h.Frame(page);
            h.Release({grip.x, grip.y});
            h.Frame(page);
          }
          clock.Advance(std::chrono::seconds(1));
          show(h);
        };
        const auto atEnd = [&](const char* when) {
          const auto last = h.RectOf(c.last);
          ASSERT_TRUE(last) << c.last;
          EXPECT_GE(last->y, area->y - 0.5) << when;
          EXPECT_LE(last->Bottom(), area->Bottom() + 0.5) << c.last << " is not whole " << when;
        };
        const auto atStart = [&](const char* when) {
          bool found = false;
          for (const ui::LaidText& t : h.Texts()) {
            if (t.text == first->text && std::abs(t.rect.x - first->rect.x) < 0.5f) {
              found = true;
              EXPECT_EQ(t.rect.y, first->rect.y) << "\"" << first->text << "\" " << when;
            }
          }
          EXPECT_TRUE(found) << "\"" << first->text << "\" is out of view " << when;
        };
        go(true);
        const auto moved = topText(h, *area);
        ASSERT_TRUE(moved);
        ASSERT_FALSE(moved->text == first->text && moved->rect.y == first->rect.y) << "the page did not scroll";
        atEnd("after scrolling down");
        go(false);
        ASSERT_TRUE(h.Picture().SavePNG(testing::artefact("page-top-" + name)));
        atStart("after scrolling back up");
        // a shorter window, scrolled at its end
        go(true);
        h.Resize({size.w, size.h - 160});
        show(h);
        area = h.RectOf(areaKey);
        ASSERT_TRUE(area);
        go(true);
        atEnd("after a resize");
        go(false);
        atStart("after a resize");
      }
    }
  }
}

}  // namespace
}  // namespace vf
