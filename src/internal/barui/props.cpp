// Lenient readers of node props, the size and box props of containers, and
// keyboard shortcut texts.
#include <algorithm>
#include <cmath>

#include "internal/barui/barui.h"
#include "internal/barui/barui_internal.h"
#include "internal/base/text.h"

namespace vf::barui {

using namespace vf::text;

namespace {

// Points into props, so the result is valid only while props lives unchanged. An explicit null
// comes back as a pointer to a null value, which callers that treat null as missing have to check
// themselves.
const Json* prop(const Json& props, std::string_view key) {
  if (!props.is_object()) return nullptr;
  auto it = props.find(std::string(key));
  return it == props.end() ? nullptr : &*it;
}

// A value as text: strings as they are, numbers in plain shortest decimal.
std::string textOf(const Json& v) {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_number()) return bar::AsString(v);
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  // Arrays and objects become their JSON text.
  return v.dump();
}

}  // namespace

std::optional<double> toFloat64(const Json& v) {
  if (v.is_number_integer()) return double(v.get<int64_t>());
  if (v.is_number_unsigned()) return double(v.get<uint64_t>());
  if (v.is_number_float()) return v.get<double>();
  // Numeric strings such as "14" and booleans are not converted, which is why they count as
  // missing in the numeric props.
  return std::nullopt;
}

std::optional<float> PropFloat(const Json& props, std::string_view key) {
  const Json* v = prop(props, key);
  if (!v) return std::nullopt;
  if (auto d = toFloat64(*v)) return float(*d);
  return std::nullopt;
}

std::optional<bool> propBool(const Json& props, std::string_view key) {
  const Json* v = prop(props, key);
  // No truthiness is applied: 1 and "true" give nullopt. Callers can therefore tell missing from
  // false and pick their own default.
  if (!v || !v->is_boolean()) return std::nullopt;
  return v->get<bool>();
}

std::optional<std::string> PropString(const Json& props, std::string_view key) {
  const Json* v = prop(props, key);
  // Null counts as missing, but an empty string is returned as a value. Numbers and booleans
  // arrive as text.
  if (!v || v->is_null()) return std::nullopt;
  return textOf(*v);
}

// A lone number reads as a list of one. Array entries that are not numbers are dropped, so [8,
// "x", 4] gives {8, 4} and later entries move forward. A returned list is never empty.
std::optional<std::vector<float>> PropFloatSlice(const Json& props, std::string_view key) {
  const Json* v = prop(props, key);
  if (!v) return std::nullopt;
  if (auto d = toFloat64(*v)) return std::vector<float>{float(*d)};
  if (!v->is_array()) return std::nullopt;
  std::vector<float> out;
  for (const Json& e : *v)
    if (auto d = toFloat64(e)) out.push_back(float(*d));
  if (out.empty()) return std::nullopt;
  return out;
}

std::vector<std::string> propStringSlice(const Json& props, std::string_view key) {
  std::vector<std::string> out;
  const Json* v = prop(props, key);
  if (!v) return out;
  // A plain string is one entry and is not split. Blank entries are dropped after trimming, here
  // and in the array case.
  if (v->is_string()) {
    std::string s = Trimmed(v->get<std::string>());
    if (!s.empty()) out.push_back(std::move(s));
    return out;
  }
  if (!v->is_array()) return out;
  for (const Json& e : *v) {
    if (e.is_null()) continue;
    std::string s = Trimmed(textOf(e));
    if (!s.empty()) out.push_back(std::move(s));
  }
  return out;
}

// True gives the default transition and false gives none. An object turns it on even when empty,
// with each missing flag read as false.
std::optional<contentTransition> parseContentTransition(const Json& v) {
  if (v.is_boolean() && v.get<bool>()) return contentTransition{};
  if (!v.is_object()) return std::nullopt;
  auto flag = [&](const char* k) { return propBool(v, k).value_or(false); };
  return contentTransition{.numeric = flag("numeric"), .down = flag("down"), .morph = flag("morph")};
}

// A setter is called only for a prop that is present with a usable value, so el keeps whatever it
// had for the others.
ui::El& applySizeProps(ui::El& el, const Json& props) {
  if (!props.is_object()) return el;
  if (propBool(props, "fill").value_or(false)) el.Fill();
  if (propBool(props, "fillWidth").value_or(false)) el.FillWidth();
  if (propBool(props, "fillHeight").value_or(false)) el.FillHeight();
  if (auto v = PropFloat(props, "width")) el.Width(*v);
  if (auto v = PropFloat(props, "height")) el.Height(*v);
  if (auto v = PropFloat(props, "minWidth")) el.MinWidth(*v);
  if (auto v = PropFloat(props, "minHeight")) el.MinHeight(*v);
  if (auto v = PropFloat(props, "maxWidth")) el.MaxWidth(*v);
  if (auto v = PropFloat(props, "maxHeight")) el.MaxHeight(*v);
  if (auto v = PropFloat(props, "grow")) el.Grow(*v);
  if (auto v = PropFloat(props, "shrink")) el.Shrink(*v);
  if (auto v = PropFloat(props, "basis")) el.Basis(*v);
  return el;
}

// With three values the second one is used again as the fourth, so {1, 2, 3} becomes (1, 2, 3, 2).
// For longer lists allowMore chooses between taking the first four and rejecting the list.
std::optional<ui::Insets> insetsOf(const std::vector<float>& v, bool allowMore) {
  switch (v.size()) {
    case 0: return std::nullopt;
    case 1: return ui::Insets(v[0]);
    case 2: return ui::Insets(v[0], v[1]);
    case 3: return ui::Insets(v[0], v[1], v[2], v[1]);
    case 4: return ui::Insets(v[0], v[1], v[2], v[3]);
    default:
      if (!allowMore) return std::nullopt;
      return ui::Insets(v[0], v[1], v[2], v[3]);
  }
}

std::optional<ui::Corners> cornersOf(const std::vector<float>& v) {
  if (v.size() == 1) return ui::Corners(v[0]);
  if (v.size() == 4) return ui::Corners(v[0], v[1], v[2], v[3]);
  // Two or three radii are not expanded, and applyBoxProps then leaves the radius alone.
  return std::nullopt;
}

ui::Align parseAlign(std::string_view w) {
  if (w == "start" || w == "flex-start") return ui::Align::Start;
  if (w == "center") return ui::Align::Center;
  if (w == "end" || w == "flex-end") return ui::Align::End;
  if (w == "stretch") return ui::Align::Stretch;
  if (w == "spaceBetween" || w == "space-between") return ui::Align::SpaceBetween;
  // Auto also stands for an unknown word, and applyBoxProps takes it as a sign not to touch the
  // alignment. The match is exact, so case matters.
  return ui::Align::Auto;
}

std::optional<ui::Shadow> parseShadow(const Json& v, const Theme& t) {
  if (v.is_string()) {
    const std::string s = ToLower(TrimSpace(v.get<std::string>()));
    if (s == "sm") return ui::Shadow{.x = 0, .y = 1, .blur = 4, .color = ui::Color::Hex(0, 36)};
    if (s == "md") return ui::Shadow{.x = 0, .y = 4, .blur = 12, .color = ui::Color::Hex(0, 56)};
    // Any other word gives no shadow, whereas an object gives one even when empty, filled with the
    // defaults below.
    return std::nullopt;
  }
  if (!v.is_object()) return std::nullopt;
  return ui::Shadow{.x = PropFloat(v, "x").value_or(0),
                    .y = PropFloat(v, "y").value_or(0),
                    .blur = PropFloat(v, "blur").value_or(8),
                    .spread = PropFloat(v, "spread").value_or(0),
                    .color = t.Color(PropString(v, "color").value_or(""), ui::Color::Hex(0, 51))};
}

std::optional<ui::Brush> parseGradient(const Json& v, const renderState& st, ui::Color* mid) {
  if (!v.is_object()) return std::nullopt;
  const Theme T = st.themeFor();
  const ui::Color from = st.resolve(PropString(v, "from").value_or(""), colortheme::RoleSurface, T.Accent);
  const ui::Color to = st.resolve(PropString(v, "to").value_or(""), colortheme::RoleSurface, T.Cyan);
  const float angle = PropFloat(v, "angle").value_or(135);
  const bool oklab = propBool(v, "oklab").value_or(true);
  // The list begins with from at 0 and is closed with to at 1, so there are at least two stops
  // even without a stops array. Entries that are not objects are skipped.
  std::vector<ui::GradientStop> stops{{0, from}};
  auto it = v.find("stops");
  if (it != v.end() && it->is_array()) {
    for (const Json& s : *it) {
      if (!s.is_object()) continue;
      stops.push_back({.at = PropFloat(s, "at").value_or(0),
                       .color = st.resolve(PropString(s, "color").value_or(""), colortheme::RoleSurface, T.Accent)});
    }
  }
  stops.push_back({1, to});
  // Stability matters for ties: a stop without a position gets 0 and stays behind from, and one at
  // 1 stays before to.
  std::stable_sort(stops.begin(), stops.end(), [](auto& a, auto& b) { return a.at < b.at; });
  // The middle colour ignores the inner stops. It stands in for the surface colour when the
  // children's palette is worked out, and callers that do not need it pass null.
  if (mid) *mid = from.Mix(to, 0.5f);
  return ui::Brush::Linear(angle, std::move(stops), oklab);
}

bool boxSenses(const Json& props, bool clickable) {
  if (clickable) return true;
  auto has = [&](const char* k) {
    const Json* v = prop(props, k);
    // Any value other than null counts here, even one that stateBg in applyBoxProps cannot read.
    return v && !v->is_null();
  };
  return has("hover") || has("pressed");
}

// Sets the box props on el and returns the palette its children should draw with. That is the
// inherited one unless the box gets a gradient or a visible background, in which case it is
// adapted to that surface.
Palette applyBoxProps(ui::Frame* f, ui::El& el, const Json& props, bool clickable, const renderState& st) {
  Palette kids = st.pal;
  if (!props.is_object()) return kids;
  applySizeProps(el, props);
  if (auto v = PropFloat(props, "gap")) el.Gap(*v);
  std::optional<ui::Insets> pad;
  if (auto v = PropFloatSlice(props, "padding")) pad = insetsOf(*v, true);
  if (propBool(props, "safeArea").value_or(false) && f) {
    const ui::Insets safe = f->SafeArea();
    // The safe area is added to the padding, not used in its place, and works without any padding
    // set. It needs a frame, so a null f skips it.
    if (!safe.Zero()) pad = pad.value_or(ui::Insets{}) + safe;
  }
  if (pad) el.Padding(*pad);
  if (auto v = PropFloatSlice(props, "radius"))
    if (auto c = cornersOf(*v)) el.Radius(*c);
  if (auto v = PropString(props, "alignItems"); v && parseAlign(*v) != ui::Align::Auto) el.AlignItems(parseAlign(*v));
  if (auto v = PropString(props, "justify"); v && parseAlign(*v) != ui::Align::Auto) el.Justify(parseAlign(*v));
  if (propBool(props, "wrap").value_or(false)) el.Wrap();
  if (propBool(props, "clip").value_or(false)) el.Clip();
  if (auto v = PropFloat(props, "opacity")) el.Opacity(*v);
  if (propBool(props, "absolute").value_or(false)) {
    auto side = [&](const char* k) { return PropFloat(props, k).value_or(ui::Auto); };
    el.Absolute(side("top"), side("right"), side("bottom"), side("left"));
  }
  {
    auto pct = [&](const char* k) { return PropFloat(props, k); };
    auto l = pct("leftPercent"), w = pct("widthPercent"), t = pct("topPercent"), h = pct("heightPercent");
    // One percentage is enough to position the box this way, and the sides not given stay Auto.
    if (l || w || t || h)
      el.PercentBox(l.value_or(ui::Auto), w.value_or(ui::Auto), t.value_or(ui::Auto), h.value_or(ui::Auto));
  }
  std::optional<ui::Insets> borders;
  // Five or more widths are rejected here, whereas the padding above takes the first four.
  if (auto v = PropFloatSlice(props, "borderWidth")) borders = insetsOf(*v, false);
  if (auto v = PropString(props, "borderStyle"); v && ToLower(*v) == "dashed") el.DashedBorder();
  ui::Color borderColor = st.pal.Border;
  if (auto v = PropString(props, "borderColor"))
    borderColor = st.resolve(*v, colortheme::RoleBorder, st.pal.Border);
  // A colour or dashed style alone sets no border, as borderWidth has to give the sides.
  if (borders) el.Border(*borders, borderColor);
  if (auto v = PropString(props, "tooltip"); v && !v->empty()) el.Tooltip(*v);
  if (auto it = props.find("shadow"); it != props.end())
    if (auto s = parseShadow(*it, st.theme)) el.AddShadow(*s);
  if (auto it = props.find("gradient"); it != props.end()) {
    ui::Color mid;
    // A readable gradient ends the function, so it wins over background and over the hover and
    // pressed backgrounds. One that is not an object falls through to the plain background.
    if (auto g = parseGradient(*it, st, &mid)) {
      el.Background(std::move(*g));
      return colortheme::WithSurface(kids, mid);
    }
  }
  std::optional<ui::Color> bg;
  if (auto v = PropString(props, "background")) bg = st.resolve(*v, colortheme::RoleSurface, {});
  if (f && boxSenses(props, clickable)) {
    auto stateBg = [&](const char* k) -> std::optional<std::string> {
      const Json* m = prop(props, k);
      if (!m || !m->is_object()) return std::nullopt;
      return PropString(*m, "background");
    };
    // Pressed is tested first and excludes hover. A pressed box without a pressed background
    // therefore keeps its normal one, even if it has one for hover.
    if (el.Pressed()) {
      if (auto t = stateBg("pressed")) bg = st.resolve(*t, colortheme::RoleSurface, bg.value_or(ui::Color{}));
    } else if (el.Hovered()) {
      if (auto t = stateBg("hover")) bg = st.resolve(*t, colortheme::RoleSurface, bg.value_or(ui::Color{}));
    }
  }
  if (bg) {
    el.Background(*bg);
    // With a fully transparent background the surface behind still shows, so the children keep the
    // inherited palette.
    if (bg->a != 0) kids = colortheme::WithSurface(kids, *bg);
  }
  return kids;
}

// Takes the last part as the key and those before it as modifiers, ignoring case and spaces, so "
// Shift + k" is shift with K. An unknown modifier is skipped and does not reject the shortcut.
std::optional<ShortcutSpec> parseShortcutSpec(std::string_view text) {
  std::vector<std::string_view> parts = Split(text, "+");
  if (parts.empty()) return std::nullopt;
  ShortcutSpec s;
  for (size_t i = 0; i + 1 < parts.size(); i++) {
    const std::string m = ToLower(TrimSpace(parts[i]));
    if (m == "shift") s.Mods |= ui::ModShift;
    else if (m == "alt" || m == "opt" || m == "option") s.Mods |= ui::ModAlt;
    else if (m == "ctrl" || m == "cmd" || m == "meta" || m == "super" || m == "cmdorctrl") s.Mods |= ui::ModPrimary;
  }
  const std::string k = ToUpper(TrimSpace(parts.back()));
  // A single letter A to Z is required, so "F5", "cmd+1" and a text ending in "+" give nothing.
  if (k.size() != 1 || k[0] < 'A' || k[0] > 'Z') return std::nullopt;
  s.Key = ui::KeyOf(k[0]);
  return s;
}

}  // namespace vf::barui
