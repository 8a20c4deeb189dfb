// Refresh controls: texts by phase and the progress ring and bar drawn to
// the fraction of steps done.
#include <gtest/gtest.h>

#include "app/refresh_controls.h"
#include "look/tr.h"

namespace vf {
namespace {

// The times and messages keep their defaults; the texts and painters tested here read only phase,
// step, total and, for a failure, errMsg.
refreshState running(int64_t step, int64_t total) {
  return {.phase = refreshPhase::running, .step = step, .total = total};
}

TEST(RefreshControls, Texts) {
  // The expected texts are the Chinese ones, so the language is set first.
  setLang("zh");
  EXPECT_EQ(refreshButtonLabel(running(0, 1)), "刷新中…");
  EXPECT_EQ(refreshTooltip("x", running(1, 3)), "刷新中 1/3…");
  EXPECT_EQ(refreshButtonLabel(running(1, 3)), "1/3");
  // The same failed state gives its message in the tooltip and only the short text on the button.
  EXPECT_EQ(refreshTooltip("x", {.phase = refreshPhase::failed, .errMsg = "boom"}), "刷新失败：boom");
  EXPECT_EQ(refreshButtonLabel({.phase = refreshPhase::failed, .errMsg = "boom"}), "刷新失败");
  EXPECT_EQ(refreshTooltip("标签", {}), "标签");
  EXPECT_EQ(refreshButtonLabel({}), "刷新");
  EXPECT_EQ(refreshIconName({.phase = refreshPhase::succeeded}), "check");
  EXPECT_EQ(refreshIconName({.phase = refreshPhase::failed}), "alert-circle");
  EXPECT_EQ(refreshIconName(running(0, 2)), "refresh-cw");
}

// The alpha bytes follow from the painters: 0.2 of 255 is 51, hex 33, for the ring's track, and
// 0.18 gives 46, hex 2E, for the bar's. The bar's track is 20 wide, so the fills are 3 and 15. The
// 9 x 9 case falls below both size limits, 10 for the ring and 12 for the bar.
TEST(RefreshControls, RingAndBarFractions) {
  const ui::Color c = ui::Color::Hex(0x336699);
  struct Case {
    refreshState st;
    ui::Rect r;
    std::vector<std::string> ring, bar;
  };
  const std::vector<Case> cases{
      // 0 of 4 still shows 15 %; 3 of 4 shows 75 %
      {running(0, 4), {0, 0, 24, 24},
       {"stroke path 6 w1.5 #33669933", "stroke path 5 w1.5 trim 0-0.15 #336699FF"},
       {"rect 2,21 20x2 #3366992E", "rect 2,21 3x2 #336699FF"}},
      {running(3, 4), {0, 0, 24, 24},
       {"stroke path 6 w1.5 #33669933", "stroke path 5 w1.5 trim 0-0.75 #336699FF"},
       {"rect 2,21 20x2 #3366992E", "rect 2,21 15x2 #336699FF"}},
      // one step: no progress at all; too small: none either
      {running(0, 1), {0, 0, 24, 24}, {}, {}},
      {running(1, 2), {0, 0, 9, 9}, {}, {}},
      {{.phase = refreshPhase::succeeded, .step = 2, .total = 2}, {0, 0, 24, 24}, {}, {}},
  };
  for (const Case& k : cases) {
    // One recorder per painter, so that each list of calls is compared alone.
    ui::RecordingPainter ring, bar;
    paintRefreshRing(ring, k.r, k.st, c);
    paintRefreshBar(bar, k.r, k.st, c);
    EXPECT_EQ(ring.calls, k.ring) << k.st.step << "/" << k.st.total;
    EXPECT_EQ(bar.calls, k.bar) << k.st.step << "/" << k.st.total;
  }
}

}  // namespace
}  // namespace vf
