#pragma once
// The bento board: the network dashboard drawn for a chart of type "bento"
// (hero value, probe tiles, pills, cells and, on the full page, the detail
// table), its colour sets, IP masking, the IP inspector, the probe breakdown,
// latency texts and dots, brand marks and painted country flags.
//
// Every view here runs on the interface thread on every frame, reads the
// palette, skin and type scale of the frame and keeps nothing. The view
// state of a board belongs to the caller (one per board key); what the user
// asked for outside the toolkit (copy a text, open a URL) comes back in the
// outcome for the caller to apply.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/engine/result.h"
#include "internal/ui/painter.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf::render {

// The colour set of one board.
struct bentoColors {
  bool dark = false;
  ui::Color subBg, subHover, subBorder, text, soft, muted, good, warn, slow, failText, failDot, pendingDot;
};

// The interaction state of one board; the caller keeps it per board key.
struct bentoViewState {
  bool masked = false;
  int selectedPill = -1;   // -1 none, -2 the hero, else a pill index
  int selectedProbe = -1;  // -1 none, else a probe index
  bool showAllProbes = false;
  std::string copiedNote;    // "Copied: " and the copied value
  std::string copiedMasked;  // the same note with the value masked, shown while masked
};

// What the board asks of its caller this frame.
struct bentoOutcome {
  ui::El el;
  std::optional<std::string> copy;  // put this text on the clipboard
  std::optional<std::string> open;  // open this URL in the browser
};

// Draws a detail table under the given state key, showing every row.
using bentoTableFn = std::function<void(ui::Frame&, std::string_view key, const engine::TableSpec&)>;

struct bentoArgs {
  std::string_view key;  // names the view state: "card:" or "full:" + script id
  int size = 2;          // size class of the request
  bool full = false;     // the full page: the only interactive form
  float width = 0;       // available width; 0 or less when unknown
  bentoViewState* state = nullptr;  // null: a fresh state for this frame
  bentoTableFn table;               // null: a plain list of the rows
};

bentoOutcome bentoWidgetView(ui::Frame& f, const engine::BentoSpec* spec, const bentoArgs& a);

// The board's colours: the theme text ("dark", "light", trimmed, any case)
// over the app's darkness; the classic set in the classic skin when the
// theme text is empty.
bentoColors bentoPalette(const palette& app, bool classic, std::string_view theme);
// The height the home board gives a wide bento card.
float bentoWideHeight(const engine::BentoSpec* spec, float width, float scale);

// ---- layout rules ----

enum class bentoLayout : uint8_t { Small, Medium, Wide };
bentoLayout bentoLayoutFor(int size, bool full, float width);
// The top section at width W: hero and probe panel widths (hero 0: stacked).
struct bentoTop {
  float hero = 0, probes = 0;
  bool stacked = false;
};
bentoTop bentoTopWidths(float W);
int bentoProbeColumns(int64_t columns, float width);
int bentoPillColumns(int64_t columns, float W);

// ---- masking ----

// "1.2.3.4" -> "1.2.*.*"; IPv6 keeps two groups; "…" texts end in "*".
std::string maskRawIP(std::string_view s);
// maskRawIP that keeps a short leading word ("v4 1.2.3.4" -> "v4 1.2.*.*").
std::string maskIP(std::string_view s);
// A copy with the column titled "IP" masked; the table itself without one.
std::optional<engine::TableSpec> maskDetailTableIPs(const std::optional<engine::TableSpec>& table);

// ---- probes ----

struct latencyText {
  std::string text;
  ui::Color color;
};
latencyText probeLatencyDisplay(const engine::BentoProbe& p, const bentoColors& c);
// A strip 9 px high that fills the width; highlight -1 for none.
ui::El latencyDotsView(ui::Frame& f, const std::vector<int64_t>& dots, int highlight, const bentoColors& c);
void paintLatencyDots(ui::Painter& p, const std::vector<int64_t>& dots, int highlight, ui::Rect r,
                      const bentoColors& c);
// The key of a brand mark: the icon trimmed and lower-cased, else guessed from the name.
std::string probeBrandKey(std::string_view icon, std::string_view name);
ui::El probeBrandIcon(ui::Frame& f, std::string_view icon, std::string_view name, bool dark, float size,
                      ui::Color tint);
void paintProbeBrandIcon(ui::Painter& p, std::string_view key, std::string_view name, bool dark, ui::Rect r,
                         ui::Color tint);

// ---- flags ----

// A width x height box that does not shrink, painting the flag of the code
// trimmed and lower-cased.
ui::El flagIcon(ui::Frame& f, std::string_view code, float width, float height);
void paintCountryFlag(ui::Painter& p, std::string_view code, ui::Rect r);
void paintHBands(ui::Painter& p, ui::Color c1, ui::Color c2, ui::Color c3, ui::Rect r);
void paintVBands(ui::Painter& p, ui::Color c1, ui::Color c2, ui::Color c3, ui::Rect r);
void paintStar(ui::Painter& p, float cx, float cy, float radius, ui::Color c);

}  // namespace vf::render
