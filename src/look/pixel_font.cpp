/*
 * Registers the bytes between two external symbols as a font, then aliases the family name the
 * skin asks for to the family the platform reports.
 */
#include "look/pixel_font.h"

#include <string>

#include "internal/platform/window.h"

// The font's bytes, from the generated pixel_font_data.cpp.
extern "C" const unsigned char vf_pixel_font[];
// Only the address is used: one past the last byte, which gives the size.
extern "C" const unsigned char vf_pixel_font_end[];

namespace vf {

vf::Result<void> registerPixelFont() {
  auto family = platform::RegisterFont(vf_pixel_font, size_t(vf_pixel_font_end - vf_pixel_font));
  if (!family) return family.error();
  platform::AliasFont("Fusion Pixel 12px Prop zh-Hans", *family);
  return vf::Ok();
}

}  // namespace vf
