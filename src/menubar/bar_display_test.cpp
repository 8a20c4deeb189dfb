// Which display a panel opens on and where.
#include "menubar/bar_display.h"

#include <gtest/gtest.h>

#include "look/tr.h"

namespace vf {
namespace {

// Checks the display choice, the panel position and the display texts on made-up layouts, so no
// real screen is needed. disp() builds a display with an empty label and, unless one is given, an
// empty work area. The placement cases run through one table whose rows give the displays,
// preference, pointer, panel size and tray rectangle, then the expected display id, tray flag and
// position. The remaining tests call the smaller functions directly.
displayInfo disp(int64_t id, bool internal, bool primary, screenRect bounds, screenRect work = {}) {
  return {.ID = id, .Label = "", .Internal = internal, .Primary = primary, .Bounds = bounds, .WorkArea = work};
}

// A laptop panel with a top bar, and a larger monitor to its right.
const displayInfo laptop = disp(1, true, true, {0, 0, 1440, 900}, {0, 25, 1440, 875});
// Its left edge is the laptop's right edge, so the two share x = 1440. It has no bar, and its work
// area equals its bounds.
const displayInfo monitor = disp(2, false, false, {1440, 0, 2560, 1440}, {1440, 0, 2560, 1440});
// Lies in the laptop's top bar, above the work area that starts at y = 25. It must therefore be
// matched by the bounds, not the work area.
const screenRect laptopTray{1380, 0, 24, 24};

TEST(BarDisplay, ResolveTargetDisplay) {
  struct Case {
    const char* name;
    std::vector<displayInfo> displays;
    const char* pref;
    int px, py, w, h;
    screenRect tray;
    int64_t id;
    bool onTray;
    int x, y;
  };
  // Two more internal displays at negative coordinates. laptop3 is primary and comes after laptop2
  // in its case, so choosing simply the first internal one would fail.
  const displayInfo laptop2 = disp(3, true, false, {-1440, 0, 1440, 900}, {-1440, 0, 1440, 900});
  const displayInfo laptop3 = disp(4, true, true, {-2880, 0, 1440, 900}, {-2880, 0, 1440, 900});
  // Expected positions follow from the work area. For the tray in the middle, x is 690 + 12 - 150
  // = 552 and y is 25 + 6 = 31. For the external cases the pointer is not on the monitor, so x is
  // measured from its right edge: 4000 - 300 - 12 = 3688.
  const std::vector<Case> cases{
      // centred under the tray item, kept 8 inside the work area's right edge
      {"follow click on tray", {laptop}, "", 1390, 10, 300, 320, laptopTray, 1, true, 1132, 31},
      {"tray in the middle", {laptop}, "", 700, 10, 300, 320, {690, 0, 24, 24}, 1, true, 552, 31},
      {"external from the laptop", {laptop, monitor}, "external", 1390, 10, 300, 320, laptopTray, 2, false,
       1440 + 2560 - 300 - 12, 6},
      {"external, trimmed and any case", {laptop, monitor}, "  External ", 1390, 10, 300, 320, laptopTray, 2, false,
       3688, 6},
      {"external without one", {laptop}, "external", 1390, 10, 300, 320, laptopTray, 1, true, 1132, 31},
      {"internal: the primary one", {monitor, laptop2, laptop3}, "internal", 2000, 10, 300, 320, {}, 4, false,
       -2880 + 1440 - 312, 6},
      {"internal: else the first", {monitor, laptop2}, "internal", 2000, 10, 300, 320, {}, 3, false, -312, 6},
      {"pointer low: bottom 8 above the work area's", {laptop}, "", 700, 800, 300, 320, {}, 1, false, 550,
       25 + 875 - 320 - 8},
      {"wider than the work area", {laptop}, "", 700, 10, 1500, 320, {}, 1, false, 8, 31},
      {"zero size placed as 300 x 320", {laptop}, "", 700, 800, 0, 0, {}, 1, false, 550, 572},
      {"empty work area: the bounds", {disp(5, false, true, {0, 0, 1000, 800})}, "", 500, 100, 300, 320, {}, 5,
       false, 350, 6},
      {"pointer on another display", {laptop, monitor}, "", 3000, 800, 300, 320, {}, 2, false, 2850, 1440 - 328},
      {"no displays", {}, "", 5, 5, 300, 320, laptopTray, 0, true, 0, 0},
      {"no displays, no tray", {}, "", 5, 5, 300, 320, {}, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    const panelTarget t = resolveTargetDisplay(c.displays, c.pref, c.px, c.py, c.w, c.h, c.tray);
    // Without displays the target holds a default display, whose id is expected to be 0.
    EXPECT_EQ(t.display.ID, c.id) << c.name;
    EXPECT_EQ(t.onTray, c.onTray) << c.name;
    EXPECT_EQ(t.x, c.x) << c.name;
    EXPECT_EQ(t.y, c.y) << c.name;
  }
}

TEST(BarDisplay, NearestAndMatching) {
  // The displays leave a gap from x = 100 to 200, whose middle is 150.
  const displayInfo a = disp(1, false, false, {0, 0, 100, 100}), b = disp(2, false, false, {200, 0, 100, 100});
  EXPECT_FALSE(nearestDisplay({}, 0, 0));
  EXPECT_EQ(nearestDisplay({a, b}, 150, 50)->ID, 1);  // equal gaps: the earlier one
  EXPECT_EQ(nearestDisplay({a, b}, 151, 50)->ID, 2);
  // A point above both is 400 away from b, straight down, but also 150 to the side of a, so the
  // sideways part decides.
  EXPECT_EQ(nearestDisplay({a, b}, 250, -400)->ID, 2);
  EXPECT_EQ(matchingDisplay({a, b}, {90, 0, 150, 10})->ID, 2);  // 10 wide on a, 40 on b
  EXPECT_EQ(matchingDisplay({a, b}, {50, 0, 200, 10})->ID, 1);  // 50 on each: the earlier one
  EXPECT_FALSE(matchingDisplay({a, b}, {120, 0, 50, 10}));      // between them
  // The rectangle lies within a but has no width, so it matches nothing.
  EXPECT_FALSE(matchingDisplay({a, b}, {10, 10, 0, 10}));
}

TEST(BarDisplay, SummaryAndLabels) {
  // The labels depend on the current language, which is shared state: the test sets it before
  // comparing and returns it to "zh" after the English check.
  setLang("zh");
  displayInfo in = laptop, out = monitor;
  // The blanks around the label must vanish from the summary. The monitor's label stays empty, so
  // its changed id 77 appears instead.
  in.Label = "  eDP-1 ";
  out.ID = 77;
  EXPECT_EQ(displaysSummary({in, out}), "内接: eDP-1 · 外接: #77");
  EXPECT_EQ(displaysSummary({}), "");
  setLang("en");
  EXPECT_EQ(displaysSummary({in}), "Built-in: eDP-1");
  setLang("zh");
  // Names match in either case, "DP-2" must not pass for an "eDP" panel, and an empty name counts
  // as external.
  for (auto [name, internal] : std::vector<std::pair<const char*, bool>>{
           {"eDP-1", true}, {"LVDS1", true}, {"dsi-0", true}, {"HDMI-1", false}, {"DP-2", false}, {"", false}})
    EXPECT_EQ(platform::InternalConnector(name), internal) << name;
}

TEST(BarDisplay, Materials) {
  // "Solid" gives an empty string on purpose, which differs from an empty input: that one falls
  // back to "popover", as does an unknown name.
  for (auto [in, want] : std::vector<std::pair<const char*, const char*>>{{"HUD", "hud"},
                                                                          {" glass ", "glass"},
                                                                          {"Solid", ""},
                                                                          {"popover", "popover"},
                                                                          {"", "popover"},
                                                                          {"sidebar", "popover"}})
    EXPECT_EQ(barMaterialVibrancy(in), want) << in;
}

}  // namespace
}  // namespace vf
