#pragma once
// The gallery of an image-only result on the full page: a dark stage with
// the current kept image to zoom and pan, arrows, zoom and counter badges,
// the caption row with its buttons and the thumbnail strip. A view:
// interface thread, every frame.

#include "internal/engine/result.h"
#include "internal/store/store.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// The stage's height for the window: 9/16 of the content width, within
// 360 and the window height less 240 (at least 420); 220 to 320 compact.
float galleryStageHeight(app& a, bool compact);

// Nothing without kept images.
void imageGalleryFull(ui::Frame& f, app& a, bool compact, const store::Script& s, const engine::Result& res);

}  // namespace vf
