// The card frame's plain rules: size classes, hero splitting, title fitting,
// layout options and the size button's next preset.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/app_test_fixture.h"
#include "home/card.h"

namespace vf {
namespace {

// The pairs sit on both sides of the limits: heights 120, 170 and 300, and span 12 against 11 or
// 8. At 300 the height decides, so a full span is large there and wide just below.
TEST(Card, SizeClasses) {
  struct Case {
    int64_t span;
    float h;
    int want;
  };
  for (const Case& c : std::vector<Case>{{4, 119, sizeMini},   {4, 120, sizeSmall},  {4, 169, sizeSmall},
                                         {4, 170, sizeMedium}, {12, 299, sizeWide},  {12, 300, sizeLarge},
                                         {8, 300, sizeLarge},  {11, 200, sizeMedium}, {8, 299, sizeMedium}})
    EXPECT_EQ(sizeClassOf(c.span, c.h), c.want) << c.span << "/" << c.h;
}

// A longer word, a slash or a digit in the unit refuses the split, as does a number alone. The
// parts are compared just for accepted texts.
TEST(Card, SplitHeroUnit) {
  struct Case {
    const char* in;
    bool ok;
    const char* num;
    const char* unit;
  };
  for (const Case& c : std::vector<Case>{{"12.5 kg", true, "12.5", "kg"},
                                         {" 1,024 MB ", true, "1,024", "MB"},
                                         {"-3 ℃", true, "-3", "℃"},
                                         {"abc kg", false, "", ""},
                                         {"3 m/s", false, "", ""},
                                         {"10 minutes", false, "", ""},
                                         {"5 h2", false, "", ""},
                                         {"42", false, "", ""},
                                         {"12 天", true, "12", "天"}}) {
    const heroParts h = splitHeroUnit(c.in);
    EXPECT_EQ(h.ok, c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(h.number, c.num);
      EXPECT_EQ(h.unit, c.unit);
    }
  }
}

TEST(Card, FitTextAndNextPreset) {
  EXPECT_EQ(fitText("abc", 100, 10), "abc");
  // 0.48 x 10 per Latin character: 4 fit in 20
  EXPECT_EQ(fitText("abcdefgh", 20, 10), "abcd…");
  EXPECT_EQ(fitText("ab · cdefgh", 24, 10), "ab…");  // no space or middle dot before the ellipsis
  EXPECT_EQ(fitText("比特币行情", 25, 12), "比特…");
  for (auto [cls, next] : std::vector<std::pair<int, int64_t>>{
           {sizeSmall, 1}, {sizeMedium, 2}, {sizeLarge, 0}, {sizeWide, 0}, {sizeMini, 0}})
    EXPECT_EQ(nextPreset(cls), next) << cls;
}

// Supplies the app a and the directory dir_ that its data is written to.
struct CardModel : testing::appTest {};

TEST_F(CardModel, LayoutDefaultsAndLegendSwitch) {
  engine::Layout l = layoutOf(engine::Result{});
  // Joining the six options checks all the defaults with one comparison.
  EXPECT_EQ(l.Legend + l.Summary + l.Stats + l.Actions + l.Title + l.Image, "showtopbottomhoverhidecover");
  engine::Result r;
  // Only the title is set here; the legend must still get its default, so options are filled in
  // one by one.
  r.Layout = engine::Layout{.Title = "show"};
  l = layoutOf(r);
  EXPECT_EQ(l.Title, "show");
  EXPECT_EQ(l.Legend, "show");
  // Two toggles return to a visible legend, yet an explicit false stays stored. Reading data.json
  // straight afterwards also requires toggleLegend to have saved by the time it returns.
  toggleLegend(*a, "btc");
  toggleLegend(*a, "btc");
  std::ifstream in(dir_ / "data.json");
  const auto st = nlohmann::json::parse(in)["settings"];
  EXPECT_EQ(st["legendHidden"], nlohmann::json::parse(R"({"btc": false})"));
}

}  // namespace
}  // namespace vf
