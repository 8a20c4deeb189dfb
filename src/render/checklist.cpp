/*
 * Draws a to-do list: a chip with the progress, then one row per item with a round mark, label,
 * note and badge, and a closing line for items that did not fit. The done state comes from the
 * caller's toggles, keyed by item index, laid over the items' own flags. A click writes only to
 * toggles, so the items are never changed, and the chip and mark follow on the next frame.
 */
#include "internal/base/format.h"
#include "internal/colortheme/colortheme.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/render_internal.h"
#include "render/small_widgets.h"

namespace vf::render {

using ui::Align;
using ui::Color;

ui::El checklistViewWith(ui::Frame& f, checkToggles* toggles, const std::vector<engine::CheckItem>& items, int limit,
                         bool full, float room) {
  const palette p = pal(f);
  const ui::Theme& th = f.Theme();
  if (items.empty()) return ui::Text(f, tr("暂无待办项"), {.size = th.sizeSmall, .color = p.muted});
  const int n = int(items.size());
  // A toggle wins over the item's own flag, including a toggle to false on an item that came in
  // done.
  auto done = [&](int i) {
    if (toggles)
      if (auto it = toggles->find(i); it != toggles->end()) return it->second;
    return items[size_t(i)].Done;
  };
  // Counts every item, also those beyond the shown rows, so the progress describes the whole list.
  int doneCount = 0;
  for (int i = 0; i < n; i++) doneCount += done(i) ? 1 : 0;
  ui::Column col(f, {.minWidth = 0, .gap = 8});
  // A limit of 0 or less, or one not below n, asks for all rows.
  rowFit fit(f, size_t(limit > 0 && limit < n ? limit : n), size_t(n), room, 8);
  const int shown = int(fit.shown());
  {
    ui::Row head(f, {.gap = 8, .align = Align::Center});
    fit.head(head);
    // The early return for an empty list keeps n above zero here. 2 of 3 gives 66.67, shown as
    // 67%.
    chip(f, format(tr("已完成 %d / %d · %.0f%%"), doneCount, n, roundHalfAway(double(doneCount) / n * 100)), p.text,
         p.chip);
  }
  // Rows react to the pointer only on the full page and only when there is a map to store the
  // click in.
  const bool live = full && toggles;
  for (int i = 0; i < shown; i++) {
    const engine::CheckItem& it = items[size_t(i)];
    const bool d = done(i);
    const auto own = colortheme::Parse(it.Color);
    const Color k = adaptAccentColor(p.dark, own.value_or(p.down));
    ui::Row r(f, {.key = format("check-%d", i), .minWidth = 0, .padding = {3, 4}, .gap = 9, .align = Align::Center,
                  .radius = 6, .cursor = live ? ui::Cursor::Pointer : ui::Cursor::Default,
                  .sense = live ? ui::Sense::Click : ui::Sense::None});
    fit.row(size_t(i), r);
    if (live) {
      if (r.Hovered()) r.Background(p.hover);
      // Stores the opposite of the state read for this frame; d stays as it was, so the rest of
      // the row is drawn consistently.
      if (r.Clicked()) (*toggles)[i] = !d;
    }
    if (d) {
      ui::Row mark(f, {.width = 18, .height = 18, .shrink = 0, .align = Align::Center, .justify = Align::Center,
                       .background = k, .radius = 9});
      ui::Text(f, "✓", {.size = 11, .weight = 700, .color = colortheme::OnColor(k), .noWrap = true});
    } else {
      ui::Box(f, {.width = 18, .height = 18, .shrink = 0, .radius = 9, .border = 1.5f, .borderColor = p.border});
    }
    {
      ui::Column text(f, {.minWidth = 0, .grow = 1, .gap = 1, .clip = true});
      ui::Text(f, it.Label,
               {.size = th.sizeSmall, .weight = d ? 400 : 500, .color = d ? std::optional(p.muted) : std::nullopt,
                .singleLine = true})
          .MinWidth(0);
      if (!it.Note.empty())
        ui::Text(f, it.Note, {.size = th.sizeCaption, .color = p.faint, .singleLine = true}).MinWidth(0);
    }
    if (!it.Badge.empty()) {
      // Without a usable colour of its own the badge is muted, whereas the mark above falls back
      // to p.down.
      const Color c = adaptTextColor(p.dark, own.value_or(p.muted));
      chip(f, it.Badge, c, c.Alpha(0.1f));
    }
  }
  // With 8 items and 5 rows shown the line speaks of 3 more.
  if (shown < n) fit.more(ui::Text(f, format(tr("另外 %d 项"), n - shown), {.size = th.sizeCaption, .color = p.muted}));
  return col;
}

}  // namespace vf::render
