// Bitmaps and SVG drawings over QImage and QtSvg.
#include "internal/ui/image.h"
#include "internal/ui/bitmap.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <mutex>

#include "internal/base/format.h"
#include "internal/ui/image_internal.h"

namespace vf::ui {

// The colour is given with straight alpha and fill converts it: red 255 at alpha 128 is stored as
// 128.
Image Image::Filled(int w, int h, Color c) {
  auto impl = std::make_shared<Impl>();
  impl->img = QImage(w, h, QImage::Format_ARGB32_Premultiplied);
  impl->img.fill(QColor(c.r, c.g, c.b, c.a));
  return Image(std::move(impl));
}

Image ImageFromPixels(int w, int h, std::span<const Color> px) {
  // Multiplying as size_t keeps large sides from overflowing int. A count that doesn't match the
  // size gives an empty image, so the loop below can't read past px.
  if (w <= 0 || h <= 0 || px.size() != size_t(w) * size_t(h)) return {};
  auto impl = std::make_shared<Image::Impl>();
  // Colours arrive with straight alpha, so they are written to a straight format first and
  // premultiplied in one conversion at the end.
  QImage q(w, h, QImage::Format_ARGB32);
  for (int y = 0; y < h; y++) {
    QRgb* row = reinterpret_cast<QRgb*>(q.scanLine(y));
    for (int x = 0; x < w; x++) {
      // Pixels run row by row from the top: with w 10, x 2 and y 1 read index 12.
      const Color c = px[size_t(y) * size_t(w) + size_t(x)];
      row[x] = qRgba(c.r, c.g, c.b, c.a);
    }
  }
  impl->img = q.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return Image(std::move(impl));
}

int Image::Width() const { return impl_ ? impl_->img.width() : 0; }
int Image::Height() const { return impl_ ? impl_->img.height() : 0; }

Color Image::Pixel(int x, int y) const {
  // An empty image or a point outside it yields a default Color, not an error.
  if (!impl_ || x < 0 || y < 0 || x >= impl_->img.width() || y >= impl_->img.height()) return {};
  // pixelColor undoes the premultiplying, so colours of low alpha come back rounded, and at alpha
  // 0 the original colour is lost.
  QColor c = impl_->img.pixelColor(x, y);
  return {uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue()), uint8_t(c.alpha())};
}

vf::Result<std::string> Image::EncodePNG() const {
  if (!impl_) return vf::Errorf("ui: encode png: empty image");
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  if (!impl_->img.save(&buf, "PNG")) return vf::Errorf("ui: encode png failed");
  // PNG data contains zero bytes, so the length must be passed along.
  return std::string(bytes.constData(), size_t(bytes.size()));
}

vf::Result<void> Image::SavePNG(const std::string& path) const {
  if (!impl_) return vf::Errorf("ui: save png %s: empty image", path);
  // The format is named outright, so the path's suffix has no say in it.
  if (!impl_->img.save(QString::fromStdString(path), "PNG")) return vf::Errorf("ui: save png %s failed", path);
  return vf::Ok();
}

// Searches from the bottom up and stops at the first row with a differing pixel; -1 means empty or
// all alike. Alpha is not compared. With tolerance 8, a channel of 208 still matches 200, while
// 209 does not.
int LastRowUnlike(const Image& img, Color c, int tolerance) {
  if (img.Empty()) return -1;
  // Straight alpha makes the channels comparable with c; premultiplied ones would look darker
  // wherever the image is translucent.
  const QImage q = img.impl()->img.convertToFormat(QImage::Format_ARGB32);
  auto far = [tolerance](int a, int b) { return std::abs(a - b) > tolerance; };
  for (int y = q.height() - 1; y >= 0; y--) {
    const QRgb* row = reinterpret_cast<const QRgb*>(q.constScanLine(y));
    for (int x = 0; x < q.width(); x++) {
      const QRgb p = row[x];
      if (far(qRed(p), c.r) || far(qGreen(p), c.g) || far(qBlue(p), c.b)) return y;
    }
  }
  return -1;
}

Image CropRows(const Image& img, int top, int bottom) {
  if (img.Empty()) return {};
  const QImage& q = img.impl()->img;
  // bottom is exclusive. In an image 100 rows high, -5 to 140 becomes 0 to 100, the whole image,
  // while 100 to 140 leaves nothing and returns an empty one.
  top = std::max(top, 0);
  bottom = std::min(bottom, q.height());
  if (bottom <= top) return {};
  return WrapQImage(q.copy(0, top, q.width(), bottom - top));
}

namespace {

vf::Result<Svg> parseSvgBytes(const QByteArray& bytes) {
  auto impl = std::make_shared<Svg::Impl>();
  // Gives each parse in the process its own number, on any thread. A document that then proves
  // invalid uses one up too, so there may be gaps.
  static std::atomic<uint64_t> serial{1};
  impl->serial = serial.fetch_add(1);
  impl->renderer = std::make_unique<QSvgRenderer>(bytes);
  if (!impl->renderer->isValid()) return ErrBadSvg;
  QSizeF size = impl->renderer->viewBoxF().size();
  // A view box without a positive width and height can't give a size, so the renderer's default
  // size stands in.
  if (size.isEmpty()) size = impl->renderer->defaultSize();
  impl->size = {float(size.width()), float(size.height())};
  return Svg(std::move(impl));
}

// A reader over a copy of the bytes that turns pictures upright by their
// EXIF orientation.
struct byteReader {
  // The order of the members matters: buf points at data and reader at buf. They are destroyed in
  // reverse, so nothing outlives what it reads from.
  QByteArray data;
  QBuffer buf;
  QImageReader reader;
  explicit byteReader(std::span<const uint8_t> bytes)
      : data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), buf(&data) {
    buf.open(QIODevice::ReadOnly);
    reader.setDevice(&buf);
    reader.setAutoTransform(true);
  }
};

}  // namespace

vf::Result<Image> DecodeImage(std::span<const uint8_t> bytes) { return DecodeImageLimited(bytes, 0); }

vf::Result<Image> DecodeImageLimited(std::span<const uint8_t> bytes, int64_t maxPixels) {
  byteReader br(bytes);
  QImageReader& reader = br.reader;
  const QByteArray& data = br.data;
  // A limit of 0 or less means none. The product is taken in 64 bits, as 50000 x 50000 would
  // overflow int.
  auto tooLarge = [maxPixels](QSize s) { return maxPixels > 0 && int64_t(s.width()) * s.height() > maxPixels; };
  // Asked before read, so a picture that states too large a size is refused before its pixels are
  // decoded.
  if (QSize s = reader.size(); s.isValid() && tooLarge(s)) return ErrImageTooLarge;
  QImage img = reader.read();
  // An SVG that the reader managed to draw is set aside and drawn again by the path below, so
  // drawings take the same route whether or not the reader knows them.
  if (!img.isNull() && reader.format() != "svg") {
    auto impl = std::make_shared<Image::Impl>();
    impl->img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return Image(std::move(impl));
  }
  // SVG documents with a positive size become bitmaps of that size.
  auto svg = parseSvgBytes(data);
  if (!svg) return ErrBadImage;
  Size sz = svg->NaturalSize();
  QSize def = svg->impl()->renderer->defaultSize();
  if (def.width() <= 0 || def.height() <= 0 || sz.w <= 0 || sz.h <= 0) return ErrBadImage;
  // Checked again for drawings, since the reader may have reported no size above.
  if (tooLarge(def)) return ErrImageTooLarge;
  auto impl = std::make_shared<Image::Impl>();
  impl->img = QImage(def, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, which would show wherever the drawing paints nothing.
  impl->img.fill(Qt::transparent);
  QPainter p(&impl->img);
  svg->impl()->renderer->render(&p);
  p.end();
  return Image(std::move(impl));
}

vf::Result<Image> DecodeImageFitted(std::span<const uint8_t> bytes, int maxSide) {
  byteReader br(bytes);
  QImageReader& reader = br.reader;
  // A turn by the orientation swaps the sides, which leaves the longer one
  // where it was: the scale worked out on the stored size holds upright.
  auto fitted = [maxSide](QSize s) {
    const int longer = std::max(s.width(), s.height());
    if (maxSide <= 0 || longer <= maxSide) return s;
    const double k = double(maxSide) / longer;
    // The longer side is set to maxSide outright, so rounding can't leave it one short. 4000 x
    // 3000 with maxSide 1000 gives 1000 x 750; 5000 x 3 with 100 gives 100 x 1, as the floor of
    // 0.06 would be an empty side.
    auto side = [&](int v) { return v == longer ? maxSide : std::max(1, int(std::floor(v * k))); };
    return QSize(side(s.width()), side(s.height()));
  };
  if (QSize s = reader.size(); s.isValid() && reader.format() != "svg") {
    // Must be set before read, which then delivers the picture already scaled. Small pictures are
    // not enlarged, since fitted returns their size unchanged.
    if (QSize want = fitted(s); want != s) reader.setScaledSize(want);
    QImage img = reader.read();
    if (img.isNull()) return ErrBadImage;
    return WrapQImage(img.convertToFormat(QImage::Format_ARGB32_Premultiplied));
  }
  // No size in the header (or a drawing): decode, then scale.
  auto whole = DecodeImage(bytes);
  if (!whole) return whole.error();
  const QImage& img = whole->impl()->img;
  QSize want = fitted(img.size());
  if (want == img.size()) return whole;
  // want already carries the proportions, so the scaling must hit it exactly and not fit the
  // picture inside it.
  return WrapQImage(img.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

vf::Result<Image> LoadImage(const std::string& path) {
  QImageReader reader(QString::fromStdString(path));
  reader.setAutoTransform(true);
  QImage img = reader.read();
  // A file that can't be opened also ends here, as read returns a null image for it. The error
  // wraps ErrBadImage and adds the path.
  if (img.isNull()) return vf::Errorf("ui: load image %s: %w", path, ErrBadImage);
  auto impl = std::make_shared<Image::Impl>();
  impl->img = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return Image(std::move(impl));
}

Size Svg::NaturalSize() const { return impl_ ? impl_->size : Size{}; }

vf::Result<Svg> ParseSVG(std::string_view text) {
  // QByteArray copies the text, so the caller's buffer need not outlive the call.
  return parseSvgBytes(QByteArray(text.data(), qsizetype(text.size())));
}

// Takes the image in whatever format it has; the decoders convert to premultiplied before they
// call this.
Image WrapQImage(QImage img) {
  auto impl = std::make_shared<Image::Impl>();
  impl->img = std::move(img);
  return Image(std::move(impl));
}

}  // namespace vf::ui
