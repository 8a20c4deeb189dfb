// Painting the laid-out tree with QPainter, and the Painter interface over
// QPainter that canvas elements draw with.
#include <QConicalGradient>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QTransform>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <cmath>
#include <list>
#include <mutex>
#include <numbers>
#include <unordered_map>

#include "internal/ui/image_internal.h"
#include "internal/ui/qt_painter.h"
#include "internal/ui/ui_internal.h"

namespace vf::ui {

QColor ToQColor(Color c) { return QColor(c.r, c.g, c.b, c.a); }

QPainterPath ToQPath(const Path& path) {
  QPainterPath q;
  for (const auto& e : path.Elems()) {
    switch (e.op) {
      case Path::Op::Move: q.moveTo(e.p[0].x, e.p[0].y); break;
      case Path::Op::Line: q.lineTo(e.p[0].x, e.p[0].y); break;
      case Path::Op::Cubic: q.cubicTo(e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y); break;
      case Path::Op::Close: q.closeSubpath(); break;
    }
  }
  return q;
}

namespace {

// OKLab conversions for gradients interpolated in that space.
struct Lab {
  float L, a, b, alpha;
};
float toLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float toSrgb(float c) { return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1 / 2.4f) - 0.055f; }
Lab toLab(Color c) {
  float r = toLinear(c.r / 255.f), g = toLinear(c.g / 255.f), b = toLinear(c.b / 255.f);
  float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s, float(c.a)};
}
Color fromLab(Lab x) {
  float l = x.L + 0.3963377774f * x.a + 0.2158037573f * x.b;
  float m = x.L - 0.1055613458f * x.a - 0.0638541728f * x.b;
  float s = x.L - 0.0894841775f * x.a - 1.2914855480f * x.b;
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  auto ch = [](float v) { return uint8_t(std::clamp(int(toSrgb(v) * 255.f + 0.5f), 0, 255)); };
  return {ch(4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s),
          ch(-1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s),
          ch(-0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s),
          uint8_t(std::clamp(int(x.alpha + 0.5f), 0, 255))};
}

QGradientStops gradientStops(const Brush& b, bool reverse) {
  std::vector<GradientStop> stops = b.stops;
  if (b.oklab && stops.size() >= 2) {
    std::vector<GradientStop> dense;
    for (size_t k = 0; k + 1 < stops.size(); k++) {
      Lab a = toLab(stops[k].color), c = toLab(stops[k + 1].color);
      for (int s = 0; s < 8; s++) {
        float t = float(s) / 8;
        Lab m{a.L + (c.L - a.L) * t, a.a + (c.a - a.a) * t, a.b + (c.b - a.b) * t, a.alpha + (c.alpha - a.alpha) * t};
        dense.push_back({stops[k].at + (stops[k + 1].at - stops[k].at) * t, fromLab(m)});
      }
    }
    dense.push_back(stops.back());
    stops = std::move(dense);
  }
  QGradientStops out;
  for (const auto& s : stops) {
    double at = std::clamp(double(s.at), 0.0, 1.0);
    out.push_back({reverse ? 1.0 - at : at, ToQColor(s.color)});
  }
  std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  return out;
}

}  // namespace

QBrush ToQBrush(const Brush& b, const QRectF& bounds) {
  switch (b.kind) {
    case Brush::Kind::Solid: return QBrush(ToQColor(b.color));
    case Brush::Kind::Linear: {
      QPointF s(b.start.x, b.start.y), e(b.end.x, b.end.y);
      if (s == e) {
        // CSS angles: 0 points up, 90 right; the line spans the box's corners
        const double rad = b.angleDeg * M_PI / 180.0;
        const double dx = std::sin(rad), dy = -std::cos(rad);
        const double half = (std::fabs(bounds.width() * dx) + std::fabs(bounds.height() * dy)) / 2;
        QPointF c = bounds.center();
        s = c - QPointF(dx * half, dy * half);
        e = c + QPointF(dx * half, dy * half);
      }
      QLinearGradient g(s, e);
      g.setStops(gradientStops(b, false));
      return QBrush(g);
    }
    case Brush::Kind::Sweep: {
      // Qt sweeps counter-clockwise from 3 o'clock; ours clockwise from 12.
      QConicalGradient g(QPointF(b.center.x, b.center.y), 90.0 - b.startDeg);
      g.setStops(gradientStops(b, true));
      return QBrush(g);
    }
  }
  return {};
}

namespace {

// Qt's raster engine cuts a rectangle within a rectangle clip on whole
// device pixels, but within a path clip at its exact, antialiased edge. A
// rectangle snapped to pixels first cuts the same under either, so a rounded
// box may clip with its plain rectangle when nothing reaches its corners.
void clipToRect(QPainter& p, const QRectF& r) {
  const QTransform t = p.deviceTransform();
  if (t.type() > QTransform::TxScale) {
    p.setClipRect(r, Qt::IntersectClip);
    return;
  }
  const QRectF d = t.mapRect(r);
  const QRectF px(QPointF(qRound(d.left()), qRound(d.top())), QPointF(qRound(d.right()), qRound(d.bottom())));
  p.setClipRect(t.inverted().mapRect(px), Qt::IntersectClip);
}

}  // namespace

// ---- tinted SVG cache ----

namespace {

struct TintKey {
  uint64_t serial;
  int w, h;
  uint32_t rgba;
  bool operator==(const TintKey&) const = default;
};
struct TintHash {
  size_t operator()(const TintKey& k) const {
    return size_t(HashMix(HashMix(k.serial, uint64_t(k.w) << 32 | uint32_t(k.h)), k.rgba));
  }
};

std::mutex tintMu;  // guards tintCache
std::unordered_map<TintKey, QImage, TintHash> tintCache;

QImage tinted(const Svg::Impl& svg, int w, int h, Color c) {
  TintKey key{svg.serial, w, h, uint32_t(c.r) << 24 | uint32_t(c.g) << 16 | uint32_t(c.b) << 8 | c.a};
  {
    std::lock_guard lock(tintMu);
    auto it = tintCache.find(key);
    if (it != tintCache.end()) return it->second;
  }
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    std::lock_guard lock(svg.mu);
    svg.renderer->render(&p, QRectF(0, 0, w, h));
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(0, 0, w, h), ToQColor(c));
  }
  std::lock_guard lock(tintMu);
  if (tintCache.size() > 2048) tintCache.clear();
  tintCache.emplace(key, img);
  return img;
}

}  // namespace

void DrawTintedSvg(QPainter& p, const Svg& svg, const QRectF& dst, Color tint) {
  if (svg.Empty() || dst.width() <= 0 || dst.height() <= 0) return;
  const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
  const QTransform& t = p.worldTransform();
  const qreal scale = std::sqrt(std::fabs(t.determinant())) * dpr;
  int w = std::max(1, int(std::lround(dst.width() * scale)));
  int h = std::max(1, int(std::lround(dst.height() * scale)));
  QImage img = tinted(*svg.impl(), w, h, tint);
  p.drawImage(dst, img);
}

// ---- QtPainter ----

QtPainter::QtPainter(QPainter& p, FrameState* st) : p_(p), st_(st) {}
QtPainter::~QtPainter() { Flush(); }

void QtPainter::Fill(const Path& path, const Brush& b) {
  Flush();
  QPainterPath q = ToQPath(path);
  p_.fillPath(q, ToQBrush(b, q.boundingRect()));
}

void QtPainter::StrokePath(const Path& path, const Stroke& s, const Brush& b) {
  Flush();
  const Path& src = path;
  Path trimmed;
  const bool trim = s.trimFrom > 0 || s.trimTo < 1;
  if (trim) trimmed = path.Trimmed(s.trimFrom, s.trimTo);
  QPainterPath q = ToQPath(trim ? trimmed : src);
  if (q.isEmpty()) return;
  QPen pen(ToQBrush(b, q.boundingRect()), s.width);
  pen.setCapStyle(s.cap == Cap::Round ? Qt::RoundCap : s.cap == Cap::Square ? Qt::SquareCap : Qt::FlatCap);
  pen.setJoinStyle(s.join == Join::Round ? Qt::RoundJoin : s.join == Join::Bevel ? Qt::BevelJoin : Qt::MiterJoin);
  if (!s.dashes.empty() && s.width > 0) {
    QList<qreal> d;
    for (float v : s.dashes) d << std::max(0.01, double(v) / s.width);
    if (d.size() % 2) d << d.back();
    pen.setDashPattern(d);
    pen.setDashOffset(s.dashOffset / s.width);
  }
  p_.strokePath(q, pen);
}

void QtPainter::FillCircle(float cx, float cy, float r, Color c) {
  if (!(r > 0) || c.a == 0) return;
  const QTransform& t = p_.worldTransform();
  const double dpr = p_.device() ? p_.device()->devicePixelRatioF() : 1.0;
  // only translation and one uniform scale keep a disc a disc
  if (t.type() > QTransform::TxScale || std::abs(t.m11() - t.m22()) > 1e-6 || t.m11() <= 0) {
    Flush();
    return fillCirclePolygon(cx, cy, r, c);
  }
  const QPointF d = t.map(QPointF(cx, cy)) * dpr;
  discs_.push_back({float(d.x()), float(d.y()), float(r * t.m11() * dpr), c});
}

void QtPainter::Flush() {
  if (discs_.empty()) return;
  const double dpr = p_.device() ? p_.device()->devicePixelRatioF() : 1.0;
  const int devW = p_.device() ? int(std::ceil(p_.device()->width() * dpr)) : 0;
  const int devH = p_.device() ? int(std::ceil(p_.device()->height() * dpr)) : 0;
  int x0 = devW, y0 = devH, x1 = 0, y1 = 0;
  for (const pendingDisc& k : discs_) {
    x0 = std::min(x0, int(std::floor(k.x - k.r - 1))), y0 = std::min(y0, int(std::floor(k.y - k.r - 1)));
    x1 = std::max(x1, int(std::ceil(k.x + k.r + 1))), y1 = std::max(y1, int(std::ceil(k.y + k.r + 1)));
  }
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, devW), y1 = std::min(y1, devH);
  if (x1 <= x0 || y1 <= y0) return discs_.clear();
  QImage layer(x1 - x0, y1 - y0, QImage::Format_ARGB32_Premultiplied);
  layer.fill(Qt::transparent);
  // x * a / 255 on the four bytes of a premultiplied pixel at once
  const auto byteMul = [](uint32_t x, uint32_t a) {
    uint32_t t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
  };
  const auto over = [&](uint32_t& px, uint32_t src) { px = src + byteMul(px, 255 - (src >> 24)); };
  for (const pendingDisc& k : discs_) {
    const uint32_t full = byteMul(0xFF000000u | uint32_t(k.c.r) << 16 | uint32_t(k.c.g) << 8 | k.c.b, k.c.a);
    // A pixel is covered by how far its centre lies inside the edge, up to
    // one. That rule adds about pi/12 px of area, which shows on tiny discs:
    // the radius is reduced to keep the area.
    const float r = std::sqrt(std::max(k.r * k.r - 1.f / 12, 0.f));
    const float outer = r + 0.5f, inner = r - 0.5f;
    const int ya = std::max(y0, int(std::floor(k.y - outer))), yb = std::min(y1 - 1, int(std::floor(k.y + outer)));
    for (int y = ya; y <= yb; y++) {
      const float dy = float(y) + 0.5f - k.y, dy2 = dy * dy;
      if (dy2 >= outer * outer) continue;
      const float half = std::sqrt(outer * outer - dy2);
      const float solid = inner > 0 && dy2 < inner * inner ? std::sqrt(inner * inner - dy2) : -1;
      const int xa = std::max(x0, int(std::floor(k.x - half))), xb = std::min(x1 - 1, int(std::floor(k.x + half)));
      auto* row = reinterpret_cast<uint32_t*>(layer.scanLine(y - y0)) - x0;
      for (int x = xa; x <= xb; x++) {
        const float dx = float(x) + 0.5f - k.x;
        if (std::abs(dx) <= solid) {
          over(row[x], full);
          continue;
        }
        const float cover = outer - std::sqrt(dx * dx + dy2);
        if (cover <= 0) continue;
        over(row[x], byteMul(full, uint32_t(std::min(cover, 1.f) * 255 + 0.5f)));
      }
    }
  }
  discs_.clear();
  layer.setDevicePixelRatio(dpr);
  p_.save();
  p_.resetTransform();
  p_.drawImage(QPointF(x0 / dpr, y0 / dpr), layer);
  p_.restore();
}

void QtPainter::fillCirclePolygon(float cx, float cy, float r, Color c) {
  // A polygon within 0.05 px of the circle: with antialiasing it looks the
  // same, and skips the curve flattening that dominates many small discs.
  constexpr int MaxSides = 64;
  // the unit polygons, built on first use (painting is on one thread)
  static const auto unit = [] {
    std::vector<std::vector<QPointF>> u(MaxSides + 1);
    for (int n = 8; n <= MaxSides; n++)
      for (int i = 0; i < n; i++) {
        const double a = 2 * std::numbers::pi * i / n;
        u[size_t(n)].emplace_back(std::cos(a), std::sin(a));
      }
    return u;
  }();
  const double step = std::acos(std::max(-1.0, 1 - 0.1 / r));
  const int n = std::clamp(int(std::ceil(std::numbers::pi / step)), 8, MaxSides);
  // vertices just outside the circle and edge middles just inside: the error splits evenly
  const double R = r * (1 + (1 - std::cos(std::numbers::pi / n)) / 2);
  QPointF pts[MaxSides];
  const std::vector<QPointF>& u = unit[size_t(n)];
  for (int i = 0; i < n; i++) pts[i] = {cx + R * u[size_t(i)].x(), cy + R * u[size_t(i)].y()};
  // Leaves no pen and the disc's brush set: the other calls here pass their
  // own, and the tree restores the painter after each canvas.
  if (p_.pen().style() != Qt::NoPen) p_.setPen(Qt::NoPen);
  p_.setBrush(ToQColor(c));
  p_.drawPolygon(pts, n);
}

void QtPainter::FillRect(const Rect& r, Color c) {
  Flush();
  p_.fillRect(QRectF(r.x, r.y, r.w, r.h), ToQColor(c));
}

const QFont& QtPainter::font(const PaintText& t) {
  std::string key(t.family);
  key += "|" + std::to_string(t.size) + "|" + std::to_string(t.weight) + "|" + std::to_string(t.letterSpacing);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) {
    std::string_view fam = t.family.empty() ? defaultFamily_ : t.family;
    if (fam.empty()) fam = DefaultFamilies();
    it = fonts_.emplace(key, MakeFont(fam, t.size, t.weight, false, t.letterSpacing)).first;
  }
  return it->second;
}

void QtPainter::DrawText(std::string_view text, Point at, const PaintText& t) {
  Flush();
  const QFont& f = font(t);
  QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
  QFontMetricsF m(f);
  float w = float(m.horizontalAdvance(s));
  float x = at.x;
  if (t.align == TextAlign::Center) x -= w / 2;
  else if (t.align == TextAlign::End) x -= w;
  p_.setFont(f);
  p_.setPen(ToQColor(t.color));
  p_.drawText(QPointF(x, at.y + m.ascent()), s);
}

float QtPainter::MeasureText(std::string_view text, const PaintText& t) {
  QFontMetricsF m(font(t));
  return float(m.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size()))));
}

void QtPainter::DrawImage(const Image& img, const Rect& dst) {
  Flush();
  if (img.Empty()) return;
  p_.drawImage(QRectF(dst.x, dst.y, dst.w, dst.h), img.impl()->img);
}

void QtPainter::DrawSvg(const Svg& svg, const Rect& dst, Color tint) {
  Flush();
  DrawTintedSvg(p_, svg, QRectF(dst.x, dst.y, dst.w, dst.h), tint);
}

void QtPainter::Save() {
  Flush();
  p_.save();
}
void QtPainter::Restore() {
  Flush();
  p_.restore();
}
void QtPainter::ClipRect(const Rect& r) {
  Flush();
  clipToRect(p_, QRectF(r.x, r.y, r.w, r.h));
}
void QtPainter::ClipPath(const Path& path) {
  Flush();
  p_.setClipPath(ToQPath(path), Qt::IntersectClip);
}
void QtPainter::Translate(float dx, float dy) { p_.translate(dx, dy); }
void QtPainter::Rotate(float deg) { p_.rotate(deg); }
void QtPainter::Scale(float sx, float sy) { p_.scale(sx, sy); }
void QtPainter::SetOpacity(float o) {
  Flush();
  p_.setOpacity(p_.opacity() * o);
}
void QtPainter::RequestFrames(float fps) {
  if (!st_ || fps <= 0) return;
  if (fps > st_->fps) st_->fps = fps;
  st_->requestAt(st_->now + 1.0 / fps);
}
double QtPainter::FrameTime() const { return st_ ? st_->now : 0; }

Image RenderImage(int w, int h, float scale, const std::function<void(Painter&)>& paint) {
  QImage img(std::max(1, int(std::lround(w * scale))), std::max(1, int(std::lround(h * scale))),
             QImage::Format_ARGB32_Premultiplied);
  const int dpm = int(std::lround(LogicalDpi() / 0.0254));
  img.setDotsPerMeterX(dpm);
  img.setDotsPerMeterY(dpm);
  img.setDevicePixelRatio(scale);
  img.fill(Qt::transparent);
  {
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QtPainter qp(p, nullptr);
    paint(qp);
  }
  img.setDevicePixelRatio(1);
  return WrapQImage(std::move(img));
}

// ---- the element tree ----

namespace {

Rect deflate(const Rect& r, const Insets& i) {
  return {r.x + i.left, r.y + i.top, std::max(0.f, r.w - i.Horizontal()), std::max(0.f, r.h - i.Vertical())};
}

Corners innerRadii(const Corners& c, const Insets& b) {
  return {std::max(0.f, c.tl - std::max(b.top, b.left)), std::max(0.f, c.tr - std::max(b.top, b.right)),
          std::max(0.f, c.br - std::max(b.bottom, b.right)), std::max(0.f, c.bl - std::max(b.bottom, b.left))};
}

QPainterPath shape(const Rect& r, const Corners& c) {
  Path p;
  p.AddRoundedRect(r, c);
  return ToQPath(p);
}

QRectF qr(const Rect& r) { return QRectF(r.x, r.y, r.w, r.h); }

// Qt blends an image of more than about a hundred rows on its thread pool
// and waits for it; for a card's picture the hand-over costs more than the
// blend. Bands of whole rows blend on this thread, to the same pixels.
constexpr int band = 64;  // rows

// src: the part of img to draw (picture pixels), put where it lies in img
// drawn at `at`.
void drawInBands(QPainter& p, const QPointF& at, const QImage& img, const QRect& src) {
  const qreal dpr = img.devicePixelRatio();
  for (int y = src.top(); y <= src.bottom(); y += band) {
    const int h = std::min(band, src.bottom() + 1 - y);
    p.drawImage(QPointF(at.x() + src.x() / dpr, at.y() + y / dpr), img, QRectF(src.x(), y, src.width(), h));
  }
}

// The same for a tall fill, cut at whole device rows so that every row is
// covered by one band as it was by the whole.
void fillInBands(QPainter& p, const QRectF& r, const QColor& c) {
  const QTransform t = p.deviceTransform();
  const QRectF d = t.mapRect(r);
  if (t.type() > QTransform::TxScale || d.height() <= band) {
    p.fillRect(r, c);
    return;
  }
  const QTransform back = t.inverted();
  double top = d.top();
  while (top < d.bottom()) {
    const double next = std::min(d.bottom(), std::floor(top) + band);
    p.fillRect(back.mapRect(QRectF(d.left(), top, d.width(), next - top)), c);
    top = next;
  }
}

void paintOuterShadow(QPainter& p, const Node& n, const Shadow& s) {
  if (s.color.Transparent()) return;
  auto layer = [&](float grow, Color c) {
    Rect r{n.rect.x + s.x - grow, n.rect.y + s.y - grow, n.rect.w + 2 * grow, n.rect.h + 2 * grow};
    if (r.w <= 0 || r.h <= 0) return;
    Corners cr = n.radius;
    if (!cr.Zero()) cr = {std::max(0.f, cr.tl + grow), std::max(0.f, cr.tr + grow), std::max(0.f, cr.br + grow),
                          std::max(0.f, cr.bl + grow)};
    if (cr.Zero()) p.fillRect(qr(r), ToQColor(c));
    else p.fillPath(shape(r, cr), ToQColor(c));
  };
  if (s.blur <= 0) {
    layer(s.spread, s.color);
    return;
  }
  // a box blur of width `blur` across the edge, in layers
  const int steps = std::clamp(int(std::ceil(s.blur)), 2, 8);
  const float perAlpha = 1.f - std::pow(1.f - float(s.color.a) / 255.f, 1.f / float(steps));
  Color c = s.color;
  c.a = uint8_t(std::clamp(int(perAlpha * 255.f + 0.5f), 1, 255));
  for (int k = 0; k < steps; k++) {
    float grow = s.spread - s.blur / 2 + s.blur * (float(k) + 0.5f) / float(steps);
    layer(grow, c);
  }
}

void paintInsetShadow(QPainter& p, const Rect& box, const Corners& radii, const Shadow& s) {
  if (s.color.Transparent()) return;
  const QColor c = ToQColor(s.color);
  if (radii.Zero() && s.spread == 0) {
    // the visible strips of an offset rectangle inside a rectangle
    if (s.y > 0) p.fillRect(QRectF(box.x, box.y, box.w, std::min(s.y, box.h)), c);
    if (s.y < 0) p.fillRect(QRectF(box.x, box.Bottom() + s.y, box.w, std::min(-s.y, box.h)), c);
    const float top = box.y + std::max(0.f, s.y), bottom = box.Bottom() + std::min(0.f, s.y);
    if (s.x > 0) p.fillRect(QRectF(box.x, top, std::min(s.x, box.w), bottom - top), c);
    if (s.x < 0) p.fillRect(QRectF(box.Right() + s.x, top, std::min(-s.x, box.w), bottom - top), c);
    return;
  }
  QPainterPath outer = shape(box, radii);
  Rect moved{box.x + s.x + s.spread, box.y + s.y + s.spread, box.w - 2 * s.spread, box.h - 2 * s.spread};
  QPainterPath inner = shape(moved, radii);
  p.fillPath(outer.subtracted(inner), c);
}

void paintBorder(QPainter& p, const Node& n) {
  const Insets& b = n.borderW;
  if (b.Zero() || n.borderColor.Transparent()) return;
  const QColor c = ToQColor(n.borderColor);
  const Rect& r = n.rect;
  if (n.flags & FDashed) {
    const float w = std::max({b.top, b.right, b.bottom, b.left});
    Rect in{r.x + w / 2, r.y + w / 2, r.w - w, r.h - w};
    Corners cr = n.radius;
    if (!cr.Zero()) cr = {std::max(0.f, cr.tl - w / 2), std::max(0.f, cr.tr - w / 2), std::max(0.f, cr.br - w / 2),
                          std::max(0.f, cr.bl - w / 2)};
    QPen pen(c, w);
    pen.setDashPattern({4, 3});
    p.strokePath(shape(in, cr), pen);
    return;
  }
  if (n.radius.Zero()) {
    // a panel's side line is a translucent fill hundreds of rows tall
    if (b.top > 0) p.fillRect(QRectF(r.x, r.y, r.w, b.top), c);
    if (b.bottom > 0) p.fillRect(QRectF(r.x, r.Bottom() - b.bottom, r.w, b.bottom), c);
    if (b.left > 0) fillInBands(p, QRectF(r.x, r.y + b.top, b.left, r.h - b.Vertical()), c);
    if (b.right > 0) fillInBands(p, QRectF(r.Right() - b.right, r.y + b.top, b.right, r.h - b.Vertical()), c);
    return;
  }
  if (b.Uniform()) {
    const float w = b.top;
    Rect in{r.x + w / 2, r.y + w / 2, r.w - w, r.h - w};
    Corners cr{std::max(0.f, n.radius.tl - w / 2), std::max(0.f, n.radius.tr - w / 2),
               std::max(0.f, n.radius.br - w / 2), std::max(0.f, n.radius.bl - w / 2)};
    p.strokePath(shape(in, cr), QPen(c, w));
    return;
  }
  QPainterPath outer = shape(r, n.radius);
  QPainterPath inner = shape(deflate(r, b), innerRadii(n.radius, b));
  p.fillPath(outer.subtracted(inner), c);
}

void paintImage(QPainter& p, const Node& n, const Image& img) {
  if (img.Empty()) return;
  const QImage& q = img.impl()->img;
  Rect box = deflate(n.rect, n.padding + n.borderW);
  QRectF src(0, 0, q.width(), q.height());
  QRectF dst = qr(box);
  const double ia = double(q.width()) / std::max(1, q.height());
  const double ba = box.w / std::max(0.001f, box.h);
  if (n.fit == Fit::Contain) {
    if (ia > ba) dst.setHeight(box.w / ia), dst.moveTop(box.y + (box.h - dst.height()) / 2);
    else dst.setWidth(box.h * ia), dst.moveLeft(box.x + (box.w - dst.width()) / 2);
  } else if (n.fit == Fit::Cover) {
    if (ia > ba) {
      double w = q.height() * ba;
      src = QRectF((q.width() - w) / 2, 0, w, q.height());
    } else {
      double h = q.width() / ba;
      src = QRectF(0, (q.height() - h) / 2, q.width(), h);
    }
  }
  p.save();
  if (!n.radius.Zero()) p.setClipPath(shape(box, n.radius), Qt::IntersectClip);
  p.drawImage(dst, q, src);
  p.restore();
}

// Translucent and antialiased fills cost Qt's raster engine far more than
// drawing a picture, so the decoration of a box (outer shadows, background,
// inset shadows, border) is painted once per look and size, then drawn as
// an image. Pages repeat the same card many times.
struct Decoration {
  QImage img;
  float ext = 0;
  // Where the picture is the opaque background alone (picture pixels; empty
  // when it has no such middle): that part is filled, not blended.
  QRect middle;
};

std::unordered_map<uint64_t, Decoration> decorations;  // interface thread (painting)
size_t decorationBytes = 0;                              // their pixels
// A window being resized makes a new size of every panel each frame: the
// pictures are bounded by their bytes as well as their number.
constexpr size_t maxDecorationBytes = 24u << 20;
bool filledMiddles = true;  // SetFilledMiddles

// A plain rounded fill is cached too: Qt rasterizes its path on every paint
// and may blend the spans on its thread pool and wait for them, which cost a
// small translucent chip up to a tenth of a millisecond.
bool wantsDecorationCache(const Node& n) {
  if (n.brush >= 0 || n.rect.w <= 0 || n.rect.h <= 0 || n.rect.w > 1600 || n.rect.h > 1600) return false;
  return n.shadowCount > 0 || (!n.radius.Zero() && (!n.borderW.Zero() || !n.bg.Transparent()));
}

void paintDecoration(QPainter& p, const FrameState& st, const Node& n);

// The opaque middle of a box's picture: inside its corners and border, and
// checked pixel by pixel, so a fill there gives what the picture would.
void findMiddle(Decoration& d, const Node& n, qreal dpr) {
  if (n.bg.a != 255 || n.brush >= 0) return;
  const float in = std::max({n.radius.tl, n.radius.tr, n.radius.br, n.radius.bl}) +
                   std::max({n.borderW.top, n.borderW.right, n.borderW.bottom, n.borderW.left}) + 1;
  const int l = int(std::ceil((d.ext + in) * dpr)), t = l;
  const int r = int(std::floor((d.ext + n.rect.w - in) * dpr)), b = int(std::floor((d.ext + n.rect.h - in) * dpr));
  // a thin middle saves less than the extra draws cost
  if (r - l < 32 || b - t < 32) return;
  const QRgb want = qPremultiply(ToQColor(n.bg).rgba());
  for (int y = t; y < b; y++) {
    const auto* row = reinterpret_cast<const QRgb*>(d.img.constScanLine(y));
    for (int x = l; x < r; x++)
      if (row[x] != want) return;  // an inset shadow, or a border inside
  }
  d.middle = QRect(l, t, r - l, b - t);
}

// A picture with an opaque middle: the ring around it is blended, the middle
// is an opaque fill, which Qt writes without reading what lies under it. The
// picture is put at a whole device pixel, as Qt puts a picture drawn at a
// fraction of one under a translation.
void drawFramed(QPainter& p, const QPointF& at, const Decoration& d, const QColor& bg) {
  const QTransform t = p.deviceTransform();
  const QPointF o(std::floor(at.x() + t.dx() + 0.5) - t.dx(), std::floor(at.y() + t.dy() + 0.5) - t.dy());
  const QImage& img = d.img;
  const QRect& m = d.middle;
  drawInBands(p, o, img, QRect(0, 0, img.width(), m.top()));
  drawInBands(p, o, img, QRect(0, m.top(), m.left(), m.height()));
  drawInBands(p, o, img, QRect(m.right() + 1, m.top(), img.width() - m.right() - 1, m.height()));
  drawInBands(p, o, img, QRect(0, m.bottom() + 1, img.width(), img.height() - m.bottom() - 1));
  p.fillRect(QRectF(o.x() + m.x(), o.y() + m.y(), m.width(), m.height()), bg);
}

const Decoration& decoration(const FrameState& st, const Node& n, qreal dpr) {
  uint64_t h = HashMix(RootId, uint64_t(std::lround(n.rect.w * 64)) << 32 | uint64_t(std::lround(n.rect.h * 64)));
  auto mixF = [&](float v) { h = HashMix(h, uint64_t(std::lround(v * 64) + (1 << 20))); };
  auto mixC = [&](Color c) { h = HashMix(h, uint64_t(c.r) << 24 | uint64_t(c.g) << 16 | uint64_t(c.b) << 8 | c.a); };
  mixF(n.radius.tl), mixF(n.radius.tr), mixF(n.radius.br), mixF(n.radius.bl);
  mixF(n.borderW.top), mixF(n.borderW.right), mixF(n.borderW.bottom), mixF(n.borderW.left);
  mixC(n.bg), mixC(n.borderColor);
  h = HashMix(h, uint64_t(n.flags & FDashed) ^ uint64_t(std::lround(dpr * 64)) << 8);
  float ext = 0;
  for (int32_t k = 0; k < n.shadowCount; k++) {
    const Shadow& sh = st.shadows[size_t(n.shadowFirst + k)];
    mixF(sh.x), mixF(sh.y), mixF(sh.blur), mixF(sh.spread), mixC(sh.color);
    h = HashMix(h, uint64_t(sh.inset));
    if (!sh.inset) ext = std::max(ext, std::max(std::fabs(sh.x), std::fabs(sh.y)) + sh.blur + std::max(0.f, sh.spread));
  }
  auto it = decorations.find(h);
  if (it != decorations.end()) return it->second;
  Decoration d;
  d.ext = std::ceil(ext + 1);
  const int w = int(std::ceil((n.rect.w + 2 * d.ext) * dpr)), hh = int(std::ceil((n.rect.h + 2 * d.ext) * dpr));
  const size_t bytes = size_t(w) * size_t(hh) * 4;
  if (decorations.size() > 512 || decorationBytes + bytes > maxDecorationBytes) {
    decorations.clear();
    decorationBytes = 0;
  }
  decorationBytes += bytes;
  d.img = QImage(w, hh, QImage::Format_ARGB32_Premultiplied);
  d.img.setDevicePixelRatio(dpr);
  d.img.fill(Qt::transparent);
  {
    QPainter ip(&d.img);
    ip.setRenderHint(QPainter::Antialiasing);
    Node local = n;
    local.rect = {d.ext, d.ext, n.rect.w, n.rect.h};
    paintDecoration(ip, st, local);
  }
  findMiddle(d, n, dpr);
  return decorations.emplace(h, std::move(d)).first->second;
}

void paintDecoration(QPainter& p, const FrameState& st, const Node& n) {
  for (int32_t k = 0; k < n.shadowCount; k++) {
    const Shadow& s = st.shadows[size_t(n.shadowFirst + k)];
    if (!s.inset) paintOuterShadow(p, n, s);
  }
  if (n.brush >= 0) {
    const Brush& b = st.brushes[size_t(n.brush)];
    p.fillPath(shape(n.rect, n.radius), ToQBrush(b, qr(n.rect)));
  } else if (!n.bg.Transparent()) {
    if (n.radius.Zero()) fillInBands(p, qr(n.rect), ToQColor(n.bg));
    else p.fillPath(shape(n.rect, n.radius), ToQColor(n.bg));
  }
  if (n.shadowCount > 0) {
    Rect pb = deflate(n.rect, n.borderW);
    Corners pr = innerRadii(n.radius, n.borderW);
    for (int32_t k = 0; k < n.shadowCount; k++) {
      const Shadow& s = st.shadows[size_t(n.shadowFirst + k)];
      if (s.inset) paintInsetShadow(p, pb, pr, s);
    }
  }
  paintBorder(p, n);
}


// ---- where a rounded clip must be a path ----
//
// A clip path costs Qt's raster engine a mask the height of the window, and
// everything drawn under it is blended span by span against that mask. A
// rounded clip only cuts at its corners and along its edges, so when nothing
// inside reaches within a pixel or two of them, the plain rectangle gives the
// same pixels. What is inside is known before it is drawn: boxes and texts
// from the laid-out tree, canvas painters by running them once against
// inkPainter, which draws nothing and notes where each call would reach.
// Clips set inside the box cut the same under either: rectangles are
// snapped to whole pixels (clipToRect) and paths lie where the rounded clip
// covers fully.

// Beyond the exact outline of a shape: antialiasing, a pixel's diagonal, and
// the flattening of the clip's arcs.
constexpr float InkSlack = 2.5f;

class inkPainter : public Painter {
 public:
  // clip: where drawing shows.
  inkPainter(QtPainter& measure, QRectF clip) : measure_(measure) { states_.push_back({QTransform(), clip}); }

  // Whether anything drawn reached outside the allowed shape.
  bool Reached() const { return reached_; }
  void SetAllowed(std::function<bool(const QRectF&)> inside) { inside_ = std::move(inside); }

  void Fill(const Path& p, const Brush&) override { add(bounds(p), 1); }
  void StrokePath(const Path& p, const Stroke& s, const Brush&) override {
    // a miter join reaches at most the miter limit (2) times half the width
    add(bounds(p), std::max(s.width, 1.f) + 1);
  }
  void FillRect(const Rect& r, Color) override { add(QRectF(r.x, r.y, r.w, r.h), 1); }
  void FillCircle(float cx, float cy, float r, Color) override { add(QRectF(cx - r, cy - r, 2 * r, 2 * r), 1); }
  void DrawText(std::string_view text, Point at, const PaintText& t) override {
    const float w = measure_.MeasureText(text, t);
    float x = at.x;
    if (t.align == TextAlign::Center) x -= w / 2;
    else if (t.align == TextAlign::End) x -= w;
    // glyphs may overhang their advance and their line box
    add(QRectF(x - t.size / 2, at.y - t.size / 2, w + t.size, 2.5f * t.size), 1);
  }
  float MeasureText(std::string_view text, const PaintText& t) override { return measure_.MeasureText(text, t); }
  void DrawImage(const Image&, const Rect& dst) override { add(QRectF(dst.x, dst.y, dst.w, dst.h), 1); }
  void DrawSvg(const Svg&, const Rect& dst, Color) override { add(QRectF(dst.x, dst.y, dst.w, dst.h), 1); }
  void Save() override { states_.push_back(states_.back()); }
  void Restore() override {
    if (states_.size() > 1) states_.pop_back();
  }
  void ClipRect(const Rect& r) override { clip(QRectF(r.x, r.y, r.w, r.h)); }
  void ClipPath(const Path& p) override { clip(bounds(p)); }
  void Translate(float dx, float dy) override { states_.back().t.translate(dx, dy); }
  void Rotate(float deg) override { states_.back().t.rotate(deg); }
  void Scale(float sx, float sy) override { states_.back().t.scale(sx, sy); }
  void SetOpacity(float) override {}
  void RequestFrames(float) override {}
  double FrameTime() const override { return measure_.FrameTime(); }

 private:
  struct state {
    QTransform t;
    QRectF clip;  // window coordinates
  };
  static QRectF bounds(const Path& p) {
    // control points hull the curves
    float l = 1e9f, t = 1e9f, r = -1e9f, b = -1e9f;
    for (const Path::Elem& e : p.Elems()) {
      const int n = e.op == Path::Op::Cubic ? 3 : e.op == Path::Op::Close ? 0 : 1;
      for (int k = 0; k < n; k++) {
        l = std::min(l, e.p[k].x), t = std::min(t, e.p[k].y);
        r = std::max(r, e.p[k].x), b = std::max(b, e.p[k].y);
      }
    }
    return r < l ? QRectF() : QRectF(l, t, r - l, b - t);
  }
  void clip(const QRectF& local) {
    state& s = states_.back();
    s.clip &= s.t.mapRect(local);
  }
  void add(const QRectF& local, float grow) {
    if (reached_ || local.isNull()) return;
    const state& s = states_.back();
    const QRectF r = s.t.mapRect(local).adjusted(-grow, -grow, grow, grow) & s.clip;
    if (!r.isEmpty() && !inside_(r)) reached_ = true;
  }

  QtPainter& measure_;
  std::vector<state> states_;
  std::function<bool(const QRectF&)> inside_;
  bool reached_ = false;
};

// Whether r keeps InkSlack inside the rounded rectangle (box, radii).
bool insideRounded(const Rect& box, const Corners& radii, const QRectF& r) {
  const float l = box.x + InkSlack, t = box.y + InkSlack, rr = box.Right() - InkSlack, b = box.Bottom() - InkSlack;
  if (r.left() < l || r.top() < t || r.right() > rr || r.bottom() > b) return false;
  const float cap = std::min(box.w, box.h) / 2;
  // per corner: its radius, its corner point, and the point of r nearest it
  auto corner = [&](float rad, float cx, float cy, float nx, float ny) {
    rad = std::clamp(rad, 0.f, cap);
    if (rad <= InkSlack) return true;  // the edges' margin covers it
    const float ox = cx + (nx > cx ? rad : -rad), oy = cy + (ny > cy ? rad : -rad);  // the arc's centre
    if (std::fabs(nx - cx) >= rad || std::fabs(ny - cy) >= rad) return true;      // beside the arc
    return std::hypot(nx - ox, ny - oy) <= rad - InkSlack;
  };
  const float L = float(r.left()), T = float(r.top()), R = float(r.right()), B = float(r.bottom());
  return corner(radii.tl, box.x, box.y, L, T) && corner(radii.tr, box.Right(), box.y, R, T) &&
         corner(radii.br, box.Right(), box.Bottom(), R, B) && corner(radii.bl, box.x, box.Bottom(), L, B);
}

// How far the decoration of a box reaches beyond it.
float decorationReach(const FrameState& st, const Node& n) {
  float ext = 0;
  for (int32_t k = 0; k < n.shadowCount; k++) {
    const Shadow& sh = st.shadows[size_t(n.shadowFirst + k)];
    if (!sh.inset) ext = std::max(ext, std::max(std::fabs(sh.x), std::fabs(sh.y)) + sh.blur + std::max(0.f, sh.spread));
  }
  return ext;
}

struct TreePainter {
  FrameState& st;
  QPainter& p;
  QtPainter qp;
  const std::vector<Rect>* ink = nullptr;  // per node: where its paint reaches (culls by it when given)
  // per node: whether it clips what it holds to its rounded shape (else to
  // its rectangle); decided for the whole window, not for the part painted
  const std::vector<uint8_t>* rounded = nullptr;

  Insets pads(const Node& n) const { return n.padding + n.borderW; }

  void node(uint32_t i, const Rect& clip) {
    Node& n = st.nodes[i];
    const bool visible = ink ? (*ink)[i].Intersects(clip) : n.rect.Intersects(clip);
    // a box that clips and lies outside the clip shows nothing of what it holds
    if (!visible && (n.first == None || (n.flags & FClip))) return;
    if (n.opacity <= 0) return;
    const bool saved = n.opacity < 1 || n.rotate != 0;
    if (saved) {
      p.save();
      if (n.opacity < 1) p.setOpacity(p.opacity() * n.opacity);
      if (n.rotate != 0) {
        QPointF c = qr(n.rect).center();
        p.translate(c);
        p.rotate(n.rotate);
        p.translate(-c);
      }
    }
    if (visible) {
      if (paintsSolid(n) && n.shadowCount == 0 && n.borderW.Zero() && n.rect.w * n.rect.h >= 4096 &&
          childrenCover(i, n.rect.Intersect(clip), 3)) {
        // hidden by what it holds (the panels of a page)
      } else if (wantsDecorationCache(n)) {
        const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const Decoration& d = decoration(st, n, dpr);
        const QPointF at(n.rect.x - d.ext, n.rect.y - d.ext);
        if (filledMiddles && !d.middle.isEmpty() && p.deviceTransform().type() <= QTransform::TxTranslate && p.opacity() >= 1 &&
            p.compositionMode() == QPainter::CompositionMode_SourceOver) {
          drawFramed(p, at, d, ToQColor(n.bg));
        } else {
          drawInBands(p, at, d.img, d.img.rect());
        }
      } else {
        paintDecoration(p, st, n);
      }
      if (n.paint >= 0 && st.painters[size_t(n.paint)]) {
        p.save();
        st.painters[size_t(n.paint)](qp, n.rect);
        qp.Flush();
        p.restore();
      }
      content(n);
    }
    if (n.first != None) {
      const bool clips = n.flags & FClip;
      Rect inner = clips ? clip.Intersect(n.rect) : clip;
      if (clips) {
        p.save();
        const bool round = rounded ? (*rounded)[i] != 0 : !n.radius.Zero() && reachesEdge(i, inner);
        if (!round) clipToRect(p, qr(n.rect));
        else p.setClipPath(shape(n.rect, n.radius), Qt::IntersectClip);
      }
      for (uint32_t c = n.first; c != None; c = st.nodes[c].next) node(c, inner);
      if (clips) p.restore();
      if (n.flags & FScrollV) scrollbar(n);
    }
    if (saved) p.restore();
  }

  static bool paintsSolid(const Node& n) {
    return n.bg.a == 255 && n.brush < 0 && n.radius.Zero() && n.opacity >= 1 && n.rotate == 0;
  }

  // Whether the children of node i in the flow, with what they hold, paint
  // opaque plain backgrounds over all of r, looking depth levels down.
  bool childrenCover(uint32_t i, const Rect& r, int depth) const {
    if (r.Empty()) return true;
    double area = 0;
    std::vector<Rect> parts;
    for (uint32_t c = st.nodes[i].first; c != None; c = st.nodes[c].next) {
      const Node& n = st.nodes[c];
      if ((n.flags & FAbsolute) || n.opacity < 1 || n.rotate != 0) continue;
      const Rect part = n.rect.Intersect(r);
      if (part.Empty()) continue;
      if (!paintsSolid(n) && !(depth > 0 && childrenCover(c, part, depth - 1))) continue;
      // overlapping parts (negative margins) would count twice
      for (const Rect& q : parts)
        if (q.Intersects(part)) return false;
      parts.push_back(part);
      area += double(part.w) * double(part.h);
    }
    return area >= double(r.w) * double(r.h) - 0.5;
  }

  // Whether what the children of clipping node i draw reaches where its
  // rounded clip cuts; clip is where they may draw at all.
  bool reachesEdge(uint32_t i, const Rect& clip) {
    const Node& box = st.nodes[i];
    auto inside = [&](const QRectF& r) { return insideRounded(box.rect, box.radius, r); };
    bool reached = false;
    // within: where drawing shows
    auto visit = [&](auto& self, uint32_t c, const QRectF& within) -> void {
      for (; c != None && !reached; c = st.nodes[c].next) {
        Node& n = st.nodes[c];
        if (n.opacity <= 0) continue;
        // fields clip their text to a box of their own
        if (n.kind == Kind::Field || n.kind == Kind::Backdrop || (n.rotate != 0 && (n.first != None || n.paint >= 0))) {
          reached = true;
          return;
        }
        auto add = [&](QRectF r) {
          r &= within;
          if (!r.isEmpty() && !inside(r)) reached = true;
        };
        const float reach = decorationReach(st, n) + 1;
        if (n.rotate != 0) {
          // a turning leaf (a spinner): wherever its corners go
          const float half = std::hypot(n.rect.w, n.rect.h) / 2 + reach;
          const QPointF c = qr(n.rect).center();
          add(QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half));
          continue;
        }
        if (n.brush >= 0 || !n.bg.Transparent() || n.shadowCount > 0 || !n.borderW.Zero())
          add(qr(n.rect).adjusted(-reach, -reach, reach, reach));
        if (n.kind == Kind::Text && n.te) {
          Rect tb = deflate(n.rect, pads(n));
          QRectF ink = TextInk(*n.te, n, tb);
          if (n.flags & FTextShadow) {
            const Shadow& sh = st.shadows[size_t(n.shadowText)];
            ink |= ink.translated(sh.x, sh.y);
          }
          add(ink.adjusted(-1, -1, 1, 1));
        } else if (n.kind == Kind::Icon || n.kind == Kind::Image) {
          add(qr(n.rect));
        }
        if (n.flags & FScrollV) add(qr(n.rect));
        if (reached) return;
        if (n.paint >= 0 && st.painters[size_t(n.paint)]) {
          inkPainter ip(qp, within);
          ip.SetAllowed(inside);
          st.painters[size_t(n.paint)](ip, n.rect);
          if (ip.Reached()) {
            reached = true;
            return;
          }
        }
        if (n.first != None) {
          self(self, n.first, n.flags & FClip ? within & qr(n.rect) : within);
        }
      }
    };
    visit(visit, box.first, qr(clip));
    return reached;
  }

  void content(Node& n) {
    switch (n.kind) {
      case Kind::Text: {
        if (!n.te) return;
        Rect box = deflate(n.rect, pads(n));
        if (n.flags & FTextShadow) {
          const Shadow& s = st.shadows[size_t(n.shadowText)];
          p.setPen(ToQColor(s.color));
          PaintTextEntry(p, *n.te, n, {box.x + s.x, box.y + s.y, box.w, box.h});
        }
        p.setPen(ToQColor(n.color));
        PaintTextEntry(p, *n.te, n, box);
        break;
      }
      case Kind::Icon: {
        Rect box = deflate(n.rect, pads(n));
        const float s = std::min(box.w, box.h);
        QRectF dst(box.x + (box.w - s) / 2, box.y + (box.h - s) / 2, s, s);
        DrawTintedSvg(p, st.svgs[size_t(n.res)], dst, n.color);
        break;
      }
      case Kind::Image: paintImage(p, n, st.images[size_t(n.res)]); break;
      case Kind::Field:
        if (n.flags & FCode) PaintCode(p, st, n);
        else PaintField(p, st, n);
        break;
      default: break;
    }
  }

  void scrollbar(const Node& n) {
    const float viewH = n.rect.h - n.padding.Vertical() - n.borderW.Vertical();
    if (n.content.h <= viewH + 0.5f) return;
    bool hovered = false;
    for (uint64_t h : st.hoverChain)
      if (h == n.id) hovered = true;
    if (!hovered && st.scrollDragId != n.id) return;
    auto it = st.store.find(n.id);
    const float off = it == st.store.end() ? 0 : it->second.scroll.y;
    const float track = n.rect.h - 4;
    const float thumb = std::max(24.f, track * viewH / n.content.h);
    const float y = n.rect.y + 2 + (track - thumb) * off / std::max(1.f, n.content.h - viewH);
    QColor c = ToQColor(st.theme().text.Alpha(0.28f));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(n.rect.Right() - 6, y, 4, thumb), 2, 2);
    p.setBrush(Qt::NoBrush);
  }
};

}  // namespace

void SetFilledMiddles(bool on) { filledMiddles = on; }

void ShedPictures() {
  decorations.clear();
  decorationBytes = 0;
  std::lock_guard lock(tintMu);
  tintCache.clear();
}

namespace {

// Paint-order marks of a frame: for each node a digest of everything its
// painting reads (its own look, and the opacity, turn and clip it inherits)
// and where its ink can reach. Two frames whose marks differ only in some
// nodes differ on screen only within those nodes' ink, old and new.
constexpr float PainterReach = 8;

struct Marker {
  FrameState& st;
  std::vector<FrameState::PaintMark>& out;
  std::vector<Rect>& inkOf;  // by node index
  std::vector<uint8_t>& rounded;  // by node index: see TreePainter::rounded
  TreePainter& tp;
  bool whole = false;  // a node paints from the pixels under it: compare nothing

  static uint64_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  }
  static uint64_t mix(uint64_t h, const Rect& r) {
    return HashMix(HashMix(h, bits(r.x) << 32 | bits(r.y)), bits(r.w) << 32 | bits(r.h));
  }
  static uint64_t mix(uint64_t h, const Insets& i) {
    return HashMix(HashMix(h, bits(i.top) << 32 | bits(i.right)), bits(i.bottom) << 32 | bits(i.left));
  }
  static uint64_t mix(uint64_t h, Color c) {
    return HashMix(h, uint64_t(c.r) << 24 | uint64_t(c.g) << 16 | uint64_t(c.b) << 8 | c.a);
  }
  uint64_t mix(uint64_t h, const Shadow& sh) const {
    h = HashMix(HashMix(h, bits(sh.x) << 32 | bits(sh.y)), bits(sh.blur) << 32 | bits(sh.spread));
    return HashMix(mix(h, sh.color), sh.inset);
  }

  // Everything of n itself that its painting reads.
  uint64_t look(uint32_t i, const Node& n) {
    uint64_t h = HashMix(RootId, uint64_t(n.kind) << 40 | uint64_t(n.dir) << 32 | n.flags);
    h = mix(mix(mix(h, n.rect), n.padding), n.borderW);
    h = mix(mix(h, n.bg), n.borderColor);
    h = HashMix(HashMix(h, bits(n.radius.tl) << 32 | bits(n.radius.tr)), bits(n.radius.br) << 32 | bits(n.radius.bl));
    if (n.brush >= 0) {
      const Brush& b = st.brushes[size_t(n.brush)];
      h = mix(HashMix(h, uint64_t(b.kind) << 8 | b.oklab), b.color);
      for (const GradientStop& g : b.stops) h = mix(HashMix(h, bits(g.at)), g.color);
      h = mix(h, Rect{b.start.x, b.start.y, b.end.x, b.end.y});
      h = mix(h, Rect{b.angleDeg, b.center.x, b.center.y, b.startDeg});
    }
    for (int32_t k = 0; k < n.shadowCount; k++) h = mix(h, st.shadows[size_t(n.shadowFirst + k)]);
    if (n.flags & FTextShadow) h = mix(h, st.shadows[size_t(n.shadowText)]);
    h = HashMix(h, bits(n.opacity) << 32 | bits(n.rotate));
    h = HashMix(HashMix(h, bits(n.fontSize) << 32 | uint64_t(uint16_t(n.weight)) << 16 | uint64_t(n.talign) << 8 |
                               uint64_t(n.fit)),
                bits(n.letterSpacing) << 32 | bits(n.lineHeight));
    h = HashMix(h, uint64_t(uint16_t(n.maxLines)));
    h = mix(mix(mix(h, n.color), n.color2), n.color3);
    if (n.text >= 0) h = HashMix(h, st.strings[size_t(n.text)]);
    if (n.effFamily >= 0) h = HashMix(h, st.strings[size_t(n.effFamily)]);
    if (n.kind == Kind::Icon && n.res >= 0) {
      const Svg::Impl* svg = st.svgs[size_t(n.res)].impl();
      h = HashMix(h, svg ? svg->serial : 0);
    } else if (n.kind == Kind::Image && n.res >= 0) {
      const Image::Impl* img = st.images[size_t(n.res)].impl();
      h = HashMix(h, img ? uint64_t(img->img.cacheKey()) : 0);
    }
    if (n.flags & FScrollV) {
      // its bar: shown while hovered or dragged, where the offset puts it
      bool hovered = std::find(st.hoverChain.begin(), st.hoverChain.end(), n.id) != st.hoverChain.end();
      auto it = st.store.find(n.id);
      h = HashMix(h, uint64_t(hovered) << 1 | (st.scrollDragId == n.id));
      h = HashMix(h, bits(it == st.store.end() ? 0 : it->second.scroll.y) << 32 | bits(n.content.h));
      h = mix(h, st.theme().text);
    }
    // A painter without a look draws what it captured: it counts as
    // changed in every frame.
    if (n.paint >= 0 && st.painters[size_t(n.paint)]) {
      const uint64_t drawn = st.painterLooks[size_t(n.paint)];
      h = HashMix(h, drawn != 0 ? drawn : st.frameNo ^ (uint64_t(i) << 32));
    }
    if (n.kind == Kind::Field) h = fieldLook(h, i, n);
    return h;
  }

  // A field out of focus shows its text where its scroll puts it; the
  // focused one and code editors count as changed in every frame.
  uint64_t fieldLook(uint64_t h, uint32_t i, const Node& n) const {
    auto it = st.store.find(n.id);
    const FieldState* fs = it == st.store.end() ? nullptr : it->second.field.get();
    if (!fs || fs->code || st.focusId == n.id || !fs->preedit.isEmpty()) return HashMix(h, st.frameNo ^ (uint64_t(i) << 32));
    h = HashMix(h, std::string_view(reinterpret_cast<const char*>(fs->text.constData()), size_t(fs->text.size()) * 2));
    h = HashMix(h, uint64_t(uint32_t(fs->cursor)) << 32 | uint32_t(fs->anchor));
    return HashMix(h, bits(fs->scrollX) << 32 | bits(fs->scrollY));
  }

  // Where n's own painting can reach, before its turn and clip.
  QRectF ink(const Node& n) {
    const float reach = decorationReach(st, n) + 1;
    QRectF r = qr(n.rect).adjusted(-reach, -reach, reach, reach);
    if (n.kind == Kind::Text && n.te) {
      const Rect box = deflate(n.rect, n.padding + n.borderW);
      QRectF text = TextInk(*n.te, n, box);
      if (n.flags & FTextShadow) {
        const Shadow& sh = st.shadows[size_t(n.shadowText)];
        text |= text.translated(sh.x, sh.y);
      }
      r |= text.adjusted(-1, -1, 1, 1);
    }
    // A painter is given its box and keeps near it: strokes and their
    // antialiasing reach past it by a few pixels.
    if (n.paint >= 0 && st.painters[size_t(n.paint)]) r |= qr(n.rect).adjusted(-PainterReach, -PainterReach, PainterReach, PainterReach);
    return r;
  }

  // up: the digest of what n inherits; t: the turns of the boxes around it.
  void node(uint32_t i, const Rect& clip, uint64_t up, float opacity, const QTransform& t) {
    Node& n = st.nodes[i];
    if (n.kind == Kind::Backdrop) whole = true;
    const float op = opacity * std::max(0.f, n.opacity);
    QTransform turn = t;
    if (n.rotate != 0) {
      const QPointF c = qr(n.rect).center();
      turn = QTransform().translate(-c.x(), -c.y()) * QTransform().rotate(n.rotate) * QTransform().translate(c.x(), c.y()) * t;
    }
    Rect at{};
    if (op > 0) {
      const QRectF r = turn.mapRect(ink(n)) & qr(clip);
      if (!r.isEmpty()) at = {float(r.x()), float(r.y()), float(r.width()), float(r.height())};
    }
    // (the node before it in its mark: a change of paint order changes it)
    out.push_back({n.id, HashMix(HashMix(up, look(i, n)), out.empty() ? 0 : out.back().id), at});
    inkOf[i] = at;
    if (n.first == None) return;
    const bool clips = n.flags & FClip;
    const Rect inner = clips ? clip.Intersect(n.rect) : clip;
    uint64_t down = HashMix(up, bits(n.opacity) << 32 | bits(n.rotate));
    if (n.rotate != 0) down = mix(down, n.rect);
    if (clips) {
      rounded[i] = !n.radius.Zero() && !at.Empty() && tp.reachesEdge(i, inner);
      down = HashMix(HashMix(mix(down, n.rect), bits(n.radius.tl) << 32 | bits(n.radius.br)), rounded[i]);
    }
    for (uint32_t c = n.first; c != None; c = st.nodes[c].next) node(c, inner, down, op, turn);
  }
};

QRect outward(const Rect& r) {
  const int l = int(std::floor(r.x)) - 1, t = int(std::floor(r.y)) - 1;
  return QRect(QPoint(l, t), QPoint(int(std::ceil(r.Right())) + 1, int(std::ceil(r.Bottom())) + 1));
}

}  // namespace

bool PaintCheck() {
  static const bool on = [] {
    const char* v = std::getenv("VELLUMFIELD_PAINT_CHECK");
    return v && *v && std::string_view(v) != "0";
  }();
  return on;
}

namespace {

void paintTree(FrameState& st, QPainter& p, bool clear, const Rect& within, const std::vector<Rect>& ink,
               const std::vector<uint8_t>& rounded) {
  TreePainter tp{st, p, QtPainter(p, &st), &ink, &rounded};
  const Rect win{0, 0, st.size.w, st.size.h};
  if (clear && !tp.childrenCover(0, win, 4)) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(qr(win), Qt::transparent);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
  }
  tp.node(0, within);
  for (uint32_t o : st.overlays) tp.node(o, within);
}

const QImage* targetImage(QPainter& p) {
  return p.device() && p.device()->devType() == QInternal::Image ? static_cast<QImage*>(p.device()) : nullptr;
}

// before: the target as it was before the frame was painted in part. Where
// the old pixels show through what the frame paints (it paints them over two
// grounds differently), they are left out: painting whole over itself there
// changes them too.
void comparePainted(FrameState& st, QPainter& p, bool clear, const QImage& part, const QImage& before,
                    const std::vector<Rect>& ink, const std::vector<uint8_t>& rounded) {
  if (before.isNull()) return;
  auto paintedOver = [&](QImage img) {
    QPainter q(&img);
    q.setRenderHints(p.renderHints());
    paintTree(st, q, clear, {0, 0, st.size.w, st.size.h}, ink, rounded);
    q.end();
    return img;
  };
  QImage blank(part.size(), part.format());
  blank.setDevicePixelRatio(part.devicePixelRatio());
  blank.setDotsPerMeterX(part.dotsPerMeterX());
  blank.setDotsPerMeterY(part.dotsPerMeterY());
  blank.fill(Qt::transparent);
  const QImage whole = paintedOver(before), fresh = paintedOver(blank);
  blank.fill(QColor(255, 0, 255));
  const QImage overMagenta = paintedOver(blank);
  // Fields move their text to show the caret as they paint: a second
  // painting of one may differ from the first.
  QRegion fields;
  for (size_t i = 0; i < st.nodes.size(); i++)
    if (st.nodes[i].kind == Kind::Field && !ink[i].Empty()) fields += outward(ink[i]);
  const QTransform toDevice = p.deviceTransform();
  for (int y = 0; y < part.height(); y++) {
    const auto* a = reinterpret_cast<const QRgb*>(part.constScanLine(y));
    const auto* b = reinterpret_cast<const QRgb*>(whole.constScanLine(y));
    const auto* c = reinterpret_cast<const QRgb*>(fresh.constScanLine(y));
    const auto* d = reinterpret_cast<const QRgb*>(overMagenta.constScanLine(y));
    for (int x = 0; x < part.width(); x++) {
      if (a[x] == b[x] || c[x] != d[x]) continue;
      if (fields.contains(toDevice.inverted().map(QPoint(x, y)))) continue;
      const std::string dir = std::filesystem::temp_directory_path().string();
      part.save(QString::fromStdString(dir + "/paint-check-part.png"));
      whole.save(QString::fromStdString(dir + "/paint-check-whole.png"));
      before.save(QString::fromStdString(dir + "/paint-check-before.png"));
      std::fprintf(stderr, "paint check: the frame painted in part differs from it painted whole at (%d, %d); see %s\n",
                   x, y, (dir + "/paint-check-*.png").c_str());
      for (const Rect& r : st.repainted) std::fprintf(stderr, "  painted %g,%g %gx%g\n", r.x, r.y, r.w, r.h);
      const QPointF at = toDevice.inverted().map(QPointF(x + 0.5, y + 0.5));
      for (size_t i = 0; i < st.nodes.size(); i++) {
        const Node& n = st.nodes[i];
        if (!ink[i].Contains({float(at.x()), float(at.y())})) continue;
        std::fprintf(stderr, "  node %zu kind %d rect %g,%g %gx%g ink %g,%g %gx%g bg %02x%02x%02x%02x flags %x\n", i,
                     int(n.kind), n.rect.x, n.rect.y, n.rect.w, n.rect.h, ink[i].x, ink[i].y, ink[i].w, ink[i].h, n.bg.r,
                     n.bg.g, n.bg.b, n.bg.a, n.flags);
      }
      std::abort();
    }
  }
}

}  // namespace

void MarkFrame(FrameState& st, float dpr, bool clear, bool kept) {
  st.repainted.clear();
  if (st.nodes.empty()) {
    st.marks.clear();
    return;
  }
  const Rect win{0, 0, st.size.w, st.size.h};

  std::vector<FrameState::PaintMark>& marks = st.nextMarks;
  marks.clear();
  std::vector<Rect>& ink = st.inkOf;
  ink.assign(st.nodes.size(), Rect{});
  std::vector<uint8_t>& rounded = st.roundedOf;
  rounded.assign(st.nodes.size(), 0);
  QPainter none;  // the marks measure; they paint nothing
  TreePainter edges{st, none, QtPainter(none, &st)};
  Marker m{st, marks, ink, rounded, edges};
  m.node(0, win, RootId, 1, QTransform());
  for (uint32_t o : st.overlays) m.node(o, win, HashMix(RootId, "overlay"), 1, QTransform());
  const uint64_t look =
      HashMix(HashMix(Marker::mix(RootId, win), Marker::bits(dpr)), uint64_t(clear) << 1 | uint64_t(filledMiddles));

  // Disjoint rectangles: a part painted twice would blend its translucent
  // paint twice, and a clip of one rectangle blends exactly as no clip does.
  std::vector<QRect> damage;
  auto add = [&](QRect r) {
    r &= outward(win);
    if (r.isEmpty()) return;
    for (size_t k = 0; k < damage.size();) {
      if (damage[k].intersects(r)) {
        r |= damage[k];
        damage.erase(damage.begin() + ptrdiff_t(k));
        k = 0;
      } else {
        k++;
      }
    }
    damage.push_back(r);
  };
  // Frames are matched node by node by identity, so an element that comes
  // or goes repaints its own part only. An identity given twice in one
  // frame matches nothing for sure: then the whole window paints.
  bool whole = !kept || m.whole || look != st.marksLook || !st.marksUnique;
  if (!whole) {
    std::vector<uint8_t>& seen = st.markSeen;
    seen.assign(st.marks.size(), 0);
    for (const FrameState::PaintMark& n : marks) {
      auto it = st.markAt.find(n.id);
      if (it == st.markAt.end()) {
        if (!n.ink.Empty()) add(outward(n.ink));
        continue;
      }
      if (seen[it->second]) {
        whole = true;
        break;
      }
      seen[it->second] = 1;
      const FrameState::PaintMark& o = st.marks[it->second];
      if (o.look == n.look) continue;
      if (!o.ink.Empty()) add(outward(o.ink));
      if (!n.ink.Empty()) add(outward(n.ink));
    }
    for (size_t k = 0; !whole && k < st.marks.size(); k++)
      if (!seen[k] && !st.marks[k].ink.Empty()) add(outward(st.marks[k].ink));
  }
  std::swap(st.marks, st.nextMarks);
  st.marksLook = look;
  st.markAt.clear();
  st.marksUnique = true;
  for (uint32_t k = 0; k < st.marks.size(); k++) st.marksUnique &= st.markAt.emplace(st.marks[k].id, k).second;
  if (whole) {
    st.repainted.push_back(win);
    return;
  }
  for (const QRect& r : damage) st.repainted.push_back({float(r.x()), float(r.y()), float(r.width()), float(r.height())});
}

void PaintParts(FrameState& st, QPainter& p, bool clear, const std::vector<Rect>& parts, const QImage* target) {
  if (st.nodes.empty() || parts.empty()) return;
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const Rect win{0, 0, st.size.w, st.size.h};
  const std::vector<Rect>& ink = st.inkOf;
  const std::vector<uint8_t>& rounded = st.roundedOf;
  if (parts.size() == 1 && parts[0].x <= 0 && parts[0].y <= 0 && parts[0].Right() >= win.w && parts[0].Bottom() >= win.h) {
    paintTree(st, p, clear, win, ink, rounded);
    return;
  }
  if (!target) target = targetImage(p);
  QImage before;
  if (PaintCheck() && target) before = target->copy();
  for (const Rect& part : parts) {
    p.save();
    clipToRect(p, qr(part));
    paintTree(st, p, clear, part, ink, rounded);
    p.restore();
  }
  if (PaintCheck() && target) comparePainted(st, p, clear, *target, before, ink, rounded);
}

void PaintFrame(FrameState& st, QPainter& p, bool clear, bool kept) {
  MarkFrame(st, float(p.device() ? p.device()->devicePixelRatioF() : 1.0), clear, kept);
  PaintParts(st, p, clear, st.repainted);
}

}  // namespace vf::ui
