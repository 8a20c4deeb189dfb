#pragma once
// The script card panel: the compact view of a widget script's latest
// result that its tray flyout, the docks, the shortcut overlay, the floating
// bar's flyout and the "/bar" page's preview show. Interface thread, every
// frame.

#include "app/run_state.h"
#include "internal/engine/meta.h"
#include "internal/store/store.h"
#include "internal/ui/ui.h"
#include "menubar/bar_render.h"

namespace vf {

class app;

// Drawn 300 wide in the application's light or dark look (the panel
// theme's dark flag); with vibrancy it has no background, radius or border
// of its own. Shows the loading text or the error alone while there is no
// result.
void renderScriptMenuCard(ui::Frame& f, app& a, const runState& st, bool vibrancy, const store::Script& s,
                          const engine::Meta& meta, const barTheme& t);

}  // namespace vf
