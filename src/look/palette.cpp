/*
 * Maps the theme's tokens to colour roles, taking the frame's own theme when there is one and the
 * last activated set otherwise.
 */
#include "look/palette.h"

#include "look/skin.h"

namespace vf {

palette pal(const ui::Frame* f) {
  const ui::Theme& t = f ? f->Theme() : activeTokens();
  palette p;
  p.dark = t.dark;
  p.canvas = t.layoutBg;
  p.sidebar = t.dark ? ui::Color::Hex(0x18181A) : ui::Color::Hex(0xECEAE4);
  if (f && f->Vibrancy() && !classicSkin()) p.sidebar = {};
  p.card = t.containerBg;
  p.hover = t.fillQuaternary;
  p.border = t.borderSecondary;
  p.hairline = t.borderSecondary;
  p.text = t.text;
  p.muted = t.textSecondary;
  p.faint = t.textTertiary;
  p.chip = t.fillTertiary;
  p.rowSel = t.dark ? ui::Color::Hex(0xFFFFFF, 0x16) : ui::Color::Hex(0xFFFFFF, 0xE6);
  p.rowSelBorder = t.borderSecondary;
  p.accent = t.primary;
  p.accentSoft = t.primary.Alpha(0.12f);
  // up takes the error token and down the success token, so recolouring either for messages
  // changes these as well.
  p.up = t.error;
  p.down = t.success;
  p.warn = t.warning;
  return p;
}

}  // namespace vf
