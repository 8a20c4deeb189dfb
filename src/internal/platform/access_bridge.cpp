/*
 * Presents the elements drawn inside one widget to Qt's accessibility layer, and so to screen
 * readers, although they are no QObjects. AfterFrame follows a frame: it switches the host's
 * description on or off, rebuilds the index from it and announces what differs from the frame
 * before. Readers ask through WindowAccessible and ElementAccessible, which look ids up in that
 * index at the time of the call, and their actions go through Act to the host, which then draws
 * again. The index holds positions in the description, so AfterFrame has to run after a new
 * description before a reader asks again.
 */
#include "internal/platform/access_bridge.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace vf::platform {

namespace {

using ui::AccessAction;
using ui::AccessNode;
using ui::Role;

QAccessible::Role roleOf(Role r) {
  switch (r) {
    case Role::Button: return QAccessible::Button;
    // (Qt's bridge hands on the checked state of check boxes only)
    case Role::Toggle: case Role::Switch: case Role::Check: return QAccessible::CheckBox;
    case Role::Radio: return QAccessible::RadioButton;
    case Role::Tab: return QAccessible::PageTab;
    case Role::TabList: return QAccessible::PageTabList;
    case Role::Link: return QAccessible::Link;
    case Role::ComboBox: return QAccessible::ComboBox;
    case Role::ListBox: case Role::List: return QAccessible::List;
    case Role::Option: case Role::ListItem: return QAccessible::ListItem;
    case Role::Menu: return QAccessible::PopupMenu;
    case Role::MenuItem: return QAccessible::MenuItem;
    case Role::TextInput: return QAccessible::EditableText;
    case Role::NumberInput: return QAccessible::SpinBox;
    case Role::Slider: return QAccessible::Slider;
    case Role::Dialog: return QAccessible::Dialog;
    case Role::Alert: return QAccessible::AlertMessage;
    case Role::Status: return QAccessible::StatusBar;
    case Role::Image: return QAccessible::Graphic;
    case Role::Chart: return QAccessible::Chart;
    case Role::Heading: return QAccessible::Heading;
    case Role::Text: return QAccessible::StaticText;
    case Role::Separator: return QAccessible::Separator;
    case Role::Tooltip: return QAccessible::ToolTip;
    // A role without a case above is presented as a plain group, so a new ui::Role needs its line
    // here to be announced as anything more.
    default: return QAccessible::Grouping;
  }
}

// Reads nothing but role and states. AfterFrame relies on this when it rebuilds an old state from
// those two alone, so a flag taken from another field would be compared wrongly there.
QAccessible::State stateOf(const AccessNode& a) {
  QAccessible::State s;
  s.focusable = (a.states & ui::AFocusable) != 0;
  s.focused = (a.states & ui::AFocused) != 0;
  s.pressed = (a.states & ui::APressed) != 0;
  s.editable = (a.states & ui::AEditable) != 0;
  s.multiLine = (a.states & ui::AMultiLine) != 0;
  s.passwordEdit = (a.states & ui::APassword) != 0;
  s.offscreen = (a.states & ui::AOffscreen) != 0;
  s.disabled = (a.states & ui::ADisabled) != 0;
  s.selected = (a.states & ui::ASelected) != 0;
  s.expanded = (a.states & ui::AExpanded) != 0;
  s.collapsed = (a.states & ui::ACollapsed) != 0;
  // Either flag shows that the element can open; with neither of them it is not expandable at all.
  s.expandable = (a.states & (ui::AExpanded | ui::ACollapsed)) != 0;
  s.busy = (a.states & ui::ABusy) != 0;
  s.readOnly = (a.states & ui::AReadOnly) != 0;
  s.modal = (a.states & ui::AModal) != 0;
  s.selectable = a.role == Role::Option || a.role == Role::Tab;
  const bool checkable = a.role == Role::Toggle || a.role == Role::Switch || a.role == Role::Check || a.role == Role::Radio;
  s.checkable = checkable;
  // AChecked on a role that cannot be checked is ignored.
  s.checked = checkable && (a.states & ui::AChecked);
  // A toggle or switch that is on counts as pressed too, so flipping one changes both flags.
  if (a.role == Role::Toggle || a.role == Role::Switch) s.pressed = s.pressed || s.checked;
  s.hasPopup = a.role == Role::ComboBox;
  return s;
}

// One element of a window's frames. It holds the identity, never the node:
// every answer reads the last frame's description, and an element that is
// gone answers as invalid.
class ElementAccessible : public QAccessibleInterface,
                          public QAccessibleActionInterface,
                          public QAccessibleValueInterface,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
 public:
  // Made by AccessBridge::Interface and then owned by Qt's registry. The bridge pointer is not
  // owned; the bridge deletes the registered elements in its destructor, before the pointer would
  // dangle.
  ElementAccessible(AccessBridge* bridge, uint64_t id) : bridge_(bridge), id_(id) {}

  bool isValid() const override { return bridge_->Node(id_) != nullptr; }
  // There is no QObject behind an element, which is why the bridge registers these objects and
  // finds them again by Qt's own id.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return bridge_->widget()->windowHandle(); }
  QVector<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
    return {};
  }
  QAccessibleInterface* focusChild() const override { return nullptr; }
  QAccessibleInterface* childAt(int x, int y) const override {
    const AccessNode* a = node();
    if (!a) return nullptr;
    // Children are positions in the description, not ids, so they are turned into ids before an
    // interface is looked up. The search goes one level down; x and y are screen coordinates, as
    // rect returns them.
    for (int32_t c : a->children) {
      QAccessibleInterface* i = bridge_->Interface(desc()[size_t(c)].id);
      if (i && i->rect().contains(x, y)) return i;
    }
    return nullptr;
  }
  QAccessibleInterface* parent() const override {
    const AccessNode* a = node();
    // A negative parent marks an outermost element. Its parent is the widget's own interface,
    // which factory makes as a WindowAccessible.
    if (!a || a->parent < 0) return QAccessible::queryAccessibleInterface(bridge_->widget());
    return bridge_->Interface(desc()[size_t(a->parent)].id);
  }
  QAccessibleInterface* child(int index) const override {
    const AccessNode* a = node();
    if (!a || index < 0 || size_t(index) >= a->children.size()) return nullptr;
    return bridge_->Interface(desc()[size_t(a->children[size_t(index)])].id);
  }
  int childCount() const override {
    const AccessNode* a = node();
    return a ? int(a->children.size()) : 0;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const AccessNode* a = node();
    // The cast gives null for a null child and for interfaces of another kind, and both end as -1.
    auto* e = dynamic_cast<const ElementAccessible*>(child);
    if (!a || !e) return -1;
    for (size_t i = 0; i < a->children.size(); i++)
      if (desc()[size_t(a->children[i])].id == e->id_) return int(i);
    return -1;
  }
  QString text(QAccessible::Text t) const override {
    const AccessNode* a = node();
    if (!a) return {};
    switch (t) {
      case QAccessible::Name: return QString::fromStdString(a->name);
      case QAccessible::Value: return QString::fromStdString(a->value);
      case QAccessible::Description: {
        // AT-SPI carries a value only for ranges and text: a card's main
        // number goes with its description, read after its name
        if (a->hasRange || (a->states & ui::AEditable) || a->role == Role::ComboBox || a->value.empty())
          return QString::fromStdString(a->description);
        if (a->description.empty()) return QString::fromStdString(a->value);
        // A value "42" with the description "last hour" is read as "42, last hour".
        return QString::fromStdString(a->value + ", " + a->description);
      }
      default: return {};
    }
  }
  void setText(QAccessible::Text t, const QString& text) override {
    // Only the value of an editable element can be set; a request to change its name or
    // description is dropped.
    if (t == QAccessible::Value && editable()) bridge_->Act(id_, AccessAction::SetText, text.toStdString());
  }
  QRect rect() const override {
    const AccessNode* a = node();
    if (!a) return {};
    // The corner is rounded down and the size up, so that small elements do not shrink to nothing:
    // x 10.6 with width 20.2 becomes 10 with width 21.
    const QPoint tl = bridge_->widget()->mapToGlobal(QPoint(int(std::floor(a->rect.x)), int(std::floor(a->rect.y))));
    return {tl, QSize(int(std::ceil(a->rect.w)), int(std::ceil(a->rect.h)))};
  }
  QAccessible::Role role() const override {
    const AccessNode* a = node();
    return a ? roleOf(a->role) : QAccessible::NoRole;
  }
  QAccessible::State state() const override {
    const AccessNode* a = node();
    if (!a) {
      // A reader may still hold this object after its element has left the description, so it is
      // told so by the state.
      QAccessible::State s;
      s.invalid = true;
      return s;
    }
    return stateOf(*a);
  }
  // What is offered depends on the node as it is now, so the answer for one element can change
  // between frames. The result is a void pointer, so the cast to the exact base has to happen
  // here: the bases lie at different addresses within the object.
  void* interface_cast(QAccessible::InterfaceType t) override {
    const AccessNode* a = node();
    if (!a) return nullptr;
    switch (t) {
      case QAccessible::ActionInterface:
        return a->actions & (ui::ActionBit(AccessAction::Press) | ui::ActionBit(AccessAction::Focus))
                   ? static_cast<QAccessibleActionInterface*>(this)
                   : nullptr;
      case QAccessible::ValueInterface:
        return a->hasRange ? static_cast<QAccessibleValueInterface*>(this) : nullptr;
      case QAccessible::TextInterface:
        return editable() ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
      case QAccessible::EditableTextInterface:
        return editable() ? static_cast<QAccessibleEditableTextInterface*>(this) : nullptr;
      default:
        return nullptr;
    }
  }

  // actions
  QStringList actionNames() const override {
    const AccessNode* a = node();
    QStringList out;
    if (!a) return out;
    if (a->actions & ui::ActionBit(AccessAction::Press)) {
      // Three names lead to one deed: an element that flips says toggle, a combo box says show
      // menu and the rest say press, and doAction turns all of them into Press.
      const bool flips = a->role == Role::Toggle || a->role == Role::Switch || a->role == Role::Check;
      out << (flips ? toggleAction() : a->role == Role::ComboBox ? showMenuAction() : pressAction());
    }
    if (a->actions & ui::ActionBit(AccessAction::Focus)) out << setFocusAction();
    if (a->hasRange) out << increaseAction() << decreaseAction();
    return out;
  }
  void doAction(const QString& name) override {
    const AccessNode* a = node();
    if (!a) return;
    if (name == pressAction() || name == toggleAction() || name == showMenuAction()) {
      bridge_->Act(id_, AccessAction::Press);
    } else if (name == setFocusAction()) {
      bridge_->Act(id_, AccessAction::Focus);
    } else if (a->hasRange && (name == increaseAction() || name == decreaseAction())) {
      // One step is a twentieth of the range: from 0 to 100 it is 5, so 40 becomes 45 or 35.
      const double step = (a->numMax - a->numMin) / 20;
      bridge_->Act(id_, AccessAction::SetValue, {}, a->num + (name == increaseAction() ? step : -step));
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // value
  QVariant currentValue() const override {
    const AccessNode* a = node();
    return a ? QVariant(a->num) : QVariant();
  }
  void setCurrentValue(const QVariant& v) override { bridge_->Act(id_, AccessAction::SetValue, {}, v.toDouble()); }
  QVariant maximumValue() const override {
    const AccessNode* a = node();
    return a ? QVariant(a->numMax) : QVariant();
  }
  QVariant minimumValue() const override {
    const AccessNode* a = node();
    return a ? QVariant(a->numMin) : QVariant();
  }
  QVariant minimumStepSize() const override { return QVariant(0.0); }

  // text (what an input holds)
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  // No caret position is taken from the node, so the caret is given as standing behind the last
  // character.
  int cursorPosition() const override { return characterCount(); }
  void setCursorPosition(int) override {}
  // An end before start gives a length of 0 and so an empty text, where a negative length would
  // make mid return everything up to the end.
  QString text(int start, int end) const override { return value().mid(start, std::max(0, end - start)); }
  int characterCount() const override { return int(value().size()); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  // The range is ignored: the whole element is scrolled into view.
  void scrollToSubstring(int, int) override { bridge_->Act(id_, AccessAction::ScrollIntoView); }
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

  // editable text: each edit sets the whole text, as typing would
  void deleteText(int start, int end) override { replaceText(start, end, {}); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    QString v = value();
    // Offsets count QString's UTF-16 units, so they are applied before the text goes back to
    // UTF-8. End is held at or after start: replacing 3 to 99 in "hello" by "p" is cut to 3 to 5
    // and gives "help".
    start = std::clamp(start, 0, int(v.size()));
    end = std::clamp(end, start, int(v.size()));
    v.replace(start, end - start, text);
    bridge_->Act(id_, AccessAction::SetText, v.toStdString());
  }

 private:
  const AccessNode* node() const { return bridge_->Node(id_); }
  // The reference and the node pointers taken from it hold until the host describes a new frame,
  // so they are fetched for each call and not kept.
  const std::vector<AccessNode>& desc() const { return bridge_->host().Description(); }
  bool editable() const {
    const AccessNode* a = node();
    return a && (a->states & ui::AEditable);
  }
  QString value() const {
    const AccessNode* a = node();
    return a ? QString::fromStdString(a->value) : QString();
  }

  AccessBridge* bridge_;
  uint64_t id_;
};

// The window: its children are the outermost elements of the description.
class WindowAccessible : public QAccessibleWidget {
 public:
  WindowAccessible(QWidget* w, AccessBridge* bridge) : QAccessibleWidget(w, QAccessible::Window), bridge_(bridge) {}
  int childCount() const override { return bridge_->RootCount(); }
  QAccessibleInterface* child(int index) const override { return bridge_->RootChild(index); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    auto* e = dynamic_cast<const ElementAccessible*>(child);
    if (!e) return -1;
    // Comparing pointers works because Interface hands out the registered object again for an id
    // it has seen. Asking for the children this way also creates those that had no interface yet.
    for (int i = 0; i < bridge_->RootCount(); i++)
      if (bridge_->RootChild(i) == child) return i;
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    // Goes from the last root to the first, so where two overlap the one described later wins.
    for (int i = bridge_->RootCount(); i-- > 0;) {
      QAccessibleInterface* c = bridge_->RootChild(i);
      if (c && c->rect().contains(x, y)) return c;
    }
    return nullptr;
  }
  // An id of 0 means no focus. The host may also name an element that is not in the index, so it
  // is looked up first. The answer can be an element at any depth, not just a root.
  QAccessibleInterface* focusChild() const override {
    const uint64_t id = bridge_->host().FocusedId();
    return id && bridge_->Node(id) ? bridge_->Interface(id) : nullptr;
  }

 private:
  AccessBridge* bridge_;
};

// Never freed, so a bridge destroyed late in the process's shutdown can still remove its entry.
std::unordered_map<QWidget*, AccessBridge*>& bridges() {
  static auto* m = new std::unordered_map<QWidget*, AccessBridge*>;  // lives as long as the process
  return *m;
}

// Qt tries an object's class name and then those of its base classes, so widgets of a derived
// class arrive here as QWidget too. Null for a widget without a bridge leaves it to Qt's other
// factories.
QAccessibleInterface* factory(const QString& classname, QObject* object) {
  if (classname != QLatin1String("QWidget") || !object || !object->isWidgetType()) return nullptr;
  auto it = bridges().find(static_cast<QWidget*>(object));
  if (it == bridges().end()) return nullptr;
  return new WindowAccessible(it->first, it->second);
}

}  // namespace

void InstallAccessFactory() {
  // A static local is initialised once, so the factory is installed a single time however many
  // bridges are made.
  static const bool once = [] {
    QAccessible::installFactory(factory);
    return true;
  }();
  (void)once;
}

// A null bridge removes the entry. Qt caches the interface it made for an object, so the binding
// must be there before anyone asks about the widget; otherwise it keeps Qt's standard one.
void BindAccessBridge(QWidget* widget, AccessBridge* bridge) {
  if (bridge) bridges()[widget] = bridge;
  else bridges().erase(widget);
}

// The widget and the host are used up to the end of the bridge's life and must outlive it.
AccessBridge::AccessBridge(QWidget* widget, ui::Host& host, std::function<void()> requestFrame)
    : widget_(widget), host_(host), requestFrame_(std::move(requestFrame)) {
  // With the variable at 1, descriptions go on even while Qt reports that no reader is active.
  always_ = qEnvironmentVariableIntValue("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") == 1;
  InstallAccessFactory();
  // Factory and binding come before the observer, so that a reader arriving right after finds the
  // drawn elements and not an empty widget.
  BindAccessBridge(widget_, this);
  QAccessible::installActivationObserver(this);
}

AccessBridge::~AccessBridge() {
  // First no more callbacks, then no new window interfaces, and last the element objects, which
  // point back at this bridge.
  QAccessible::removeActivationObserver(this);
  BindAccessBridge(widget_, nullptr);
  for (auto& [id, qid] : ids_) QAccessible::deleteAccessibleInterface(qid);
}

// Null for an id that the last indexed description did not hold. The pointer goes into the host's
// vector and must not be kept beyond the frame.
const AccessNode* AccessBridge::Node(uint64_t id) const {
  auto it = index_.find(id);
  return it == index_.end() ? nullptr : &host_.Description()[size_t(it->second)];
}

// Interfaces are made on first demand and registered with Qt, which then owns them. That makes
// ids_ the record of elements somebody has asked for, and AfterFrame uses it to decide whose
// changes are worth an event. The check on Node keeps an id that is gone from getting a new
// object.
QAccessibleInterface* AccessBridge::Interface(uint64_t id) {
  if (!Node(id)) return nullptr;
  auto it = ids_.find(id);
  if (it != ids_.end()) return QAccessible::accessibleInterface(it->second);
  auto* iface = new ElementAccessible(this, id);
  ids_[id] = QAccessible::registerAccessibleInterface(iface);
  return iface;
}

QAccessibleInterface* AccessBridge::RootChild(int i) {
  if (i < 0 || size_t(i) >= roots_.size()) return nullptr;
  return Interface(host_.Description()[size_t(roots_[size_t(i)])].id);
}

// Looks at the outermost elements alone, so an id nested deeper gives -1 just as an unknown one
// does.
int AccessBridge::RootIndex(uint64_t id) const {
  for (size_t i = 0; i < roots_.size(); i++)
    if (host_.Description()[size_t(roots_[i])].id == id) return int(i);
  return -1;
}

void AccessBridge::Act(uint64_t id, ui::AccessAction a, std::string text, double value) {
  host_.Act(id, a, std::move(text), value);
  // The effect of the action reaches readers through the next description, so a frame is asked for
  // even if nothing else would cause one.
  requestFrame_();
}

// The flag is not used, as AfterFrame asks Qt itself; a frame is all that is needed to get there.
void AccessBridge::accessibilityActiveChanged(bool) { requestFrame_(); }

// Does nothing for an element that was never registered. Otherwise the object is deleted, and
// pointers to it end here.
void AccessBridge::forget(uint64_t id) {
  auto it = ids_.find(id);
  if (it == ids_.end()) return;
  QAccessible::deleteAccessibleInterface(it->second);
  ids_.erase(it);
}

// To be called after a frame, when the host's description is complete. The index is rebuilt before
// any event goes out, because readers may ask back while an event is being delivered and the
// events themselves get their objects through Interface.
void AccessBridge::AfterFrame() {
  if (!QAccessible::isActive() && !always_) {
    if (host_.Describing()) {
      // Everything remembered is dropped, so when a reader comes back all elements count as new
      // and the focus is announced again.
      host_.SetDescribing(false);
      for (auto& [id, qid] : ids_) QAccessible::deleteAccessibleInterface(qid);
      ids_.clear();
      index_.clear();
      seen_.clear();
      roots_.clear();
      focused_ = 0;
    }
    return;
  }
  if (!host_.Describing()) {
    host_.SetDescribing(true);
    requestFrame_();  // the next frame describes itself
    return;
  }
  const std::vector<AccessNode>& d = host_.Description();
  index_.clear();
  roots_.clear();
  for (size_t i = 0; i < d.size(); i++) {
    // Should two nodes carry one id, the later position wins.
    index_[d[i].id] = int32_t(i);
    if (d[i].parent < 0) roots_.push_back(int32_t(i));
  }
  // gone: told, then unregistered; only objects a reader has seen are registered
  bool structure = false;
  for (auto it = seen_.begin(); it != seen_.end();) {
    if (index_.contains(it->first)) {
      ++it;
      continue;
    }
    structure = true;
    forget(it->first);
    // erase returns the next entry, which keeps the loop valid while it removes.
    it = seen_.erase(it);
  }
  for (const AccessNode& a : d) {
    auto it = seen_.find(a.id);
    if (it == seen_.end()) {
      // A new element gets no change events of its own: it is part of the reorder event below. A
      // status or alert that appears with text is the exception and is read out at once.
      seen_[a.id] = {a.name, a.value, a.states, a.num};
      structure = true;
      if ((a.role == Role::Status || a.role == Role::Alert) && !a.name.empty()) {
        QAccessibleEvent ev(Interface(a.id), QAccessible::Alert);
        QAccessible::updateAccessibility(&ev);
      }
      continue;
    }
    Seen& s = it->second;
    // Elements nobody has asked for get no change events, which also avoids creating objects for
    // them. Their entry in seen_ is still updated, so a reader that comes later is not told of old
    // changes.
    const bool known = ids_.contains(a.id);
    if (known && s.name != a.name) {
      QAccessibleEvent ev(Interface(a.id), QAccessible::NameChanged);
      QAccessible::updateAccessibility(&ev);
    }
    if (known && (s.value != a.value || s.num != a.num)) {
      if (a.states & ui::AEditable) {
        // The edit is not narrowed down: the whole old text is given as removed at 0 and the whole
        // new one as inserted there.
        QAccessibleTextUpdateEvent ev(Interface(a.id), 0, QString::fromStdString(s.value),
                                      QString::fromStdString(a.value));
        QAccessible::updateAccessibility(&ev);
      } else {
        // A range reports its number, anything else the text of its value.
        QAccessibleValueChangeEvent ev(Interface(a.id), a.hasRange ? QVariant(a.num) : QVariant(QString::fromStdString(a.value)));
        QAccessible::updateAccessibility(&ev);
      }
    }
    if (known && s.states != a.states) {
      QAccessible::State changed;
      // The old state is rebuilt from the remembered flags with the present role, so both sides
      // pass through the same derivation. A toggle that goes on thus marks checked and pressed.
      const QAccessible::State was = stateOf({.role = a.role, .states = s.states});
      const QAccessible::State now = stateOf(a);
      // These flags say what differs, not what the new value is; a reader gets that from state().
      changed.checked = was.checked != now.checked;
      changed.pressed = was.pressed != now.pressed;
      changed.selected = was.selected != now.selected;
      changed.disabled = was.disabled != now.disabled;
      changed.expanded = was.expanded != now.expanded;
      changed.collapsed = was.collapsed != now.collapsed;
      changed.busy = was.busy != now.busy;
      changed.focused = was.focused != now.focused;
      changed.offscreen = was.offscreen != now.offscreen;
      QAccessibleStateChangeEvent ev(Interface(a.id), changed);
      QAccessible::updateAccessibility(&ev);
    }
    // a status line is read out when it changes (a toast, a chart's readout)
    if ((a.role == Role::Status || a.role == Role::Alert) && s.name != a.name && !a.name.empty()) {
      QAccessibleEvent ev(Interface(a.id), QAccessible::Alert);
      QAccessible::updateAccessibility(&ev);
    }
    // Must come last, as the comparisons above need the values of the frame before.
    s = {a.name, a.value, a.states, a.num};
  }
  if (structure) {
    // One event for the whole window, however many elements came or went. It names the widget, the
    // QObject that stands for all of them.
    QAccessibleEvent ev(widget_, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&ev);
  }
  // Comes after the reorder event, so a reader hears of a new element before the focus lands on
  // it.
  const uint64_t focus = host_.FocusedId();
  if (focus != focused_) {
    // Remembered even when nothing is announced, so a focus is told once and not again with each
    // frame.
    focused_ = focus;
    if (focus && Node(focus)) {
      QAccessibleEvent ev(Interface(focus), QAccessible::Focus);
      QAccessible::updateAccessibility(&ev);
    }
  }
}

}  // namespace vf::platform
