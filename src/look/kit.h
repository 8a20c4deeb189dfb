#pragma once
// The skin-aware widget kit every page is built from: controls bound to the
// caller's variables, and the blocks of a page (headings, labelled fields,
// settings groups, chips, badges, navigation and menu rows, empty states).
// Each operation reads the current skin when it runs; none keeps state.
// Interface thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/image.h"
#include "internal/ui/router.h"
#include "internal/ui/ui.h"

namespace vf {


// ---- controls ----

ui::El btn(ui::Frame& f, std::string_view label);
ui::El primaryBtn(ui::Frame& f, std::string_view label);
ui::El segmented(ui::Frame& f, int64_t& index, const std::vector<std::string>& labels);
bool choose(ui::Frame& f, int64_t& index, const std::vector<std::string>& labels);
// Flips v on a click.
ui::El sw(ui::Frame& f, bool& v);
bool toggle(ui::Frame& f, bool& v);
bool dropdown(ui::Frame& f, int64_t& index, const std::vector<std::string>& labels);
ui::El textInput(ui::Frame& f, std::string& text, std::string_view placeholder);
ui::El numberInput(ui::Frame& f, double& v, double min, double max, double step);
bool paperSegmented(ui::Frame& f, int64_t& index, const std::vector<std::string>& labels);
ui::El paperOutlineBtn(ui::Frame& f, std::string_view label, bool filled);
ui::El ghostIconBtn(ui::Frame& f, const ui::Svg& icon, std::string_view label, bool forced);
void homeSwitch(ui::Frame& f, bool& v);

// ---- blocks ----

// One row of a settings group.
struct row {
  std::string title;
  std::string note;
  std::function<void()> control;
  bool stack = false;
};

// The page header; with a router (a sub-page) it has a back button.
void pageHead(ui::Frame& f, ui::Router* router, std::string_view title, std::string_view subtitle,
              const std::function<void()>& actions, float titleSize);
ui::El sectionTitle(ui::Frame& f, std::string_view text);
ui::El label(ui::Frame& f, std::string_view text);
ui::El hint(ui::Frame& f, std::string_view text);
void field(ui::Frame& f, std::string_view labelText, std::string_view hintText, const std::function<void()>& control);
void group(ui::Frame& f, std::string_view title, bool narrow, const std::vector<row>& rows);
ui::El chip(ui::Frame& f, std::string_view text, ui::Color textColor, ui::Color background);
ui::El deltaChip(ui::Frame& f, double pct);
// The magnitude with exactly 2 decimals and "%".
std::string sign(double pct);
ui::El iconBadge(ui::Frame& f, std::string_view iconName, float size, ui::Color color);
bool navRow(ui::Frame& f, std::string_view key, std::string_view iconName, std::string_view labelText, bool selected,
            const std::function<void()>& trailing, float width);
ui::El popoverMenuRow(ui::Frame& f, std::string_view labelText, bool selected, bool danger);
void empty(ui::Frame& f, std::string_view iconName, std::string_view title, std::string_view description);

}  // namespace vf
