#pragma once
// The home board's interface state: one member of the app (app::home). What
// lasts (views, boxes, order, scale) lives in the settings record; this is
// what the board keeps in memory for the life of the program. Interface
// thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/form_record.h"
#include "internal/store/settings.h"
#include "internal/store/store.h"
#include "internal/ui/components.h"
#include "render/bento.h"

namespace vf {

// One card to lay out: its script, its box and the columns packing gave it.
struct placed {
  const store::Script* sc = nullptr;
  store::CardBox box;
  int64_t span = 0;
};

// The drag payload of a card in edit-layout mode.
struct cardRef {
  std::string id;
};

// The card being resized: where the drag began and how far it went.
struct resize {
  std::string id;
  int64_t span = 0;    // the card's columns on the grid when the drag began
  float height = 0;    // its box height then
  float dx = 0, dy = 0;  // screen pixels dragged since
};

// The home view editor's form; replaced as a whole on every opening.
struct homeViewEditor {
  bool open = false;
  bool creating = false;
  std::string viewID;
  formRecord<store::HomeView> rec;  // the stored view it edits (the parts the editor changes)
  std::string name;
  int64_t iconIdx = 0;
  std::string search;
  std::map<std::string, bool> selected;
  std::string note;
};

// A card dropped on another in edit-layout mode, applied after the grid is
// drawn so the board's order does not change under the frame.
struct cardDrop {
  std::string from, onto;
};

struct homeState {
  int64_t cardSize = 1;  // the active size preset: 0 small, 1 medium, 2 large
  bool editing = false;  // edit-layout mode
  bool scalePopoverOpen = false;
  ui::PullRefresh homeRefresh;  // pull to refresh of the page

  std::vector<std::string> homeIDs;  // the cards on the grid, in board order
  int64_t cols = 12;                 // the grid's columns this frame
  float unit = 0;                    // one column's width this frame
  std::optional<resize> rz;
  std::optional<cardDrop> dropped;

  // The cards of the active view, listed again only when what they come
  // from changed: the store's content or the settings below.
  struct cardsSource {
    uint64_t generation = 0;
    std::string view;
    bool all = false;
    std::vector<std::string> scripts, order;
  };
  std::vector<store::Script> cards;
  std::optional<cardsSource> cardsFrom;

  homeViewEditor viewEdit;
  std::map<std::string, bool> viewTabMenus;  // view id -> its tab menu is open
  // The width the view tabs with their two buttons take laid out whole, as
  // the last frame measured them (0: not yet); what this frame measures is
  // taken once the page is drawn, so that the title bar and the page decide
  // where the tabs go from the same value.
  float tabStripW = 0, tabStripSeen = 0;
  std::map<std::string, int> sels;           // element key -> selected index, -1 none
  // The bento boards' view states under "card:" or "full:" + script id.
  std::map<std::string, render::bentoViewState> bentoViews;
  // Decoded result pictures under their path (limit 960) or "limit:path";
  // an empty image marks a file that could not be read or decoded.
  std::map<std::string, ui::Image> bitmaps;
};

}  // namespace vf
