#pragma once
// A card's pager and actions: the page index per script, the pager row with
// its dots or bar, swipe paging, the action buttons and the interpreter of
// their action texts, and the default pager and actions of a result image.
// Views and operations on the app; interface thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/engine/result.h"
#include "internal/store/store.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

// The index within 0..total-1: wrapped around with wrap, else clamped.
int64_t normalizePage(int64_t i, int64_t total, bool wrap);
// Sets the script's page; a page that does not change runs nothing.
void setPageIndex(app& a, const std::string& id, int64_t index, int64_t total, bool wrap);
void stepPageIndex(app& a, const std::string& id, int64_t step, int64_t total, bool wrap);

void renderCardPager(ui::Frame& f, app& a, const palette& p, const store::Script& s, engine::Pager pg);
void renderPagerProgress(ui::Frame& f, app& a, const std::string& id, int64_t index, int64_t total, bool wrap,
                         const palette& p);
void renderCardActions(ui::Frame& f, app& a, const std::vector<engine::CardAction>& actions,
                       const engine::Image* image, const engine::Pager* pager, const palette& p,
                       const store::Script& s);
void dispatchCardAction(ui::Frame& f, app& a, const store::Script& s, const engine::Image* image,
                        const engine::Pager* pager, const engine::CardAction& act);
// Swipe paging on the card element: 32 px or more pages and swallows the click.
void handleCardPagerDrag(app& a, const ui::El& card, int64_t total, bool wrap, const store::Script& s);

// Saving and sharing a result image belong to the images part of the
// program; until it sets these, "save_image" and "share_image" do nothing.
struct imageOps {
  std::function<void(app&, const engine::Image&)> saveImageFile, shareImage;
};
imageOps& cardImageOps();

std::pair<engine::Pager, std::vector<engine::CardAction>> defaultImageInteractions(
    const std::vector<engine::Image>& images, int64_t index);

}  // namespace vf
