/*
 * Draws a script's result images from their local copies, either as a carousel inside a card or as
 * a cover that fills it. Both paths drop images without a copy, bring the script's stored position
 * into range and take one bitmap from the cache in a.home.bitmaps. Both end in the same pager and
 * action rows. Positions therefore count kept images, not the script's full list.
 */
#include "home/result_images.h"

#include "app/app.h"
#include "app/refresh_controls.h"
#include "home/card.h"
#include "home/card_pager.h"
#include "home/full/full_view.h"
#include "home/full/gallery.h"
#include "home/image_save.h"
#include "internal/base/files.h"
#include "internal/base/format.h"
#include "internal/ui/bitmap.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

std::vector<engine::Image> keptImages(const std::vector<engine::Image>& images) {
  std::vector<engine::Image> kept;
  for (const engine::Image& im : images)
    if (!im.Local.empty()) kept.push_back(im);
  return kept;
}

ui::Image bitmapOfMax(app& a, const std::string& path, int limit) {
  // The 960 limit uses the bare path as key and other limits get a prefix, as in
  // "1920:/x/big.jpg", so one file can hold an entry per size.
  const std::string key = limit == 960 ? path : format("%d:%s", limit, path);
  auto& bitmaps = a.home.bitmaps;
  if (auto it = bitmaps.find(key); it != bitmaps.end()) return it->second;
  ui::Image img;
  if (auto bytes = files::ReadFile(path)) {
    auto dec = ui::DecodeImageFitted({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, limit);
    if (dec) img = *dec;
  }
  bitmaps.emplace(key, img);
  return img;
}

int64_t carouselPosition(app& a, const std::string& id, int64_t n) {
  auto it = a.carouselIdx.find(id);
  // A script without an entry starts at 0, and positions wrap: -1 of 4 becomes 3, 5 of 3 becomes
  // 2. Callers rule out n = 0 first and then index the list with the result unchecked.
  const int64_t idx = normalizePage(it == a.carouselIdx.end() ? 0 : it->second, n, true);
  a.carouselIdx[id] = idx;
  return idx;
}

void imageCarousel(ui::Frame& f, app& a, const std::vector<engine::Image>& images, float w, float h,
                   const store::Script& s) {
  const std::vector<engine::Image> kept = keptImages(images);
  if (kept.empty()) return;
  const int64_t idx = carouselPosition(a, s.ID, int64_t(kept.size()));
  const palette p = pal(f);
  ui::Column col(f, {.key = "carousel", .gap = 6});
  const std::string key = format("carousel-img:%s", s.ID);
  if (ui::Image bmp = bitmapOfMax(a, kept[size_t(idx)].Local, 960); !bmp.Empty()) {
    ui::ImageView(f, bmp, {.key = key, .width = w, .height = h, .fit = ui::Fit::Cover, .radius = 7});
  } else {
    ui::Column ph(f, {.key = key, .width = w, .height = h, .align = ui::Align::Center,
                      .justify = ui::Align::Center, .background = p.chip, .radius = 7});
    ui::Text(f, tr("图片不能显示"), {.size = f.Theme().sizeSmall, .color = p.muted});
  }
  // The empty result selects the default pager and actions; a script's own are not passed on here.
  carouselRowsForResult(f, a, kept, idx, s, engine::Result{});
}

void carouselRowsForResult(ui::Frame& f, app& a, const std::vector<engine::Image>& kept, int64_t idx,
                           const store::Script& s, const engine::Result& res) {
  if (kept.empty()) return;
  auto [pg, acts] = defaultImageInteractions(kept, idx);
  if (res.Pager) {
    engine::Pager own = *res.Pager;
    // The script's own total gives way to the kept count, since idx runs over kept images: a pager
    // declaring 2 over five pictures reads "1 / 5".
    own.Total = int64_t(kept.size());
    if (own.Label.empty()) own.Label = kept[size_t(idx)].Caption;
    pg = own;
  }
  if (!res.Actions.empty()) acts = res.Actions;
  const palette p = pal(f);
  renderCardPager(f, a, p, s, pg);
  // Takes the pager after the override above, so both rows work from the same one.
  renderCardActions(f, a, acts, &kept[size_t(idx)], &pg, p, s);
}

std::optional<cover> coverOf(app& a, bool flag, const store::Script& s, const engine::Result& res) {
  if (!flag) return std::nullopt;
  cover c{.shown = keptImages(res.Images)};
  if (c.shown.empty()) return std::nullopt;
  c.idx = carouselPosition(a, s.ID, int64_t(c.shown.size()));
  // Decodes the shown picture alone. If that fails there is no cover, even when other pictures
  // would decode.
  c.bm = bitmapOfMax(a, c.shown[size_t(c.idx)].Local, 960);
  if (c.bm.Empty()) return std::nullopt;
  return c;
}

void coverCard(ui::Frame& f, app& a, const cover& c, const std::string& title, int cls, bool visible,
               const store::Script& s, const engine::Result& res, const engine::Layout& lay) {
  const palette p = pal(f);
  // Drawn before the overlay so that the overlay lies on top of it.
  ui::ImageView(f, c.bm, {.key = "cover-img", .fit = ui::Fit::Cover, .radius = skinCardRadius()}).Absolute(0, 0, 0, 0);
  ui::Column over(f, {.key = "cover-overlay", .padding = 10, .gap = 6});
  over.Absolute(0, 0, 0, 0);
  if (!visible) {
    over.Opacity(0);  // and nothing in it to press
    return;
  }
  {
    ui::Row top(f, {.fillWidth = true, .align = ui::Align::Center});
    ui::Spacer(f);
    ui::Row bar(f, {.key = "cover-buttons", .padding = {2, 4}, .gap = 2, .align = ui::Align::Center,
                    .background = p.card.Alpha(0.9f), .radius = 7});
    refreshButton(f, a, true, s);
    sizeButton(f, a, cls, true, s);
  }
  ui::Spacer(f);
  ui::Column info(f, {.key = "cover-info", .fillWidth = true, .padding = 10, .gap = 4,
                      .background = p.card.Alpha(0.92f), .radius = 9});
  ui::Text(f, title, {.size = f.Theme().sizeBody, .weight = 600, .color = p.text, .noWrap = true});
  if (lay.Summary != "hide" && !res.Sub.empty())
    ui::Text(f, res.Sub, {.size = f.Theme().sizeSmall, .color = p.muted, .noWrap = true}).MinWidth(0);
  carouselRowsForResult(f, a, c.shown, c.idx, s, res);
}

void registerResultImageViews() {
  // The hook passes the script before the images and imageCarousel takes it last, hence the
  // lambda.
  imageViews().carousel = [](ui::Frame& f, app& a, const store::Script& s, const std::vector<engine::Image>& images,
                             float w, float h) { imageCarousel(f, a, images, w, h, s); };
  imageViews().gallery = imageGalleryFull;
  cardImageOps().saveImageFile = saveImageFile;
  cardImageOps().shareImage = shareImage;
}

}  // namespace vf
