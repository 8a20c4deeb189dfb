#pragma once
// The few settings of a hand-written widget script that the visual editor
// changes in place: icon, menubar flag, platforms and card layout. The text
// is patched where it holds the setting; a missing one is inserted into the
// object meta returns. For a visual draft the record changes instead and the
// script is written anew. Interface thread for the app operations; the text
// functions are pure.

#include <string>
#include <string_view>

#include "internal/engine/result.h"

namespace vf {

class app;

// Inserts "\n    <field>," right after the first "return {" that follows
// the first "export function meta"; the text unchanged without either.
std::string insertMetaField(std::string_view text, std::string_view field);
// The layout values the first layout block declares as quoted literals.
engine::Layout parseLayoutFromSource(std::string_view text);
// Writes every layout block as one line with the five values (image is never
// written); without a block the line goes after the last "return {". A block
// is replaced whole, nested braces included.
std::string patchScriptLayout(std::string_view text, const engine::Layout& l);

// The text patches behind the three operations below.
std::string patchIcon(std::string_view text, std::string_view icon);
std::string patchMenubar(std::string_view text, bool on);
// choice: 0 every device, 1 "desktop", 2 "mobile".
std::string patchPlatforms(std::string_view text, int64_t choice);

// Each sets the draft's setting from the editor (the icon is the argument and
// becomes the mirror; menubar and platform come from the mirrors) and reruns
// the preview.
void applyIconChange(app& a, const std::string& icon);
void applyMenubarChange(app& a);
void applyPlatformChange(app& a);
// Writes the editor's layout flags into a hand-written draft.
void applyLayoutChange(app& a);

}  // namespace vf
