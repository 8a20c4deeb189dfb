// Tray previews: their colours imitate a system tray, so they follow only
// the palette's dark flag.
#include "menubar/tray_preview.h"

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "look/icons.h"
#include "look/tr.h"

namespace vf {

// Draws two previews of a script's tray presence, a strip with a title pill and a list of menu
// entries, and holds the cadence text the strip shows. Both renderers build straight into the
// frame they are given and keep no state between builds. The strip calls the cadence helper and
// drops the cadence when it returns an empty string. Whole minutes lose their seconds: 120 gives
// 2m, while 90 gives 90 / 60 = 1 and 90 % 60 = 30, so 1m30s.
std::string formatRefreshCadence(int64_t seconds) {
  if (seconds <= 0) return "";
  if (seconds < 60) return format("%ds", seconds);
  if (seconds % 60 == 0) return format("%dm", seconds / 60);
  return format("%dm%ds", seconds / 60, seconds % 60);
}

ui::El renderTrayPreviewBar(ui::Frame& f, std::string_view iconName, std::string_view title,
                            std::string_view tooltip, bool degraded, int64_t refreshSec, const palette& p) {
  // The strip's own four colours are fixed pairs chosen by the dark flag; from the palette itself
  // come just the hairline and the dot's warn or accent.
  const ui::Color strip = p.dark ? ui::Color::Hex(0x1C1F26) : ui::Color::Hex(0xE7EAF0);
  const ui::Color pill = p.dark ? ui::Color::Hex(0x2B303B) : ui::Color::Hex(0xFFFFFF);
  const ui::Color text = p.dark ? ui::Color::Hex(0xF3F4F6) : ui::Color::Hex(0x18181B);
  const ui::Color muted = p.dark ? ui::Color::Hex(0x9CA3AF) : ui::Color::Hex(0x6B7280);
  const float caption = f.Theme().sizeCaption;

  ui::Row row(f, {.key = "tray-preview", .height = 32, .fillWidth = true, .padding = {0, 10}, .gap = 8,
                  .align = ui::Align::Center, .background = strip, .radius = 10, .border = 1,
                  .borderColor = p.hairline});
  if (!tooltip.empty()) row.Tooltip(tooltip);
  // On a narrow strip the caption gives way; titles are short.
  ui::Text(f, tr("菜单栏预览"), {.size = caption, .weight = 500, .color = muted, .singleLine = true}).MinWidth(0);
  // Takes the free width, which pushes the cadence and the pill to the right end.
  ui::Spacer(f);
  if (const std::string cadence = formatRefreshCadence(refreshSec); !cadence.empty()) {
    ui::Text(f, cadence, {.size = caption, .color = muted, .tabular = true, .noWrap = true});
  }
  {
    // With shrink 0 the pill keeps its width, so on a narrow strip the caption is what gets
    // shorter.
    ui::Row pl(f, {.key = "pill", .height = 22, .minWidth = 0, .shrink = 0, .padding = {0, 8}, .gap = 5,
                   .align = ui::Align::Center, .background = pill, .radius = 6});
    ui::Box(f, {.width = 6, .height = 6, .shrink = 0, .background = degraded ? p.warn : p.accent, .radius = 3});
    if (!iconName.empty()) ui::Icon(f, icon(iconName), {.size = 12, .color = text});
    // Trimmed just for the blank test: a title of spaces shows "--", any other title is drawn as
    // given, its outer spaces included.
    const std::string_view t = text::TrimSpace(title);
    ui::Text(f, t.empty() ? "--" : title, {.size = 12, .weight = 600, .color = text, .tabular = true,
                                           .singleLine = true})
        .MinWidth(0);
  }
  return row;
}

ui::El renderMenuEntriesPreview(ui::Frame& f, const std::vector<engine::MenuEntry>& entries, const palette& p) {
  // An empty El, not an empty box, so a caller can test Valid() and no bare header is drawn.
  if (entries.empty()) return {};
  const float caption = f.Theme().sizeCaption;
  ui::Column col(f, {.key = "menu-preview", .fillWidth = true, .padding = {10, 12}, .gap = 4, .background = p.chip,
                     .radius = 10, .border = 1, .borderColor = p.hairline});
  ui::Text(f, tr("下拉菜单项"), {.size = caption, .weight = 600, .color = p.muted, .noWrap = true});
  for (size_t i = 0; i < entries.size(); ++i) {
    const engine::MenuEntry& e = entries[i];
    // Tested before the label, because a separator usually carries none and the blank check below
    // would drop it.
    if (e.Separator) {
      ui::Box(f, {.height = 1, .shrink = 0, .fillWidth = true, .background = p.hairline});
      continue;
    }
    if (text::TrimSpace(e.Label).empty()) continue;
    // The key uses the index in entries, so skipped entries leave gaps but two entries with the
    // same label still get different keys.
    ui::Row r(f, {.key = "entry:" + std::to_string(i), .fillWidth = true, .gap = 6, .align = ui::Align::Center});
    ui::Text(f, e.Label, {.size = caption, .color = p.text, .singleLine = true}).Grow(1).MinWidth(0);
    if (!e.Action.empty()) {
      ui::Text(f, e.Action, {.size = 10, .color = p.faint, .family = "monospace", .noWrap = true});
    }
  }
  return col;
}

}  // namespace vf
