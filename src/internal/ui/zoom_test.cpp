// The zoom-and-pan area: zoom limits, pan bounds, and the gestures that
// drive them (double click, drag, Ctrl+wheel).
#include <gtest/gtest.h>

#include "internal/ui/headless.h"
#include "internal/ui/zoom.h"

namespace vf::ui {
namespace {

TEST(Zoom, LimitsAndPanBounds) {
  const Size area{400, 200};
  struct Case {
    const char* name;
    ZoomState from;
    float scale;
    Point at;
    ZoomState want;
  } cases[] = {
      {"2x around the centre", {}, 2, {200, 100}, {2, -200, -100}},
      {"2x around the top-left corner", {}, 2, {0, 0}, {2, 0, 0}},
      {"2x around the bottom-right corner", {}, 2, {400, 200}, {2, -400, -200}},
      {"above the limit stops at 4", {}, 9, {0, 0}, {4, 0, 0}},
      {"below the limit stops at 1 and recentres", {2, -300, -150}, 0.5f, {10, 10}, {1, 0, 0}},
      {"zoom out keeps the content over the area", {4, -1200, -600}, 2, {0, 0}, {2, -400, -200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoomState z = c.from;
    ZoomAround(z, c.scale, c.at, area, 1, 4);
    EXPECT_FLOAT_EQ(z.scale, c.want.scale);
    EXPECT_FLOAT_EQ(z.x, c.want.x);
    EXPECT_FLOAT_EQ(z.y, c.want.y);
  }

  struct Pan {
    ZoomState z;
    float x, y;
  } pans[] = {
      {{2, 50, 30}, 0, 0},          // never past the top-left
      {{2, -900, -900}, -400, -200},  // nor past the bottom-right
      {{2, -120, -40}, -120, -40},  // inside: kept
      {{1, -10, 5}, 0, 0},          // unzoomed: no pan at all
  };
  for (Pan p : pans) {
    ClampPan(p.z, area);
    EXPECT_FLOAT_EQ(p.z.x, p.x);
    EXPECT_FLOAT_EQ(p.z.y, p.y);
  }
}

TEST(Zoom, DoubleClickDragAndWheel) {
  Headless h({.size = {500, 300}});
  ZoomState z;
  z.rotation = 30;  // no rotation offered: dropped
  auto view = [&](Frame& f) {
    Column root(f, {.padding = 50});
    ZoomPan area(f, z, {.key = "zoom"}, {.width = 400, .height = 200});
    Box(f, {.key = "content", .background = Color::Hex(0xFF0000)}).Absolute(0, 0, 0, 0);
  };
  h.Frame(view);
  EXPECT_EQ(z.rotation, 0);
  auto content = [&] { return *h.RectOf("content"); };
  EXPECT_FLOAT_EQ(content().w, 400);

  // Double click at (150, 100) in the area: 2x with that point kept.
  const auto dbl = [&](Point p) {
    h.Click(p);
    h.Frame(view);
    h.Press(p, 1, 0, 2);
    h.Release(p);
    h.Frame(view);
    h.Frame(view);
  };
  dbl({200, 150});
  EXPECT_FLOAT_EQ(z.scale, 2);
  EXPECT_FLOAT_EQ(z.x, -150);
  EXPECT_FLOAT_EQ(z.y, -100);
  EXPECT_FLOAT_EQ(content().w, 800);
  EXPECT_FLOAT_EQ(content().x, 50 - 150);

  // A drag pans, never past the content's edge.
  h.Press({200, 150});
  h.Move({205, 150});
  h.Move({400, 290});
  h.Release({400, 290});
  h.Frame(view);
  h.Frame(view);
  EXPECT_FLOAT_EQ(z.x, 0);
  EXPECT_FLOAT_EQ(z.y, 0);

  // Ctrl+wheel zooms around the pointer, up to 4; a plain wheel does not.
  h.host().Wheel({60, 60}, 0, -200);
  h.Frame(view);
  EXPECT_FLOAT_EQ(z.scale, 2);
  for (int i = 0; i < 10; ++i) h.host().Wheel({60, 60}, 0, -200, ModCtrl);
  h.Frame(view);
  EXPECT_FLOAT_EQ(z.scale, 4);

  // Double click while zoomed returns to 1.
  dbl({200, 150});
  EXPECT_FLOAT_EQ(z.scale, 1);
  EXPECT_FLOAT_EQ(z.x, 0);
  EXPECT_FLOAT_EQ(content().w, 400);
}

}  // namespace
}  // namespace vf::ui
