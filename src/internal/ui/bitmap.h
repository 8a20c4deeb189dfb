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

// The rows [top, bottom) of img at full width; empty when the range is.
Image CropRows(const Image& img, int top, int bottom);

}  // namespace vf::ui
