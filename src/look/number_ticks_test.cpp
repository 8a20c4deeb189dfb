// Number ticks: the animation of one state, and its keeping in the toolkit.
#include <gtest/gtest.h>

#include <chrono>

#include "internal/base/clock.h"
#include "internal/ui/headless.h"
#include "look/number_ticks.h"

namespace vf {
namespace {

using namespace std::chrono_literals;

TEST(TickText, TheFirstNumberRunsToItsNewValue) {
  tickState t1;
  EXPECT_EQ(tickTextAt(10, t1, "¥1,234.50 元", nullptr), "¥1234.50 元");  // first value: at once
  bool again = false;
  EXPECT_EQ(tickTextAt(20, t1, "¥1,334.50 元", &again), "¥1234.50 元");
  EXPECT_TRUE(again);
  EXPECT_EQ(tickTextAt(20.175, t1, "¥1,334.50 元", nullptr), "¥1322.00 元");
  again = false;
  EXPECT_EQ(tickTextAt(20.350, t1, "¥1,334.50 元", &again), "¥1334.50 元");
  EXPECT_FALSE(again);

  tickState t2;
  for (const char* text : {"", "--", "no digits"}) EXPECT_EQ(tickTextAt(1, t2, text, nullptr), text);
  tickState t3;
  EXPECT_EQ(tickTextAt(1, t3, "-5 kg", nullptr), "-5 kg");
  EXPECT_EQ(tickTextAt(2, t3, "5 kg", nullptr), "-5 kg");  // the sign belongs to the number
  tickState t4;
  EXPECT_EQ(tickTextAt(1, t4, "12 / 30", nullptr), "12 / 30");
  EXPECT_EQ(tickTextAt(2, t4, "20 / 40", nullptr), "12 / 40");  // only the first number moves
  EXPECT_EQ(tickTextAt(2.35, t4, "20 / 40", nullptr), "20 / 40");
}

TEST(TickNumber, AnInterruptedAnimationContinuesFromTheShownValue) {
  tickState t;
  tickNumberAt(0, t, 0, nullptr);
  tickNumberAt(1, t, 100, nullptr);
  const double mid = tickNumberAt(1.175, t, 100, nullptr);
  EXPECT_DOUBLE_EQ(mid, 87.5);
  EXPECT_DOUBLE_EQ(tickNumberAt(1.175, t, 0, nullptr), 87.5);  // from the shown value
  EXPECT_DOUBLE_EQ(tickNumberAt(1.525, t, 0, nullptr), 0);
}

// In frames: keys are kept apart, a moving number asks for frames, and a key
// left out of a frame is forgotten, so its next value shows at once.
TEST(TickNumber, KeptUnderTheKeyWhileDrawn) {
  ui::EnsureGuiApp();
  FakeClock clock;
  ui::Headless h({.size = {200, 100}, .clock = &clock});
  double a = 0, b = 0;
  auto both = [&](double va, double vb) {
    return [&, va, vb](ui::Frame& f) {
      a = tickNumber(f, "card:a", va);
      b = tickNumber(f, "card:b", vb);
    };
  };
  h.Frame(both(10, 20));
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 20);
  h.Frame(both(110, 20));
  EXPECT_EQ(a, 10);  // the change starts now
  h.Frame(both(110, 20));
  // a moving number asks for frames at a display's rate
  EXPECT_NEAR(h.host().NextFrameDelay(), 1.0 / 60, 1e-3);
  clock.Advance(350ms);
  h.Frame(both(110, 20));
  EXPECT_LT(h.host().NextFrameDelay(), 0) << "a still number asks for none";
  EXPECT_EQ(a, 110);
  EXPECT_EQ(b, 20);

  h.Frame([&](ui::Frame& f) { a = tickNumber(f, "card:a", 110); });  // b not drawn
  h.Frame(both(110, 500));
  EXPECT_EQ(b, 500);
}

}  // namespace
}  // namespace vf
