#pragma once
// Bitmap operations beyond image.h: decoding with a size limit for pictures
// from untrusted sources, and cutting rows. Pure; any thread.

#include <cstdint>
#include <span>

#include "internal/ui/image.h"

namespace vf::ui {

inline const vf::Error ErrImageTooLarge = vf::Sentinel("ui: image too large");

// As DecodeImage, but a picture of more than maxPixels pixels (read from its
// header, before anything is decoded) gives ErrImageTooLarge.
vf::Result<Image> DecodeImageLimited(std::span<const uint8_t> bytes, int64_t maxPixels);

// As DecodeImage, but scaled down while reading (upright first, aspect kept)
// so that neither side exceeds maxSide; the shorter side is rounded down and
// at least 1. A picture within the limit keeps its size. A large photo is
// never held at full size where the format can decode scaled.
vf::Result<Image> DecodeImageFitted(std::span<const uint8_t> bytes, int maxSide);

// The lowest row holding a pixel whose red, green or blue differs from c by
// more than tolerance (alpha is not compared); -1 when there is none.
int LastRowUnlike(const Image& img, Color c, int tolerance);

// An image of w x h pixels taken row by row from px (w * h colours, not
// premultiplied); empty when px has another size.
Image ImageFromPixels(int w, int h, std::span<const Color> px);

// The rows [top, bottom) of img at full width; empty when the range is.
Image CropRows(const Image& img, int top, int bottom);

}  // namespace vf::ui
