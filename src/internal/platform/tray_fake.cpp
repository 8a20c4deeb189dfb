/*
 * Keeps a record of each tray item in memory and plays user clicks against it. NewItem shares one
 * record between the tray and the item it returns: the item's methods write to it and log a line,
 * while click, rightClick and choose read it and run the stored handlers. The record outlives the
 * item, marked as no longer alive. Items log through a reference to the tray's own list, so the
 * tray must outlive them.
 */
#include "internal/platform/tray_fake.h"

#include "internal/base/format.h"

namespace vf::platform {

namespace {

class fakeItem : public TrayItem {
 public:
  fakeItem(std::shared_ptr<fakeTray::shown> s, std::vector<std::string>& calls) : s_(std::move(s)), calls_(calls) {}
  ~fakeItem() override {
    s_->alive = false;
    log("destroy");
  }
  void SetIcon(const std::string& png, bool templateIcon) override {
    s_->opts.iconPNG = png;
    s_->opts.templateIcon = templateIcon;
    log("icon");
  }
  void SetTitle(const std::string& title) override {
    s_->opts.title = title;
    log("title");
  }
  void SetTooltip(const std::string& tooltip) override {
    s_->opts.tooltip = tooltip;
    log("tooltip");
  }
  void SetMenu(TrayMenu menu) override {
    s_->menu = std::move(menu);
    log("menu");
  }
  void OnClick(std::function<void()> fn) override {
    s_->onClick = std::move(fn);
    log("onclick");
  }
  void OnRightClick(std::function<void()> fn) override {
    s_->onRightClick = std::move(fn);
    log("onrightclick");
  }
  void PopUpMenu() override {
    s_->popUps++;
    // A copy, so choose can still find these entries after the menu is emptied.
    s_->lastPopUp = s_->menu;
    log("popup");
  }

 private:
  void log(const std::string& what) { calls_.push_back(what + " " + s_->opts.id); }
  std::shared_ptr<fakeTray::shown> s_;
  std::vector<std::string>& calls_;
};

// Matches one label per level: {"Sub", "B"} finds "Sub" here, then "B" in its submenu. The first
// match decides, even if a later entry has the same label. Labels are compared as set, without
// folded subtitles or badges. The path must not be empty, and the result points into the menu.
const TrayMenuItem* find(const TrayMenu& menu, const std::vector<std::string>& path, size_t at) {
  for (const TrayMenuItem& it : menu) {
    if (it.type == TrayMenuItem::Type::Separator || it.label != path[at]) continue;
    if (at + 1 == path.size()) return &it;
    return find(it.submenu, path, at + 1);
  }
  return nullptr;
}

}  // namespace

Result<std::unique_ptr<TrayItem>> fakeTray::NewItem(const TrayItemOptions& o) {
  // Logged before the failure test, so a failed attempt is recorded too.
  calls.push_back("create " + o.id);
  if (failCreate) return Errorf("tray: no host");
  auto s = std::make_shared<shown>();
  s->opts = o;
  // Reusing an id replaces the tray's record; an earlier item keeps writing to its own.
  items_[o.id] = s;
  return std::unique_ptr<TrayItem>(std::make_unique<fakeItem>(s, calls));
}

fakeTray::shown* fakeTray::item(const std::string& id) {
  auto it = items_.find(id);
  return it == items_.end() ? nullptr : it->second.get();
}

std::vector<std::string> fakeTray::liveIDs() const {
  std::vector<std::string> out;
  for (const auto& [id, s] : items_) {
    if (s->alive) out.push_back(id);
  }
  return out;
}

void fakeTray::click(const std::string& id) {
  shown* s = item(id);
  // An item with a menu ignores the click, since its menu would take it.
  if (!s || !s->alive || !s->menu.empty()) return;
  if (s->onClick) s->onClick();
}

void fakeTray::rightClick(const std::string& id) {
  shown* s = item(id);
  if (!s || !s->alive || !s->menu.empty()) return;
  if (s->onRightClick) s->onRightClick();
}

bool fakeTray::choose(const std::string& id, const std::vector<std::string>& path) {
  shown* s = item(id);
  if (!s || path.empty()) return false;
  const TrayMenuItem* it = find(s->menu.empty() ? s->lastPopUp : s->menu, path, 0);
  if (!it || it->disabled || !it->onClick) return false;
  auto fn = it->onClick;  // the handler may replace the menu it sits in
  fn();
  return true;
}

}  // namespace vf::platform
