#pragma once
// The classic pixel skin: its fixed colours, bevel, controls and frames.
// Operations named mac* draw the classic look unconditionally and are called
// only by the kit in the classic skin; skinTitleBar, skinSurface and skinPlot
// follow the current skin. Controls take a key, unique among their siblings.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/components.h"
#include "internal/ui/ui.h"

namespace vf {

inline constexpr ui::Color macButtonFace = ui::Color::Hex(0xEEEEEE);
inline constexpr ui::Color macPanelFace = ui::Color::Hex(0xEEEEEE);
inline constexpr ui::Color macInk = ui::Color::Hex(0x111111);
inline constexpr ui::Color macWhite = ui::Color::Hex(0xFFFFFF);
inline constexpr ui::Color macShadow = ui::Color::Hex(0x888888);
inline constexpr ui::Color macDesktopGrey = ui::Color::Hex(0xCCCCCC);
inline constexpr ui::Color macDesktopDot = ui::Color::Hex(0xAAAAAA);
inline constexpr ui::Color macAccent = ui::Color::Hex(0x3D4E80);
inline constexpr ui::Color macSelection = ui::Color::Hex(0xCCCCFF);

// A 1 px ink border with a highlight along the inner top and left edges and
// a shadow along the inner bottom and right; swapped when sunken.
ui::El& macBevel(ui::El& el, bool sunken);
ui::Control macButton(ui::Frame& f, std::string_view key, std::string_view label, bool primary);
ui::Control macTab(ui::Frame& f, std::string_view key, std::string_view label, bool selected);
// A clicked tab stores its position in index (changed when it differs).
ui::Control macSegmented(ui::Frame& f, std::string_view key, int64_t& index, const std::vector<std::string>& labels);
// Shows the bool and reports a click; never changes it (sw flips it).
ui::Control macCheck(ui::Frame& f, std::string_view key, bool v);
// The bevelled field itself, masked when password is set.
ui::FieldResult macField(ui::Frame& f, std::string_view key, std::string& text, std::string_view placeholder,
                         bool password);
ui::El skinTitleBar(ui::El el);
void macCategory(ui::Frame& f, std::string_view title);
void macWindowBar(ui::Frame& f, std::string_view title);
void macHeader(ui::Frame& f, std::string_view title, std::string_view subtitle, const std::function<void()>& actions);
ui::Control macSidebarItem(ui::Frame& f, std::string_view key, std::string_view label, std::string_view iconName,
                           bool selected, float width);
ui::El skinSurface(ui::Frame& f, ui::El el);
ui::El skinPlot(ui::El el);
// The desktop pattern: grey ground with a dot every 4 px, rows offset by 2.
void macDesktop(ui::Painter& p, ui::Rect r);

}  // namespace vf
