#pragma once
// A zoom-and-pan area: its content is laid out at the area's size times the
// zoom factor and moved by the pan offsets, clipped to the area. Double
// click toggles between the lowest zoom and the double-click zoom around the
// pointer, a drag pans while zoomed, Ctrl with the wheel zooms around the
// pointer. The state is the caller's. Interface thread only.

#include <string_view>

#include "internal/ui/ui.h"

namespace vf::ui {

struct ZoomState {
  float scale = 1;  // 1: not zoomed
  float x = 0, y = 0;  // the content's top-left relative to the area's, <= 0
  float rotation = 0;  // degrees; kept at 0 unless the area rotates
};

struct ZoomStyle {
  std::string_view key;
  float minScale = 1, maxScale = 4;
  float doubleClickScale = 2;
  bool rotate = false;  // no rotation gesture is offered: false keeps rotation at 0
};

// Moves the offsets so that the content (area x scale) covers the area.
void ClampPan(ZoomState& z, Size area);
// Sets the scale, limited to [minScale, maxScale], keeping the content point
// under p (relative to the area) where it is; then clamps the pan.
void ZoomAround(ZoomState& z, float scale, Point p, Size area, float minScale, float maxScale);

// The area; children go into the zoomed content box, which fills it at
// scale 1. Style sets the area's own box (size, radius, background).
class ZoomPan : public Container {
 public:
  ZoomPan(Frame& f, ZoomState& z, const ZoomStyle& zs, const Style& box = {});
  ~ZoomPan();

 private:
  uint32_t content_;
};

}  // namespace vf::ui
