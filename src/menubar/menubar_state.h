#pragma once
// The menubar host's interface state: one member of the app (`app::menubar`).
// Interface thread only. The surfaces that show components (tray items,
// flyouts, the floating bar, docks, the "/bar" page) keep their own state in
// the member structs at the end, each defined in its own header.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "internal/bar/bar.h"
#include "internal/bar/instance.h"
#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/store/store.h"
#include "menubar/bar_page_state.h"
#include "menubar/floating_bar_state.h"
#include "menubar/tray_state.h"

namespace vf {

// What the instance layer asks of the surfaces when a component changes or
// goes; the surfaces fill these in when they are wired. An empty one is not
// done. Interface thread.
struct barSurfaces {
  // Brings the component tray items and the floating bar up to date.
  std::function<void()> syncBarMenuBar;
  // Closes the flyout window of the id, when one is open.
  std::function<void(const std::string& id)> closeFlyout;
  // Destroys the tray item of the id, when one exists.
  std::function<void(const std::string& id)> removeTrayItem;
  // Quit: the floating bar, every flyout and every component tray item go.
  std::function<void()> closeFloatingBar;
  std::function<void()> closeAllFlyouts;
  std::function<void()> removeAllTrayItems;
  // Redraws the open flyouts, docks and overlay (a snapshot changed).
  std::function<void()> redraw;
  // The "/bar" page selected another component: its per-component panel
  // state resets as on a click in the rail.
  std::function<void()> selectionChanged;
};

class barCommandBridge;

struct menubarState {
  // The live instances, by component id. Each one's command bridge sits in
  // barBridges under the same id and outlives it.
  std::map<std::string, std::unique_ptr<bar::Instance>> barInsts;
  std::map<std::string, std::shared_ptr<barCommandBridge>> barBridges;
  // The spec cache: the last good parse of each id and its exact source.
  std::map<std::string, bar::Spec> barSpecs;
  std::map<std::string, std::string> barSourceSig;
  // The holder and exact source each live instance was built from. Apart
  // from the parsed-bundle cache: a parse of a newer source (the board's
  // metadata, the editor) must not make an older instance look current, nor
  // may the same source stored by a new holder of the id.
  struct instanceSig {
    std::string holder, source;
    // Compared in every frame a surface draws: no string is built for it.
    bool of(const store::Script& s) const { return holder == s.Holder && source == s.Source; }
  };
  std::map<std::string, instanceSig> barInstSig;
  // The digest of what each instance's last update showed (see onBarUpdate).
  std::map<std::string, uint64_t> barLooks;
  // Instance builds, by component id. A build runs on a background task,
  // one at a time per id; a failed one is kept by the digest of its source
  // and tried again only when the source changes or its back-off has passed.
  struct barBuild {
    std::string digest;  // SHA-256 of the source last built or being built
    bool running = false;
    uint64_t gen = 0;  // a finished build counts only while this is still its own
    std::optional<Error> err;  // the last failure of digest
    int failures = 0;          // in a row, of digest
    Clock::time_point retryAt;
  };
  std::map<std::string, barBuild> barBuilds;
  uint64_t barBuildGen = 0;
  // Builds an instance: bar::NewInstance unless set (tests count and hold
  // builds). Called on a background task.
  std::function<Result<std::unique_ptr<bar::Instance>>(bar::InstanceOptions)> newBarInstance;
  // menuManageScripts' list, as of the store's generation listedAt.
  std::vector<store::Script> listed;
  std::optional<uint64_t> listedAt;

  // The overlay's component and the page's selection are the main window's
  // (mainWindowState::barOverlayID, barSelectedID).

  // The import box of the "/bar" page.
  std::string barImportErr;
  bool barImportOpen = false;
  std::string barImportText;

  // An import that waits for the user before it replaces a stored component
  // of the bundle's id; the replace prompt shows while it is set.
  struct barReplaceAsk {
    std::string text;        // the new bundle
    bar::Spec spec;          // its parse
    std::string storedName;  // the name of the component it would replace
    std::function<void(const Result<store::Script>&)> done;
  };
  std::optional<barReplaceAsk> replaceAsk;

  // The refresh loop's memory: component id -> time of its last refresh.
  std::map<std::string, Clock::time_point> barLastRefresh;

  barSurfaces surfaces;

  // The surfaces' own state.
  barTrayState tray;
  barFloatState floating;
  barPageState page;

  menubarState();
  ~menubarState();  // out of line: barCommandBridge is incomplete here
  menubarState(const menubarState&) = delete;
  menubarState& operator=(const menubarState&) = delete;
};

}  // namespace vf
