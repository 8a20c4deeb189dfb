#pragma once
// A top-level window whose whole content is an immediate-mode view of the
// interface toolkit. It draws its own title bar (the system's is hidden),
// moves when a drag region of the view is pressed and resizes from its edges.
//
// THREAD SAFETY: interface thread only. Window operations asked for from a
// view (minimise, maximise, close, show) are queued on Qt's event loop and
// carried out after the frame, never inside it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/ui/host.h"
#include "internal/ui/ui.h"

class QWidget;

namespace vf::platform {

struct WindowOptions {
  std::string title;
  int width = 1200, height = 800;
  int minWidth = 0, minHeight = 0;
  bool frameless = true;  // hide the system title bar and frame
  // With both set, the window opens at the place stored under stateKey in
  // stateFile and stores its place there when it closes.
  std::filesystem::path stateFile;
  std::string stateKey;

  // Small panel windows (the floating bar, flyouts) set these.
  bool resizable = true;     // a frameless window resizes from its edges
  bool alwaysOnTop = false;
  bool skipTaskbar = false;  // a tool window: no task bar entry
  std::optional<std::pair<int, int>> position;  // top-left corner on the desktop
  float radius = 0;          // rounded corners (a window mask: no compositor needed)
  bool closeOnEscape = false;     // Escape without modifiers closes it (the view still sees the key)
  bool closeOnFocusLoss = false;  // closes once it has had the focus and lost it
  // Drag regions move the window by the pointer here instead of handing the
  // move to the window manager, so the end of a drag is seen (OnMoveEnded).
  bool ownMove = false;
};

// A window's position and size on the desktop (any rectangle in the
// pointer's coordinate space).
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowPlace&) const = default;
};
// The place stored under key; none when the file, the key or a sane size is missing.
std::optional<WindowPlace> LoadWindowPlace(const std::filesystem::path& file, std::string_view key);
// Stores the place under key, keeping the other keys of the file.
vf::Result<void> SaveWindowPlace(const std::filesystem::path& file, std::string_view key, const WindowPlace& place);

// The place brought onto a work area: no larger than it (down to the
// minimum size) and moved so the window lies inside it. A window opened at a
// default size on a small screen, or at a place kept from a display that is
// gone, would otherwise leave its controls out of reach.
WindowPlace FitPlace(WindowPlace want, const WindowPlace& workArea, int minWidth = 0, int minHeight = 0);

class Window {
 public:
  // The view runs on every frame. Requires a QApplication.
  Window(WindowOptions o, ui::View view);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void Show();
  void Minimize();
  // Maximises, or restores when maximised.
  void ToggleMaximize();
  bool IsMaximized() const;
  // Whether the window is on the desktop: shown and not minimised.
  bool Shown() const;
  // Asks the window to close: the close handler decides.
  void Close();
  void ShowAndFocus();
  void SetTitle(const std::string& title);
  // Asks for a frame soon (after a state change made outside a frame).
  void RequestFrame();
  // Called when the user or Close() asks the window to close; return false
  // to keep it open. Without a handler the window closes.
  void OnCloseRequest(std::function<bool()> handler);
  // Called after the window has closed.
  void OnClosed(std::function<void()> handler);
  // Called once when a drag of an ownMove window ends, with its new top-left corner.
  void OnMoveEnded(std::function<void(int x, int y)> handler);
  // Called on a secondary click anywhere in the window.
  void OnContextMenu(std::function<void()> handler);
  void Move(int x, int y);
  void Resize(int width, int height);
  // The window's place on the desktop.
  WindowPlace Geometry() const;

  ui::Host& host();
  QWidget* widget();

 private:
  class Widget;
  std::unique_ptr<Widget> w_;
};

// Deletes the window from the event loop: never inside one of its own handlers.
void DeleteLater(Window* w);

// Frames that changed what a window shows, of every window so far: frames
// that drew nothing new never reach the display and are not counted.
uint64_t FramesShown();

// One connected display.
struct Display {
  int64_t ID = 0;     // stable for a connector name
  std::string Label;  // the connector's name as the windowing system gives it
  bool Internal = false;
  bool Primary = false;
  WindowPlace Bounds;
  WindowPlace WorkArea;  // without the panels and docks of the desktop
};
// The displays of the desktop, in the order the windowing system lists them.
std::vector<Display> Displays();
// Built-in panels are on eDP, LVDS and DSI connectors.
bool InternalConnector(std::string_view name);
// The pointer's position on the desktop.
std::pair<int, int> CursorPos();

// One entry of a native pop-up menu; an empty text makes a separator.
struct MenuEntry {
  std::string text;
  std::function<void()> onClick;
};
// Shows a native menu at the pointer once the current frame is over; a
// chosen entry's handler runs on the event loop. Never blocks.
void PopupMenu(std::vector<MenuEntry> entries);

// The system's dark appearance, as far as the desktop tells it.
bool SystemDark();

// Registers font bytes with the application; returns the family name. The
// bytes are used where they are, never copied: they must live as long as the
// process (an embedded font does).
vf::Result<std::string> RegisterFont(const unsigned char* data, size_t size);
// Lets texts that ask for family `alias` use `family`.
void AliasFont(const std::string& alias, const std::string& family);

}  // namespace vf::platform
