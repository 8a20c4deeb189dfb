// The component list: categories, filters, the column count and the page
// drawn through the window's route, with its groups, cards and menu.
#include "editor/component_list.h"

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "editor/drafts.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"
#include "shell/routes.h"

namespace vf {
namespace {

std::string withMeta(const std::string& name, const std::string& category) {
  return "export function meta() { return {name: '" + name + "', category: '" + category +
         "'}; }\nexport function render() { return {title: 'x'}; }\n";
}

struct ComponentList : testing::routePageTest {
  void put(store::Script s) { Must(a->store->SaveScript(s)); }
  std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const store::Script& s : filteredComponents(*a)) out.push_back(s.ID);
    return out;
  }
};

TEST_F(ComponentList, CategoriesFollowOriginKindDeclarationAndId) {
  struct row {
    store::Script s;
    const char* key;
  };
  const std::vector<row> rows = {
      {{.ID = "btc-copy", .Source = withMeta("b", "finance"), .Origin = "user"}, "custom"},
      {{.ID = "btc", .Source = "export function render() { return {}; }", .Origin = "builtin"}, "finance"},
      {{.ID = "w1", .Source = withMeta("w", " Weather "), .Origin = "builtin"}, "life"},
      {{.ID = "w2", .Source = withMeta("w", "DEV"), .Origin = "builtin"}, "network"},
      {{.ID = "w3", .Source = withMeta("w", "Finance"), .Origin = "builtin"}, "finance"},
      {{.ID = "vf-ping", .Source = "export function render( {", .Origin = "builtin"}, "network"},
      {{.ID = "odd", .Source = "export function render() { return {}; }", .Origin = "builtin"}, "life"},
      {{.ID = "t", .Origin = "builtin", .Kind = "table"}, "tables"},
      {{.ID = "t2", .Origin = "user", .Kind = "table"}, "custom"},
      {{.ID = "plugin-x", .Source = withMeta("p", "finance")}, "custom"},
  };
  for (const row& r : rows) EXPECT_EQ(scriptCategoryKey(*a, r.s), r.key) << r.s.ID;

  std::vector<store::Script> all;
  for (const row& r : rows) all.push_back(r.s);
  std::vector<std::string> order;
  for (const scriptGroup& g : categorizeScripts(*a, all)) order.push_back(g.key + ":" + std::to_string(g.scripts.size()));
  EXPECT_THAT(order, ::testing::ElementsAre("custom:3", "finance:2", "life:2", "network:2", "tables:1"));
}

TEST_F(ComponentList, KindFilterAndSearchInBothLanguages) {
  for (const store::Script& s : a->store->Scripts()) Must(a->store->ForgetScript(s.ID));
  put({.ID = "s1", .Name = "新数据表", .Source = "x", .Origin = "user"});  // a name with an English entry
  put({.ID = "tab", .Name = "表", .Origin = "user", .Kind = "table"});
  put({.ID = "comp", .Name = "组件", .Source = "<bar/>", .Origin = "user", .Kind = "bar"});
  struct row {
    const char* lang;
    int64_t kind;
    const char* search;
    std::vector<std::string> want;
  };
  const std::vector<row> rows = {
      {"zh", 0, "", {"s1", "tab", "comp"}}, {"zh", 1, "", {"s1"}},          {"zh", 2, "", {"tab"}},
      {"zh", 3, "", {"comp"}},              {"zh", 0, "  TAB ", {"tab"}},   {"zh", 0, "new data", {}},
      {"en", 0, "new data", {"s1"}},        {"en", 0, "新数据", {"s1"}},    {"en", 2, "s1", {}},
  };
  for (const row& r : rows) {
    setLang(r.lang);
    a->editor.editorKind = r.kind;
    a->editor.editorSearch = r.search;
    EXPECT_EQ(ids(), r.want) << r.lang << " " << r.kind << " '" << r.search << "'";
  }
  setLang("zh");
}

TEST_F(ComponentList, ColumnsFollowTheRoomBesideTheSidebar) {
  struct row {
    float width;
    bool collapsed;
    int columns;
  };
  for (const row& r : {row{1000, false, 2}, row{1000, true, 2}, row{1300, false, 3}, row{800, false, 1},
                       row{1239, false, 2}, row{1240, false, 3}, row{694, true, 2}, row{693, true, 1}})
    EXPECT_EQ(listColumns(r.width, r.collapsed), r.columns) << r.width << " " << r.collapsed;
}

TEST_F(ComponentList, PageLaysOutGroupsInColumnsAndFolds) {
  for (int i = 0; i < 4; ++i)
    put({.ID = "u" + std::to_string(i), .Name = "我的组件 " + std::to_string(i), .Source = "x", .Home = i == 0,
         .Origin = "user"});
  openRoute("/edit");
  struct size {
    float w, h;
    int columns;
  };
  for (const size& sz : {size{1000, 700, 2}, size{1300, 800, 3}}) {
    ui::Headless h({.size = {sz.w, sz.h}});
    show(h);
    ASSERT_TRUE(h.FindText("组件管理"));
    auto first = h.RectOf("ecard:u0"), second = h.RectOf("ecard:u1"), last = h.RectOf("ecard:u3");
    ASSERT_TRUE(first && second && last);
    EXPECT_FLOAT_EQ(first->y, second->y);  // one row
    EXPECT_GT(second->x, first->x);
    // The fourth card opens the second row in 3 columns and ends it in 2.
    EXPECT_GT(last->y, first->y);
    EXPECT_FLOAT_EQ(last->w, first->w);  // cells after the last card keep the widths equal
    EXPECT_FLOAT_EQ(last->x, sz.columns == 3 ? first->x : second->x);
    ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/editor-list-" + std::to_string(int(sz.w)) + ".png"));
  }

  // A click on a group header folds it; searching shows every group open.
  ui::Headless h({.size = {1300, 800}});
  show(h);
  auto custom = h.RectOf("ecat:custom");
  ASSERT_TRUE(custom);
  h.Click({custom->x + 40, custom->y + 12});
  show(h);
  EXPECT_FALSE(h.RectOf("ecard:u0"));
  EXPECT_FALSE(a->editor.editorCatOpen.at("custom"));
  a->editor.editorSearch = "u0";
  show(h);
  EXPECT_TRUE(h.RectOf("ecard:u0"));
  EXPECT_FALSE(h.RectOf("ecard:u1"));
  a->editor.editorSearch.clear();
  show(h);
  EXPECT_FALSE(h.RectOf("ecard:u0"));  // the stored state is back

  // A card click opens the component's detail route.
  a->editor.editorCatOpen["custom"] = true;
  show(h);
  click(h, "ecard:u2");
  EXPECT_EQ(a->mainWindow.router.Current(), "/edit/u2");
  EXPECT_EQ(a->draft.ID, "u2");
}

// Before the menu test, whose toasts would sit on these pictures.
TEST_F(ComponentList, LooksInEverySkinAndLanguage) {
  put({.ID = "u0", .Name = "我的组件", .Source = "x", .Home = true, .Origin = "user"});
  openRoute("/edit");
  drawLooks("editor-list", 800, nullptr);
  a->editor.editorSearch = "nothing matches this";
  drawLooks("editor-list-empty", 600, nullptr);
}

TEST_F(ComponentList, ContextMenuDeletesAtOnceAndTogglesHome) {
  put({.ID = "u0", .Name = "我的组件", .Source = "x", .Home = false, .Origin = "user"});
  put({.ID = "t0", .Name = "我的表", .Origin = "user", .Kind = "table", .Table = store::Table{.Columns = {"a"}}});
  openRoute("/edit");
  ui::Headless h({.size = {1300, 800}});
  show(h);
  auto openMenu = [&](const char* key) {
    auto r = h.RectOf(key);
    ASSERT_TRUE(r) << key;
    h.Click({r->x + r->w / 2, r->y + r->h / 2}, 2);
    show(h);
  };
  openMenu("ecard:t0");
  EXPECT_FALSE(h.RectOf("m-source"));  // a table has no source
  EXPECT_TRUE(h.RectOf("m-delete"));
  ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/editor-list-menu.png"));
  click(h, "m-home");  // stored at once; the entry closes the menu
  EXPECT_TRUE(a->store->Script("t0")->Home);
  EXPECT_FALSE(h.RectOf("m-home"));
  openMenu("ecard:u0");
  EXPECT_TRUE(h.RectOf("m-source"));
  click(h, "m-delete");  // one click is enough here
  EXPECT_FALSE(a->store->Script("u0"));
  EXPECT_FALSE(h.RectOf("ecard:u0"));
}

// Escape out of a new script or data table with something typed in it goes
// back to the list, as it does from a stored one, and nothing is lost: the
// list offers the draft, and opening it brings back what was typed (a stored
// script's edits come back from its own card). A new draft left untouched is
// not offered.
TEST_F(ComponentList, ANewDraftWithTypingSurvivesGoingBack) {
  struct row {
    const char* name;
    std::string newKey, input;
    std::function<std::string()> typedText;
  };
  const std::vector<row> rows = {
      {"new script", "new-script", "vis-name", [&] { return a->draft.Name; }},
      {"new data table", "new-table", "tbl-name", [&] { return a->draft.Name; }},
  };
  ui::Headless h({.size = {1280, 860}});
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    openRoute("/edit");
    show(h);
    click(h, r.newKey);
    // Untouched, going back offers nothing to come back to.
    h.KeyPress(ui::Key::Escape);
    show(h);
    ASSERT_EQ(a->mainWindow.router.Current(), "/edit");
    EXPECT_FALSE(h.RectOf("unsaved-draft"));
    click(h, r.newKey);
    const std::string id = a->draft.ID;
    ASSERT_EQ(a->mainWindow.router.Current(), "/edit/" + id);
    type(h, r.input, "TYPED");
    show(h);
    ASSERT_NE(r.typedText().find("TYPED"), std::string::npos);
    h.KeyPress(ui::Key::Escape);
    show(h);
    ASSERT_EQ(a->mainWindow.router.Current(), "/edit");
    ASSERT_TRUE(h.RectOf("unsaved-draft"));
    if (r.newKey == "new-script") {
      ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/component-list-unsaved-draft.png"));
      h.Resize({390, 860});  // the phone's list offers it too
      show(h);
      EXPECT_TRUE(h.RectOf("unsaved-draft"));
      ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/component-list-unsaved-draft-phone.png"));
      h.Resize({1280, 860});
      show(h);
    }
    click(h, "unsaved-draft");
    EXPECT_EQ(a->mainWindow.router.Current(), "/edit/" + id);
    EXPECT_EQ(a->draft.ID, id);
    EXPECT_NE(r.typedText().find("TYPED"), std::string::npos) << "what was typed is gone";
  }
}

}  // namespace
}  // namespace vf
