/*
 * Draws a table draft as editable cells, either as a wide grid or as a stack of cards, and edits
 * the draft's rows in place. A frame works out which stored rows are on the current page and draws
 * inputs that write straight into their cells; copying or deleting a row waits until the rows are
 * drawn. The page and rowsEpoch live in the app's table state and are shared by both forms.
 * Sorting, copying and deleting raise rowsEpoch, because the inputs are keyed by row position. A
 * frame that changed cells, columns or rows ends in a single invalidate of the draft.
 */
#include "tables/table_grid.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "app/app.h"
#include "editor/draft_actions.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/table/datatable.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/tr.h"
#include "tables/data_table.h"
#include "tables/stable_sort.h"
#include "tables/table_editor.h"
#include "tables/table_widget.h"

namespace vf {

namespace {

// The column names the editors show: a bound table's come from its metric.
std::vector<std::string> shownNames(app& a, const store::Table& t) {
  // The length of this list, not of t.Columns, sets how many cells a row shows, and for a bound
  // table the two may differ.
  return t.Metric.empty() ? t.Columns : boundColumns(*a.store, t.Metric);
}

// A new row of n empty cells; a bound row starts at the clock's minute.
table::Row newRow(app& a, const store::Table& t, size_t n) {
  // n must be at least 1, as a bound row writes cell 0; both callers raise it to 1.
  table::Row r(n);
  if (!t.Metric.empty()) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(a.clock.Now().time_since_epoch()).count();
    r[0] = table::MinuteText(ms);
  }
  return r;
}

// Adds the name alone: rows get their cell when pad next shows them. With two columns the new one
// is numbered 3. At MaxTableColumns nothing happens.
void addColumn(store::Table& t) {
  if (t.Columns.size() >= MaxTableColumns) return;
  t.Columns.push_back(format(tr("列 %d"), t.Columns.size() + 1));
}

// Cuts the rows along with the name, so a column added later doesn't bring the old cells back.
// Going from 3 columns to 2, a row of 3 cells loses one and a ragged row of 1 stays. The last
// remaining column can't be dropped.
void dropLastColumn(store::Table& t) {
  if (t.Columns.size() <= 1) return;
  t.Columns.pop_back();
  for (table::Row& r : t.Rows)
    if (r.size() > t.Columns.size()) r.resize(t.Columns.size());
}

// Pads a shown row to n cells; padding alone is no edit.
void pad(table::Row& r, size_t n) {
  if (r.size() < n) r.resize(n);
}

// Decides whether sorting by time is offered. Column 0 is the one sortByTime reads, and fewer than
// two rows have no order to change.
bool firstColumnDates(const store::Table& t) {
  return t.Rows.size() > 1 && table::kindOfColumn(t.Rows, 0).dates;
}

// Page clamped into the pages there are.
int64_t clampPage(int64_t page, size_t pages) {
  // pages must be at least 1, which pageCount ensures; 0 would give page -1. Page 5 of 3 pages
  // becomes 2, as happens when a filter or a delete shortens the list.
  if (page < 0) return 0;
  return std::min<int64_t>(page, int64_t(pages) - 1);
}

// page counts from 0 and is shown from 1. Both buttons stay visible at the ends, where the range
// test ignores the click. The callers draw the pager after the rows, so a new page shows in the
// next frame.
void pager(ui::Frame& f, int64_t& page, size_t pages, const palette& p) {
  if (pages < 2) return;
  if (btn(f, "tbl-prev", tr("上一页")).clicked && page > 0) page--;
  ui::Text(f, format("%d / %d", page + 1, pages), {.size = f.Theme().sizeSmall, .color = p.muted, .noWrap = true});
  if (btn(f, "tbl-next", tr("下一页")).clicked && page + 1 < int64_t(pages)) page++;
}

}  // namespace

// Rounds up: 81 rows at 40 a page give (81 + 39) / 40 = 3. No rows still make one page, and
// perPage must not be 0.
size_t pageCount(size_t count, size_t perPage) { return std::max<size_t>(1, (count + perPage - 1) / perPage); }

// Gives positions in the stored rows, in stored order, so that edits to a filtered view reach the
// right row. The filter is trimmed and ignores case; a blank one keeps every row. The text must
// lie within one cell, not across two.
std::vector<size_t> gridRows(const std::vector<table::Row>& rows, std::string_view filter) {
  const std::string q = text::ToLower(text::TrimSpace(filter));
  std::vector<size_t> out;
  for (size_t i = 0; i < rows.size(); i++) {
    bool keep = q.empty();
    for (size_t c = 0; !keep && c < rows[i].size(); c++) keep = text::ToLower(rows[i][c]).find(q) != std::string::npos;
    if (keep) out.push_back(i);
  }
  return out;
}

// Sorts positions instead of rows, so each time is parsed once and each row is moved once at the
// end. times stays in the original order and is looked up by the values in pos.
void sortByTime(std::vector<table::Row>& rows) {
  std::vector<std::optional<table::Instant>> times(rows.size());
  std::vector<size_t> pos(rows.size());
  for (size_t i = 0; i < rows.size(); i++) pos[i] = i, times[i] = table::Time(table::CellAt(rows[i], 0));
  // No time counts as the earliest.
  stableSortBy(pos, [&](size_t later, size_t earlier) {
    // True moves the later row ahead. A row without a readable time goes ahead of one that has a
    // time; two without, or two equal times, give false and keep their order.
    const auto &l = times[later], &e = times[earlier];
    if (!l) return bool(e);
    return e && table::Before(*l, *e);
  });
  std::vector<table::Row> out;
  out.reserve(rows.size());
  for (size_t i : pos) out.push_back(std::move(rows[i]));
  rows = std::move(out);
}

void tableGrid(ui::Frame& f, app& a, store::Script& draft, bool bound, float width) {
  if (!draft.Table) return;
  store::Table& t = *draft.Table;
  tablesState& s = a.tables;
  const palette p = pal(f);
  const float small = f.Theme().sizeSmall, caption = f.Theme().sizeCaption;
  const std::string& id = draft.ID;

  std::vector<std::string> names = shownNames(a, t);
  const size_t n = std::max<size_t>(1, names.size());
  // At width 1000, 3 columns give (1000 - 176 - 18) / 3 = 268, held to 220; 12 columns give 62,
  // raised to 76, and the grid then grows wider than the form and scrolls sideways.
  const float cellW = clampF((width - 176 - 6 * double(n)) / double(n), 76, 220);
  std::vector<size_t> visible = gridRows(t.Rows, s.tableFilter);
  const size_t perPage = a.mainWindow.compact ? 8 : 40;
  const size_t pages = pageCount(visible.size(), perPage);
  s.tablePage = clampPage(s.tablePage, pages);
  bool changed = false;

  {
    ui::Row bar(f, {.key = "tbl-filterbar", .gap = 8, .align = ui::Align::Center, .wrap = true});
    {
      ui::Column box(f, {.width = 220, .shrink = 0});  // the kit's input stretches across its column
      textInput(f, "tbl-filter:" + id, s.tableFilter, tr("筛选行…"));
    }
    if (!s.tableFilter.empty() && btn(f, "tbl-clear", tr("清空筛选")).clicked) {
      s.tableFilter.clear();
      s.tablePage = 0;
    }
    // The sort column is remembered in the app's state and can lie past the names once columns are
    // dropped, so it is checked before indexing; a negative one means no sort.
    if (s.tableSortCol >= 0 && size_t(s.tableSortCol) < names.size())
      ui::Text(f, format(tr("已按「%s」%s 排序"), names[size_t(s.tableSortCol)], s.tableSortDesc ? "↓" : "↑"),
               {.size = caption, .color = p.muted, .noWrap = true});
  }

  // Row buttons just note the position. Changing t.Rows inside the loop would shift the positions
  // held in visible while they are still being drawn.
  std::optional<size_t> dup, del;
  {
    ui::Scroll scroll(f, {.key = "tbl-grid", .minWidth = 0}, ui::ScrollAxis::Horizontal);
    ui::Column grid(f, {.gap = 4});
    {
      ui::Row head(f, {.key = "tbl-head", .gap = 6, .align = ui::Align::Center});
      ui::Text(f, "#", {.size = caption, .color = p.muted}).Width(34);
      for (size_t c = 0; c < n; c++) {
        ui::Row col(f, {.key = format("h%d", c), .width = cellW, .shrink = 0, .gap = 4, .align = ui::Align::Center});
        // The second test covers a table with no columns at all: n is still 1, but there is no
        // name to edit.
        if (bound || c >= t.Columns.size()) {
          ui::Text(f, c < names.size() ? names[c] : "", {.size = small, .weight = 700, .noWrap = true})
              .Grow(1)
              .MinWidth(0);
        } else {
          ui::Column box(f, {.minWidth = 0, .grow = 1, .basis = 0});
          // The |= is deliberate: || would skip drawing the input once changed is true.
          changed |= textInput(f, format("tcol:%s:%d", id, c), t.Columns[c], tr("列名")).changed;
        }
        ui::Row sortBtn(f, {.key = format("tsort:%s:%d", id, c), .width = 22, .height = 22, .shrink = 0,
                            .align = ui::Align::Center, .justify = ui::Align::Center, .radius = 4,
                            .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
        sortBtn.Tooltip(tr("按此列排序"));
        if (sortBtn.Hovered()) sortBtn.Background(p.hover);
        const bool sorted = s.tableSortCol == int64_t(c);
        ui::Text(f, sorted ? (s.tableSortDesc ? "↓" : "↑") : "↕", {.size = caption, .color = p.muted});
        if (sortBtn.Clicked()) {
          // A first click on a column sorts it ascending, the next ones flip the direction; moving
          // to another column starts ascending again.
          s.tableSortDesc = sorted ? !s.tableSortDesc : false;
          s.tableSortCol = int64_t(c);
          // Reorders the draft's own rows, hidden ones included, so the order is saved with the
          // table. The epoch is raised before its scope opens below, which gives this frame's
          // inputs their new keys.
          sortRowsByColumn(t.Rows, c, s.tableSortDesc);
          s.rowsEpoch++;
          changed = true;
          visible = gridRows(t.Rows, s.tableFilter);  // the same rows at other positions
        }
      }
      ui::Box(f, {.width = 56, .shrink = 0});
    }
    // Inputs are keyed by stored position inside an epoch scope: once rows
    // move, no input state or focus carries over to the row now there.
    ui::Keyed epoch(f, format("e%d", s.rowsEpoch));
    const size_t from = size_t(s.tablePage) * perPage, to = std::min(visible.size(), from + perPage);
    for (size_t k = from; k < to; k++) {
      // k counts within the filtered list, r is the stored position. Keys and the shown number use
      // r, so a filter that leaves positions 3 and 7 shows rows 4 and 8.
      const size_t r = visible[k];
      pad(t.Rows[r], n);
      ui::Row row(f, {.key = format("row%d", r), .gap = 6, .align = ui::Align::Center});
      ui::Text(f, std::to_string(r + 1), {.size = caption, .color = p.muted}).Width(34);
      for (size_t c = 0; c < n; c++) {
        ui::Column box(f, {.width = cellW, .shrink = 0});
        changed |= textInput(f, format("tcell:%s:%d:%d", id, r, c), t.Rows[r][c], "").changed;
      }
      const iconBtnStyle small22{.size = 25, .iconSize = 13, .radius = 6};
      if (ghostIconBtn(f, format("tdup:%s:%d", id, r), icon("copy"), tr("复制这一行"), small22).clicked) dup = r;
      if (ghostIconBtn(f, format("tdel:%s:%d", id, r), icon("x"), tr("删除这一行"), small22).clicked) del = r;
    }
  }
  if (dup) {
    // The copy goes right below its source. Vector's insert accepts an element of the same vector,
    // even when it has to reallocate.
    t.Rows.insert(t.Rows.begin() + std::ptrdiff_t(*dup) + 1, t.Rows[*dup]);
  } else if (del) {
    t.Rows.erase(t.Rows.begin() + std::ptrdiff_t(*del));
  }
  if (dup || del) {
    s.rowsEpoch++;
    changed = true;
    visible = gridRows(t.Rows, s.tableFilter);  // positions have moved
  }
  if (t.Rows.empty()) hint(f, tr("还没有数据：点「添加一行」，或导入 Excel / CSV"));
  else if (visible.empty()) hint(f, tr("没有匹配的行"));

  std::vector<std::string> lines;
  // The summary covers the rows the filter leaves on all pages, not just the page drawn.
  std::vector<table::Row> shown;
  for (size_t r : visible) shown.push_back(t.Rows[r]);
  for (size_t c = 0; c < names.size(); c++) {
    const table::ColumnStats st = table::SummarizeColumn(shown, int64_t(c));
    if (!st.Numeric || table::kindOfColumn(shown, c).dates) continue;
    lines.push_back(format("%s%s%s %s · %s %s · %s~%s", names[c], tr("："), tr("合计"), table::TwoDecimals(st.Sum),
                           tr("均值"), table::TwoDecimals(st.Avg), table::TwoDecimals(st.Min),
                           table::TwoDecimals(st.Max)));
  }
  if (!lines.empty()) {
    ui::Row sum(f, {.key = "tbl-summary", .padding = ui::Insets(6, 10), .gap = 12, .align = ui::Align::Center,
                    .wrap = true, .background = p.chip, .radius = 7});
    ui::Text(f, tr("列汇总"), {.size = caption, .weight = 650, .color = p.muted, .noWrap = true});
    for (const std::string& l : lines) ui::Text(f, l, {.size = caption, .color = p.text});
  }

  {
    ui::Row foot(f, {.key = "tbl-foot", .gap = 8, .align = ui::Align::Center, .wrap = true});
    if (btn(f, "tbl-add-row", tr("+ 添加一行")).clicked) {
      // The filter is cleared because it could hide the blank row, and the page jumps to the last:
      // 80 rows become 81, 3 pages at 40, so page 2. No row moves, so the epoch stays.
      t.Rows.push_back(newRow(a, t, n));
      s.tableFilter.clear();
      s.tablePage = int64_t(pageCount(t.Rows.size(), perPage)) - 1;
      changed = true;
    }
    // The size test comes after btn, so at the limit the button is still drawn but does nothing;
    // for dropping a column it comes first, and the button disappears at one column.
    if (!bound && btn(f, "tbl-add-col", tr("+ 添加一列")).clicked && t.Columns.size() < MaxTableColumns) {
      addColumn(t);
      changed = true;
    }
    if (!bound && t.Columns.size() > 1 && btn(f, "tbl-del-col", tr("删除最后一列")).clicked) {
      dropLastColumn(t);
      changed = true;
    }
    if (firstColumnDates(t) && btn(f, "tbl-time-sort", tr("按时间排序")).clicked) {
      sortByTime(t.Rows);
      // Keeps the header arrow and the caption in step with the order just made.
      s.tableSortCol = 0;
      s.tableSortDesc = false;
      s.rowsEpoch++;
      changed = true;
    }
    ui::Spacer(f);
    pager(f, s.tablePage, pages, p);
    const std::string count = s.tableFilter.empty()
                                  ? trCount("共 %d 行", t.Rows.size())
                                  : trCount("匹配 %d / 共 %d 行", visible.size(), t.Rows.size());
    ui::Text(f, count, {.size = small, .color = p.muted, .noWrap = true});
  }
  // Filter and page changes don't set changed, as they alter the view and not the draft.
  if (changed) a.invalidate("draft");
}

void phoneTable(ui::Frame& f, app& a, store::Script& draft) {
  if (!draft.Table) return;
  // Done before the page count is taken, so that the count already includes the imported rows.
  importPicked(a, draft);
  store::Table& t = *draft.Table;
  tablesState& s = a.tables;
  const palette p = pal(f);
  const bool bound = !t.Metric.empty();
  const size_t perPage = a.mainWindow.compact ? 8 : 40;
  const size_t pages = pageCount(t.Rows.size(), perPage);
  s.tablePage = clampPage(s.tablePage, pages);
  bool changed = false;

  ui::Column root(f, {.key = "tbl-phone", .minWidth = 0, .gap = 12});
  if (bound) {
    hint(f, format(tr("这张表就是「%s」的记录：保存后，首页的卡片和图表都用这里的数据。"),
                   t.Metric == "weight" ? tr("体重") : tr("金价")));
  } else {
    field(f, tr("名称"), "", [&] { textInput(f, "tbl-name", draft.Name, tr("数据表名称")); });
  }
  homeSwitch(f, "tbl-home", draft.Home);
  importBar(f, a, draft);
  pastePanel(f, a, draft);

  if (!bound) {
    {
      ui::Row cols(f, {.key = "tbl-cols", .gap = 8, .align = ui::Align::Center});
      {
        ui::Column c(f, {.minWidth = 0, .grow = 1, .shrink = 1, .gap = 1});
        label(f, tr("列"));
        ui::Text(f, text::Join(t.Columns, " · "), {.size = f.Theme().sizeSmall, .color = p.muted, .singleLine = true});
      }
      // The label is chosen before the click is known, while the column editor below already opens
      // or closes in this frame.
      if (btn(f, "tbl-edit-cols", s.tableCols ? tr("完成") : tr("编辑列")).clicked) s.tableCols = !s.tableCols;
    }
    if (s.tableCols) {
      ui::Column ed(f, {.key = "tbl-col-editor", .padding = 12, .gap = 8, .background = p.chip, .radius = 9});
      for (size_t c = 0; c < t.Columns.size(); c++) {
        ui::Keyed k(f, format("col%d", c));
        field(f, format(tr("列 %d"), c + 1), "",
              [&] { changed |= textInput(f, format("tcol:%s:%d", draft.ID, c), t.Columns[c], tr("列名")).changed; });
      }
      ui::Row acts(f, {.gap = 8, .wrap = true});
      if (btn(f, "tbl-add-col", tr("+ 添加一列")).clicked && t.Columns.size() < MaxTableColumns) {
        addColumn(t);
        changed = true;
      }
      if (t.Columns.size() > 1 && btn(f, "tbl-del-col", tr("删除最后一列")).clicked) {
        dropLastColumn(t);
        changed = true;
      }
    }
  }

  // After the column editor, so that rows are padded to this frame's columns.
  const std::vector<std::string> names = shownNames(a, t);
  const size_t n = std::max<size_t>(1, names.size());
  {
    ui::Row count(f, {.key = "tbl-count", .gap = 8, .align = ui::Align::Center});
    label(f, trCount("共 %d 行", t.Rows.size()));
    ui::Spacer(f);
    if (firstColumnDates(t) && btn(f, "tbl-time-sort", tr("按时间排序")).clicked) {
      sortByTime(t.Rows);
      s.rowsEpoch++;
      changed = true;
    }
  }
  if (t.Rows.empty()) hint(f, tr("还没有数据：点「添加一行」，或粘贴 Excel / CSV 导入"));

  std::optional<size_t> del;
  {
    ui::Keyed epoch(f, format("e%d", s.rowsEpoch));
    // The import bar and paste panel received the draft after the page was clamped, so the row
    // count is read again; if from lies past the end, no card is drawn.
    const size_t from = size_t(s.tablePage) * perPage, to = std::min(t.Rows.size(), from + perPage);
    for (size_t r = from; r < to; r++) {
      pad(t.Rows[r], n);
      ui::Column card(f, {.key = format("row%d", r), .padding = 12, .gap = 8, .radius = 9, .border = 1,
                          .borderColor = p.hairline});
      {
        ui::Row head(f, {.align = ui::Align::Center});
        ui::Text(f, format(tr("第 %d 行"), r + 1), {.size = f.Theme().sizeSmall, .weight = 600, .color = p.muted});
        ui::Spacer(f);
        if (ghostIconBtn(f, format("tdel:%s:%d", draft.ID, r), icon("x"), tr("删除这一行")).clicked) del = r;
      }
      // The card being deleted shows no inputs. An empty optional equals no row, so without a
      // click all cards are drawn in full.
      if (del == r) continue;
      for (size_t c = 0; c < n; c++) {
        ui::Row line(f, {.key = format("f%d", c), .gap = 10, .align = ui::Align::Center});
        {
          ui::Row name(f, {.width = 86, .minWidth = 0, .shrink = 0, .clip = true});
          ui::Text(f, c < names.size() ? names[c] : "", {.size = f.Theme().sizeSmall, .color = p.muted, .noWrap = true});
        }
        ui::Column box(f, {.minWidth = 0, .grow = 1, .basis = 0});
        changed |= textInput(f, format("tcell:%s:%d:%d", draft.ID, r, c), t.Rows[r][c], "").changed;
      }
    }
  }
  if (del) {
    t.Rows.erase(t.Rows.begin() + std::ptrdiff_t(*del));
    s.rowsEpoch++;
    changed = true;
  }

  {
    ui::Row foot(f, {.key = "tbl-foot", .gap = 8, .align = ui::Align::Center});
    if (primaryBtn(f, "tbl-add-row", tr("+ 添加一行")).clicked) {
      t.Rows.push_back(newRow(a, t, n));
      // The page of the last row, taken after the push so that the size is at least 1: with 81
      // rows, 80 / 40 = 2.
      s.tablePage = int64_t((t.Rows.size() - 1) / perPage);
      changed = true;
    }
    ui::Spacer(f);
    pager(f, s.tablePage, pages, p);
  }
  {
    ui::Row danger(f, {.key = "tbl-danger", .gap = 8});
    deleteButton(f, a, draft, "tbl-delete");
  }
  if (changed) a.invalidate("draft");
}

}  // namespace vf
