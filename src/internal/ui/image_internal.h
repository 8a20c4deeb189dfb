#pragma once
// The Qt side of Image and Svg, for the toolkit's painters and the platform.

#include <QImage>
#include <QSvgRenderer>

#include <memory>
#include <mutex>

#include "internal/ui/image.h"

namespace vf::ui {

struct Image::Impl {
  QImage img;  // ARGB32 premultiplied
};

struct Svg::Impl {
  uint64_t serial = 0;  // identity for caches (addresses can be reused)
  Size size;
  // QSvgRenderer is not safe for concurrent use; drawings may be shared
  // between the interface thread and a headless renderer.
  mutable std::mutex mu;
  std::unique_ptr<QSvgRenderer> renderer;
};

Image WrapQImage(QImage img);

}  // namespace vf::ui
