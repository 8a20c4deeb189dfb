/*
 * Turns a list of points into a drawable path, either straight segments or a cubic curve whose
 * tangents are computed for all points first and then converted to Bezier control points.
 */
#include "internal/ui/curves.h"

#include <algorithm>
#include <cmath>

namespace vf::ui {

namespace {

double slopeOf(Point a, Point b) {
  const double h = b.x - a.x;
  // Equal x gives slope 0 instead of a division by zero.
  return h == 0 ? 0 : (b.y - a.y) / h;
}

}  // namespace

Path PolylinePath(const std::vector<Point>& pts) {
  Path path;
  if (pts.empty()) return path;
  path.MoveTo(pts[0].x, pts[0].y);
  for (size_t i = 1; i < pts.size(); i++) path.LineTo(pts[i].x, pts[i].y);
  return path;
}

Path MonotonePath(const std::vector<Point>& pts) {
  const size_t n = pts.size();
  if (n <= 2) return PolylinePath(pts);
  Path path;
  path.MoveTo(pts[0].x, pts[0].y);
  // Tangents that never overshoot between two points.
  std::vector<double> t(n);
  for (size_t i = 1; i + 1 < n; i++) {
    const double h0 = pts[i].x - pts[i - 1].x, h1 = pts[i + 1].x - pts[i].x;
    const double s0 = slopeOf(pts[i - 1], pts[i]), s1 = slopeOf(pts[i], pts[i + 1]);
    // A flat side or a change of direction gets a level tangent, so peaks stay on their points.
    if (s0 == 0 || s1 == 0 || (s0 < 0) != (s1 < 0) || h0 + h1 == 0) {
      t[i] = 0;
      continue;
    }
    const double pm = std::fabs((s0 * h1 + s1 * h0) / (h0 + h1));
    // Points (0,0), (1,1), (2,4) give slopes 1 and 3, pm 2 and a middle tangent of 2.
    t[i] = (s0 < 0 ? -1 : 1) * 2 * std::min({std::fabs(s0), std::fabs(s1), 0.5 * pm});
  }
  t[0] = (3 * slopeOf(pts[0], pts[1]) - t[1]) / 2;
  t[n - 1] = (3 * slopeOf(pts[n - 2], pts[n - 1]) - t[n - 2]) / 2;
  for (size_t i = 0; i + 1 < n; i++) {
    const Point a = pts[i], b = pts[i + 1];
    const double dx = (b.x - a.x) / 3.0;
    path.CubicTo(float(a.x + dx), float(a.y + dx * t[i]), float(b.x - dx), float(b.y - dx * t[i + 1]), b.x, b.y);
  }
  return path;
}

}  // namespace vf::ui
