#pragma once
// Keeping the visual editor and the draft in step: reading the draft into
// the editor, regenerating the draft from the record and telling which
// widget type the draft shows. Interface thread only.

#include <string>

#include "editor/visual_state.h"
#include "internal/engine/result.h"

namespace vf {

class app;

// legend "show", summary "top", stats "bottom", actions "hover", title "hide".
engine::Layout defaultVisualLayout();
// The default layout with the editor's five flags applied.
engine::Layout layoutOfFlags(const visualEditor& v);
// Each flag is 1 exactly when the layout holds the value it stands for.
void setLayoutFlags(visualEditor& v, const engine::Layout& l);

// Reads the draft into the editor when its source changed since last seen.
void syncVisualFromDraft(app& a);
// Rewrites the draft from the record (nothing without one) and reruns the preview.
void applyVisualConfig(app& a);

struct draftWidget {
  std::string type;  // empty: not known (hand-written and not yet run, or failing)
  bool hasStats = false;
};
// The widget type the draft shows: the record's, else that of the preview's
// settled run.
draftWidget draftWidgetType(app& a);

// Forgets what the editor read: the next frame reads the draft afresh.
// newDraft opens the template grid.
void resetVisualEditor(visualEditor& v, bool newDraft);

}  // namespace vf
