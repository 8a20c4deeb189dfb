#pragma once
// The controls that follow a refresh state: the square icon button (cards,
// title bar), its always-enabled ghost form and the text button with a
// progress bar (full page). Views: interface thread, every frame; they keep
// nothing but the toolkit's keyed element state.

#include <functional>
#include <string>
#include <string_view>

#include "app/refresh.h"
#include "internal/store/store.h"
#include "internal/ui/painter.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

std::string refreshTooltip(std::string_view label, const refreshState& st);
std::string refreshButtonLabel(const refreshState& st);
// The icon name of a state: "check", "alert-circle" or "refresh-cw".
std::string_view refreshIconName(const refreshState& st);
// The done fraction of a running refresh of 2 or more steps, at least 0.15;
// 0 when no progress shows.
float refreshFraction(const refreshState& st);
void paintRefreshRing(ui::Painter& p, ui::Rect r, const refreshState& st, ui::Color c);
void paintRefreshBar(ui::Painter& p, ui::Rect r, const refreshState& st, ui::Color c);

struct refreshColors {
  ui::Color hover, idle, running, success, failure;
};
ui::El refreshIconButton(ui::Frame& f, app& a, std::string_view key, const std::string& refreshKey,
                         std::string_view label, bool enabled, float size, float iconSize, const refreshColors& c,
                         const std::function<void()>& action);
// The refresh control of a script's card.
ui::El refreshButton(ui::Frame& f, app& a, bool enabled, const store::Script& s);
ui::El refreshGhostButton(ui::Frame& f, app& a, std::string_view key, const std::string& refreshKey,
                          const std::function<void()>& action);
ui::El refreshTextButton(ui::Frame& f, app& a, const std::string& refreshKey, const std::function<void()>& action);

}  // namespace vf
