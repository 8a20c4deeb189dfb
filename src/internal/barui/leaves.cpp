// Text, Icon and Image nodes, and the cache of decoded inline pictures.
#include <cmath>
#include <span>

#include "internal/barui/barui.h"
#include "internal/barui/barui_internal.h"
#include "internal/base/text.h"
#include "internal/ui/bitmap.h"

namespace vf::barui {

using namespace vf::text;

namespace {

// Four bytes per pixel, so 100 by 50 counts as 20000. Widening before multiplying keeps large
// pictures from overflowing int.
size_t decodedBytes(const ui::Image& img) { return size_t(img.Width()) * size_t(img.Height()) * 4; }

boundedCache<ui::Image>& images() {
  // Bounded both by 64 entries and by total decoded size, since a few large pictures can outweigh
  // many small ones.
  static boundedCache<ui::Image> c(64, MaxInlineCacheBytes, decodedBytes);
  return c;
}

// The node's text, or its children's texts joined (grandchildren not visited).
std::string nodeText(const bar::Node& n) {
  if (!n.Text.empty()) return n.Text;
  std::string out;
  for (const bar::Node& c : n.Children) out += c.Text;
  return out;
}

}  // namespace

// Unlike nodeText, this takes just the first child's text when the node has none of its own.
std::string nodeLabel(const bar::Node& n) {
  if (!n.Text.empty()) return n.Text;
  return n.Children.empty() ? std::string() : n.Children.front().Text;
}

size_t imageCacheSize() { return images().Size(); }
size_t imageCacheBytes() { return images().Bytes(); }

// Returns an empty image for anything it cannot use, which renderImage turns into a placeholder.
// The whole URL is the cache key, so a repeated picture skips base64 and decoding.
ui::Image decodeDataURLImage(std::string_view text) {
  if (text.size() <= 10 || !text.starts_with("data:image/")) return {};
  std::string key(text);
  if (auto hit = images().Get(key)) return *hit;
  const size_t at = text.find(";base64,");
  if (at == std::string_view::npos) return {};
  // The offset 8 skips the ";base64," marker itself.
  std::string bytes;
  if (!Base64Decode(text.substr(at + 8), bytes) || bytes.empty()) return {};
  // Content starting with "<" is markup whatever type the URL claims, so it must pass the same
  // reference check as icon drawings before it is decoded.
  if (TrimLeftSpace(bytes).starts_with("<") && !svgSelfContained(bytes)) return {};
  auto img = ui::DecodeImageLimited(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                             MaxInlinePixels);
  if (!img) return {};  // failures are tried again next frame
  images().Put(std::move(key), *img);
  return *img;
}

// Without a keyframes object there is no spin. A missing or non-positive duration keeps the
// default in spinSpec; a negative repeat becomes -1, which spinAngle treats as endless, and
// fractions are cut, so 2.9 means 2 turns.
std::optional<spinSpec> parseSpin(const Json& props) {
  auto it = props.is_object() ? props.find("keyframes") : props.end();
  if (!props.is_object() || it == props.end() || !it->is_object()) return std::nullopt;
  spinSpec s;
  if (auto d = PropFloat(*it, "duration"); d && *d > 0) s.durationMs = int64_t(*d);
  if (auto r = PropFloat(*it, "repeat")) s.repeat = *r < 0 ? -1 : int(*r);
  return s;
}

// With 2000 ms per turn, 2.5 s elapsed leaves 0.5 s of the current turn, or 90 degrees. With
// repeat 1 the result is empty from 2 s on, which tells the caller that the spin is over.
std::optional<float> spinAngle(const spinSpec& s, double elapsed) {
  const double dur = double(s.durationMs) / 1000;
  if (dur <= 0 || s.repeat == 0 || elapsed < 0) return std::nullopt;
  if (s.repeat > 0 && elapsed >= dur * s.repeat) return std::nullopt;
  return float(360 * std::fmod(elapsed, dur) / dur);
}

void renderText(ui::Frame& f, const bar::Node& n, const renderState& st) {
  const Json& p = n.Props;
  ui::TextStyle ts;
  ts.size = 13;
  if (auto v = PropFloat(p, "fontSize"); v && *v > 0) ts.size = *v;
  if (auto v = PropFloat(p, "fontWeight"); v && *v > 0) ts.weight = int(*v);
  if (auto v = PropFloat(p, "letterSpacing")) ts.letterSpacing = *v;
  std::string family;
  if (auto v = PropString(p, "font"); v && !v->empty()) {
    const std::string k = ToLower(TrimSpace(*v));
    // Just the comparison uses the trimmed lower-case form; another family name is passed on as
    // written. "sans" and "system" leave the family empty.
    if (k == "mono" || k == "monospace") family = "monospace";
    else if (k != "sans" && k != "system") family = *v;
  }
  ts.family = family;
  for (const std::string& tag : propStringSlice(p, "fontFeatures"))
    if (tag == "tnum") ts.tabular = true;
  ts.color = st.pal.Text;
  if (auto v = PropString(p, "textColor")) ts.color = st.resolve(*v, colortheme::RoleText, st.pal.Text);
  if (auto it = p.is_object() ? p.find("textShadow") : p.end(); p.is_object() && it != p.end() && it->is_object()) {
    // A shadow object with no fields still draws: no offset, blur 3 and black at alpha 0x73, about
    // 45 percent.
    ts.shadow = ui::Shadow{.x = PropFloat(*it, "x").value_or(0),
                           .y = PropFloat(*it, "y").value_or(0),
                           .blur = PropFloat(*it, "blur").value_or(3),
                           .color = st.theme.Color(PropString(*it, "color").value_or(""), ui::Color::Hex(0, 0x73))};
  }
  if (auto v = PropString(p, "textAlign")) {
    if (*v == "left" || *v == "start") ts.align = ui::TextAlign::Start;
    else if (*v == "center") ts.align = ui::TextAlign::Center;
    else if (*v == "right" || *v == "end") ts.align = ui::TextAlign::End;
  }
  // singleLine takes precedence over wrap. A missing wrap is not equal to false, so wrapping is
  // turned off just by an explicit false.
  if (propBool(p, "singleLine") == true) ts.singleLine = true;
  else if (propBool(p, "wrap") == false) ts.noWrap = true;
  ui::El el = ui::Text(f, nodeText(n), ts);
  if (auto v = PropFloat(p, "opacity")) el.Opacity(*v);
  if (auto v = PropFloatSlice(p, "padding"))
    if (auto in = insetsOf(*v, true)) el.Padding(*in);
  applySizeProps(el, p);
}

void renderIcon(ui::Frame& f, const bar::Node& n, const RenderOptions& o, const renderState& st) {
  const Json& p = n.Props;
  ui::Svg svg;
  if (auto v = PropString(p, "svg")) svg = ParseSVG(*v);
  // The name is also tried when an svg was given but came out empty, so a refused drawing can
  // still fall back to a named icon.
  if (svg.Empty())
    if (auto v = PropString(p, "name"); v && !v->empty()) svg = o.lookupIcon(*v);
  if (svg.Empty()) return;
  // A positive fontSize beats width, and 16 is used when neither is positive.
  float size = 16;
  if (auto v = PropFloat(p, "fontSize"); v && *v > 0) size = *v;
  else if (auto w = PropFloat(p, "width"); w && *w > 0) size = *w;
  ui::Color c = st.pal.Text;
  if (auto v = PropString(p, "textColor")) c = st.resolve(*v, colortheme::RoleText, st.pal.Text);
  ui::El el = ui::Icon(f, svg, {.size = size, .color = c});
  applySizeProps(el, p);
  if (auto spin = parseSpin(p)) {
    // Kept across frames so that elapsed time counts from the first frame that spun, not from the
    // current one.
    auto& start = f.Keep<std::optional<double>>("spin");
    if (!start) start = f.Now();
    if (auto deg = spinAngle(*spin, f.Now() - *start)) {
      el.Rotate(*deg);
      // Asked for just while an angle exists: once a limited spin ends, the icon is drawn
      // unrotated and its repaint requests stop.
      f.RequestFrames(60);
    }
  }
}

void renderImage(ui::Frame& f, const bar::Node& n, const Theme& t) {
  const Json& p = n.Props;
  ui::Image img;
  if (auto v = PropString(p, "src")) img = decodeDataURLImage(*v);
  // A missing, refused or undecodable picture gets a plain box instead, 36 by 36 with radius 8
  // unless the props give usable values, so the layout keeps its place.
  if (img.Empty()) {
    auto dim = [&](const char* k) {
      auto v = PropFloat(p, k);
      return v && *v > 0 ? *v : 36.f;
    };
    auto r = PropFloat(p, "radius");
    const float radius = r && *r >= 0 ? *r : 8;
    ui::Box(f, {.width = dim("width"), .height = dim("height"), .background = t.SurfaceSubtle,
                .radius = ui::Corners(radius)});
    return;
  }
  ui::ImageStyle is;
  if (auto v = PropString(p, "fit"); v && ToLower(*v) == "cover") is.fit = ui::Fit::Cover;
  if (auto v = PropFloatSlice(p, "radius")) {
    const auto& r = *v;
    // Four or more numbers set the corners one by one; with fewer, the first applies to all
    // corners.
    is.radius = r.size() >= 4 ? ui::Corners(r[0], r[1], r[2], r[3]) : ui::Corners(r[0]);
  }
  ui::El el = ui::ImageView(f, img, is);
  applySizeProps(el, p);
}

}  // namespace vf::barui
