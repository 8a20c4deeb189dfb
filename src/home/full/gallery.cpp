/*
 * Draws an image-only result as one card: a dark stage, a caption row and, for more than one
 * image, a thumbnail strip. imageGalleryFull filters the images and settles the index once, then
 * hands the same list and index to the parts, so they agree within a frame. Arrows and thumbnails
 * only store a new index under the script's id in a.carouselIdx; carouselPosition reads it on the
 * next draw. The zoom is a single state in a.full, tied to the shown image by a key, and must be
 * reset before the stage is drawn.
 */
#include "home/full/gallery.h"

#include <algorithm>

#include "app/app.h"
#include "app/view_dims.h"
#include "home/image_save.h"
#include "home/result_images.h"
#include "internal/base/format.h"
#include "internal/base/numeric.h"
#include "internal/caps/caps.h"
#include "internal/platform/browser.h"
#include "internal/platform/clipboard.h"
#include "internal/ui/zoom.h"
#include "look/kit.h"
#include "look/page_width.h"
#include "look/palette.h"
#include "look/skin.h"
#include "look/tr.h"

namespace vf {

namespace {

// The badges over the stage stay dark in every theme: the stage is dark.
constexpr ui::Color stageBg = ui::Color::Hex(0x0B0F19);
constexpr ui::Color badgeEdge = ui::Color::Hex(0xFFFFFF, 46);
constexpr ui::Color white = ui::Color::Hex(0xFFFFFF);

// Indexes kept without a check, so the list must hold something and idx must come from
// carouselPosition.
void stage(ui::Frame& f, app& a, const store::Script& s, const std::vector<engine::Image>& kept, int64_t idx,
           float h) {
  const float r = skinCardRadius();
  // The card has no padding, so the stage touches its edge and rounds the two top corners by the
  // card's radius. The bottom ones stay square because the caption follows.
  ui::Stack st(f, {.key = "gallery-stage", .height = h, .fillWidth = true, .background = stageBg,
                   .radius = ui::Corners(r, r, 0, 0), .clip = true});
  // The stage asks for a larger bitmap (1920) than the thumbnails do (960). An empty one leads to
  // the placeholder text, while the arrows and the counter are still drawn.
  const ui::Image bm = bitmapOfMax(a, kept[size_t(idx)].Local, 1920);
  if (!bm.Empty()) {
    ui::ZoomPan zp(f, a.full.galleryZoom, {.key = format("gallery-zoom:%s", s.ID)});
    zp.Absolute(0, 0, 0, 0);
    ui::ImageView(f, bm, {.key = "gallery-img", .fit = ui::Fit::Contain}).Absolute(0, 0, 0, 0);
  } else {
    ui::Column ph(f, {.align = ui::Align::Center, .justify = ui::Align::Center});
    ph.Absolute(0, 0, 0, 0);
    ui::Text(f, tr("图片不能显示"), {.size = f.Theme().sizeSmall, .color = ui::Color::Hex(0x94A3B8)});
  }
  const int64_t n = int64_t(kept.size());
  if (n > 1) {
    // Centres the 36 high arrows: a stage 360 high puts them at (360 - 36) / 2 = 162. The floor of
    // 8 matters only for a stage lower than 52.
    const float top = std::max(8.f, (h - 36) / 2);
    for (int step : {-1, +1}) {
      ui::Row arrow(f, {.key = step < 0 ? "gallery-prev" : "gallery-next", .width = 36, .height = 36,
                        .align = ui::Align::Center, .justify = ui::Align::Center,
                        .background = ui::Color::Hex(0x0F172A, 158), .radius = 18, .border = 1,
                        .borderColor = badgeEdge, .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
      if (step < 0) arrow.Absolute(top, ui::Auto, ui::Auto, 14);
      else arrow.Absolute(top, 14, ui::Auto, ui::Auto);
      ui::Text(f, step < 0 ? "‹" : "›", {.size = 18, .weight = 700, .color = white, .noWrap = true});
      // the next frame's normalisation wraps the ends
      if (arrow.Clicked()) a.carouselIdx[s.ID] = idx + step;
    }
  }
  const ui::Color badgeBg = ui::Color::Hex(0x0F172A, 173);
  const ui::TextStyle badgeText{.size = f.Theme().sizeCaption, .weight = 600, .color = white, .noWrap = true};
  // A scale of 1.05 or less counts as not zoomed, so a tiny drift does not bring up the badge. A
  // click replaces the whole state, not just the scale.
  if (a.full.galleryZoom.scale > 1.05f) {
    ui::Row zoom(f, {.key = "gallery-zoom-reset", .padding = {4, 10}, .align = ui::Align::Center,
                     .background = badgeBg, .radius = 99, .border = 1, .borderColor = badgeEdge,
                     .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
    zoom.Absolute(ui::Auto, ui::Auto, 12, 14);
    ui::Text(f, format("%.1f×", a.full.galleryZoom.scale), badgeText);
    if (zoom.Clicked()) a.full.galleryZoom = {};
  }
  // The index counts from 0 and the badge from 1: idx 0 of five reads "1 / 5". A single image has
  // the badge too, as "1 / 1".
  ui::Row counter(f, {.key = "gallery-counter", .padding = {4, 10}, .align = ui::Align::Center,
                      .background = badgeBg, .radius = 99});
  counter.Absolute(ui::Auto, 14, 12, ui::Auto);
  ui::Text(f, format("%d / %d", idx + 1, n), badgeText);
}

// The buttons stand inside conditions and are drawn by being evaluated, so the test on the left of
// && decides whether a button appears at all. Swapping the two sides would draw it regardless.
void captionRow(ui::Frame& f, app& a, bool compact, const store::Script& s, const engine::Image& img,
                const engine::Result& res) {
  const palette p = pal(f);
  ui::Row row(f, {.key = "gallery-caption", .fillWidth = true, .padding = compact ? ui::Insets(12, 14) : ui::Insets(14, 18),
                  .gap = 14, .align = ui::Align::Center, .wrap = true});
  {
    ui::Column texts(f, {.minWidth = 200, .grow = 1, .gap = 3});
    ui::Text(f, img.Caption.empty() ? res.Title : img.Caption,
             {.size = f.Theme().sizeBody, .weight = 550, .lineHeight = 1.35f});
    // A status message takes the place of the result's subtitle, in the accent colour, for as long
    // as a.status is not empty. With both empty there is no second line.
    const bool st = !a.status.empty();
    if (const std::string& second = st ? a.status : res.Sub; !second.empty())
      ui::Text(f, second, {.size = f.Theme().sizeCaption, .color = st ? p.accent : p.muted});
  }
  ui::Row buttons(f, {.shrink = 0, .gap = 8, .align = ui::Align::Center, .wrap = true});
  if (!img.Local.empty() && primaryBtn(f, "gallery-save", tr("保存图片")).clicked) saveImageFile(a, img);
  if (caps::Platform() == "mobile" && btn(f, "gallery-share", tr("分享")).clicked) shareImage(a, img);
  if (btn(f, "gallery-copy", tr("复制链接")).clicked) {
    platform::copyToClipboard(img.URL);
    a.status = tr("已复制");
  }
  // safeURL is asked last, after a click, so it decides whether the address is opened and not
  // whether the button shows. A failure to open goes to the status line.
  if (!img.Source.empty() && btn(f, "gallery-source", tr("打开来源")).clicked && safeURL(img.Source)) {
    if (auto opened = platform::openURL(img.Source); !opened) a.status = opened.error().Message();
  }
  // The rest of this frame still draws from the image list, so clearing waits until the frame is
  // over. The closure copies s because it outlives this call's reference.
  if (btn(f, "gallery-clear", tr("清空图片历史")).clicked) f.AfterFrame([&a, s](ui::Frame&) { a.clearImages(s); });
}

// Positions here are positions in kept, the same numbering the arrows store.
void thumbnails(ui::Frame& f, app& a, bool compact, const store::Script& s, const std::vector<engine::Image>& kept,
                int64_t idx) {
  const palette p = pal(f);
  ui::Box(f, {.height = 1, .shrink = 0, .fillWidth = true, .background = p.hairline});
  ui::Scroll strip(f, {.key = "gallery-thumbs", .fillWidth = true, .padding = {10, compact ? 14.f : 18.f}, .gap = 8,
                       .align = ui::Align::Center},
                   ui::ScrollAxis::Horizontal);
  for (int64_t i = 0; i < int64_t(kept.size()); ++i) {
    const bool current = i == idx;
    ui::Stack th(f, {.key = format("thumb:%s:%d", s.ID, i), .width = 88, .height = 50, .shrink = 0,
                     .radius = 6, .border = current ? 2.f : 1.f, .borderColor = current ? p.accent : p.hairline,
                     .opacity = current ? 1.f : 0.68f, .clip = true, .cursor = ui::Cursor::Pointer,
                     .sense = ui::Sense::Click});
    // Without a bitmap a plain box fills the slot, so the strip keeps its spacing and the image
    // can still be picked.
    if (const ui::Image bm = bitmapOfMax(a, kept[size_t(i)].Local, 960); !bm.Empty())
      ui::ImageView(f, bm, {.fit = ui::Fit::Cover}).Absolute(0, 0, 0, 0);
    else
      ui::Box(f, {.background = p.chip}).Absolute(0, 0, 0, 0);
    // The highlight was chosen from idx above, so it moves to the clicked image on the next draw.
    if (th.Clicked()) a.carouselIdx[s.ID] = i;
  }
}

}  // namespace

float galleryStageHeight(app& a, bool compact) {
  // With a content width of 1000 and a window 900 high the stage is 562.5, inside 360 to 660. In a
  // window 600 high the upper limit would be 360, so the 420 floor applies and the stage is 420.
  // That floor also keeps the upper limit above the lower one.
  const float c = contentW(a.mainWindow.width, compact, a.set.SidebarCollapsed);
  if (compact) return clampF(9 * c / 16, 220, 320);
  return clampF(9 * c / 16, 360, std::max(420.f, a.mainWindow.height - 240));
}

void imageGalleryFull(ui::Frame& f, app& a, bool compact, const store::Script& s, const engine::Result& res) {
  const std::vector<engine::Image> kept = keptImages(res.Images);
  if (kept.empty()) return;
  const int64_t idx = carouselPosition(a, s.ID, int64_t(kept.size()));
  // The key joins script id and index, so moving to another image or another script's gallery
  // starts unzoomed, while redrawing the same position keeps the user's zoom and pan.
  if (std::string key = format("%s:%d", s.ID, idx); key != a.full.galleryZoomKey) {
    a.full.galleryZoom = {};
    a.full.galleryZoomKey = std::move(key);
  }
  skinCard card(f, {.key = "gallery", .fillWidth = true, .padding = 0, .gap = 0});
  stage(f, a, s, kept, idx, galleryStageHeight(a, compact));
  captionRow(f, a, compact, s, kept[size_t(idx)], res);
  if (kept.size() > 1) thumbnails(f, a, compact, s, kept, idx);
}

}  // namespace vf
