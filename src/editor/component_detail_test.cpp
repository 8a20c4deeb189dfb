// The detail page through the window's route: the source area's rows, the
// unsaved chip and save, the two-press delete and the not-found state.
#include "editor/component_detail.h"

#include <string>

#include <gtest/gtest.h>

#include "app/drawn_test_fixture.h"
#include "editor/drafts.h"
#include "internal/ui/headless.h"
#include "look/tr.h"

namespace vf {
namespace {

struct ComponentDetail : testing::routePageTest {};

TEST_F(ComponentDetail, SourceRowsFollowTheWindowHeight) {
  struct row {
    float height;
    bool compact;
    int rows;
  };
  for (const row& r : {row{800, false, 33}, row{700, false, 27}, row{500, false, 24}, row{900, true, 16}})
    EXPECT_EQ(sourceRows(r.height, r.compact), r.rows) << r.height;
}

TEST_F(ComponentDetail, UnknownIdShowsTheEmptyState) {
  openRoute("/edit/nothing-here");
  drawLooks("editor-detail-empty", 600, nullptr);
  ui::Headless h({.size = {1280, 700}});
  show(h);
  EXPECT_TRUE(h.FindText("找不到组件"));
  click(h, "ed-back");
  EXPECT_EQ(a->mainWindow.router.Current(), "/edit");
}

TEST_F(ComponentDetail, EditSaveAndDeleteFromThePage) {
  addScript("u1", "export function render() { return {title: 'a'}; }");
  a->editor.editMode = 1;
  openRoute("/edit");
  a->mainWindow.router.Push("/edit/u1");
  ui::Headless h({.size = {1280, 800}});
  show(h);
  EXPECT_EQ(a->draft.ID, "u1");
  ASSERT_TRUE(h.RectOf("ed-source"));
  EXPECT_FALSE(h.FindText("未保存"));
  a->draft.Source += "\n// more";
  show(h);
  EXPECT_TRUE(h.FindText("未保存"));
  ASSERT_TRUE(h.Picture().SavePNG(testing::artefactDir() + "/editor-detail-source.png"));
  click(h, "ed-save");
  EXPECT_EQ(a->status, "已保存");
  EXPECT_EQ(a->store->Script("u1")->Source, a->draft.Source);

  click(h, "ed-del:u1");
  EXPECT_TRUE(a->store->Script("u1"));
  EXPECT_TRUE(h.FindText("确认删除"));
  click(h, "ed-del:u1");
  EXPECT_FALSE(a->store->Script("u1"));
  EXPECT_EQ(a->mainWindow.router.Current(), "/edit");
}

}  // namespace
}  // namespace vf
