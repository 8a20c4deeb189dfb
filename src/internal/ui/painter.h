#pragma once
// The drawing surface of canvas elements. Renderers paint through Painter so
// that tests can record calls (RecordingPainter) where pixels would be brittle.
// All coordinates are device-independent pixels in window space.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/types.h"

namespace vf::ui {

class Svg;
class Image;

// A vector path in our own terms; the Qt painter converts it when drawn.
class Path {
 public:
  enum class Op : uint8_t { Move, Line, Cubic, Close };
  struct Elem {
    Op op;
    Point p[3];
  };

  Path& MoveTo(float x, float y);
  Path& LineTo(float x, float y);
  Path& QuadTo(float cx, float cy, float x, float y);
  Path& CubicTo(float c1x, float c1y, float c2x, float c2y, float x, float y);
  // An arc of the circle (cx, cy, r) from startDeg sweeping sweepDeg. Angles
  // are clockwise from 12 o'clock. Starts with a line from the current point
  // (or a move when the path is empty or closed).
  Path& ArcTo(float cx, float cy, float r, float startDeg, float sweepDeg);
  Path& Close();

  Path& AddRect(const Rect& r);
  // A rectangle with per-corner radii, each capped at half the shorter side.
  Path& AddRoundedRect(const Rect& r, Corners radii);
  Path& AddCircle(float cx, float cy, float r);
  Path& AddEllipse(const Rect& r);
  // The ring sector between radii r0 < r1 from startDeg sweeping sweepDeg
  // (clockwise from 12 o'clock), closed.
  Path& AddAnnularSector(float cx, float cy, float r0, float r1, float startDeg, float sweepDeg);

  bool Empty() const { return elems_.empty(); }
  const std::vector<Elem>& Elems() const { return elems_; }
  // Total length of the flattened path.
  float Length() const;
  // The part of the path between fractions [from, to] of its length, as open
  // polylines (for strokes drawn to a fraction).
  Path Trimmed(float from, float to) const;

 private:
  std::vector<Elem> elems_;
  Point cur_{}, start_{};
  bool open_ = false;
};

struct GradientStop {
  float at = 0;  // 0..1
  Color color;
};

// How a shape is filled: a solid colour, a linear gradient or a sweep.
struct Brush {
  enum class Kind : uint8_t { Solid, Linear, Sweep };
  Kind kind = Kind::Solid;
  Color color;                     // Solid
  std::vector<GradientStop> stops; // Linear, Sweep
  // Linear: from start to end point; when both are equal the gradient runs
  // at angleDeg across the shape's bounds (CSS convention: 90 = left to right,
  // 180 = top to bottom).
  Point start, end;
  float angleDeg = 180;
  bool oklab = false;  // interpolate in the OKLab colour space
  // Sweep: centre and start angle (clockwise from 12 o'clock); stops run clockwise.
  Point center;
  float startDeg = 0;

  static Brush Solid(Color c) { return Brush{.color = c}; }
  static Brush Linear(float angleDeg, std::vector<GradientStop> stops, bool oklab = false) {
    return Brush{.kind = Kind::Linear, .stops = std::move(stops), .angleDeg = angleDeg, .oklab = oklab};
  }
  static Brush LinearPoints(Point a, Point b, std::vector<GradientStop> stops) {
    return Brush{.kind = Kind::Linear, .stops = std::move(stops), .start = a, .end = b};
  }
  static Brush Sweep(Point c, float startDeg, std::vector<GradientStop> stops) {
    return Brush{.kind = Kind::Sweep, .stops = std::move(stops), .center = c, .startDeg = startDeg};
  }
};

enum class Cap : uint8_t { Butt, Round, Square };
enum class Join : uint8_t { Miter, Round, Bevel };

struct Stroke {
  float width = 1;
  Cap cap = Cap::Butt;
  Join join = Join::Miter;
  std::vector<float> dashes;  // on, off, ... in pixels; empty = solid
  float dashOffset = 0;
  // Draw only this fraction of the path's length.
  float trimFrom = 0, trimTo = 1;
};

// Text drawn by a painter at a point (the top-left of its line box).
struct PaintText {
  float size = 13;
  int weight = 400;
  Color color;
  std::string_view family;  // empty: the toolkit's default
  bool tabular = false;
  float letterSpacing = 0;
  TextAlign align = TextAlign::Start;  // relative to the given x
};

class Painter {
 public:
  virtual ~Painter() = default;
  virtual void Fill(const Path& p, const Brush& b) = 0;
  virtual void StrokePath(const Path& p, const Stroke& s, const Brush& b) = 0;
  virtual void FillRect(const Rect& r, Color c) = 0;
  // A solid disc. By default the circle path filled, which is also what a
  // recording shows; painters with a cheaper primitive override it.
  virtual void FillCircle(float cx, float cy, float r, Color c);
  virtual void DrawText(std::string_view text, Point at, const PaintText& t) = 0;
  // Width of text in the given style.
  virtual float MeasureText(std::string_view text, const PaintText& t) = 0;
  virtual void DrawImage(const Image& img, const Rect& dst) = 0;
  virtual void DrawSvg(const Svg& svg, const Rect& dst, Color tint) = 0;
  virtual void Save() = 0;
  virtual void Restore() = 0;
  virtual void ClipRect(const Rect& r) = 0;
  virtual void ClipPath(const Path& p) = 0;
  virtual void Translate(float dx, float dy) = 0;
  virtual void Rotate(float deg) = 0;  // clockwise
  virtual void Scale(float sx, float sy) = 0;
  virtual void SetOpacity(float o) = 0;  // multiplies the current opacity
  // Keep repainting at least fps frames a second while this is painted.
  virtual void RequestFrames(float fps) = 0;
  // Wall time of the frame being painted, in seconds since the Unix epoch.
  virtual double FrameTime() const = 0;
};

// Records calls as lines of text, for tests of painter code.
class RecordingPainter : public Painter {
 public:
  explicit RecordingPainter(double frameTime = 0) : time_(frameTime) {}
  void Fill(const Path& p, const Brush& b) override;
  void StrokePath(const Path& p, const Stroke& s, const Brush& b) override;
  void FillRect(const Rect& r, Color c) override;
  void DrawText(std::string_view text, Point at, const PaintText& t) override;
  float MeasureText(std::string_view text, const PaintText& t) override;
  void DrawImage(const Image& img, const Rect& dst) override;
  void DrawSvg(const Svg& svg, const Rect& dst, Color tint) override;
  void Save() override;
  void Restore() override;
  void ClipRect(const Rect& r) override;
  void ClipPath(const Path& p) override;
  void Translate(float dx, float dy) override;
  void Rotate(float deg) override;
  void Scale(float sx, float sy) override;
  void SetOpacity(float o) override;
  void RequestFrames(float fps) override;
  double FrameTime() const override { return time_; }

  std::vector<std::string> calls;
  float requestedFps = 0;

 private:
  double time_;
};

}  // namespace vf::ui
