#pragma once
// The program's own 44 px title bar: the plain frame (titleBarIn) and the
// main window's top bar (desktopTopBar), with the window's caption buttons.

#include <functional>
#include <string>
#include <string_view>

#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;
namespace platform {
class Window;
}

// The classic skin's menu bar, and its content: the application name and the
// menu titles.
void macMenuBar(ui::Frame& f, app& a);
void macMenuBarContent(ui::Frame& f, app& a);
void titleBarIn(ui::Frame& f, app& a, platform::Window* win, const std::function<void()>& content);
void desktopTopBar(ui::Frame& f, app& a, const std::string& path, const palette& p);
void topBarMainContent(ui::Frame& f, app& a, const std::string& path, const palette& p);
// The caller tests whether the returned button was clicked.
ui::El paperToolbarBtn(ui::Frame& f, std::string_view label, bool primary);
void windowButtons(ui::Frame& f, app& a, platform::Window* win);
ui::El captionButton(ui::Frame& f, std::string_view iconName, bool closeStyle, ui::Color iconColor,
                     ui::Color hoverColor);

}  // namespace vf
