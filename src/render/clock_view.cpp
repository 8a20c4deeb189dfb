/*
 * Draws the clock widget in its four styles: world list, matrix, digital and analog dial.
 * clockView settles the colours and the narrow form once, asks for the next frame at the moment
 * the shown time changes, and hands the same instant to one of the style views. Zone times are
 * always worked out from that instant in UTC plus the zone's offset, while the main time uses the
 * caller's location. The dial is painted by paintAnalogClock, which works from plain values and
 * touches no layout.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/base/format.h"
#include "internal/base/numeric.h"
#include "internal/colortheme/colortheme.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/clock.h"
#include "render/led_clock.h"
#include "render/render_internal.h"
#include "render/small_widgets.h"

namespace vf::render {

using ui::Align;
using ui::Color;

namespace {

// Indexed by tm_wday, where 0 is Sunday. The texts are keys for tr, so they are translated where
// they are shown.
constexpr const char* weekdays[7] = {"周日", "周一", "周二", "周三", "周四", "周五", "周六"};
constexpr const char* monthsEn[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string hhmm(const std::tm& t, bool seconds) {
  if (seconds) return format("%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return format("%02d:%02d", t.tm_hour, t.tm_min);
}
// tm_year counts from 1900 and tm_mon from 0. Fixed width with leading zeros, year first, makes
// the text order the same as the date order, which world() relies on.
std::string ymd(const std::tm& t) { return format("%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday); }

// The wall clock of a zone: now in UTC moved by the zone's offset.
std::tm zoneTime(Clock::time_point now, double offset) { return wallTime(now + zoneDuration(offset), location::UTC); }

// What clockView derives once for all styles. The accent is adapted for the dial, which may glow
// on a light page; text is adapted for the page itself.
struct clockLook {
  Color accent, text;  // the dial's accent and the accent for texts
  bool narrow = false;
};

void world(ui::Frame& f, const engine::ClockSpec& spec, const clockLook& k, Clock::time_point now, location loc,
           bool full, float room) {
  const palette p = pal(f);
  const ui::Theme& th = f.Theme();
  const std::string local = ymd(wallTime(now, loc));
  const size_t n = spec.Zones.size();
  const bool narrow = k.narrow;
  ui::Column col(f, {.minWidth = 0});
  // A card with 5 or more zones asks for 4 rows, leaving the rest to the closing line; the full
  // page asks for all of them.
  rowFit fit(f, !full && n >= 5 ? 4 : n, n, room, 0);
  const size_t listed = fit.shown();
  for (size_t i = 0; i < listed; i++) {
    const engine::ClockZone& z = spec.Zones[i];
    const std::tm zt = zoneTime(now, z.Offset);
    const std::string date = ymd(zt);
    // Compares the dates as text: 01-31 sorts before 02-01, so a zone already in the next month
    // reads as tomorrow. The reference is the date at loc, not the one in UTC.
    const char* tag = date > local ? "明天" : date < local ? "昨天" : "今天";
    const std::string offset = narrow ? shortZoneOffsetLabel(z.Offset) : zoneOffsetLabel(z.Offset);
    ui::Row r(f, {.key = format("zone-%d", i), .minWidth = 0,
                  .padding = ui::Insets(narrow ? 3.5f : full ? 10.f : 4.f, 0), .gap = narrow ? 6.f : 10.f,
                  .align = Align::Center});
    // The line belongs to the top of each row after the first, so none stands above the list or
    // below it.
    if (i > 0) r.Border(ui::Insets(1, 0, 0, 0), p.hairline);
    fit.row(i, r);
    {
      ui::Column text(f, {.minWidth = 0, .grow = 1, .shrink = 1, .gap = 1, .clip = true});
      ui::Text(f, z.Label, {.size = narrow ? 11.5f : th.sizeSmall, .weight = 600, .singleLine = true}).MinWidth(0);
      ui::Text(f, tr(tag) + " · " + offset, {.size = narrow ? 10.f : th.sizeCaption, .color = p.muted, .singleLine = true})
          .MinWidth(0);
    }
    const Color tc = spec.Neon ? k.text : p.text;
    // The narrow form leaves out the seconds even when the spec asks for them, to keep room for
    // the label.
    if (narrow)
      ui::Text(f, hhmm(zt, false), {.size = 14, .weight = 550, .color = tc, .tabular = true, .noWrap = true}).Shrink(0);
    else
      ui::Text(f, hhmm(zt, spec.Seconds),
               {.size = th.sizeDisplay, .weight = 500, .color = tc, .family = "monospace", .tabular = true,
                .noWrap = true})
          .Shrink(0);
  }
  if (listed < n) {
    ui::Row more(f, {.padding = ui::Insets(2, 0, 0, 0)});
    fit.more(more);
    ui::Text(f, trCount("另外 %d 个时区", n - listed), {.size = th.sizeCaption, .color = p.muted});
  }
}

void digital(ui::Frame& f, const engine::ClockSpec& spec, const clockLook& k, const std::tm& t, bool full,
             float width, float height) {
  const palette p = pal(f);
  // The narrow size follows the tighter of both sides: at 150 wide and 100 high it is min(30, 27)
  // = 27. Otherwise only the height counts, so a height of 100 gives 32.
  const float s = k.narrow ? clampF(std::min(0.3 * height, 0.18 * width), 18, 32) : clampF(0.32 * height, 28, 56);
  ui::Column col(f, {.minWidth = 0, .grow = 1, .padding = ui::Insets(full ? 28.f : 0.f, 0), .gap = 6,
                     .align = Align::Center, .justify = Align::Center});
  ui::Text(f, hhmm(t, spec.Seconds),
           {.size = s, .weight = 700, .color = spec.Neon ? std::optional(k.text) : std::nullopt, .family = "monospace",
            .singleLine = true})
      .MinWidth(0);
  ui::Text(f, ymd(t) + " · " + tr(weekdays[t.tm_wday]),
           {.size = f.Theme().sizeSmall, .color = p.muted, .singleLine = true})
      .MinWidth(0);
}

ui::El dial(ui::Frame& f, float size, const std::tm& t, const engine::ClockSpec& spec, const clockLook& k) {
  const palette p = pal(f);
  return ui::Canvas(f, {.key = "dial", .width = size, .height = size, .shrink = 0},
                    [t, seconds = spec.Seconds, neon = spec.Neon, p, accent = k.accent](ui::Painter& pt, ui::Rect r) {
                      paintAnalogClock(pt, t, seconds, neon, r.x, r.y, r.w, r.h, p, accent);
                    });
}

void analog(ui::Frame& f, const engine::ClockSpec& spec, const clockLook& k, const std::tm& t, Clock::time_point now,
            bool full, float width, float height) {
  const palette p = pal(f);
  const ui::Theme& th = f.Theme();
  // English puts the month name first; other languages go through the numeric form, whose tm_mon
  // needs the + 1 that the name table does not.
  const std::string date = currentLang() == "en"
                               ? format("%s %d · %s", monthsEn[t.tm_mon], t.tm_mday, tr(weekdays[t.tm_wday]))
                               : format("%d月%d日 %s", t.tm_mon + 1, t.tm_mday, tr(weekdays[t.tm_wday]));
  const std::optional<Color> tc = spec.Neon ? std::optional(k.text) : std::nullopt;
  if (k.narrow) {
    // At 200 wide and 150 high this is min(78, 112) = 78. The height share stays near half because
    // the time and date stand below the dial.
    const float size = clampF(std::min(0.52 * height, 0.56 * width), 58, 86);
    ui::Column col(f, {.minWidth = 0, .fillWidth = true, .gap = 6, .align = Align::Center});
    dial(f, size, t, spec, k);
    ui::Text(f, hhmm(t, spec.Seconds), {.size = 15, .weight = 700, .color = tc, .tabular = true, .singleLine = true})
        .MinWidth(0);
    ui::Text(f, date, {.size = th.sizeCaption, .color = p.muted, .singleLine = true}).MinWidth(0);
    return;
  }
  // Only the limits differ: a height of 180 gives 154.8 on the full page but is held to 136 on a
  // card.
  const float size = full ? clampF(0.86 * height, 80, 200) : clampF(0.86 * height, 76, 136);
  ui::Row row(f, {.minWidth = 0, .gap = 22, .align = Align::Center, .wrap = true});
  dial(f, size, t, spec, k);
  // beside the dial whatever the zone chips need: they wrap inside the column
  ui::Column info(f, {.minWidth = 0, .grow = 1, .basis = 0, .gap = 6});
  ui::Text(f, hhmm(t, spec.Seconds),
           {.size = clampF(0.24 * size, 20, 36), .weight = 700, .color = tc, .family = "monospace", .noWrap = true});
  ui::Text(f, date, {.size = th.sizeSmall, .color = p.muted, .singleLine = true}).MinWidth(0);
  if (!spec.Zones.empty()) {
    ui::Row chips(f, {.padding = ui::Insets(4, 0, 0, 0), .gap = 10, .wrap = true});
    // A card has room for one zone chip, the full page for up to five; the check above guarantees
    // that there is at least one.
    const size_t n = full ? std::min<size_t>(spec.Zones.size(), 5) : 1;
    for (size_t i = 0; i < n; i++) {
      const engine::ClockZone& z = spec.Zones[i];
      chip(f, z.Label + " " + hhmm(zoneTime(now, z.Offset), false), p.muted, p.chip);
    }
  }
}

}  // namespace

// Paints the dial centred in the given rectangle, from back to front: ring, face, ticks, hands,
// hub. Later parts cover earlier ones, so the order matters. Angles are in radians with y pointing
// down, so they grow clockwise from 3 o'clock, and the - pi / 2 in each formula moves zero up to
// 12.
void paintAnalogClock(ui::Painter& p, const std::tm& now, bool seconds, bool neon, float x, float y, float w, float h,
                      const palette& pal, Color accent) {
  const float R = std::min(w, h) / 2 - 4;
  // A shorter side of 24 or less gives R of 8 or less, and nothing is painted.
  if (R <= 8) return;
  const float cx = x + w / 2, cy = y + h / 2;
  auto circle = [&](float r) {
    ui::Path c;
    c.AddCircle(cx, cy, r);
    return c;
  };
  const Color face = neon ? Color::Hex(0x0F172A).Alpha(0.92f) : pal.chip;
  if (neon) {
    p.StrokePath(circle(R + 2), {.width = 5}, ui::Brush::Solid(accent.Alpha(0.18f)));
    p.StrokePath(circle(R), {.width = 2}, ui::Brush::Solid(accent));
  } else {
    p.StrokePath(circle(R), {.width = 1.5f}, ui::Brush::Solid(pal.border));
  }
  // One unit smaller than the ring's radius, so the fill does not cover the ring drawn before it.
  p.Fill(circle(R - 1), ui::Brush::Solid(face));
  const Color tick = neon ? accent.Alpha(0.55f) : pal.muted, hand = neon ? Color::Hex(0xFFFFFF) : pal.text;
  constexpr double pi = std::numbers::pi;
  for (int i = 0; i < 12; i++) {
    const double a = i * pi / 6 - pi / 2;
    // The marks at 12, 3, 6 and 9 are longer and thicker: they start further in and share the
    // outer end with the others.
    const bool major = i % 3 == 0;
    const float r0 = (major ? 0.76f : 0.84f) * R, r1 = R - 4;
    ui::Path line;
    line.MoveTo(cx + r0 * float(std::cos(a)), cy + r0 * float(std::sin(a)))
        .LineTo(cx + r1 * float(std::cos(a)), cy + r1 * float(std::sin(a)));
    p.StrokePath(line, {.width = major ? 2.2f : 1.4f}, ui::Brush::Solid(tick));
  }
  // Draws a hand from a short tail behind the centre to its tip. In neon a wider translucent
  // stroke goes first, so the glow lies under the hand.
  auto drawHand = [&](double a, float length, float tail, float width, Color c) {
    const float dx = float(std::cos(a)), dy = float(std::sin(a));
    ui::Path line;
    line.MoveTo(cx - dx * tail, cy - dy * tail).LineTo(cx + dx * length, cy + dy * length);
    if (neon) p.StrokePath(line, {.width = width + 3.5f}, ui::Brush::Solid(c.Alpha(0.24f)));
    p.StrokePath(line, {.width = width}, ui::Brush::Solid(c));
  };
  const int hr = now.tm_hour, mi = now.tm_min, se = now.tm_sec;
  // Minutes move the hour hand between marks: 15:30 gives 3.5 of 12 steps, 105 degrees past 12.
  // The remainder by 12 folds the afternoon onto the same dial.
  drawHand((hr % 12 + mi / 60.0) * pi / 6 - pi / 2, 0.5f * R, 0.1f * R, 3.6f, hand);
  // Seconds carry the minute hand along too, even when no second hand is drawn.
  drawHand((mi + se / 60.0) * pi / 30 - pi / 2, 0.72f * R, 0.12f * R, 2.5f, hand);
  if (seconds) drawHand(se * pi / 30 - pi / 2, 0.8f * R, 0.16f * R, 1.5f, accent);
  // The hub goes last to hide where the hands cross.
  p.FillCircle(cx, cy, 4, accent);
  p.FillCircle(cx, cy, 1.8f, Color::Hex(0xFFFFFF));
}

// Entry for all styles. A null spec is treated as a default one, and the returned column holds
// whatever the chosen view adds.
ui::El clockView(ui::Frame& f, const engine::ClockSpec* given, Clock::time_point now, location loc, bool full,
                 float width, float height, float room) {
  const palette p = pal(f);
  const engine::ClockSpec spec = given ? *given : engine::ClockSpec{};
  const bool glowing = p.dark || spec.Neon || spec.Style == "matrix";
  // A colour that does not parse falls back to the palette's accent, and the neon look then
  // replaces any colour that isHexColour rejects with its own fixed one.
  Color accent = adaptAccentColor(glowing, colortheme::Parse(spec.Color).value_or(p.accent));
  if (spec.Neon && !isHexColour(spec.Color)) accent = Color::Hex(0x00F5D4);
  // Only a card with a known width under 210 is narrow; a width of 0 or less counts as unknown and
  // keeps the wide form.
  const clockLook k{accent, adaptTextColor(p.dark, accent), !full && width > 0 && width < 210};

  // one frame when the shown text next changes: the next second, else the next minute
  const double secs = std::chrono::duration<double>(now.time_since_epoch()).count();
  const double into = secs - std::floor(secs);
  // (just past the change, where the countdowns' ticks fall too: one frame for all)
  f.RequestFrameIn((spec.Seconds ? 1 - into : 60 - std::fmod(std::floor(secs), 60) - into) + 0.001);

  const std::tm t = wallTime(now, loc);
  ui::Column box(f, {.minWidth = 0, .grow = 1});
  // A world clock without zones has nothing to list and ends up at the analog dial, as does any
  // unknown style.
  if (spec.Style == "world" && !spec.Zones.empty()) world(f, spec, k, now, loc, full, room);
  else if (spec.Style == "matrix") matrixClockView(f, t, full, width, height, spec);
  else if (spec.Style == "digital") digital(f, spec, k, t, full, width, height);
  else analog(f, spec, k, t, now, full, width, height);
  return box;
}

}  // namespace vf::render
