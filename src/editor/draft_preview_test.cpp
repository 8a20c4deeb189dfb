// The preview's menu panel sizes: offered only while the draft declares a
// menu, the tray strip with the menu entries, both styles stacked, and the
// fall-back to the medium card; the card follows the draft's display options.
#include "editor/draft_preview.h"

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "editor/source_patch.h"
#include "internal/ui/headless.h"
#include "internal/ui/menus.h"
#include "look/skin.h"

namespace vf {
namespace {

struct DraftPreview : testing::routePageTest {
  // A toast of an earlier test would stand over the pictures.
  void clearToast() {
    ui::Headless h({.size = {10, 10}});
    h.Frame([](ui::Frame& f) { ui::ShowToast(f, ""); });
  }
};

const std::string menuMeta = "export function meta() { return {name: 'CPU', menubar: true, icon: 'cpu'}; }\n";
const std::string plainMeta = "export function meta() { return {name: 'CPU', icon: 'cpu'}; }\n";
const std::string menuRender =
    "export function render() { return {title: 'CPU', big: '42%', sub: '8 cores', "
    "menubar: {title: '42%', refreshSec: 30}, chart: {type: 'line', series: [{name: 'load', points: [3, 5, 4, 6]}]}, "
    "menu: [{label: 'Open monitor', action: 'open'}, {separator: true}, {label: 'Copy load', copy: '42%'}]}; }\n";

TEST_F(DraftPreview, MenuPanelSizesFollowTheMenubarDeclaration) {
  addScript("m1", menuMeta + menuRender);
  a->editor.editMode = 1;
  openRoute("/edit/m1");
  ui::Headless h({.size = {1280, 800}});
  show(h);
  EXPECT_TRUE(h.FindText("菜单面板"));
  EXPECT_TRUE(h.FindText("双览"));

  a->visual.previewSize = 2;
  show(h);
  EXPECT_TRUE(h.RectOf("tray-preview"));
  EXPECT_TRUE(h.FindText("30s"));  // the cadence the result asks for
  EXPECT_TRUE(h.RectOf("menu-preview"));
  EXPECT_TRUE(h.FindText("Open monitor"));
  EXPECT_FALSE(h.FindText("首页卡片样式"));

  a->visual.previewSize = 3;
  show(h);
  const auto card = h.FindText("首页卡片样式"), tray = h.FindText("菜单栏样式");
  const auto rule = h.RectOf("preview-rule"), strip = h.RectOf("tray-preview");
  ASSERT_TRUE(card && tray && rule && strip);
  EXPECT_LT(card->rect.y, rule->y);
  EXPECT_LT(rule->y, tray->rect.y);
  EXPECT_LT(tray->rect.y, strip->y);
  EXPECT_FALSE(h.RectOf("menu-preview"));

  // A source that no longer declares the menu falls back to the medium card.
  a->visual.previewSize = 2;
  a->draft.Source = plainMeta + menuRender;
  show(h);
  EXPECT_EQ(a->visual.previewSize, 0);
  EXPECT_FALSE(h.FindText("菜单面板"));
  EXPECT_FALSE(h.RectOf("tray-preview"));
  EXPECT_TRUE(h.FindText("42%"));
}

// A display option chosen in the editor shows in the preview at once, from
// the draft's source, while the stored script still has none.
TEST_F(DraftPreview, TheCardFollowsTheDraftsDisplayOptionsBeforeSave) {
  const std::string src =
      "export function meta() { return {name: 'Wind'}; }\n"
      "export function render() { return {title: 'Wind', big: '7', sub: 'gusts by region', "
      "chart: {type: 'line', series: [{name: 'north', points: [1, 3, 2]}, {name: 'south', points: [2, 1, 3]}]}, "
      "stats: [{label: 'peak gust', value: '3'}]}; }\n";
  addScript("wind", src);
  a->editor.editMode = 1;
  openRoute("/edit/wind");
  ui::Headless h({.size = {1280, 800}});
  show(h);
  a->visual.previewSize = 1;  // the large card, the one with a legend
  struct Case {
    const char* hidden;
    int64_t visualEditor::*flag;
    bool summary, legend, stats;
  };
  for (const Case& c : {Case{"nothing", nullptr, true, true, true},
                        Case{"summary", &visualEditor::layoutSummary, false, true, true},
                        Case{"legend", &visualEditor::layoutLegend, true, false, true},
                        Case{"stats", &visualEditor::layoutStats, true, true, false}}) {
    SCOPED_TRACE(c.hidden);
    a->visual.layoutSummary = a->visual.layoutLegend = a->visual.layoutStats = 0;
    if (c.flag) a->visual.*c.flag = 1;
    applyLayoutChange(*a);
    show(h);
    EXPECT_EQ(h.FindText("gusts by region").has_value(), c.summary);
    EXPECT_EQ(h.RectOf("legend").has_value(), c.legend);
    EXPECT_EQ(h.FindText("peak gust").has_value(), c.stats);
    EXPECT_EQ(a->store->Script("wind")->Source, src);
  }
}

// The change chip shows whenever the summary has a value, one value too;
// a chart without values shows none.
TEST_F(DraftPreview, TheChangeChipShowsForAnySummaryWithAValue) {
  const std::string meta = "export function meta() { return {name: 'W'}; }\n";
  const auto line = [&](const std::string& points) {
    return meta + "export function render() { return {big: '5', chart: {type: 'line', series: [{name: 'w', points: " +
           points + "}]}}; }\n";
  };
  const auto table = [](std::vector<std::vector<std::string>> rows) {
    return store::Script{.ID = "t", .Name = "T", .Home = true, .Origin = "user", .Kind = "table",
                         .Table = store::Table{.Columns = {"日期", "数值"}, .Rows = std::move(rows)}};
  };
  struct Case {
    const char* what;
    store::Script script;
    const char* chip;  // the chip's text; null: none
  };
  const std::vector<Case> cases = {
      {"no points", {.ID = "s", .Name = "W", .Source = line("[]"), .Origin = "user"}, nullptr},
      {"one point", {.ID = "s", .Name = "W", .Source = line("[5]"), .Origin = "user"}, "— 0.00%"},
      {"two points", {.ID = "s", .Name = "W", .Source = line("[4, 5]"), .Origin = "user"}, "▲ 25.00%"},
      {"no change", {.ID = "s", .Name = "W", .Source = line("[5, 5]"), .Origin = "user"}, "— 0.00%"},
      {"a table of one row", table({{"2026-01-01", "5"}}), "— 0.00%"},
      {"a table of two rows", table({{"2026-01-01", "4"}, {"2026-01-02", "5"}}), "▲ 25.00%"},
  };
  a->editor.editMode = 1;
  openRoute("/");
  for (size_t i = 0; i < cases.size(); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    store::Script script = c.script;
    script.ID += std::to_string(i);  // each its own draft
    Must(a->store->SaveScript(script));
    a->mainWindow.router.Push("/edit/" + script.ID);
    ui::Headless h({.size = {1280, 800}});
    show(h);
    ASSERT_TRUE(h.RectOf("preview-hero"));
    const auto chip = std::find_if(h.Texts().begin(), h.Texts().end(),
                                   [](const ui::LaidText& t) { return t.text.ends_with("%"); });
    if (c.chip) {
      ASSERT_NE(chip, h.Texts().end());
      EXPECT_EQ(chip->text, c.chip);
    } else {
      EXPECT_EQ(chip, h.Texts().end()) << chip->text;
    }
  }
}

TEST_F(DraftPreview, Pictures) {
  clearToast();
  addScript("m1", menuMeta + menuRender);
  a->editor.editMode = 1;
  openRoute("/edit/m1");
  ui::Headless first({.size = {1280, 800}});
  show(first);  // opening the script resets the preview size
  for (const testing::pageLook& l : testing::pageLooks()) {
    for (int size : {2, 3}) {
      SCOPED_TRACE(l.name);
      setSkin(l.skin);
      setThemeMode(l.mode);
      setLang(l.lang);
      a->visual.previewSize = size;
      a->tables.editTab = 2;  // the phone editor's preview tab
      ui::Headless h({.size = {l.w, 800}});
      show(h);
      ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/editor-preview-" +
                                      (size == 2 ? "menu-" : "both-") + l.name + ".png"));
    }
  }
  setLang("zh");
}

}  // namespace
}  // namespace vf
