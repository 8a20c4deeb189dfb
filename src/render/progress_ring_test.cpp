// Progress rings: the resolved style, colours and centre texts, the arc
// painter's laps, and the side-by-side and concentric views.
#include <gtest/gtest.h>

#include "internal/ui/headless.h"
#include "look/skin.h"
#include "look/tr.h"
#include "render/progress_ring.h"
#include "render/render_test_util.h"

namespace vf::render {
namespace {


using ui::Color;

engine::Progress ringItem(double v, double max, std::string name = "", std::string color = "") {
  return {.Name = std::move(name), .Value = v, .Max = max, .Color = std::move(color)};
}

// Ring is set even for a default RingStyle, which lets a test write through empty.Ring without
// checking it.
engine::Chart ringChart(engine::RingStyle r, std::vector<engine::Progress> items) {
  engine::Chart c{.Type = "progressRing"};
  c.Ring = std::move(r);
  c.Progress = std::move(items);
  return c;
}

TEST(Ring, StyleColoursAndCentre) {
  EXPECT_FLOAT_EQ(ringStyleOf(nullptr).thick, 0.11f);
  struct Case {
    engine::RingStyle r;
    float size, thick;
    ui::Align align;
  };
  // Defaults first, then clamping at both ends (10 to 32, 300 to 200, 0.5 to 0.3, 0.01 to 0.04),
  // then alignment words, with the unknown "middle" falling back to Start.
  for (const Case& c : std::vector<Case>{
           {{.Layout = "concentric"}, 0, 0.085f, ui::Align::Start},
           {{.Size = 10, .Thickness = 0.5f}, 32, 0.3f, ui::Align::Start},
           {{.Size = 300, .Thickness = 0.01f, .Align = "between"}, 200, 0.04f, ui::Align::SpaceBetween},
           {{.Align = "evenly"}, 0, 0.11f, ui::Align::SpaceEvenly},
           {{.Align = "middle"}, 0, 0.11f, ui::Align::Start},
       }) {
    const engine::Chart chart = ringChart(c.r, {});
    const ringStyle s = ringStyleOf(&chart);
    EXPECT_FLOAT_EQ(s.size, c.size);
    EXPECT_FLOAT_EQ(s.thick, c.thick);
    EXPECT_EQ(s.align, c.align);
  }

  palette p;
  p.accent = Color::Hex(0x23537A);
  p.down = Color::Hex(0x1F7A5A);
  p.chip = Color::Hex(0x000000, 14);
  const ringStyle plain = ringStyleOf(nullptr);
  ringStyle concentric = plain, solid = plain;
  concentric.concentric = true;
  solid.solid = true;
  struct ColourCase {
    const ringStyle* s;
    engine::Progress it;
    size_t i;
    Color start, end;
  };
  engine::Progress withTo = ringItem(50, 100, "", "#112233");
  withTo.To = "#445566";
  // In order: below 100 takes accent, and exactly 100 takes down. Concentric index 5 wraps to
  // palette entry 0 and ignores that the item is past 100. Solid repeats the item's colour at both
  // ends, and To replaces the end.
  for (const ColourCase& c : std::vector<ColourCase>{
           {&plain, ringItem(99, 100), 0, p.accent.Alpha(0.5f), p.accent},
           {&plain, ringItem(100, 100), 0, p.down.Alpha(0.5f), p.down},
           {&concentric, ringItem(150, 100), 5, Color::Hex(0xF43F5E).Alpha(0.5f), Color::Hex(0xF43F5E)},
           {&solid, ringItem(20, 0, "", "#FF0000"), 0, Color::Hex(0xFF0000), Color::Hex(0xFF0000)},
           {&plain, withTo, 0, Color::Hex(0x112233), Color::Hex(0x445566)},
       }) {
    auto [start, end] = ringColors(*c.s, p, c.it, c.i);
    EXPECT_EQ(start, c.start) << c.it.Value;
    EXPECT_EQ(end, c.end) << c.it.Value;
  }
  ringStyle none = plain, neutral = plain;
  none.track = "none";
  neutral.track = "neutral";
  EXPECT_EQ(ringTrack(plain, p, p.accent), p.accent.Alpha(0.2f));
  EXPECT_EQ(ringTrack(none, p, p.accent), std::nullopt);
  EXPECT_EQ(ringTrack(neutral, p, p.accent), p.chip);

  ringStyle value = plain, hidden = plain;
  value.center = "value";
  hidden.center = "none";
  EXPECT_EQ(ringCenter(value, ringItem(12.5, 100)), "12.50");
  EXPECT_EQ(ringCenter(value, ringItem(12, 100)), "12");
  EXPECT_EQ(ringCenter(hidden, ringItem(12, 100)), "");
  EXPECT_EQ(ringCenter(plain, ringItem(150, 100)), "150%");
  // A negative value with no maximum reads as 0%, without a minus sign.
  EXPECT_EQ(ringCenter(plain, ringItem(-3, 0)), "0%");
}

TEST(Ring, CircleFromTop) {
  const ui::Path c = circleFromTop(50, 50, 20);
  ASSERT_EQ(c.Elems().size(), 5u);  // a move and four quarters, left open
  EXPECT_FLOAT_EQ(c.Elems()[0].p[0].x, 50);
  EXPECT_FLOAT_EQ(c.Elems()[0].p[0].y, 30);
  EXPECT_NEAR(c.Elems()[1].p[2].x, 70, 1e-4);  // 3 o'clock after the first quarter
  // 0.5522848 is the usual control-point length for a quarter of a unit circle drawn as a cubic,
  // so the first control point lies at about x = 61.05.
  EXPECT_NEAR(c.Elems()[1].p[0].x, 50 + 0.5522848 * 20, 1e-3);
  EXPECT_EQ(c.Elems().back().op, ui::Path::Op::Cubic);
}

TEST(Ring, ArcLaps) {
  // Alpha 51 is 0.2 of 255, the strength ringTrack gives a tint; 128 stands for half.
  const Color start = Color::Hex(0x3366FF, 128), end = Color::Hex(0x3366FF), track = Color::Hex(0x3366FF, 51);
  const ringStyle round = ringStyleOf(nullptr);
  ringStyle butt = round, solid = round;
  butt.butt = true;
  solid.solid = true;
  // Each call has a fresh painter, so the shapes of one percentage come back alone in paint order,
  // with the track at index 0.
  auto paint = [&](double pct, const ringStyle& s) {
    ShapePainter p;
    ringArc(p, true, 50, 50, 40, 8, pct, start, end, track, s);
    return p.shapes;
  };
  {  // 150 %: track, a full first lap, the second lap's shadow, then the half lap
    const auto s = paint(150, round);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].color, track);
    EXPECT_EQ(s[1].color, end);
    EXPECT_EQ(s[1].line.trimTo, 1);
    EXPECT_EQ(s[2].color, Color::Hex(0x000000, 51));
    EXPECT_FLOAT_EQ(s[2].line.width, 8 * 1.12f);
    EXPECT_FLOAT_EQ(s[2].line.trimFrom, 0.44f);
    EXPECT_FLOAT_EQ(s[2].line.trimTo, 0.5f);
    EXPECT_EQ(s[3].brush.kind, ui::Brush::Kind::Sweep);
    EXPECT_EQ(s[3].line.cap, ui::Cap::Round);
    EXPECT_FLOAT_EQ(s[3].line.trimTo, 0.5f);
  }
  {  // 250 %: two full laps
    // The excess of 150 is limited to 100, so the second lap is also a full circle. Its shadow is
    // still painted, which keeps the count at four.
    const auto s = paint(250, round);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[3].color, end);
    EXPECT_EQ(s[3].brush.kind, ui::Brush::Kind::Solid);
  }
  {  // 99.95 %: close enough to full to draw the whole circle in the end colour
    const auto s = paint(99.95, round);
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[1].brush.kind, ui::Brush::Kind::Solid);
    EXPECT_EQ(s[1].color, end);
  }
  {  // flat ends fill a sector; a solid fill uses the end colour alone
    const auto b = paint(40, butt);
    ASSERT_EQ(b.size(), 2u);
    // With butt ends the shape is a filled sector, not a stroke; stop 1 of its sweep sits at the
    // tip, 40 / 100 = 0.4.
    EXPECT_FALSE(b[1].stroke());
    EXPECT_EQ(b[1].brush.kind, ui::Brush::Kind::Sweep);
    EXPECT_FLOAT_EQ(b[1].brush.stops[1].at, 0.4f);
    const auto s = paint(40, solid);
    EXPECT_EQ(s[1].brush.kind, ui::Brush::Kind::Solid);
    EXPECT_EQ(s[1].color, end);
  }
  EXPECT_EQ(paint(0, round).size(), 1u);  // the track only
}

struct RingView : ViewTest {
  void render(ui::Headless& h, const engine::Chart* chart, int limit, float width, float diameter) {
    h.Frame([&](ui::Frame& f) {
      applySkin(f);
      // A width of 0 gets a column 600 wide to lay out in, while the view still receives 0 and
      // takes its wide layout.
      ui::Column root(f, {.width = width > 0 ? width : 600});
      progressRingView(f, chart, limit, width, diameter);
    });
  }
};

TEST_F(RingView, LimitsAndLayouts) {
  ui::Headless h({.size = {620, 300}});
  std::vector<engine::Progress> five;
  // Values run 0, 20, 40, 60, 80, so a centre text such as "20%" belongs to one ring only.
  for (int i = 0; i < 5; i++) five.push_back(ringItem(20 * i, 100, "r" + std::to_string(i)));
  const engine::Chart sideBySide = ringChart({}, five);
  struct Case {
    int limit;
    float width;
    int rings;
    const char* more;
  };
  // At width 180 the view is narrow: no limit and a limit of 4 both become 2, leaving 3 hidden,
  // while 1 stands and hides 4. With neither width nor limit all five show and no line counts
  // hidden ones.
  for (const Case& c : std::vector<Case>{
           {0, 180, 2, "另外 3 项"}, {4, 180, 2, "另外 3 项"}, {1, 180, 1, "另外 4 项"}, {0, 0, 5, nullptr}}) {
    render(h, &sideBySide, c.limit, c.width, 46);
    int shown = 0;
    for (int i = 0; i < 5; i++) shown += h.FindText("r" + std::to_string(i)) ? 1 : 0;
    EXPECT_EQ(shown, c.rings) << c.limit << " " << c.width;
    if (c.more) {
      EXPECT_TRUE(h.FindText(c.more)) << c.more;
    }
  }
  // A narrow ring is at most 38 across: its centre text is sized from it.
  render(h, &sideBySide, 0, 180, 46);
  // 38 * 0.24 = 9.12 is raised to the minimum of 10; at the full 46 it would be 11.04.
  EXPECT_FLOAT_EQ(h.FindText("20%")->size, 10);

  const engine::Chart nested = ringChart({.Layout = "concentric"}, five);
  render(h, &nested, 0, 180, 46);
  // The cut to two is for side-by-side rings, so the nested view lists the fifth item at the same
  // width.
  EXPECT_TRUE(h.FindText("r4"));
  EXPECT_FALSE(h.FindText("另外 3 项"));

  engine::Chart empty = ringChart({}, {});
  render(h, &empty, 0, 0, 64);
  EXPECT_TRUE(h.FindText("暂无进度"));
  empty.Ring->Layout = "concentric";
  render(h, &empty, 0, 0, 64);
  EXPECT_TRUE(h.FindText("暂无进度"));

  // The override takes its chart by value, so sideBySide keeps its empty Fill for the last check.
  const engine::Chart matrix = applyRingStyleOverride(sideBySide, "matrix");
  render(h, &matrix, 0, 0, 64);
  EXPECT_EQ(h.FindText("40%")->color, Color::Hex(0xF8FAFC));
  EXPECT_EQ(applyRingStyleOverride(sideBySide, "fancy").Ring->Fill, "");
}

}  // namespace
}  // namespace vf::render
