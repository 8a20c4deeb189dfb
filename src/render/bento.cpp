// The bento board: colour sets, the choice of layout and the small, medium
// and wide/full layouts with their sections.
#include "render/bento.h"

#include <algorithm>
#include <cmath>

#include "internal/base/format.h"
#include "internal/base/text.h"
#include "internal/colortheme/colortheme.h"
#include "look/kit.h"
#include "look/skin.h"
#include "look/theme_adapt.h"
#include "look/tr.h"
#include "render/bento_internal.h"

namespace vf::render {

using ui::Align;
using ui::Color;

namespace {

// Draws the bento board in a small, medium or wide layout and also gives the sizes a caller needs
// beforehand. bentoWidgetView picks the colours, binds everything into one board value and hands
// it to layout, which calls the view for the size. The sections run from top to bottom in one
// build, and clicks change the shared view state at once, so a section sees what those above it
// changed. Masking and selections live in that state, which the caller must keep if they are to
// last.
constexpr bentoColors lightSet{false,
                               Color::Hex(0xF5F6F9),
                               Color::Hex(0xECEFF5),
                               Color::Hex(0x0F172A, 0x13),
                               Color::Hex(0x141821),
                               Color::Hex(0x57606A),
                               Color::Hex(0x646C7E),
                               Color::Hex(0x1B8A2D),
                               Color::Hex(0x2EA043),
                               Color::Hex(0xD97706),
                               Color::Hex(0xE17055),
                               Color::Hex(0xB2BEC3),
                               Color::Hex(0xDFE6E9)};
// Filled by position like the light set, so a new colour must go into the same place in both, and
// in the classic set of bentoPalette. The leading flag is what bentoWidgetView compares with the
// app's.
constexpr bentoColors darkSet{true,
                              Color::Hex(0x15181F),
                              Color::Hex(0x222631),
                              Color::Hex(0xFFFFFF, 0x14),
                              Color::Hex(0xF2F4F8),
                              Color::Hex(0xC9D1D9),
                              Color::Hex(0x9BA3B4),
                              Color::Hex(0x22C55E),
                              Color::Hex(0x6FCF7C),
                              Color::Hex(0xF0C040),
                              Color::Hex(0xE17055),
                              Color::Hex(0x6E7681),
                              Color::Hex(0x30363D)};

// Everything one build of the board reads and writes.
struct board {
  // The reference members are bound for a single build, so a board must not outlive the call that
  // made it.
  ui::Frame& f;
  const engine::BentoSpec& s;
  std::string key;
  // The full page: it turns on clicks, selection, the mask row, the inspector and the detail
  // table.
  bool full;
  // The caller's state, or a throwaway one when the caller passed none.
  bentoViewState& st;
  bentoColors c;
  // The app's palette, or that of the scoped theme when the board has its own panel.
  palette p;
  // Draws the detail table; may be empty, and plainTable then takes its place.
  const bentoTableFn& table;
  bentoOutcome& out;
};

// The text to draw for an address: the value itself, or with masking on the spec's own masked
// form, and maskIP's when the spec gives none.
std::string shown(const std::string& value, const std::string& masked, bool on) {
  if (!on) return value;
  return masked.empty() ? maskIP(value) : masked;
}

const std::vector<engine::BentoProbe>& probesOf(const engine::BentoSpec& s) {
  // The function returns a reference, so a spec without probes needs an empty list that outlives
  // the call.
  static const std::vector<engine::BentoProbe> none;
  return s.Probes ? s.Probes->Items : none;
}

const std::vector<engine::BentoPill>& pillsOf(const engine::BentoSpec& s) {
  static const std::vector<engine::BentoPill> none;
  return s.Pills ? s.Pills->Items : none;
}

// A tile of the board: subBg with its outline; selected or hovered tiles of
// the full page take subHover, a selected one the accent outline.
ui::Style tileStyle(const board& b, std::string_view key, ui::Insets pad, float radius) {
  // Basis 0 with equal grow gives the tiles of a row equal widths whatever their text, and
  // minWidth 0 lets long text shrink instead of widening its tile.
  return {.key = key, .minWidth = 0, .grow = 1, .basis = 0, .padding = pad, .gap = 7, .align = Align::Center,
          .background = b.c.subBg, .radius = radius, .border = 1, .borderColor = b.c.subBorder,
          .cursor = b.full ? ui::Cursor::Pointer : ui::Cursor::Default,
          .sense = b.full ? ui::Sense::Click : ui::Sense::None};
}

void markTile(const board& b, ui::El& el, bool selected) {
  // Selection wins over hover, so the accent outline does not vanish under the pointer.
  if (selected) el.Background(b.c.subHover).Border(1, b.p.accent);
  else if (b.full && el.Hovered()) el.Background(b.c.subHover);
}

// Fills a column that has no tile. It has the same grow and basis as a tile, so five tiles in
// three columns end with one slot and the last two keep the width of those above.
void emptySlot(ui::Frame& f) { ui::Box(f, {.minWidth = 0, .grow = 1, .basis = 0}); }

// A clipped row that takes the free width, holding one line of text.
void clippedLine(ui::Frame& f, std::string_view text, const ui::TextStyle& ts) {
  ui::Row r(f, {.minWidth = 0, .grow = 1, .align = Align::Center, .clip = true});
  ui::TextStyle one = ts;
  // Set on a copy, so that the text stays on one line and can shrink whatever the caller's style
  // said.
  one.singleLine = true;
  one.noWrap = false;
  ui::Text(f, text, one).MinWidth(0);
}

// ---- small and medium ----

void smallView(board& b) {
  ui::Frame& f = b.f;
  const ui::Theme& t = f.Theme();
  if (const auto& h = b.s.Hero) {
    {
      // The block ends the row, so the location goes under the value and not beside it.
      ui::Row r(f, {.gap = 6, .align = Align::Center});
      if (!h->Flag.empty()) flagIcon(f, h->Flag, 18, 12);
      ui::Text(f, shown(h->Value, h->Masked, b.st.masked),
               {.size = t.sizeBody, .weight = 700, .color = b.c.text, .singleLine = true})
          .Grow()
          .MinWidth(0);
    }
    if (!h->Location.empty())
      ui::Text(f, h->Location, {.size = t.sizeCaption, .color = b.c.muted, .singleLine = true}).MinWidth(0);
  }
  const auto& probes = probesOf(b.s);
  if (!probes.empty()) {
    // A negative latency means no answer, while 0 counts as up: latencies 12, -1 and 0 show 2/3.
    const auto up = std::count_if(probes.begin(), probes.end(), [](const auto& p) { return p.Latency >= 0; });
    ui::Text(f, format(tr("连通 %d/%d"), int(up), int(probes.size())),
             {.size = t.sizeCaption, .color = b.c.good, .singleLine = true});
  }
}

void mediumProbe(board& b, const engine::BentoProbe& pr, bool compact) {
  ui::Frame& f = b.f;
  ui::Style st{.minWidth = 0, .grow = 1, .basis = 0, .padding = compact ? ui::Insets(3.5f, 6) : ui::Insets(4, 6),
               .gap = 5, .align = Align::Center, .background = b.c.subBg, .radius = 6, .border = 1,
               .borderColor = b.c.subBorder};
  // Compact tiles stand alone in the column and need the full width; the others share a row
  // through grow.
  if (compact) st.fillWidth = true;
  ui::Row tile(f, st);
  probeBrandIcon(f, pr.Icon, pr.Name, b.c.dark, compact ? 12 : 13, b.p.accent);
  clippedLine(f, pr.Name, {.size = 11, .color = b.c.text});
  const latencyText lt = probeLatencyDisplay(pr, b.c);
  // The latency never shrinks; a long name is clipped instead.
  ui::Text(f, lt.text, {.size = 11, .weight = 650, .color = lt.color, .noWrap = true}).Shrink(0);
}

void mediumView(board& b, float width) {
  ui::Frame& f = b.f;
  // A width of 0 means unknown and gets the roomy form: 200 is compact, 0 and 220 are not.
  const bool compact = width > 0 && width < 220;
  if (const auto& h = b.s.Hero) {
    {
      ui::Row r(f, {.gap = 6, .align = Align::Center});
      if (!h->Flag.empty()) flagIcon(f, h->Flag, 18, 12);
      clippedLine(f, shown(h->Value, h->Masked, b.st.masked),
                  {.size = compact ? 13.5f : 16.f, .weight = 700, .color = b.c.text});
      if (!compact && !h->Meta.empty()) chip(f, h->Meta, b.c.muted, b.c.subBorder.Alpha(0.5f));
    }
    if (!h->Location.empty()) {
      ui::Row r(f, {.minWidth = 0, .clip = true});
      ui::Text(f, h->Location, {.size = f.Theme().sizeCaption, .color = b.c.soft, .singleLine = true}).MinWidth(0);
    }
  }
  const auto& probes = probesOf(b.s);
  if (compact) {
    for (size_t i = 0; i < std::min<size_t>(3, probes.size()); i++) mediumProbe(b, probes[i], true);
  } else {
    // Up to six probes in pairs. With five, the rows hold 0 and 1, 2 and 3, then 4 beside an empty
    // slot.
    const size_t n = std::min<size_t>(6, probes.size());
    for (size_t i = 0; i < n; i += 2) {
      ui::Row r(f, {.gap = 6});
      mediumProbe(b, probes[i], false);
      if (i + 1 < n) mediumProbe(b, probes[i + 1], false);
      else emptySlot(f);
    }
  }
  const auto& pills = pillsOf(b.s);
  if (!pills.empty()) {
    // The remainder is counted below: five pills show two and "+3", or one and "+4" when compact.
    const size_t n = std::min<size_t>(compact ? 1 : 2, pills.size());
    ui::Row r(f, {.gap = 6});
    for (size_t i = 0; i < n; i++) {
      ui::Row pill(f, {.minWidth = 0, .grow = 1, .basis = 0, .padding = {4, 7}, .gap = 5, .align = Align::Center,
                       .background = b.c.subBg, .radius = 6, .border = 1, .borderColor = b.c.subBorder});
      if (!pills[i].Flag.empty()) flagIcon(f, pills[i].Flag, 14, 10);
      clippedLine(f, shown(pills[i].Value, pills[i].Masked, b.st.masked), {.size = 11, .color = b.c.soft});
    }
    if (pills.size() > n) {
      ui::Row more(f, {.shrink = 0, .padding = {4, 6}, .align = Align::Center, .background = b.c.subBg,
                       .radius = 6, .border = 1, .borderColor = b.c.subBorder});
      ui::Text(f, format("+%d", int(pills.size() - n)), {.size = 11, .color = b.c.muted, .noWrap = true});
    }
  }
}

// ---- wide and full ----

void maskRow(board& b) {
  ui::Frame& f = b.f;
  ui::Row r(f, {.gap = 10, .align = Align::Center});
  // The note names what was copied, so with masking on its masked form is shown.
  if (!b.st.copiedNote.empty()) chip(f, b.st.masked ? b.st.copiedMasked : b.st.copiedNote, b.p.accent, b.p.accentSoft);
  ui::Spacer(f);
  // wideView also calls this for a copied note alone, and such a board gets no switch.
  if (!b.s.Maskable) return;
  ui::Row toggle(f, {.gap = 8, .align = Align::Center});
  {
    ui::Row label(f, {.key = "bento-mask-label", .cursor = ui::Cursor::Pointer, .sense = ui::Sense::Click});
    ui::Text(f, tr("隐藏 IP"), {.size = f.Theme().sizeSmall, .color = b.c.muted, .noWrap = true});
    // Changed before the switch and the sections below are drawn, so they already follow the new
    // setting in this build.
    if (label.Clicked()) b.st.masked = !b.st.masked;
  }
  sw(f, "bento-mask:" + b.key, b.st.masked).el.AccessName(tr("隐藏 IP"));
}

void heroPanel(board& b, float width) {
  if (!b.s.Hero) return;
  ui::Frame& f = b.f;
  const engine::BentoHero& h = *b.s.Hero;
  ui::Column col(f, {.minWidth = 0, .gap = 6});
  // A width of 0 comes from the stacked layout, where the panel takes the column's width.
  if (width > 0) col.Width(width).Shrink(0);
  if (!h.Label.empty())
    ui::Text(f, text::ToUpper(h.Label), {.size = 11.5f, .weight = 550, .color = b.c.muted, .noWrap = true});
  {
    // Without details there is nothing to inspect, so the row takes no clicks.
    const bool selectable = b.full && !h.Details.empty();
    ui::Row row(f, {.key = "bento-hero", .padding = {2, 4}, .gap = 10, .align = Align::Center, .radius = 6,
                    .cursor = selectable ? ui::Cursor::Pointer : ui::Cursor::Default,
                    .sense = selectable ? ui::Sense::Click : ui::Sense::None});
    if (selectable) {
      // selectedPill has three kinds of value: -2 is the hero, -1 is nothing, 0 and up is a pill's
      // index.
      if (b.st.selectedPill == -2) row.Background(b.c.subHover);
      else if (row.Hovered()) row.Background(b.c.subHover.Alpha(0.65f));
      // A second click clears the selection. The background above was chosen before this change,
      // but the inspector comes later in the build and gets the new value.
      if (row.Clicked()) b.st.selectedPill = b.st.selectedPill == -2 ? -1 : -2;
    }
    if (!h.Flag.empty()) flagIcon(f, h.Flag, 22, 15);
    clippedLine(f, shown(h.Value, h.Masked, b.st.masked), {.size = 22, .weight = 700, .color = b.c.text});
  }
  if (!h.Location.empty()) {
    ui::Row r(f, {.minWidth = 0, .clip = true});
    ui::Text(f, h.Location, {.size = 14.5f, .weight = 550, .color = b.c.text, .singleLine = true}).MinWidth(0);
  }
  if (!h.Meta.empty() || !h.Badge.empty()) {
    ui::Row r(f, {.gap = 8, .align = Align::Center, .wrap = true});
    if (!h.Meta.empty()) ui::Text(f, h.Meta, {.size = 12, .color = b.c.muted, .noWrap = true});
    if (!h.Badge.empty()) {
      // A badge colour that does not parse falls back to the set's good colour; either is then
      // adapted to the board's darkness.
      const Color col = adaptTextColor(b.c.dark, colortheme::Parse(h.BadgeColor).value_or(b.c.good));
      chip(f, h.Badge, col, col.Alpha(0.14f));
    }
  }
}

void probePanel(board& b, float width) {
  const auto& probes = probesOf(b.s);
  if (probes.empty()) return;
  ui::Frame& f = b.f;
  const engine::BentoProbeGroup& g = *b.s.Probes;
  // At least 1, which the loop below needs as its step.
  const int n = bentoProbeColumns(g.Columns, width);
  ui::Column col(f, {.minWidth = 0, .grow = 1, .gap = 8});
  if (!g.Title.empty() || !g.ActionText.empty()) {
    ui::Row head(f, {.gap = 8, .align = Align::Center});
    ui::Text(f, g.Title, {.size = 12.5f, .color = b.c.muted, .noWrap = true});
    ui::Spacer(f);
    ui::Row action(f, {.key = "bento-probe-action", .cursor = b.full ? ui::Cursor::Pointer : ui::Cursor::Default,
                       .sense = b.full ? ui::Sense::Click : ui::Sense::None});
    ui::Text(f, g.ActionText, {.size = 12, .color = b.c.soft, .noWrap = true});
    // Opens or closes the breakdown panel that wideView draws after this section.
    if (action.Clicked()) b.st.showAllProbes = !b.st.showAllProbes;
  }
  for (size_t r0 = 0; r0 < probes.size(); r0 += size_t(n)) {
    ui::Row row(f, {.gap = 8});
    for (size_t i = r0; i < r0 + size_t(n); i++) {
      // The last row is filled up to n so that its tiles line up with those above.
      if (i >= probes.size()) {
        emptySlot(f);
        continue;
      }
      const engine::BentoProbe& pr = probes[i];
      // The board's key and the index make the key unique, even with several boards in a frame or
      // two probes of one name.
      const std::string k = format("bento-probe:%s:%d", b.key, int(i));
      ui::Row tile(f, tileStyle(b, k, {7, 10}, 8));
      // Handled before markTile, so the tile shows its new state in the same build. Clicking the
      // selected tile clears it with -1.
      if (tile.Clicked()) b.st.selectedProbe = b.st.selectedProbe == int(i) ? -1 : int(i);
      markTile(b, tile, b.full && b.st.selectedProbe == int(i));
      probeBrandIcon(f, pr.Icon, pr.Name, b.c.dark, 18, b.p.accent);
      {
        ui::Column mid(f, {.minWidth = 0, .grow = 1, .gap = 3});
        {
          ui::Row name(f, {.minWidth = 0, .gap = 5, .align = Align::Center, .clip = true});
          ui::Text(f, pr.Name, {.size = 12.5f, .weight = 550, .color = b.c.text, .singleLine = true}).MinWidth(0);
          if (!pr.Flag.empty()) flagIcon(f, pr.Flag, 14, 10);
        }
        latencyDotsView(f, pr.Dots, -1, b.c);
      }
      const latencyText lt = probeLatencyDisplay(pr, b.c);
      ui::Text(f, lt.text, {.size = 12.5f, .weight = 650, .color = lt.color, .noWrap = true}).Shrink(0);
    }
  }
}

void pillSection(board& b, float W) {
  const auto& pills = pillsOf(b.s);
  if (pills.empty()) return;
  ui::Frame& f = b.f;
  const int n = bentoPillColumns(b.s.Pills->Columns, W);
  const std::string_view mono = classicSkin() ? "" : "monospace";  // the pixel font has no monospace twin
  ui::Column col(f, {.gap = 8});
  if (!b.s.Pills->Title.empty()) ui::Text(f, b.s.Pills->Title, {.size = 13, .color = b.c.soft});
  for (size_t r0 = 0; r0 < pills.size(); r0 += size_t(n)) {
    ui::Row row(f, {.gap = 8});
    for (size_t i = r0; i < r0 + size_t(n); i++) {
      if (i >= pills.size()) {
        emptySlot(f);
        continue;
      }
      const engine::BentoPill& pl = pills[i];
      const std::string k = format("bento-pill:%s:%d", b.key, int(i));
      ui::Row tile(f, tileStyle(b, k, {8, 10}, 7));
      // The hero uses the same field, so choosing a pill deselects the hero and the inspector has
      // one subject at a time.
      if (tile.Clicked()) b.st.selectedPill = b.st.selectedPill == int(i) ? -1 : int(i);
      markTile(b, tile, b.full && b.st.selectedPill == int(i));
      if (!pl.Flag.empty()) flagIcon(f, pl.Flag, 20, 14);
      clippedLine(f, shown(pl.Value, pl.Masked, b.st.masked),
                  {.size = 13.5f, .weight = 550, .color = b.c.text, .family = pl.Mono ? mono : ""});
      // Narrower boards drop the badge and leave the room to the address.
      if (W >= 660 && !pl.Badge.empty())
        ui::Text(f, pl.Badge, {.size = 11, .color = b.c.muted, .noWrap = true}).Shrink(0);
    }
  }
}

void cellsGrid(board& b, float W) {
  const auto& cells = b.s.Cells;
  if (cells.empty()) return;
  ui::Frame& f = b.f;
  const size_t n = W < 640 ? 2 : 3;
  ui::Column col(f, {.gap = 8});
  for (size_t r0 = 0; r0 < cells.size(); r0 += n) {
    ui::Row row(f, {.gap = 8});
    for (size_t i = r0; i < r0 + n; i++) {
      if (i >= cells.size()) {
        emptySlot(f);
        continue;
      }
      const engine::BentoCell& cl = cells[i];
      // Used for the badge alone, as its text and, thinned to 0.14, its background.
      const Color accent = adaptTextColor(b.c.dark, colortheme::Parse(cl.Color).value_or(b.p.accent));
      ui::Column cell(f, {.minWidth = 0, .grow = 1, .basis = 0, .padding = {10, 12}, .gap = 4,
                          .background = b.c.subBg, .radius = 8, .border = 1, .borderColor = b.c.subBorder});
      {
        ui::Row head(f, {.gap = 6, .align = Align::Center});
        if (!cl.Flag.empty()) flagIcon(f, cl.Flag, 16, 11);
        {
          // as tall as a badge chip, so values line up across cells with and without one
          ui::Row title(f, {.minWidth = 0, .grow = 1, .padding = {3, 0}});
          ui::Text(f, cl.Title, {.size = f.Theme().sizeCaption, .color = b.c.muted, .singleLine = true}).MinWidth(0);
        }
        if (!cl.Badge.empty()) chip(f, cl.Badge, accent, accent.Alpha(0.14f));
      }
      ui::Text(f, cl.Value, {.size = f.Theme().sizeSection, .weight = 700, .color = b.c.text, .singleLine = true})
          .MinWidth(0);
      if (!cl.Sub.empty())
        ui::Text(f, cl.Sub, {.size = f.Theme().sizeCaption, .color = b.c.soft, .singleLine = true}).MinWidth(0);
      if (!cl.Dots.empty()) latencyDotsView(f, cl.Dots, -1, b.c);
    }
  }
}

// Stands in for the table widget: the header and every row, cells side by side.
void plainTable(ui::Frame& f, std::string_view key, const engine::TableSpec& t) {
  const palette p = pal(f);
  ui::Column list(f, {.key = key, .minWidth = 0});
  auto line = [&](const std::vector<std::string>& cells, bool head, bool rule) {
    ui::Row r(f, {.minWidth = 0, .padding = {6, 8}, .gap = 10, .align = Align::Center});
    // A line on the top edge of each data row, which also separates the first one from the header.
    if (rule) r.Border({1, 0, 0, 0}, p.hairline);
    for (size_t i = 0; i < t.Columns.size(); i++) {
      // A row shorter than the header is padded with empty cells, and cells beyond the last column
      // are not drawn. The reference keeps the temporary string alive to the end of the loop body.
      const std::string& text = i < cells.size() ? cells[i] : std::string();
      ui::Text(f, text,
               {.size = head ? f.Theme().sizeCaption : f.Theme().sizeSmall, .weight = head ? 600 : 400,
                .color = head ? p.muted : p.text, .singleLine = true})
          .Grow()
          .Basis(0)
          .MinWidth(0);
    }
  };
  std::vector<std::string> titles;
  for (const auto& c : t.Columns) titles.push_back(c.Title);
  line(titles, true, false);
  for (const auto& row : t.Rows) line(row, false, true);
}

// Needs a detail table in the spec, since it is dereferenced below; wideView checks that first.
void detailSection(board& b) {
  ui::Frame& f = b.f;
  ui::Box(f, {.height = 1, .shrink = 0, .background = b.p.hairline});
  ui::Column col(f, {.minWidth = 0, .gap = 6});
  if (!b.s.DetailTitle.empty())
    ui::Text(f, b.s.DetailTitle, {.size = f.Theme().sizeSection, .weight = 650, .color = b.c.text});
  if (!b.s.DetailDesc.empty()) ui::Text(f, b.s.DetailDesc, {.size = f.Theme().sizeSmall, .color = b.c.muted});
  // Masking works on a separate table, so the spec keeps the real addresses for when the mask is
  // lifted.
  const std::optional<engine::TableSpec> shownTable = b.st.masked ? maskDetailTableIPs(b.s.DetailTable) : b.s.DetailTable;
  const std::string k = "bento-detail:" + b.key;
  if (b.table) b.table(f, k, *shownTable);
  else plainTable(f, k, *shownTable);
}

void wideView(board& b, float width) {
  ui::Frame& f = b.f;
  // With an unknown width the sections are laid out as if the board were 900 wide.
  const float W = width > 0 ? width : 900;
  // First, because its switch decides how each later section shows addresses.
  if (b.full && (b.s.Maskable || !b.st.copiedNote.empty())) maskRow(b);
  const auto& probes = probesOf(b.s);
  if (b.s.Hero || !probes.empty()) {
    const bentoTop top = bentoTopWidths(W);
    if (top.stacked) {
      ui::Column c(f, {.gap = 14});
      // Stacked, the hero gets no fixed width and the probes get the whole W.
      heroPanel(b, 0);
      probePanel(b, top.probes);
    } else {
      ui::Row r(f, {.gap = 22, .align = Align::Start});
      heroPanel(b, top.hero);
      probePanel(b, top.probes);
    }
  }
  // The selected index outlives a build while the probe list may shrink, so it is checked against
  // the present size before it opens the panel.
  if (b.full && !probes.empty() &&
      (b.st.showAllProbes || (b.st.selectedProbe >= 0 && size_t(b.st.selectedProbe) < probes.size())))
    bentoProbeBreakdownPanel(f, probes, b.st, b.c, b.p);
  pillSection(b, W);
  // After the hero and the pills, so a click on either reaches it in the same build.
  if (b.full) bentoIPInspector(f, b.key, b.s, b.st, b.c, b.p, b.out);
  cellsGrid(b, W);
  // A table without columns has nothing to draw, so its title and description are left out with
  // it.
  if (b.full && b.s.DetailTable && !b.s.DetailTable->Columns.empty()) detailSection(b);
}

ui::El layout(board& b, int size, float width) {
  ui::Column col(b.f, {.key = "bento", .minWidth = 0, .fillWidth = true, .gap = 6});
  switch (bentoLayoutFor(size, b.full, width)) {
    case bentoLayout::Small:
      smallView(b);
      break;
    case bentoLayout::Medium:
      mediumView(b, width);
      break;
    case bentoLayout::Wide:
      // The column starts with the tight gap of the small forms; the wide sections need more air.
      col.Gap(14);
      wideView(b, width);
      break;
  }
  return col;
}

}  // namespace

// Chooses the colour set. The theme word, trimmed and in lower case, overrides the app's darkness,
// so " Dark " gives the dark set in a light app; any other word leaves the app's choice. The
// classic skin has its own light set, used when the spec names no theme.
bentoColors bentoPalette(const palette& app, bool classic, std::string_view theme) {
  bool dark = app.dark;
  const std::string t = text::ToLower(text::TrimSpace(theme));
  if (t == "dark") dark = true;
  else if (t == "light") dark = false;
  if (classic && theme.empty()) {
    return {false,           Color::Hex(0xFFFFFF), Color::Hex(0xE6E6E6), app.border,
            app.text,        app.muted,            app.faint,            Color::Hex(0x1B8A2D),
            Color::Hex(0x2EA043), Color::Hex(0xD97706), Color::Hex(0xCF222E), Color::Hex(0x999999),
            Color::Hex(0xCCCCCC)};
  }
  return dark ? darkSet : lightSet;
}

// The full page is wide at any width. Elsewhere size 0 is small and size 1 medium, and a larger
// size falls back to medium under 520: size 2 at 400 is medium, at 600 wide. An unknown width of 0
// does not trigger the fallback.
bentoLayout bentoLayoutFor(int size, bool full, float width) {
  if (!full && size == 0) return bentoLayout::Small;
  if (!full && (size == 1 || (width > 0 && width < 520))) return bentoLayout::Medium;
  return bentoLayout::Wide;
}

// Splits the top between hero and probes. At W 800 the hero gets 0.28 * 800 = 224 and the probes
// 800 - 224 - 22 = 554; at 640 the hero is raised to 210, at 1000 held to 268. The 22 must match
// the row gap in wideView.
bentoTop bentoTopWidths(float W) {
  if (W < 640) return {0, W, true};
  const float H = std::clamp(0.28f * W, 210.f, 268.f);
  return {H, W - H - 22, false};
}

// Without a wish there are three columns. Width then caps the number, a requested one too: five at
// 300 become two, and below 250 one remains.
int bentoProbeColumns(int64_t columns, float width) {
  int n = columns > 0 ? int(columns) : 3;
  if (width < 420 && n > 2) n = 2;
  if (width < 250) n = 1;
  return n;
}

// Four by default, at most three below 760 and two below 520. A request for six at 900 stands.
int bentoPillColumns(int64_t columns, float W) {
  int n = columns > 0 ? int(columns) : 4;
  if (W < 760 && n > 3) n = 3;
  if (W < 520 && n > 2) n = 2;
  return n;
}

// Estimates the height without drawing. At width 880 and scale 1, six probes make two rows of
// three, 22 + 100 + 8 = 130; eight pills make two rows of four, 38 + 76 + 8 = 122; four cells add
// 14 + 132 = 146. With the base of 46 that is 444. The row heights and gaps are constants, so a
// change to the sections' look has to be repeated here.
float bentoWideHeight(const engine::BentoSpec* spec, float width, float scale) {
  if (!spec) return 208 * scale;
  const float W = width > 0 ? width : 880;
  float sum = 0;
  const auto& probes = probesOf(*spec);
  if (!probes.empty()) {
    // The probes' share of the width is approximated; it falls below 420 at a W of about 653.
    const float c = 0.68f * W - 24 < 420 ? 2 : 3;
    const float r = std::ceil(float(probes.size()) / c);
    // At least 128, so that a single row of probes still leaves room for the hero beside it.
    sum += std::max(22 + 50 * r + 8 * (r - 1), 128.f);
  } else if (spec->Hero) {
    sum += 104;
  }
  if (const auto& pills = pillsOf(*spec); !pills.empty()) {
    const float c = W < 520 ? 2 : W < 760 ? 3 : 4;
    const float r = std::ceil(float(pills.size()) / c);
    sum += 38 + 38 * r + 8 * (r - 1);
  }
  // Adding 2 before the division rounds up: four cells give 6 / 3 = 2 rows, three give one.
  if (!spec->Cells.empty()) sum += 14 + 66 * std::floor(float(spec->Cells.size() + 2) / 3);
  return std::max((46 + sum) * scale, 260 * scale);
}

// Entry point of the board. A null spec draws a line of text instead, and the outcome carries the
// element to the caller along with what the sections report.
bentoOutcome bentoWidgetView(ui::Frame& f, const engine::BentoSpec* spec, const bentoArgs& a) {
  bentoOutcome out;
  const palette app = pal(f);
  if (!spec) {
    out.el = ui::Text(f, tr("暂无看板数据"), {.size = f.Theme().sizeSmall, .color = app.muted});
    return out;
  }
  bentoViewState fresh;
  // Without a state from the caller, clicks affect this build and are then forgotten.
  bentoViewState& st = a.state ? *a.state : fresh;
  const bentoColors c = bentoPalette(app, classicSkin(), spec->Theme);
  // Equal darkness means the board can sit directly on the app's surface with the app's palette.
  if (c.dark == app.dark) {
    board b{f, *spec, std::string(a.key), a.full, st, c, app, a.table, out};
    out.el = layout(b, a.size, a.width);
    return out;
  }
  // A board darker or lighter than the app: its own panel in the default
  // skin's tokens of its darkness, so kit controls inside match it.
  ui::ThemeScope scope(f, c.dark ? themeSet().dark : themeSet().light);
  ui::Column panel(f, {.key = "bento-panel", .minWidth = 0, .fillWidth = true, .padding = 12,
                       .background = Color::Hex(c.dark ? 0x1A1D24 : 0xFFFFFF), .radius = 11, .border = 1,
                       .borderColor = c.subBorder});
  // pal(f) is read again here, inside the theme scope, so the palette fits the panel and not the
  // app.
  board b{f, *spec, std::string(a.key), a.full, st, c, pal(f), a.table, out};
  // Takes off the panel's padding of 12 on both sides, so 544 becomes 520. A width of 24 or less
  // passes unchanged, which keeps 0 meaning unknown.
  layout(b, a.size, a.width > 24 ? a.width - 24 : a.width);
  // The caller gets the panel, which encloses the laid-out board.
  out.el = panel;
  return out;
}

}  // namespace vf::render
