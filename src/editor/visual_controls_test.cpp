// The rules of the visual panels apart from drawing: style picks, slider
// storage, new items and their colours, deletions, table and bento seeding,
// the phone editor's rows, the icon category and the tray click choice.
#include "editor/visual_controls.h"

#include <gtest/gtest.h>

#include "look/tr.h"

namespace vf {
namespace {

TEST(VisualControls, BarStylePick) {
  struct pickCase {
    engine::BarStyle before;
    const char* style;
    float height;
    const char* track;
  };
  // Each row gives the bar before the pick and the values expected after it. A height of 10 is
  // cleared to 0 on the way to matrix, while 40 stays; on the way to solid, 40 drops to 10, while
  // 20 and 0 stay. An empty track becomes "dark" for matrix and neon, but a track already set to
  // "tint" is kept.
  const pickCase cases[] = {
      {{.Height = 10}, "matrix", 0, "dark"},  // the matrix slider then shows 62
      {{.Height = 40}, "matrix", 40, "dark"},
      {{.Height = 40}, "solid", 10, ""},
      {{.Height = 20}, "solid", 20, ""},
      {{.Height = 0}, "solid", 0, ""},
      {{.Track = "tint"}, "neon", 0, "tint"},
      {{}, "neon", 0, "dark"},
      {{}, "gradient", 0, ""},
  };
  for (const pickCase& c : cases) {
    engine::BarStyle b = c.before;
    pickBarStyle(b, c.style);
    EXPECT_EQ(b.Style, c.style);
    EXPECT_EQ(b.Height, c.height) << c.style << " from " << c.before.Height;
    EXPECT_EQ(b.Track, c.track) << c.style;
  }
  // Zero and negative stored values count as unset and show the second argument.
  EXPECT_EQ(sliderShown(0, 62), 62);
  EXPECT_EQ(sliderShown(-3, 10), 10);
  EXPECT_EQ(sliderShown(14, 10), 14);
  int64_t rows = 0;
  // An integer target drops the fraction instead of rounding, so 9.99 is stored as 9.
  storeSlider(rows, 9.99);
  EXPECT_EQ(rows, 9);
  float height = 0;
  storeSlider(height, 62.7);
  EXPECT_EQ(height, 62.7f);
}

TEST(VisualControls, ChoicesShowUnknownValuesFirst) {
  constexpr std::string_view styles[] = {"neon", "matrix", "gradient", "solid", "segmented"};
  EXPECT_EQ(choicePos("", styles), 0);
  EXPECT_EQ(choicePos("solid", styles), 3);
  // Choices match by exact case, so "Solid" falls back to position 0; swatches below ignore case,
  // as "#23537a" shows.
  EXPECT_EQ(choicePos("Solid", styles), 0);
  EXPECT_EQ(trayClickPos("x"), 0);  // shown as the menu choice, stored value untouched
  EXPECT_EQ(trayClickPos("menu"), 0);
  EXPECT_EQ(trayClickPos("open"), 1);
  EXPECT_EQ(swatchIndex("#23537a"), 0u);
  EXPECT_EQ(swatchIndex("#4B5563"), 7u);
  EXPECT_FALSE(swatchIndex("#123456"));
  EXPECT_FALSE(swatchIndex(""));
}

TEST(VisualControls, NewItemsAndDeletions) {
  setLang("zh");
  std::vector<engine::Progress> items(2);
  // The index passed is the size before the push, and names count from one: index 2 gives "目标 3".
  items.push_back(newProgressItem(items.size()));
  EXPECT_EQ(items[2].Name, "目标 3");
  EXPECT_EQ(items[2].Value, 60);
  EXPECT_EQ(items[2].Max, 100);
  EXPECT_EQ(items[2].Color, "#C26D2D");
  EXPECT_EQ(newProgressItem(8).Color, "#23537A");  // the ninth wraps
  EXPECT_EQ(newSlice(1).Name, "分类 2");
  EXPECT_EQ(newCountdownItem(0, 2026).Target, "2026-12-31");
  EXPECT_EQ(localYear(FromUnixMs(1'700'000'000'000)), 2023);  // mid-November in every zone
  setLang("en");
  EXPECT_EQ(newProgressItem(0).Name, "Goal 1");
  EXPECT_EQ(newKVItem().Label, "New metric");
  // The language is shared state, so it goes back to Chinese before the deletions.
  setLang("zh");

  // One deletion per frame, and none pending afterwards.
  std::optional<size_t> pending = 0;
  EXPECT_TRUE(applyPendingDelete(items, pending));
  EXPECT_EQ(items.size(), 2u);
  // Removing index 0 shifts the rest down, so the item added third is now second.
  EXPECT_EQ(items[1].Name, "目标 3");
  EXPECT_FALSE(pending);
  EXPECT_FALSE(applyPendingDelete(items, pending));
  pending = 5;
  // Index 5 lies past the two remaining items, so nothing is removed.
  EXPECT_FALSE(applyPendingDelete(items, pending));
  EXPECT_FALSE(showsDelete(1));
  EXPECT_TRUE(showsDelete(2));
}

TEST(VisualControls, TableAndBentoSeeding) {
  engine::TableSpec t;
  EXPECT_TRUE(seedTableColumns(t));
  EXPECT_FALSE(seedTableColumns(t));
  ASSERT_EQ(t.Columns.size(), 2u);
  EXPECT_EQ(t.Columns[1].Format, "number");
  t.Rows = {{"a"}, {"a", "b", "c", "d"}};
  padTableRows(t);
  EXPECT_EQ(t.Rows[0], (std::vector<std::string>{"a", ""}));
  EXPECT_EQ(t.Rows[1].size(), 4u);  // extra cells kept
  // Two seeded columns plus these four reach the limit of six.
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(canAddColumn(t));
    addTableColumn(t);
  }
  EXPECT_EQ(t.Columns.back().Title, "列 6");
  EXPECT_FALSE(canAddColumn(t));  // six columns: no button
  addTableRow(t);
  EXPECT_EQ(t.Rows.back().size(), 6u);

  engine::BentoSpec b;
  seedBento(b);
  ASSERT_TRUE(b.Hero && b.Probes && b.Pills);
  EXPECT_EQ(b.Hero->Value, "203.0.113.10");
  EXPECT_EQ(b.Probes->Columns, 3);
  EXPECT_EQ(b.Pills->Columns, 4);
  b.Probes->Items = {newBentoProbe()};
  // Seeding again must not replace a group that exists: the single probe stays single.
  seedBento(b);
  EXPECT_EQ(b.Probes->Items.size(), 1u);
  EXPECT_EQ(b.Probes->Items[0].Dots.size(), 12u);
}

TEST(VisualControls, PhoneRowsAndIconCategory) {
  for (auto [h, rows] : {std::pair{700.f, 24}, {400.f, 12}, {1200.f, 42}, {296.f, 12}}) {
    EXPECT_EQ(phoneSourceRows(h), rows) << h;
  }
  // Valid positions for eight categories run from 0 to 7; one outside that range falls back to 0.
  EXPECT_EQ(iconCategory(9, 8), 0);
  EXPECT_EQ(iconCategory(-1, 8), 0);
  EXPECT_EQ(iconCategory(7, 8), 7);
}

}  // namespace
}  // namespace vf
