#pragma once
// The classic skin's pixel font, embedded at build time. The font is GNU
// Unifont (Debian package fonts-unifont); the skin asks for it by the
// family name in pixelFontFamilies, which registration maps to it.

#include "internal/base/error.h"

namespace vf {

// Registers the embedded font with the running Qt application. Interface
// thread, once at start.
vf::Result<void> registerPixelFont();

}  // namespace vf
