// Tables back out as CSV and JSON text, and one column as statistics.

#include "internal/table/table.h"

#include <cmath>
#include <map>

#include "internal/base/json.h"
#include "internal/base/text.h"

namespace vf::table {

namespace {

// Decodes a whole code point, so wide spaces such as U+3000 count too. Empty text has width 0 and
// a bad leading byte is not valid; neither counts as a space.
bool startsWithSpace(std::string_view s) {
  const text::DecodedRune d = text::DecodeRune(s);
  return d.width > 0 && d.Valid() && text::IsSpace(d.r);
}

// Leading white space is quoted because readers that skip it would lose it; a lone \. is quoted
// because some loaders take it as the end of the data.
bool needsQuotes(std::string_view f) {
  if (f.empty()) return false;
  if (f == "\\.") return true;
  if (f.find_first_of(",\"\r\n") != std::string_view::npos) return true;
  return startsWithSpace(f);
}

// An empty field is written as nothing between its commas, and an empty list as a bare line feed.
void writeRecord(std::string& out, const std::vector<std::string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& f = fields[i];
    if (!needsQuotes(f)) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      // Quotes are doubled, so say "hi" becomes "say ""hi"""; line breaks go through as they are.
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += '\n';
}

// JSON strings must be valid UTF-8; bad bytes become U+FFFD each.
std::string validText(const std::string& s) {
  if (text::ValidUTF8(s)) return s;
  return text::Encode(text::Decode(s));
}

}  // namespace

// The header line is written even without columns. Rows are not padded, so a short row gives a
// shorter line.
std::string WriteCSV(const std::vector<std::string>& columns, const std::vector<Row>& rows) {
  std::string out;
  writeRecord(out, columns);
  for (const Row& r : rows) writeRecord(out, r);
  return out;
}

std::string WriteJSON(const std::vector<std::string>& columns, const std::vector<Row>& rows) {
  Json list = Json::array();
  for (const Row& r : rows) {
    // Sorted keys; a later column of the same name wins.
    std::map<std::string, std::string> obj;
    // Goes by the names, not the cells: a short row is filled up with "", and cells beyond the
    // last name are dropped.
    for (size_t i = 0; i < columns.size(); ++i)
      obj[validText(columns[i])] = i < r.size() ? validText(r[i]) : std::string();
    Json o = Json::object();
    for (auto& [k, v] : obj) o[k] = std::move(v);
    list.push_back(std::move(o));
  }
  return json::DumpIndent(list, 2);
}

Json ColumnStats::toJson() const {
  return json::Writer()
      .Put("total", Total)
      .Put("nonEmpty", NonEmpty)
      .Put("numeric", Numeric)
      .Put("countNum", CountNum)
      .Put("sum", Sum)
      .Put("avg", Avg)
      .Put("min", Min)
      .Put("max", Max)
      .Done();
}

ColumnStats SummarizeColumn(const std::vector<Row>& rows, int64_t index) {
  ColumnStats s;
  s.Total = static_cast<int64_t>(rows.size());
  // Total is already set, so a negative index still reports the row count.
  if (index < 0) return s;
  const auto col = static_cast<size_t>(index);
  double lo = 0, hi = 0;
  for (const Row& r : rows) {
    if (col >= r.size()) continue;
    if (text::TrimSpace(r[col]).empty()) continue;
    ++s.NonEmpty;
    const auto v = Number(r[col]);
    // Infinities and NaN stay in NonEmpty but not in CountNum, so they weigh against the column
    // being numeric.
    if (!v || !std::isfinite(*v)) continue;
    // The first number sets both bounds; starting from 0 would give a wrong maximum for a column
    // of negatives.
    if (s.CountNum == 0 || *v < lo) lo = *v;
    if (s.CountNum == 0 || *v > hi) hi = *v;
    ++s.CountNum;
    s.Sum += *v;
  }
  // Three numbers in five cells just pass. NonEmpty above 0 makes CountNum at least 1 here, so the
  // division has a divisor. A column that fails keeps its Sum and CountNum, while Avg, Min and Max
  // stay at their defaults.
  if (s.NonEmpty > 0 &&
      static_cast<double>(s.CountNum) >= 0.6 * static_cast<double>(s.NonEmpty)) {
    s.Numeric = true;
    s.Avg = s.Sum / static_cast<double>(s.CountNum);
    s.Min = lo;
    s.Max = hi;
  }
  return s;
}

}  // namespace vf::table
