/*
 * Paints one scene in headless windows and checks how much of it is painted again, and that the
 * pixels come out right. The scene struct holds the state and draw builds the elements from it.
 * The first test changes one member between two frames of a window and compares the picture with
 * that of a second window set to paint whole. The second test shows an unchanged scene twice and
 * looks at what was still repainted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "internal/ui/headless.h"
#include "internal/ui/image.h"
#include "internal/ui/paint_look.h"
#include "internal/ui/painter.h"
#include "internal/ui/ui.h"

namespace vf::ui {
namespace {

// What the scene below shows; each member changes one thing of it.
struct scene {
  Color right = Color::Hex(0xE0E0E0);
  std::string note = "a note too long for its card, cut at its edge";
  float mark = 0.25f;  // how far the painted bar reaches
  float lookedMark = 0.5f;  // the same, for a painter with a look
  std::string typed = "typed text";
  float moverX = 10;
  bool extra = false;  // a box that comes into the lane
  float groupOpacity = 1;
};

void draw(Frame& f, const scene& s) {
  Column root(f, {.padding = 12, .gap = 10, .background = Color::Hex(0xF5F4F0)});
  {
    // The gap of 4 is narrower than the left box's shadow blur of 6, so repainting the right box
    // also involves its neighbour's shadow.
    Row pair(f, {.gap = 4});
    Box(f, {.key = "left", .width = 90, .height = 40, .background = Color::Hex(0xFFFFFF), .radius = 8})
        .AddShadow({.y = 2, .blur = 6, .color = Color{0, 0, 0, 60}});
    Box(f, {.key = "right", .width = 90, .height = 40, .background = s.right, .radius = 8});
  }
  {
    Column card(f, {.key = "card", .width = 150, .padding = 8, .background = Color::Hex(0xFFFFFF),
                    .radius = 10, .clip = true});
    Text(f, s.note, {.noWrap = true});
  }
  // The painter holds a copy of the mark and is given no look, so it is drawn again in every
  // frame.
  Box(f, {.key = "canvas", .width = 200, .height = 16}).Paint([m = s.mark](Painter& p, Rect r) {
    p.FillRect({r.x, r.y, r.w * m, r.h}, Color::Hex(0x3366CC));
  });
  // The look is built from the same value the painter draws with. An equal look lets the old
  // painting stay, so whatever the drawing depends on belongs in it.
  Box(f, {.key = "looked", .width = 200, .height = 16})
      .Paint([m = s.lookedMark](Painter& p, Rect r) { p.FillRect({r.x, r.y, r.w * m, r.h}, Color::Hex(0x33AA66)); },
             PaintLook(s.lookedMark));
  // The scene is const here; the field works on a local copy.
  std::string typed = s.typed;
  TextField(f, typed, {.key = "field"});
  {
    Stack lane(f, {.width = 260, .height = 24});
    if (s.extra) Box(f, {.key = "extra", .width = 40, .height = 20, .background = Color::Hex(0x33CC99)}).Absolute(2, Auto, Auto, 120);
    // Moving from 10 to 200 at a width of 30 leaves no overlap, so both the old place and the new
    // one must be repainted.
    Box(f, {.key = "mover", .width = 30, .height = 20, .background = Color::Hex(0xCC3333), .radius = 4})
        .Absolute(2, Auto, Auto, s.moverX);
  }
  {
    Column group(f, {.key = "group", .opacity = s.groupOpacity});
    Text(f, "inside a group");
  }
}

// A frame painted over the one before paints only where something looks
// different, and the picture is the one a whole painting makes.
TEST(Repaint, AChangeRepaintsItsOwnPartAndTheResultIsWhole) {
  struct change {
    const char* what;
    std::function<void(scene&)> apply;
    // Sets up the first frame where the defaults don't fit: a box can only go if it was there
    // before.
    std::function<void(scene&)> before = [](scene&) {};
  };
  const change changes[] = {
      {"a box beside another's shadow", [](scene& s) { s.right = Color::Hex(0x8899AA); }},
      {"a text cut by its card's rounded clip", [](scene& s) { s.note = "another note, also too long for its card"; }},
      {"what a painter draws", [](scene& s) { s.mark = 0.8f; }},
      {"what a painter with a look draws", [](scene& s) { s.lookedMark = 0.9f; }},
      {"a field's text", [](scene& s) { s.typed = "other text"; }},
      {"a box moved", [](scene& s) { s.moverX = 200; }},
      {"a box that comes", [](scene& s) { s.extra = true; }},
      {"a box that goes", [](scene& s) { s.extra = false; }, [](scene& s) { s.extra = true; }},
      {"a group's opacity, over what it holds", [](scene& s) { s.groupOpacity = 0.4f; }},
  };
  const Size size{300, 340};
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    scene s;
    c.before(s);
    // New windows for each change, so no earlier case leaves anything behind in the pictures.
    Headless part({.size = size}), whole({.size = size, .whole = true});
    part.Frame([&](Frame& f) { draw(f, s); });
    c.apply(s);
    // The lambda reads s by reference, so this second frame shows the change made by apply.
    part.Frame([&](Frame& f) { draw(f, s); });
    whole.Frame([&](Frame& f) { draw(f, s); });

    // Rectangles are summed, so overlapping ones count twice. The limit is half of 300 by 340, or
    // 51000; the check above 0 catches a change that painted nothing.
    float area = 0;
    for (const Rect& r : part.Repainted()) area += r.w * r.h;
    EXPECT_GT(area, 0);
    EXPECT_LT(area, size.w * size.h / 2) << "only the changed part is painted again";
    const Image a = part.Picture(), b = whole.Picture();
    // The loop reads b at a's coordinates, so a different width has to end the test first.
    ASSERT_EQ(a.Width(), b.Width());
    // Counting gives one message with the number of wrong pixels instead of one for each.
    int differ = 0;
    for (int y = 0; y < a.Height(); y++)
      for (int x = 0; x < a.Width(); x++) differ += !(a.Pixel(x, y) == b.Pixel(x, y));
    EXPECT_EQ(differ, 0) << "pixels that differ from a whole painting";
  }
}

// The same frame again paints nothing, except what a painter without a look
// draws: a painter given its look and a field out of focus stay as painted.
TEST(Repaint, TheSameFrameAgainPaintsOnlyPaintersWithoutALook) {
  scene s;
  Headless h({.size = {300, 340}});
  h.Frame([&](Frame& f) { draw(f, s); });
  h.Frame([&](Frame& f) { draw(f, s); });
  // Must hold before the first rectangle is read below.
  ASSERT_EQ(h.Repainted().size(), 1u);
  const std::optional<Rect> canvas = h.RectOf("canvas");
  ASSERT_TRUE(canvas);
  const Rect r = h.Repainted()[0];
  // For the 200 by 16 canvas the limit is 220 by 36, or 7920 square pixels, far below the whole
  // window.
  EXPECT_LE(r.w * r.h, (canvas->w + 20) * (canvas->h + 20)) << "the painter's box and its reach";

  // With neither a painter nor a field in the scene, the second frame has nothing to paint.
  Headless plain({.size = {120, 60}});
  auto still = [](Frame& f) { Box(f, {.width = 60, .height = 30, .background = Color::Hex(0x336699)}); };
  plain.Frame(still);
  plain.Frame(still);
  EXPECT_TRUE(plain.Repainted().empty());
}

}  // namespace
}  // namespace vf::ui
