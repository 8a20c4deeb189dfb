#pragma once
// Tray icons: the glyphs of script tray items, drawn in code pixel by pixel,
// and the icon-set icons of component tray items. Both are 32x32 PNGs kept
// in process-wide caches that are never cleared.
//
// THREAD SAFETY: any thread; each cache has its own mutex, never held while
// drawing.

#include <optional>
#include <string>

#include "internal/engine/result.h"

namespace vf {

struct menuBarIcon {
  std::string glyph;  // "bars", "up", "down", "dot", "ring" or "pulse"
  std::string color;  // "" or "#RRGGBB" in upper case
};

// The glyph and colour a result's menubar record asks for; unknown glyphs
// give "bars", malformed colours none.
menuBarIcon menuBarIconSpec(const std::optional<engine::MenuBar>& mb);

struct trayIconImage {
  std::string png;
  bool templateIcon = true;  // true exactly when the icon has no colour of its own
};
trayIconImage menuBarIconFor(const std::optional<engine::MenuBar>& mb);

// The black "bars" glyph, made once.
const std::string& defaultTrayIconPNG();

}  // namespace vf
