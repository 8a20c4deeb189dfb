#pragma once
// Painter over QPainter, and conversions of our drawing types to Qt's.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPainterPath>

#include <map>
#include <string>
#include <vector>

#include "internal/ui/painter.h"

class QPainter;

namespace vf::ui {

struct FrameState;

QColor ToQColor(Color c);
QPainterPath ToQPath(const Path& path);
QBrush ToQBrush(const Brush& b, const QRectF& bounds);
// Draws an SVG into dst, tinted: its coverage filled with the colour.
void DrawTintedSvg(QPainter& p, const Svg& svg, const QRectF& dst, Color tint);

class QtPainter : public Painter {
 public:
  // st may be null (no frame: repaint requests are dropped, time is 0).
  QtPainter(QPainter& p, FrameState* st);
  ~QtPainter() override;
  QtPainter(QtPainter&&) = default;
  // Draws the discs FillCircle has gathered; any other call does it first.
  void Flush();
  void Fill(const Path& p, const Brush& b) override;
  void StrokePath(const Path& p, const Stroke& s, const Brush& b) override;
  void FillRect(const Rect& r, Color c) override;
  void FillCircle(float cx, float cy, float r, Color c) override;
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
  double FrameTime() const override;

 private:
  const QFont& font(const PaintText& t);
  void fillCirclePolygon(float cx, float cy, float r, Color c);
  // Discs in device pixels, gathered into one layer: painting many small
  // discs one by one costs far more in the rasteriser than the discs do.
  struct pendingDisc {
    float x, y, r;
    Color c;
  };
  std::vector<pendingDisc> discs_;
  QPainter& p_;
  FrameState* st_;
  std::string defaultFamily_;
  std::map<std::string, QFont> fonts_;
};

}  // namespace vf::ui
