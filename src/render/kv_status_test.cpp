#include "render/kv_status.h"

#include <gtest/gtest.h>

namespace vf::render {
namespace {

TEST(KvStatus, ColourThenStatusWord) {
  palette p;
  p.down = ui::Color::Hex(1);
  p.warn = ui::Color::Hex(2);
  p.up = ui::Color::Hex(3);
  p.accent = ui::Color::Hex(4);
  const ui::Color navy = ui::Color::Hex(0x000080);
  struct Case {
    const char *status, *color;
    std::optional<ui::Color> want;
  };
  for (const Case& c : std::vector<Case>{{"ok", "", p.down},
                                         {"warn", "", p.warn},
                                         {"err", "", p.up},
                                         {"info", "", p.accent},
                                         {"OK", "", std::nullopt},  // exact words only
                                         {"", "", std::nullopt},
                                         {"done", "not a colour", std::nullopt},
                                         {"err", "#000080", navy},  // the colour wins over the word
                                         {"", "#00008000", std::nullopt}}) {  // alpha 0 is no colour
    EXPECT_EQ(kvStatusColor(c.status, c.color, p), c.want) << c.status << " " << c.color;
  }
  // a custom colour too faint for the surface is adapted to it
  const auto yellow = kvStatusColor("", "#FFFF00", p);
  ASSERT_TRUE(yellow);
  EXPECT_NE(*yellow, ui::Color::Hex(0xFFFF00));
}

}  // namespace
}  // namespace vf::render
