// Text shaping on Qt's text engine, cached by text and style so that a frame
// that shows the same texts again shapes nothing.
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QGuiApplication>
#include <QScreen>
#include <QPaintEngine>
#include <QPainter>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "internal/ui/fonts.h"
#include "internal/ui/ui_internal.h"

namespace vf::ui {

double LogicalDpi() {
  static const double dpi = [] {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
  }();
  return dpi;
}

namespace {

std::atomic<bool> latinFirst{false};

}  // namespace

void UseLatinFamilies(bool latin) { latinFirst.store(latin); }

std::string_view DefaultFamilies() {
  // The simplified Chinese face draws curly quotes full width, as Chinese
  // sets them; in a Latin interface they come from the Japanese face, which
  // draws them proportional and has the same Latin letters.
  return latinFirst.load() ? "Noto Sans CJK JP, Noto Sans CJK SC, Noto Sans, DejaVu Sans, sans-serif"
                           : "Noto Sans CJK SC, Noto Sans, DejaVu Sans, sans-serif";
}

QFont MakeFont(std::string_view families, float size, int weight, bool italic, float spacing) {
  QFont f;
  QStringList list;
  for (const QString& part : QString::fromUtf8(families.data(), qsizetype(families.size())).split(',')) {
    QString t = part.trimmed();
    if (!t.isEmpty()) list << t;
  }
  if (list.isEmpty()) list << QStringLiteral("sans-serif");
  f.setFamilies(list);
  // Sizes are pixels; QFont keeps fractional sizes only in points, which the
  // screen's logical dpi (the same one paint devices use here) turns back.
  f.setPointSizeF(std::max(0.5, double(size) * 72.0 / LogicalDpi()));
  f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
  f.setItalic(italic);
  if (spacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setStyleStrategy(QFont::PreferAntialias);
  return f;
}

float FontLineHeight(const QFont& f) {
  QFontMetricsF m(f);
  return float(m.ascent() + m.descent());
}

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Widths of digit glyphs differ in fonts with proportional figures; then
// tabular figures are drawn in cells of the widest digit.
float digitCell(const QFontMetricsF& m, bool* uniform) {
  float mx = 0, mn = 1e9f;
  for (char c = '0'; c <= '9'; c++) {
    float w = float(m.horizontalAdvance(QChar(c)));
    mx = std::max(mx, w);
    mn = std::min(mn, w);
  }
  *uniform = mx - mn < 0.01f;
  return mx;
}

float tabularWidth(const QFontMetricsF& m, const QString& s, float cell) {
  float w = 0;
  qsizetype i = 0;
  while (i < s.size()) {
    if (isDigit(s[i])) {
      w += cell;
      i++;
      continue;
    }
    qsizetype j = i;
    while (j < s.size() && !isDigit(s[j])) j++;
    w += float(m.horizontalAdvance(s.mid(i, j - i)));
    i = j;
  }
  return w;
}

float lineAdvance(const TextEntry& te, const Node& n) {
  return n.lineHeight > 0 ? n.lineHeight * n.fontSize : te.lineH;
}

bool oneLine(const Node& n) { return (n.flags & (FSingleLine | FNoWrap)) != 0; }

bool drawnTabularAt(const TextEntry& te, float width) { return te.tabular && te.maxC <= width + 0.5f; }

void layoutAt(TextEntry& te, const Node& n, float width) {
  if (te.layout && std::fabs(te.layoutW - width) < 0.01f) return;
  te.layoutW = width;
  te.shown = te.qtext;
  QFontMetricsF m(te.font);
  // A text measured as fitting on one line is laid out on one: the layout's
  // design metrics may be a fraction wider than the measure and would
  // otherwise break a line that its height has no room for.
  const bool fits = te.maxC <= width + 0.01f && !te.qtext.contains(QChar::LineSeparator);
  const bool single = oneLine(n) || te.tabular || fits;
  if ((n.flags & FSingleLine) && te.maxC > width + 0.01f) {
    te.shown = m.elidedText(te.qtext, Qt::ElideRight, std::max(0.f, width));
  }
  te.lineInk.clear();
  auto build = [&](const QString& s) {
    te.layout = std::make_unique<QTextLayout>(s, te.font);
    QTextOption opt;
    opt.setWrapMode(single ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    opt.setUseDesignMetrics(true);
    te.layout->setTextOption(opt);
    te.layout->setCacheEnabled(true);
    te.layout->beginLayout();
    float y = 0;
    const float adv = lineAdvance(te, n);
    const float lead = (adv - te.lineH) / 2;
    int count = 0;
    while (true) {
      QTextLine line = te.layout->createLine();
      if (!line.isValid()) break;
      line.setLineWidth(single ? 1e6 : std::max(1.f, width));
      line.setPosition(QPointF(0, y + lead));
      y += adv;
      count++;
    }
    te.layout->endLayout();
    te.height = std::max(adv, y);
    return count;
  };
  int lines = build(te.shown);
  if (!single && n.maxLines > 0 && lines > n.maxLines) {
    QTextLine last = te.layout->lineAt(n.maxLines - 1);
    QString head = te.shown.left(last.textStart());
    QString tail = te.shown.mid(last.textStart());
    tail.replace(QChar::LineSeparator, u' ');
    te.shown = head + m.elidedText(tail, Qt::ElideRight, std::max(0.f, width));
    build(te.shown);
  }
}

}  // namespace

TextEntry* ShapeText(FrameState& st, const Node& n) {
  const std::string& text = st.strings[size_t(n.text)];
  std::string_view fam = n.effFamily >= 0 ? std::string_view(st.strings[size_t(n.effFamily)]) : DefaultFamilies();
  TextKey key{text, std::string(fam), n.fontSize, n.weight, n.letterSpacing, n.lineHeight,
              n.flags & (FTabular | FSingleLine | FNoWrap | FItalic), n.maxLines};
  auto it = st.texts.find(key);
  if (it != st.texts.end()) {
    it->second->used = st.textGen;
    return it->second.get();
  }
  auto te = std::make_unique<TextEntry>();
  te->qtext = QString::fromUtf8(text.data(), qsizetype(text.size()));
  // QTextLayout breaks lines only at U+2028
  const bool multi = te->qtext.contains(u'\n');
  te->qtext.replace(u'\n', QChar::LineSeparator);
  te->font = MakeFont(fam, n.fontSize, n.weight, n.flags & FItalic, n.letterSpacing);
  QFontMetricsF m(te->font);
  te->lineH = float(m.ascent() + m.descent());
  te->ascent = float(m.ascent());
  if ((n.flags & FTabular) && !multi) {
    bool uniform = true;
    float cell = digitCell(m, &uniform);
    if (!uniform && std::any_of(te->qtext.begin(), te->qtext.end(), isDigit)) {
      te->tabular = true;
      te->digitW = cell;
    }
  }
  if (te->tabular) {
    te->maxC = tabularWidth(m, te->qtext, te->digitW);
  } else if (!multi) {
    te->maxC = float(m.horizontalAdvance(te->qtext));
  } else {
    float w = 0;
    for (const QString& line : te->qtext.split(QChar::LineSeparator))
      w = std::max(w, float(m.horizontalAdvance(line)));
    te->maxC = w;
  }
  if (n.flags & FSingleLine) {
    te->minC = 0;
  } else if (oneLine(n) || te->tabular) {
    te->minC = te->maxC;
  } else {
    // the widest piece that cannot be broken
    QTextLayout probe(te->qtext, te->font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    probe.setTextOption(opt);
    probe.beginLayout();
    float w = 0;
    while (true) {
      QTextLine line = probe.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(0);
      w = std::max(w, float(line.naturalTextWidth()));
    }
    probe.endLayout();
    te->minC = w;
  }
  te->used = st.textGen;
  TextEntry* raw = te.get();
  st.texts.emplace(std::move(key), std::move(te));
  return raw;
}

QString LaidLines(TextEntry& te, const Node& n, float width, std::vector<int>* starts) {
  starts->assign(1, 0);
  if (drawnTabularAt(te, width)) return te.qtext;
  layoutAt(te, n, width);
  for (int i = 1; i < te.layout->lineCount(); i++) starts->push_back(te.layout->lineAt(i).textStart());
  return te.shown;
}

float TextWidth(std::string_view text, float size, int weight) {
  const QFontMetricsF m(MakeFont(DefaultFamilies(), size, weight, false, 0));
  return float(m.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size()))));
}

float TextHeightAt(TextEntry& te, const Node& n, float width) {
  if (oneLine(n) || te.tabular || (te.maxC <= width + 0.01f && !te.qtext.contains(QChar::LineSeparator)))
    return lineAdvance(te, n);
  layoutAt(te, n, width);
  return te.height;
}

namespace {

float alignX(const Node& n, const Rect& box, float lineW) {
  switch (n.talign) {
    case TextAlign::Center: return box.x + (box.w - lineW) / 2;
    case TextAlign::End: return box.x + box.w - lineW;
    default: return box.x;
  }
}

bool drawnTabular(const TextEntry& te, const Rect& box) { return drawnTabularAt(te, box.w); }

void drawLines(QPainter& p, TextEntry& te, const Node& n, const Rect& box) {
  const float adv = lineAdvance(te, n);
  if (drawnTabular(te, box)) {
    QFontMetricsF m(te.font);
    p.setFont(te.font);
    const float lead = (adv - te.lineH) / 2;
    const float base = box.y + lead + te.ascent;
    float x = alignX(n, box, te.maxC);
    const QString& s = te.qtext;
    qsizetype i = 0;
    while (i < s.size()) {
      if (isDigit(s[i])) {
        float w = float(m.horizontalAdvance(s[i]));
        p.drawText(QPointF(x + (te.digitW - w) / 2, base), QString(s[i]));
        x += te.digitW;
        i++;
        continue;
      }
      qsizetype j = i;
      while (j < s.size() && !isDigit(s[j])) j++;
      QString run = s.mid(i, j - i);
      p.drawText(QPointF(x, base), run);
      x += float(m.horizontalAdvance(run));
      i = j;
    }
    return;
  }
  layoutAt(te, n, box.w);
  for (int i = 0; i < te.layout->lineCount(); i++) {
    QTextLine line = te.layout->lineAt(i);
    float x = alignX(n, box, float(line.naturalTextWidth()));
    line.draw(&p, QPointF(x, box.y));
  }
}

// a text shared by many places (a unit, an axis label) keeps one per place
constexpr size_t rasterSlots = 16;
constexpr int rasterMaxPixels = 1 << 18;

// Whether img holds, at r, the pixels of under.
bool samePixels(const QImage& img, const QRect& r, const QImage& under) {
  const size_t row = size_t(r.width()) * 4;
  for (int y = 0; y < r.height(); y++) {
    if (std::memcmp(img.constScanLine(r.y() + y) + size_t(r.x()) * 4, under.constScanLine(y), row) != 0) return false;
  }
  return true;
}

}  // namespace

// Blending glyph by glyph is most of what a settled frame costs. A text
// painted the same way twice running is kept as the pixels it made together
// with the pixels it was painted over; while those are what lies under it,
// the result is copied in. Same operations on the same pixels: the copy is
// exactly what painting would give (Qt blends glyphs gamma-corrected onto
// opaque pixels, so a text painted alone on a transparent picture would not).
void PaintTextEntry(QPainter& p, TextEntry& te, const Node& n, const Rect& box) {
  const QTransform t = p.deviceTransform();
  // a window's painter draws into its backing store's image
  QPaintDevice* target = p.paintEngine() ? p.paintEngine()->paintDevice() : p.device();
  QImage* dev = target && target->devType() == QInternal::Image ? static_cast<QImage*>(target) : nullptr;
  if (!dev || PaintCheck() || dev->depth() != 32 || t.type() > QTransform::TxScale || t.m11() != t.m22() || t.m11() <= 0 ||
      p.compositionMode() != QPainter::CompositionMode_SourceOver) {
    drawLines(p, te, n, box);
    return;
  }
  const QPointF d = t.map(QPointF(box.x, box.y));
  const double ix = std::floor(d.x()), iy = std::floor(d.y());
  const QRgb color = p.pen().color().rgba();
  const float fx = float(d.x() - ix), fy = float(d.y() - iy), scale = float(t.m11()), opacity = float(p.opacity());
  te.paints++;
  TextEntry::Raster* r = nullptr;
  for (TextEntry::Raster& c : te.rasters) {
    if (c.color == color && c.w == box.w && c.fx == fx && c.fy == fy && c.scale == scale && c.opacity == opacity &&
        c.align == n.talign)
      r = &c;
  }
  if (!r) {
    // the first time this way: painted, and remembered
    if (te.rasters.size() < rasterSlots) te.rasters.emplace_back();
    r = &*std::min_element(te.rasters.begin(), te.rasters.end(),
                           [](const TextEntry::Raster& a, const TextEntry::Raster& b) { return a.used < b.used; });
    *r = {.color = color, .w = box.w, .fx = fx, .fy = fy, .scale = scale, .opacity = opacity, .align = n.talign,
          .used = te.paints};
    drawLines(p, te, n, box);
    return;
  }
  r->used = te.paints;
  if (!r->measured) {
    r->measured = true;
    const QRectF ink = TextInk(te, n, {0, 0, box.w, box.h});
    // device pixels from the text's own, with room for antialiasing
    const QRectF area(fx + ink.x() * scale - 2, fy + ink.y() * scale - 2, ink.width() * scale + 4,
                      ink.height() * scale + 4);
    const QPoint at(int(std::floor(area.left())), int(std::floor(area.top())));
    r->area = ink.isEmpty() ? QRect()
                            : QRect(at, QSize(int(std::ceil(area.right())) - at.x(), int(std::ceil(area.bottom())) - at.y()));
    if (r->area.width() * r->area.height() > rasterMaxPixels) r->area = QRect();
  }
  // only what lies on the target (a text at the window's edge)
  const QRect at = r->area.translated(int(ix), int(iy)) & dev->rect();
  if (at.isEmpty()) {
    drawLines(p, te, n, box);
    return;
  }
  if (at == r->underAt && samePixels(*dev, at, r->under)) {
    const QPainter::CompositionMode mode = p.compositionMode();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.setOpacity(1);
    p.drawImage(t.inverted().map(QPointF(at.topLeft())), r->painted);
    p.setOpacity(opacity);
    p.setCompositionMode(mode);
    return;
  }
  // painted over something else: painted again, and kept with what was under
  r->underAt = at;
  r->under = dev->copy(at);
  r->under.setDevicePixelRatio(scale);
  drawLines(p, te, n, box);
  r->painted = dev->copy(at);
  r->painted.setDevicePixelRatio(scale);
}

QRectF TextInk(TextEntry& te, const Node& n, const Rect& box) {
  if (drawnTabular(te, box)) {
    // Digits sit centred in cells as wide as the widest: each may move by
    // up to half a cell from where the plain text would put it.
    if (!te.tabularInk) te.tabularInk = QFontMetricsF(te.font).boundingRect(te.qtext);
    const float base = box.y + (lineAdvance(te, n) - te.lineH) / 2 + te.ascent;
    const QRectF& b = *te.tabularInk;
    const float x = alignX(n, box, te.maxC);
    return QRectF(x + std::min(0.0, b.left()) - te.digitW / 2, base + b.top(),
                  std::max(double(te.maxC), b.right()) - std::min(0.0, b.left()) + te.digitW, b.height());
  }
  layoutAt(te, n, box.w);
  if (te.lineInk.empty()) {
    for (int i = 0; i < te.layout->lineCount(); i++) {
      QTextLine line = te.layout->lineAt(i);
      // a run's own bounding rect is its line box: the glyphs' outlines say
      // where ink goes
      QRectF ink;
      for (const QGlyphRun& run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> at = run.positions();
        for (qsizetype g = 0; g < glyphs.size() && g < at.size(); g++)
          ink |= font.boundingRect(glyphs[g]).translated(at[g]);
      }
      te.lineInk.push_back(ink);
    }
  }
  QRectF all;
  for (int i = 0; i < te.layout->lineCount() && size_t(i) < te.lineInk.size(); i++) {
    const float x = alignX(n, box, float(te.layout->lineAt(i).naturalTextWidth()));
    all |= te.lineInk[size_t(i)].translated(x, box.y);
  }
  return all;
}

namespace {
std::atomic<uint32_t> sheds{0};
}  // namespace

uint32_t Sheds() { return sheds.load(std::memory_order_relaxed); }

void ShedCaches() {
  sheds.fetch_add(1, std::memory_order_relaxed);
  ShedPictures();
}

void PruneTexts(FrameState& st) {
  if (std::exchange(st.shedTexts, false))
    std::erase_if(st.texts, [&](const auto& e) { return e.second->used != st.textGen; });
  st.textGen++;
  if (st.textGen % 30 != 0 && st.texts.size() < 4000) return;
  for (auto it = st.texts.begin(); it != st.texts.end();) {
    if (st.textGen - it->second->used > 120) it = st.texts.erase(it);
    else ++it;
  }
}

}  // namespace vf::ui
