// Component tray items against a fake tray: what an item shows, when it is
// touched, its menu and the mapping of menu entries to actions.
#include "menubar/bar_tray.h"
#include "menubar/floating_bar.h"

#include <gtest/gtest.h>

#include "app/app_test_fixture.h"
#include "internal/platform/quit.h"
#include "internal/platform/tray_fake.h"
#include "internal/ui/image.h"
#include "menubar/instances.h"
#include "menubar/script_tray.h"

namespace vf {
namespace {

using namespace std::chrono_literals;

// A component whose tray record is the JavaScript expression tray.
std::string barBundle(const std::string& id, const std::string& tray, const std::string& prelude = "") {
  return "<bar id='" + id + "' title='T " + id + "' icon='activity'><script><![CDATA[" + prelude +
         "\nexport default { render() { return {tray: " + tray + ", panel: {type: 'Text', children: 'hi'}}; } }" +
         "]]></script></bar>";
}

class barTrayTest : public testing::appTest {
 protected:
  void SetUp() override {
    appTest::SetUp();
    useLoop();
    auto t = std::make_unique<platform::fakeTray>();
    tray = t.get();
    // The built-in component stays out of the tray: its instance would ping.
    a->set.BarPlacements[std::string(vfPingID)] = {};
    attachTray(*a, std::move(t), nullptr);
    a->menubar.surfaces.closeFlyout = [this](const std::string& id) { closedFlyouts.push_back(id); };
  }
  void TearDown() override {
    closeBarInstances(*a);
    appTest::TearDown();
  }
  void addBar(const std::string& id, const std::string& bundle) {
    store::Script s{.ID = id, .Name = id, .Source = bundle, .Origin = "user", .Kind = "bar"};
    Must(a->store->SaveScript(s));
  }
  // Syncs, lets every instance settle and its updates arrive.
  void sync() {
    syncBarMenuBar(*a);
    settleBars();
  }
  void settleBars() {
    for (int i = 0; i < 3; i++) {
      for (auto& [id, inst] : a->menubar.barInsts) inst->WaitIdle(5s);
      ASSERT_TRUE(settle());
    }
  }

  platform::fakeTray* tray = nullptr;
  std::vector<std::string> closedFlyouts;
};

// Where no tray item offers Quit, the floating bar's menu ends with it.
TEST_F(barTrayTest, TheFloatingBarQuitsWhereNoTrayItemDoes) {
  const auto barQuits = [&] {
    const std::vector<platform::MenuEntry> menu = floatingBarMenu(*a);
    return !menu.empty() && menu.back().text == "退出" && menu.back().onClick;
  };
  tray->available = false;
  addBar("b", barBundle("b", "{title: 'B'}"));
  sync();
  EXPECT_FALSE(trayOffersQuit(*a));
  EXPECT_TRUE(barQuits()) << "no tray";
  tray->available = true;
  Must(a->store->ForgetScript("b"));
  sync();
  EXPECT_TRUE(barQuits()) << "a tray without items";
  addBar("b", barBundle("b", "{title: 'B'}"));
  sync();
  ASSERT_TRUE(tray->item("bar-b"));
  EXPECT_TRUE(trayOffersQuit(*a));
  EXPECT_FALSE(barQuits()) << "the tray item's menu quits";
  // The tray's host goes away (the panel restarts) with the item still kept:
  // its menu is gone with it.
  tray->available = false;
  EXPECT_FALSE(trayOffersQuit(*a));
  EXPECT_TRUE(barQuits()) << "the tray went after its item came";
}

TEST_F(barTrayTest, ShowsTheTrayRecordAndTouchesOnlyWhatChanged) {
  addBar("b", barBundle("b", "{title: globalThis.t || '一二三四五六七八九十ab', tooltip: globalThis.tip || ''}",
                        "globalThis.t = ''; globalThis.tip = '';"));
  sync();
  platform::fakeTray::shown* it = tray->item("bar-b");
  ASSERT_NE(it, nullptr) << "an unconfigured component is in the tray";
  EXPECT_EQ(it->opts.title, "一二三四五六七八九十ab") << "12 runes stay whole";
  EXPECT_EQ(it->opts.tooltip, "T b") << "the bundle's title without a tray tooltip";
  EXPECT_TRUE(it->menu.empty()) << "panel mode";

  const size_t calls = tray->calls.size();
  sync();
  sync();
  EXPECT_EQ(tray->calls.size(), calls) << "an unchanged sync makes no backend call";

  a->set.Offline = !a->set.Offline;
  sync();
  EXPECT_EQ(std::vector<std::string>(tray->calls.begin() + long(calls), tray->calls.end()),
            (std::vector<std::string>{"icon bar-b", "title bar-b", "tooltip bar-b"}));

  // Placing it out of the menu bar removes the item and closes its flyout.
  a->set.BarPlacements["b"] = {.Enabled = true, .MenuBar = false};
  sync();
  EXPECT_TRUE(tray->liveIDs().empty());
  EXPECT_EQ(closedFlyouts, std::vector<std::string>{"b"});
}

TEST_F(barTrayTest, ThirteenRuneTitleIsCut) {
  addBar("b", barBundle("b", "{title: '一二三四五六七八九十abc'}"));
  sync();
  ASSERT_NE(tray->item("bar-b"), nullptr);
  EXPECT_EQ(tray->item("bar-b")->opts.title, "一二三四五六七八九十a…");
}

TEST_F(barTrayTest, ModeSwitchRecreatesTheItemAndClosesItsFlyout) {
  addBar("b", barBundle("b", "{title: 'x'}"));
  a->set.BarPlacements["b"] = {.Enabled = true, .MenuBar = true, .MenuBarMode = "open"};
  sync();
  EXPECT_TRUE(tray->item("bar-b")->menu.empty()) << "an unknown mode is panel";

  a->set.BarPlacements["b"].MenuBarMode = "menu";
  sync();
  EXPECT_EQ(closedFlyouts, std::vector<std::string>{"b"});
  const auto& c = tray->calls;
  EXPECT_NE(std::find(c.begin(), c.end(), "destroy bar-b"), c.end());
  EXPECT_FALSE(tray->item("bar-b")->menu.empty()) << "menu mode carries the menu";
}

// Entry A gains a callback once B was clicked, which renumbers the action
// ids; B must still fire B, from a fresh menu and from one built before.
TEST_F(barTrayTest, AnEntryGainingACallbackKeepsTheOthersOwn) {
  addBar("b", barBundle("b", R"({title: 'A' + a + ' B' + b, menu: [
      {label: 'A', onClick: armed ? () => { a++; } : undefined},
      {label: 'B', onClick: () => { b++; armed = true; }}]})",
                        "let a = 0, b = 0, armed = false;"));
  a->set.BarPlacements["b"] = {.Enabled = true, .MenuBar = true, .MenuBarMode = "menu"};
  sync();
  platform::fakeTray::shown* it = tray->item("bar-b");
  ASSERT_NE(it, nullptr);
  EXPECT_TRUE(it->menu[2].disabled) << "A has no callback yet";
  const platform::TrayMenu before = it->menu;

  ASSERT_TRUE(tray->choose("bar-b", {"B"}));
  settleBars();
  EXPECT_EQ(it->opts.title, "A0 B1");
  EXPECT_FALSE(it->menu[2].disabled) << "gaining a callback changes what the menu shows";

  ASSERT_TRUE(tray->choose("bar-b", {"B"}));
  settleBars();
  EXPECT_EQ(it->opts.title, "A0 B2");
  before[3].onClick();  // B in the menu built before A had a callback
  settleBars();
  EXPECT_EQ(it->opts.title, "A0 B3");
  ASSERT_TRUE(tray->choose("bar-b", {"A"}));
  settleBars();
  EXPECT_EQ(it->opts.title, "A1 B3");
}

TEST_F(barTrayTest, MenuOfAComponentWithoutInstance) {
  addBar("b", "<bar id='b' title='Bee'><script>throw new Error('no')</script></bar>");
  const platform::TrayMenu m = barTrayMenu(*a, "b");
  std::vector<std::string> labels;
  for (const auto& e : m) labels.push_back(e.type == platform::TrayMenuItem::Type::Separator ? "-" : e.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Bee", "-", "刷新", "打开组件详情", "显示主窗口", "-", "退出"}));
  EXPECT_TRUE(barTrayMenu(*a, "gone").empty());

  bool quit = false;
  auto saved = platform::quitApp;
  platform::quitApp = [&] { quit = true; };
  m.back().onClick();
  platform::quitApp = saved;
  EXPECT_TRUE(quit);
}

TEST(barTrayIcon, TemplateBlackElseAccentBlue) {
  testing::ensureQt();
  auto colours = [](bool templ) {
    const std::string png = barTrayIconPNG("lucide:activity", templ);
    const ui::Image img = Must(ui::DecodeImage(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size())));
    EXPECT_EQ(img.Width(), 32);
    std::set<std::array<int, 3>> opaque;
    for (int y = 0; y < 32; y++) {
      for (int x = 0; x < 32; x++) {
        const ui::Color c = img.Pixel(x, y);
        if (c.a == 255) opaque.insert({c.r, c.g, c.b});
      }
    }
    return opaque;
  };
  EXPECT_EQ(colours(true), (std::set<std::array<int, 3>>{{0, 0, 0}}));
  EXPECT_EQ(colours(false), (std::set<std::array<int, 3>>{{79, 124, 255}}));
  EXPECT_EQ(barTrayIconPNG("lucide:activity", true), barTrayIconPNG("lucide:activity", true));
}

}  // namespace
}  // namespace vf
