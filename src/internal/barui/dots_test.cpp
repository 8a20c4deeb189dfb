// Dot animations and LED lamps, recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "internal/barui/barui.h"

namespace vf::barui {
namespace {

const ui::Color green = ui::Color::Hex(0x22AA55);
constexpr double t0 = 1'700'000'000.25;

std::vector<std::string> record(std::string_view name, int count, bool animate, ui::Rect r, float s, float speed,
                                float* fps = nullptr, double t = t0) {
  ui::RecordingPainter p(t);
  PaintDotAnimation(p, name, count, animate, r, s, speed, green);
  if (fps) *fps = p.requestedFps;
  return p.calls;
}

size_t fills(const std::vector<std::string>& calls) {
  return size_t(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("fill"); }));
}
size_t strokes(const std::vector<std::string>& calls) {
  return size_t(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.starts_with("stroke"); }));
}

TEST(Dots, Names) {
  EXPECT_EQ(NormalizeDotAnimation(" Wave ", false), "wave");
  EXPECT_EQ(NormalizeDotAnimation("sparkle", false), "none");
  EXPECT_EQ(NormalizeDotAnimation("sparkle", true), "pulse");
  EXPECT_EQ(NormalizeDotAnimation("none", true), "none");
}

TEST(Dots, BoxSizes) {
  struct Case {
    const char* name;
    int count;
    float s, w, h;
  };
  for (const Case& c : std::vector<Case>{
           {"dots", 0, 7, 42, 13},
           {"wave", 20, 7, 122, 13},  // count capped at 12
           {"matrix", 0, 7, 52.75f, 20.6f},
           {"orbit", 0, 2, 21, 21},  // s below 4 becomes 7
           {"pulse", 0, 30, 24, 24},  // s above 16 becomes 16
           {"ripple", 0, 7, 21, 21},
           {"blink", 0, 7, 9, 9},
           {"whatever", 0, 7, 9, 9},
       }) {
    const ui::Size got = DotAnimationBoxSize(c.name, c.count, c.s);
    EXPECT_FLOAT_EQ(got.w, c.w) << c.name;
    EXPECT_FLOAT_EQ(got.h, c.h) << c.name;
  }
}

TEST(Dots, StillAndEmptyFrames) {
  float fps = -1;
  EXPECT_TRUE(record("pulse", 0, true, {0, 0, 0, 20}, 7, 1, &fps).empty());
  EXPECT_EQ(fps, 0);
  // "none" animated: one still disc and no repaint request
  auto none = record("none", 0, true, {0, 0, 9, 9}, 7, 1, &fps);
  EXPECT_EQ(fills(none), 1u);
  EXPECT_EQ(fps, 0);
  // not animated: phase 0.35 whatever the time, no repaints; blink is on
  for (const char* n : {"dots", "wave", "blink", "orbit", "pulse", "matrix", "ripple"}) {
    auto a = record(n, 0, false, {0, 0, 30, 20}, 7, 1, &fps, 1);
    auto b = record(n, 0, false, {0, 0, 30, 20}, 7, 1, nullptr, 99);
    EXPECT_EQ(a, b) << n;
    EXPECT_EQ(fps, 0) << n;
  }
  EXPECT_EQ(fills(record("blink", 0, false, {0, 0, 9, 9}, 7, 1)), 3u);  // halo, core, highlight
  record("wave", 0, true, {0, 0, 30, 13}, 7, 1, &fps);
  EXPECT_GE(fps, 24);
}

TEST(Dots, SpeedIsClamped) {
  const ui::Rect r{0, 0, 21, 21};
  EXPECT_EQ(record("orbit", 3, true, r, 7, 10), record("orbit", 3, true, r, 7, 4));
  EXPECT_EQ(record("orbit", 3, true, r, 7, 0.1f), record("orbit", 3, true, r, 7, 0.25f));
  EXPECT_EQ(record("orbit", 3, true, r, 7, 0), record("orbit", 3, true, r, 7, 1));
  EXPECT_EQ(record("orbit", 3, true, r, 7, -2), record("orbit", 3, true, r, 7, 1));
  EXPECT_NE(record("orbit", 3, true, r, 7, 2), record("orbit", 3, true, r, 7, 1));
}

TEST(Dots, OrbitMatrixRipple) {
  // orbit: a track ring, the centre, and a glow and a disc per satellite (at most 6)
  auto orbit = record("orbit", 9, true, {0, 0, 21, 21}, 7, 1);
  EXPECT_EQ(strokes(orbit), 1u);
  EXPECT_EQ(fills(orbit), 1u + 2 * 6);
  // matrix 8 px wide: only the dark panel and its outline
  auto narrow = record("matrix", 0, true, {0, 0, 8, 20}, 7, 1);
  EXPECT_EQ(fills(narrow), 1u);
  EXPECT_EQ(strokes(narrow), 1u);
  EXPECT_NE(narrow[0].find("#0C1018D1"), std::string::npos) << narrow[0];
  // matrix: 5 columns x 2 rows of lamps, each a glow, a body and maybe a shine
  auto matrix = record("matrix", 0, false, {0, 0, 52.75f, 20.6f}, 7, 1);
  EXPECT_GE(fills(matrix), 1u + 10 * 2);
  // ripple: at most two rings, then halo and core
  auto ripple = record("ripple", 0, true, {0, 0, 21, 21}, 7, 1);
  EXPECT_LE(strokes(ripple), 2u);
  EXPECT_EQ(fills(ripple), 2u);
}

TEST(Dots, LEDShineAndLevel) {
  ui::RecordingPainter dim, bright, over;
  paintLED(dim, 5, 5, 2, 1, 0.25f, green);
  EXPECT_EQ(dim.calls.size(), 2u);  // no shine spot at 0.25
  paintLED(bright, 5, 5, 2, 1, 0.3f, green);
  EXPECT_EQ(bright.calls.size(), 3u);
  paintLED(over, 5, 5, 2, 1.6f, 0.3f, green);
  EXPECT_NE(over.calls[0], bright.calls[0]);  // the glow keeps growing
  EXPECT_EQ(over.calls[1], bright.calls[1]);  // the body is as opaque as at level 1
}

}  // namespace
}  // namespace vf::barui
