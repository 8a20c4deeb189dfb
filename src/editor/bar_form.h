#pragma once
// The detail page of a menubar component draft (kind "bar"): the form that
// edits its bundle and the component's live preview stage. The draft's
// unsaved source runs while it is edited (the hosting rebuilds the id's
// instance whenever the source changes), so the stage and the inspector
// show the bundle as it is being written. Interface thread only.

#include "internal/ui/ui.h"
#include "menubar/bar_page.h"

namespace vf {

class app;

// The form: toolbar, status, further actions, the transfer panel, the
// instance's error, the capability alerts and the tabs (basics, source, and in
// the compact layout the preview). in is barStageOf the draft.
void barComponentForm(ui::Frame& f, app& a, bool compact, const barStage& in);

// The compact layout's page: the page head and the form in a card.
void barComponentPage(ui::Frame& f, app& a, const barStage& in);

// The preview stage of the draft's component; nothing once the draft is no
// longer in's component (deleted or copied earlier in the frame).
void barComponentPreview(ui::Frame& f, app& a, bool compact, const barStage& in);

}  // namespace vf
