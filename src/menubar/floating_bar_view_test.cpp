// The floating bar's content, its items and its saved place; the docks and
// the shortcut overlay of the main window. Drawn headless.
#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "menubar/bar_docks.h"
#include "menubar/floating_bar.h"
#include "menubar/instances.h"
#include "shell/routes.h"

namespace vf {
namespace {

using namespace testing;

// A component whose tray shows title and whose panel shows one line of text.
std::string viewBundle(const std::string& id, const std::string& title, const std::string& trayTitle,
                   const std::string& extra = "") {
  return "<bar id=\"" + id + "\" title=\"" + title + "\" icon=\"activity\"><script apis=\"render\"><![CDATA[" +
         "export default { render() { " + extra + " return { tray: { title: " + json::Dump(Json(trayTitle)) +
         ", tooltip: 'tip of " + id + "' }, panel: { type: 'Column', props: { padding: 14, gap: 6 }, children: [" +
         "{ type: 'Text', props: { size: 15, weight: 600 }, children: " + json::Dump(Json(title)) + " }," +
         "{ type: 'Text', children: 'panel of " + id + "' }] } }; } };]]></script></bar>";
}

class FloatingBarView : public drawnAppTest {
 protected:
  void SetUp() override {
    drawnAppTest::SetUp();
    // The built-in monitor stays out: it would ping.
    a->set.BarPlacements["vf-ping"] = {.Enabled = false};
    a->saveSettings();
  }
  store::Script addBar(const std::string& id, const std::string& source) {
    store::Script s{.ID = id, .Name = id, .Source = source, .Origin = "user", .Kind = "bar"};
    Must(a->store->SaveScript(s));
    return s;
  }
  void place(const std::string& id, store::BarPlacement p) {
    a->set.BarPlacements[id] = p;
    a->saveSettings();
  }
  ui::View barView() {
    return [this](ui::Frame& f) {
      ui::Column root(f, {.grow = 1, .fillWidth = true, .fillHeight = true});
      floatingBarView(f, *a);
    };
  }
};

TEST_F(FloatingBarView, EmptyBarOpensTheMenuPage) {
  EXPECT_TRUE(floatingBarItems(*a).empty());
  ui::Headless h({.size = {176, float(floatingBarHeight)}});
  showPage(h, barView());
  ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/floating-bar-empty.png"));
  EXPECT_TRUE(h.RectOf("fb-empty"));
  EXPECT_TRUE(h.RectOf("fb-home"));
  EXPECT_TRUE(h.FindText("点击配置菜单组件"));
  clickKey(h, barView(), "fb-empty");
  EXPECT_EQ(a->mainWindow.router.Current(), "/bar");
}

TEST_F(FloatingBarView, ThreeChipsInOrder) {
  addBar("cpu", viewBundle("cpu", "CPU", "CPU 12%"));
  addBar("long", viewBundle("long", "Long", "一二三四五六七八九十一二三"));
  addBar("broken", "<bar id=\"broken\"></bar>");
  addScript("plain", "export function meta() { return {name: 'plain'}; }\nexport function render() { return {}; }");
  const std::vector<floatingBarItem> items = floatingBarItems(*a);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Title, "CPU 12%");
  EXPECT_EQ(items[0].Tooltip, "tip of cpu");
  EXPECT_EQ(items[0].Icon, "activity");
  EXPECT_FALSE(items[0].Degraded);
  EXPECT_EQ(items[1].Title, "一二三四五六七八九十一…");
  EXPECT_EQ(items[2].Title, "broken");  // no spec: the script's name
  EXPECT_TRUE(items[2].Degraded);

  const int width = floatingBarDesiredWidth(items, 860);
  ui::Headless h({.size = {float(width), float(floatingBarHeight)}});
  showPage(h, barView());
  ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/floating-bar-3.png"));
  auto cpu = h.RectOf("fb-item:cpu"), lng = h.RectOf("fb-item:long"), broken = h.RectOf("fb-item:broken");
  ASSERT_TRUE(cpu && lng && broken);
  EXPECT_LT(cpu->x, lng->x);
  EXPECT_LT(lng->x, broken->x);
  EXPECT_FALSE(h.RectOf("fb-empty"));
  auto home = h.RectOf("fb-home");
  ASSERT_TRUE(home);
  EXPECT_NEAR(home->Right(), width - 8, 1);  // pushed to the right end
  // the status dots: accent for a healthy chip, warn for the broken one
  const ui::Image pic = h.Picture();
  auto dot = [&](const ui::Rect& r) { return pic.Pixel(int(r.x + 8 + 3), int(r.y + r.h / 2)); };
  const palette p = [&] {
    palette out;
    ui::Headless probe({.size = {10, 10}});
    probe.Frame([&](ui::Frame& f) {
      applySkin(f);
      out = pal(f);
    });
    return out;
  }();
  EXPECT_EQ(dot(*cpu), p.accent);
  EXPECT_EQ(dot(*broken), p.warn);

  // the same bar in the other looks, for the eye
  for (const pageLook& look : pageLooks()) {
    if (look.w < 640) continue;  // the bar is a window of its own: no phone layout
    setSkin(look.skin);
    setThemeMode(look.mode);
    setLang(look.lang);
    ui::Headless lh({.size = {float(width), float(floatingBarHeight)}});
    showPage(lh, barView());
    ASSERT_TRUE(lh.Picture().SavePNG(artefactDir() + "/floating-bar-3-" + look.name + ".png"));
  }
  setLang("zh");
}

// A chip's tooltip shows on hover, but not while the chip's flyout is open:
// it would stand over the bar for as long as the flyout does.
TEST_F(FloatingBarView, AnOpenFlyoutTakesItsChipsTooltip) {
  addBar("cpu", viewBundle("cpu", "CPU", "CPU 12%"));
  const int width = floatingBarDesiredWidth(floatingBarItems(*a), 860);
  for (const bool open : {false, true}) {
    SCOPED_TRACE(open ? "open" : "closed");
    a->menubar.floating.floatingBarFlyoutID = open ? "cpu" : "";
    ui::Headless h({.size = {float(width), float(floatingBarHeight)}, .clock = &clock});
    showPage(h, barView());
    const auto chip = h.RectOf("fb-item:cpu");
    ASSERT_TRUE(chip);
    h.Move(centre(*chip));
    h.Frame(barView());
    clock.Advance(std::chrono::seconds(1));
    h.Settle(barView());
    EXPECT_EQ(bool(h.FindText("tip of cpu")), !open);
  }
  a->menubar.floating.floatingBarFlyoutID.clear();
}

// Each chip keeps to the share of the bar's width its title was given: a
// long title is cut inside its chip even when the window has room to spare.
TEST_F(FloatingBarView, EachChipKeepsToItsWidthBudget) {
  addBar("long", viewBundle("long", "Long", "一二三四五六七八九十一二三"));
  addBar("wide", viewBundle("wide", "Wide", "WWWWWWWWWWWWWWWWWWWW"));
  const std::vector<floatingBarItem> items = floatingBarItems(*a);
  ASSERT_EQ(items.size(), 2u);
  for (const int width : {floatingBarDesiredWidth(items, 860), 860}) {
    ui::Headless h({.size = {float(width), float(floatingBarHeight)}});
    showPage(h, barView());
    for (const floatingBarItem& it : items) {
      auto r = h.RectOf("fb-item:" + it.Script.ID);
      ASSERT_TRUE(r) << it.Script.ID;
      // a bar of this one chip is its budget plus the bar's own 68 px
      const int budget = floatingBarDesiredWidth({it}, 5000) - 68;
      ASSERT_GT(budget, 176 - 68) << it.Title;
      EXPECT_LE(r->w, budget + 0.5f) << it.Title << " in a bar " << width << " wide";
    }
  }
}

TEST_F(FloatingBarView, PlacementsChooseTheItems) {
  addBar("a1", viewBundle("a1", "A", "A"));
  addBar("a2", viewBundle("a2", "B", "B"));
  addBar("a3", viewBundle("a3", "C", "C"));
  place("a1", {.Enabled = true, .MenuBar = false});
  place("a2", {.Enabled = false, .MenuBar = true});
  place("a3", {.Enabled = true, .MenuBar = true, .MenuBarMode = ""});
  // widget scripts of the menu-bar list come after the components, when they declare menu-bar use
  addScript("seven", "export function meta() { return {name: 'seven', menubar: true, icon: 'sun'}; }\n"
                     "export function render() { return {big: '7', menubar: {title: 'Seven'}}; }");
  addScript("quiet", "export function meta() { return {name: 'quiet'}; }\n"
                     "export function render() { return {big: '1'}; }");
  addScript("failing", "export function meta() { return {name: 'failing', menubar: true}; }\n"
                       "export function render() { throw new Error('no'); }");
  a->set.MenuBar = {"failing", "quiet", "seven"};
  a->saveSettings();
  const std::vector<floatingBarItem> items = floatingBarItems(*a);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Script.ID, "a3");
  EXPECT_TRUE(items[0].IsBar);
  EXPECT_EQ(items[1].Title, "Seven");  // stored order, not the list's
  EXPECT_EQ(items[1].Icon, "sun");
  EXPECT_FALSE(items[1].IsBar);
  EXPECT_FALSE(items[1].Degraded);
  EXPECT_EQ(items[2].Script.ID, "failing");
  EXPECT_EQ(items[2].Title, "--");
  EXPECT_TRUE(items[2].Degraded);
}

TEST_F(FloatingBarView, APlaceIsSavedOnceAndRunsNoCard) {
  const store::Script s = addScript("card", "export function render() { return {big: '1'}; }");
  ensureCard(s);
  ASSERT_TRUE(a->runs.contains(keyOf(s)));
  const auto dataFile = dir_ / "data.json";
  auto stamp = [&] { return std::filesystem::last_write_time(dataFile); };

  floatingBarMoved(*a, 120, 40);
  EXPECT_TRUE(a->runs.contains(keyOf(s)));  // the card keeps its run
  store::Settings got = a->store->Settings();
  EXPECT_EQ(got.FloatingBarX, 120);
  EXPECT_EQ(got.FloatingBarY, 40);
  EXPECT_TRUE(got.FloatingBarHasXY);
  const auto written = stamp();
  std::filesystem::last_write_time(dataFile, written - std::chrono::seconds(10));
  floatingBarMoved(*a, 120, 40);  // the same place: nothing written
  EXPECT_EQ(stamp(), written - std::chrono::seconds(10));

  resetFloatingBarPosition(*a);
  got = a->store->Settings();
  EXPECT_FALSE(got.FloatingBarHasXY);
  EXPECT_EQ(got.FloatingBarX, 0);
  floatingBarMoved(*a, 0, 0);  // first drag after a reset saves even in place
  EXPECT_TRUE(a->store->Settings().FloatingBarHasXY);
}

TEST_F(FloatingBarView, HidingIsStored) {
  setFloatingBarEnabled(*a, false);
  EXPECT_EQ(a->store->Settings().FloatingBar, std::optional<bool>(false));
  setFloatingBarEnabled(*a, true);
  EXPECT_EQ(a->store->Settings().FloatingBar, std::optional<bool>(true));
}

}  // namespace
}  // namespace vf
