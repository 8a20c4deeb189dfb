/*
 * Pins the constant widget table and the choice of types a result can be switched to. The table
 * checks cover order, row count, the consistency of rows with each other, and one row in its JSON
 * form. The switching cases start from JSON text that DecodeResult turns into a result, so they
 * depend on the decoder as well as on the selection. Expected lists are compared in order, because
 * that is the order the types are offered in.
 */
#include "internal/engine/widgets.h"

#include <gtest/gtest.h>

#include "internal/engine/decode_test_util.h"

namespace vf::engine {
namespace {

TEST(WidgetTable, TypesInTableOrder) {
  const std::vector<std::string> want = {"line",     "dot",         "candle",       "gauge",    "barh",
                                         "combo",    "heat",        "panels",       "progress", "progressBar",
                                         "progressRing", "calendar", "donut",       "checklist", "kv",
                                         "countdown", "clock",      "contrib",      "table",    "bento"};
  EXPECT_EQ(WidgetTypes(), want);
  ASSERT_EQ(WidgetSpecs().size(), 20u);
  // The map iterates by key, not in table order, so this loop checks only what holds for a row on
  // its own. Each swap target must itself be a row, or a switch could lead to a type without a
  // spec.
  for (const auto& [type, spec] : WidgetSpecs()) {
    EXPECT_EQ(type, spec.Type);
    EXPECT_FALSE(spec.SchemaHint.empty()) << type;
    ASSERT_FALSE(spec.Swappable.empty()) << type;
    for (const auto& to : spec.Swappable) EXPECT_TRUE(WidgetSpecs().contains(to)) << type << " -> " << to;
  }
  EXPECT_FALSE(WidgetSpecs().contains("sparkle"));
}

TEST(WidgetTable, RowAsJson) {
  const WidgetSpec& calendar = WidgetSpecs().find("calendar")->second;
  EXPECT_EQ(calendar.toJson(), Json::parse(R"({
    "type": "calendar", "category": "time", "icon": "calendar-days", "zhName": "农历日历",
    "enName": "Lunar calendar", "descZh": "月历视图，内置农历、节气与节假日标记，支持点选查看",
    "descEn": "Monthly calendar with lunar dates, solar terms, and holiday badges", "defaultColor": "#2563EB",
    "capabilities": {"plot": false, "hasDetail": true, "selfHero": false, "topAligned": true,
                     "interactive": true, "supportsTable": false},
    "swappable": ["calendar"], "schemaHint": "chart: { type: \"calendar\" }"})"));
  // The hint is compared character for character, so a change to its wording or quoting in the
  // table has to be repeated here.
  EXPECT_EQ(WidgetSpecs().find("progressBar")->second.SchemaHint,
            R"(progressBar: { style: "neon"|"gradient"|"solid"|"segmented", height: 10, glow: 1, items: [{ name, value, max, unit, color, to }] })");
}

TEST(WidgetTable, DisplayName) {
  EXPECT_EQ(WidgetTypeName("candle", "en"), "Candlestick");
  EXPECT_EQ(WidgetTypeName("candle", "zh"), "K 线图");
  // Only "en" selects the English name; an empty language falls to the Chinese one.
  EXPECT_EQ(WidgetTypeName("candle", ""), "K 线图");
  EXPECT_EQ(WidgetTypeName("sparkle", "en"), "sparkle");
}

// The cases come in near pairs that differ in one condition. A gauge with limit 10 offers
// progressBar, but one with limit 0 does not; a table with two columns offers kv, but one with a
// single column offers only itself; a progress bar gains progressRing and table once it has items.
// An empty list is expected only where there is neither a chart nor a progress bar.
TEST(SwappableTypes, ByResult) {
  struct Case {
    const char* result;
    std::vector<std::string> want;
  } cases[] = {
      {R"({"big": "1", "stats": [{"label": "a", "value": "1", "sub": ""}]})", {}},
      {R"({"chart": {"type": "progress", "progress": [{"name": "a", "value": 1}]}})",
       {"progressBar", "progressRing", "table"}},
      {R"({"chart": {"type": "calendar"}, "stats": [{"label": "a", "value": "1", "sub": ""}]})", {"calendar"}},
      {R"({"chart": {"type": "sparkle", "series": [{"points": [1]}]}})", {"sparkle"}},
      // Series without points: no table, unless stats or images make one.
      {R"({"chart": {"type": "line", "series": [{"name": "s"}]}})", {"line", "dot", "barh"}},
      {R"({"chart": {"type": "line", "series": [{"name": "s"}]}, "images": [{"url": "u"}]})",
       {"line", "dot", "barh", "table"}},
      {R"({"chart": {"series": [{"points": [1]}]}})", {"line", "dot", "barh", "table"}},  // empty type is a line
      {R"({"chart": {"type": "barh", "series": [{"points": [0, 0]}, {"points": [3]}]}})", {"barh", "table"}},
      {R"({"chart": {"type": "barh", "series": [{"points": [0, 2]}]}})", {"barh", "donut", "table"}},
      {R"({"chart": {"type": "gauge", "gauge": {"used": 1, "limit": 0}}})", {"gauge", "table"}},
      {R"({"chart": {"type": "gauge", "gauge": {"used": 1, "limit": 10}}})", {"gauge", "progressBar", "table"}},
      {R"({"chart": {"type": "donut", "slices": [{"name": "a", "value": 1}]}})", {"donut", "barh", "table"}},
      {R"({"chart": {"type": "table", "table": {"columns": [{"title": "a"}, {"title": "b"}], "rows": [["1", "2"]]}}})",
       {"table", "kv"}},
      {R"({"chart": {"type": "table", "table": {"columns": [{"title": "a"}], "rows": [["1"]]}}})", {"table"}},
      // A progress bar decides the current type, with or without items.
      {R"({"progressBar": {"style": "neon"}})", {"progressBar"}},
      {R"({"progressBar": {"style": "neon"}, "chart": {"type": "kv", "kv": [{"label": "a"}]}})",
       {"progressBar", "table"}},
      {R"({"progressBar": [{"name": "a", "value": 1}]})", {"progressBar", "progressRing", "table"}},
      // A type with nothing of its own still offers itself.
      {R"({"chart": {"type": "heat"}})", {"heat"}},
  };
  // The JSON text is printed on failure, since the cases have no names and one loop runs them all.
  for (const auto& c : cases) EXPECT_EQ(SwappableTypes(DecodeResult(c.result)), c.want) << c.result;
}

}  // namespace
}  // namespace vf::engine
