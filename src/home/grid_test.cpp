// The home board's model over a real app and store: views and presets,
// boxes, order, packing, resize and move, checked on data.json.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/app_test_fixture.h"
#include "app/slug.h"
#include "home/grid.h"
#include "home/views.h"

namespace vf {
namespace {

using nlohmann::json;

struct Home : testing::appTest {
  json data() {
    std::ifstream in(dir_ / "data.json");
    return json::parse(in);
  }
  json settings() { return data()["settings"]; }
  // Replaces the stored settings and starts the app again on them.
  void restartWith(const std::function<void(store::Settings&)>& edit) {
    store::Settings s = a->store->Settings();
    s.HomeViews.clear();
    s.ActiveHomeView.clear();
    s.NetworkViewSeeded = false;
    edit(s);
    Must(a->store->SetSettings(s));
    open();
  }
  store::HomeView& view(const std::string& id) {
    for (store::HomeView& v : a->set.HomeViews) {
      if (v.ID == id) return v;
    }
    throw std::runtime_error("no view " + id);
  }
  std::vector<std::string> ids(const std::vector<store::Script>& ss) {
    std::vector<std::string> out;
    for (const auto& s : ss) out.push_back(s.ID);
    return out;
  }
  std::pair<int64_t, float> box(const std::string& id) {
    store::CardBox b = boxOf(*a, id);
    return {b.Span, b.Height};
  }
};

TEST_F(Home, FirstStartMigratesOldBoardIntoTheOverview) {
  restartWith([](store::Settings& s) {
    s.CardBoxes = {{"a", {8, 400}}};
    s.CardOrder = {"a"};
  });
  const json st = settings();
  ASSERT_EQ(st["homeViews"].size(), 2u);
  const json& ov = st["homeViews"][0];
  EXPECT_EQ(ov["id"], "overview");
  EXPECT_EQ(ov["all"], true);
  EXPECT_EQ(ov["order"], json::array({"a"}));
  EXPECT_EQ(ov["sizeBoxes"], json::parse(R"({"medium": {"a": {"span": 8, "height": 400}}})"));
  EXPECT_EQ(st["homeViews"][1]["id"], "network");
  EXPECT_EQ(st["activeHomeView"], "overview");
  EXPECT_EQ(st["networkViewSeeded"], true);
  EXPECT_EQ(a->home.cardSize, 1);
}

TEST_F(Home, UsersNetworkViewIsKeptAndNeverSeededAgain) {
  restartWith([](store::Settings& s) {
    s.HomeViews = {{.ID = "overview", .Name = "总览", .All = true}, {.ID = "network", .Name = "Net"}};
    s.ActiveHomeView = "gone";
  });
  ASSERT_EQ(a->set.HomeViews.size(), 2u);
  EXPECT_EQ(view("network").Name, "Net");
  EXPECT_TRUE(view("network").SizeBoxes.empty());
  EXPECT_EQ(settings()["activeHomeView"], "overview");
  EXPECT_EQ(homeViewTitle(view("network")), "Net");
  // deleting the seeded view never brings it back
  restartWith([](store::Settings& s) {
    s.NetworkViewSeeded = true;
    s.HomeViews = {{.ID = "overview", .Name = "总览", .All = true}};
  });
  EXPECT_EQ(a->set.HomeViews.size(), 1u);
}

TEST_F(Home, PresetSwitchMirrorsBoxesAndResetForgetsThem) {
  selectHomeView(*a, "network");
  switchSizePreset(*a, 0);
  json st = settings();
  EXPECT_EQ(st["cardBoxes"], json::parse(R"({"ip-dashboard": {"span": 8, "height": 224},
                                              "vf-ping": {"span": 4, "height": 224}})"));
  EXPECT_EQ(st["homeViews"][1]["sizeMode"], nullptr);  // 0 is left out
  // a view without boxes for its preset leaves cardBoxes absent
  selectHomeView(*a, "overview");
  EXPECT_EQ(settings()["cardBoxes"], nullptr);
  // reset under the large preset of the overview
  switchSizePreset(*a, 2);
  setSize(*a, "btc", 4);
  a->set.CardSizes = {{"btc", 2}};
  resetActivePresetSizes(*a);
  st = settings();
  EXPECT_EQ(st["homeViews"][0]["sizeBoxes"], nullptr);
  EXPECT_EQ(st["cardSizes"], nullptr);
  EXPECT_EQ(st["cardBoxes"], nullptr);
  EXPECT_EQ(a->status, "已重置「大」尺寸预设为默认布局");
}

TEST_F(Home, BoxPrecedence) {
  addScript("w", "export function meta(){return {name:'w'}} export function render(){return {big:'1'}}");
  store::Script wide = *a->store->Script("w");
  wide.Size = "wide";
  Must(a->store->SaveScript(wide));
  Must(a->store->SaveScript({.ID = "s", .Name = "s", .Source = wide.Source, .Home = true, .Size = "small"}));
  a->set.CardSizes = {{"s", 2}};
  // overview, small preset: cardSizes row 2 wins over the small row
  switchSizePreset(*a, 0);
  EXPECT_EQ(box("s"), (std::pair<int64_t, float>{8, 400}));
  // medium preset: cardSizes before the script's own size
  switchSizePreset(*a, 1);
  EXPECT_EQ(box("s"), (std::pair<int64_t, float>{8, 400}));
  EXPECT_EQ(box("w"), (std::pair<int64_t, float>{12, 208}));
  // cardBoxes of the overview before cardSizes; the view's boxes before both
  a->set.CardBoxes["s"] = {5, 300};
  EXPECT_EQ(box("s"), (std::pair<int64_t, float>{5, 300}));
  view("overview").SizeBoxes["medium"]["s"] = {6, 320};
  EXPECT_EQ(box("s"), (std::pair<int64_t, float>{6, 320}));
  // a box that does not count falls through
  view("overview").SizeBoxes["medium"]["s"] = {0, 320};
  EXPECT_EQ(box("s"), (std::pair<int64_t, float>{5, 300}));
  // a custom view under medium: the script's size, then the preset's row
  a->set.HomeViews.push_back({.ID = "mine", .Name = "Mine", .Scripts = {"w", "s"}, .SizeMode = 1});
  selectHomeView(*a, "mine");
  EXPECT_EQ(box("w"), (std::pair<int64_t, float>{12, 208}));
  EXPECT_EQ(box("s"), (std::pair<int64_t, float>{3, 128}));
  switchSizePreset(*a, 2);
  EXPECT_EQ(box("w"), (std::pair<int64_t, float>{8, 400}));
}

TEST_F(Home, OrderedHome) {
  auto sc = [](std::string id, int64_t pos = 0) { return store::Script{.ID = id, .Position = pos}; };
  struct Case {
    std::vector<std::string> order;
    std::vector<store::Script> in;
    std::vector<std::string> want;
  };
  const std::vector<Case> cases{
      {{"b", "a"}, {sc("a"), sc("b"), sc("c", 1)}, {"c", "b", "a"}},
      {{}, {sc("a"), sc("b"), sc("c")}, {"a", "b", "c"}},
      {{"c", "x", "c"}, {sc("a"), sc("b"), sc("c")}, {"c", "a", "b"}},  // the last listing counts
      {{}, {sc("a", 9), sc("b"), sc("c", 2)}, {"c", "b", "a"}},         // beyond the end: last
  };
  for (const Case& c : cases) EXPECT_EQ(ids(orderedHome(c.order, c.in)), c.want);
}

TEST_F(Home, ColumnsUnitAndPacking) {
  a->mainWindow.width = 1280;
  EXPECT_FLOAT_EQ(gridWidth(*a), 1000);
  EXPECT_EQ(gridColumns(1000, false), 12);
  EXPECT_FLOAT_EQ(gridUnit(1000, 12, false), 68.66f);
  a->mainWindow.width = 700;
  EXPECT_EQ(gridColumns(gridWidth(*a), false), 1);
  EXPECT_EQ(gridColumns(300, true), 2);
  EXPECT_EQ(gridColumns(899, false), 6);

  auto spans = [](const std::vector<int64_t>& boxes, int64_t cols) {
    std::vector<placed> in;
    for (int64_t b : boxes) in.push_back({.box = {b, 128}});
    std::vector<std::vector<int64_t>> out;
    for (const auto& row : packRows(in, cols)) {
      out.emplace_back();
      for (const placed& p : row) out.back().push_back(p.span);
    }
    return out;
  };
  using rows = std::vector<std::vector<int64_t>>;
  EXPECT_EQ(spans({3, 3, 3, 3, 3}, 12), (rows{{3, 3, 3, 3}, {12}}));
  EXPECT_EQ(spans({4, 8}, 12), (rows{{4, 8}}));
  EXPECT_EQ(spans({8, 4, 3}, 12), (rows{{8, 4}, {12}}));
  EXPECT_EQ(spans({3, 4, 8, 12}, 6), (rows{{3, 3}, {6}, {6}}));  // 4 and 6 widened
  EXPECT_EQ(spans({3, 8}, 6), (rows{{6}, {6}}));  // 3 + 4 do not fit
  EXPECT_EQ(spans({3, 2, 4, 8}, 2), (rows{{1, 1}, {2}, {2}}));
  EXPECT_EQ(spans({3, 12}, 1), (rows{{1}, {1}}));
  EXPECT_TRUE(packRows({}, 12).empty());
}

TEST_F(Home, ResizeBySteps) {
  a->home.cols = 12;
  a->home.unit = 68.66f;
  struct Case {
    float dx, dy;
    int64_t span;
    float height;
  };
  const std::vector<Case> cases{
      {170, 0, 5, 208}, {0, 10, 3, 224}, {0, -500, 3, 96}, {-400, 0, 1, 208}, {2000, 0, 12, 208},
  };
  for (const Case& c : cases) {
    a->home.rz = resize{.id = "btc", .span = 3, .height = 208, .dx = c.dx, .dy = c.dy};
    applyResize(*a);
    EXPECT_EQ(box("btc"), (std::pair<int64_t, float>{c.span, c.height})) << c.dx << "," << c.dy;
  }
  // the box is recorded for the active preset and mirrored, but saved only on release
  EXPECT_EQ(a->set.CardBoxes["btc"].Span, 12);
  EXPECT_EQ(view("overview").SizeBoxes["medium"]["btc"].Span, 12);
  EXPECT_EQ(settings()["cardBoxes"], nullptr);
  // a larger card scale shrinks what a drag means in box pixels
  a->set.CardScale = 1.6;
  a->home.rz = resize{.id = "btc", .span = 3, .height = 208, .dy = 160};
  applyResize(*a);
  EXPECT_EQ(box("btc").second, 304);
}

TEST_F(Home, DropCardAndHiddenMembers) {
  a->home.homeIDs = {"a", "b", "c"};
  dropCard(*a, "c", "a");  // from after the target: before it
  EXPECT_EQ(settings()["cardOrder"], json::array({"c", "a", "b"}));
  EXPECT_EQ(settings()["homeViews"][0]["order"], json::array({"c", "a", "b"}));
  a->home.homeIDs = {"c", "a", "b"};
  dropCard(*a, "c", "b");  // from before the target: after it
  EXPECT_EQ(settings()["cardOrder"], json::array({"a", "b", "c"}));
  // onto itself or off the board: nothing
  a->home.homeIDs = {"a", "b", "c"};
  dropCard(*a, "a", "a");
  dropCard(*a, "a", "zz");
  dropCard(*a, "zz", "a");
  EXPECT_EQ(settings()["cardOrder"], json::array({"a", "b", "c"}));
  // a custom view keeps members that are not on the board at the end
  a->set.HomeViews.push_back({.ID = "mine", .Name = "Mine", .Scripts = {"y", "z", "x"}});
  selectHomeView(*a, "mine");
  a->home.homeIDs = {"y", "x"};
  dropCard(*a, "x", "y");
  EXPECT_EQ(settings()["homeViews"][2]["scripts"], json::array({"x", "y", "z"}));
}

TEST_F(Home, ViewNamesAndCards) {
  EXPECT_EQ(uniqueHomeViewID(*a, "My Coins"), "my-coins");
  a->set.HomeViews.push_back({.ID = "my-coins"});
  EXPECT_EQ(uniqueHomeViewID(*a, "My Coins"), "my-coins-2");
  EXPECT_EQ(uniqueHomeViewID(*a, "Overview"), "view");
  EXPECT_EQ(slugOf("  --A__b--  ", 0), "a-b");
  EXPECT_EQ(slugOf("网", 123456), "feed-23456");
  setLang("en");
  EXPECT_EQ(homeViewTitle(view("overview")), "Overview");
  setLang("zh");
  // a custom view lists each member once and skips missing scripts
  a->set.HomeViews.push_back({.ID = "v", .Name = "V", .Scripts = {"btc", "fx", "btc", "gone"}});
  selectHomeView(*a, "v");
  EXPECT_EQ(ids(activeHomeScripts(*a)), (std::vector<std::string>{"btc", "fx"}));
  EXPECT_EQ(scale(a->set), 1.f);
  for (auto [stored, want] : std::vector<std::pair<double, std::string>>{{0, "100%"}, {2, "160%"}, {0.5, "70%"}}) {
    a->set.CardScale = stored;
    EXPECT_EQ(fmtScale(scale(a->set)), want);
  }
}

}  // namespace
}  // namespace vf
