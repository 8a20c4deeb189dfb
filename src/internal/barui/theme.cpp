// The panel colour theme: four fixed variants, the semantic colour names of
// component scripts and their resolution against the surface a node stands on.
#include "internal/barui/barui.h"

#include "internal/barui/barui_internal.h"
#include "internal/base/text.h"

namespace vf::barui {

using namespace vf::text;

namespace {

using ui::Color;
// Light tints and borders lay this near-black over whatever lies beneath. It holds no alpha, so
// each translucent use passes its own as the second argument of Hex.
constexpr uint32_t ink = 0x1C1917;
constexpr uint32_t white = 0xFFFFFF;

// The opaque colours (Surface, SurfaceHover, Text and the like) can be painted anywhere, while the
// card, subtle, tone surface and border colours carry a low alpha and take on what lies under
// them. Vibrancy is left to ThemeFor.
Theme lightTheme() {
  return Theme{
      .Surface = Color::Hex(0xFFFFFF),
      .SurfaceCard = Color::Hex(ink, 0x08),
      .SurfaceElevated = Color::Hex(0xFFFFFF),
      .SurfaceSubtle = Color::Hex(ink, 0x0C),
      .SurfaceHover = Color::Hex(0xECEAE4),
      .SurfacePressed = Color::Hex(0xE0DDD5),
      .Text = Color::Hex(0x181715),
      .TextMuted = Color::Hex(0x625F59),
      .TextFaint = Color::Hex(0x8F8B82),
      .Accent = Color::Hex(0x23537A),
      .AccentSurface = Color::Hex(0x23537A, 0x1C),
      .Success = Color::Hex(0x1F7A5A),
      .SuccessSurface = Color::Hex(0x1F7A5A, 0x1F),
      .Warning = Color::Hex(0xB46914),
      .WarningSurface = Color::Hex(0xB46914, 0x1F),
      .Danger = Color::Hex(0xC53D3D),
      .DangerSurface = Color::Hex(0xC53D3D, 0x1C),
      .Purple = Color::Hex(0x5B5F97),
      .PurpleSurface = Color::Hex(0x5B5F97, 0x1C),
      .Cyan = Color::Hex(0x3D7A80),
      .CyanSurface = Color::Hex(0x3D7A80, 0x1C),
      .Border = Color::Hex(ink, 0x16),
      .BorderStrong = Color::Hex(ink, 0x29),
  };
}

// Mirrors lightTheme with white in place of ink as the tint. The tone surfaces use alpha 0x2B
// here, against 0x1C to 0x1F in the light variant.
Theme darkTheme() {
  return Theme{
      .Dark = true,
      .Surface = Color::Hex(0x1C1C1F),
      .SurfaceCard = Color::Hex(white, 0x0E),
      .SurfaceElevated = Color::Hex(white, 0x1A),
      .SurfaceSubtle = Color::Hex(white, 0x0B),
      .SurfaceHover = Color::Hex(0x27272B),
      .SurfacePressed = Color::Hex(0x323238),
      .Text = Color::Hex(0xF0EFEA),
      .TextMuted = Color::Hex(0x9D9A93),
      .TextFaint = Color::Hex(0x6E6B65),
      .Accent = Color::Hex(0x3F76AD),
      .AccentSurface = Color::Hex(0x3F76AD, 0x2B),
      .Success = Color::Hex(0x4AA884),
      .SuccessSurface = Color::Hex(0x4AA884, 0x2B),
      .Warning = Color::Hex(0xD99B43),
      .WarningSurface = Color::Hex(0xD99B43, 0x2B),
      .Danger = Color::Hex(0xDC6B6B),
      .DangerSurface = Color::Hex(0xDC6B6B, 0x2B),
      .Purple = Color::Hex(0x8B8EC4),
      .PurpleSurface = Color::Hex(0x8B8EC4, 0x2B),
      .Cyan = Color::Hex(0x5EA3AA),
      .CyanSurface = Color::Hex(0x5EA3AA, 0x2B),
      .Border = Color::Hex(white, 0x16),
      .BorderStrong = Color::Hex(white, 0x29),
  };
}

// Returns a pointer to member instead of a colour, so that one static table serves every Theme.
// Names match exactly, case included, and callers trim them first. A new alias needs only a row
// here, but if it should follow a surface of the other darkness it must also join the name checks
// in Resolve.
const ui::Color Theme::* semanticField(std::string_view n) {
  struct entry {
    std::string_view name;
    const ui::Color Theme::* field;
  };
  static constexpr entry table[] = {
      {"surface", &Theme::Surface},
      {"card", &Theme::SurfaceCard},
      {"surfaceCard", &Theme::SurfaceCard},
      {"elevated", &Theme::SurfaceElevated},
      {"surfaceElevated", &Theme::SurfaceElevated},
      {"subtle", &Theme::SurfaceSubtle},
      {"surfaceSubtle", &Theme::SurfaceSubtle},
      {"neutralSurface", &Theme::SurfaceSubtle},
      {"surfaceHover", &Theme::SurfaceHover},
      {"surfacePressed", &Theme::SurfacePressed},
      {"text", &Theme::Text},
      {"foreground", &Theme::Text},
      {"muted", &Theme::TextMuted},
      {"secondary", &Theme::TextMuted},
      {"textMuted", &Theme::TextMuted},
      {"neutral", &Theme::TextMuted},
      {"faint", &Theme::TextFaint},
      {"textFaint", &Theme::TextFaint},
      {"accent", &Theme::Accent},
      {"primary", &Theme::Accent},
      {"accentSurface", &Theme::AccentSurface},
      {"success", &Theme::Success},
      {"successSurface", &Theme::SuccessSurface},
      {"warning", &Theme::Warning},
      {"warningSurface", &Theme::WarningSurface},
      {"danger", &Theme::Danger},
      {"error", &Theme::Danger},
      {"dangerSurface", &Theme::DangerSurface},
      {"purple", &Theme::Purple},
      {"purpleSurface", &Theme::PurpleSurface},
      {"cyan", &Theme::Cyan},
      {"cyanSurface", &Theme::CyanSurface},
      {"border", &Theme::Border},
      {"divider", &Theme::Border},
      {"borderStrong", &Theme::BorderStrong},
  };
  // Each name occurs once in the table, so the order of the rows does not affect the result.
  for (const entry& e : table)
    if (e.name == n) return e.field;
  return nullptr;
}

}  // namespace

// Builds the plain variant first and then overwrites the few fields that vibrancy changes. Surface
// is not among them and stays opaque, so Palette() needs no compositing for a theme made here.
Theme ThemeFor(bool dark, bool vibrancy) {
  Theme t = dark ? darkTheme() : lightTheme();
  t.Vibrancy = vibrancy;
  if (vibrancy) {
    // Hover and pressed turn from opaque greys into translucent white, which lets the backdrop
    // through. SurfaceSubtle keeps its plain dark value.
    if (dark) {
      t.SurfaceCard = Color::Hex(white, 0x0D);
      t.SurfaceHover = Color::Hex(white, 0x17);
      t.SurfacePressed = Color::Hex(white, 0x24);
      t.Border = Color::Hex(white, 0x1A);
    } else {
      // The card becomes a strong white veil, at alpha 0x8F, instead of a faint ink tint. The
      // border keeps its plain light value.
      t.SurfaceCard = Color::Hex(white, 0x8F);
      t.SurfaceSubtle = Color::Hex(ink, 0x0A);
      t.SurfaceHover = Color::Hex(ink, 0x12);
      t.SurfacePressed = Color::Hex(ink, 0x1F);
    }
  }
  return t;
}

// The optional separates an unknown name from "transparent", which is a valid answer with alpha 0
// and has no field of its own.
std::optional<ui::Color> Theme::semanticColor(std::string_view name) const {
  if (name == "transparent") return ui::Color{};
  if (auto f = semanticField(name)) return this->*f;
  return std::nullopt;
}

// Semantic names win over parsed ones: "cyan" gives the theme's Cyan, while "Cyan" misses the
// case-sensitive table and goes to the parser. The result is never fitted to a surface; Resolve
// does that.
ui::Color Theme::Color(std::string_view name, ui::Color fallback) const {
  name = TrimSpace(name);
  if (name.empty()) return fallback;
  if (auto c = semanticColor(name)) return *c;
  if (auto c = colortheme::Parse(name)) return *c;
  return fallback;
}

colortheme::Palette Theme::Palette() const {
  ui::Color surface = Surface;
  // A translucent surface is flattened over the default surface of the same darkness, so that the
  // palette offers an opaque colour to adapt against.
  if (surface.a != 255) surface = colortheme::CompositeOver(surface, colortheme::DefaultPalette(Dark).Surface);
  return {.Dark = Dark, .Surface = surface, .Background = SurfaceElevated, .Text = Text, .TextMuted = TextMuted,
          .Border = Border};
}

// Tries the semantic names, then the parser, then the fallback. Semantic colours skip Adapt, and
// the fallback is returned untouched.
ui::Color Theme::Resolve(std::string_view name, colortheme::Role role, bool raw, const colortheme::Palette& p,
                         ui::Color fallback) const {
  name = TrimSpace(name);
  if (name.empty()) return fallback;
  if (auto c = semanticColor(name)) {
    if (p.Dark != Dark) {
      // A node on a surface of the other darkness reads its text colours
      // from that surface, not from the panel.
      if (name == "text" || name == "foreground") return p.Text;
      // "neutral" is absent here although it shares the TextMuted field, so it keeps the panel's
      // colour on a foreign surface.
      if (name == "muted" || name == "secondary" || name == "textMuted") return p.TextMuted;
      // The palette has no faint colour, so it is derived from the muted one: opaque text gets
      // alpha 255 * 0.72, about 184.
      if (name == "faint" || name == "textFaint") return p.TextMuted.Alpha(0.72f);
      if (name == "border" || name == "divider") return p.Border;
    }
    return *c;
  }
  if (auto c = colortheme::Parse(name)) {
    // Raw colours and fully transparent ones pass unchanged, so "#FF000000" stays invisible.
    if (raw || c->a == 0) return *c;
    return colortheme::Adapt(*c, role, p);
  }
  return fallback;
}

// Unlike the semantic names, tones ignore case: "ERROR" gives Danger. An unknown name returns a
// default Tone, whose Known is false.
Tone Theme::lookupTone(std::string_view name) const {
  const std::string n = ToLower(TrimSpace(name));
  if (n == "accent" || n == "primary") return {Accent, AccentSurface, true};
  if (n == "success") return {Success, SuccessSurface, true};
  if (n == "warning") return {Warning, WarningSurface, true};
  if (n == "danger" || n == "error") return {Danger, DangerSurface, true};
  if (n == "purple") return {Purple, PurpleSurface, true};
  if (n == "cyan") return {Cyan, CyanSurface, true};
  if (n == "muted" || n == "neutral") return {TextMuted, SurfaceSubtle, true};
  return {};
}

ui::Theme barUITheme(const Theme& t) {
  // The toolkit's defaults with the panel's tokens; the toolkit keeps one
  // default set, so every token that depends on darkness is set here.
  ui::Theme u;
  u.dark = t.Dark;
  u.layoutBg = t.Surface;
  u.containerBg = t.Surface;
  u.elevatedBg = t.SurfaceElevated;
  u.fillTertiary = t.SurfaceSubtle;
  u.fillQuaternary = t.SurfaceHover;
  u.border = t.Border;
  u.borderSecondary = t.Border;
  u.text = t.Text;
  u.textSecondary = t.TextMuted;
  u.textTertiary = t.TextFaint;
  u.primary = t.Accent;
  // Hover and pressed are derived from the accent with the theme's own text and surface, so both
  // follow the variant without extra tokens.
  u.primaryHover = t.Accent.Mix(t.Text, 0.12f);
  u.primaryActive = t.Accent.Mix(t.Surface, 0.14f);
  u.textOnPrimary = colortheme::OnColor(t.Accent);
  u.error = t.Danger;
  u.warning = t.Warning;
  u.success = t.Success;
  return u;
}

}  // namespace vf::barui
