#pragma once
// The keyboard's way to a context menu: Shift+F10 or the Menu key while the
// menu's target has the focus, as the platforms' own controls take them.

#include "internal/ui/ui.h"

namespace vf {

inline constexpr ui::Key keyF10 = ui::Key(0x1000039);   // as the window reports it (Qt::Key_F10)
inline constexpr ui::Key keyMenu = ui::Key(0x1000055);  // Qt::Key_Menu

inline bool menuKeyed(ui::Frame& f, const ui::El& target) {
  return target.Focused() && (f.Shortcut(keyF10, ui::ModShift) || f.Shortcut(keyMenu));
}

}  // namespace vf
