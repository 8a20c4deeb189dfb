#include "internal/platform/tray.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "internal/platform/offscreen_app_test.h"

namespace vf::platform {
namespace {

// Linux hosts show no title beside the icon: it leads the tooltip and heads
// the menu, and subtitles and badges are folded into the labels.
TEST(Tray, TitleLeadsTooltipAndHeadsMenu) {
  EXPECT_EQ(TrayTooltipText("42", "Gold · up"), "42 · Gold · up");
  EXPECT_EQ(TrayTooltipText("", "Gold"), "Gold");
  EXPECT_EQ(TrayTooltipText("42", ""), "42");

  const TrayMenu menu = {{.label = "A", .subtitle = "sub", .badge = "3"},
                         {.label = "S", .submenu = {{.label = "B", .badge = "new"}}}};
  const TrayMenu shown = TrayShownMenu("42", menu);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].label, "42");
  EXPECT_TRUE(shown[0].disabled);
  EXPECT_EQ(shown[1].type, TrayMenuItem::Type::Separator);
  EXPECT_EQ(shown[2].label, "A · sub  3");
  EXPECT_EQ(shown[3].submenu.at(0).label, "B  new");
  EXPECT_EQ(TrayShownMenu("", menu).size(), 2u) << "no title, no header";
}

TEST(Tray, NoTrayHostMakesNoItem) {
  OffscreenApp app;
  auto tray = NewQtTray();
  ASSERT_FALSE(tray->Available());
  EXPECT_FALSE(tray->NewItem({.id = "card-x"}));
}

}  // namespace
}  // namespace vf::platform
