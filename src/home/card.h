#pragma once
// The card frame: one script's card on the home board, from its run state to
// the body its widget view draws, with the hover bar, size button and the
// edit-mode controls. Views and plain helpers; interface thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_state.h"
#include "internal/base/error.h"
#include "internal/engine/meta.h"
#include "internal/engine/result.h"
#include "internal/store/store.h"
#include "internal/ui/ui.h"
#include "look/palette.h"

namespace vf {

class app;

enum sizeClass : int { sizeSmall = 0, sizeMedium = 1, sizeLarge = 2, sizeWide = 3, sizeMini = 4 };
// The class of a box: mini below 120, small below 170, wide at span 12 below
// 300, large from span 8 at 300, else medium.
int sizeClassOf(int64_t span, float height);

struct heroParts {
  std::string number, unit;
  bool ok = false;
};
// "12.5 kg" -> 12.5 and kg; texts whose unit is long or holds a digit, ":"
// or "/" are not split.
heroParts splitHeroUnit(std::string_view text);
// Cuts a text to an estimated width with "…" (nothing is measured).
std::string fitText(std::string_view text, float maxWidth, float fontSize);

// The layout options of a result with their defaults filled in.
engine::Layout layoutOf(const engine::Result& r);
// Flips the card's legend switch and saves.
void toggleLegend(app& a, const std::string& id);
// The stats strip under a divider; nothing for no stats. With a key the
// strip keeps to the stats that fit its first row (measured under that key).
void cardStats(ui::Frame& f, const std::vector<engine::Stat>& stats, std::string_view firstRowKey = {});

void renderHeroBig(ui::Frame& f, const std::string& id, const std::string& text, float fontSize, float s,
                   const palette& p);
// How much of the hover bar shows: all of it (hovered, always, in edit
// mode), only the refresh control (while a refresh alone shows it, so that
// it keeps clear of the card's headline), or none of it.
enum class barShown { None, RefreshOnly, All };
void hoverBar(ui::Frame& f, app& a, const std::string& title, int cls, barShown shown, float width,
              const store::Script& s);
void sizeButton(ui::Frame& f, app& a, int cls, bool visible, const store::Script& s);
// The next preset of a size class: small -> medium -> large -> small; wide
// and mini -> small.
int64_t nextPreset(int cls);

// The run state a script's card or page shows: failed holding the metadata
// error when there is one (no run starts), else the state of its run key
// (started when missing), the script marked as seen for live refresh.
const runState& scriptRunState(app& a, const store::Script& s, const engine::Meta& meta,
                               const std::optional<Error>& metaErr, runState& failed);

// Edit-layout moving, shared by every kind of card on the board. The cover
// goes over a card's content before its edit controls: it takes every
// press but theirs, so a drag anywhere else moves the card (a chart or a
// button inside never takes it), and it shows the card's own place while
// the card is dragged and the landing place while another card is held
// over it. The ghost is the copy of a dragged card that follows the
// pointer, drawn while card reports a drag.
void editCover(ui::Frame& f, const ui::El& card);
void cardGhost(ui::Frame& f, const ui::El& card, const std::string& title, const std::string& big);

// The resize handle of a card in edit mode; its drag resizes the box.
void resizeHandle(ui::Frame& f, app& a, const std::string& id, int64_t packed, float height);

// One card, once per frame; the grid has set the key "card:" + id.
void card(ui::Frame& f, app& a, int64_t span, int64_t packed, float height, float width, const store::Script& s);

}  // namespace vf
