/*
 * Holds the chosen skin and theme mode and turns them into the tokens a frame draws with. The
 * setters only store atomics; applySkin picks a set from them, copies it to active and hands it to
 * the frame, so a change shows once a frame runs it. activeTokens serves that same copy where no
 * frame is at hand. The window, panel and card helpers ask classicSkin themselves, so applySkin
 * has to run before them in a frame for colours and shapes to agree.
 */
#include "look/skin.h"

#include <atomic>
#include <cmath>

#include "look/palette.h"
#include "look/skin_mac9.h"

namespace vf {

using ui::Color;

namespace {

std::atomic<bool> skinMac9{false};
enum class Mode : int { System, Light, Dark };
std::atomic<int> themeMode{int(Mode::System)};
ui::Theme active;            // interface thread
std::string nativeSource = "system";  // what the desktop was last told

ui::Theme lightSet() {
  ui::Theme t;
  t.dark = false;
  t.layoutBg = Color::Hex(0xF5F4F0);
  t.containerBg = Color::Hex(0xFFFFFF);
  t.elevatedBg = Color::Hex(0xFFFFFF);
  // The second argument is the alpha: 0x24 of 255 is about 14%, so borders and fills tint whatever
  // surface lies under them.
  t.border = Color::Hex(0x1C1917, 0x24);
  t.borderSecondary = Color::Hex(0x1C1917, 0x16);
  t.text = Color::Hex(0x181715);
  t.textSecondary = Color::Hex(0x625F59);
  t.textTertiary = Color::Hex(0x8F8B82);
  t.fillTertiary = Color::Hex(0x1C1917, 0x0E);
  t.fillQuaternary = Color::Hex(0x1C1917, 0x0B);
  t.primary = Color::Hex(0x23537A);
  t.primaryHover = Color::Hex(0x1B4363);
  t.primaryActive = Color::Hex(0x15354F);
  t.textOnPrimary = Color::Hex(0xFFFFFF);
  t.success = Color::Hex(0x1F7A5A);
  t.warning = Color::Hex(0xB46914);
  t.error = Color::Hex(0xC53D3D);
  t.radius = 8, t.radiusLarge = 12, t.radiusSmall = 6, t.radiusXS = 4;
  return t;
}

ui::Theme darkSet() {
  ui::Theme t;
  t.dark = true;
  t.layoutBg = Color::Hex(0x131314);
  t.containerBg = Color::Hex(0x1C1C1F);
  t.elevatedBg = Color::Hex(0x242428);
  t.border = Color::Hex(0xFFFFFF, 0x21);
  t.borderSecondary = Color::Hex(0xFFFFFF, 0x13);
  t.text = Color::Hex(0xF0EFEA);
  t.textSecondary = Color::Hex(0x9D9A93);
  t.textTertiary = Color::Hex(0x6E6B65);
  t.fillTertiary = Color::Hex(0xFFFFFF, 0x13);
  t.fillQuaternary = Color::Hex(0xFFFFFF, 0x0C);
  t.primary = Color::Hex(0x3F76AD);
  t.primaryHover = Color::Hex(0x5187BE);
  t.primaryActive = Color::Hex(0x326394);
  t.textOnPrimary = Color::Hex(0xFFFFFF);
  t.success = Color::Hex(0x4AA884);
  t.warning = Color::Hex(0xD99B43);
  t.error = Color::Hex(0xDC6B6B);
  t.radius = 8, t.radiusLarge = 12, t.radiusSmall = 6, t.radiusXS = 4;
  return t;
}

ui::Theme macSet() {
  ui::Theme t;
  t.dark = false;
  t.layoutBg = Color::Hex(0xCCCCCC);
  t.containerBg = Color::Hex(0xEEEEEE);
  t.elevatedBg = Color::Hex(0xFFFFFF);
  t.border = Color::Hex(0x555555);
  t.borderSecondary = Color::Hex(0x888888);
  t.text = Color::Hex(0x111111);
  t.textSecondary = Color::Hex(0x444444);
  t.textTertiary = Color::Hex(0x777777);
  t.fillTertiary = Color::Hex(0xDDDDDD);
  t.fillQuaternary = Color::Hex(0xEEEEEE);
  t.primary = Color::Hex(0x3D4E80);
  t.primaryHover = Color::Hex(0x34446E);
  t.primaryActive = Color::Hex(0x2B3A5F);
  t.textOnPrimary = Color::Hex(0xFFFFFF);
  // the component set's stock light values
  t.success = Color::Hex(0x00A03F);
  t.warning = Color::Hex(0xFEB400);
  t.error = Color::Hex(0xF35837);
  t.radius = t.radiusLarge = t.radiusSmall = t.radiusXS = 0;
  // One size for all of these, with the display size exactly double. A view that sets its own size
  // instead of reading the theme's would break this scale.
  t.sizePageTitle = t.sizeSection = t.sizeBody = t.sizeSmall = t.sizeCaption = t.sizeMeta = t.sizeCheck =
      t.sizeSubPageTitle = 12;
  t.sizeDisplay = 24;
  return t;
}

}  // namespace

void setSkin(std::string_view skin) { skinMac9.store(skin == "mac9"); }
std::string currentSkin() { return skinMac9.load() ? "mac9" : ""; }
bool classicSkin() { return skinMac9.load(); }

void setThemeMode(std::string_view mode) {
  themeMode.store(int(mode == "light" ? Mode::Light : mode == "dark" ? Mode::Dark : Mode::System));
}
std::string currentThemeMode() {
  switch (Mode(themeMode.load())) {
    case Mode::Light: return "light";
    case Mode::Dark: return "dark";
    default: return "system";
  }
}

const themePair& themeSet() {
  static const themePair set{lightSet(), darkSet()};
  return set;
}
// Both halves are the same set, as the classic skin has no dark variant; code that picks by
// darkness still gets valid tokens.
const themePair& macThemeSet() {
  static const themePair set{macSet(), macSet()};
  return set;
}

void applySkin(ui::Frame& f) {
  if (classicSkin()) {
    active = macThemeSet().light;
  } else {
    switch (Mode(themeMode.load())) {
      case Mode::Dark: active = themeSet().dark; break;
      case Mode::Light: active = themeSet().light; break;
      // The system's appearance is read again on each call, so a switch on the desktop is followed
      // without a new setThemeMode.
      default: active = f.SystemDark() ? themeSet().dark : themeSet().light; break;
    }
  }
  f.SetTheme(active);
}

const ui::Theme& activeTokens() {
  // A layoutBg equal to that of a fresh Theme is taken to mean that applySkin has not run yet. The
  // light set is then stored whatever the mode, so early callers get usable colours until the
  // first applySkin replaces it.
  if (active.layoutBg == ui::Theme{}.layoutBg) active = themeSet().light;
  return active;
}

std::string nativeThemeSource() {
  if (classicSkin()) return "light";
  std::string m = currentThemeMode();
  return m == "dark" || m == "light" ? m : "system";
}

void applyNativeThemeSource() {
  // The desktop draws no part of our frameless windows; the source is kept so
  // that later windows (and the dark-appearance test) see the same value.
  std::string want = nativeThemeSource();
  if (nativeSource != want) nativeSource = want;
}

ui::El skinBackground(ui::Frame& f, ui::El el) {
  if (classicSkin()) {
    el.FontFamily(pixelFontFamilies);
    el.Paint([](ui::Painter& p, ui::Rect r) {
      // The pattern is a dot per 16 px²; paint it once per size, then as one picture.
      static ui::Image cached;
      static ui::Rect cachedRect;
      // The position counts as well as the size, since macDesktop is given r itself and not a
      // rectangle at the origin.
      if (cached.Empty() || cachedRect.x != r.x || cachedRect.y != r.y || cachedRect.w != r.w ||
          cachedRect.h != r.h) {
        cachedRect = r;
        cached = ui::RenderImage(int(std::ceil(r.w)), int(std::ceil(r.h)), 1, [r](ui::Painter& ip) {
          // Moves r's corner to the image's origin: with r at (10, 20), a dot at (10, 20) lands on
          // pixel (0, 0). Without it the pattern would be shifted in the image and partly cut off.
          ip.Translate(-r.x, -r.y);
          macDesktop(ip, r);
        });
      }
      // Rounded up just as the image was, so the picture is not stretched: a width of 800.4 gives
      // 801 in both places.
      p.DrawImage(cached, {r.x, r.y, std::ceil(r.w), std::ceil(r.h)});
    });
    return el;
  }
  // Under vibrancy the element gets no background, so that the window's material shows through.
  if (!f.Vibrancy()) el.Background(pal(f).sidebar);
  return el;
}

ui::El skinSidePanel(ui::Frame& f, ui::El el) {
  el.Border(ui::Insets(0, 1, 0, 0), classicSkin() ? macInk : pal(f).hairline);
  return el;
}

float skinCardRadius() { return classicSkin() ? 0 : 14; }

skinCard::skinCard(ui::Frame& f, const ui::Style& s) : ui::Column(f, s) {
  if (classicSkin()) {
    // The classic card is finished here: its edge comes from the bevel, so it takes neither the
    // palette border nor the shadow below.
    Radius(0).Background(macPanelFace);
    macBevel(*this, false);
    return;
  }
  const palette p = pal(f);
  Radius(skinCardRadius()).Background(p.card).Border(1, p.border);
  AddShadow({.y = 1, .blur = 2, .color = p.dark ? Color::Hex(0x000000, 0x2E) : Color::Hex(0x1C1917, 0x09)});
}

}  // namespace vf
