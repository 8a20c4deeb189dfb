#pragma once
// The interface state of the component full page and of the cards' own
// interactions (pager, menus, sheet, quick entry): one member each of the
// app, memory only, interface thread only. Nothing here is ever saved.

#include <map>
#include <set>
#include <string>

#include "internal/ui/components.h"
#include "internal/ui/zoom.h"

namespace vf {

struct fullState {
  std::map<std::string, int> modes;  // script id -> 0 visual, 1 data table, 2 raw; absent is 0
  // Script id -> pinned point, -1 none. The selection lives with the cards'
  // in home.sels under "full:" + id; map nodes keep the cells' addresses.
  std::map<std::string, int> pinnedSels;
  std::map<std::string, std::set<int>> hiddenSeries;      // script id -> hidden series indexes
  bool big = false;                                       // the chart takes the window height less 340
  ui::PullRefresh fullRefresh;                            // the page's pull to refresh
  std::string refreshID;                                  // the script the indicator belongs to
  bool aboutOpen = false;                                 // the information block is expanded, on every page
  // The gallery's zoom and the "%s:%d" (script id, position) of the image it
  // belongs to: another image starts unzoomed, coming back to the same keeps it.
  ui::ZoomState galleryZoom;
  std::string galleryZoomKey;
};

struct cardUIState {
  std::map<std::string, float> pagerDragX;      // script id -> drag since the press
  std::map<std::string, bool> pagerDragSwiped;  // a release ended a swipe: swallow the click
  std::map<std::string, bool> cardMenus;        // script id -> its context menu is open
  bool sheetOpen = false;
  std::string sheetScriptID;
  std::map<std::string, double> quick;  // script id + "|" + metric -> the number typed
};

}  // namespace vf
