// The kit slider: the value under the pointer, clicks on the track, drags
// past the ends, arrow keys once focused, in both skins.
#include "look/slider.h"

#include <gtest/gtest.h>

#include "internal/ui/headless.h"
#include "look/kit.h"
#include "look/skin.h"

namespace vf {
namespace {

TEST(Slider, ValueUnderPointerAndKeys) {
  const ui::Rect r{10, 0, 114, 20};  // usable track 100 px from x = 17
  struct atCase {
    float x;
    double step, want;
  };
  for (const atCase& c : {atCase{17, 0, 36}, {67, 0, 66}, {117, 0, 96}, {-50, 0, 36}, {500, 0, 96}, {68, 5, 66}}) {
    EXPECT_DOUBLE_EQ(sliderValueAt(c.x, r, 36, 96, c.step), c.want) << c.x;
  }
  using K = ui::Key;
  struct keyCase {
    double v;
    std::vector<K> keys;
    double step, want;
  };
  const keyCase keys[] = {
      {10, {K::Right, K::Up}, 0, 10.28},   // a hundredth of 6..20 each
      {10, {K::Left, K::Down}, 1, 8},
      {19.5, {K::Right}, 1, 20},           // clamped at the end
      {10, {K::Home}, 0, 6},
      {10, {K::End, K::Left}, 2, 18},
      {10, {K::Return, K::Tab}, 0, 10},
  };
  for (const keyCase& c : keys) EXPECT_NEAR(sliderAfterKeys(c.v, c.keys, 6, 20, c.step), c.want, 1e-9);
}

TEST(Slider, ClickDragAndArrowsInBothSkins) {
  ui::EnsureGuiApp();
  for (const char* skin : {"", "mac9"}) {
    SCOPED_TRACE(skin);
    setSkin(skin);
    double v = 62;
    bool changed = false;
    ui::Headless h({.size = {300, 80}});
    auto view = [&](ui::Frame& f) {
      applySkin(f);
      ui::Column root(f, {.padding = 20, .align = ui::Align::Start});
      changed = slider(f, "s", v, 36, 96, {.width = 114}).changed;
    };
    h.Frame(view);
    const ui::Rect rc = *h.RectOf("s");
    EXPECT_FALSE(changed);
    EXPECT_EQ(v, 62);  // drawing writes nothing

    h.Click({rc.x + 7 + 25, rc.y + 10});  // a quarter along the track
    h.Frame(view);
    EXPECT_TRUE(changed);
    EXPECT_NEAR(v, 51, 1e-4);

    h.Press({rc.x + 60, rc.y + 10});
    h.Frame(view);
    h.Move({rc.x + 250, rc.y + 40});  // dragged past the end and off the track
    h.Frame(view);
    EXPECT_EQ(v, 96);
    h.Release({rc.x + 250, rc.y + 40});
    h.Frame(view);

    h.KeyPress(ui::Key::Left);
    h.KeyPress(ui::Key::Left);
    h.Frame(view);
    EXPECT_TRUE(changed);
    EXPECT_NEAR(v, 94.8, 1e-9);
    h.KeyPress(ui::Key::Home);
    h.Frame(view);
    EXPECT_EQ(v, 36);
    h.Frame(view);
    EXPECT_FALSE(changed);
  }
  setSkin("");
}

}  // namespace
}  // namespace vf
