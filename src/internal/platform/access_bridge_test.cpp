// A window's frames read through Qt's accessibility, in process: the tree
// a screen reader gets, actions reaching the view, and what goes when an
// element goes.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QWidget>

#include <functional>
#include <string>

#include "internal/platform/offscreen_app_test.h"
#include "internal/platform/window.h"
#include "internal/ui/components.h"

namespace vf::platform {
namespace {

// Depth-first search that tests an object before its children, so the outermost match in child
// order wins. Name and role must both be equal; null means that nothing below matched, which the
// test also uses to show that an element is gone.
QAccessibleInterface* find(QAccessibleInterface* in, const QString& name, QAccessible::Role role) {
  if (!in) return nullptr;
  if (in->text(QAccessible::Name) == name && in->role() == role) return in;
  for (int i = 0; i < in->childCount(); i++)
    if (QAccessibleInterface* c = find(in->child(i), name, role)) return c;
  return nullptr;
}

// A fixed number of passes, since handling one event can post others, such as a frame that follows
// an action. The bound also lets it return if frames kept coming.
void settle(QApplication& app) {
  for (int i = 0; i < 40; i++) app.processEvents();
}

TEST(AccessBridge, ScreenReadersSeeTheFrameAndActThroughIt) {
  // (offscreen, the platform tells of no reader: Qt's switch turns describing on)
  qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  OffscreenApp offscreen;
  QApplication& app = *offscreen;
  int saves = 0;
  bool dark = false, showDelete = true;
  std::string name;
  int frames = 0;
  // The view captures the locals by reference and reads them anew in each frame, so changing one
  // shows only once another frame runs.
  Window win({.title = "Board", .width = 320, .height = 240}, [&](ui::Frame& f) {
    frames++;
    ui::Column c(f, {.padding = 8, .gap = 6});
    ui::Text(f, "Weight 72.4 kg");
    if (ui::Button(f, "Save").clicked) saves++;
    if (showDelete) ui::Button(f, "Delete");
    ui::Switch(f, dark, "dark").el.AccessName("Dark mode");
    ui::Input(f, name, {.key = "name", .placeholder = "Name"});
  });
  win.Show();
  settle(app);
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(win.widget());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->text(QAccessible::Name), "Board");
  settle(app);
  ASSERT_NE(find(root, "Weight 72.4 kg", QAccessible::StaticText), nullptr);
  QAccessibleInterface* save = find(root, "Save", QAccessible::Button);
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->parent(), root);
  ASSERT_NE(save->actionInterface(), nullptr);
  EXPECT_TRUE(save->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
  // The number is kept, not just the pointer, to compare identity after later frames.
  const QAccessible::Id saveId = QAccessible::uniqueId(save);

  // The press, the toggle and the insertion are all issued before events are processed again;
  // their effects on the locals are checked after that.
  save->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QAccessibleInterface* sw = find(root, "Dark mode", QAccessible::CheckBox);
  ASSERT_NE(sw, nullptr);
  EXPECT_TRUE(sw->state().checkable);
  sw->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  QAccessibleInterface* field = find(root, "Name", QAccessible::EditableText);
  ASSERT_NE(field, nullptr);
  ASSERT_NE(field->editableTextInterface(), nullptr);
  field->editableTextInterface()->insertText(0, "Ada");
  settle(app);
  // Exactly one: a press must count once, however many frames ran meanwhile.
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(dark);
  EXPECT_EQ(name, "Ada");
  EXPECT_TRUE(find(root, "Dark mode", QAccessible::CheckBox)->state().checked);
  // The end offset is exclusive: 0 to 3 covers the three characters of "Ada".
  EXPECT_EQ(find(root, "Name", QAccessible::EditableText)->textInterface()->text(0, 3), "Ada");
  // one element stays one object across frames
  EXPECT_EQ(QAccessible::uniqueId(find(root, "Save", QAccessible::Button)), saveId);

  // an element that went: its object is invalid and an action on it does nothing
  QAccessibleInterface* del = find(root, "Delete", QAccessible::Button);
  ASSERT_NE(del, nullptr);
  // Taken while the object exists; later the id is looked up, as the pointer may no longer be
  // valid.
  const QAccessible::Id delId = QAccessible::uniqueId(del);
  showDelete = false;
  // Changing a plain local wakes nothing, so the frame that leaves the button out has to be
  // requested.
  win.RequestFrame();
  settle(app);
  EXPECT_EQ(find(root, "Delete", QAccessible::Button), nullptr);
  EXPECT_EQ(QAccessible::accessibleInterface(delId), nullptr);

  // at rest with a reader connected, no frame comes by itself
  const int before = frames;
  settle(app);
  EXPECT_EQ(frames, before);
  // The environment belongs to the whole process, and the next test needs the switch off.
  qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
}

TEST(AccessBridge, NothingIsDescribedWhileNobodyListens) {
  OffscreenApp offscreen;
  QApplication& app = *offscreen;
  Window win({.title = "Board", .width = 320, .height = 240}, [&](ui::Frame& f) { ui::Button(f, "Save"); });
  win.Show();
  settle(app);
  // A precondition: with a reader active, the two checks below would prove nothing.
  ASSERT_FALSE(QAccessible::isActive());
  EXPECT_FALSE(win.host().Describing());
  EXPECT_TRUE(win.host().Description().empty());
}

}  // namespace
}  // namespace vf::platform
