#pragma once
// The program's own 44 px title bar: the plain frame (titleBarIn) and the
// main window's top bar (desktopTopBar), with the window's caption buttons.

#include <functional>
#include <string>
#include <string_view>

#include "internal/ui/components.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;
namespace platform {
class Window;
}

// The skin's menu bar (the classic skin's: the application name and the menu
// titles) in the title bar; false, drawing nothing, when the skin has none.
bool macMenuBar(ui::Frame& f, app& a);
void titleBarIn(ui::Frame& f, app& a, platform::Window* win, const std::function<void()>& content);
void desktopTopBar(ui::Frame& f, app& a, const std::string& path, const palette& p);
void topBarMainContent(ui::Frame& f, app& a, const std::string& path, const palette& p);
void windowButtons(ui::Frame& f, app& a, platform::Window* win);
// A window button; label is its accessible name.
ui::Control captionButton(ui::Frame& f, std::string_view iconName, std::string_view label, bool closeStyle,
                          ui::Color iconColor, ui::Color hoverColor);

}  // namespace vf
