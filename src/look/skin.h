#pragma once
// Skins (the default look and the classic pixel look "mac9") and the theme
// mode, the design-token sets (with the type scale that follows the skin),
// and the skin-dependent frames of windows, side panels and cards.

#include <string>
#include <string_view>

#include "internal/ui/ui.h"

namespace vf {

// Process-wide; readable from any thread, written on the interface thread.
void setSkin(std::string_view skin);            // "mac9", else the default ""
std::string currentSkin();
bool classicSkin();                             // currentSkin() == "mac9"
void setThemeMode(std::string_view mode);       // "light", "dark", else "system"
std::string currentThemeMode();

// The classic pixel font family with two fallbacks.
inline constexpr std::string_view pixelFontFamilies = "Fusion Pixel 12px Prop zh-Hans, Geneva, system-ui";

struct themePair {
  ui::Theme light, dark;
};
const themePair& themeSet();
const themePair& macThemeSet();

// Activates the token set (colours, radii and type scale) of the current
// skin and theme mode in the frame. Every window's root view calls it first;
// views read the type scale from the frame's theme (f.Theme().sizeBody).
void applySkin(ui::Frame& f);
// The token set applySkin activated last (for palettes built without a frame).
const ui::Theme& activeTokens();

// "light" in the classic skin; else "dark", "light" or "system" by theme mode.
std::string nativeThemeSource();
// Sets the desktop's theme source to nativeThemeSource() when it differs.
void applyNativeThemeSource();

// Styles el as the root of a window: the pixel font and the desktop pattern
// in the classic skin; else the palette's sidebar colour (none under vibrancy).
ui::El skinBackground(ui::Frame& f, ui::El el);

// Gives a sidebar or rail its 1 px right edge: macInk in the classic skin,
// else the palette's hairline.
ui::El skinSidePanel(ui::Frame& f, ui::El el);

// The corner radius of the current skin's cards: square in the classic skin.
float skinCardRadius();

// The card container of the current skin, for the caller to fill.
class skinCard : public ui::Column {
 public:
  explicit skinCard(ui::Frame& f, const ui::Style& s = {});
};

}  // namespace vf
