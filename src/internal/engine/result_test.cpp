/*
 * Pins how a result record is read from JSON, how it is written back, and the rules computed from
 * it. JSON text goes through DecodeResult and the record is inspected directly; the one case that
 * expects a refusal calls Result::fromJson to get at the error. The writing test compares dumped
 * text, so key order and the difference between null, empty and absent are part of what it fixes.
 */
#include "internal/engine/result.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "internal/engine/decode_test_util.h"

namespace vf::engine {
namespace {

// A bare list becomes Items with no style. In an object, items wins over progress, and progress is
// used when items is empty: the last row has items [] and progress p, so p is read.
TEST(ProgressBar, ReadsAListOrAnObject) {
  struct Case {
    const char* json;
    std::vector<std::string> names;
    std::string style;
  } cases[] = {
      {R"([{"name": "a", "value": 1}, {"name": "b"}])", {"a", "b"}, ""},
      {R"({"progress": [{"name": "a", "value": 1}, {"name": "b"}]})", {"a", "b"}, ""},
      {R"({"items": [{"name": "i"}], "progress": [{"name": "p"}], "style": "neon"})", {"i"}, "neon"},
      {R"({"items": [], "progress": [{"name": "p"}], "style": "matrix", "rows": 3})", {"p"}, "matrix"},
  };
  for (const auto& c : cases) {
    Result r = DecodeResult(std::string(R"({"progressBar": )") + c.json + "}");
    ASSERT_TRUE(r.ProgressBar) << c.json;
    std::vector<std::string> names;
    for (const Progress& p : r.ProgressBar->Items) names.push_back(p.Name);
    EXPECT_EQ(names, c.names) << c.json;
    EXPECT_EQ(r.ProgressBar->Style.Style, c.style) << c.json;
  }
  EXPECT_FALSE(DecodeResult(R"({"progressBar": null})").ProgressBar);
  // Decoding is strict: the string "1" is not turned into a number, and the error names the inner
  // Progress record.
  auto bad = Result::fromJson(Json::parse(R"({"progressBar": {"items": [{"value": "1"}]}})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "json: cannot unmarshal string into Progress field value of type float64");
}

TEST(Progress, PercentAndRaw) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    // Raw is the percentage with a floor of 0 but no ceiling, and Percent also stops at 100. A max
    // of zero or less counts as 100, so 250/-1 gives raw 250 and percent 100, while 1/4 gives 25
    // for both.
    double value, max, percent, raw;
  } cases[] = {
      {150, 100, 100, 150}, {5, 0, 5, 5}, {-3, 10, 0, 0}, {1, 4, 25, 25}, {nan, 10, 0, 0}, {250, -1, 100, 250},
  };
  for (const auto& c : cases) {
    Progress p{.Value = c.value, .Max = c.max};
    EXPECT_EQ(p.Percent(), c.percent) << c.value << "/" << c.max;
    EXPECT_EQ(p.Raw(), c.raw) << c.value << "/" << c.max;
  }
}

TEST(Result, WritesKeysAsStoredAndReadsThemBack) {
  Result empty;
  // Absent lists and the chart are written as null here, while optional parts such as progressBar
  // and menu are left out.
  EXPECT_EQ(json::Dump(empty.toJson()),
            R"({"title":"","icon":"","big":"","sub":"","lines":null,"chart":null,"stats":null,"images":null,)"
            R"("dataAt":0,"stale":false})");

  Result r = DecodeResult(R"({
    "title": "T", "big": "1", "logs": ["never read"],
    "chart": {"type": "progress", "bar": {"height": 0.1, "stacked": false, "animate": true},
              "ring": {"size": 1.5}, "clock": {"zones": [{"label": "Kolkata", "offset": 330}]},
              "grid": {"rows": [{"cells": [-1, 2]}]}, "table": {"columns": [{"title": "a"}], "rows": [["x"]]}},
    "progressBar": [{"name": "p", "value": 3}],
    "menubar": {"title": "m", "tooltip": ""}, "menu": [{"label": "a", "items": [{"label": "b"}]}],
    "layout": {}, "pager": {"total": 2}, "actions": [{"label": "go", "action": "refresh"}]})");
  EXPECT_TRUE(r.Logs.empty());
  Json out = r.toJson();
  EXPECT_EQ(json::Dump(out["chart"]["bar"]), R"({"height":0.1,"stacked":false,"animate":true})");
  EXPECT_EQ(json::Dump(out["chart"]["ring"]), R"({"size":1.5})");
  EXPECT_EQ(json::Dump(out["chart"]["clock"]), R"({"zones":[{"label":"Kolkata","offset":330}]})");
  EXPECT_EQ(json::Dump(out["chart"]["table"]), R"({"columns":[{"title":"a"}],"rows":[["x"]]})");
  // The bare list from the input comes back in object form, with the max it never had written as
  // 0.
  EXPECT_EQ(json::Dump(out["progressBar"]), R"({"items":[{"name":"p","value":3,"max":0}]})");
  EXPECT_EQ(json::Dump(out["menubar"]), R"({"title":"m","tooltip":""})");
  EXPECT_EQ(json::Dump(out["menu"]), R"([{"label":"a","items":[{"label":"b"}]}])");
  // A present but empty layout is kept as {}, distinct from having none.
  EXPECT_EQ(json::Dump(out["layout"]), "{}");
  EXPECT_EQ(json::Dump(out["actions"]), R"([{"label":"go","action":"refresh"}])");
  EXPECT_FALSE(out.contains("logs"));
  // What is written reads back to the same record.
  EXPECT_EQ(json::Dump(Must(Result::fromJson(out)).toJson()), json::Dump(out));
}

// A big text counts unless it is empty or "--". A chart or progress bar counts by being present,
// even when empty, but lines alone do not.
TEST(Result, HasContent) {
  struct Case {
    const char* json;
    bool want;
  } cases[] = {
      {R"({"big": "--"})", false},    {R"({"big": ""})", false},
      {R"({"big": "0"})", true},      {R"({"chart": {}})", true},
      {R"({"progressBar": []})", true}, {R"({"stats": [{"label": "a"}]})", true},
      {R"({"images": [{"url": "u"}]})", true}, {R"({"lines": ["only lines"]})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeResult(c.json).HasContent(), c.want) << c.json;
}

}  // namespace
}  // namespace vf::engine
