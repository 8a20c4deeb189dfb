/*
 * Zooms and pans content inside a clipped box, with the scale and offset held in a ZoomState that
 * the caller passes in. The constructor applies the frame's double click, wheel and drag to that
 * state, clamps it, then opens an inner node placed and sized from it. That node stays open until
 * the destructor, so what is built in between lands in the zoomed content.
 */
#include "internal/ui/zoom.h"

#include <algorithm>
#include <cmath>

#include "internal/ui/ui_internal.h"

namespace vf::ui {

void ClampPan(ZoomState& z, Size area) {
  // At scale 2 in a 400 wide area x stays within -400 to 0; below scale 1 the inner min makes both
  // bounds 0, which pins the content to the left edge.
  z.x = std::clamp(z.x, std::min(0.f, area.w - area.w * z.scale), 0.f);
  z.y = std::clamp(z.y, std::min(0.f, area.h - area.h * z.scale), 0.f);
}

void ZoomAround(ZoomState& z, float scale, Point p, Size area, float minScale, float maxScale) {
  scale = std::clamp(scale, minScale, maxScale);
  if (z.scale > 0) {
    // the content point under p stays under p
    const float k = scale / z.scale;
    // From scale 1 to 2 with p.x 100 and z.x 0, k is 2 and z.x becomes -100.
    z.x = p.x - (p.x - z.x) * k;
    z.y = p.y - (p.y - z.y) * k;
  }
  z.scale = scale;
  ClampPan(z, area);
}

ZoomPan::ZoomPan(Frame& f, ZoomState& z, const ZoomStyle& zs, const Style& box)
    : Container(f, OpenNode(f, Kind::Box, Dir::Stack, zs.key)) {
  FrameState& st = f.state();
  Style s = box;
  s.sense = Sense::Drag;
  s.clip = true;
  ApplyStyle(st.nodes[n_], st, s);
  st.nodes[n_].flags |= FZoomWheel;
  if (!zs.rotate) z.rotation = 0;

  const Rect r = LastRect();
  const ui::Size area{r.w, r.h};
  if (auto it = st.interact.find(Id()); it != st.interact.end() && !r.Empty()) {
    const Interact& in = it->second;
    if (in.dbl) {
      if (z.scale > zs.minScale + 0.01f) z = {.scale = zs.minScale, .rotation = z.rotation};
      else ZoomAround(z, zs.doubleClickScale, {in.pressPos.x - r.x, in.pressPos.y - r.y}, area, zs.minScale, zs.maxScale);
    }
    // A negative wheel sum zooms in: -48 gives exp(0.18), about 1.2.
    if (in.wheel != 0)  // 48 px per notch: a notch zooms by about 1.2
      ZoomAround(z, z.scale * std::exp(-in.wheel / 264.f), {in.wheelPos.x - r.x, in.wheelPos.y - r.y}, area,
                 zs.minScale, zs.maxScale);
    if ((in.drag.active || in.drag.ended) && z.scale > zs.minScale) {
      z.x += in.drag.dx;
      z.y += in.drag.dy;
    }
  }
  // Runs without input too, so a scale outside the limits is corrected before the pan is clamped
  // against it.
  z.scale = std::clamp(z.scale, zs.minScale, zs.maxScale);
  if (!r.Empty()) ClampPan(z, area);
  if (z.scale > zs.minScale) SetCursor(Cursor::Grab);

  content_ = OpenNode(f, Kind::Box, Dir::Stack, "zoomed");
  // Taken only after OpenNode, since adding a node can reallocate the vector.
  Node& c = st.nodes[content_];
  c.flags |= FAbsolute;
  c.absL = z.x;
  c.absT = z.y;
  c.wPct = 100 * z.scale;
  c.hPct = 100 * z.scale;
}

ZoomPan::~ZoomPan() {
  if (f_) CloseNode(*f_, content_);
}

}  // namespace vf::ui
