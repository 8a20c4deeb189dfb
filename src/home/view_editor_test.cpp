// Home view tabs and editor: creating, editing and deleting views, checked on
// data.json.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/app_test_fixture.h"
#include "home/view_editor.h"
#include "home/views.h"

namespace vf {
namespace {

using nlohmann::json;

struct ViewEditor : testing::appTest {
  json settings() {
    std::ifstream in(dir_ / "data.json");
    return json::parse(in)["settings"];
  }
  homeViewEditor& ed() { return a->home.viewEdit; }
};

TEST_F(ViewEditor, CreateNeedsANameAndBecomesActive) {
  openNewHomeViewEditor(*a);
  ed().name = "   ";
  saveHomeViewEditor(*a);
  EXPECT_TRUE(ed().open);
  EXPECT_EQ(ed().note, "请填写视图名称");
  ed().name = "  overview ";
  saveHomeViewEditor(*a);
  EXPECT_FALSE(ed().open);
  openNewHomeViewEditor(*a);
  ed().name = "overview";
  ed().selected = {{"fx", true}, {"btc", true}, {"gone", true}};
  saveHomeViewEditor(*a);
  const json views = settings()["homeViews"];
  ASSERT_EQ(views.size(), 4u);
  EXPECT_EQ(views[2]["id"], "view");
  EXPECT_EQ(views[2]["name"], "overview");
  EXPECT_FALSE(views[2].contains("scripts"));  // nothing chosen: no list
  EXPECT_EQ(views[2]["icon"], "layout-grid");
  EXPECT_EQ(views[3]["id"], "view-2");
  // members in store order; ids that are not candidates are not added
  std::vector<std::string> order;
  for (const auto& s : a->store->Scripts()) {
    if (s.ID == "fx" || s.ID == "btc") order.push_back(s.ID);
  }
  EXPECT_EQ(views[3]["scripts"], json(order));
  EXPECT_EQ(settings()["activeHomeView"], "view-2");
  EXPECT_EQ(a->home.cardSize, 1);
}

TEST_F(ViewEditor, EditKeepsOldOrderAndOverviewEditsHomeFlags) {
  a->set.HomeViews.push_back({.ID = "mine", .Name = "Mine", .Scripts = {"weight", "gone", "btc"}});
  openEditHomeViewEditor(*a, "mine");
  EXPECT_TRUE(ed().selected["gone"]);
  ed().selected["fx"] = true;
  ed().selected["weight"] = false;
  saveHomeViewEditor(*a);
  EXPECT_EQ(settings()["homeViews"][2]["scripts"], json::array({"gone", "btc", "fx"}));
  // the overview: unchoosing clears the script's home flag in the store
  openEditHomeViewEditor(*a, "");
  EXPECT_EQ(ed().viewID, "overview");
  ASSERT_TRUE(ed().selected["btc"]);
  ed().selected["btc"] = false;
  saveHomeViewEditor(*a);
  EXPECT_FALSE(a->store->Script("btc")->Home);
  // an unknown id leaves the editor as it was
  ed().open = false;
  openEditHomeViewEditor(*a, "nope");
  EXPECT_FALSE(ed().open);
}

TEST_F(ViewEditor, DeleteView) {
  a->set.HomeViews.push_back({.ID = "third", .Name = "Third", .SizeMode = 0,
                              .SizeBoxes = {{"small", {{"btc", {6, 160}}}}}});
  selectHomeView(*a, "network");
  deleteHomeView(*a, "third");  // not active: the board stays
  EXPECT_EQ(settings()["activeHomeView"], "network");
  a->set.HomeViews.push_back({.ID = "third", .Name = "Third", .SizeMode = 0,
                              .SizeBoxes = {{"small", {{"btc", {6, 160}}}}}});
  a->set.HomeViews.erase(a->set.HomeViews.begin());  // the overview first would hide the fallback
  a->set.HomeViews.push_back({.ID = "overview", .Name = "总览", .All = true});
  std::rotate(a->set.HomeViews.begin(), a->set.HomeViews.begin() + 1, a->set.HomeViews.end());
  // views: third, overview, network(active)
  deleteHomeView(*a, "network");
  EXPECT_EQ(settings()["activeHomeView"], "third");
  EXPECT_EQ(a->home.cardSize, 0);
  EXPECT_EQ(settings()["cardBoxes"], json::parse(R"({"btc": {"span": 6, "height": 160}})"));
  deleteHomeView(*a, "overview");  // never
  EXPECT_EQ(settings()["homeViews"].size(), 2u);
  EXPECT_TRUE(settings()["networkViewSeeded"]);
}

}  // namespace
}  // namespace vf
