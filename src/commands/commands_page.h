#pragma once
// The commands page ("/commands"): the permission switch, every task as a
// card with its parameters, latest run, styled fields, raw output and
// history, the status line, the last test run and the command form.

#include <map>
#include <string>

#include "internal/base/json.h"
#include "internal/cmdrun/cmdrun.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

void commandsPage(ui::Frame& f, app& a, bool compact);
void cmdCard(ui::Frame& f, app& a, bool compact, const cmdrun::Spec& spec);
void cmdRawOutputBlock(ui::Frame& f, const palette& p, const cmdrun::Record& rec);
void cmdTestPreview(ui::Frame& f, app& a, const cmdrun::Record& rec);
// The record's fields resolved through the task's display style (none: defaults).
void renderCommandExtracted(ui::Frame& f, const palette& p, const cmdrun::Spec* spec, const cmdrun::Record& rec);

// The colour of a role name ("ok", "warn", "cyan", ...) or a custom colour;
// fallback for an empty or unreadable one.
ui::Color cmdResolveColor(std::string_view role, const palette& p, ui::Color fallback);
// The short label of a display style (its animation's name, else its variant).
std::string cmdDisplaySummaryLabel(const cmdrun::DisplayStyle* style);
std::string cmdTriggerText(std::string_view trigger);
// "k=v k2=v2", sorted by key.
std::string formatParamSummary(const std::map<std::string, std::string>& params);
// "a=1 · b=ok", sorted by name.
std::string formatExtractedInline(const std::map<std::string, Json>& extracted);
// The output box's text: stdout, "\n[stderr]\n" and stderr; "（无输出）" when
// empty; past maxBytes cut on a character boundary and ended with "\n…".
std::string rawOutputText(const cmdrun::Record& rec, size_t maxBytes = 2400);

}  // namespace vf
