/*
 * Checks ExtractTable from end to end with one table of cases: a result's JSON text goes in, and
 * the whole extracted table comes out as text to compare. Each case is decoded by DecodeResult,
 * run through ExtractTable and flattened by show, so a single string covers titles, alignment,
 * formats, cells and flags. The cases walk through the chart types and also pin the order in which
 * empty parts give way to the next source. A change to a title, a column order or a number form
 * therefore shows up here as a text difference.
 */
#include "internal/engine/extract_table.h"

#include <gtest/gtest.h>

#include "internal/engine/decode_test_util.h"

namespace vf::engine {
namespace {

// A table as text: the columns (with <align,format> when set), one line per
// row, then the flags that are set.
std::string show(const std::optional<TableSpec>& t) {
  // Keeps "no table" apart from a table without rows, which would still print its title line and
  // its flags.
  if (!t) return "(none)";
  std::string out;
  // Separators go before every column but the first, so a blank title still leaves a visible gap
  // between its neighbours.
  for (size_t i = 0; i < t->Columns.size(); ++i) {
    const TableColumn& c = t->Columns[i];
    out += (i ? " | " : "") + c.Title;
    // Both slots are printed as soon as one is set, which tells an alignment alone, "<right,>",
    // from a format alone, "<,badge>".
    if (!c.Align.empty() || !c.Format.empty()) out += "<" + c.Align + "," + c.Format + ">";
  }
  out += "\n";
  for (const auto& row : t->Rows) {
    // Follows the row's own length and not the number of columns, so a row with a missing cell
    // prints one separator fewer and fails the comparison. A blank last cell shows as a trailing "
    // | ".
    for (size_t i = 0; i < row.size(); ++i) out += (i ? " | " : "") + row[i];
    out += "\n";
  }
  // Each flag brings its own trailing space, hence "[searchable striped ]" with a space before the
  // bracket, and "[]" when no flag is set. Expected texts must keep that space.
  out += "[";
  if (t->Searchable) out += "searchable ";
  if (t->Striped) out += "striped ";
  // Zero prints nothing, so an expected text without "sortBy" also asserts that no sort column was
  // set.
  if (t->SortBy) out += "sortBy=" + std::to_string(t->SortBy) + " ";
  if (t->Desc) out += "desc ";
  out += "]";
  return out;
}

// One input and its expected text. The fields are filled by position from string literals, which
// live as long as the program, so plain pointers are enough; keep the order when adding a field.
struct Case {
  // Becomes the last part of the test's name, so it must be unique within the array and hold only
  // letters, digits and underscores.
  const char* name;
  const char* lang;
  // Must be valid JSON that decodes to a Result: bad text stops the whole test binary and not just
  // this case.
  const char* result;
  // Compared character for character, including trailing spaces, the line break after the last row
  // and the bracketed flags.
  const char* want;
};

// Adds no state or setup of its own; it exists to carry the Case parameter to the test body.
class Recipes : public testing::TestWithParam<Case> {};

// The body runs once per entry of recipes, and each run decodes its own result, so cases cannot
// affect one another.
TEST_P(Recipes, Extract) {
  const Case& c = GetParam();
  // The extracted table comes first and the expected text second, which is the order in which a
  // failure prints them.
  EXPECT_EQ(show(ExtractTable(c.lang, DecodeResult(c.result))), c.want);
}

// Entries are independent and their order is free; a new one becomes a test without further
// wiring. Several give data in two places to prove which one wins:
// "EmptyKVGivesTheStatsNotTheSeries" has both series and stats behind an empty list, and the stats
// must appear. Others sit on an edge: a latency of 400 is already "warn", an offset of 330 reads
// as 5.5 hours, and a candle opening at -2 and closing at -1 shows "+1.00" without a percent sign.
// Copied tables expect no "striped", since their input does not set it.
const Case recipes[] = {
    {"ProgressBar", "zh",
     R"({"progressBar": {"items": [{"name": "CPU", "value": 3, "max": 10, "unit": "GB"},
         {"name": "Pct", "value": 50.5}, {"name": "Over", "value": 250, "max": 100}, {"name": "Neg", "value": -5}]},
         "chart": {"type": "kv", "kv": [{"label": "ignored"}]}})",
     "项目 | 当前<right,number> | 目标<right,number> | 完成度<right,badge>\n"
     "CPU | 3GB | 10GB | 30%\n"
     "Pct | 50.5 | 100% | 51%\n"
     "Over | 250 | 100 | 250%\n"
     "Neg | -5 | 100% | 0%\n"
     "[searchable striped ]"},
    {"EmptyProgressBarFallsToTheChart", "en",
     R"({"progressBar": {"items": []}, "chart": {"type": "kv",
         "kv": [{"label": "Disk", "value": "80%", "sub": "root", "badge": "hot", "status": "warn"}]}})",
     "Metric | Value<right,> | Status<,status> | Badge<,badge> | Note\n"
     "Disk | 80% | warn | hot | root\n"
     "[searchable striped ]"},
    {"EmptyKVGivesTheStatsNotTheSeries", "zh",
     R"({"chart": {"type": "kv", "series": [{"points": [1]}]}, "stats": [{"label": "A", "value": "1", "sub": "s"}]})",
     "指标 | 数值<right,> | 说明\n"
     "A | 1 | s\n"
     "[striped ]"},
    {"Heat", "zh",
     R"({"chart": {"type": "heat", "grid": {"columns": ["a", "b"],
         "rows": [{"label": "r1", "note": "n", "cells": [1, -1, 5]}, {"label": "r2", "cells": [2.5]}],
         "average": [1.5, -1]}}})",
     "项目 | a<right,number> | b<right,number>\n"
     "r1 (n) | 1 | —\n"
     "r2 | 2.5 | \n"
     "平均 | 1.5 | \n"
     "[searchable striped ]"},
    {"BentoDetailTable", "zh",
     R"({"chart": {"type": "bento", "bento": {"probes": {"items": [{"name": "x", "latency": 1}]},
         "detailTable": {"columns": [{"title": "K"}], "rows": [["v"]], "sortBy": 1}}}})",
     "K\nv\n[searchable sortBy=1 ]"},
    {"BentoProbes", "zh",
     R"({"chart": {"type": "bento", "bento": {"probes": {"items": [
         {"name": "a", "tag": "CN", "latency": -1},
         {"name": "b", "latency": 400, "success": 9, "total": 10},
         {"name": "c", "latency": 20, "text": "n/a", "status": "info"}]}}}})",
     "站点 | 分组<,badge> | 延迟<right,> | 成功率<right,> | 状态<,status>\n"
     "a | CN | 超时 | — | err\n"
     "b |  | 400ms | 9/10 | warn\n"
     "c |  | n/a | — | info\n"
     "[searchable striped ]"},
    {"BentoPills", "en",
     R"({"chart": {"type": "bento", "bento": {"pills": {"items": [{"value": "1.2.3.4", "flag": "us", "badge": "v4", "sub": "home"}]}}}})",
     "Node | Region<center,badge> | Badge<,badge> | Note\n"
     "1.2.3.4 | US | v4 | home\n"
     "[searchable striped ]"},
    {"BentoCells", "zh",
     R"({"chart": {"type": "bento", "bento": {"cells": [{"title": "T", "value": "V", "badge": "B", "status": "ok", "sub": "S"}]}}})",
     "项目 | 数值<right,> | 标签<,badge> | 状态<,status> | 说明\n"
     "T | V | B | ok | S\n"
     "[searchable striped ]"},
    {"EmptyBentoGivesTheImages", "zh",
     R"({"chart": {"type": "bento", "bento": {"maskable": true}}, "images": [{"url": "u", "caption": "c", "source": "s"}]})",
     "# | 说明 | 来源 | 图片地址\n"
     "1 | c | s | u\n"
     "[striped ]"},
    {"Clock", "en",
     R"({"chart": {"type": "clock", "clock": {"zones": [{"label": "BJ", "offset": 8}, {"label": "IN", "offset": 330},
         {"label": "NL", "offset": -3.5}]}}})",
     "Region | UTC Offset<right,>\n"
     "BJ | UTC+8.0\n"
     "IN | UTC+5.5\n"
     "NL | UTC-3.5\n"
     "[striped ]"},
    {"Donut", "zh",
     R"({"chart": {"type": "donut", "slices": [{"name": "a", "value": 1, "unit": "个"}, {"name": "b", "value": 3},
         {"name": "c", "value": -2}]}})",
     "分类 | 数值<right,number> | 单位<center,> | 占比<right,badge>\n"
     "a | 1 | 个 | 25.0%\n"
     "b | 3 |  | 75.0%\n"
     "c | -2 |  | 0%\n"
     "[searchable striped ]"},
    {"DonutAllZero", "zh", R"({"chart": {"type": "donut", "slices": [{"name": "a"}, {"name": "b"}]}})",
     "分类 | 数值<right,number> | 单位<center,> | 占比<right,badge>\n"
     "a | 0 |  | 0%\n"
     "b | 0 |  | 0%\n"
     "[searchable striped ]"},
    {"Gauge", "zh",
     R"({"chart": {"type": "gauge", "gauge": {"used": 30, "limit": 100, "unit": "GB", "label": "Q", "reset": "1d"}}})",
     "项目 | 已用<right,number> | 限额<right,number> | 剩余<right,number> | 剩余比例<right,badge> | 重置\n"
     "Q | 30GB | 100GB | 70GB | 70% | 1d\n"
     "[striped ]"},
    {"GaugeOverLimit", "en", R"({"chart": {"type": "gauge", "gauge": {"used": 120, "limit": 100}}})",
     "Item | Used<right,number> | Limit<right,number> | Left<right,number> | Share<right,badge> | Reset\n"
     " | 120 | 100 | 0 | 0% | \n"
     "[striped ]"},
    {"ChartTableCopied", "zh",
     R"({"chart": {"type": "table", "table": {"columns": [{"title": "A", "align": "right"}, {"title": "B"}],
         "rows": [["1", "2"]], "sortBy": 2, "desc": true}}})",
     "A<right,> | B\n1 | 2\n[searchable sortBy=2 desc ]"},
    {"Candle", "en",
     R"({"chart": {"type": "candle", "labels": ["d1"], "candles": [{"o": 10, "h": 12, "l": 9, "c": 11},
         {"o": 0, "h": 1, "l": 0, "c": 1}, {"o": -2, "h": 0, "l": -3, "c": -1}]}})",
     "Time | Open<right,number> | High<right,number> | Low<right,number> | Close<right,number> | Change<right,delta>\n"
     "d1 | 10 | 12 | 9 | 11 | +10.00%\n"
     "#2 | 0 | 1 | 0 | 1 | +1.00\n"
     "#3 | -2 | 0 | -3 | -1 | +1.00\n"
     "[searchable striped ]"},
    {"Panels", "zh",
     R"({"chart": {"type": "panels", "labels": ["x"], "panels": [
         {"title": "CPU", "series": [{"name": "user", "points": [1, 2, 3]}, {"name": "CPU", "points": [4]}]},
         {"title": "", "series": [{"name": "mem", "points": [5, 6]}]},
         {"title": "Net", "series": [{"name": "", "offset": 1, "points": [7]}]}]}})",
     "标签 | CPU · user<right,number> | CPU<right,number> | mem<right,number> | Net<right,number>\n"
     "x | 1 | 4 | 5 | 7\n"
     "#2 | 2 |  | 6 | \n"
     "#3 | 3 |  |  | \n"
     "[searchable striped ]"},
    {"PanelsWithoutPointsGiveTheStats", "zh",
     R"({"chart": {"type": "panels", "panels": [{"title": "A", "series": [{"name": "s"}]}]},
         "stats": [{"label": "L", "value": "V", "sub": ""}]})",
     "指标 | 数值<right,> | 说明\nL | V | \n[striped ]"},
    {"Contrib", "zh",
     R"({"chart": {"type": "contrib", "contrib": {"unit": "次", "cells": [{"date": "2024-01-01", "value": 3, "label": "l"}]}}})",
     "日期 | 数值<right,number> | 说明\n"
     "2024-01-01 | 3次 | l\n"
     "[searchable striped ]"},
    {"ProgressChart", "en",
     R"({"chart": {"type": "progressRing", "progress": [{"name": "Goal", "value": 2, "max": 8}]}})",
     "Item | Current<right,number> | Target<right,number> | Progress<right,badge>\n"
     "Goal | 2 | 8 | 25%\n"
     "[searchable striped ]"},
    {"Checklist", "en",
     R"({"chart": {"type": "checklist", "checklist": [{"label": "a", "done": true, "badge": "b", "note": "n"}, {"label": "c"}]}})",
     "Status<,badge> | Task | Tag<,badge> | Note\n"
     "Done | a | b | n\n"
     "Todo | c |  | \n"
     "[searchable striped ]"},
    {"Countdown", "zh",
     R"({"chart": {"type": "countdown", "countdown": [{"label": "e", "target": "2025-01-01", "start": "2024-01-01", "note": "n"}]}})",
     "事件 | 目标日期 | 起始日期 | 说明\n"
     "e | 2025-01-01 | 2024-01-01 | n\n"
     "[striped ]"},
    {"SeriesLabelsAndOffsets", "zh",
     R"({"chart": {"type": "line", "labels": ["a", ""], "series": [{"name": "s", "points": [1, 2, 3, 4]},
         {"offset": 2, "points": [5, 6]}]}})",
     "标签 | s<right,number> | 序列 2<right,number>\n"
     "a | 1 | \n"
     "#2 | 2 | \n"
     "#3 | 3 | 5\n"
     "#4 | 4 | 6\n"
     "[searchable striped ]"},
    {"SeriesNumberForms", "en",
     R"({"chart": {"type": "", "series": [{"points": [3, 0.5, 2.25, 12.5, 1234.567, -0.125, 1000000000000.5]}]}})",
     "Label | Series 1<right,number>\n"
     "#1 | 3\n#2 | 0.5\n#3 | 2.25\n#4 | 12.5\n#5 | 1234.57\n#6 | -0.125\n#7 | 1000000000000.5\n"
     "[searchable striped ]"},
    {"UnknownTypeUsesTheSeries", "zh", R"({"chart": {"type": "sparkle", "series": [{"name": "s", "points": [1]}]}})",
     "标签 | s<right,number>\n#1 | 1\n[searchable striped ]"},
    {"SeriesWithoutPointsGivesNothing", "zh", R"({"chart": {"type": "line", "series": [{"name": "s"}]}})", "(none)"},
    {"CalendarWithStats", "en",
     R"({"chart": {"type": "calendar"}, "stats": [{"label": "Lunar", "value": "1st month 1st", "sub": "Jia-Chen"}]})",
     "Metric | Value<right,> | Note\nLunar | 1st month 1st | Jia-Chen\n[striped ]"},
    {"CalendarAlone", "zh", R"({"chart": {"type": "calendar"}})", "(none)"},
    {"OnlyBig", "zh", R"({"big": "42"})", "(none)"},
};

// Feeds the whole array to the suite and names each run after its case instead of its index, so a
// failure reads "ExtractTable/Recipes.Extract/Heat" and one case can be picked with a test filter.
// GoogleTest rejects duplicate or malformed names when it registers the tests.
INSTANTIATE_TEST_SUITE_P(ExtractTable, Recipes, testing::ValuesIn(recipes),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vf::engine
