/*
 * Keeps a page index per script in carouselIdx and moves it from buttons, dots, swipes and action
 * texts. Relative moves go through stepPageIndex, absolute ones through setPageIndex, which stores
 * a changed index and invalidates the script. Drawing the pager also writes the index back inside
 * the current range, since the number of pages can differ from the one it was stored for. Action
 * buttons hand their text to dispatchCardAction, which also interprets the texts that
 * defaultImageInteractions builds for an image.
 */
#include "home/card_pager.h"

#include <charconv>

#include "app/app.h"
#include "app/view_dims.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "internal/platform/browser.h"
#include "internal/platform/clipboard.h"
#include "internal/ui/menus.h"
#include "look/kit.h"
#include "look/tr.h"

namespace vf {

// One object for the whole program, returned by reference so that assigning its functions changes
// what dispatchCardAction calls.
imageOps& cardImageOps() {
  static imageOps ops;
  return ops;
}

// With wrap, i % n can be negative in C++, so n is added before the second remainder: -1 of 5
// gives (5 - 1) % 5 = 4, and 5 of 5 gives 0. Without wrap the same two inputs give 0 and 4. With
// no pages the result is 0.
int64_t normalizePage(int64_t i, int64_t n, bool wrap) {
  if (n < 1) return 0;
  if (wrap) return (n + i % n) % n;
  return std::clamp<int64_t>(i, 0, n - 1);
}

namespace {

// Looks up without inserting, so asking for the page of a script that was never paged leaves the
// map as it was.
int64_t storedPage(app& a, const std::string& id) {
  auto it = a.carouselIdx.find(id);
  return it == a.carouselIdx.end() ? 0 : it->second;
}

// A decimal integer with an optional sign and nothing else.
std::optional<int64_t> parseInt(std::string_view t) {
  if (t.empty()) return std::nullopt;
  size_t i = t[0] == '+' || t[0] == '-' ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  int64_t v = 0;
  // from_chars takes no plus sign, which is why the sign is stepped over above. Leftover text, as
  // in "12a", or a number too large for 64 bits makes the whole text invalid.
  auto [end, ec] = std::from_chars(t.data() + i, t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return t[0] == '-' ? -v : v;
}

// The text cut at its first "=", both sides trimmed; none without "=".
std::optional<std::pair<std::string, std::string>> keyValue(std::string_view rest) {
  const size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // Later "=" signs stay in the value: "a=b=c" gives "a" and "b=c".
  return std::pair{text::Trimmed(rest.substr(0, eq)), text::Trimmed(rest.substr(eq + 1))};
}

}  // namespace

void setPageIndex(app& a, const std::string& id, int64_t index, int64_t total, bool wrap) {
  if (total <= 0) return;
  const int64_t next = normalizePage(index, total, wrap);
  if (next == storedPage(a, id)) return;
  a.carouselIdx[id] = next;
  a.invalidate(id);
  // A draft with this script's id is invalidated under its own key, so it follows the page change
  // too.
  if (a.draft.ID == id && !a.draft.ID.empty()) a.invalidate("draft");
}

void stepPageIndex(app& a, const std::string& id, int64_t step, int64_t total, bool wrap) {
  if (total < 2) return;
  const int64_t cur = normalizePage(storedPage(a, id), total, wrap);
  // The stored index may lie beyond a total that has shrunk. Storing the corrected one first makes
  // setPageIndex compare against a valid page: 7 of 5 without wrap becomes 4, and a step forward
  // then stays there.
  a.carouselIdx[id] = cur;
  setPageIndex(a, id, cur + step, total, wrap);
}

void renderPagerProgress(ui::Frame& f, app& a, const std::string& id, int64_t index, int64_t total, bool wrap,
                         const palette& p) {
  if (total < 2) return;
  if (total > 10) {
    // Index 2 of 12 fills 3 / 12 = 0.25 of the bar. On the last page the fraction is 1 and the box
    // for the remainder is left out.
    const float frac = float(index + 1) / float(total);
    ui::Row bar(f, {.key = "pg-bar", .height = 4, .fillWidth = true, .radius = 2, .clip = true});
    bar.Background(p.hairline);
    ui::Box(f, {.grow = frac, .basis = 0, .fillHeight = true, .background = p.accent, .radius = 2});
    if (1 - frac > 0) ui::Box(f, {.grow = 1 - frac, .basis = 0, .fillHeight = true});
    return;
  }
  ui::Row dots(f, {.key = "pg-dots", .fillWidth = true, .gap = 5, .align = ui::Align::Center,
                   .justify = ui::Align::Center});
  dots.Access(ui::Role::TabList);
  for (int64_t i = 0; i < total; ++i) {
    const bool cur = i == index;
    ui::Row dot(f, {.key = format("pg-dot:%s:%d", id, i), .width = cur ? 18.f : 6.f, .height = 5, .shrink = 0,
                    .background = cur ? p.accent : p.faint.Alpha(0.45f), .radius = 2.5f,
                    .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
    dot.Access(ui::Role::Tab, format("%d / %d", i + 1, total)).AccessStates(ui::ASelected, cur);
    if (dot.Clicked()) setPageIndex(a, id, i, total, wrap);
  }
}

void renderCardPager(ui::Frame& f, app& a, const palette& p, const store::Script& s, engine::Pager pg) {
  const ui::TextStyle labelStyle{.size = f.Theme().sizeSmall, .color = p.muted, .singleLine = true};
  if (pg.Total <= 1) {
    if (!pg.Label.empty()) ui::Text(f, pg.Label, labelStyle).MinWidth(0);
    return;
  }
  const int64_t idx = normalizePage(storedPage(a, s.ID), pg.Total, pg.Wrap);
  a.carouselIdx[s.ID] = idx;
  ui::Column col(f, {.key = "pager", .fillWidth = true, .gap = 5});
  {
    ui::Row row(f, {.fillWidth = true, .gap = 8, .align = ui::Align::Center});
    if (btn(f, "pg-prev:" + s.ID, "‹").el.AccessName(tr("上一页")).Clicked())
      stepPageIndex(a, s.ID, -1, pg.Total, pg.Wrap);
    {
      ui::Row lbl(f, {.minWidth = 0, .grow = 1, .clip = true});
      ui::Text(f, pg.Label, labelStyle).MinWidth(0);
    }
    ui::Text(f, format("%d / %d", idx + 1, pg.Total),
             {.size = f.Theme().sizeCaption, .color = p.faint, .tabular = true, .noWrap = true});
    if (btn(f, "pg-next:" + s.ID, "›").el.AccessName(tr("下一页")).Clicked())
      stepPageIndex(a, s.ID, +1, pg.Total, pg.Wrap);
  }
  // Read again from the map, because a click on either button above has already changed it in this
  // frame, while idx still holds the page before the click.
  if (pg.ShowProgress) renderPagerProgress(f, a, s.ID, a.carouselIdx[s.ID], pg.Total, pg.Wrap, p);
}

void renderCardActions(ui::Frame& f, app& a, const std::vector<engine::CardAction>& actions,
                       const engine::Image* image, const engine::Pager* pager, const palette&,
                       const store::Script& s) {
  if (actions.empty()) return;
  ui::Row row(f, {.key = "actions", .gap = 6, .align = ui::Align::Center, .wrap = true});
  for (size_t i = 0; i < actions.size(); ++i) {
    const engine::CardAction& act = actions[i];
    if (text::TrimSpace(act.Label).empty()) continue;
    // The position in the list keeps the keys apart when two actions share an ID.
    const std::string key = format("cact:%s:%d:%s", s.ID, i, act.ID);
    const ui::Control c = act.Style == "primary" ? primaryBtn(f, key, act.Label) : btn(f, key, act.Label);
    if (c.clicked && !act.Disabled) dispatchCardAction(f, a, s, image, pager, act);
  }
}

void dispatchCardAction(ui::Frame& f, app& a, const store::Script& s, const engine::Image* image,
                        const engine::Pager* pager, const engine::CardAction& act) {
  const std::string t = text::Trimmed(act.Action);
  if (t.empty() || act.Disabled) return;
  // Without a pager the total is 0, and the page actions then do nothing, as both page functions
  // return early on it.
  const int64_t total = pager ? pager->Total : 0;
  const bool wrap = pager ? pager->Wrap : true;
  auto rest = [&t](std::string_view prefix) -> std::optional<std::string_view> {
    if (!t.starts_with(prefix)) return std::nullopt;
    return std::string_view(t).substr(prefix.size());
  };
  if (t == "page:prev") return stepPageIndex(a, s.ID, -1, total, wrap);
  if (t == "page:next") return stepPageIndex(a, s.ID, +1, total, wrap);
  if (auto r = rest("page:set:")) {
    if (auto n = parseInt(text::TrimSpace(*r))) setPageIndex(a, s.ID, *n, total, wrap);
    return;
  }
  if (auto r = rest("copy:")) {
    platform::copyToClipboard(*r);
    a.status = tr("已复制");
    ui::ShowToast(f, a.status);
    return;
  }
  if (auto r = rest("open_url:")) {
    const std::string url = text::Trimmed(*r);
    // The address comes from the action text, so it has to pass safeURL before the platform opens
    // it.
    if (!safeURL(url)) return;
    if (auto opened = platform::openURL(url); !opened) a.status = opened.error().Message();
    return;
  }
  if (t == "save_image") {
    if (image && !image->Local.empty() && cardImageOps().saveImageFile) cardImageOps().saveImageFile(a, *image);
    return;
  }
  if (t == "share_image") {
    if (image && cardImageOps().shareImage) cardImageOps().shareImage(a, *image);
    return;
  }
  if (t == "refresh") return a.refreshScript(s);
  if (auto r = rest("set_var:")) {
    if (auto kv = keyValue(*r)) a.setVar(kv->first, kv->second, s);
    return;
  }
  if (auto r = rest("set_view:")) {
    auto kv = keyValue(*r);
    if (!kv) return;
    auto [meta, err] = a.metaOf(s);
    if (err) return;
    for (size_t d = 0; d < meta.Dims.size(); ++d) {
      if (meta.Dims[d].Key != kv->first) continue;
      const auto& opts = meta.Dims[d].Options;
      for (size_t o = 0; o < opts.size(); ++o) {
        // The wanted text may be the option's value, so 7.0 is matched by "7", or its label. The
        // break ends the search within this dimension at the first match.
        if (format("%g", opts[o].Value) == kv->second || opts[o].Label == kv->second) {
          setDimIndex(a, s.ID, meta.Dims, int64_t(d), int64_t(o));
          break;
        }
      }
    }
  }
}

// Adds up the movement while the card is held and decides on release: -20 followed by -15 gives
// -35, which goes one page forward.
void handleCardPagerDrag(app& a, const ui::El& card, int64_t total, bool wrap, const store::Script& s) {
  if (total < 2) return;
  const ui::DragState d = card.Drag();
  float& dx = a.cardUI.pagerDragX[s.ID];
  if (d.active || d.ended) dx += d.dx;
  if (card.Pressed() && !d.ended) return;
  if (dx == 0) return;
  const float moved = dx;
  // Cleared before the distance is tested, so a drag that was too short does not count towards the
  // next one.
  dx = 0;
  if (std::abs(moved) < 32) return;
  stepPageIndex(a, s.ID, moved < 0 ? +1 : -1, total, wrap);
  // Set even when the page could not change, as at the end of a pager without wrap: the gesture
  // was still a swipe and not a click.
  a.cardUI.pagerDragSwiped[s.ID] = true;
}

// The index must lie within images, since at() throws on an empty list or an index out of range.
// Each button depends on what the image has or on the platform, and a single image gets neither
// progress nor dragging.
std::pair<engine::Pager, std::vector<engine::CardAction>> defaultImageInteractions(
    const std::vector<engine::Image>& images, int64_t index) {
  const engine::Image& img = images.at(size_t(index));
  const bool many = images.size() > 1;
  engine::Pager pg{.Index = index, .Total = int64_t(images.size()), .Label = img.Caption, .ShowProgress = many,
                   .Drag = many, .Wrap = true};
  std::vector<engine::CardAction> acts;
  if (!img.Local.empty()) acts.push_back({.ID = "save", .Label = tr("保存"), .Icon = "download", .Action = "save_image"});
  if (caps::Platform() == "mobile") acts.push_back({.ID = "share", .Label = tr("分享"), .Action = "share_image"});
  if (!img.Source.empty())
    acts.push_back({.ID = "source", .Label = tr("打开来源"), .Icon = "globe", .Action = "open_url:" + img.Source});
  if (!img.URL.empty()) acts.push_back({.ID = "copy", .Label = tr("复制链接"), .Icon = "copy", .Action = "copy:" + img.URL});
  return {pg, acts};
}

}  // namespace vf
