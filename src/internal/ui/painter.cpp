// Paths in our own terms, and the recording painter for tests.
#include "internal/ui/painter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "internal/ui/image.h"

namespace vf::ui {

namespace {

constexpr float Pi = 3.14159265358979f;

// Screen angle (radians, 0 = 3 o'clock, clockwise with y down) of an angle
// given clockwise from 12 o'clock in degrees.
float screenRad(float degFromTop) { return (degFromTop - 90.f) * Pi / 180.f; }

// With y down, a growing angle runs clockwise on screen: screenRad(0) is -90 degrees, which gives
// (cx, cy - r), the top of the circle.
Point onCircle(float cx, float cy, float r, float rad) {
  return {cx + r * std::cos(rad), cy + r * std::sin(rad)};
}

// A cubic Bezier by its Bernstein weights; t = 0 gives a and t = 1 gives d, so neighbouring curves
// meet exactly.
Point cubicAt(Point a, Point b, Point c, Point d, float t) {
  float u = 1 - t;
  float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
  return {a.x * w0 + b.x * w1 + c.x * w2 + d.x * w3, a.y * w0 + b.y * w1 + c.y * w2 + d.y * w3};
}

// The path as polylines, one per subpath.
std::vector<std::vector<Point>> flatten(const std::vector<Path::Elem>& elems) {
  std::vector<std::vector<Point>> out;
  Point cur{};
  for (const auto& e : elems) {
    switch (e.op) {
      case Path::Op::Move:
        out.push_back({e.p[0]});
        cur = e.p[0];
        break;
      case Path::Op::Line:
        // Path's own methods put a Move before the first segment; without one, a subpath would
        // start at the origin.
        if (out.empty()) out.push_back({cur});
        out.back().push_back(e.p[0]);
        cur = e.p[0];
        break;
      case Path::Op::Cubic: {
        if (out.empty()) out.push_back({cur});
        // The start point is already in the polyline, so k begins at 1. The 16 chords cut inside a
        // bend, which makes measured lengths slightly shorter than the true curve.
        for (int k = 1; k <= 16; k++) out.back().push_back(cubicAt(cur, e.p[0], e.p[1], e.p[2], float(k) / 16));
        cur = e.p[2];
        break;
      }
      case Path::Op::Close:
        if (!out.empty() && !out.back().empty()) {
          // Repeating the first point makes the closing edge count in Length and Trimmed.
          out.back().push_back(out.back().front());
          cur = out.back().front();
        }
        break;
    }
  }
  return out;
}

float dist(Point a, Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

}  // namespace

Path& Path::MoveTo(float x, float y) {
  elems_.push_back({Op::Move, {{x, y}}});
  cur_ = start_ = {x, y};
  open_ = true;
  return *this;
}

Path& Path::LineTo(float x, float y) {
  // With no open subpath, also right after Close, this only sets a start point and draws no
  // segment.
  if (!open_) return MoveTo(x, y);
  elems_.push_back({Op::Line, {{x, y}}});
  cur_ = {x, y};
  return *this;
}

Path& Path::QuadTo(float cx, float cy, float x, float y) {
  // A quadratic raised to a cubic: each control point lies two thirds of the way from its end to
  // (cx, cy). From (0,0) by (30,0) to (30,30) they are (20,0) and (30,10).
  Point c1{cur_.x + 2.f / 3.f * (cx - cur_.x), cur_.y + 2.f / 3.f * (cy - cur_.y)};
  Point c2{x + 2.f / 3.f * (cx - x), y + 2.f / 3.f * (cy - y)};
  return CubicTo(c1.x, c1.y, c2.x, c2.y, x, y);
}

Path& Path::CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  // Unlike LineTo, a curve needs a start: the current point, which after Close is the start of the
  // closed subpath and on a new path the origin.
  if (!open_) MoveTo(cur_.x, cur_.y);
  elems_.push_back({Op::Cubic, {{c1x, c1y}, {c2x, c2y}, {x, y}}});
  cur_ = {x, y};
  return *this;
}

Path& Path::ArcTo(float cx, float cy, float r, float startDeg, float sweepDeg) {
  float a0 = screenRad(startDeg);
  Point p0 = onCircle(cx, cy, r, a0);
  if (!open_) MoveTo(p0.x, p0.y);
  else LineTo(p0.x, p0.y);
  // The start point is added before this test, so an arc without radius or sweep still moves or
  // draws a line there.
  if (r <= 0 || sweepDeg == 0) return *this;
  const float total = sweepDeg * Pi / 180.f;
  // One cubic covers at most a quarter turn: 100 degrees gives two of 50. The small subtraction
  // keeps rounding from adding a fifth to a full circle.
  const int segs = std::max(1, int(std::ceil(std::fabs(total) / (Pi / 2) - 1e-4f)));
  const float step = total / float(segs);
  // Handle length for one segment, about 0.552 r at a quarter turn. A negative sweep makes step
  // and k negative, which turns the handles round with the direction.
  const float k = 4.f / 3.f * std::tan(step / 4.f) * r;
  for (int s = 0; s < segs; s++) {
    float b0 = a0 + step * float(s), b1 = b0 + step;
    Point q0 = onCircle(cx, cy, r, b0), q3 = onCircle(cx, cy, r, b1);
    // (-sin, cos) is the tangent towards growing angles: the first handle goes forward from q0,
    // the second backward from q3.
    CubicTo(q0.x - k * std::sin(b0), q0.y + k * std::cos(b0), q3.x + k * std::sin(b1), q3.y - k * std::cos(b1),
            q3.x, q3.y);
  }
  return *this;
}

Path& Path::Close() {
  // Closing an empty or already closed path adds nothing.
  if (open_) {
    elems_.push_back({Op::Close, {}});
    cur_ = start_;
    open_ = false;
  }
  return *this;
}

Path& Path::AddRect(const Rect& r) {
  MoveTo(r.x, r.y).LineTo(r.Right(), r.y).LineTo(r.Right(), r.Bottom()).LineTo(r.x, r.Bottom());
  return Close();
}

Path& Path::AddRoundedRect(const Rect& r, Corners c) {
  if (r.w <= 0 || r.h <= 0) return *this;
  // In a 100 by 40 rectangle the cap is 20, so two corners on one side can meet but not overlap.
  // Negative radii become 0; the size check above keeps cap positive, as clamp needs.
  const float cap = std::min(r.w, r.h) / 2;
  float tl = std::clamp(c.tl, 0.f, cap), tr = std::clamp(c.tr, 0.f, cap);
  float br = std::clamp(c.br, 0.f, cap), bl = std::clamp(c.bl, 0.f, cap);
  if (tl == 0 && tr == 0 && br == 0 && bl == 0) return AddRect(r);
  MoveTo(r.x + tl, r.y);
  // ArcTo starts with a line of its own to the point just reached, so a rectangle with four
  // rounded corners has 14 elements: a move, four edges, four such lines, four curves and a close.
  LineTo(r.Right() - tr, r.y);
  if (tr > 0) ArcTo(r.Right() - tr, r.y + tr, tr, 0, 90);
  LineTo(r.Right(), r.Bottom() - br);
  if (br > 0) ArcTo(r.Right() - br, r.Bottom() - br, br, 90, 90);
  LineTo(r.x + bl, r.Bottom());
  if (bl > 0) ArcTo(r.x + bl, r.Bottom() - bl, bl, 180, 90);
  LineTo(r.x, r.y + tl);
  if (tl > 0) ArcTo(r.x + tl, r.y + tl, tl, 270, 90);
  return Close();
}

Path& Path::AddCircle(float cx, float cy, float r) {
  // Makes ArcTo begin with a move; otherwise a line would join the circle to a subpath still open.
  open_ = false;
  ArcTo(cx, cy, r, 0, 360);
  return Close();
}

Path& Path::AddEllipse(const Rect& r) {
  // a circle scaled into the rectangle
  Path c;
  c.AddCircle(0, 0, 1);
  const float sx = r.w / 2, sy = r.h / 2, cx = r.x + sx, cy = r.y + sy;
  for (Elem e : c.elems_) {
    // Unit circle points span -1 to 1, so half the size scales them: in a 40 by 20 rectangle at
    // the origin the top (0,-1) lands on (20,0). Unused points of an element are changed too, but
    // flatten doesn't read them.
    for (Point& p : e.p) p = {cx + p.x * sx, cy + p.y * sy};
    elems_.push_back(e);
  }
  open_ = false;
  return *this;
}

Path& Path::AddAnnularSector(float cx, float cy, float r0, float r1, float startDeg, float sweepDeg) {
  open_ = false;
  ArcTo(cx, cy, r1, startDeg, sweepDeg);
  // The inner arc runs backwards from the end angle. Its opening line is one straight side and
  // Close draws the other; with no inner radius both sides meet at the centre, as in a pie slice.
  if (r0 > 0) ArcTo(cx, cy, r0, startDeg + sweepDeg, -sweepDeg);
  else LineTo(cx, cy);
  return Close();
}

float Path::Length() const {
  float len = 0;
  // Each subpath is measured alone, so the gaps between them don't count.
  for (const auto& poly : flatten(elems_))
    for (size_t k = 1; k < poly.size(); k++) len += dist(poly[k - 1], poly[k]);
  return len;
}

Path Path::Trimmed(float from, float to) const {
  Path out;
  from = std::clamp(from, 0.f, 1.f);
  to = std::clamp(to, 0.f, 1.f);
  if (to <= from) return out;
  const auto polys = flatten(elems_);
  float total = 0;
  for (const auto& poly : polys)
    for (size_t k = 1; k < poly.size(); k++) total += dist(poly[k - 1], poly[k]);
  // The fractions cover all subpaths together: with lengths 30 and 10, trimming 0.5 to 1 keeps 20
  // to 40, the last third of the first and all of the second.
  const float a = from * total, b = to * total;
  float pos = 0;
  for (const auto& poly : polys) {
    // Reset for each subpath, so its kept part starts with a move and no line bridges the gap.
    bool drawing = false;
    for (size_t k = 1; k < poly.size(); k++) {
      const float d = dist(poly[k - 1], poly[k]);
      const float s = pos, e = pos + d;
      pos = e;
      // Skipping segments without length also keeps the division by d below from dividing by zero.
      if (e < a || s > b || d <= 0) continue;
      auto at = [&](float l) {
        float t = std::clamp((l - s) / d, 0.f, 1.f);
        return Point{poly[k - 1].x + (poly[k].x - poly[k - 1].x) * t, poly[k - 1].y + (poly[k].y - poly[k - 1].y) * t};
      };
      Point p0 = at(std::max(a, s)), p1 = at(std::min(b, e));
      if (!drawing) {
        out.MoveTo(p0.x, p0.y);
        drawing = true;
      }
      out.LineTo(p1.x, p1.y);
    }
  }
  return out;
}

// ---- RecordingPainter ----

namespace {
std::string hex(Color c) {
  char buf[16];
  // Alpha comes last: r 255, g 0, b 0, a 255 reads #FF0000FF.
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", c.r, c.g, c.b, c.a);
  return buf;
}
std::string brushText(const Brush& b) {
  switch (b.kind) {
    case Brush::Kind::Solid: return hex(b.color);
    case Brush::Kind::Linear: {
      std::string s = "linear";
      // Only the stops' colours are written, so gradients that differ in angle or stop positions
      // record the same line.
      for (const auto& st : b.stops) s += " " + hex(st.color);
      return s;
    }
    case Brush::Kind::Sweep: {
      std::string s = "sweep";
      for (const auto& st : b.stops) s += " " + hex(st.color);
      return s;
    }
  }
  return "";
}
std::string num(float v) {
  char buf[32];
  // %g drops trailing zeros and keeps six significant digits, so 12 stays "12" and the float 0.1
  // reads "0.1".
  std::snprintf(buf, sizeof buf, "%g", double(v));
  return buf;
}
std::string rect(const Rect& r) { return num(r.x) + "," + num(r.y) + " " + num(r.w) + "x" + num(r.h); }
}  // namespace

void Painter::FillCircle(float cx, float cy, float r, Color c) {
  Path path;
  path.AddCircle(cx, cy, r);
  // Fill is virtual, so a recording shows a disc with a positive radius as "fill path 6": a move,
  // four curves and a close.
  Fill(path, Brush::Solid(c));
}

void RecordingPainter::Fill(const Path& p, const Brush& b) {
  // The element count stands for the shape; coordinates aren't recorded.
  calls.push_back("fill path " + std::to_string(p.Elems().size()) + " " + brushText(b));
}
void RecordingPainter::StrokePath(const Path& p, const Stroke& s, const Brush& b) {
  std::string trim;
  // Written only when the trim differs from the whole path, so plain strokes keep a short line.
  if (s.trimFrom != 0 || s.trimTo != 1) trim = " trim " + num(s.trimFrom) + "-" + num(s.trimTo);
  calls.push_back("stroke path " + std::to_string(p.Elems().size()) + " w" + num(s.width) + trim + " " + brushText(b));
}
void RecordingPainter::FillRect(const Rect& r, Color c) { calls.push_back("rect " + rect(r) + " " + hex(c)); }
void RecordingPainter::DrawText(std::string_view text, Point at, const PaintText& t) {
  calls.push_back("text " + std::string(text) + " at " + num(at.x) + "," + num(at.y) + " " + hex(t.color));
}
float RecordingPainter::MeasureText(std::string_view text, const PaintText& t) {
  // A fixed 0.6 of the size per byte, so results don't depend on installed fonts: "abc" at size 10
  // is 18 wide. A UTF-8 character of several bytes counts once for each.
  return float(text.size()) * t.size * 0.6f;
}
void RecordingPainter::DrawImage(const Image& img, const Rect& dst) {
  calls.push_back("image " + std::to_string(img.Width()) + "x" + std::to_string(img.Height()) + " " + rect(dst));
}
void RecordingPainter::DrawSvg(const Svg&, const Rect& dst, Color tint) {
  calls.push_back("svg " + rect(dst) + " " + hex(tint));
}
// State calls are only logged: later coordinates are recorded as passed, without any translation
// or scale applied.
void RecordingPainter::Save() { calls.push_back("save"); }
void RecordingPainter::Restore() { calls.push_back("restore"); }
void RecordingPainter::ClipRect(const Rect& r) { calls.push_back("clip " + rect(r)); }
void RecordingPainter::ClipPath(const Path&) { calls.push_back("clip path"); }
void RecordingPainter::Translate(float dx, float dy) { calls.push_back("translate " + num(dx) + "," + num(dy)); }
void RecordingPainter::Rotate(float deg) { calls.push_back("rotate " + num(deg)); }
void RecordingPainter::Scale(float sx, float sy) { calls.push_back("scale " + num(sx) + "," + num(sy)); }
void RecordingPainter::SetOpacity(float o) { calls.push_back("opacity " + num(o)); }
void RecordingPainter::RequestFrames(float fps) {
  // Keeps the highest rate asked for and adds no line to calls.
  if (fps > requestedFps) requestedFps = fps;
}

}  // namespace vf::ui
