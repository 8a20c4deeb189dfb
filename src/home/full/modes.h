#pragma once
// The full page's mode bar, a script's card style with its one writer, the
// component swap (the widget types a result can be shown as) and the four
// style pickers. Views and plain functions; interface thread.

#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/result.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// Stores a script's card style in memory and in the settings; an empty
// style removes both entries. A failed save keeps the style in memory,
// reloads the settings copy and says so on the status line.
void setCardStyle(app& a, const std::string& id, const std::string& style);

// The types the view picker offers for r, its own type first; empty for
// plotted types and results with nothing to show.
std::vector<std::string> visualSwapOptions(const engine::Result& r);
// The type's name in the interface language; unknown types as given.
std::string widgetDisplayName(std::string_view type);

// The current mode of the full page: a stored data-table mode without a
// table shows the visual mode.
int effectiveFullMode(int stored, bool tableAvailable);
void fullViewModeBar(ui::Frame& f, app& a, const std::string& id, bool tableAvailable, bool compact);
void componentSwapPicker(ui::Frame& f, app& a, const std::string& id, const std::vector<std::string>& types,
                         const std::string& current, bool compact);

struct styleOption {
  std::string value, label;  // label: Chinese, through tr when shown
};
// The options of each picker for what is shown.
std::vector<styleOption> progressBarStyleOptions();
std::vector<styleOption> clockStyleOptions(const engine::ClockSpec* clock);
std::vector<styleOption> matrixStyleOptions(std::string_view chartType);
// The value each picker counts as chosen for the current style.
std::string chartStyleValue(const engine::Chart& c, const std::string& current);
std::string progressBarStyleValue(const engine::ProgressBar& bar, const std::string& current);
std::string clockStyleValue(const engine::ClockSpec* clock, const std::string& current);
std::string matrixStyleValue(const engine::Chart& c, const std::string& current);
// The position of value among the options; 0 when none matches.
int64_t optionIndex(const std::vector<styleOption>& opts, const std::string& value);
// The card style a progress-bar or matrix choice stores: the value, kept
// under a view change the card style already holds.
std::string styleUnderView(const std::string& cardStyle, const std::string& value);

void chartStylePicker(ui::Frame& f, app& a, const std::string& id, const engine::Chart& c,
                      const std::string& current, bool compact);
void progressBarStylePicker(ui::Frame& f, app& a, const std::string& id, const std::string& current,
                            const engine::Result& shown);
void clockStylePicker(ui::Frame& f, app& a, const std::string& id, const engine::ClockSpec* clock,
                      const std::string& current);
void matrixWidgetStylePicker(ui::Frame& f, app& a, const std::string& id, const engine::Chart& c,
                             const std::string& current);

}  // namespace vf
