#pragma once
// The visual editor's state: the record of a visual draft and the mirrors of
// the few settings a hand-written draft offers. One member of the app
// (app::visual); interface thread only, never saved.

#include <cstdint>
#include <optional>
#include <string>

#include "editor/visual_config.h"

namespace vf {

struct visualEditor {
  std::string sourceSig;           // the draft source as last read or written here
  std::optional<visualConfig> cfg;  // absent: a hand-written draft
  int64_t tab = 0;                 // 0 content, 1 style, 2 more
  bool layoutOpen = false;
  bool advOpen = false;
  int64_t previewSize = 0;  // 0..3
  bool iconOpen = false;
  int64_t iconCat = 0;
  bool tplOpen = false;
  std::string metaIcon;
  bool metaMenubar = false;
  int64_t metaPlat = 0;  // 0 every device, 1 "desktop", 2 "mobile"
  // Layout flags, 1 when the layout differs from the default in that key:
  // title "show", summary "hide", actions "always", legend "hide", stats "hide".
  int64_t layoutTitle = 0;
  int64_t layoutSummary = 0;
  int64_t layoutActions = 0;
  int64_t layoutLegend = 0;
  int64_t layoutStats = 0;
};

}  // namespace vf
