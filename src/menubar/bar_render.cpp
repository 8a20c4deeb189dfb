// Component panels drawn by the application.
#include "menubar/bar_render.h"

#include "look/icons.h"
#include "look/palette.h"
#include "look/tr.h"

namespace vf {

// Starts from the stock theme for the same dark flag, so fields that barTheme does not hold keep
// the values of that theme. Hover, pressed and border are replaced only without vibrancy.
barui::Theme barTheme::toBarUI(bool vibrancy) const {
  barui::Theme t = barui::ThemeFor(dark, vibrancy);
  t.Surface = surface;
  t.Text = text;
  t.TextMuted = muted;
  t.Accent = accent;
  t.Warning = warning;
  t.Danger = danger;
  t.Success = success;
  if (!vibrancy) {
    t.SurfaceHover = hover;
    t.SurfacePressed = pressed;
    t.Border = border;
  }
  return t;
}

barTheme barThemeFor(const ui::Frame& f, int mode) {
  const bool dark = mode == 1 ? false : mode == 2 ? true : pal(f).dark;
  // Taken from the plain variant in every case; vibrancy enters later, in toBarUI.
  const barui::Theme t = barui::ThemeFor(dark, false);
  return {.dark = dark,
          .surface = t.Surface,
          .hover = t.SurfaceHover,
          .pressed = t.SurfacePressed,
          .text = t.Text,
          .muted = t.TextMuted,
          .accent = t.Accent,
          .warning = t.Warning,
          .danger = t.Danger,
          .success = t.Success,
          .border = t.Border};
}

namespace {

// The material is copied into a string, so the options do not depend on the caller's view staying
// alive. The callbacks are moved in and may be null.
barui::RenderOptions barRenderOptions(float width, std::string_view material, barAction onAction, barActionArg onActionArg) {
  return {.Width = width,
          .Material = std::string(material),
          .LoadingText = tr("加载中…"),
          .IconLookup = [](std::string_view name) { return icon(name); },
          .OnAction = std::move(onAction),
          .OnActionArg = std::move(onActionArg)};
}

}  // namespace

ui::El renderBarPanelInteractive(ui::Frame& f, std::string_view material, barAction onAction,
                                 barActionArg onActionArg, float width, const bar::Snapshot& s, const barTheme& c) {
  // 0 stands for the panel's own preferred width: 300, 0 and negative widths all become 0, while
  // 320 stays 320.
  const float w = width == 300 || width <= 0 ? 0 : width;
  return barui::RenderPanel(f, s, c.toBarUI(false), barRenderOptions(w, material, std::move(onAction), std::move(onActionArg)));
}

void renderBarNodeInteractive(ui::Frame& f, const bar::Node& n, bool vibrancy, barAction onAction,
                              barActionArg onActionArg, const barTheme& c) {
  // A single node gets no width and no material, but unlike a whole panel it can be drawn with the
  // vibrant theme.
  barui::RenderNode(f, &n, c.toBarUI(vibrancy), barRenderOptions(0, "", std::move(onAction), std::move(onActionArg)));
}

}  // namespace vf
