// The menubar component form on the detail page: the placement switch, the
// tabs across layouts, export, a bundle that does not parse, saving, and
// pictures of the form in its looks.
#include "editor/bar_form.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "editor/drafts.h"
#include "internal/bar/templates.h"
#include "internal/ui/headless.h"
#include "internal/ui/menus.h"
#include "look/tr.h"
#include "menubar/instances.h"

namespace vf {
namespace {

// Works on an imported bundle rather than a hand-made draft, so the tests start from a stored
// component whose detail page is open. open() returns the component's id, or an empty string for
// an unknown template.
struct BarForm : testing::routePageTest {
  // Imports a reference component and opens it on its detail page.
  std::string open(const std::string& templateID = "quota-ring") {
    const std::optional<bar::Template> t = bar::TemplateByID(templateID);
    if (!t) return "";
    // The placement test imports the same template once per row, so a component that is already
    // stored has to be replaced, not refused.
    auto s = importBarSource(*a, t->Source, barClash::replace);
    EXPECT_TRUE(s) << (s ? "" : s.error().Message());
    openRoute("/edit/" + s->ID);
    return s->ID;
  }
  // A toast of an earlier test would stand over the pictures.
  void clearToast() {
    ui::Headless h({.size = {10, 10}});
    h.Frame([](ui::Frame& f) { ui::ShowToast(f, ""); });
  }
};

// Takes pictures of the first tab in the looks and then of the source tab, which is recognised by
// its "bar-xml" area.
TEST_F(BarForm, Pictures) {
  clearToast();
  open();
  a->editor.barDetailTab = 0;
  drawLooks("editor-bar-form", 800, nullptr);
  a->editor.barDetailTab = 1;
  ui::Headless h({.size = {1280, 800}});
  show(h);
  ASSERT_TRUE(h.RectOf("bar-xml"));
  ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/editor-bar-form-source.png"));
}

// The switch writes to the settings and the store at once and leaves the draft alone, so switching
// a component off must not raise the unsaved chip. With nothing stored, the press writes out the
// whole default placement with Enabled false. With a stored one, the other fields stay, but an
// empty MenuBarMode becomes "panel".
TEST_F(BarForm, ThePlacementSwitchStoresAtOnceAndLeavesTheDraftClean) {
  struct row {
    const char* name;
    std::optional<store::BarPlacement> stored;
    store::BarPlacement want;
  };
  const std::vector<row> rows = {
      {"default placement", std::nullopt,
       {.Enabled = false, .MenuBar = true, .MenuBarMode = "panel", .ShortcutKey = "Alt+W"}},
      {"stored placement keeps its fields",
       store::BarPlacement{.Enabled = true, .MenuBarMode = "", .Display = "external", .LeftSidebar = true,
                           .Shortcut = true, .ShortcutKey = "Ctrl+K"},
       {.Enabled = false, .MenuBarMode = "panel", .Display = "external", .LeftSidebar = true, .Shortcut = true,
        .ShortcutKey = "Ctrl+K"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string id = open();
    // The rows share one app, so the first row removes the entry instead of relying on none being
    // there.
    if (r.stored) a->set.BarPlacements[id] = *r.stored;
    else a->set.BarPlacements.erase(id);
    ui::Headless h({.size = {1280, 800}});
    show(h);
    ASSERT_TRUE(h.RectOf("bar-enabled"));
    EXPECT_TRUE(h.RectOf("bar-placement"));  // the inspector shows an enabled placement
    const store::Script before = a->draft;
    click(h, "bar-enabled");
    ASSERT_TRUE(a->set.BarPlacements.contains(id));
    EXPECT_EQ(a->set.BarPlacements[id], r.want);
    EXPECT_EQ(a->store->Settings().BarPlacements[id], r.want);  // saved
    EXPECT_EQ(a->draft, before);
    EXPECT_FALSE(draftDirty(*a));
    EXPECT_FALSE(h.FindText("未保存"));
    // Back to the list, so that the next row's open() enters the detail route anew.
    a->mainWindow.router.Push("/edit");
    show(h);
  }
}

TEST_F(BarForm, ThePreviewTabExistsOnlyInTheCompactLayout) {
  const std::string id = open();
  ui::Headless phone({.size = {390, 800}});
  show(phone);
  ASSERT_TRUE(phone.FindText("预览"));
  const ui::Rect tab = phone.FindText("预览")->rect;
  // The tab is found by its label, so the click goes to the middle of the text's rectangle.
  phone.Click({tab.x + tab.w / 2, tab.y + tab.h / 2});
  show(phone);
  EXPECT_EQ(a->editor.barDetailTab, 2);
  EXPECT_TRUE(phone.RectOf("bar-preview"));
  EXPECT_FALSE(phone.RectOf("bar-enabled"));

  // Wide again: two tabs, the stored third one is out of range.
  ui::Headless wide({.size = {1280, 800}});
  // Both windows draw the same app, so the wide one starts with tab index 2 from the phone and has
  // to fall back to 0.
  show(wide);
  EXPECT_EQ(a->editor.barDetailTab, 0);
  EXPECT_TRUE(wide.RectOf("bar-enabled"));
  EXPECT_TRUE(wide.RectOf("bar-preview"));  // the stage stands in the preview pane
}

TEST_F(BarForm, ExportOffersTheBundleTextItself) {
  const std::string id = open();
  // Makes the draft differ from the stored text, so the test can tell which of the two is
  // exported.
  a->draft.Source += "\n<!-- unsaved -->";
  ui::Headless h({.size = {1280, 800}});
  show(h);
  click(h, "ed-more-btn");
  click(h, "ed-export");
  EXPECT_EQ(a->tables.panel, "export");
  EXPECT_EQ(a->tables.transferText, a->draft.Source);
  EXPECT_TRUE(a->tables.transferErr.empty());
}

TEST_F(BarForm, ABrokenBundleShowsItsErrorHidesTheInspectorAndIsNotSaved) {
  const std::string id = open();
  const std::string stored = a->store->Script(id)->Source;
  ui::Headless h({.size = {1280, 800}});
  show(h);
  ASSERT_TRUE(liveBarInstance(*a, id));
  EXPECT_FALSE(h.RectOf("bar-form-error"));

  // The root element is left open, so the bundle does not parse: the next frames show the error
  // and drop the live instance.
  a->draft.Source = "<bar id='half'>";
  show(h);
  EXPECT_TRUE(h.RectOf("bar-form-error"));
  EXPECT_FALSE(h.RectOf("bar-placement"));
  EXPECT_FALSE(liveBarInstance(*a, id));
  EXPECT_TRUE(h.FindText("未保存"));
  click(h, "ed-save");
  EXPECT_TRUE(a->status.starts_with("保存失败："));
  // A longer status than the bare prefix means that the reason for the failure follows it.
  EXPECT_GT(a->status.size(), std::string("保存失败：").size());
  EXPECT_EQ(a->store->Script(id)->Source, stored);
  ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/editor-bar-form-error.png"));

  // An edit that parses runs before it is saved; saving restarts it from
  // the stored text.
  a->draft.Source = stored + "\n<!-- edited -->";
  show(h);
  EXPECT_FALSE(h.RectOf("bar-form-error"));
  EXPECT_TRUE(h.RectOf("bar-placement"));
  // The signature equals the draft's text although the store still holds the old one, which shows
  // that the unsaved edit is what runs.
  EXPECT_EQ(a->menubar.barSourceSig[id], a->draft.Source);
  saveDraft(*a);
  EXPECT_EQ(a->status, "已保存");
  EXPECT_EQ(a->store->Script(id)->Source, a->draft.Source);
  // Saving drops the instance, and no frame has been drawn since; the show below starts it again.
  EXPECT_FALSE(liveBarInstance(*a, id));
  show(h);
  EXPECT_TRUE(liveBarInstance(*a, id));
  EXPECT_FALSE(h.FindText("未保存"));
}

TEST_F(BarForm, DeletingGoesThroughTheHosting) {
  const std::string id = open();
  // A stored placement lets the end of the test check that deleting the component removes its
  // settings as well.
  a->set.BarPlacements[id] = {.Enabled = true, .MenuBar = true, .MenuBarMode = "panel"};
  ui::Headless h({.size = {1280, 800}, .clock = &clock});
  show(h);
  click(h, "ed-del:" + id);
  EXPECT_TRUE(a->store->Script(id));
  pause();
  // The first press left the script in the store; this second one, after the pause, deletes it.
  click(h, "ed-del:" + id);
  EXPECT_FALSE(a->store->Script(id));
  EXPECT_FALSE(liveBarInstance(*a, id));
  EXPECT_FALSE(a->set.BarPlacements.contains(id));
  EXPECT_EQ(a->mainWindow.router.Current(), "/edit");
}

}  // namespace
}  // namespace vf
