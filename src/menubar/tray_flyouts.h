#pragma once
// The tray items' way to the flyout windows and the floating bar: the one
// place where tray code reaches the panel windows layer. Interface thread.

#include <string>
#include <string_view>

#include "internal/ui/host.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// Closes the flyout of id when one is open; true when one was.
bool closeTrayFlyout(app& a, const std::string& id);
// The flyout of id closed less than 250 ms ago.
bool trayFlyoutClosedRecently(app& a, const std::string& id);
// Asks the open, visible flyout of id for a frame.
void redrawTrayFlyout(app& a, const std::string& id);
// Opens the flyout of id on the display the preference names.
void openTrayFlyout(app& a, const std::string& id, std::string_view display, int width, int height,
                    std::string_view material, ui::View view);
// Brings the floating bar up to date.
void syncFloatingBarSurface(app& a);
// The instance layer's flyout slots: close one, close all, redraw all.
void closeFlyoutWindow(app& a, const std::string& id);
void closeAllFlyoutWindows(app& a);
void redrawFlyoutWindows(app& a);

// The content of a component's flyout, every frame; width as opened.
void barFlyoutView(ui::Frame& f, app& a, const std::string& id, int width);
// The content of a script's flyout, every frame.
void scriptFlyoutView(ui::Frame& f, app& a, const std::string& id);

}  // namespace vf
