// Docked panels beside and under the page, and the Alt+W overlay.
#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "menubar/bar_docks.h"
#include "menubar/instances.h"
#include "shell/routes.h"

namespace vf {
namespace {

using namespace testing;

// Draws the whole app view headlessly over a store holding small bar components, then checks docks
// and overlay both in the drawn picture and in the state left behind. Tests add their items
// through the fixture first, draw, then send a click or key and settle the view before reading
// results. Placements live in a->set.BarPlacements and the open overlay in
// mainWindow.barOverlayID, so a check can tell a changed setting from a merely changed picture. A
// panel's text holds its title and its id followed by 42%, which lets a test find one item's
// content.
std::string panelBundle(const std::string& id, const std::string& title) {
  return "<bar id=\"" + id + "\" title=\"" + title + "\" icon=\"cpu\"><script apis=\"render\"><![CDATA[" +
         "export default { render() { return { tray: { title: '" + title + "' }, panel: { type: 'Column', " +
         "props: { padding: 14, gap: 8 }, children: [{ type: 'Text', props: { size: 15, weight: 600 }, children: '" +
         title + "' }, { type: 'Text', props: { color: 'muted' }, children: '" + id + " · 42%' }] } }; } };" +
         "]]></script></bar>";
}

class Docks : public drawnAppTest {
 protected:
  void SetUp() override {
    drawnAppTest::SetUp();
    // With vf-ping disabled it can neither fill a dock nor be the first shortcut item, so the
    // expected lists hold only what a test adds.
    a->set.BarPlacements["vf-ping"] = {.Enabled = false};
    a->saveSettings();
  }
  // The same id goes into the bundle text, the stored record and the placement map; they must
  // agree for the placement to apply to the stored item.
  void addBar(const std::string& id, const std::string& title, store::BarPlacement p) {
    Must(a->store->SaveScript({.ID = id, .Name = id, .Source = panelBundle(id, title), .Origin = "user", .Kind = "bar"}));
    a->set.BarPlacements[id] = p;
    a->saveSettings();
  }
  ui::View v = [this](ui::Frame& f) { view(f, *a); };
  // Only for ids that have a placement: at() throws for others instead of adding a default entry
  // that would hide a mistake.
  const store::BarPlacement& placed(const std::string& id) { return a->set.BarPlacements.at(id); }
};

TEST_F(Docks, EachDockShowsItsItemsAndClosesOnlyItself) {
  addBar("everywhere", "Everywhere",
         {.Enabled = true, .LeftSidebar = true, .RightSidebar = true, .BottomBar = true});
  addBar("off", "Off", {.Enabled = false, .LeftSidebar = true});
  addBar("left", "Left only", {.Enabled = true, .LeftSidebar = true});
  // Takes a pointer to member so one lambda can ask about different docks, and keeps the returned
  // order so the checks cover that too.
  auto ids = [&](bool store::BarPlacement::*dock) {
    std::vector<std::string> out;
    for (const store::Script& s : dockedBarComponents(*a, [dock](const store::BarPlacement& p) { return p.*dock; }))
      out.push_back(s.ID);
    return out;
  };
  // "off" has LeftSidebar set and the predicate reads only that flag, so its absence shows that
  // dockedBarComponents checks Enabled itself.
  EXPECT_EQ(ids(&store::BarPlacement::LeftSidebar), (std::vector<std::string>{"everywhere", "left"}));
  EXPECT_EQ(ids(&store::BarPlacement::BottomBar), (std::vector<std::string>{"everywhere"}));

  ui::Headless h({.size = {1280, 800}});
  showPage(h, v);
  ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/bar-docks.png"));
  for (const pageLook& look : pageLooks()) {
    if (look.w < 640) continue;  // the phone layout has no docks
    setSkin(look.skin);
    setThemeMode(look.mode);
    switchLang(look.lang);
    syncBarLanguage(*a);  // the components draw in it too
    ui::Headless lh({.size = {look.w, 800}});
    showPage(lh, v);
    ASSERT_TRUE(lh.Picture().SavePNG(artefactDir() + "/bar-docks-" + look.name + ".png"));
  }
  // The loop changed skin, mode and language outside its own Headless objects; they are put back
  // here. The checks below use h, which was drawn before the loop.
  setSkin("");
  setThemeMode("light");
  setLang("zh");
  auto left = h.RectOf("dock-left"), right = h.RectOf("dock-right"), bottom = h.RectOf("dock-bottom");
  ASSERT_TRUE(left && right && bottom);
  EXPECT_EQ(left->w, 324);
  EXPECT_EQ(bottom->h, 250);
  EXPECT_TRUE(h.FindText("Left only"));
  EXPECT_TRUE(h.FindText("everywhere · 42%"));
  EXPECT_FALSE(h.FindText("Off"));

  // the close button ends the bottom panel's 300 wide header; it clears only that dock
  h.Click({bottom->x + 1 + 16 + 300 - 13, bottom->y + 1 + 12 + 13});
  h.Settle(v);
  EXPECT_FALSE(placed("everywhere").BottomBar);
  EXPECT_TRUE(placed("everywhere").LeftSidebar);
  EXPECT_TRUE(placed("everywhere").RightSidebar);
  EXPECT_TRUE(placed("everywhere").Enabled);
  // "everywhere" was the only item in the bottom dock, so clearing its flag must remove the dock
  // itself and not leave an empty strip.
  EXPECT_FALSE(h.RectOf("dock-bottom"));
}

TEST_F(Docks, AltWOpensTheFirstShortcutItem) {
  addBar("second", "Second", {.Enabled = true, .Shortcut = true});
  addBar("first", "First", {.Enabled = true, .Shortcut = true});
  // components in store order: "second" was stored first
  ui::Headless h({.size = {1280, 800}});
  showPage(h, v);
  h.KeyPress(ui::KeyOf('W'), ui::ModAlt);
  showPage(h, v);
  EXPECT_EQ(a->mainWindow.barOverlayID, "second");
  ASSERT_TRUE(h.Picture().SavePNG(artefactDir() + "/bar-overlay.png"));
  auto box = h.RectOf("overlay-box");
  ASSERT_TRUE(box);
  // Four pixels above the lower edge of the box, at mid width: still inside it, but away from the
  // header's buttons.
  h.Click({box->x + box->w / 2, box->Bottom() - 4});  // inside the panel: stays open
  h.Settle(v);
  EXPECT_EQ(a->mainWindow.barOverlayID, "second");
  h.Click({20, 780});  // on the dimmed area
  h.Settle(v);
  EXPECT_EQ(a->mainWindow.barOverlayID, "");

  h.KeyPress(ui::KeyOf('W'), ui::ModAlt);
  h.Settle(v);
  EXPECT_EQ(a->mainWindow.barOverlayID, "second");
  h.KeyPress(ui::KeyOf('W'), ui::ModAlt);  // open: closes whatever it shows
  h.Settle(v);
  EXPECT_EQ(a->mainWindow.barOverlayID, "");

  // a deleted item closes the overlay on the next frame
  a->mainWindow.barOverlayID = "first";
  // The id is set directly, without the key: the overlay follows barOverlayID alone.
  h.Settle(v);
  EXPECT_TRUE(h.RectOf("bar-shortcut-overlay"));
  Must(a->store->ForgetScript("first"));
  h.Settle(v);
  EXPECT_EQ(a->mainWindow.barOverlayID, "");
  EXPECT_FALSE(h.RectOf("bar-shortcut-overlay"));
}

// The details button does two things, and both are checked: the overlay's id is cleared and the
// router moves to the item's page.
TEST_F(Docks, OverlayDetailsButtonClosesItFirst) {
  addBar("one", "One", {.Enabled = true, .Shortcut = true});
  a->mainWindow.barOverlayID = "one";
  ui::Headless h({.size = {1280, 800}});
  showPage(h, v);
  auto open = h.FindText("打开组件详情");
  ASSERT_TRUE(open);
  // Clicks just inside the label's left edge at mid height, so the test needs no knowledge of the
  // button's size.
  h.Click({open->rect.x + 4, open->rect.y + open->rect.h / 2});
  h.Settle(v);
  EXPECT_EQ(a->mainWindow.barOverlayID, "");
  EXPECT_EQ(a->mainWindow.router.Current(), "/bar/one");
}

}  // namespace
}  // namespace vf
