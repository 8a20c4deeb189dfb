#pragma once
// Hands what a window's frames show to Qt's accessibility (AT-SPI on Linux):
// the window's accessible object lists the elements of the last frame's
// description, one accessible object per element identity, and each frame
// sends only what changed. While no assistive technology listens, frames
// describe nothing and nothing is sent. Interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "internal/ui/host.h"

#include <QAccessible>

class QWidget;

namespace vf::platform {

class AccessBridge : public QAccessible::ActivationObserver {
 public:
  // requestFrame asks the window for a frame (describing starts with one).
  AccessBridge(QWidget* widget, ui::Host& host, std::function<void()> requestFrame);
  ~AccessBridge() override;
  // A reader came or went: the next frame starts or stops describing.
  void accessibilityActiveChanged(bool active) override;
  AccessBridge(const AccessBridge&) = delete;
  AccessBridge& operator=(const AccessBridge&) = delete;

  // After each frame of the window.
  void AfterFrame();


  // For the accessible objects.
  QWidget* widget() const { return widget_; }
  ui::Host& host() const { return host_; }
  const ui::AccessNode* Node(uint64_t id) const;
  QAccessibleInterface* Interface(uint64_t id);  // registered once per identity
  QAccessibleInterface* RootChild(int i);
  int RootCount() const { return int(roots_.size()); }
  int RootIndex(uint64_t id) const;
  void Act(uint64_t id, ui::AccessAction a, std::string text = {}, double value = 0);

 private:
  struct Seen {
    std::string name, value;
    uint32_t states = 0;
    double num = 0;
  };
  void forget(uint64_t id);
  QWidget* widget_;
  ui::Host& host_;
  std::function<void()> requestFrame_;
  std::unordered_map<uint64_t, int32_t> index_;  // by identity: its place in the description
  std::unordered_map<uint64_t, unsigned> ids_;   // by identity: its registered QAccessible::Id
  std::unordered_map<uint64_t, Seen> seen_;      // what the last frame sent
  std::vector<int32_t> roots_;
  uint64_t focused_ = 0;
  // QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, Qt's own switch: described whether
  // or not the platform tells of a reader (tests, an in-process client)
  bool always_ = false;
};

// Makes the windows' accessible objects come from their bridges (once per process).
void InstallAccessFactory();
// Ties a window's widget to its bridge, for the factory; null unties it.
void BindAccessBridge(QWidget* widget, AccessBridge* bridge);

}  // namespace vf::platform
