/*
 * Turns tables of text cells into summary cards with a chart, and converts between such tables and
 * time series. BoundRows writes points out as text and PointsOf reads rows back, so both take
 * their unit conversion from the same helper. TableCard judges the columns first, then picks those
 * to plot, orders and trims the rows, and builds series and labels from that one order. No state
 * is kept between calls.
 */
#include "internal/table/datatable.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "internal/base/format.h"
#include "internal/base/text.h"

namespace vf::table {

namespace {

constexpr size_t plottedRows = 240;

// Points hold kilograms and one kilogram is two 斤, so 61.5 is shown as 123 and read back as 61.5.
// Any other unit passes through unconverted.
bool halves(std::string_view metric, std::string_view unit) {
  return metric == "weight" && unit == "斤";
}

}  // namespace

// Blank cells and rows too short to reach the column don't count. Of 5 filled cells, 3 numbers are
// enough. Both flags can be set at once.
column kindOfColumn(const std::vector<Row>& rows, size_t index) {
  size_t n = 0, numbers = 0, times = 0;
  for (const Row& r : rows) {
    if (index >= r.size() || text::TrimSpace(r[index]).empty()) continue;
    ++n;
    if (Number(r[index])) ++numbers;
    if (Time(r[index])) ++times;
  }
  // Without this return, zero counts would meet a need of zero and set both flags.
  if (n == 0) return {};
  const double need = 0.6 * static_cast<double>(n);
  return {.numeric = static_cast<double>(numbers) >= need,
          .dates = static_cast<double>(times) >= need};
}

std::string_view TableIcon(const std::optional<std::string_view>& metric) {
  if (!metric || metric->empty()) return "file-spreadsheet";
  return *metric == "weight" ? "scale" : "coins";
}

std::vector<std::string> BoundColumns(std::string_view metric, std::string_view weightUnit,
                                      const Translate& tr) {
  if (metric == "weight")
    return {tr("时间"), tr("体重") + tr("（") + std::string(weightUnit) + tr("）")};
  return {tr("时间"), tr("金价") + tr("（") + tr("元/克") + tr("）")};
}

// The time text stops at the minute, so seconds don't survive a trip through PointsOf.
std::vector<Row> BoundRows(const std::vector<Point>& series, std::string_view metric,
                           std::string_view weightUnit) {
  const bool doubled = halves(metric, weightUnit);
  std::vector<Row> rows;
  rows.reserve(series.size());
  for (const Point& p : series)
    rows.push_back({MinuteText(p.T), TwoDecimals(doubled ? p.V * 2 : p.V)});
  return rows;
}

BoundPoints PointsOf(const std::vector<Row>& rows, std::string_view metric,
                     std::string_view weightUnit) {
  const bool halved = halves(metric, weightUnit);
  BoundPoints out;
  for (const Row& r : rows) {
    const std::string_view time = r.size() > 0 ? std::string_view(r[0]) : "";
    const std::string_view value = r.size() > 1 ? std::string_view(r[1]) : "";
    // A row with both cells blank is dropped without counting as skipped; one with a single
    // unreadable cell counts.
    if (text::TrimSpace(time).empty() && text::TrimSpace(value).empty()) continue;
    auto t = Time(time);
    auto v = Number(value);
    if (!t || !v) {
      ++out.Skipped;
      continue;
    }
    out.Points.push_back({.T = t->UnixMs(), .V = halved ? *v / 2 : *v});
  }
  // Stable, so points of the same time keep their row order.
  std::stable_sort(out.Points.begin(), out.Points.end(),
                   [](const Point& a, const Point& b) { return a.T < b.T; });
  return out;
}

Card TableCard(const std::vector<std::string>& columns, const std::vector<Row>& rows,
               const Translate& tr, const SizeText& sizeText) {
  Card card;
  if (rows.empty()) {
    card.Big = "—";
    card.Sub = tr("还没有数据");
    return card;
  }
  std::vector<column> kinds;
  kinds.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) kinds.push_back(kindOfColumn(rows, i));

  // The first column gives the labels unless it holds plain numbers; then it is plotted too and
  // rows are labelled 1, 2, 3.
  const bool labelled = !columns.empty() && !(kinds[0].numeric && !kinds[0].dates);
  std::vector<size_t> plotted;
  for (size_t i = labelled ? 1 : 0; i < columns.size() && plotted.size() < SeriesColors.size();
       ++i)
    if (kinds[i].numeric && !kinds[i].dates) plotted.push_back(i);

  card.Sub = sizeText ? sizeText(rows.size(), columns.size())
                      : vf::format(tr("%d 行 · %d 列"), rows.size(), columns.size());
  if (plotted.empty()) {
    card.Big = std::to_string(rows.size());
    return card;
  }

  std::vector<const Row*> order;
  order.reserve(rows.size());
  for (const Row& r : rows) order.push_back(&r);
  if (labelled && kinds[0].dates) {
    // A first cell that is not a time sorts as the earliest time.
    std::vector<std::pair<std::optional<Instant>, const Row*>> keyed;
    keyed.reserve(order.size());
    for (const Row* r : order) keyed.emplace_back(r->empty() ? std::nullopt : Time((*r)[0]), r);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
      if (!a.first) return bool(b.first);
      if (!b.first) return false;
      return Before(*a.first, *b.first);
    });
    for (size_t i = 0; i < keyed.size(); ++i) order[i] = keyed[i].second;
  }
  // Cut after sorting, so the latest rows stay: of 300, the first 60 go. The size in Sub still
  // counts them all.
  if (order.size() > plottedRows) order.erase(order.begin(), order.end() - plottedRows);

  CardChart chart;
  for (size_t k = 0; k < plotted.size(); ++k) {
    const size_t col = plotted[k];
    auto at = [&](const Row* r) -> std::optional<double> {
      return col < r->size() ? Number((*r)[col]) : std::nullopt;
    };
    // Gaps repeat the previous value; before the first number, that number.
    double prev = 0;
    // A gap, 5, a gap, 7 becomes 5, 5, 5, 7; a column without numbers in the kept rows stays at 0.
    // Each series thus has one point per label.
    for (const Row* r : order) {
      if (auto v = at(r)) {
        prev = *v;
        break;
      }
    }
    CardSeries s{.Name = columns[col], .Color = std::string(SeriesColors[k % SeriesColors.size()])};
    s.Points.reserve(order.size());
    for (const Row* r : order) {
      if (auto v = at(r)) prev = *v;
      s.Points.push_back(prev);
    }
    chart.Series.push_back(std::move(s));
  }
  for (size_t i = 0; i < order.size(); ++i) {
    if (labelled) {
      chart.Labels.push_back(order[i]->empty() ? std::string() : (*order[i])[0]);
    } else {
      chart.Labels.push_back(std::to_string(i + 1));
    }
  }
  if (chart.Labels.size() >= 2) chart.XLabels = {chart.Labels.front(), chart.Labels.back()};
  // Neither list can be empty here, as the early returns took those cases. The value may be one
  // carried over a gap.
  card.Big = TwoDecimals(chart.Series.front().Points.back());
  if (labelled) card.Sub = chart.Labels.back() + " · " + card.Sub;
  card.Chart = std::move(chart);
  return card;
}

std::string MinuteText(int64_t ms) {
  int64_t secs = ms / 1000;
  // Division truncates toward zero, so times before 1970 need a step down: -1 ms belongs to second
  // -1, not 0.
  if (ms % 1000 < 0) --secs;
  const auto t = static_cast<time_t>(secs);
  std::tm tm{};
  localtime_r(&t, &tm);
  return vf::format("%04d-%02d-%02d %02d:%02d", static_cast<int64_t>(tm.tm_year) + 1900,
                    tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min);
}

std::string TwoDecimals(double v) { return FormatFloatF(std::round(v * 100) / 100, -1); }

}  // namespace vf::table
