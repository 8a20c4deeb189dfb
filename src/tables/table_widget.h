#pragma once
// The table widget: the one view of a result's table block. A card shows a
// fixed excerpt; full mode adds a filter, header sorting, row hover, cell
// copy and CSV copy and export. Filter, sort and note are kept per state key
// in the app's tablesState. Interface thread, except the pure functions.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/engine/result.h"
#include "internal/table/table.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

// A cell read as a number after dropping one leading "+", "$", "¥", "€" (in
// that order), one trailing "%" and every ","; empty text is no number.
std::optional<double> parseSortableNumber(std::string_view cell);

// The cell order of the tables: trimmed equal texts tie; two numbers compare
// by value, two times as instants, anything else as lower-cased text. Not a
// consistent order across kinds: sort with stableSortBy. -1, 0 or 1.
int compareTableCells(std::string_view a, std::string_view b);

// The stored positions of the rows that hold the query (trimmed,
// case-insensitive substring of any cell), sorted stably on the column
// (sortCol < 0: their order). The rows are not touched.
std::vector<size_t> tableRowOrder(const std::vector<table::Row>& rows, std::string_view query, int64_t sortCol,
                                  bool desc);
// The rows of tableRowOrder, copied.
std::vector<table::Row> filterAndSortTableRows(const std::vector<table::Row>& rows, std::string_view query,
                                               int64_t sortCol, bool desc);
// Sorts rows in place on the column by the cell order; equal keys keep order.
void sortRowsByColumn(std::vector<table::Row>& rows, size_t col, bool desc);

// Every column title, then the rows as given. No byte-order mark.
std::string tableSpecToCSV(const engine::TableSpec& spec, const std::vector<table::Row>& rows);

// The colour of a "status" cell and of a "delta" cell.
ui::Color statusColor(std::string_view cell, const palette& p);
ui::Color deltaColor(std::string_view cell, const palette& p);

// One cell in the column's format; onClick (when clickable and the cell is
// not empty) runs on a click.
ui::El renderTableCell(ui::Frame& f, const engine::TableColumn& col, const std::string& cell, const palette& p,
                       bool clickable, const std::function<void()>& onClick);

// A CSV export: the path written, an error, or neither (cancelled).
struct csvExport {
  std::string path;
  std::optional<Error> err;
};
// Asks for a path on a background task (the save dialog titled "导出 CSV"
// offering proposed) and writes a UTF-8 byte-order mark and csv there with
// mode 0644; done runs on the interface thread.
void exportCSV(app& a, std::string proposed, std::string csv, std::function<void(csvExport)> done);

// Draws the widget under the state key; spec may be absent. limit and width
// (0: none) matter in card mode only.
void tableWidgetViewWidth(ui::Frame& f, app& a, const std::string& key, const engine::TableSpec* spec, bool full,
                          int64_t limit, float width);

}  // namespace vf
