#pragma once
// Tables as the user imports them: CSV, TSV, plain text, JSON and XLSX all end
// in one normal form, a rectangle of trimmed cell texts (see Rect), and one set
// of rules says what a cell means (Number, Time) and whether the first row is a
// header (Header). The package has no state: every function is pure (times use
// the local zone) and safe on any thread. Errors carry Chinese texts meant to be
// shown to the user unchanged.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/json.h"

namespace vf::table {

// One row of cell texts (UTF-8).
using Row = std::vector<std::string>;

// The text of cell i; a short row reads as empty past its end.
inline std::string_view CellAt(const Row& r, size_t i) { return i < r.size() ? std::string_view(r[i]) : ""; }

// The normal form holds at most this many columns, and rows: a header and
// 20,000 data rows. More is cut silently.
inline constexpr size_t MaxColumns = 40;
inline constexpr size_t MaxRows = 20001;

inline const Error ErrNoContent = Sentinel("没有内容");
inline const Error ErrLegacyXLS = Sentinel("不支持旧的 .xls 格式，请在 Excel 里另存为 .xlsx 或 .csv");
inline const Error ErrEncoding = Sentinel("无法识别文件编码，请另存为 UTF-8 的 CSV");
inline const Error ErrNoJSONTable = Sentinel("JSON 里没有表格数据");
inline const Error ErrEmptyJSONArray = Sentinel("JSON 数组为空");
inline const Error ErrBadJSONTable = Sentinel("无法解析 JSON 表格");
inline const Error ErrNotXLSX = Sentinel("不是有效的 .xlsx 文件");
inline const Error ErrNoSheet = Sentinel("文件里没有工作表");
inline const Error ErrSheetRead = Sentinel("工作表读取失败");
inline const Error ErrEmptySheet = Sentinel("工作表是空的");

// Reads a file by its base name and bytes: ".xls" is refused, ".json" goes to
// ParseJSON, ".xlsx"/".xlsm" and any other ZIP archive to ParseXLSX, the rest
// is decoded (UTF-8, else GBK) and read by ParseText. Rows come back through
// Rect; Header is left to the caller.
[[nodiscard]] Result<std::vector<Row>> Parse(std::string_view name, std::string_view data);

// Reads delimited text; the delimiter (tab, semicolon or comma) is the most
// frequent one on the first line. Fails with ErrNoContent when no row is left.
[[nodiscard]] Result<std::vector<Row>> ParseText(std::string_view text);

// Reads {"columns": [...], "rows": [[...]]} or a list of flat objects.
// Fails with the JSON reader's error, ErrNoContent, ErrNoJSONTable,
// ErrEmptyJSONArray or ErrBadJSONTable.
[[nodiscard]] Result<std::vector<Row>> ParseJSON(std::string_view data);

// Reads the first worksheet (in tab order) of an XLSX/XLSM workbook. Fails with
// ErrNotXLSX, ErrNoSheet, the archive's error when the sheet cannot be opened,
// ErrSheetRead for broken sheet XML, or ErrEmptySheet.
[[nodiscard]] Result<std::vector<Row>> ParseXLSX(std::string_view data);

// Normalises rows: every row as wide as the widest (trailing blanks not
// counted, at most MaxColumns), cells trimmed of Unicode white space, blank
// rows left out, at most MaxRows rows.
std::vector<Row> Rect(std::vector<Row> rows);

// A table as column names and data rows.
struct Table {
  std::vector<std::string> Columns;
  std::vector<Row> Rows;
};

// Splits off the column names: the first row is a header when one of its
// non-empty cells is neither a number nor a time; otherwise the names are
// "列 1", "列 2", ... and every row is data. Empty names become "列 N".
Table Header(std::vector<Row> rows);

// A cell read as a number: Go-style float syntax (hex floats, inf, nan
// included), else the same after dropping leading currency signs, trailing
// "%" and every ",". Out-of-range values are not numbers.
std::optional<double> Number(std::string_view cell);

// A point in time and the zone it is shown in.
struct Instant {
  int64_t Sec = 0;   // Unix seconds
  int32_t Nsec = 0;  // 0 .. 999,999,999
  // Seconds east of UTC when the time was written with an offset (or "Z");
  // empty for a local time.
  std::optional<int32_t> Offset;

  int64_t UnixMs() const;
  friend bool operator==(const Instant&, const Instant&) = default;
};
inline bool Before(const Instant& a, const Instant& b) {
  return a.Sec < b.Sec || (a.Sec == b.Sec && a.Nsec < b.Nsec);
}

// A cell read as a date or date and time in the local zone (ISO, slashed,
// dotted and eight-digit forms, RFC 3339 with its own offset).
std::optional<Instant> Time(std::string_view cell);

// "YYYY-MM-DD" at midnight of the time's own zone, else "YYYY-MM-DD hh:mm".
std::string FormatTime(const Instant& t);

// Makes a local time from its fields; nullopt when the date does not exist.
std::optional<Instant> LocalTime(int year, int month, int day, int hour = 0, int minute = 0,
                                 int second = 0, int32_t nsec = 0);

// CSV text: the names, then every row unchanged, comma-separated, LF line ends,
// quoted only where needed. No byte-order mark.
std::string WriteCSV(const std::vector<std::string>& columns, const std::vector<Row>& rows);

// A JSON list with one object of strings per row (keys sorted, two-space
// indent, HTML-safe escaping); "[]" for no rows.
std::string WriteJSON(const std::vector<std::string>& columns, const std::vector<Row>& rows);

// One column reduced to counts and, when at least 60 % of its non-empty cells
// are finite numbers, their average and range.
struct ColumnStats {
  int64_t Total = 0;
  int64_t NonEmpty = 0;
  bool Numeric = false;
  int64_t CountNum = 0;
  double Sum = 0;
  double Avg = 0;
  double Min = 0;
  double Max = 0;

  Json toJson() const;
  friend bool operator==(const ColumnStats&, const ColumnStats&) = default;
};

// Statistics of the column at index (from 0); rows without that cell count
// only in Total.
ColumnStats SummarizeColumn(const std::vector<Row>& rows, int64_t index);

}  // namespace vf::table
