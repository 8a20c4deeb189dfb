// Buttons, badges, status dots, the value controls (segmented, switch,
// input) and list rows.
#include <algorithm>

#include "internal/barui/barui.h"
#include "internal/barui/barui_internal.h"
#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/ui/paint_look.h"

namespace vf::barui {

using namespace vf::text;

namespace {

using colortheme::RoleGraphic;
using colortheme::RoleSurface;
using colortheme::RoleText;

// How far a colour is from grey: the gap between its largest and smallest channel, from 0 to 1,
// with alpha ignored. Any grey gives 0; (255, 200, 200) gives 55 / 255, about 0.22, which passes
// the 0.16 limit in buttonColors.
float chroma(ui::Color c) {
  const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  return float(hi - lo) / 255.f;
}

// A dot box whose paint callback draws the animation with captured values.
ui::El dotBox(ui::Frame& f, const std::string& anim, int count, bool animate, float size, float speed, ui::Color c) {
  const ui::Size box = DotAnimationBoxSize(anim, count, size);
  // (an animating one draws from the time)
  return ui::Canvas(
      f, {.width = box.w, .height = box.h},
      [=](ui::Painter& p, ui::Rect r) { PaintDotAnimation(p, anim, count, animate, r, size, speed, c); },
      animate ? 0 : ui::PaintLook(anim, count, size, speed, c));
}

// A count that is missing, unreadable, zero or negative becomes 0. Fractions are cut, so 3.9 gives
// 3 and 0.5 gives 0.
int countProp(const Json& p, const char* k) {
  auto v = PropFloat(p, k);
  return v && *v > 0 ? int(*v) : 0;
}
// The result is above zero in every case: a missing, zero or negative speed counts as 1.
float speedProp(const Json& p, const char* k) {
  auto v = PropFloat(p, k);
  return v && *v > 0 ? *v : 1;
}

}  // namespace

// Works in layers, and the order matters: the variant sets a pair of colours, the background prop
// replaces the surface, the content palette is built from that final surface, and only then is the
// text colour chosen against it.
buttonLook buttonColors(const Json& p, const renderState& st) {
  const Theme T = st.themeFor();
  const std::string variant = PropString(p, "variant").value_or("");
  // An absent or unknown variant keeps this accent pair.
  buttonLook b{.background = T.AccentSurface, .foreground = T.Accent};
  if (variant == "soft") b = {.background = T.SurfaceSubtle, .foreground = st.pal.Text};
  else if (variant == "ghost") b = {.background = {}, .foreground = st.pal.TextMuted};
  else if (variant == "danger") b = {.background = T.DangerSurface, .foreground = T.Danger};
  else if (variant == "primary") b = {.background = st.theme.Accent, .foreground = T.Accent};
  const auto bgText = PropString(p, "background");
  const auto fgText = PropString(p, "textColor");
  if (bgText) b.background = st.resolve(*bgText, RoleSurface, b.background);
  // Must follow the last change of the background: the text colour below, and whoever uses
  // b.content, depend on the surface really drawn.
  b.content = colortheme::WithSurface(st.pal, b.background);
  // A custom background may not suit the variant's text colour, so one is picked for the surface.
  // Below alpha 180 of 255 (about 71 %) the background lets much of the panel through, and the
  // variant's colour stays.
  if (variant == "primary" || (bgText && !fgText && b.background.a >= 180))
    b.foreground = colortheme::OnColor(b.content.Surface);
  // An explicit textColor wins, even on a primary button. It goes to theme.Resolve directly
  // because st.resolve would judge it against the palette around the button instead of the
  // button's own surface.
  if (fgText) b.foreground = st.theme.Resolve(*fgText, RoleText, st.raw, b.content, b.foreground);
  // Tinted buttons keep their own hue under the pointer. A grey custom background has a chroma
  // near 0, so it counts as untinted and takes the theme's hover and pressed surfaces, like the
  // soft and ghost variants.
  b.tinted = variant == "primary" || (bgText && chroma(b.background) > 0.16f && b.background.a >= 180);
  return b;
}

// Pressed is tested before hovered, since a button held down is normally under the pointer as
// well.
ui::Color buttonBackground(const buttonLook& b, const Theme& T, bool pressed, bool hovered) {
  if (pressed) return b.tinted ? b.background.Alpha(0.82f) : T.SurfacePressed;
  if (hovered) return b.tinted ? b.background.Alpha(0.9f) : T.SurfaceHover;
  return b.background;
}

// The row is created without a background because its colour depends on the row's own pressed and
// hovered state, which can be asked only once the row exists.
void renderButton(ui::Frame& f, const bar::Node& n, const RenderOptions& o, const renderState& st) {
  const Json& p = n.Props;
  const bool disabled = propBool(p, "disabled").value_or(false);
  const buttonLook b = buttonColors(p, st);
  ui::Row row(f, {.padding = ui::Insets(6, 12), .gap = 5, .align = ui::Align::Center, .justify = ui::Align::Center,
                  .radius = ui::Corners(8), .sense = ui::Sense::Click});
  // A disabled button shows its resting colours at half opacity and ignores the pointer state. The
  // row still senses clicks, so the test of disabled at the end is what stops the action.
  if (disabled) {
    row.Opacity(0.5f);
    row.Background(b.background);
  } else {
    row.SetCursor(ui::Cursor::Pointer);
    row.Background(buttonBackground(b, st.themeFor(), row.Pressed(), row.Hovered()));
  }
  applySizeProps(row, p);
  // An icon name that nothing resolves is skipped, and the label is drawn without it.
  if (auto name = PropString(p, "icon")) {
    if (ui::Svg svg = o.lookupIcon(*name); !svg.Empty()) ui::Icon(f, svg, {.size = 13, .color = b.foreground});
  }
  if (const std::string label = nodeLabel(n); !label.empty())
    ui::Text(f, label, {.size = 12, .weight = 600, .color = b.foreground, .noWrap = true});
  if (!disabled && row.Clicked()) o.fireAction(n.OnClickID);
}

// Starts from the accent pair, then applies tone, background and textColor in that order, each
// over the one before.
badgeLook badgeColors(const Json& p, const renderState& st) {
  const Theme T = st.themeFor();
  badgeLook b{.background = T.AccentSurface, .foreground = T.Accent};
  const auto tone = PropString(p, "tone");
  // An unknown tone leaves the accent pair, but it still counts as given, which turns off the
  // background words below.
  if (tone)
    if (Tone t = T.lookupTone(*tone); t.Known) b = {.background = t.Surface, .foreground = t.Foreground};
  bool custom = false;
  if (auto bg = PropString(p, "background")) {
    const std::string& w = *bg;
    // Without a tone, these words select a matching pair of surface and text. With a tone they are
    // resolved as plain colours and replace the surface only, so the tone's text colour remains
    // the starting point.
    if (!tone && (w == "error" || w == "danger")) b = {T.DangerSurface, T.Danger};
    else if (!tone && (w == "accent" || w == "primary")) b = {T.AccentSurface, T.Accent};
    else if (!tone && w == "success") b = {T.SuccessSurface, T.Success};
    else if (!tone && w == "warning") b = {T.WarningSurface, T.Warning};
    else {
      b.background = st.resolve(w, RoleSurface, b.background);
      // Marks a surface that came without a matching text colour, so that one is worked out below
      // unless textColor is given.
      custom = true;
    }
  }
  const Palette content = colortheme::WithSurface(st.pal, b.background);
  if (auto fg = PropString(p, "textColor")) {
    b.foreground = st.theme.Resolve(*fg, RoleText, st.raw, content, b.foreground);
  } else if (custom) {
    // On a light, mostly opaque surface the text colour is picked afresh. Otherwise the current
    // one is kept as the base and adjusted to a contrast of 4.5. An opaque white badge (luminance
    // 1) takes the first way, an opaque #202020 one (about 0.014) the second.
    if (b.background.a >= 180 && colortheme::RelativeLuminance(content.Surface) >= 0.35)
      b.foreground = colortheme::OnColor(content.Surface);
    else
      b.foreground = colortheme::EnsureContrast(b.foreground, content.Surface, 4.5);
  }
  return b;
}

void renderBadge(ui::Frame& f, const bar::Node& n, const renderState& st) {
  const Json& p = n.Props;
  const badgeLook b = badgeColors(p, st);
  ui::Row row(f, {.padding = ui::Insets(2, 8), .gap = 5, .align = ui::Align::Center, .justify = ui::Align::Center,
                  .background = b.background, .radius = ui::Corners(999)});
  applySizeProps(row, p);
  // Compares with true because the prop is optional: an absent dot draws nothing.
  if (propBool(p, "dot") == true) {
    const std::string anim =
        NormalizeDotAnimation(PropString(p, "dotAnimation").value_or(""), propBool(p, "pulse").value_or(false));
    // A dot without animation is a plain circle, its radius half of its 5 pixel side. An animated
    // one always runs here, as badges read no animate prop.
    if (anim == "none") ui::Box(f, {.width = 5, .height = 5, .background = b.foreground, .radius = ui::Corners(2.5f)});
    else dotBox(f, anim, countProp(p, "dotCount"), true, 5, speedProp(p, "dotSpeed"), b.foreground);
  }
  float size = 11;
  // Zero and negative sizes are ignored, leaving 11.
  if (auto v = PropFloat(p, "fontSize"); v && *v > 0) size = *v;
  ui::Text(f, nodeLabel(n), {.size = size, .weight = 600, .color = b.foreground, .noWrap = true});
}

// Unlike a badge's dot, this one goes through dotBox even when the animation is "none", and its
// animate prop can hold it still; without that prop it moves.
void renderStatusDot(ui::Frame& f, const bar::Node& n, const renderState& st) {
  const Json& p = n.Props;
  const ui::Color c = st.resolve(PropString(p, "color").value_or(""), RoleGraphic, st.themeFor().Success);
  // Sizes under 4 are not raised to 4 but dropped: 3 draws at 7, while 4 draws at 4.
  float size = 7;
  if (auto v = PropFloat(p, "size"); v && *v >= 4) size = *v;
  const std::string anim =
      NormalizeDotAnimation(PropString(p, "animation").value_or(""), propBool(p, "pulse").value_or(false));
  ui::El el = dotBox(f, anim, countProp(p, "count"), propBool(p, "animate").value_or(true), size,
                     speedProp(p, "speed"), c);
  applySizeProps(el, p);
}

// Reads options as strings or as objects with value and label; entries of other kinds are skipped.
// Props that are null, or options that are no array, give an empty list. "day" becomes value and
// label alike.
std::vector<segItem> segItems(const Json& p) {
  std::vector<segItem> out;
  auto it = p.is_object() ? p.find("options") : p.end();
  if (!p.is_object() || it == p.end() || !it->is_array()) return out;
  for (const Json& e : *it) {
    if (e.is_string()) {
      out.push_back({e.get<std::string>(), e.get<std::string>()});
    } else if (e.is_object()) {
      segItem s{.val = PropString(e, "value").value_or("")};
      auto l = PropString(e, "label");
      // {"value": "a"} is labelled "a", while {"label": "All"} is kept with an empty value. Only
      // an object with neither is dropped.
      s.lbl = l && !l->empty() ? *l : s.val;
      if (s.val.empty() && s.lbl.empty()) continue;
      out.push_back(std::move(s));
    }
  }
  return out;
}

// Keeps no selection of its own: a click reports the chosen value, and the highlight moves once a
// snapshot arrives with a new value prop. Without options nothing is drawn, not even the track.
void renderSegmented(ui::Frame& f, const bar::Node& n, const RenderOptions& o, const renderState& st) {
  const Json& p = n.Props;
  const std::vector<segItem> items = segItems(p);
  if (items.empty()) return;
  const Theme T = st.themeFor();
  const std::optional<std::string> value = PropString(p, "value");
  ui::Row track(f, {.padding = 2, .gap = 2, .background = T.SurfaceSubtle, .radius = ui::Corners(9)});
  if (!T.Vibrancy) track.Border(1, st.pal.Border);
  if (propBool(p, "fillWidth").value_or(true)) track.FillWidth();
  applySizeProps(track, p);
  const std::string& id = n.OnChangeID.empty() ? n.OnClickID : n.OnChangeID;
  // Segments share the track equally while every label fits (by the track's
  // last width); otherwise each keeps its label's width and they wrap.
  std::vector<float> widths;
  // The 6 covers the track's padding (2 on each side) and its border (1 on each side); the rest is
  // the 2 pixel gaps between segments.
  float need = 6 + 2 * float(items.size() - 1);
  // Each segment needs its label, 16 of side padding and 1 to spare. Three labels 40 wide need 6 +
  // 4 + 3 * 57 = 181, so a track of 180 wraps and one of 181 does not. The same widths serve as
  // the wrapped segments' basis.
  for (const segItem& it : items) need += widths.emplace_back(ui::TextWidth(it.lbl, 11, 600) + 17);
  const float have = track.LastRect().w;
  // A track with no width from an earlier frame counts as wide enough, so wrapping can start only
  // once a width is known.
  const bool tight = have > 0 && need > have;
  if (tight) track.Wrap().CrossGap(2);
  for (size_t i = 0; i < items.size(); i++) {
    // The index keeps the keys distinct when two options carry the same value.
    const std::string key = format("seg-%d-%s", int(i), items[i].val);
    const bool selected = value && *value == items[i].val;
    // A basis of 0 with equal grow gives equal shares whatever the labels; the label's width as
    // basis is what makes the segments wrap when tight.
    ui::Row seg(f, {.key = key, .minWidth = 0, .grow = 1, .shrink = 1, .basis = tight ? widths[i] : 0,
                    .padding = ui::Insets(tight ? 3.f : 5.f, 8),
                    .align = ui::Align::Center, .justify = ui::Align::Center, .radius = ui::Corners(7),
                    .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
    ui::Color text = st.pal.TextMuted;
    if (selected) {
      seg.Background(T.SurfaceElevated).AddShadow({.x = 0, .y = 1, .blur = 3, .color = ui::Color::Hex(0, 36)});
      text = st.pal.Text;
    } else if (seg.Hovered()) {
      seg.Background(T.SurfaceHover);
      text = st.pal.Text;
    }
    ui::Text(f, items[i].lbl, {.size = 11, .weight = 600, .color = text, .singleLine = true});
    // Clicking the segment already selected reports nothing. The action carries the option's
    // value, not its label.
    if (!selected && seg.Clicked()) o.fireActionArg(id, items[i].val);
  }
}

// Draws the checked state of the snapshot and stores none: a click reports the opposite state, and
// the knob moves when a later snapshot says so.
void renderSwitch(ui::Frame& f, const bar::Node& n, const RenderOptions& o, const renderState& st) {
  const Json& p = n.Props;
  const Theme T = st.themeFor();
  const bool checked = propBool(p, "checked").value_or(false);
  const bool disabled = propBool(p, "disabled").value_or(false);
  const ui::Color on = st.resolve(PropString(p, "color").value_or(""), RoleGraphic, T.Accent);
  // When on, the border takes the fill colour and so does not show as an outline.
  ui::Row track(f, {.width = 36, .height = 20, .background = checked ? on : T.SurfaceHover,
                    .radius = ui::Corners(10), .border = 1, .borderColor = checked ? on : st.pal.Border,
                    .sense = ui::Sense::Click});
  if (disabled) track.Opacity(0.5f);
  else track.SetCursor(ui::Cursor::Pointer);
  applySizeProps(track, p);
  // Inside the 1 pixel border the track is 18 high, so a 14 pixel knob with an offset of 2 sits
  // centred. It is pinned to the right edge when on and to the left when off.
  ui::Box(f, {.width = 14, .height = 14, .background = ui::Color::Hex(0xFFFFFF), .radius = ui::Corners(7)})
      .AddShadow({.x = 0, .y = 1, .blur = 2, .color = ui::Color::Hex(0, 71)})
      .Absolute(2, checked ? 2 : ui::Auto, ui::Auto, checked ? ui::Auto : 2);
  if (!disabled && track.Clicked()) o.fireActionArg(n.OnChangeID.empty() ? n.OnClickID : n.OnChangeID, !checked);
}

void renderInput(ui::Frame& f, const bar::Node& n, const RenderOptions& o, const renderState& st) {
  const Json& p = n.Props;
  const Theme T = st.themeFor();
  const std::string placeholder = PropString(p, "placeholder").value_or("");
  // The value is left out on purpose of the keys: it changes as the user types, and the field must
  // stay the same element from frame to frame. A new placeholder or action id does make it a new
  // field.
  const std::string identity = n.OnChangeID + ":" + n.OnSubmitID + ":" + placeholder;
  const std::string wrapKey = "in-wrap:" + identity, fieldKey = "in:" + identity;
  ui::Row row(f, {.key = wrapKey, .padding = ui::Insets(6, 10), .align = ui::Align::Center,
                  .background = T.SurfaceSubtle, .radius = ui::Corners(8), .border = 1,
                  .borderColor = st.pal.Border});
  if (propBool(p, "fillWidth").value_or(true)) row.FillWidth();
  applySizeProps(row, p);
  // A local copy that the field edits; both actions below send it as it stands after the field has
  // run.
  std::string text = PropString(p, "value").value_or("");
  ui::FieldResult r = ui::TextField(f, text, {.key = fieldKey, .placeholder = placeholder, .size = 12.5f,
                                              .color = st.pal.Text});
  // Lets the field take the rest of the row and shrink below the width of its content.
  r.el.Grow(1).MinWidth(0);
  // The change goes out before the submit, so when both happen in one frame the component hears of
  // the new text first. An input without the matching id stays silent.
  if (r.changed && !n.OnChangeID.empty()) o.fireActionArg(n.OnChangeID, text);
  if (r.submitted && !n.OnSubmitID.empty()) o.fireActionArg(n.OnSubmitID, text);
}

// Lays out its parts from left to right: dot, icon, title with subtitle, badge, value, shortcut,
// chevron. Optional parts that are absent or empty take no room.
void renderListRow(ui::Frame& f, const bar::Node& n, const RenderOptions& o, const renderState& st) {
  const Json& p = n.Props;
  const Theme T = st.themeFor();
  const bool disabled = propBool(p, "disabled").value_or(false);
  const bool active = propBool(p, "active").value_or(false);
  // A row without a click id is plain display: it senses no input, shows no pointer and does not
  // react to hovering.
  const bool clickable = !disabled && !n.OnClickID.empty();
  ui::Row row(f, {.fillWidth = true, .padding = ui::Insets(7, 9), .gap = 9, .align = ui::Align::Center,
                  .radius = ui::Corners(9), .sense = clickable ? ui::Sense::Click : ui::Sense::None});
  if (clickable) row.SetCursor(ui::Cursor::Pointer);
  // The active colour wins over the pressed and hovered ones, so an active row looks the same
  // under the pointer.
  if (active) row.Background(T.AccentSurface);
  else if (clickable && row.Pressed()) row.Background(T.SurfacePressed);
  else if (clickable && row.Hovered()) row.Background(T.SurfaceHover);
  if (disabled) row.Opacity(0.5f);
  applySizeProps(row, p);

  // Here dot holds the colour itself, not a flag as it does on a badge.
  if (auto dot = PropString(p, "dot"); dot && !dot->empty()) {
    const ui::Color c = st.resolve(*dot, RoleGraphic, T.Success);
    const std::string anim =
        NormalizeDotAnimation(PropString(p, "dotAnimation").value_or(""), propBool(p, "pulse").value_or(false));
    dotBox(f, anim, countProp(p, "dotCount"), true, 7, speedProp(p, "dotSpeed"), c);
  }

  if (auto name = PropString(p, "icon")) {
    if (ui::Svg svg = o.lookupIcon(*name); !svg.Empty()) {
      const std::string iconColor = PropString(p, "iconColor").value_or("");
      const auto iconBg = PropString(p, "iconBg");
      // A plain icon has no tile and is drawn a little larger, 15 instead of 13. Asking for a
      // transparent iconBg, in any case and with spaces around it, means the same as iconPlain.
      const bool plain = propBool(p, "iconPlain").value_or(false) ||
                         (iconBg && ToLower(TrimSpace(*iconBg)) == "transparent");
      if (plain) {
        ui::Color c = st.pal.TextMuted;
        if (!iconColor.empty()) {
          // Tone names are tried before colours, so a word that is both gets the tone's
          // foreground.
          Tone t = T.lookupTone(iconColor);
          c = t.Known ? t.Foreground : st.resolve(iconColor, RoleGraphic, st.pal.TextMuted);
        }
        ui::Row box(f, {.width = 18, .height = 18, .align = ui::Align::Center, .justify = ui::Align::Center});
        ui::Icon(f, svg, {.size = 15, .color = c});
      } else {
        ui::Color fg = T.Accent, tile = T.AccentSurface;
        if (!iconColor.empty()) {
          if (Tone t = T.lookupTone(iconColor); t.Known) {
            fg = t.Foreground;
            tile = t.Surface;
          } else {
            // A colour that is no tone brings no surface of its own, so the tile is the same
            // colour at 15 % opacity.
            fg = st.resolve(iconColor, RoleGraphic, T.Accent);
            tile = fg.Alpha(0.15f);
          }
        }
        if (iconBg) {
          tile = st.resolve(*iconBg, RoleSurface, tile);
          // Without an iconColor the icon's colour is picked to stand out on the custom tile. A
          // fully transparent tile gives nothing to stand out from, so the accent stays.
          if (tile.a != 0 && !PropString(p, "iconColor"))
            fg = colortheme::OnColor(colortheme::WithSurface(st.pal, tile).Surface);
        }
        ui::Row box(f, {.width = 24, .height = 24, .align = ui::Align::Center, .justify = ui::Align::Center,
                        .background = tile, .radius = ui::Corners(7)});
        ui::Icon(f, svg, {.size = 13, .color = fg});
      }
    }
  }

  {
    // Takes the free width, which pushes the parts after it to the right edge. With a minimum
    // width of 0 it can also give way to them in a narrow row, where the single-line texts are
    // kept to the space left.
    ui::Column text(f, {.minWidth = 0, .grow = 1, .shrink = 1, .gap = 1});
    std::string title = PropString(p, "title").value_or("");
    if (title.empty()) title = n.Text;
    ui::Text(f, title, {.size = 12.5f, .weight = 550, .color = st.pal.Text, .singleLine = true});
    if (auto sub = PropString(p, "subtitle"); sub && !sub->empty())
      ui::Text(f, *sub, {.size = 10.5f, .color = st.pal.TextMuted, .singleLine = true});
  }

  if (auto badge = PropString(p, "badge"); badge && !badge->empty()) {
    std::string tone = PropString(p, "badgeTone").value_or("");
    if (tone.empty()) tone = "accent";
    Tone t = T.lookupTone(tone);
    // An unknown tone name ends in the same accent pair as a missing one.
    if (!t.Known) t = {T.Accent, T.AccentSurface, true};
    ui::Row pill(f, {.padding = ui::Insets(2, 6), .align = ui::Align::Center, .justify = ui::Align::Center,
                     .background = t.Surface, .radius = ui::Corners(999)});
    ui::Text(f, *badge, {.size = 10, .weight = 600, .color = t.Foreground, .noWrap = true});
  }
  if (auto value = PropString(p, "value"); value && !value->empty()) {
    ui::Color c = st.pal.TextMuted;
    if (auto vc = PropString(p, "valueColor")) c = st.resolve(*vc, RoleText, st.pal.TextMuted);
    // Tabular digits share one width, so a changing number does not shift its neighbours.
    ui::Text(f, *value, {.size = 11.5f, .weight = 600, .color = c, .tabular = true, .noWrap = true});
  }
  // The shortcut is only shown as a key cap; this renderer binds no key to it.
  if (auto sc = PropString(p, "shortcut"); sc && !sc->empty()) {
    ui::Row cap(f, {.padding = ui::Insets(2, 5), .align = ui::Align::Center, .justify = ui::Align::Center,
                    .background = T.SurfaceSubtle, .radius = ui::Corners(5), .border = 1,
                    .borderColor = st.pal.Border});
    ui::Text(f, *sc, {.size = 10, .color = st.pal.TextMuted, .family = "monospace", .noWrap = true});
  }
  if (propBool(p, "chevron") == true)
    if (ui::Svg svg = o.lookupIcon("chevron-right"); !svg.Empty()) ui::Icon(f, svg, {.size = 13, .color = T.TextFaint});
  if (clickable && row.Clicked()) o.fireAction(n.OnClickID);
}

}  // namespace vf::barui
