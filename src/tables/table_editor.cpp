/*
 * Edits a data table as a draft: opening, importing, exporting and saving it, and drawing the form
 * around the grid. Imports from a file or from pasted text meet in importRows and change only the
 * draft; saveTable is what writes to the store. A bound table takes its own way through both:
 * imported rows are merged by minute, and saving writes the metric's series before the script
 * record. The view state in a.tables is shared by the form's parts and belongs to the open draft,
 * so afterOpenTable must run whenever another table is opened.
 */
#include "tables/table_editor.h"

#include <map>
#include <optional>
#include <utility>

#include "app/app.h"
#include "app/spec_view.h"
#include "editor/draft_actions.h"
#include "editor/drafts.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "internal/platform/clipboard.h"
#include "internal/platform/file_dialog.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/tr.h"
#include "tables/data_table.h"
#include "tables/stable_sort.h"
#include "tables/table_grid.h"
#include "tables/table_widget.h"

namespace vf {

namespace {

// The common end of both import ways. The row set may have shrunk or been replaced, so the page
// goes back to the first and rowsEpoch moves on. The message says that saving is still to come.
void importedStatus(app& a, size_t taken, size_t unreadable) {
  a.tables.tablePage = 0;
  a.tables.rowsEpoch++;
  a.invalidate("draft");
  a.status = unreadable > 0 ? trCount("已导入 %d 行，%d 行读不出，已跳过。点「保存」才会存下", taken, unreadable)
                            : trCount("已导入 %d 行，点「保存」才会存下", taken);
}

}  // namespace

// Builds a draft without storing it; the ID comes from the app's clock in nanoseconds, so tables
// made at different instants differ. The one empty row gives the user a place to type.
store::Script newTable(app& a) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(a.clock.Now().time_since_epoch()).count();
  store::Script s{.ID = "table-" + std::to_string(ns), .Name = tr("新数据表"), .Home = true, .Origin = "user",
                  .Kind = "table"};
  s.Table = store::Table{.Columns = {tr("日期"), tr("数值")}, .Rows = {{"", ""}}};
  afterOpenTable(a, s);
  a.status = tr("未保存");
  return s;
}

// Clears what was left from the table shown before. A kept filter or sort column would otherwise
// apply to columns of a different table.
void afterOpenTable(app& a, const store::Script& draft) {
  tablesState& t = a.tables;
  t.tablePage = 0;
  // 1 is append and 0 is replace, the order of the choices in importBar. A bound table starts with
  // append, so an import adds to the recorded history instead of replacing it.
  t.tableAppend = draft.Table && !draft.Table->Metric.empty() ? 1 : 0;
  t.tableCols = false;
  t.tableFilter.clear();
  t.tableSortCol = -1;
  t.tableSortDesc = false;
  t.editTab = 0;
  if (t.panel == "paste") t.panel.clear();
  // Drops a file that was picked but not yet imported.
  t.pickedFor.clear();
  a.dims.erase("draft");
  a.invalidate("draft");
}

void saveTable(app& a, store::Script& draft) {
  if (!draft.Table) return;
  // A bound table writes its series first: not for a table that is gone.
  if (!draft.Holder.empty() && a.store->HolderOf(draft.ID) != draft.Holder) {
    a.status = draftGoneStatus(draft);
    return;
  }
  const std::string metric = draft.Table->Metric;
  if (metric.empty()) {
    if (auto r = a.store->SaveScript(draft); !r) {
      a.status = Is(r.error(), store::ErrStaleHolder) ? draftGoneStatus(draft) : tr("保存失败：") + r.error().Message();
      return;
    }
    keepHolder(a, draft);
    a.invalidate(draft.ID);
    a.invalidate("draft");
    a.status = tr("已保存");
    return;
  }
  // Reads the cells back in the current weight unit; rows that do not read are left out of the
  // series and only counted.
  const table::BoundPoints pts = pointsOf(*a.store, *draft.Table);
  // A failure here returns before the script record is touched.
  if (auto r = a.store->SetSeries(metric, pts.Points); !r) {
    a.status = tr("保存失败：") + r.error().Message();
    return;
  }
  store::Script stored = draft;
  // Saves a copy stripped to the metric, because the series holds the rows. The draft keeps its
  // cells until the reload below.
  stored.Table = store::Table{.Metric = metric};
  if (auto r = a.store->SaveScript(stored); !r) {
    a.status = Is(r.error(), store::ErrStaleHolder) ? draftGoneStatus(draft) : tr("保存失败：") + r.error().Message();
    return;
  }
  keepHolder(a, draft);
  // Shows what was really stored: rows in time order, values as formatted from the series, and
  // unreadable rows gone.
  loadBound(*a.store, draft);
  a.invalidateMetric(metric);
  a.invalidate("draft");
  a.invalidate(draft.ID);
  a.status = pts.Skipped > 0 ? trCount("已保存，%d 行的时间或数值读不出，已跳过", pts.Skipped) : tr("已保存");
}

// The first row is taken as the header. Every error returns before the draft changes, so a refused
// import leaves the table as it was.
Result<void> importRows(app& a, store::Script& draft, std::vector<table::Row> rows) {
  if (!draft.Table) return Error(tr("这不是数据表"));
  table::Table in = table::Header(table::Rect(std::move(rows)));
  if (in.Rows.empty()) return Error(tr("没有数据行"));
  // Cut before taken is counted, so the message gives the number of rows that went in.
  if (in.Rows.size() > MaxImportRows) in.Rows.resize(MaxImportRows);
  store::Table& t = *draft.Table;
  // The file's column names are dropped here: a bound table names its own columns and reads the
  // first two by position.
  if (!t.Metric.empty()) return importBound(a, t, std::move(in.Rows));
  const size_t taken = in.Rows.size();
  // Columns are matched by count, not by name: a table of 2 columns refuses a file of 3. A table
  // without columns has nothing to match and takes over the file's header even in append mode.
  if (a.tables.tableAppend == 1 && !t.Columns.empty()) {
    if (in.Columns.size() != t.Columns.size())
      return Error(format(tr("列数不一样：表有 %d 列，文件有 %d 列"), t.Columns.size(), in.Columns.size()));
    for (table::Row& r : in.Rows) t.Rows.push_back(std::move(r));
  } else {
    t.Columns = std::move(in.Columns);
    t.Rows = std::move(in.Rows);
  }
  importedStatus(a, taken, 0);
  return {};
}

// Merges rows into a bound table with one row per imported minute. For example, if the draft has
// 60 at 2024-01-05 08:30 and the file has 61 for that minute, append mode replaces the cell with
// 61 rather than adding a second row.
Result<void> importBound(app& a, store::Table& t, std::vector<table::Row> data) {
  // Works on a copy, so that t is still whole if nothing turns out readable.
  std::vector<table::Row> rows = a.tables.tableAppend == 1 ? t.Rows : std::vector<table::Row>{};
  std::map<std::string, size_t> byMinute;
  // emplace keeps the first index when two rows share a minute. Rows whose time does not read get
  // no index, but stay in the table.
  for (size_t i = 0; i < rows.size(); i++)
    if (auto tm = table::Time(table::CellAt(rows[i], 0))) byMinute.emplace(table::MinuteText(tm->UnixMs()), i);
  size_t readable = 0, unreadable = 0;
  for (const table::Row& d : data) {
    const auto tm = table::Time(table::CellAt(d, 0));
    const auto v = table::Number(table::CellAt(d, 1));
    if (!tm || !v) {
      unreadable++;
      continue;
    }
    // Counts rows read, not rows added: two lines for the same minute count as 2 and leave one
    // row, with the later value.
    readable++;
    table::Row row{table::MinuteText(tm->UnixMs()), FormatFloatF(*v, -1)};
    if (auto it = byMinute.find(row[0]); it != byMinute.end()) {
      rows[it->second] = std::move(row);
    } else {
      // Must come before push_back: rows.size() is then the index the new row will get, and row[0]
      // has not been moved away yet.
      byMinute.emplace(row[0], rows.size());
      rows.push_back(std::move(row));
    }
  }
  if (readable == 0) return Error(tr("没有读出时间和数值：第一列要是日期，第二列要是数字"));
  // Minute text runs from year to minute, so text order is time order. Kept rows with unreadable
  // times are sorted by their raw text, an empty one first.
  stableSortBy(rows, [](const table::Row& later, const table::Row& earlier) {
    return table::CellAt(later, 0) < table::CellAt(earlier, 0);
  });
  t.Rows = std::move(rows);
  importedStatus(a, readable, unreadable);
  return {};
}

Result<void> importFile(app& a, store::Script& draft, const std::filesystem::path& path) {
  const std::string data = VF_TRY(files::ReadFile(path));
  std::vector<table::Row> rows = VF_TRY(table::Parse(path.filename().string(), data));
  return importRows(a, draft, std::move(rows));
}

// The dialog runs in the background while frames go on. The callback holds the draft's ID, not a
// reference, because the draft may be closed or replaced by then; it only notes the path, and
// importPicked does the import.
void pickFile(app& a, const store::Script& draft) {
  a.background(
      [title = tr("导入表格"), filter = tr("表格")](const Context& ctx) {
        return platform::openFileDialog(
            ctx, {.title = title, .filters = {{.name = filter, .exts = {"xlsx", "csv", "tsv", "txt", "json"}}}});
      },
      [&a, id = draft.ID](Result<std::vector<std::string>> r) {
        if (!r) {
          a.status = r.error().Message();
          return;
        }
        // No file chosen: the status and any earlier pick stay as they are.
        if (r->empty() || r->front().empty()) return;
        a.tables.pickedFor = id;
        a.tables.pickedPath = r->front();
      });
}

// A path picked for another draft is not imported into this one.
void importPicked(app& a, store::Script& draft) {
  if (a.tables.pickedFor.empty() || a.tables.pickedFor != draft.ID) return;
  // Cleared before the import, so a file that fails is tried once and not again on every frame.
  a.tables.pickedFor.clear();
  if (auto r = importFile(a, draft, a.tables.pickedPath); !r) a.status = r.error().Message();
}

std::string csvOf(app& a, const store::Script& draft) {
  // Goes through tableData, so a bound table that carries no rows exports its series.
  const table::Table t = tableData(*a.store, draft.Table);
  return table::WriteCSV(t.Columns, t.Rows);
}

std::string jsonOf(app& a, const store::Script& draft) {
  const table::Table t = tableData(*a.store, draft.Table);
  return table::WriteJSON(t.Columns, t.Rows);
}

// A slash would be read as a folder: "a/b" becomes "a-b.csv".
std::string exportName(const std::string& name) { return text::ReplaceAll(name, "/", "-") + ".csv"; }

void saveFile(app& a, const store::Script& draft) {
  // An outcome with neither an error nor a path leaves the status alone.
  exportCSV(a, exportName(draft.Name), csvOf(a, draft), [&a](csvExport o) {
    if (o.err) a.status = o.err->Message();
    else if (!o.path.empty()) a.status = tr("已导出到 ") + o.path;
  });
}

void importBar(ui::Frame& f, app& a, store::Script& draft) {
  // Runs first, so that a file picked since the last frame is in the draft before the bar and the
  // grid below are drawn.
  importPicked(a, draft);
  // Picking and saving files is offered on the desktop only; pasting and copying work without a
  // file dialog.
  const bool desktop = caps::Platform() == "desktop";
  const palette p = pal(f);
  tablesState& t = a.tables;
  ui::Row bar(f, {.key = "tbl-import", .gap = 8, .align = ui::Align::Center, .wrap = true});
  if (desktop && btn(f, "tbl-pick", tr("导入 Excel / CSV")).clicked) pickFile(a, draft);
  if (btn(f, "tbl-paste", tr("粘贴导入")).clicked) {
    if (t.panel == "paste") {
      t.panel.clear();
    } else {
      // Opening starts with an empty field, without the text or error of an earlier paste.
      t.panel = "paste";
      t.transferText.clear();
      t.transferErr.clear();
    }
  }
  if (desktop && btn(f, "tbl-export", tr("导出 CSV")).clicked) saveFile(a, draft);
  if (btn(f, "tbl-copy-csv", tr("复制 CSV")).clicked) {
    platform::copyToClipboard(csvOf(a, draft));
    a.status = tr("已复制");
  }
  if (btn(f, "tbl-copy-json", tr("复制 JSON")).clicked) {
    platform::copyToClipboard(jsonOf(a, draft));
    a.status = tr("已复制 JSON");
  }
  ui::Spacer(f);
  // A table with neither names nor a metric has nothing to append to, so no choice is shown.
  const bool named = draft.Table && (!draft.Table->Columns.empty() || !draft.Table->Metric.empty());
  if (named) {
    ui::Row mode(f, {.gap = 6, .align = ui::Align::Center});
    ui::Text(f, tr("导入时"), {.size = f.Theme().sizeSmall, .color = p.muted, .noWrap = true});
    segmented(f, "tbl-mode", t.tableAppend, {tr("替换"), tr("追加")});
  }
}

void pastePanel(ui::Frame& f, app& a, store::Script& draft) {
  tablesState& t = a.tables;
  if (t.panel != "paste") return;
  const palette p = pal(f);
  ui::Column box(f, {.key = "tbl-paste-panel", .padding = 14, .gap = 10, .background = p.chip, .radius = 9});
  hint(f, tr("从 Excel 复制一块单元格，或粘贴 CSV；第一行是表头"));
  // Room for six lines at 1.5 times the text size; the 12 is the padding of 6 above and below.
  const float line = f.Theme().sizeSmall * 1.5f;
  {
    ui::Column area(f, {.height = line * 6 + 12, .padding = 6, .background = p.card, .radius = 6, .border = 1,
                        .borderColor = p.border, .clip = true});
    ui::FieldResult r = ui::TextField(f, t.transferText,
                                      {.key = "tbl-paste-text", .size = f.Theme().sizeSmall,
                                       .family = "monospace", .multiline = true});
    r.el.Grow(1).FillWidth();
  }
  if (!t.transferErr.empty()) ui::Text(f, t.transferErr, {.size = f.Theme().sizeSmall, .color = p.up});
  ui::Row actions(f, {.gap = 8});
  if (primaryBtn(f, "tbl-paste-go", tr("导入")).clicked) {
    // A first character of [ or { after white space means JSON. Other text is passed on untrimmed,
    // since tabs at its edges can stand for empty cells in a copied block.
    const std::string_view trimmed = text::TrimSpace(t.transferText);
    Result<std::vector<table::Row>> rows = trimmed.starts_with("[") || trimmed.starts_with("{")
                                               ? table::ParseJSON(trimmed)
                                               : table::ParseText(t.transferText);
    // Carries a parse error over, so that both kinds of failure end in the same message.
    Result<void> r = rows ? importRows(a, draft, std::move(*rows)) : Result<void>(rows.error());
    if (!r) {
      // The panel stays open with its text, so the user can correct it and try again.
      t.transferErr = r.error().Message();
    } else {
      t.panel.clear();
      t.transferText.clear();
      t.transferErr.clear();
    }
  }
  if (btn(f, "tbl-paste-close", tr("关闭")).clicked) {
    t.panel.clear();
    t.transferErr.clear();
  }
}

namespace {

// The name of the series a bound table is the record of.
std::string boundWord(const store::Table& t) { return t.Metric == "weight" ? tr("体重") : tr("金价"); }

void specInfo(ui::Frame& f, const store::Script& draft, const palette& p) {
  const engine::Meta meta = tableMeta(draft);
  ui::Row chips(f, {.key = "tbl-spec", .gap = 6, .align = ui::Align::Center, .wrap = true});
  for (const specChip& c : specInfoChips(draft, meta)) specChipView(f, p, c);
  ui::Text(f, meta.Description, {.size = f.Theme().sizeSmall, .color = p.muted, .singleLine = true});
}

}  // namespace

// Draws from top to bottom and acts on clicks on the way. The import bar and paste panel come
// before the grid, so rows imported in this frame already show in it.
void tableForm(ui::Frame& f, app& a, store::Script& draft, float width) {
  if (!draft.Table) return;
  const palette p = pal(f);
  const bool bound = !draft.Table->Metric.empty();
  ui::Column form(f, {.key = "tbl-form", .minWidth = 0, .gap = 14});
  {
    ui::Row head(f, {.gap = 8, .align = ui::Align::Center, .wrap = true});
    {
      ui::Column title(f, {.minWidth = 0, .gap = 2});
      sectionTitle(f, tr("编辑数据表"));
      // Drawn before the buttons are handled, so a message set by a click shows from the next
      // frame.
      if (!a.status.empty()) ui::Text(f, a.status, {.size = f.Theme().sizeSmall, .color = p.muted});
    }
    ui::Spacer(f);
    deleteButton(f, a, draft, "tbl-delete");
    if (primaryBtn(f, "tbl-save", tr("保存")).clicked) saveTable(a, draft);
  }
  // A bound table gets an explanation in place of the name field; the form offers renaming for
  // plain tables only.
  if (bound) {
    hint(f, format(tr("这张表就是「%s」的记录：保存后，首页的卡片和图表都用这里的数据。"), boundWord(*draft.Table)));
  } else {
    field(f, tr("名称"), "", [&] { textInput(f, "tbl-name", draft.Name, tr("数据表名称")); });
  }
  homeSwitch(f, "tbl-home", draft.Home);
  specInfo(f, draft, p);
  importBar(f, a, draft);
  pastePanel(f, a, draft);
  tableGrid(f, a, draft, bound, width);
}

}  // namespace vf
