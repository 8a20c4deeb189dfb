#pragma once
// What the LED painters share: the lit levels and a cache of the per-dot
// values that depend only on a dot's place in its grid. Interface thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "internal/ui/painter.h"

namespace vf::render::led_internal {

struct level {
  float base = 0, white = 0;
};
// The levels of the ring, donut and gauge (the progress bar has its own).
level litLevel(double q);

// What a dot keeps from frame to frame: its level, flicker phase and speed,
// and one spare hash for painters that need it.
struct dotSeed {
  level lv;
  double phase = 0, speed = 0, extra = 0;
};

// The seeds of a grid: computed by make(i) for i in 0..count-1 the first
// time a key is asked for, then reused. Keys name the painter and the grid's
// size; the cache is dropped whole when it grows large.
const std::vector<dotSeed>& seedsFor(uint64_t key, size_t count, const std::function<dotSeed(size_t)>& make);
uint64_t seedKey(uint64_t kind, uint64_t a, uint64_t b = 0, uint64_t c = 0);

// One lit dot with the halo rule of its painter (threshold of brightness for
// the halo, and how far the wave widens the outer halo).
void ledDot(ui::Painter& p, float cx, float cy, float R, float b, float m, float g, float w, ui::Color c,
            float haloFrom, float spread);
// The panel: a rounded rectangle in the housing colour and its edge line.
void matrixPanel(ui::Painter& p, float x, float y, float w, float h, float radius, float edgeAlpha);

}  // namespace vf::render::led_internal
