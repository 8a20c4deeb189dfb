#pragma once
// A tray that shows nothing and records what it is asked, for tests and
// benchmarks. Every call on the backend appends a line to calls, so "nothing
// was touched" is "calls did not grow".

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "internal/platform/tray.h"

namespace vf::platform {

class fakeTray : public Tray {
 public:
  // What an item currently shows, kept after the item is destroyed.
  struct shown {
    TrayItemOptions opts;
    TrayMenu menu;
    std::function<void()> onClick, onRightClick;
    bool alive = true;
    int popUps = 0;
    TrayMenu lastPopUp;  // the menu the last pop-up showed
  };

  bool available = true;
  bool failCreate = false;  // NewItem fails
  std::vector<std::string> calls;

  bool Available() const override { return available; }
  Result<std::unique_ptr<TrayItem>> NewItem(const TrayItemOptions& o) override;

  // The item with this id; null when none was ever made.
  shown* item(const std::string& id);
  // The live items' ids, in id order.
  std::vector<std::string> liveIDs() const;
  // A left or right click on the item (through its menu when it carries one:
  // then true only when a menu was there).
  void click(const std::string& id);
  void rightClick(const std::string& id);
  // Clicks the entry of the item's current menu (or last pop-up) found by
  // labels: {"A"} or {"Sub", "B"}. False when there is no such enabled entry.
  bool choose(const std::string& id, const std::vector<std::string>& path);

 private:
  std::map<std::string, std::shared_ptr<shown>> items_;
};

}  // namespace vf::platform
