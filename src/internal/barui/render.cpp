// The panel frame and the dispatch of nodes by type, with the layout nodes.
#include "internal/barui/barui.h"

#include <algorithm>

#include "internal/barui/barui_internal.h"
#include "internal/base/text.h"

namespace vf::barui {

using namespace vf::text;

// With only OnActionArg set, the action still arrives, carrying a null value. An empty id does
// nothing, and without either callback the action is dropped.
void RenderOptions::fireAction(const std::string& id) const {
  if (id.empty()) return;
  if (OnAction) OnAction(id);
  else if (OnActionArg) OnActionArg(id, Json());
}

// The mirror of fireAction: if only OnAction is set, the id is delivered and the value is lost.
void RenderOptions::fireActionArg(const std::string& id, const Json& value) const {
  if (id.empty()) return;
  if (OnActionArg) OnActionArg(id, value);
  else if (OnAction) OnAction(id);
}

renderState renderState::withProps(const Json& props) const {
  renderState s = *this;
  // Comparing an optional with a bool fails when it is empty, so a missing or non-boolean prop
  // changes nothing. The flag is never cleared here, which is how descendants inherit it.
  if (propBool(props, "rawColor") == true || propBool(props, "adaptColors") == false) s.raw = true;
  return s;
}

Theme renderState::themeFor() const {
  // A box background can turn the palette dark under a light theme or the reverse. The theme is
  // then rebuilt to match the palette's darkness, keeping Vibrancy.
  if (pal.Dark == theme.Dark) return theme;
  return ThemeFor(pal.Dark, theme.Vibrancy);
}

// A positive option wins over the panel's own wish, which wins over the default: preferredWidth
// 420 gives 360 with Width 360, and 420 with Width 0.
float panelWidth(const bar::Snapshot& s, const RenderOptions& o) {
  float w = o.Width > 0 ? o.Width : defaultPanelWidth;
  if (s.Panel && o.Width <= 0)
    if (auto pw = PropFloat(s.Panel->Props, "preferredWidth"); pw && *pw > 0) w = *pw;
  return w;
}

ui::Color panelBackground(const Theme& t, std::string_view material) {
  // Only a vibrant theme gets the translucent fills, and the material "solid", in whatever case or
  // spacing, opts out of them.
  if (t.Vibrancy && ToLower(TrimSpace(material)) != "solid")
    return t.Dark ? ui::Color::Hex(0x181B22, 0xB8) : ui::Color::Hex(0xFFFFFF, 0xC7);
  return t.Surface;
}

ui::El RenderPanel(ui::Frame& f, const bar::Snapshot& s, const Theme& t, const RenderOptions& o) {
  ui::ThemeScope scope(f, barUITheme(t));
  ui::Style style{.width = panelWidth(s, o), .background = panelBackground(t, o.Material), .radius = ui::Corners(14),
                  .border = 1, .borderColor = t.Border, .clip = true};
  if (s.Panel)
    // never taller than the window: a panel in a shorter window scrolls its Scroll parts
    if (auto ph = PropFloat(s.Panel->Props, "preferredHeight"); ph && *ph > 0)
      style.height = f.WindowSize().h > 0 ? std::min(*ph, f.WindowSize().h) : *ph;
  ui::Column panel(f, style);
  if (s.Panel) {
    // fixedRoot is set only when a height was settled above, so the top node knows there is a
    // height to fill.
    renderNodeWith(f, s.Panel.get(), o, renderState{.theme = t, .pal = t.Palette(), .fixedRoot = !ui::IsAuto(style.height)});
  } else {
    ui::Column line(f, {.padding = 16, .gap = 8});
    if (!s.Error.empty()) ui::Text(f, s.Error, {.size = 12, .color = t.Danger});
    else ui::Text(f, o.LoadingText.empty() ? "Loading..." : o.LoadingText, {.size = 12, .color = t.TextMuted});
  }
  return panel;
}

void RenderNode(ui::Frame& f, const bar::Node* n, const Theme& t, const RenderOptions& o) {
  if (!n) return;
  const renderState st{.theme = t, .pal = t.Palette()};
  if (f.Theme().dark != t.Dark) {
    // The scope has to stay alive while the node is drawn, hence the call inside this branch.
    ui::ThemeScope scope(f, barUITheme(t));
    renderNodeWith(f, n, o, st);
    return;
  }
  renderNodeWith(f, n, o, st);
}

namespace {

enum class kind { column, row, box, scroll };

void containerBody(ui::Frame& f, ui::El* el, const bar::Node& n, const RenderOptions& o, const renderState& st) {
  const bool clickable = !n.OnClickID.empty();
  // A minimum of 0 lets the top node shrink to the panel's height instead of growing with its
  // content.
  if (st.fixedRoot) el->FillHeight().MinHeight(0);
  // This comes before the children because it returns the palette they are drawn with, which
  // follows this box's background.
  const Palette kids = applyBoxProps(&f, *el, n.Props, clickable, st);
  for (const auto& [accel, id] : n.Shortcuts) {
    if (auto sc = parseShortcutSpec(accel); sc && f.Shortcut(sc->Key, sc->Mods)) o.fireAction(id);
  }
  if (clickable) el->SetCursor(ui::Cursor::Pointer);
  renderState child = st;
  child.pal = kids;
  // Only the top node fills the panel; nested containers keep the size their own props give.
  child.fixedRoot = false;
  for (const bar::Node& c : n.Children) renderNodeWith(f, &c, o, child);
  if (clickable && el->Clicked()) o.fireAction(n.OnClickID);
}

void renderContainer(ui::Frame& f, const bar::Node& n, kind k, const RenderOptions& o, const renderState& st) {
  ui::Style s;
  // The sense is part of the style, so it must be known before the element is constructed.
  if (boxSenses(n.Props, !n.OnClickID.empty())) s.sense = ui::Sense::Click;
  if (k == kind::row) {
    ui::Row el(f, s);
    containerBody(f, &el, n, o, st);
  } else if (k == kind::scroll) {
    ui::Scroll el(f, s);
    containerBody(f, &el, n, o, st);
  } else {
    ui::Column el(f, s);
    containerBody(f, &el, n, o, st);
  }
}

void renderDivider(ui::Frame& f, const bar::Node& n, const renderState& st) {
  // The colour comes from the inherited palette, not the theme, so a divider matches the box it
  // lies on.
  ui::Color c = st.pal.Border;
  if (auto v = PropString(n.Props, "color")) c = st.resolve(*v, colortheme::RoleBorder, st.pal.Border);
  ui::Box(f, {.height = 1, .fillWidth = true, .background = c});
}

}  // namespace

const std::vector<std::string>& NodeTypes() {
  static const std::vector<std::string> types = {"Column", "Row",    "Box",       "Scroll",    "Text",    "Icon",   "Button",
                                                 "Badge",  "Progress", "Ring",    "Chart",     "StatusDot", "Segmented",
                                                 "Switch", "ListRow", "Image",    "Input",     "Spacer",  "Divider"};
  return types;
}

void renderNodeWith(ui::Frame& f, const bar::Node* n, const RenderOptions& o, const renderState& in) {
  if (!n) return;
  // The node's own colour props are applied first, so they count for the node itself and, through
  // st, for its children.
  const renderState st = in.withProps(n->Props);
  // Type names are matched with case: "text" is not "Text" and ends up as a column.
  const std::string& t = n->Type;
  if (t == "Text") return renderText(f, *n, st);
  if (t == "Icon") return renderIcon(f, *n, o, st);
  if (t == "Image") return renderImage(f, *n, st.theme);
  if (t == "Button") return renderButton(f, *n, o, st);
  if (t == "Badge") return renderBadge(f, *n, st);
  if (t == "StatusDot") return renderStatusDot(f, *n, st);
  if (t == "Segmented") return renderSegmented(f, *n, o, st);
  if (t == "Switch") return renderSwitch(f, *n, o, st);
  if (t == "Input") return renderInput(f, *n, o, st);
  if (t == "ListRow") return renderListRow(f, *n, o, st);
  if (t == "Progress") return renderProgress(f, *n, st);
  if (t == "Ring") return renderRing(f, *n, st);
  if (t == "Chart") return renderChart(f, *n, st);
  if (t == "Divider") return renderDivider(f, *n, st);
  if (t == "Spacer") {
    ui::Spacer(f);
    return;
  }
  // Unknown types are drawn as columns, never dropped.
  const kind k = t == "Row" ? kind::row : t == "Scroll" ? kind::scroll : t == "Box" ? kind::box : kind::column;
  renderContainer(f, *n, k, o, st);
}

}  // namespace vf::barui
