/*
 * Draws the small widget kinds and works out their summary tiles. widgetViewWith picks a view by
 * chart type and applies a style override to a copy, leaving the caller's chart untouched.
 * widgetTileList computes the tiles and widgetTiles draws them. rowFit works across frames: its
 * constructor picks a row count from heights kept earlier, then the drawn elements are passed to
 * head, row and more, which store new heights and request another frame when one changed.
 */
#include "render/small_widgets.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "internal/base/format.h"
#include "look/palette.h"
#include "look/tr.h"
#include "render/kinds.h"
#include "render/progress_bar.h"
#include "render/render_internal.h"

namespace vf::render {

// Finds how many rows fit by adding up kept heights. With rows of 20, gap 4, no head, an
// unmeasured more line and n = 5, a room of 64 shows two: the second needs 44 plus 4 + 16 in
// reserve, and a third would need 88. Without a room limit, want stands and nothing is measured.
rowFit::rowFit(ui::Frame& f, size_t want, size_t n, float room, float gap) : f_(&f), shown_(want) {
  if (room <= 0 || want == 0) return;
  k_ = &f.Keep<kept>("row-fit");
  // -1 marks a row not measured yet. It counts as height 0, so new rows tend to be drawn once and
  // get measured.
  if (k_->rows.size() < want) k_->rows.resize(want, -1);
  float used = std::max(0.f, k_->head);
  size_t fit = 0;
  for (size_t i = 0; i < want; i++) {
    const float need = used + (used > 0 ? gap : 0) + std::max(0.f, k_->rows[i]);
    // Space for the more line is reserved as long as rows of the full n, not just of want, would
    // remain hidden.
    const float more = i + 1 < n ? gap + (k_->more < 0 ? 16 : k_->more) : 0;
    if (need + more > room + 0.5f) break;
    used = need;
    fit++;
  }
  // One row is shown even when the room is too small for it.
  shown_ = std::max<size_t>(fit, 1);
}

void rowFit::measured(float& h, const ui::El& el) {
  const ui::Rect r = el.LastRect();
  if (r.Empty()) {
    // drawn for the first time: one more frame measures it; a row that lays
    // out empty (clipped away, no room) must not ask again every frame
    if (h < 0) {
      h = 0;
      f_->RequestFrameIn(0);
    }
    return;
  }
  // Differences of up to half a unit are ignored, so layout rounding does not keep requesting
  // frames.
  if (std::abs(r.h - h) <= 0.5f) return;
  h = r.h;
  f_->RequestFrameIn(0);
}
void rowFit::head(const ui::El& el) {
  if (k_) measured(k_->head, el);
}
void rowFit::row(size_t i, const ui::El& el) {
  if (k_ && i < k_->rows.size()) measured(k_->rows[i], el);
}
void rowFit::more(const ui::El& el) {
  if (k_) measured(k_->more, el);
}

widgetOutcome widgetViewWith(ui::Frame& f, const engine::Chart& chart, const widgetArgs& a) {
  widgetArgs args = a;
  // A caller may leave now unset; the frame's own time, in seconds, is then used.
  if (args.now == Clock::time_point{})
    args.now = Clock::time_point(std::chrono::duration_cast<Clock::time_point::duration>(
        std::chrono::duration<double>(f.Now())));
  const std::string_view t = chart.Type, style = args.style;
  if (t == "kv") return kvViewWith(f, chart.KV, args.limit, args.full, args.width, args.room);
  if (t == "donut") {
    // A style other than these two leaves the chart's own donut settings in force.
    if (style != "classic" && style != "matrix")
      return {donutWidgetView(f, chart, args.sel, args.full, args.width, args.height, args.room)};
    engine::Chart styled = chart;
    engine::DonutStyle d = chart.Donut.value_or(engine::DonutStyle{});
    d.Style = style == "matrix" ? "matrix" : "";
    styled.Donut = d;
    return {donutWidgetView(f, styled, args.sel, args.full, args.width, args.height, args.room)};
  }
  if (t == "clock") {
    if (style != "analog" && style != "digital" && style != "matrix" && style != "world")
      return {clockView(f, chart.Clock ? &*chart.Clock : nullptr, args.now, args.loc, args.full, args.width,
                        args.height, args.room)};
    // An override also works on a chart without a clock record, starting from a default one.
    engine::ClockSpec spec = chart.Clock.value_or(engine::ClockSpec{});
    spec.Style = std::string(style);
    return {clockView(f, &spec, args.now, args.loc, args.full, args.width, args.height, args.room)};
  }
  if (t == "contrib") {
    if (!chart.Contrib || (style != "classic" && style != "matrix"))
      return {contribView(f, chart.Contrib ? &*chart.Contrib : nullptr, args.sel, args.full, args.width)};
    engine::ContribSpec spec = *chart.Contrib;
    spec.Style = style == "matrix" ? "matrix" : "";
    return {contribView(f, &spec, args.sel, args.full, args.width)};
  }
  if (t == "checklist") return {checklistViewWith(f, args.toggles, chart.Checklist, args.limit, args.full, args.room)};
  if (t == "countdown")
    return {countdownView(f, chart.Countdown, args.now, args.loc, args.limit, args.full, args.width, args.room)};
  return {ui::Text(f, "")};
}

// No value means there is no chart or its type is not handled here; an empty list means the type
// is handled but has no tiles to show.
std::optional<std::vector<tileData>> widgetTileList(const engine::Chart* c, const palette& p) {
  if (!c) return std::nullopt;
  const std::string_view t = c->Type;
  if (t == "progress" || t == "progressBar" || t == "progressRing" || t == "kv" || t == "countdown" || t == "clock")
    return std::vector<tileData>{};
  if (t == "donut") {
    int n = 0;
    double sum = 0;
    const engine::Slice* top = nullptr;
    for (const engine::Slice& s : c->Slices) {
      // Written as a negation so that NaN is skipped along with zero and negative slices.
      if (!(s.Value > 0)) continue;
      n++, sum += s.Value;
      // The strict comparison keeps the first of equal slices.
      if (!top || s.Value > top->Value) top = &s;
    }
    if (n == 0) return std::vector<tileData>{};
    return std::vector<tileData>{
        {tr("合计"), formatAmount(sum) + top->Unit, trCount("%d 项", n), p.text},
        {tr("最大项"), formatAmount(top->Value) + top->Unit, top->Name, p.accent},
        {tr("最高占比"), format("%.1f%%", top->Value / sum * 100), top->Name, p.text},
    };
  }
  if (t == "contrib") {
    if (!c->Contrib || c->Contrib->Cells.empty()) return std::vector<tileData>{};
    const auto& cells = c->Contrib->Cells;
    int active = 0, run = 0, longest = 0;
    const engine::ContribCell* peak = nullptr;
    for (const engine::ContribCell& cell : cells) {
      if (cell.Value > 0) {
        active++, run++;
        longest = std::max(longest, run);
        if (!peak || cell.Value > peak->Value) peak = &cell;
      } else {
        run = 0;
      }
    }
    // the last day may not be recorded yet: it does not end the streak
    int streak = 0;
    // Counts back from the newest cell. Values 1, 2, 0, 3, 4, 0 give 2: the final 0 is passed
    // over, 4 and 3 count, and the next 0 ends it.
    for (size_t i = cells.size(); i-- > 0;) {
      if (cells[i].Value > 0) streak++;
      else if (i + 1 != cells.size()) break;
    }
    const double count = double(cells.size());
    return std::vector<tileData>{
        {tr("活跃天数"), format("%d / %d", active, cells.size()), format("%.0f%%", active / count * 100), p.accent},
        {tr("当前连续"), format(tr("%d 天"), streak), format(tr("最长 %d 天"), longest), p.down},
        {tr("最高单日"), peak ? trimNum(peak->Value) + c->Contrib->Unit : "",
         peak ? (peak->Label.empty() ? peak->Date : peak->Label) : "", p.text},
    };
  }
  if (t == "checklist") {
    if (c->Checklist.empty()) return std::vector<tileData>{};
    int done = 0;
    for (const engine::CheckItem& i : c->Checklist) done += i.Done ? 1 : 0;
    const int total = int(c->Checklist.size());
    return std::vector<tileData>{
        {tr("已完成"), format("%d", done), format(tr("共 %d 项"), total), p.down},
        {tr("待完成"), format("%d", total - done), "", p.text},
        {tr("完成率"), format("%.0f%%", roundHalfAway(double(done) / total * 100)), "", p.accent},
    };
  }
  return std::nullopt;
}

// Returns true for a handled type even when no tile is drawn, so false tells the caller that the
// type is not covered here.
bool widgetTiles(ui::Frame& f, const engine::Chart* c, const pageInfo& page) {
  const auto tiles = widgetTileList(c, pal(f));
  if (!tiles) return false;
  if (!tiles->empty()) tileRow(f, page.contentWidth, page.compact ? 2 : 3, *tiles);
  return true;
}

}  // namespace vf::render
