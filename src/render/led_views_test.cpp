// LED views in a headless frame: repaint requests follow what is painted,
// the picture follows the frame time, and the full page's grid takes clicks.
#include <gtest/gtest.h>

#include <chrono>

#include "internal/base/clock.h"
#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/led_contrib.h"
#include "render/progress_bar.h"
#include "render/render_test_util.h"

namespace vf::render {
namespace {

using namespace std::chrono_literals;

using LedViews = ViewTest;

engine::ProgressBar ledBar(std::string style) {
  return {.Items = {{.Name = "cpu", .Value = 30, .Max = 100}, {.Name = "mem", .Value = 70, .Max = 100}},
          .Style = {.Style = std::move(style)}};
}

// Walks the size of the first picture, so the second must be at least as large.
int differingPixels(const ui::Image& a, const ui::Image& b) {
  int n = 0;
  for (int y = 0; y < a.Height(); y++)
    for (int x = 0; x < a.Width(); x++) n += a.Pixel(x, y) == b.Pixel(x, y) ? 0 : 1;
  return n;
}

// One headless window goes through four states in turn: bar visible, scrolled away, solid style,
// animation off. Only the first may leave a repaint pending; a negative NextFrameDelay means that
// none is wanted.
TEST_F(LedViews, FramesAreWantedOnlyWhileAnAnimatedPainterShows) {
  FakeClock clock;
  ui::Headless h({.size = {400, 300}, .clock = &clock});
  // The view captures bar and scrolled by reference, so changing them alters the next frame
  // without a new view.
  engine::ProgressBar bar = ledBar("matrix");
  bool scrolled = false;
  auto view = [&](ui::Frame& f) {
    applySkin(f);
    ui::Scroll s(f, {.key = "page", .width = 400, .height = 300});
    // 900 is well beyond the 300 px viewport, so the bar leaves the visible area; the tall box
    // after it makes the content long enough to scroll that far.
    s.ScrollTo({0, scrolled ? 900.f : 0.f});
    progressBarView(f, &bar, 0);
    ui::Box(f, {.height = 1200});
  };
  h.Frame(view);
  const double delay = h.host().NextFrameDelay();
  EXPECT_GE(delay, 0);
  // The painter asks for 30 frames a second, so the wait may be at most one thirtieth, plus
  // rounding.
  EXPECT_LE(delay, 1.0 / 30 + 1e-6);

  scrolled = true;
  EXPECT_LT(h.Settle(view), 8);
  EXPECT_LT(h.host().NextFrameDelay(), 0);

  scrolled = false;
  h.Settle(view);
  EXPECT_GE(h.host().NextFrameDelay(), 0);
  bar = ledBar("solid");
  EXPECT_LT(h.Settle(view), 8);
  EXPECT_LT(h.host().NextFrameDelay(), 0);

  bar = ledBar("matrix");
  bar.Style.Animate = false;
  h.Settle(view);
  EXPECT_LT(h.host().NextFrameDelay(), 0);
}

TEST_F(LedViews, PixelsFollowTheFrameTime) {
  FakeClock clock;
  ui::Headless h({.size = {300, 120}, .clock = &clock});
  const engine::ProgressBar bar = ledBar("matrix");
  auto view = [&](ui::Frame& f) {
    applySkin(f);
    ui::Column root(f, {.width = 300});
    progressBarView(f, &bar, 0);
  };
  h.Frame(view);
  const ui::Image first = h.Picture();
  // The fake clock hasn't moved, so a second frame must repeat the first pixel for pixel.
  h.Frame(view);
  EXPECT_EQ(differingPixels(first, h.Picture()), 0);
  clock.Advance(400ms);
  h.Frame(view);
  EXPECT_GT(differingPixels(first, h.Picture()), 50);
}

TEST_F(LedViews, FullPageClickSelectsADay) {
  ui::Headless h({.size = {420, 240}});
  engine::ContribSpec spec;
  // Values run 0, 1, 2, so 10 of the 30 days are zero and 20 count as active. Cell 8 gets 8 % 3 =
  // 2, the "2h" expected below.
  for (int i = 0; i < 30; i++)
    spec.Cells.push_back({.Date = "2024-05-" + std::to_string(i + 1), .Value = double(i % 3)});
  spec.Cells[8].Label = "5月9日";
  spec.Unit = "h";
  int selected = -1;
  bool full = true, changed = false;
  auto view = [&](ui::Frame& f) {
    applySkin(f);
    ui::Column root(f, {.width = 420});
    changed = matrixContribView(f, &spec, &selected, full);
  };
  h.Frame(view);
  EXPECT_TRUE(h.FindText("活跃 20 / 30 天"));
  const ui::Rect box = *h.RectOf("led-contrib");
  // 30 cells make five columns; the margins are 10 px at the sides and 8 px above and below, as in
  // contribCellAt.
  const float cw = (box.w - 20) / 5, ch = (box.h - 16) / 7;
  const ui::Point cell8{box.x + 10 + 1.5f * cw, box.y + 8 + 1.5f * ch};  // column 1, row 1

  h.Click(cell8);
  // The view handles a click while it is built, so a frame must run before changed and selected
  // can be checked.
  h.Frame(view);
  EXPECT_TRUE(changed);
  EXPECT_EQ(selected, 8);
  EXPECT_TRUE(h.FindText("5月9日 · 2h"));

  h.Click({box.x + 10 + 0.5f * cw, box.y + 8 + 0.5f * ch});  // cell 0 has no value
  h.Frame(view);
  // Cell 0 has no label, so its date is shown instead, and its zero value reads as not recorded.
  EXPECT_TRUE(h.FindText("2024-05-1 · 未记录"));

  h.Click({box.x + 10 + 0.5f * cw, box.y + 8 + 0.5f * ch});  // again: cleared
  h.Frame(view);
  EXPECT_EQ(selected, -1);
  EXPECT_TRUE(h.FindText("活跃 20 / 30 天"));

  // Column 4, row 6 is index 4 x 7 + 6 = 34, past the 30 cells.
  h.Click({box.x + 10 + 4.5f * cw, box.y + 8 + 6.5f * ch});  // past the last cell
  h.Frame(view);
  EXPECT_FALSE(changed);
  EXPECT_EQ(selected, -1);

  full = false;  // a card takes no clicks
  // Lays the view out as a card before the click arrives.
  h.Frame(view);
  h.Click(cell8);
  h.Frame(view);
  EXPECT_EQ(selected, -1);
}

}  // namespace
}  // namespace vf::render
