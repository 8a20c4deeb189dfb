#pragma once
// Decoded bitmaps and parsed SVG drawings. Both are cheap shared handles:
// copies share one decoded picture, which is immutable once made.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/ui/types.h"

namespace vf::ui {

class Image {
 public:
  Image() = default;
  // An image of w x h pixels filled with c.
  static Image Filled(int w, int h, Color c);
  bool Empty() const { return !impl_; }
  int Width() const;
  int Height() const;
  Color Pixel(int x, int y) const;
  // PNG bytes of the image; an empty image gives an error.
  vf::Result<std::string> EncodePNG() const;
  vf::Result<void> SavePNG(const std::string& path) const;

  struct Impl;
  explicit Image(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  const Impl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const Impl> impl_;
};

class Painter;
// Paints into a new w x h image (pixels; scale device pixels per unit).
// Interface thread, or any thread once a Qt GUI application exists.
Image RenderImage(int w, int h, float scale, const std::function<void(Painter&)>& paint);

// Decodes PNG, JPEG, GIF, BMP or WebP bytes (EXIF orientation applied), or
// else an SVG document with a positive width and height. Pure; any thread.
vf::Result<Image> DecodeImage(std::span<const uint8_t> bytes);
vf::Result<Image> LoadImage(const std::string& path);

// A parsed SVG drawing. Icons drawn with a tint use the drawing's coverage
// (alpha) only, so "currentColor" strokes take the tint colour.
class Svg {
 public:
  Svg() = default;
  bool Empty() const { return !impl_; }
  Size NaturalSize() const;

  struct Impl;
  explicit Svg(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  const Impl* impl() const { return impl_.get(); }

 private:
  std::shared_ptr<const Impl> impl_;
};

inline const vf::Error ErrBadSvg = vf::Sentinel("ui: svg does not parse");
inline const vf::Error ErrBadImage = vf::Sentinel("ui: image does not decode");

// Parses an SVG document. Safe from any thread.
vf::Result<Svg> ParseSVG(std::string_view text);

}  // namespace vf::ui
