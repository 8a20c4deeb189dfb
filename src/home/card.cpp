/*
 * Draws one script's card on the board anew for each frame, from its stored run state to the
 * clicks and drags it takes. The function card copies the run state, picks a size class from the
 * box, resolves the component that draws the result, works out the height, and then lays out
 * title, main number, chart or bars, inputs and stats from top to bottom. Floating buttons and
 * edit controls are added after the content so that they lie over it, and input is handled last.
 * What must outlive a frame, such as settings, selections, measured heights and a running resize,
 * is held in the app or in the frame's kept values.
 */
#include "home/card.h"


#include <algorithm>
#include <cmath>

#include "app/app.h"
#include "app/components.h"
#include "app/grants.h"
#include "app/refresh_controls.h"
#include "home/card_menu.h"
#include "home/card_pager.h"
#include "home/result_images.h"
#include "home/full/full_view.h"
#include "home/full/info_block.h"
#include "home/grid.h"
#include "home/quick_entry.h"
#include "home/views.h"
#include "render/progress_bar.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/caps/caps.h"
#include "look/icons.h"
#include "look/kit.h"
#include "look/number_ticks.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "home/bar_card.h"
#include "render/chart.h"
#include "render/kinds.h"
#include "render/stats.h"

namespace vf {

namespace {

// The line "缓存 · %s" under a card whose result is stale or old while no
// update runs.
void freshness(ui::Frame& f, const runState& st, int64_t nowMs) {
  // Data that is merely old gets no line while an update runs, but data marked stale does. A
  // DataAt of 0 means there is no time to count from.
  if (!(st.res.Stale || (st.old && !st.updating)) || st.res.DataAt == 0) return;
  // DataAt is in milliseconds. A data time ahead of the clock counts as age 0 instead of giving a
  // negative age.
  const int64_t ageMs = std::max<int64_t>(0, nowMs - st.res.DataAt);
  const int64_t age = ageMs / 1000;
  // Hours are kept up to 48 so that a day-old result still reads exactly: 30 hours shows as 30
  // hours, not as 1 day.
  std::string when = age < 60      ? tr("刚刚")
                     : age < 3600  ? format(tr("%d 分钟前"), age / 60)
                     : age <= 48 * 3600 ? format(tr("%d 小时前"), age / 3600)
                                         : format(tr("%d 天前"), age / 86400);
  // One frame when the age's text next changes.
  const int64_t step = age < 3600 ? 60 : age < 48 * 3600 ? 3600 : 86400;
  // The wait runs to the next multiple of the step. At an age of 90.5 s the step is 60, the next
  // change is at 120 s, and the frame is asked for in 29.5 s.
  f.RequestFrameIn(double((age / step + 1) * step * 1000 - ageMs) / 1000);
  ui::Text(f, format(tr("缓存 · %s"), when),
           {.size = f.Theme().sizeCaption, .color = pal(f).muted, .noWrap = true});
}

// A gauge shows the share that remains, any other chart its change. A fraction of 0.25 reads as
// 25% in the warning colour; at 0.1 or below the chip takes the colour that failed cards use for
// their message. Shrink(0) keeps the chip whole, so the text beside it gives way.
void summaryChip(ui::Frame& f, const runState& st) {
  const engine::Chart* c = st.res.Chart ? &*st.res.Chart : nullptr;
  if (c && c->Type == "gauge" && c->Gauge) {
    const double frac = render::remaining(&*c->Gauge).fraction;
    const palette p = pal(f);
    const ui::Color col = frac <= 0.1 ? p.up : frac <= 0.3 ? p.warn : p.down;
    chip(f, format(tr("剩余 %.0f%%"), 100 * frac), col, col.Alpha(0.12f)).Shrink(0);
    return;
  }
  const render::seriesSummary sum = render::summarize(c);
  deltaChip(f, sum.change, sum.changePct).Shrink(0);
}

bool hasSummary(const engine::Chart* c) { return render::summarize(c).ok; }

// The height a card's view had in the last frame at one card size.
struct bodyRoom {
  // 0 until the view has been laid out once; handed to the view as the room it may fill.
  float h = 0;
  bool asked = false;  // a second frame was asked for to measure it
};

}  // namespace

// The tests run in order, height first: a box of span 12 is mini at 110, wide at 280 and large at
// 300, while span 6 at 400 stays medium. The caller passes the height before scaling, so the
// display scale does not change a card's class.
int sizeClassOf(int64_t span, float h) {
  if (h < 120) return sizeMini;
  if (h < 170) return sizeSmall;
  if (span >= 12 && h < 300) return sizeWide;
  if (span >= 8 && h >= 300) return sizeLarge;
  return sizeMedium;
}

// Splits at the last space, so "1 234 kg" gives "1 234" and "kg". Every refusal returns an empty
// value with ok false, and the caller then draws the text in one piece.
heroParts splitHeroUnit(std::string_view text) {
  const std::string t = text::Trimmed(text);
  const size_t sp = t.rfind(' ');
  if (sp == std::string::npos || sp == 0 || sp + 1 >= t.size()) return {};
  std::string num = text::Trimmed(std::string_view(t).substr(0, sp));
  std::string unit = text::Trimmed(std::string_view(t).substr(sp + 1));
  if (num.empty() || unit.empty()) return {};
  // The first part must start with a digit or a sign, which keeps plain phrases of two words
  // whole.
  if (!(std::isdigit(static_cast<unsigned char>(num[0])) || num[0] == '+' || num[0] == '-')) return {};
  // Counts characters, not bytes, so a unit in Chinese has the same limit as a Latin one.
  if (text::RuneCount(unit) > 6) return {};
  // Keeps times, dates and rates together: "10 12:30" and "3 km/h" are both left unsplit.
  for (char c : unit) {
    if (std::isdigit(static_cast<unsigned char>(c)) || c == ':' || c == '/') return {};
  }
  return {num, unit, true};
}

std::string fitText(std::string_view s, float maxWidth, float fontSize) {
  float end = 0;
  size_t i = 0;
  while (i < s.size()) {
    const text::DecodedRune r = text::DecodeRune(s.substr(i));
    // A decoded width of 0 still moves on by one byte, or the loop would never end.
    const size_t n = r.width > 0 ? r.width : 1;
    end += r.r < 0x2E80 ? 0.48f * fontSize : fontSize;
    if (end > maxWidth) {
      std::string kept(s.substr(0, i));
      // Drops separators left hanging at the cut, in any mix: "温度 · " becomes "温度…". The dot takes
      // more than one byte in UTF-8, so it is removed by its length and not with pop_back.
      for (;;) {
        if (kept.ends_with(" ")) kept.pop_back();
        else if (kept.ends_with("·")) kept.resize(kept.size() - std::string_view("·").size());
        else break;
      }
      return kept + "…";
    }
    i += n;
  }
  return std::string(s);
}

// Starts from the defaults and lets the result override them field by field, so a script may set
// one option and leave the rest alone.
engine::Layout layoutOf(const engine::Result& r) {
  engine::Layout l{.Legend = "show", .Summary = "top", .Stats = "bottom", .Actions = "hover", .Title = "hide",
                   .Image = "cover"};
  if (!r.Layout) return l;
  // An empty string counts as not set and keeps the default.
  auto take = [](std::string& dst, const std::string& v) {
    if (!v.empty()) dst = v;
  };
  take(l.Legend, r.Layout->Legend);
  take(l.Summary, r.Layout->Summary);
  take(l.Stats, r.Layout->Stats);
  take(l.Actions, r.Layout->Actions);
  take(l.Title, r.Layout->Title);
  take(l.Image, r.Layout->Image);
  return l;
}

void toggleLegend(app& a, const std::string& id) {
  // A missing entry is created as false, so the first toggle hides the legend.
  a.set.LegendHidden[id] = !a.set.LegendHidden[id];
  // When saving fails, the stored settings are read back, so the screen does not show a switch
  // that was not saved.
  if (!a.store->SetSettings(a.set)) a.set = a.store->Settings();
}

void cardStats(ui::Frame& f, const std::vector<engine::Stat>& stats, std::string_view firstRowKey) {
  if (stats.empty()) return;
  ui::Column col(f, {.gap = 8});
  ui::Box(f, {.height = 1, .shrink = 0, .fillWidth = true, .background = pal(f).hairline});
  // The kept integer lives on between frames under the key. The card puts its id and width into
  // that key, so a new width starts a new measurement.
  render::statStrip(f, stats, firstRowKey.empty() ? nullptr : &f.Keep<int>(firstRowKey));
}

// Has three forms: a small faint "--" for a missing value, a number with a smaller unit beside it,
// or the whole text. The last two pass through tickText under the card's key, and in the split
// form only the number does, so the unit stands still.
void renderHeroBig(ui::Frame& f, const std::string& id, const std::string& text, float fontSize, float s,
                   const palette& p) {
  const std::string key = "card:" + id;
  if (text == "--") {
    ui::Text(f, text, {.size = clampF(26 * s, 20, 32), .weight = 350, .color = p.faint, .noWrap = true});
    return;
  }
  if (heroParts h = splitHeroUnit(text); h.ok) {
    ui::Row r(f, {.gap = 4, .align = ui::Align::End});
    ui::Text(f, tickText(f, key, h.number),
             {.size = fontSize, .weight = 350, .color = p.text, .tabular = true, .letterSpacing = -1.3f,
              .noWrap = true});
    // The unit is 0.44 of the number's size, held between 12 and 16: a number at 34 gives 14.96,
    // one at 24 gives 12 and one at 46 gives 16.
    ui::Text(f, h.unit, {.size = clampF(0.44 * fontSize, 12, 16), .weight = 450, .color = p.muted, .noWrap = true})
        .Margin(ui::Insets(0, 0, fontSize * 0.14f, 0));
    return;
  }
  ui::Text(f, tickText(f, key, text),
           {.size = fontSize, .weight = 350, .color = p.text, .tabular = true, .letterSpacing = -1.3f,
            .singleLine = true})
      .MinWidth(0);
}

// The result follows the order of sizeClass, where 0 is small; large, wide and mini all fall
// through to it.
int64_t nextPreset(int cls) {
  if (cls == sizeSmall) return 1;
  if (cls == sizeMedium) return 2;
  return 0;
}

void sizeButton(ui::Frame& f, app& a, int cls, bool visible, const store::Script& s) {
  ui::Control c = ghostIconBtn(f, "size-btn", icon("maximize-2"), tr("右键切换大小"), {.size = 24});
  // A hidden button is still laid out, so the title beside it does not move when the button
  // appears, but its click is ignored.
  if (!visible) c.el.Opacity(0);
  else if (c.clicked) setSize(a, s.ID, nextPreset(cls));
}

// Draws the floating bar used when the card has no title row. The bar is placed absolutely, so
// showing it does not shift the content. In the refresh-only form the title and the size button
// are left out and the padding is tighter.
void hoverBar(ui::Frame& f, app& a, const std::string& title, int cls, barShown shown, float width,
              const store::Script& s) {
  const palette p = pal(f);
  const bool refreshOnly = shown == barShown::RefreshOnly;
  ui::Row bar(f, {.key = "hover-bar", .padding = refreshOnly ? ui::Insets(3) : ui::Insets(3, 7), .gap = 4,
                  .align = ui::Align::Center, .background = p.card.Alpha(0.92f), .radius = 9, .border = 1,
                  .borderColor = p.border});
  bar.Absolute(8, 8);
  // The hidden bar keeps its key and its title and loses only its opacity and its buttons.
  if (shown == barShown::None) bar.Opacity(0);
  if (!refreshOnly)
    ui::Text(f, fitText(title, clampF(0.4 * width, 60, 180), f.Theme().sizeCaption),
             {.size = f.Theme().sizeCaption, .color = p.muted, .noWrap = true});
  if (shown == barShown::None) return;  // an invisible bar takes no clicks
  refreshButton(f, a, true, s);
  if (!refreshOnly) sizeButton(f, a, cls, true, s);
}

// With no drag going on the cover has no fill and cannot be seen, yet it is still there to take
// the presses.
void editCover(ui::Frame& f, const ui::El& card) {
  const palette p = pal(f);
  ui::El cover = ui::Box(f, {.key = "edit-cover", .radius = skinCardRadius()});
  cover.Absolute(0, 0, 0, 0);
  // The card's own drag is tested first, so a dragged card that lies under the pointer shows as
  // the empty place and not as a landing place.
  if (card.Drag().active) {
    cover.Background(p.canvas.Alpha(0.75f)).Border(1.5f, p.accent).DashedBorder();
  } else if (card.DragOver<cardRef>()) {
    cover.Background(p.accent.Alpha(0.12f)).Border(2, p.accent).DashedBorder();
  }
}

void cardGhost(ui::Frame& f, const ui::El& card, const std::string& title, const std::string& big) {
  const ui::DragState d = card.Drag();
  // The place comes from the card's last layout; a card without one has an empty rectangle and
  // gets no ghost.
  const ui::Rect r = card.LastRect();
  if (!d.active || r.Empty()) return;
  const palette p = pal(f);
  // held where the pointer took the card
  const ui::Rect at{d.pos.x - (d.start.x - r.x), d.pos.y - (d.start.y - r.y), r.w, r.h};
  ui::Overlay g(f, {.key = "card-ghost", .anchor = at, .placement = ui::Placement::At, .offset = 0},
                {.width = r.w, .height = r.h, .padding = 18, .gap = 6, .background = p.card,
                 .radius = skinCardRadius(), .border = 1.5f, .borderColor = p.accent, .opacity = 0.96f});
  g.AddShadow({.y = 10, .blur = 28, .color = p.dark ? ui::Color::Hex(0, 0x66) : ui::Color::Hex(0x1C1917, 0x2E)});
  ui::Text(f, title, {.size = 12, .weight = 550, .color = p.muted, .singleLine = true}).MinWidth(0);
  if (!big.empty())
    ui::Text(f, big, {.size = 28, .weight = 350, .color = p.text, .tabular = true, .letterSpacing = -1,
                      .singleLine = true})
        .MinWidth(0);
}

// The resize handle of a card in edit mode; its drag resizes the box.
void resizeHandle(ui::Frame& f, app& a, const std::string& id, int64_t packed, float height) {
  const palette p = pal(f);
  homeState& h = a.home;
  // One resize is held for the whole board, so each handle compares ids before it treats the
  // resize as its own.
  const bool mine = h.rz && h.rz->id == id;
  ui::Stack el(f, {.key = "resize:" + id, .width = 26, .height = 26, .align = ui::Align::Center,
                   .justify = ui::Align::Center, .background = mine ? p.accent : p.card.Alpha(0.94f), .radius = 7,
                   .border = 1, .borderColor = p.accent.Alpha(0.6f), .cursor = ui::Cursor::ResizeH,
                   .sense = ui::Sense::Drag});
  el.Absolute(ui::Auto, 6, 6).Access(ui::Role::Button, "resize:" + id);
  ui::Icon(f, icon("maximize-2"), {.size = 14, .color = mine ? ui::Color::Hex(0xFFFFFF) : p.accent});
  const ui::DragState d = el.Drag();
  // The frame in which the drag ends is included, so its last movement is applied before the
  // resize is closed below.
  if (d.active || d.ended) {
    // The first frame of a drag stores the box's size at that moment. The movements then add up in
    // dx and dy, and applyResize works from the start size and the sum.
    if (!h.rz || h.rz->id != id) h.rz = resize{.id = id, .span = packed, .height = height};
    h.rz->dx += d.dx;
    h.rz->dy += d.dy;
    applyResize(a);
  }
  // the first frame without a drag ends the resize, which is saved once
  if ((!d.active || d.ended) && h.rz && h.rz->id == id) {
    h.rz.reset();
    saveHomeSettings(a);
  }
}

// The result may refer to failed, which the caller owns, so failed must live as long as the
// returned reference is used.
const runState& scriptRunState(app& a, const store::Script& s, const engine::Meta& meta,
                               const std::optional<Error>& metaErr, runState& failed) {
  if (metaErr) {
    failed.err = metaErr;
    return failed;
  }
  // The chosen view gives the values that go into the run key, so it must be read before the run
  // is looked up or started.
  auto [idx, values] = a.viewOf(s.ID, meta.Dims);
  const runState& st = a.ensure(a.runKeyOf(s.ID, values, s, meta), values, s);
  a.watchLive(s.ID, meta);
  return st;
}

void card(ui::Frame& f, app& a, int64_t span, int64_t packed, float h, float width, const store::Script& s) {
  // A script of the bar kind is drawn elsewhere, and nothing below applies to it.
  if (s.IsBar()) {
    barHomeCard(f, a, span, packed, h, width, scale(a.set), s);
    return;
  }
  homeState& home = a.home;
  const palette p = pal(f);
  const float sc = scale(a.set);

  // the run state
  auto [meta, metaErr] = a.metaOf(s);
  runState failed;
  // a copy: the pager, actions and pickers may drop the state mid-frame
  const runState st = scriptRunState(a, s, meta, metaErr, failed);

  const int cls = sizeClassOf(span, h);
  const int inputs = int(meta.Inputs.size());
  // A small card has no input rows and a medium one has at most one. The count also sets the
  // card's height, 44 scaled units a row, so the two must stay in step.
  const int entryRows = cls == sizeSmall ? 0 : cls == sizeMedium ? std::min(inputs, 1) : inputs;

  // While loading or after an error no component is resolved, and the chart and bar flags below
  // stay false.
  const bool ok = !st.err && !st.loading;
  resolvedComponent rc;
  auto styleIt = a.styles.find(s.ID);
  if (ok) rc = resolveComponent(styleIt != a.styles.end() ? styleIt->second : "", st.res);
  const engine::Result& res = rc.result(st.res);
  const engine::Chart* stChart = st.res.Chart ? &*st.res.Chart : nullptr;
  const std::string stType = stChart ? stChart->Type : "";
  // A result that can be read as progress bars is drawn as bars even when it holds a chart, so
  // progress and chart are never both true.
  const auto bar = ok ? render::progressBarOf(res) : std::nullopt;
  const bool progress = bar.has_value();
  const bool chart = ok && res.Chart && !progress;
  // This is the chart after the component was resolved and may differ from stChart, which comes
  // straight from the run. The body goes by this one, the chip and the height estimate by the type
  // of the other.
  const engine::Chart* ch = res.Chart ? &*res.Chart : nullptr;
  const engine::WidgetCapabilities caps = rc.view ? rc.view->Spec().Capabilities : engine::WidgetCapabilities{};
  // A width of 0 does not count as narrow, and the content width below never falls under 80.
  const bool narrow = width > 0 && width < 220;
  const float pad = narrow ? 13 * sc : 18 * sc;
  const float contentW = std::max(80.f, width - 2 * pad);
  const float heroSize = narrow ? clampF(28 * sc, 22, 34) : clampF(34 * sc, 24, 46);
  const engine::Layout lay = layoutOf(st.res);
  // A failed card shows its title row: a board of failed cards would
  // otherwise read alike until each is hovered. A working card's "--" is
  // the script's way of drawing a missing value and keeps its layout.
  const bool titleRow = lay.Title == "show" || (!st.loading && runFailed(meta, st.err, st.res));
  // A hidden title row gives its 36 scaled units to the chart.
  const float extra = titleRow ? 0 : 36 * sc;

  // title and icon
  std::string title = tr(s.Name), iconName = meta.Icon;
  if (ok && !st.res.Title.empty()) title = st.res.Title;
  if (ok && !st.res.Icon.empty()) iconName = st.res.Icon;
  // Takes off the padding, the icon and the gaps, then 52 where the title row holds the buttons
  // and 52 more where a chip may follow. At width 300 and scale 1, a finished medium card leaves
  // 300 - 36 - 23 - 52 - 52 = 137.
  float room = width - 2 * (narrow ? 13 * sc : 18 * sc) - 13 - 10;
  if (!narrow) room -= 52;
  if (ok && (cls != sizeSmall || stType == "gauge")) room -= 52;
  const std::string titleText = fitText(title, std::max(40.f, room), f.Theme().sizeBody);

  // element height
  float elH = h * sc + 44 * sc * float(entryRows);
  float wideBody = 120 * sc;
  // A wide card adds up everything around its body, and the chart gets what is left. A part added
  // to the wide layout must be counted here too, or the body is given too much height.
  if (cls == sizeWide && ok && stType != "calendar") {
    float chrome = 32 * sc + 36 * sc + (titleRow ? 36 * sc : 0) + (st.res.Big.empty() ? 0 : 1.3f * heroSize) +
                   (!st.res.Sub.empty() || chart ? 22 * sc : 0) + (meta.Dims.empty() ? 0 : 34 * sc) +
                   (meta.Vars.empty() ? 0 : 34 * sc) + (st.res.Stats.empty() ? 0 : 60 * sc) +
                   44 * sc * float(entryRows);
    if (chart && (stType.empty() || stType == "dot" || stType == "line" || stType == "combo" ||
                  stType == "candle" || stType == "panels" || stType == "calendar"))
      chrome += 22 * sc;
    if (chart) {
      // The chart keeps at least 96 scaled units and the card grows to fit: with 200 around it in
      // a box of 280 at scale 1, the chart gets 96 instead of 80 and the card becomes 296 high.
      wideBody = std::max(96 * sc, elH - chrome);
      elH = chrome + wideBody;
    } else if (progress && !bar->Items.empty()) {
      // Bars can raise the card but never lower it: five bars with 120 around them need 340, more
      // than a box of 280.
      elH = std::max(elH, chrome + 44 * sc * float(bar->Items.size()));
    }
  }

  const bool editing = home.editing;
  const std::optional<cover> cv =
      coverOf(a, ok && cls != sizeMini && !editing && lay.Image != "inline", s, st.res);
  // A cover card pages its pictures; otherwise the result's own pager does.
  const bool coverSwipe = cv && cv->shown.size() > 1;
  const bool swipe = coverSwipe || (ok && st.res.Pager && st.res.Pager->Drag && st.res.Pager->Total > 1);
  // A card with a cover has no padding, so the picture reaches the edges. Dragging is sensed only
  // in edit mode or when there are pages to swipe.
  skinCard el(f, {.key = "card-el", .width = width, .padding = cv ? 0.f : pad, .gap = 6 * sc, .clip = true,
                  .cursor = editing ? ui::Cursor::Grab : ui::Cursor::Pointer,
                  .sense = editing || swipe ? ui::Sense::Drag : ui::Sense::Click});
  if (elH > 0) el.Height(elH);
  // A card reads as its title (in edit mode, as the drag source it is), its
  // main number and its state; its content stays beneath it.
  el.Access(ui::Role::Group, editing ? "card:" + s.ID : title);
  if (editing) el.AccessDescription(title);
  if (ok && !st.res.Big.empty()) el.AccessValue(st.res.Big);
  // An error wins over loading when both are set, here as in the body below.
  if (st.loading && !st.err) {
    el.AccessStates(ui::ABusy).AccessDescription(tr("加载中…"));
  } else if (st.err) {
    el.AccessDescription(Is(*st.err, ErrNeedsGrant) ? st.err->Message() : trFailure(*st.err));
  } else if (st.res.Stale || (st.old && !st.updating)) {
    el.AccessStates(ui::AStale);
  }
  const bool hovered = el.Hovered();
  const refreshState rs = a.refreshStateOf(s.ID);
  // Touch devices have no hover, so there the buttons stay visible.
  const bool shownAlways = hovered || lay.Actions == "always" || caps::Platform() == "mobile" ||
                           a.mainWindow.mobile || editing;
  const bool visible = shownAlways || rs.phase != refreshPhase::none;
  // A gauge shows its chip at every size that draws one. The change chip gives way to the stats
  // strip, and a small card leaves it out.
  const bool chipOn = ok && ((stType == "gauge" && stChart->Gauge) ||
                             (cls != sizeSmall && st.res.Stats.empty() && hasSummary(stChart)));

  // Runs after the content so that the buttons lie on top. A card that is not narrow and has a
  // title row already holds its buttons in that row, and nothing is added here.
  auto buttons = [&] {
    if (editing || cls == sizeMini) return;
    if (!titleRow) {
      hoverBar(f, a, titleText, cls, shownAlways ? barShown::All : visible ? barShown::RefreshOnly : barShown::None,
               width, s);
    } else if (narrow) {
      ui::Row b(f, {.key = "corner-bar", .padding = {2, 4}, .gap = 2, .align = ui::Align::Center,
                    .background = p.card.Alpha(0.94f), .radius = 8, .border = 1, .borderColor = p.border});
      b.Absolute(6, 6);
      // The hidden bar returns before its buttons are made, so it cannot take a click meant for
      // the card.
      if (!visible) {
        b.Opacity(0);
        return;
      }
      refreshButton(f, a, true, s);
      sizeButton(f, a, cls, true, s);
    }
  };
  // The cover must come first: the remove and resize controls lie above it and can still be
  // pressed.
  auto editControls = [&] {
    if (!editing) return;
    editCover(f, el);
    removeRow(f, a, s);
    resizeHandle(f, a, s.ID, packed, h);
  };

  if (cv) {
    coverCard(f, a, *cv, titleText, cls, visible, s, st.res, lay);
  } else if (cls == sizeMini) {
    if (ok && stType == "calendar") {
      calendarHomeCard(a, f, sizeMini, sc, h, contentW);
    } else {
      // Pushes the number to the bottom of the box.
      ui::Spacer(f);
      ui::Text(f, tickText(f, "card:" + s.ID, st.res.Big),
               {.size = clampF(44 * sc, 28, 60), .weight = 350, .color = p.text, .tabular = true,
                .letterSpacing = -1.6f, .singleLine = true})
          .MinWidth(0);
    }
    editControls();
  } else {
    if (titleRow) {
      ui::Row tr_(f, {.key = "title-row", .gap = 6, .align = ui::Align::Center});
      ui::Icon(f, icon(iconName), {.size = 13, .color = p.muted});
      {
        ui::Row t(f, {.minWidth = 0, .grow = 1, .clip = true});
        ui::Text(f, titleText, {.size = 12, .weight = 550, .color = p.muted, .noWrap = true});
      }
      if (chipOn) summaryChip(f, st);
      // A narrow card leaves these out of the row, so the title keeps its room, and shows them in
      // the corner bar.
      if (!narrow && !editing) {
        refreshButton(f, a, visible, s);
        sizeButton(f, a, cls, visible, s);
      }
    }
    if (st.loading && !st.err) {
      ui::Spacer(f);
      ui::Text(f, tr("加载中…"), {.size = f.Theme().sizeSmall, .color = p.muted});
    } else if (st.err && Is(*st.err, ErrNeedsGrant)) {
      // Nothing failed: the card waits for the user's permission.
      ui::Row wait(f, {.gap = 6});
      {
        ui::Row mark(f, {.padding = {2, 0}});  // level with the first line
        ui::Icon(f, icon("lock"), {.size = 13, .color = p.muted});
      }
      ui::Text(f, st.err->Message(), {.size = f.Theme().sizeCaption, .color = p.muted, .maxLines = 4}).Shrink(1);
    } else if (st.err) {
      // What failed in a few words; the whole message on hover.
      ui::Text(f, trFailure(*st.err), {.size = f.Theme().sizeCaption, .color = p.up, .maxLines = 4})
          .Tooltip(st.err->Message());
    } else if (stType == "calendar") {
      // The header runs to the card's corner, where the refresh mark floats
      // after a refresh (the bar's refresh button at 8 px in): its end
      // keeps clear of it.
      const float corner = titleRow || editing ? 0.f : std::max(0.f, 8 + 3 + 24 + 3 + 4 - pad);
      // The header keeps 42 - pad clear: 24 at a padding of 18, 29 at a padding of 13.
      calendarHomeCard(a, f, cls, sc, h, contentW, corner);
    } else {
      // Some charts draw the main number themselves; it is then left out here so that it does not
      // appear twice.
      const bool selfHero = chart && isSelfHeroResult(rc.view.get(), cls, res);
      if (!selfHero && !st.res.Big.empty()) renderHeroBig(f, s.ID, st.res.Big, heroSize, sc, p);
      // Beside a "--" the subtitle turns smaller and fainter and may wrap, where it otherwise
      // keeps to one line under a title row.
      const bool dashes = st.res.Big == "--";
      const bool subShown = lay.Summary != "hide" && !st.res.Sub.empty() &&
                            !(ch && ch->Type == "bento" && ch->Bento && ch->Bento->Hero);
      const ui::TextStyle subStyle{.size = dashes ? f.Theme().sizeCaption : f.Theme().sizeSmall,
                                   .color = dashes ? p.faint : p.muted,
                                   .lineHeight = dashes ? 1.45f : 0};
      // With a title row the chip is already up there. Without one it shares the subtitle's line,
      // which is then cut to one line; a subtitle with no chip beside it may wrap.
      if (titleRow) {
        if (subShown) {
          ui::TextStyle ts = subStyle;
          ts.singleLine = !dashes;
          ui::Text(f, st.res.Sub, ts).MinWidth(0);
        }
      } else if (subShown && !chipOn) {
        ui::Text(f, st.res.Sub, subStyle).MinWidth(0);
      } else if (subShown || chipOn) {
        ui::Row r(f, {.gap = narrow ? 6.f : 8.f, .align = ui::Align::Center});
        if (subShown) {
          ui::Row t(f, {.minWidth = 0, .grow = 1, .clip = true});
          ui::TextStyle ts = subStyle;
          ts.singleLine = true;
          ui::Text(f, st.res.Sub, ts).MinWidth(0);
        }
        if (chipOn) summaryChip(f, st);
      }
      const bool legend = lay.Legend != "hide" && !a.set.LegendHidden[s.ID];
      // Dividing the count by 1,000,000 gives milliseconds only while the clock counts in
      // nanoseconds.
      if (cls != sizeSmall) freshness(f, st, a.clock.Now().time_since_epoch().count() / 1000000);
      if (cls != sizeSmall && !st.res.Images.empty() && imageViews().carousel)
        imageViews().carousel(f, a, s, st.res.Images, contentW, 120 * sc);

      const double nowSec = double(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       a.clock.Now().time_since_epoch())
                                       .count()) /
                            1000;
      // The request points at locals of this call, so a view must not hold on to it after the
      // frame.
      ComponentRenderReq req{.App = &a, .Script = &s, .Result = &res, .Style = rc.style, .Size = cls,
                             .Width = contentW, .Now = nowSec};
      const bool top = caps.TopAligned;
      // Called before and after the chart to place it in the free height. Views that align to the
      // top get no space before them and other charts sink to the bottom. A progress ring follows
      // its own setting: on a large or wide card "middle" gets space on both sides, "bottom" only
      // before it, and other values only after it.
      auto placeChart = [&](bool after) {
        std::string va = ch && ch->Ring ? ch->Ring->VAlign : "";
        if (ch && ch->Type == "progressRing") {
          if (!after && (va == "middle" || va == "bottom")) ui::Spacer(f);
          if (after && (cls == sizeLarge || cls == sizeWide) && va != "bottom") ui::Spacer(f);
        } else if (!after && !top) {
          ui::Spacer(f);
        }
      };
      // The body gives way before the stats strip is cut off; the room it had
      // last frame lets a list leave out the rows it would cut. Measured anew
      // for each size; a new result keeps the room, and measures again only
      // when its body lays out in another height.
      bodyRoom& room = f.Keep<bodyRoom>(format("body-room:%d:%d", int(elH), int(width)));
      auto body = [&] {
        req.Room = room.h;
        const ui::El v = rc.view->RenderCard(f, req).MinHeight(0).Shrink(1);
        const float was = v.LastRect().h;
        // Must compare before the new height is stored. If the room was 100 and the view took 120,
        // one more frame runs with 120, and it settles once the two agree. A view that has never
        // had a height asks once, and the flag keeps it from asking for frames forever.
        if (was > 0 ? std::abs(was - room.h) > 0.5f : !room.asked) f.RequestFrameIn(0);
        if (was > 0) room.h = was;
        room.asked = true;
      };
      if (rc.view) {
        if (cls == sizeSmall) {
          // A small card draws a body just for bars and bento, one item each; for other charts the
          // number and subtitle have to do.
          if ((progress && !bar->Items.empty()) || (ch && ch->Type == "bento" && ch->Bento)) {
            // a bento fills the card from the bottom; bars follow the hero
            if (!progress) ui::Spacer(f);
            req.Limit = 1;
            rc.view->RenderCard(f, req);
          }
        } else if (cls == sizeMedium) {
          if (progress) {
            // bars follow the hero and subtitle: no spacer, which left the
            // top of a card without a hero empty
            req.Limit = 2;
            body();
          } else if (chart) {
            placeChart(false);
            req.Limit = 3;
            // At a height of 250 and scale 1 the chart gets 96, or 40 when a stats strip follows
            // below. The floors of 54 and 28 keep it visible in low boxes.
            float bh = std::max(54.f, h - 154) * sc + extra;
            if (!top && !res.Stats.empty() && ch->Type != "calendar") bh = std::max(28.f, h - 210) * sc + extra;
            req.Height = bh;
            body();
          }
        } else if (progress) {
          dimRow(f, a.dims[s.ID], meta.Dims);
          varRow(f, a, s, meta);
          body();
        } else if (chart) {
          placeChart(false);
          // A bento with a detail table gets no dimension row from the card.
          if (!(ch->Type == "bento" && ch->Bento && ch->Bento->DetailTable)) dimRow(f, a.dims[s.ID], meta.Dims);
          varRow(f, a, s, meta);
          // The selection is kept per card between frames. -1 means nothing is selected, and
          // try_emplace leaves an earlier choice as it is.
          int& sel = home.sels.try_emplace("card:" + s.ID, -1).first->second;
          req.Selected = &sel;
          req.Legend = legend;
          // A wide card uses the height worked out above, since its own height was built from it.
          // A large one takes h - 210 with a floor of 120: 190 at a height of 400.
          req.Height = cls == sizeWide ? wideBody : std::max(120.f, h - 210) * sc + extra;
          body();
          // Comes after the body, so a selection that the view writes while drawing shows in the
          // same frame.
          if (caps.HasDetail && ch->Type != "calendar")
            render::Detail(f, ch, sel >= 0 ? std::optional<int>(sel) : std::nullopt,
                           a.mainWindow.mobile ? render::Platform::Mobile : render::Platform::Desktop);
          if (legend && caps.Plot) render::legendRow(f, ch);
          placeChart(true);
        }
      }
      for (int i = 0; i < entryRows; ++i) {
        const engine::ManualInput& in = meta.Inputs[size_t(i)];
        quickEntryWidth(f, a, s.ID, contentW, in.Metric, in.Label, in.Unit, in.Step);
      }
      // Bars and charts aligned to the top leave a medium card no room for stats, and the chart
      // height above is not lowered for them.
      const bool mediumSkip = cls == sizeMedium && (progress || (chart && top));
      // A medium card has room for one row of stats: the strip keeps to it.
      if (cls != sizeSmall && lay.Stats != "hide" && !mediumSkip)
        cardStats(f, st.res.Stats, cls == sizeMedium ? format("stats-row:%s:%d", s.ID, int(width)) : "");
      if (cls != sizeSmall && !editing) {
        if (st.res.Pager) renderCardPager(f, a, p, s, *st.res.Pager);
        if (!st.res.Actions.empty())
          renderCardActions(f, a, st.res.Actions, nullptr, st.res.Pager ? &*st.res.Pager : nullptr, p, s);
      }
    }
    buttons();
    editControls();
  }

  // interactions
  cardContextMenu(f, a, st, el, s, meta, res, rc.view ? rc.view->Spec() : engine::WidgetSpec{});
  // The long press is read before the click at the end, which needs to know whether the press has
  // used it up.
  const ui::LongPressState lp = ui::LongPress(f, "long-press", el);
  if (!editing && lp.fired) openCardSheet(a, s.ID);
  // The cover's pictures take the swipe before the result's pager and wrap around; the pager
  // follows its own setting.
  if (!editing && coverSwipe) handleCardPagerDrag(a, el, int64_t(cv->shown.size()), true, s);
  else if (!editing && swipe) handleCardPagerDrag(a, el, st.res.Pager->Total, st.res.Pager->Wrap, s);
  if (editing) {
    const bool resizing = home.rz && home.rz->id == s.ID;
    el.Border(resizing ? 2.f : 1.f, resizing ? p.accent : accentFor(p.dark, st.res, p.accent).Alpha(0.55f));
    el.DragSource(cardRef{s.ID});
    cardGhost(f, el, title, st.res.Big);
    // The drop is only noted here, with the dragged card first and the landing card second, so the
    // order of the board does not change while this card is being drawn.
    if (auto from = el.DropTarget<cardRef>()) home.dropped = cardDrop{from->id, s.ID};
  }
  if (hovered) el.Border(1, p.dark ? ui::Color::Hex(0xFFFFFF, 0x33) : ui::Color::Hex(0x1C1917, 0x33));
  // A swipe's release may or may not end in a click: the mark lives for the
  // frame of the release only, so it never eats a later tap.
  const bool swiped = a.cardUI.pagerDragSwiped.erase(s.ID) > 0;
  // Opens the full page only for a plain click: not in edit mode, not after a swipe, and not when
  // a long press has just opened the sheet.
  if (!editing && el.Clicked() && !swiped && !lp.swallowClick) a.goTo("/full/" + s.ID);
}

}  // namespace vf
