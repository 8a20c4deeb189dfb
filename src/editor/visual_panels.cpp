/*
 * Draws the content and style controls for the one widget type held in the visual editor's record,
 * and edits that record in place. The two entry points at the end pick a panel function by the
 * record's Type. The panels are built from small helpers (segmented choice, slider, switch, text
 * and number inputs, a list editor with cards) and return whether the user changed something in
 * this frame. That bool is passed up to the entry point, which then calls applyVisualConfig once,
 * after the panel's frame is closed. An edit that is not reported upwards stays in the record
 * without causing that call.
 */
#include "editor/visual_panels.h"

#include <span>
#include <tuple>
#include <string_view>
#include <vector>

#include "app/app.h"
#include "editor/visual_controls.h"
#include "editor/visual_editor.h"
#include "internal/base/format.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/slider.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/led_bar.h"

namespace vf {

namespace {

using sv = std::string_view;

// Choices used inside the list editors' cards.
constexpr const char* kvStatusLabels[] = {"正常", "警告", "异常", "信息"};
// Matched by position with kvStatusLabels: choosing 警告, index 1, writes warn. Both arrays must
// keep the same length and order, because chooseValue uses the index of the chosen label to read
// the value. The other label and value pairs in these panels follow the same rule.
constexpr sv kvStatuses[] = {"ok", "warn", "err", "info"};
constexpr const char* countdownStyleLabels[] = {"霓虹灯", "渐变", "纯色"};
constexpr sv countdownStyles[] = {"neon", "gradient", "solid"};

// The frame of a tab's panel: a bordered column.
struct panelFrame : ui::Column {
  panelFrame(ui::Frame& f, const palette& p)
      : ui::Column(f, {.key = "vis-panel", .fillWidth = true, .padding = 14, .gap = 12, .radius = 9, .border = 1,
                       .borderColor = p.hairline}) {}
};

// A segmented choice over labels standing for values; an unknown value shows
// as the first choice and is not written.
bool chooseValue(ui::Frame& f, sv key, std::string& value, std::span<const char* const> labels,
                 std::span<const sv> values) {
  // segmented works on this local index. The labels are translated for display while the text
  // written back comes from values, so what the record stores does not depend on the interface
  // language.
  int64_t pos = choicePos(value, values);
  if (!segmented(f, key, pos, trAll(labels)).changed) return false;
  value = std::string(values[size_t(pos)]);
  return true;
}

// A labelled slider that shows shown while the field is 0 or less and
// writes only when moved. intLabel: "%d" of the integer part, else "%.1f".
template <class T>
bool sliderField(ui::Frame& f, sv key, sv pattern, T& stored, double min, double max, double shown, float width,
                 bool intLabel) {
  // For a matrix bar whose Height is 0 and whose shown is 62, v is 62 and the label reads 高度 62
  // while the field still holds 0. The label is built before the slider runs, so a drag reaches
  // the text on the next frame.
  double v = sliderShown(double(stored), shown);
  const std::string text = intLabel ? format(tr(pattern), int64_t(v)) : format(tr(pattern), v);
  bool moved = false;
  field(f, text, "", [&] {
    if (slider(f, key, v, min, max, {.width = width}).changed) {
      storeSlider(stored, v);
      moved = true;
    }
  });
  return moved;
}

bool switchField(ui::Frame& f, sv key, sv text, bool& v, float rowHeight) {
  bool changed = false;
  field(f, tr(text), "", [&] {
    ui::Row r(f, {.height = rowHeight, .align = ui::Align::Center});
    changed = sw(f, key, v).changed;
  });
  return changed;
}

// The column carries the size: pass a fixed width, or ui::Auto with a minWidth and a grow share
// for a field that takes the remaining room. A placeholder that is not empty goes through tr, so a
// caller that wants it shown untranslated uses textInput directly, as the countdown's target field
// does.
bool input(ui::Frame& f, sv key, std::string& text, sv placeholder, float width, float minWidth = 0, float grow = 0) {
  ui::Column c(f, {.width = width, .minWidth = minWidth, .grow = grow});
  return textInput(f, key, text, placeholder.empty() ? "" : tr(placeholder)).changed;
}

// The zero shrink keeps the given width in a narrow row, so the text inputs beside it, which may
// shrink, give way first.
bool number(ui::Frame& f, sv key, double& v, double min, double max, double step, float width) {
  ui::Column c(f, {.width = width, .shrink = 0});
  return numberInput(f, key, v, min, max, step).changed;
}

// The key is the same for each item, so this must be drawn inside a container keyed by the item's
// index, as the cards and the table rows are.
bool deleteAction(ui::Frame& f) {
  return ghostIconBtn(f, "del", icon("x"), tr("删除"), {.size = 24, .iconSize = 12}).clicked;
}

// A list item's card; its first row is opened by the caller.
struct itemCard : ui::Column {
  // The key carries the item's index, which lets the controls inside reuse plain keys such as name
  // and value in each card. After a deletion the later items move up by one and take over the key
  // of the item before them.
  itemCard(ui::Frame& f, const palette& p, const std::string& key)
      : ui::Column(f, {.key = key, .fillWidth = true, .padding = 10, .gap = 6, .background = p.chip, .radius = 7}) {}
};

ui::Style firstRow() { return {.fillWidth = true, .gap = 8, .align = ui::Align::Center, .wrap = true}; }

// A list editor: card(i, item, del) draws item i and calls del where the
// delete control stands (drawn with two or more items); the deletion waits
// until every card is drawn, one per frame; the add button appends make(count).
template <class T, class Card, class Make>
bool listEditor(ui::Frame& f, std::vector<T>& items, sv addKey, sv addText, Card card, Make make) {
  bool changed = false;
  // Erasing inside the loop would shift the vector while a card still holds a reference to its
  // item, so the index waits here. With items A, B and C and a click on B's control, pending
  // becomes 1, C is still drawn as item 2, and the erase follows the loop.
  std::optional<size_t> pending;
  for (size_t i = 0; i < items.size(); ++i) {
    // The |= operator evaluates its right side even when changed is already true. With a
    // short-circuiting || the cards after a changed one would not be drawn in that frame.
    changed |= card(i, items[i], [&] {
      if (showsDelete(items.size()) && deleteAction(f)) pending = i;
    });
  }
  changed |= applyPendingDelete(items, pending);
  ui::Row r(f, {});
  if (btn(f, addKey, tr(addText)).clicked) {
    // The count is read after any deletion, so with three items left the maker gets 3, the index
    // the new item will have. The loop has already run, so the item first appears on the next
    // frame.
    items.push_back(make(items.size()));
    changed = true;
  }
  return changed;
}

// ---- the panels of the progress, donut, checklist and key-value types ----

bool progressBarStyle(ui::Frame& f, engine::BarStyle& bar, const std::vector<engine::Progress>& items) {
  static constexpr const char* styleLabels[] = {"霓虹灯", "点阵灯", "渐变", "纯色", "分段"};
  static constexpr sv styles[] = {"neon", "matrix", "gradient", "solid", "segmented"};
  static constexpr const char* trackLabels[] = {"深色", "同色", "浅灰", "无"};
  static constexpr sv tracks[] = {"dark", "tint", "neutral", "none"};
  bool changed = false;
  label(f, tr("进度条样式"));
  {
    ui::Row r(f, {.fillWidth = true, .gap = 14, .wrap = true});
    field(f, tr("进度条风格"), "", [&] {
      // A copy is edited so that the new style goes through pickBarStyle instead of being written
      // straight into bar.Style. The tests on bar.Style further down come after this call, so a
      // click already decides which sliders are drawn in the same frame.
      std::string picked = bar.Style;
      if (chooseValue(f, "bar-style", picked, styleLabels, styles)) {
        pickBarStyle(bar, picked);
        changed = true;
      }
    });
    field(f, tr("底槽样式"), "", [&] { changed |= chooseValue(f, "bar-track", bar.Track, trackLabels, tracks); });
  }
  ui::Row r(f, {.fillWidth = true, .gap = 16, .align = ui::Align::Start, .wrap = true});
  const bool matrix = bar.Style == "matrix";
  if (matrix) {
    // Height is one field with two scales: 36 to 96 with 62 shown when unset for the matrix style,
    // 6 to 20 with 10 shown for the others. Both sliders use the same key, which works because
    // just one of them is drawn per frame.
    changed |= sliderField(f, "bar-height", "高度 %d", bar.Height, 36, 96, 62, 120, true);
    changed |= sliderField(f, "bar-rows", "点阵行数 %d", bar.Rows, 3, 10, 7, 110, true);
  } else {
    changed |= sliderField(f, "bar-height", "高度 %d", bar.Height, 6, 20, 10, 120, true);
  }
  if (bar.Style == "neon" || matrix || bar.Style == "segmented") {
    changed |= sliderField(f, "bar-glow", "发光强度 %.1f", bar.Glow, 0.3, 1.5, 1, 120, false);
  }
  if (bar.Style == "segmented") changed |= sliderField(f, "bar-seg", "分段数 %d", bar.Segments, 4, 24, 10, 110, true);
  if (matrix) {
    // Stacked and Animate are optional. While Stacked is absent the switch shows what
    // render::matrixIsStacked answers for these items, and an absent Animate shows as on. Just a
    // toggle writes a value, and from then on the stored bool is shown instead of the computed
    // one.
    bool stacked = bar.Stacked.value_or(render::matrixIsStacked(bar, items));
    if (switchField(f, "bar-stacked", "合并点阵", stacked, 26)) {
      bar.Stacked = stacked;
      changed = true;
    }
    bool animate = bar.Animate.value_or(true);
    if (switchField(f, "bar-animate", "呼吸流光", animate, 26)) {
      bar.Animate = animate;
      changed = true;
    }
  }
  changed |= switchField(f, "bar-hide", "隐藏数值标签", bar.HideLabel, 26);
  return changed;
}

// Serves both the progress bar and the ring, which share the record's Progress list; the caller
// supplies the texts that differ.
bool progressItems(ui::Frame& f, const palette& p, std::vector<engine::Progress>& items, sv title, sv addText) {
  label(f, tr(title));
  return listEditor(
      f, items, "pb-add", addText,
      [&](size_t i, engine::Progress& it, auto del) {
        bool changed = false;
        itemCard card(f, p, format("pb-%d", i));
        {
          // The inner block closes this row before the swatches are drawn, so they stand on a line
          // of their own in the card. Inside the row the call order is the order on screen, which
          // is why del() comes last.
          ui::Row r(f, firstRow());
          changed |= input(f, "name", it.Name, "名称", ui::Auto, 110, 1);
          changed |= number(f, "value", it.Value, 0, 1e9, 1, 84);
          ui::Text(f, "/", {.size = f.Theme().sizeSmall, .color = p.muted});
          changed |= number(f, "max", it.Max, 0, 1e9, 1, 84);
          changed |= input(f, "unit", it.Unit, "单位", 64);
          del();
        }
        colorSwatchRow(f, it.Color, [&] { changed = true; });
        return changed;
      },
      newProgressItem);
}

bool ringStyle(ui::Frame& f, engine::RingStyle& ring) {
  static constexpr const char* layoutLabels[] = {"并排", "同心圆"};
  static constexpr sv layouts[] = {"row", "concentric"};
  static constexpr const char* fillLabels[] = {"渐变", "纯色", "点阵灯"};
  static constexpr sv fills[] = {"gradient", "solid", "matrix"};
  bool changed = false;
  label(f, tr("完成度环样式"));
  ui::Row r(f, {.fillWidth = true, .gap = 14, .wrap = true});
  field(f, tr("排列方式"), "", [&] { changed |= chooseValue(f, "ring-layout", ring.Layout, layoutLabels, layouts); });
  field(f, tr("填充方式"), "", [&] { changed |= chooseValue(f, "ring-fill", ring.Fill, fillLabels, fills); });
  return changed;
}

bool donutStyle(ui::Frame& f, engine::DonutStyle& d) {
  static constexpr const char* styleLabels[] = {"经典", "点阵灯"};
  static constexpr sv styles[] = {"", "matrix"};
  bool changed = false;
  label(f, tr("环形占比样式"));
  ui::Row r(f, {.fillWidth = true, .gap = 10, .align = ui::Align::Start, .wrap = true});
  field(f, tr("风格"), "", [&] { changed |= chooseValue(f, "donut-style", d.Style, styleLabels, styles); });
  {
    ui::Column c(f, {.minWidth = 120, .grow = 1});
    field(f, tr("中心文字"), "", [&] { changed |= textInput(f, "donut-center", d.Center, tr("留空显示合计")).changed; });
  }
  {
    ui::Column c(f, {.minWidth = 120, .grow = 1});
    field(f, tr("中心说明"), "", [&] { changed |= textInput(f, "donut-sub", d.Sub, tr("例如 总计")).changed; });
  }
  // The switch is hidden for the matrix style, but d.Neon keeps its value and shows again when the
  // style is switched back.
  if (d.Style != "matrix") changed |= switchField(f, "donut-neon", "霓虹微光", d.Neon, 32);
  return changed;
}

bool donutItems(ui::Frame& f, const palette& p, std::vector<engine::Slice>& items) {
  label(f, tr("分类条目"));
  return listEditor(
      f, items, "dn-add", "+ 添加分类",
      [&](size_t i, engine::Slice& it, auto del) {
        bool changed = false;
        itemCard card(f, p, format("dn-%d", i));
        {
          ui::Row r(f, firstRow());
          changed |= input(f, "name", it.Name, "分类名", ui::Auto, 100, 1);
          changed |= number(f, "value", it.Value, 0, 1e9, 10, 90);
          changed |= input(f, "unit", it.Unit, "单位", 60);
          del();
        }
        colorSwatchRow(f, it.Color, [&] { changed = true; });
        return changed;
      },
      newSlice);
}

// A new item here does not depend on its position, so the last lambda drops the count that
// listEditor passes; the progress and donut makers take it. The card's row stays open until the
// lambda returns, since nothing is drawn below it.
bool checklistControls(ui::Frame& f, const palette& p, std::vector<engine::CheckItem>& items) {
  label(f, tr("待办清单条目"));
  return listEditor(
      f, items, "cl-add", "+ 添加待办",
      [&](size_t i, engine::CheckItem& it, auto del) {
        bool changed = false;
        itemCard card(f, p, format("cl-%d", i));
        ui::Row r(f, firstRow());
        // No visible text belongs to this switch, so it gets an accessible name. The toggle is
        // read from Clicked() on its element, because the call chain goes on from el rather than
        // from the switch's changed result.
        changed |= sw(f, "done", it.Done).el.AccessName(tr("完成")).Clicked();
        changed |= input(f, "label", it.Label, "待办内容", ui::Auto, 120, 1);
        changed |= input(f, "badge", it.Badge, "标签", 80);
        del();
        return changed;
      },
      [](size_t) { return newCheckItem(); });
}

bool kvControls(ui::Frame& f, const palette& p, std::vector<engine::KVItem>& items) {
  label(f, tr("状态面板指标"));
  return listEditor(
      f, items, "kv-add", "+ 添加指标",
      [&](size_t i, engine::KVItem& it, auto del) {
        bool changed = false;
        itemCard card(f, p, format("kv-%d", i));
        {
          ui::Row r(f, firstRow());
          changed |= input(f, "label", it.Label, "名称", ui::Auto, 100, 1);
          changed |= input(f, "value", it.Value, "数值", 90);
          changed |= input(f, "badge", it.Badge, "标签", 72);
          del();
        }
        // Opened after the block of the first row has closed, so the status choice stands below
        // the inputs instead of beside them.
        ui::Row r(f, {.gap = 0});
        changed |= chooseValue(f, "status", it.Status, kvStatusLabels, kvStatuses);
        return changed;
      },
      [](size_t) { return newKVItem(); });
}

// ---- countdown, clock, contribution grid, line, table and bento ----

bool countdownControls(ui::Frame& f, app& a, const palette& p, std::vector<engine::CountdownItem>& items) {
  label(f, tr("倒计时目标"));
  // The app is needed here for its clock: a new item is made from its index and the current local
  // year, so with two countdowns present the add button calls newCountdownItem(2, year).
  return listEditor(
      f, items, "cd-add", "+ 添加倒计时",
      [&](size_t i, engine::CountdownItem& it, auto del) {
        bool changed = false;
        itemCard card(f, p, format("cd-%d", i));
        {
          ui::Row r(f, firstRow());
          changed |= input(f, "label", it.Label, "事件名", ui::Auto, 110, 1);
          {
            ui::Column c(f, {.width = 120});
            // Calling textInput directly keeps the format hint out of tr. The target is stored as
            // typed; this panel does not parse it.
            changed |= textInput(f, "target", it.Target, "YYYY-MM-DD").changed;
          }
          changed |= input(f, "start", it.Start, "开始日期(可选)", 120);
          del();
        }
        ui::Row r(f, {.fillWidth = true, .gap = 10, .align = ui::Align::Center, .wrap = true});
        changed |= chooseValue(f, "style", it.Style, countdownStyleLabels, countdownStyles);
        colorSwatchRow(f, it.Color, [&] { changed = true; });
        return changed;
      },
      [&](size_t n) { return newCountdownItem(n, localYear(a.clock.Now())); });
}

bool clockZones(ui::Frame& f, const palette& p, engine::ClockSpec& clock) {
  label(f, tr("世界时区列表"));
  // The zone list below is drawn for the other clock styles too, so zones can be entered before
  // switching to the world style.
  if (clock.Style != "world") hint(f, tr("当前为单表盘模式；可在「样式」切换为「世界时钟」以展示下方多时区"));
  return listEditor(
      f, clock.Zones, "tz-add", "+ 添加时区",
      [&](size_t i, engine::ClockZone& z, auto del) {
        bool changed = false;
        // This row is the whole card, so it carries the index key, the chip background and the
        // radius that itemCard supplies in the other lists.
        ui::Row r(f, {.key = format("tz-%d", i), .fillWidth = true, .padding = {6, 10}, .gap = 8,
                      .align = ui::Align::Center, .background = p.chip, .radius = 7});
        changed |= input(f, "label", z.Label, "城市名", ui::Auto, 100, 1);
        ui::Text(f, "UTC", {.size = f.Theme().sizeCaption, .color = p.muted});
        changed |= number(f, "offset", z.Offset, zoneOffsetMin, zoneOffsetMax, 1, 76);
        del();
        return changed;
      },
      [](size_t) { return newClockZone(); });
}

bool clockStyle(ui::Frame& f, engine::ClockSpec& clock) {
  static constexpr const char* styleLabels[] = {"指针表盘", "数字", "点阵灯", "世界时钟"};
  static constexpr sv styles[] = {"analog", "digital", "matrix", "world"};
  bool changed = false;
  label(f, tr("时钟样式"));
  {
    ui::Row r(f, {.fillWidth = true, .gap = 14, .align = ui::Align::Start, .wrap = true});
    field(f, tr("表盘风格"), "", [&] { changed |= chooseValue(f, "clock-style", clock.Style, styleLabels, styles); });
    changed |= switchField(f, "clock-neon", "霓虹发光", clock.Neon, 28);
    changed |= switchField(f, "clock-sec", "显示秒", clock.Seconds, 28);
  }
  field(f, tr("主题色"), "", [&] { colorSwatchRow(f, clock.Color, [&] { changed = true; }); });
  return changed;
}

bool contribControls(ui::Frame& f, engine::ContribSpec& c) {
  static constexpr const char* styleLabels[] = {"方块", "点阵灯"};
  static constexpr sv styles[] = {"", "matrix"};
  bool changed = false;
  label(f, tr("打卡热力格样式"));
  ui::Row r(f, {.fillWidth = true, .gap = 14, .align = ui::Align::Start, .wrap = true});
  field(f, tr("风格"), "", [&] { changed |= chooseValue(f, "contrib-style", c.Style, styleLabels, styles); });
  field(f, tr("主题色"), "", [&] {
    ui::Row h(f, {.height = 32, .align = ui::Align::Center});
    colorSwatchRow(f, c.Color, [&] { changed = true; });
  });
  if (c.Style != "matrix") changed |= switchField(f, "contrib-neon", "高亮边框", c.Neon, 32);
  field(f, tr("单位"), "", [&] { changed |= input(f, "contrib-unit", c.Unit, "次", 72); });
  return changed;
}

// Both fields are plain text in the record. The number series is not parsed here, so half-typed
// input such as "10, 20," is kept as it stands and handed on with the record.
bool lineItems(ui::Frame& f, visualConfig& c) {
  bool changed = false;
  label(f, tr("折线数据配置"));
  field(f, tr("系列名"), "", [&] { changed |= textInput(f, "line-label", c.LineLabel, tr("例如 评分")).changed; });
  field(f, tr("数值序列（逗号分隔）"), "",
        [&] { changed |= textInput(f, "line-pts", c.LinePts, "10, 20, 18, 25").changed; });
  return changed;
}

bool tableItems(ui::Frame& f, engine::TableSpec& t) {
  bool changed = false;
  label(f, tr("数据表格配置"));
  // Runs before n is taken, so columns it adds are counted and drawn in this frame. Its result
  // joins changed because seeding alters the record without a click.
  changed |= seedTableColumns(t);
  const size_t n = t.Columns.size();
  {
    ui::Row head(f, {.fillWidth = true, .gap = 6, .align = ui::Align::Center});
    for (size_t j = 0; j < n; ++j) {
      ui::Column c(f, {.key = format("vtcol-%d", j), .minWidth = 70, .grow = 1, .basis = 0});
      changed |= textInput(f, "title", t.Columns[j].Title, tr("列名")).changed;
    }
    ui::Spacer(f, 0).Width(24);  // above the rows' delete controls
  }
  std::optional<size_t> pending;
  // Must run before the cells are drawn: the loop reads t.Rows[i][j] for each j below n, and a row
  // shorter than the header would be indexed past its end. Padding by itself is not reported as a
  // change.
  padTableRows(t);
  for (size_t i = 0; i < t.Rows.size(); ++i) {
    ui::Row row(f, {.key = format("vtrow-%d", i), .fillWidth = true, .gap = 6, .align = ui::Align::Center});
    for (size_t j = 0; j < n; ++j) {
      ui::Column c(f, {.key = format("vtcell-%d-%d", i, j), .minWidth = 70, .grow = 1, .basis = 0});
      changed |= textInput(f, "cell", t.Rows[i][j], "").changed;
    }
    if (showsDelete(t.Rows.size())) {
      if (deleteAction(f)) pending = i;
    } else {
      ui::Spacer(f, 0).Width(24);  // where the delete control would stand
    }
  }
  // Rows move only here, after the last cell is drawn, so i and the row keys stay valid throughout
  // the loop.
  changed |= applyPendingDelete(t.Rows, pending);
  ui::Row buttons(f, {.gap = 8, .wrap = true});
  if (btn(f, "vt-add-row", tr("+ 添加一行")).clicked) {
    addTableRow(t);
    changed = true;
  }
  // canAddColumn stands first, so when it says no the button is not drawn at all. An added column
  // misses this frame, since n was fixed above; on the next one padTableRows runs again before the
  // cells are read.
  if (canAddColumn(t) && btn(f, "vt-add-col", tr("+ 添加一列")).clicked) {
    addTableColumn(t);
    changed = true;
  }
  return changed;
}

bool tableStyle(ui::Frame& f, const palette& p, engine::TableSpec& t) {
  bool changed = false;
  label(f, tr("表格样式"));
  ui::Row r(f, {.gap = 14, .align = ui::Align::Center, .wrap = true});
  // Each entry holds a pointer to its flag, so the switch in the loop writes straight into the
  // record. The first tuple is spelled out, which gives the second, merely braced one its type.
  for (auto [key, text, flag] : {std::tuple{"vt-search", "允许搜索", &t.Searchable}, {"vt-striped", "斑马纹", &t.Striped}}) {
    ui::Row one(f, {.gap = 6, .align = ui::Align::Center});
    ui::Text(f, tr(text), {.size = f.Theme().sizeSmall, .color = p.muted});
    changed |= sw(f, key, *flag).el.AccessName(tr(text)).Clicked();
  }
  return changed;
}

bool bentoControls(ui::Frame& f, const palette& p, engine::BentoSpec& b) {
  bool changed = false;
  // Has to come first: Hero, Probes and Pills are dereferenced below without a test, which relies
  // on seedBento having filled them. Unlike the result of seedTableColumns, this step is not added
  // to changed.
  seedBento(b);
  label(f, tr("Bento 看板配置"));
  engine::BentoHero& hero = *b.Hero;
  {
    ui::Row r(f, {.fillWidth = true, .gap = 8, .wrap = true});
    // A column with a grow share starts from basis 0, so room is split by share and not by
    // content: label and value, with 1 and 2, ask for a third and two thirds of what the 72 wide
    // flag leaves, subject to their minimum widths. A share of 0 leaves the basis automatic, and
    // the given width applies.
    auto col = [&](sv key, sv text, std::string& v, sv ph, float width, float minW, float grow) {
      ui::Column c(f, {.width = width, .minWidth = minW, .grow = grow, .basis = grow > 0 ? 0 : ui::Auto});
      field(f, tr(text), "", [&] { changed |= textInput(f, key, v, ph).changed; });
    };
    col("hero-label", "顶部标签", hero.Label, "IPV4", ui::Auto, 100, 1);
    col("hero-flag", "国旗代码", hero.Flag, "cn", 72, 0, 0);
    col("hero-value", "主数值 / IP", hero.Value, "203.0.113.10", ui::Auto, 140, 2);
  }
  {
    ui::Row r(f, {.fillWidth = true, .gap = 8, .wrap = true});
    {
      ui::Column c(f, {.minWidth = 150, .grow = 2, .basis = 0});
      field(f, tr("位置 / 副标题"), "", [&] { changed |= textInput(f, "hero-loc", hero.Location, "").changed; });
    }
    ui::Column c(f, {.minWidth = 120, .grow = 1, .basis = 0});
    field(f, tr("属性说明"), "", [&] { changed |= textInput(f, "hero-meta", hero.Meta, "").changed; });
  }
  // Returns the click so that the caller can append before drawing the rows. A new probe or pill
  // therefore shows in the same frame, unlike in listEditor, where the add button comes after the
  // cards.
  auto header = [&](sv text, sv key, sv add) {
    ui::Row h(f, {.fillWidth = true, .gap = 8, .align = ui::Align::Center});
    label(f, tr(text));
    ui::Spacer(f);
    return btn(f, key, tr(add)).clicked;
  };
  std::vector<engine::BentoProbe>& probes = b.Probes->Items;
  if (header("探针子卡", "bp-add", "+ 添加探针")) {
    probes.push_back(newBentoProbe());
    changed = true;
  }
  std::optional<size_t> pendingProbe;
  for (size_t i = 0; i < probes.size(); ++i) {
    ui::Row r(f, {.fillWidth = true, .gap = 6, .align = ui::Align::Center});
    // These rows have no key of their own, so the index goes into each control's key: bpn:0, bpl:0
    // and bpdel:0 for the first probe. The pills use other prefixes, so keys of the two lists do
    // not collide.
    changed |= input(f, format("bpn:%d", i), probes[i].Name, "名称", ui::Auto, 0, 1);
    // Latency is an integer in the record while the number input edits a double, so a copy is
    // edited and written back after a change. The cast drops a fraction: 12.7 becomes 12. The
    // lowest accepted value is -1, not 0.
    double latency = double(probes[i].Latency);
    if (number(f, format("bpl:%d", i), latency, -1, 9999, 5, 90)) {
      probes[i].Latency = int64_t(latency);
      changed = true;
    }
    // Drawn for every row, without the showsDelete test that listEditor makes. The index still
    // waits for the end of the loop, since erasing here would shift the probes being walked.
    if (btn(f, format("bpdel:%d", i), tr("删")).clicked) pendingProbe = i;
  }
  changed |= applyPendingDelete(probes, pendingProbe);
  std::vector<engine::BentoPill>& pills = b.Pills->Items;
  if (header("汇总胶囊", "bpl-add", "+ 添加胶囊")) {
    pills.push_back(newBentoPill());
    changed = true;
  }
  std::optional<size_t> pendingPill;
  for (size_t i = 0; i < pills.size(); ++i) {
    ui::Row r(f, {.fillWidth = true, .gap = 6, .align = ui::Align::Center});
    changed |= input(f, format("bplf:%d", i), pills[i].Flag, "cn", 56);
    changed |= input(f, format("bplv:%d", i), pills[i].Value, "IP", ui::Auto, 0, 1);
    changed |= input(f, format("bplb:%d", i), pills[i].Badge, "标签", 80);
    if (btn(f, format("bpld:%d", i), tr("删")).clicked) pendingPill = i;
  }
  changed |= applyPendingDelete(pills, pendingPill);
  (void)p;
  return changed;
}

}  // namespace

void colorSwatchRow(ui::Frame& f, std::string& color, const std::function<void()>& picked) {
  const palette p = pal(f);
  // Empty when swatchIndex finds no swatch for the text; sel == i is then false for each i and
  // none is marked. It is read before the clicks, so the border moves to a newly picked swatch on
  // the next frame.
  const std::optional<size_t> sel = swatchIndex(color);
  ui::Row r(f, {.key = "swatches", .gap = 6, .align = ui::Align::Center, .wrap = true});
  r.Access(ui::Role::RadioGroup);
  for (size_t i = 0; i < swatchColors.size(); ++i) {
    // The swatch's text serves as its key, its accessible name and the value stored on a click, so
    // the entries must differ from one another. An entry that does not parse is painted in the
    // accent colour.
    const std::optional<ui::Color> c = parseCustomColor(swatchColors[i]);
    ui::Row s(f, {.key = swatchColors[i], .width = 18, .height = 18, .shrink = 0, .background = c.value_or(p.accent),
                  .radius = 9, .border = sel == i ? 2.f : 0.f, .borderColor = p.text, .cursor = ui::Cursor::Pointer,
                  .sense = ui::Sense::Click});
    s.Access(ui::Role::Radio, swatchColors[i]).AccessStates(ui::AChecked | ui::ASelected, sel == i);
    if (s.Clicked()) {
      // Written before picked runs, so the callback already sees the new colour. A click on the
      // swatch that is already marked counts as a pick too.
      color = std::string(swatchColors[i]);
      picked();
    }
  }
}

void visualComponentContent(ui::Frame& f, app& a, bool compact) {
  (void)compact;
  // Without a record the draft is hand-written and there is nothing to edit, so not even the frame
  // is drawn.
  if (!a.visual.cfg) return;
  const palette p = pal(f);
  visualConfig& c = *a.visual.cfg;
  bool changed = false;
  {
    panelFrame frame(f, p);
    const std::string& t = c.Type;
    if (t == "progressBar") changed = progressItems(f, p, c.Progress, "进度条目", "+ 添加进度项");
    else if (t == "progressRing") changed = progressItems(f, p, c.Progress, "圆环条目", "+ 添加圆环项");
    else if (t == "donut") changed = donutItems(f, p, c.Slices);
    else if (t == "checklist") changed = checklistControls(f, p, c.Checklist);
    else if (t == "kv") changed = kvControls(f, p, c.KV);
    else if (t == "countdown") changed = countdownControls(f, a, p, c.Countdown);
    else if (t == "clock") changed = clockZones(f, p, c.Clock);
    else if (t == "contrib") {
      // The contribution grid has no data fields here; this branch shows text alone and leaves
      // changed false.
      label(f, tr("打卡热力格数据"));
      hint(f, tr("当前展示近 12 周示例打卡数据；可在「样式」调整颜色与单位，或在「源码」接入真实数据"));
    } else if (t == "line") changed = lineItems(f, c);
    else if (t == "table") changed = tableItems(f, c.Table);
    else if (t == "bento") changed = bentoControls(f, p, c.Bento);
  }
  if (changed) applyVisualConfig(a);
}

void visualComponentStyle(ui::Frame& f, app& a, bool compact) {
  (void)compact;
  if (!a.visual.cfg) return;
  visualConfig& c = *a.visual.cfg;
  const std::string& t = c.Type;
  // Returning before panelFrame opens avoids an empty bordered box. A new type without style
  // controls has to be added to this test, or it will get that box.
  if (t == "kv" || t == "checklist" || t == "countdown" || t == "bento") return;
  const palette p = pal(f);
  bool changed = false;
  {
    panelFrame frame(f, p);
    if (t == "progressBar") changed = progressBarStyle(f, c.Bar, c.Progress);
    else if (t == "progressRing") changed = ringStyle(f, c.Ring);
    else if (t == "donut") changed = donutStyle(f, c.Donut);
    else if (t == "clock") changed = clockStyle(f, c.Clock);
    else if (t == "contrib") changed = contribControls(f, c.Contrib);
    else if (t == "line") {
      label(f, tr("折线样式"));
      field(f, tr("线条颜色"), "", [&] { colorSwatchRow(f, c.LineColor, [&] { changed = true; }); });
    } else if (t == "table") changed = tableStyle(f, p, c.Table);
  }
  if (changed) applyVisualConfig(a);
}

}  // namespace vf
