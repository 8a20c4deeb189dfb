#pragma once
// The model of data tables that does not touch the store: typing a column,
// the rows of a table bound to a metric series and the points written back,
// the built-in tables, and the card a table draws. The application object
// feeds these with its store and settings. Pure functions; any thread.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/result.h"
#include "internal/table/table.h"

namespace vf::table {

// The type of a column: most of its non-empty cells are numbers, dates, or
// both (eight-digit dates).
struct column {
  bool numeric = false;
  bool dates = false;
  friend bool operator==(const column&, const column&) = default;
};

// Types the column at index over the rows that have a non-empty cell there;
// a kind needs at least 60 % of them. NaN and infinities count as numbers.
column kindOfColumn(const std::vector<Row>& rows, size_t index);

// A point of a metric series, as the store keeps it: Unix milliseconds and a value.
using Point = engine::Point;

struct BuiltinTable {
  std::string_view ID;
  std::string_view Name;
  std::string_view Metric;
  std::string_view Icon;
};
// Seeded at start-up in this order.
inline constexpr std::array<BuiltinTable, 2> BuiltinTables{{
    {"weight-data", "体重数据", "weight", "scale"},
    {"gold-data", "金价数据", "gold", "coins"},
}};

// Colours of the card chart's series, used in turn; also the most series a
// card plots.
inline constexpr std::array<std::string_view, 4> SeriesColors{"#3B82F6", "#F59E0B", "#10B981",
                                                              "#8B5CF6"};

inline constexpr std::string_view TableDescription = "数据表：可以编辑、导入 Excel 或 CSV";
inline constexpr std::string_view TableVersion = "1.0.0";

// The icon of a data table: "scale" for the weight metric, "coins" for any
// other metric, "file-spreadsheet" without metric or without a table record.
std::string_view TableIcon(const std::optional<std::string_view>& metric);

// The interface language's text for a Chinese interface text.
using Translate = std::function<std::string(std::string_view)>;

// The two column names of a table bound to a metric: time and weight with its
// unit for "weight", time and gold price for any other metric.
std::vector<std::string> BoundColumns(std::string_view metric, std::string_view weightUnit,
                                      const Translate& tr);

// A series as rows of minute text and two-decimal text; weights shown in 斤
// are doubled.
std::vector<Row> BoundRows(const std::vector<Point>& series, std::string_view metric,
                           std::string_view weightUnit);

struct BoundPoints {
  std::vector<Point> Points;  // sorted by time, stable
  int Skipped = 0;            // rows whose time or value did not read
};
// Rows of a bound table back into points: first cell a time, second a
// number; rows with both blank are passed over; 斤 weights are halved.
BoundPoints PointsOf(const std::vector<Row>& rows, std::string_view metric,
                     std::string_view weightUnit);

// The chart a table card draws (its type is "line").
struct CardSeries {
  std::string Name;
  std::string Color;
  std::vector<double> Points;
};
struct CardChart {
  std::vector<CardSeries> Series;
  std::vector<std::string> Labels;
  std::vector<std::string> XLabels;
};
// The content of a table's card besides its title and icon.
struct Card {
  std::string Big;
  std::string Sub;
  std::optional<CardChart> Chart;
};

// Plots up to four numeric (non-date) columns over the last 240 rows, in date
// order when the label column holds dates; the big text is the last value of
// the first series, or the row count without a chart.
// sizeText words the row and column counts; without it, tr("%d 行 · %d 列").
using SizeText = std::function<std::string(size_t rows, size_t columns)>;
Card TableCard(const std::vector<std::string>& columns, const std::vector<Row>& rows,
               const Translate& tr, const SizeText& sizeText = nullptr);

// Local time as YYYY-MM-DD hh:mm.
std::string MinuteText(int64_t ms);
// Rounded half away from zero to two decimals, fewest digits: 12.5, 3.
std::string TwoDecimals(double v);

}  // namespace vf::table
