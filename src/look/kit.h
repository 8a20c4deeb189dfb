#pragma once
// The skin-aware widget kit every page is built from: controls bound to the
// caller's variables, and the blocks of a page (headings, labelled fields,
// settings groups, chips, badges, navigation and menu rows, empty states,
// the skin's parts of a window's chrome). Each operation reads the current
// skin when it runs; none keeps state, and no view outside the kit asks
// which skin is current. Interface thread only.
//
// Every control takes a key, unique among its siblings (a domain id or a
// fixed word, never a label that a translation changes), takes input from
// its creation, and returns ui::Control: its element, clicked for buttons,
// changed for controls bound to a variable.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/ui/components.h"
#include "internal/ui/image.h"
#include "internal/ui/router.h"
#include "internal/ui/ui.h"

namespace vf {

// ---- controls ----

ui::Control btn(ui::Frame& f, std::string_view key, std::string_view label);
ui::Control primaryBtn(ui::Frame& f, std::string_view key, std::string_view label);
// A button that acts on its second press. The first press arms it and it
// reads armedLabel; a later press confirms. The armed state is the toolkit's,
// under key, so it goes with the button (a page change, its object gone), and
// on Escape, a press anywhere else or confirmHold seconds on the frame clock.
// While armed it takes the first Escape, which then reaches nothing else.
// A press is taken only when it began after the armed label showed and
// confirmGuard or more after the arming press, and was not the second click
// of a double click: the user has seen what the second press does.
enum class confirmStep : uint8_t { none, armed, confirmed, disarmed };
struct confirmControl {
  ui::Control control;
  confirmStep step = confirmStep::none;  // what this frame did (disarmed: dropped unconfirmed)
};
inline constexpr double confirmHold = 5, confirmGuard = 0.5;
confirmControl confirmBtn(ui::Frame& f, std::string_view key, std::string_view label, std::string_view armedLabel);
// The same confirmation on a control drawn by draw, given whether it is
// armed (an icon button shown active); draw keys its control by key.
confirmControl confirmBtn(ui::Frame& f, std::string_view key, const std::function<ui::Control(bool armed)>& draw);
// A click on a segment stores its position in index.
ui::Control segmented(ui::Frame& f, std::string_view key, int64_t& index, const std::vector<std::string>& labels);
// Flips v on a click.
ui::Control sw(ui::Frame& f, std::string_view key, bool& v);
// A select over the labels (the classic skin: segmented), bound to index.
ui::Control dropdown(ui::Frame& f, std::string_view key, int64_t& index, const std::vector<std::string>& labels);
// segmented while its pills fit room (the width the caller's row had in the
// last frame; 0 or below: unknown), else dropdown: the choices never cut
// their names. The pills' width is measured each frame they are drawn.
ui::Control choices(ui::Frame& f, std::string_view key, int64_t& index, const std::vector<std::string>& labels,
                    float room);
ui::Control textInput(ui::Frame& f, std::string_view key, std::string& text, std::string_view placeholder);
// textInput whose result also tells whether Return was pressed in it.
ui::FieldResult textField(ui::Frame& f, std::string_view key, std::string& text, std::string_view placeholder);
// A masked input; its result tells whether Return was pressed in it.
ui::FieldResult passwordInput(ui::Frame& f, std::string_view key, std::string& text, std::string_view placeholder);
// A multi-line input bound to text, rows lines high, in monospace at the
// small size, filling the width it is given.
ui::Control textArea(ui::Frame& f, std::string_view key, std::string& text, std::string_view placeholder, int rows);
// The code editor (ui::CodeEditor) in the skin's input frame: exactly rows
// lines high, filling the width it is given, monospace at the small size.
ui::Control codeArea(ui::Frame& f, std::string_view key, std::string& text, int rows);
ui::Control numberInput(ui::Frame& f, std::string_view key, double& v, double min, double max, double step);
// The flat segmented control of the top bar and the home toolbar.
ui::Control paperSegmented(ui::Frame& f, std::string_view key, int64_t& index, const std::vector<std::string>& labels);
// Flat buttons, filled or outlined: paperOutlineBtn for pages (30 px high),
// paperToolbarBtn for the title bar's toolbar (28 px). The classic skin
// draws its push button, primary when filled.
ui::Control paperOutlineBtn(ui::Frame& f, std::string_view key, std::string_view label, bool filled);
ui::Control paperToolbarBtn(ui::Frame& f, std::string_view key, std::string_view label, bool filled);

struct iconBtnStyle {
  float size = 26;  // the square's side
  float iconSize = 14;
  float radius = 7;
  bool strong = false;    // the icon in `text` rather than `muted`
  bool forced = false;    // the hover background whatever the pointer
  bool nav = false;       // a navigation entry (the rail); see selected
  bool selected = false;  // nav: background rowSel (with a hairline border in a
                          // light default theme), the icon in text; the classic
                          // skin draws every navigation icon in text
};
// The borderless square icon button: background hover while hovered; the
// label is its accessible name and its tooltip.
ui::Control ghostIconBtn(ui::Frame& f, std::string_view key, const ui::Svg& icon, std::string_view label,
                         const iconBtnStyle& s = {});
// A row: "显示在首页" at sizeBody, growing, then sw bound to v.
ui::Control homeSwitch(ui::Frame& f, std::string_view key, bool& v);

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
// The kit's inputs fill their column: this one is w wide (less when the page is narrower).
void inputOf(ui::Frame& f, float w, const std::function<void()>& input);
ui::El sectionTitle(ui::Frame& f, std::string_view text);
ui::El label(ui::Frame& f, std::string_view text);
ui::El hint(ui::Frame& f, std::string_view text);
void field(ui::Frame& f, std::string_view labelText, std::string_view hintText, const std::function<void()>& control);
void group(ui::Frame& f, std::string_view title, bool narrow, const std::vector<row>& rows);
ui::El chip(ui::Frame& f, std::string_view text, ui::Color textColor, ui::Color background);
// The toolkit's pull to refresh on a page's scroll element, its hints in the
// interface language.
bool pullToRefresh(ui::Frame& f, const ui::El& page, ui::PullRefresh& state);
// A chip for a sentence: at the start of its line, its text wrapping when the line is too short.
void wrappingChip(ui::Frame& f, std::string_view text, ui::Color textColor, ui::Color background);
// A grant's row: its label, a chip that says whether it is given and the
// button that turns it the other way; true when that button was clicked.
bool grantToggleRow(ui::Frame& f, std::string_view key, std::string_view labelText, bool on);
// A page's message drawn where `at` (where it was caused: "" the page's
// status line, "form", "card:<id>", ...) equals `here`; it wraps rather
// than widen the page. Nothing when the message is empty or belongs elsewhere.
// A failure's note wears the error colour instead of the accent.
void noteHere(ui::Frame& f, std::string_view note, std::string_view at, std::string_view here, bool failed = false);
// The note of a form whose record (name) was deleted or replaced elsewhere,
// in the error's tone, the button that stores what the form holds as a new
// record and, with discard, one that drops it; which was pressed.
struct goneRecordPress {
  bool saveAsNew = false;
  bool discard = false;
};
goneRecordPress goneRecordNote(ui::Frame& f, std::string_view key, std::string_view name, bool discard = false);
// The change as a percentage, or as the plain difference where there is none
// (a base at or below zero).
ui::El deltaChip(ui::Frame& f, double change, std::optional<double> pct);
// The magnitude with exactly 2 decimals and "%".
std::string sign(double pct);
ui::El iconBadge(ui::Frame& f, std::string_view iconName, float size, ui::Color color);
// Scrolls a sideways strip of tabs so that the active tab (its rectangle
// last frame) shows whole, once for each active tab and strip width: the
// user may scroll it elsewhere.
void revealTab(ui::Frame& f, ui::Scroll& strip, ui::Rect tab, const std::string& activeID);
// A navigation entry of the sidebar. The classic skin draws its sidebar item
// and leaves the trailing part out.
ui::Control navRow(ui::Frame& f, std::string_view key, std::string_view iconName, std::string_view labelText,
                   bool selected, const std::function<void()>& trailing, float width);
ui::Control popoverMenuRow(ui::Frame& f, std::string_view key, std::string_view labelText, bool selected,
                           bool danger);
void empty(ui::Frame& f, std::string_view iconName, std::string_view title, std::string_view description);
// A neutral information note under a group: an info icon and the text on the
// accent's soft tint.
void infoAlert(ui::Frame& f, std::string_view text);

// ---- window chrome ----

// The classic skin's windows have a menu bar, so its sidebar carries the
// program's mark, name and tagline with the collapse button (toggle draws
// it), and its rail (rail set) the expand button alone. The default skin's
// top bar carries these: sideHead draws nothing there.
void sideHead(ui::Frame& f, bool rail, std::string_view name, std::string_view tagline,
              const std::function<void()>& toggle);
// The content of the skin's menu bar, for the caller's title bar: the
// program's name and the menu titles. Empty in the default skin, which has
// no menu bar (the caller draws its top bar instead).
std::function<void()> menuBarContent(ui::Frame& f, std::string_view name);

}  // namespace vf
