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
};

// A window's position and size on the desktop.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowPlace&) const = default;
};
// The place stored under key; none when the file, the key or a sane size is missing.
std::optional<WindowPlace> LoadWindowPlace(const std::filesystem::path& file, std::string_view key);
// Stores the place under key, keeping the other keys of the file.
vf::Result<void> SaveWindowPlace(const std::filesystem::path& file, std::string_view key, const WindowPlace& place);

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

  ui::Host& host();
  QWidget* widget();

 private:
  class Widget;
  std::unique_ptr<Widget> w_;
};

// The system's dark appearance, as far as the desktop tells it.
bool SystemDark();

// Registers font bytes with the application; returns the family name.
vf::Result<std::string> RegisterFont(const unsigned char* data, size_t size);
// Lets texts that ask for family `alias` use `family`.
void AliasFont(const std::string& alias, const std::string& family);

}  // namespace vf::platform
