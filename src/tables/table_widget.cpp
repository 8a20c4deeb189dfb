/*
 * Draws a table spec as a read-only widget, either full with toolbar and sortable headers or as a
 * short compact list, and holds the cell order, row filter and CSV export behind it. A frame looks
 * up the view's state by key, turns query and sort into a list of stored positions, and draws
 * toolbar, header and rows from that list, so the spec's rows stay where they are. Clicks change
 * the state after the list was made and show in the next frame. The in-place column sort shares
 * the same cell keys but moves the rows themselves.
 */
#include "tables/table_widget.h"

#include <cmath>
#include <utility>

#include "app/app.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "internal/platform/clipboard.h"
#include "internal/platform/file_dialog.h"
#include "internal/ui/components.h"
#include "look/kit.h"
#include "look/tr.h"
#include "tables/stable_sort.h"

namespace vf {

namespace {

// What the cell order needs of one cell, worked out once per sort; the time
// and the lower-cased text only when a comparison asks for them.
struct cellKey {
  std::string_view trimmed;
  // Empty for a blank cell or one that is no number; filled at once by keyOf, unlike the two
  // caches below.
  std::optional<double> num;
  // The outer optional says whether the time was asked for, the inner one whether there is any. A
  // cell without a time is thus remembered as such and not parsed again. Mutable because
  // comparisons see const keys.
  mutable std::optional<std::optional<table::Instant>> time_;
  mutable std::optional<std::string> lower_;

  const std::optional<table::Instant>& time() const {
    if (!time_) time_ = trimmed.empty() ? std::nullopt : table::Time(trimmed);
    return *time_;
  }
  const std::string& lower() const {
    if (!lower_) lower_ = text::ToLower(trimmed);
    return *lower_;
  }
};

// The key borrows the cell's text: it lives no longer than the rows.
cellKey keyOf(std::string_view cell) {
  cellKey k{.trimmed = text::TrimSpace(cell)};
  if (!k.trimmed.empty()) k.num = parseSortableNumber(k.trimmed);
  return k;
}

int sign3(bool less, bool greater) { return less ? -1 : greater ? 1 : 0; }

// Tries the strongest shared reading first: same text, both numbers, both times, then lower-cased
// text. So 9 comes before 10, and 1,000 equals 1000. A number against a word compares as text, and
// a blank cell comes before any other text when ascending.
int compareKeys(const cellKey& a, const cellKey& b) {
  if (a.trimmed == b.trimmed) return 0;
  if (a.num && b.num) return sign3(*a.num < *b.num, *a.num > *b.num);
  if (a.time() && b.time()) return sign3(table::Before(*a.time(), *b.time()), table::Before(*b.time(), *a.time()));
  const int c = a.lower().compare(b.lower());
  return sign3(c < 0, c > 0);
}

// Positions reordered by the cell order of their keys; equal keys keep order.
void sortPositions(std::vector<size_t>& pos, const std::vector<cellKey>& keys, bool desc) {
  // Keys are indexed by stored row position, not by place in pos. Both directions test strictly,
  // so ties stay put when descending too; reversing an ascending result would flip them.
  stableSortBy(pos, [&](size_t later, size_t earlier) {
    const int c = compareKeys(keys[later], keys[earlier]);
    return desc ? c > 0 : c < 0;
  });
}

ui::Align alignOf(const engine::TableColumn& c) {
  if (c.Align == "right") return ui::Align::End;
  if (c.Align == "center") return ui::Align::Center;
  return ui::Align::Start;
}

// Cells have a basis of 0, so widths act as shares of the row: widths 2, 1 and 0 give a half, a
// quarter and a quarter.
float growOf(const engine::TableColumn& c) { return c.Width <= 0 ? 1.f : float(c.Width); }

bool zeroDelta(std::string_view t) { return t == "+0.00%" || t == "+0%" || t == "-0.00%" || t == "-0%"; }

}  // namespace

std::optional<double> parseSortableNumber(std::string_view cell) {
  std::string_view t = text::TrimSpace(cell);
  // Each sign is dropped at most once, in this order, and by its byte length since ¥ and € take
  // several bytes in UTF-8. "+$1,234.5%" becomes "$1,234.5%", then "1,234.5%", and ends as 1234.5.
  for (std::string_view p : {"+", "$", "¥", "€"})
    if (t.starts_with(p)) t.remove_prefix(p.size());
  // The percent sign is dropped without dividing, so 50% ranks as 50, level with a plain 50.
  if (t.ends_with("%")) t.remove_suffix(1);
  const std::string s = text::ReplaceAll(t, ",", "");
  // Trimmed again because removing a sign can bare a space: "$ 5" leaves " 5". A cell of signs
  // alone ends up empty and counts as no number.
  const std::string_view u = text::TrimSpace(s);
  if (u.empty()) return std::nullopt;
  return table::Number(u);
}

int compareTableCells(std::string_view a, std::string_view b) { return compareKeys(keyOf(a), keyOf(b)); }

std::vector<size_t> tableRowOrder(const std::vector<table::Row>& rows, std::string_view query, int64_t sortCol,
                                  bool desc) {
  const std::string q = text::ToLower(text::TrimSpace(query));
  std::vector<size_t> pos;
  pos.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    // An empty query keeps the row without looking at its cells; otherwise the loop stops at the
    // first cell holding the query. A query of blanks was trimmed to empty above and filters
    // nothing.
    bool keep = q.empty();
    for (size_t c = 0; !keep && c < rows[i].size(); c++) keep = text::ToLower(rows[i][c]).find(q) != std::string::npos;
    if (keep) pos.push_back(i);
  }
  // A negative column means unsorted and leaves the positions in stored order.
  if (sortCol >= 0 && pos.size() > 1) {
    // One slot per stored row, though only the kept ones are filled, so that a position indexes
    // its key directly.
    std::vector<cellKey> keys(rows.size());
    for (size_t i : pos) keys[i] = keyOf(table::CellAt(rows[i], size_t(sortCol)));
    sortPositions(pos, keys, desc);
  }
  return pos;
}

std::vector<table::Row> filterAndSortTableRows(const std::vector<table::Row>& rows, std::string_view query,
                                               int64_t sortCol, bool desc) {
  std::vector<table::Row> out;
  for (size_t i : tableRowOrder(rows, query, sortCol, desc)) out.push_back(rows[i]);
  return out;
}

void sortRowsByColumn(std::vector<table::Row>& rows, size_t col, bool desc) {
  std::vector<size_t> pos(rows.size());
  std::vector<cellKey> keys(rows.size());
  for (size_t i = 0; i < rows.size(); i++) pos[i] = i, keys[i] = keyOf(table::CellAt(rows[i], col));
  sortPositions(pos, keys, desc);
  // The rows move only once the sort is done, as the keys point into their cells. pos holds each
  // position exactly once, so no row is moved from twice.
  std::vector<table::Row> out;
  out.reserve(rows.size());
  for (size_t i : pos) out.push_back(std::move(rows[i]));
  rows = std::move(out);
}

// The rows come separately from the spec, which lets the toolbar pass just the filtered rows in
// their shown order.
std::string tableSpecToCSV(const engine::TableSpec& spec, const std::vector<table::Row>& rows) {
  std::vector<std::string> titles;
  for (const engine::TableColumn& c : spec.Columns) titles.push_back(c.Title);
  return table::WriteCSV(titles, rows);
}

ui::Color statusColor(std::string_view cell, const palette& p) {
  // The whole cell must equal a word, apart from case and outer blanks; anything unknown ends up
  // muted. The palette names run against the words: "up" gets p.down and "down" gets p.up, the
  // colours deltaColor gives to falls and rises.
  const std::string w = text::ToLower(text::TrimSpace(cell));
  for (std::string_view s : {"ok", "up", "online", "正常", "在线"})
    if (w == s) return p.down;
  for (std::string_view s : {"err", "error", "down", "异常", "离线"})
    if (w == s) return p.up;
  for (std::string_view s : {"warn", "warning", "偏高", "警告"})
    if (w == s) return p.warn;
  if (w == "info") return p.accent;
  return p.muted;
}

ui::Color deltaColor(std::string_view cell, const palette& p) {
  // Must come before the sign tests, or "+0.00%" would take the colour of a rise.
  if (zeroDelta(cell)) return p.muted;
  if (cell.starts_with("+")) return p.up;
  if (cell.starts_with("-")) return p.down;
  return p.muted;
}

ui::El renderTableCell(ui::Frame& f, const engine::TableColumn& col, const std::string& cell, const palette& p,
                       bool clickable, const std::function<void()>& onClick) {
  const float small = f.Theme().sizeSmall;
  // An empty cell returns before the box is made, so it takes no click and onClick is not called
  // for it.
  if (cell.empty()) return ui::Text(f, "—", {.size = small, .color = p.faint, .noWrap = true});
  // The clickable box takes the press; the drawing inside takes none.
  ui::Row box(f, {.key = "cell", .minWidth = 0, .align = ui::Align::Center, .clip = true,
                  .cursor = clickable ? ui::Cursor::Pointer : ui::Cursor::Default,
                  .sense = clickable ? ui::Sense::Click : ui::Sense::None});
  if (col.Format == "number") {
    ui::Text(f, cell, {.size = small, .weight = 600, .color = p.text, .tabular = true, .singleLine = true});
  } else if (col.Format == "delta") {
    ui::Text(f, cell, {.size = small, .weight = 600, .color = deltaColor(cell, p), .singleLine = true});
  } else if (col.Format == "badge") {
    chip(f, cell, p.accent, p.accent.Alpha(0.14f));
  } else if (col.Format == "status") {
    ui::Row st(f, {.minWidth = 0, .gap = 5, .align = ui::Align::Center});
    ui::Box(f, {.width = 7, .height = 7, .shrink = 0, .background = statusColor(cell, p), .radius = 3.5f});
    ui::Text(f, cell, {.size = small, .color = p.text, .singleLine = true});
  } else {
    ui::Text(f, cell, {.size = small, .color = p.text, .singleLine = true});
  }
  if (clickable && box.Clicked() && onClick) onClick();
  return box;
}

void exportCSV(app& a, std::string proposed, std::string csv, std::function<void(csvExport)> done) {
  // The task owns its texts, as the caller's frame is over by the time the dialog is answered. The
  // title is translated here, before the task starts.
  a.background(
      [csv = std::move(csv), proposed = std::move(proposed), title = tr("导出 CSV")](const Context& ctx) {
        auto path = platform::saveFileDialog(
            ctx, {.title = title, .proposed = proposed, .filters = {{.name = "CSV", .exts = {"csv"}}}});
        if (!path) return csvExport{.err = path.error()};
        // No path and no error gives an empty result, which the toolbar's callback passes over
        // without a note.
        if (path->empty()) return csvExport{};
        // The leading bytes are the UTF-8 byte order mark, by which spreadsheet programs such as
        // Excel recognise the encoding. The clipboard copy goes without it.
        if (auto w = files::WriteFileAtomic(*path, "\xEF\xBB\xBF" + csv, 0644); !w) return csvExport{.err = w.error()};
        return csvExport{.path = *path};
      },
      std::move(done));
}

namespace {

void toolbar(ui::Frame& f, app& a, const std::string& key, tableWidgetState& st, const engine::TableSpec& spec,
             const std::vector<table::Row>& shown, const palette& p) {
  ui::Row bar(f, {.gap = 8, .align = ui::Align::Center, .wrap = true});
  // Counts the spec's rows and not the shown ones; otherwise a filter leaving four or fewer would
  // take away the box it was typed in.
  if (spec.Searchable || spec.Rows.size() > 4) {
    ui::Column box(f, {.width = 220, .shrink = 0});  // the kit's input stretches across its column
    textInput(f, "tsearch:" + key, st.query, tr("筛选表格行…"));
  }
  if (!st.query.empty() && btn(f, "tclear:" + key, tr("清空筛选")).clicked) st.query.clear();
  ui::Text(f, trCount("共 %d 行", shown.size()), {.size = f.Theme().sizeSmall, .color = p.muted, .noWrap = true});
  if (!st.note.empty()) ui::Text(f, st.note, {.size = f.Theme().sizeCaption, .color = p.accent, .singleLine = true});
  ui::Spacer(f);
  if (btn(f, "tcopy:" + key, tr("复制 CSV")).clicked) {
    platform::copyToClipboard(tableSpecToCSV(spec, shown));
    st.note = tr("已复制 CSV");
  }
  if (caps::Platform() == "desktop" && btn(f, "texport:" + key, tr("导出 CSV")).clicked)
    exportCSV(a, "data.csv", tableSpecToCSV(spec, shown), [&a, key](csvExport o) {
      // Looked up again by key: the callback runs after this frame, so it does not hold on to the
      // frame's reference.
      tableWidgetState& st = a.tables.tableViews[key];
      if (o.err) st.note = o.err->Message();
      else if (!o.path.empty()) st.note = tr("已导出到 ") + o.path;
    });
}

}  // namespace

void tableWidgetViewWidth(ui::Frame& f, app& a, const std::string& key, const engine::TableSpec* spec, bool full,
                          int64_t limit, float width) {
  const palette p = pal(f);
  const float small = f.Theme().sizeSmall, caption = f.Theme().sizeCaption;
  if (!spec || spec->Columns.empty()) {
    ui::Text(f, tr("暂无数据"), {.size = small, .color = p.muted});
    return;
  }
  tableWidgetState& st = a.tables.tableViews[key];
  // The spec's own sort is applied once per key. Doing it every frame would undo the user's header
  // clicks. SortBy counts from 1, so 2 selects index 1, and a value outside the columns leaves the
  // state as it was.
  if (!st.initSet) {
    st.initSet = true;
    if (spec->SortBy >= 1 && spec->SortBy <= int64_t(spec->Columns.size())) {
      st.sortCol = spec->SortBy - 1;
      st.desc = spec->Desc;
    }
  }

  // The compact view ignores the query, as it has no box to show or clear it, but keeps the sort.
  std::vector<size_t> order = tableRowOrder(spec->Rows, full ? std::string_view(st.query) : "", st.sortCol, st.desc);
  if (!full) {
    const int64_t compact = spec->Compact < 1 ? 4 : spec->Compact;
    // The limit can lower the spec's compact count but not raise it: with a count of 4, a limit of
    // 3 gives 3 rows, while 0 or 9 gives 4.
    const int64_t n = limit < 1 || limit >= compact ? compact : limit;
    if (int64_t(order.size()) > n) order.resize(size_t(n));
  }
  // A width of zero or less does not count as narrow. Below 220 the compact view keeps two columns
  // at most, with tighter gaps.
  const bool narrow = !full && width > 0 && width < 220;
  const size_t ncols = narrow ? std::min<size_t>(2, spec->Columns.size()) : spec->Columns.size();
  const float gap = narrow ? 6 : 14;
  const ui::Insets pad = narrow ? ui::Insets(4, 6) : ui::Insets(6, 10);

  ui::Column root(f, {.key = key, .minWidth = 0, .gap = 8});
  if (full) {
    std::vector<table::Row> shown;
    for (size_t i : order) shown.push_back(spec->Rows[i]);
    toolbar(f, a, key, st, *spec, shown, p);
  }

  {
    ui::Row head(f, {.key = "head", .padding = narrow ? ui::Insets(4, 6) : ui::Insets(6, 10), .gap = gap,
                     .align = ui::Align::Center, .background = p.chip, .radius = 7});
    for (size_t c = 0; c < ncols; c++) {
      const engine::TableColumn& col = spec->Columns[c];
      std::string title = col.Title;
      if (full && st.sortCol == int64_t(c)) title += st.desc ? " ↓" : " ↑";
      const ui::TextStyle ts{.size = caption, .weight = 650, .color = p.muted, .singleLine = !full, .noWrap = full};
      if (!full) {
        ui::Row cell(f, {.minWidth = 0, .grow = growOf(col), .basis = 0, .justify = alignOf(col), .clip = true});
        ui::Text(f, title, ts);
        continue;
      }
      ui::Row cell(f, {.key = format("thdr:%s:%d", key, c), .minWidth = 0, .grow = growOf(col), .basis = 0,
                       .padding = ui::Insets(2, 0), .justify = alignOf(col), .clip = true,
                       .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
      ui::Text(f, title, ts);
      if (cell.Clicked()) {
        // Clicks on one header go ascending, descending, then back to stored order with -1;
        // another column starts ascending.
        if (st.sortCol != int64_t(c)) st.sortCol = int64_t(c), st.desc = false;
        else if (!st.desc) st.desc = true;
        else st.sortCol = -1, st.desc = false;
      }
    }
  }

  // Comes after toolbar and header, so a filter that matches nothing can still be cleared.
  if (order.empty()) {
    ui::Row none(f, {.padding = 8});
    ui::Text(f, tr("没有匹配的行"), {.size = small, .color = p.muted});
    return;
  }
  {
    // The rows and their hairlines sit close; the gap is for the blocks.
    ui::Column body(f, {.key = "body", .minWidth = 0});
    for (size_t k = 0; k < order.size(); k++) {
      const table::Row& r = spec->Rows[order[k]];
      if (k > 0) ui::Box(f, {.height = 1, .shrink = 0, .background = p.hairline});
      // Keyed by stored position, so a row keeps its identity when sorting or filtering moves it;
      // the stripes below go by shown place and stay alternating.
      ui::Row row(f, {.key = format("r%d", order[k]), .padding = pad, .gap = gap, .align = ui::Align::Center,
                      .radius = 6, .sense = full ? ui::Sense::Click : ui::Sense::None});
      if (spec->Striped && k % 2 == 1) row.Background(p.chip.Alpha(0.45f));
      // Set after the stripe so that the hover colour wins.
      if (full && row.Hovered()) row.Background(p.hover);
      for (size_t c = 0; c < ncols; c++) {
        const engine::TableColumn& col = spec->Columns[c];
        const std::string cell = std::string(table::CellAt(r, c));
        ui::Row box(f, {.key = format("c%d", c), .minWidth = 0, .grow = growOf(col), .basis = 0,
                        .align = ui::Align::Center, .justify = alignOf(col), .clip = true});
        // Capturing by reference works here because renderTableCell calls back before it returns,
        // while cell is still alive.
        renderTableCell(f, col, cell, p, full, [&] {
          platform::copyToClipboard(cell);
          st.note = tr("已复制：") + cell;
        });
      }
    }
  }
  // In the compact view no query applies, so the difference is exactly what the limit cut: 10 rows
  // showing 3 leave 7. In the full view it would count filtered rows, hence the test below.
  const size_t more = spec->Rows.size() - order.size();
  if (!full && more > 0) {
    ui::Row foot(f, {.padding = ui::Insets(2, 8)});
    ui::Text(f, trCount("另外 %d 行", more), {.size = caption, .color = p.muted});
  }
}

}  // namespace vf
