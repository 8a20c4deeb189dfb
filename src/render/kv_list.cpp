/*
 * Lays out key-value items as rows of status dot, label, badge and value. The caller's limit sets
 * how many rows are wanted, and rowFit then decides how many of those are shown in the given room.
 * Each row, and the closing line that counts the rest, is handed to the same rowFit. In full mode
 * a click returns the item's value in the outcome; nothing is copied here.
 */
#include "internal/base/format.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/kv_status.h"
#include "render/render_internal.h"
#include "render/small_widgets.h"

namespace vf::render {

using ui::Align;
using ui::Color;

widgetOutcome kvViewWith(ui::Frame& f, const std::vector<engine::KVItem>& items, int limit, bool full, float width,
                         float room) {
  const palette p = pal(f);
  const ui::Theme& th = f.Theme();
  widgetOutcome out;
  if (items.empty()) {
    out.el = ui::Text(f, tr("暂无指标"), {.size = th.sizeSmall, .color = p.muted});
    return out;
  }
  const int n = int(items.size());
  // A limit of 0 or less, or one not below the item count, asks for all items.
  const int wanted = limit > 0 && limit < n ? limit : n;
  // A width of 0 or less does not count as narrow.
  const bool narrow = !full && width > 0 && width < 210;

  ui::Column col(f, {.minWidth = 0});
  out.el = col;
  rowFit fit(f, size_t(wanted), size_t(n), room, 0);
  const int shown = int(fit.shown());
  for (int i = 0; i < shown; i++) {
    const engine::KVItem& it = items[size_t(i)];
    const std::optional<Color> s = kvStatusColor(it.Status, it.Color, p);
    ui::Row r(f, {.key = format("kv-%d", i), .minWidth = 0,
                  .padding = full ? ui::Insets(10, 6) : ui::Insets(4.5f, 2), .gap = narrow ? 6.f : 10.f,
                  .align = Align::Center, .radius = 6, .cursor = full ? ui::Cursor::Pointer : ui::Cursor::Default,
                  .sense = full ? ui::Sense::Click : ui::Sense::None});
    // The line is on top of every row but the first, so none appears above or below the list.
    if (i > 0) r.Border(ui::Insets(1, 0, 0, 0), p.hairline);
    fit.row(size_t(i), r);
    if (full) {
      if (r.Hovered()) r.Background(p.hover);
      if (r.Clicked()) out.copy = it.Value;
    }
    if (s) ui::Box(f, {.width = 6, .height = 6, .shrink = 0, .background = *s, .radius = 3});
    {
      ui::Column text(f, {.minWidth = 0, .grow = 1, .shrink = 1, .gap = 1, .clip = true});
      ui::Text(f, it.Label, {.size = th.sizeSmall, .color = p.muted, .singleLine = true}).MinWidth(0);
      // The test uses the wanted count, not the shown one, so a shortage of room does not suddenly
      // bring the second lines in.
      if (!it.Sub.empty() && (full || wanted <= 2))
        ui::Text(f, it.Sub, {.size = th.sizeCaption, .color = p.faint, .singleLine = true}).MinWidth(0);
    }
    if (!it.Badge.empty()) {
      const Color c = s ? adaptTextColor(p.dark, *s) : p.accent;
      chip(f, it.Badge, c, c.Alpha(0.1f));
    }
    // Only err and warn colour the value itself, and a custom colour is then used in place of the
    // status one. For other items the colour stays on the dot and badge.
    const bool loud = s && (it.Status == "err" || it.Status == "warn");
    ui::Text(f, it.Value,
             {.size = narrow ? 12.f : th.sizeBody, .weight = 650,
              .color = loud ? std::optional(adaptTextColor(p.dark, *s)) : std::nullopt, .tabular = true,
              .noWrap = true})
        .Shrink(0);
  }
  // Counts items dropped by the limit and by lack of room alike: 10 items with a limit of 5 and 4
  // shown leave 6.
  if (shown < n) {
    ui::Row more(f, {.padding = ui::Insets(3, 0, 0, 0)});
    fit.more(more);
    ui::Text(f, format(tr("另外 %d 项"), n - shown), {.size = th.sizeCaption, .color = p.muted});
  }
  return out;
}

}  // namespace vf::render
