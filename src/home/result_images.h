#pragma once
// Result images on the interface side: the bitmap cache over the pipeline's
// kept copies and the image carousel with its pager and action rows.
// Interface thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "internal/engine/result.h"
#include "internal/store/store.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// The images of the list that have a kept copy, in list order.
std::vector<engine::Image> keptImages(const std::vector<engine::Image>& images);

// The file decoded upright and fitted within limit pixels, once per path and
// limit for the program's life; an empty image when it cannot be read or
// decoded (remembered too, so a file that appears later is not tried again).
ui::Image bitmapOfMax(app& a, const std::string& path, int limit);

// The script's shown image position normalised to n kept images and stored back.
int64_t carouselPosition(app& a, const std::string& id, int64_t n);

// The current kept image over w x h with its pager and actions below;
// nothing at all without kept images.
void imageCarousel(ui::Frame& f, app& a, const std::vector<engine::Image>& images, float w, float h,
                   const store::Script& s);
// The pager and action rows for the kept image at idx: the result's own
// pager (over all the images) and actions where it has them, else the defaults.
void carouselRowsForResult(ui::Frame& f, app& a, const std::vector<engine::Image>& kept, int64_t idx,
                           const store::Script& s, const engine::Result& res);

// The picture a cover card shows: the kept images and the position of the
// one shown, whose 960-pixel bitmap is bm. Made anew every frame.
struct cover {
  ui::Image bm;
  std::vector<engine::Image> shown;
  int64_t idx = 0;
};
// The card's cover, or none when flag is clear (the frame's conditions), no
// image is kept or the shown one does not decode.
std::optional<cover> coverOf(app& a, bool flag, const store::Script& s, const engine::Result& res);
// The whole content of a cover card: the picture over the card and the
// overlay with the card buttons, title, subtitle, pager and actions, shown
// with visible and otherwise transparent and inert.
void coverCard(ui::Frame& f, app& a, const cover& c, const std::string& title, int cls, bool visible,
               const store::Script& s, const engine::Result& res, const engine::Layout& lay);

// Sets the card and full-page hooks that draw result images.
void registerResultImageViews();

}  // namespace vf
