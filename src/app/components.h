#pragma once
// The widget component registry: one view per widget type, through which
// every card, full page, preview and tray card draws a result, and the
// adaptation of a result to another widget type chosen as a card's view.
//
// THREAD SAFETY: the registry map is guarded by a read-write lock held only
// for one map operation; the views and the adaptation run on the interface
// thread. Nothing here does I/O.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/engine/result.h"
#include "internal/engine/widgets.h"
#include "internal/store/store.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// What a view draws: Size 0 small, 1 medium, 2 large, 3 wide, 4 mini; -1
// on the full page.
struct ComponentRenderReq {
  app* App = nullptr;
  const store::Script* Script = nullptr;
  const engine::Result* Result = nullptr;  // already adapted by resolveComponent
  std::string Style;
  int Size = 0;
  float Width = 0, Height = 0;
  int Limit = 0;  // 0: all
  float Room = 0;  // a card's height for its view: lists leave out rows that would be cut; 0: no bound
  int* Selected = nullptr;
  int* Pinned = nullptr;
  double Now = 0;  // Unix seconds; 0: the frame's time
  bool Legend = false;
  bool Full = false;
};

// The view of one widget type: functions the registry forwards to the
// renderers. An absent card function draws the full one; an absent full
// function an empty text.
class ComponentView {
 public:
  using renderFn = std::function<ui::El(ui::Frame&, const ComponentRenderReq&)>;
  using tilesFn = std::function<bool(app&, ui::Frame&, const engine::Result&)>;
  ComponentView(std::string typ, renderFn card, renderFn full, tilesFn tiles)
      : typ_(std::move(typ)), cardFn_(std::move(card)), fullFn_(std::move(full)), tilesFn_(std::move(tiles)) {}

  ui::El RenderCard(ui::Frame& f, const ComponentRenderReq& r) const;
  ui::El RenderFull(ui::Frame& f, const ComponentRenderReq& r) const;
  // The widget table's row of the type; an empty row for an unknown type.
  const engine::WidgetSpec& Spec() const;
  // True when the view drew the summary tiles itself or wants none.
  bool SummaryTiles(app& a, ui::Frame& f, const engine::Result& r) const;
  const std::string& Type() const { return typ_; }

 private:
  std::string typ_;
  renderFn cardFn_, fullFn_;
  tilesFn tilesFn_;
};

using componentPtr = std::shared_ptr<const ComponentView>;

void registerComponent(componentPtr v);
componentPtr componentOf(std::string_view type);
// Fills the registry with the twenty built-in views; idempotent.
void registerBuiltinComponents();

// "progressBar" with a progress bar record, else the chart's type ("" reads
// "line", "progress" reads "progressBar"); empty with neither.
std::string baseTypeOf(const engine::Result& r);

// (override, remaining style) of a card style "view:TYPE[:STYLE]".
std::pair<std::string, std::string> parseViewOverride(std::string_view style);

struct resolvedComponent {
  componentPtr view;                    // null: nothing fits
  std::optional<engine::Result> adapted;  // set when the view override adapted the result
  std::string style;                      // the style left after the override
  // The result the view draws.
  const engine::Result& result(const engine::Result& given) const { return adapted ? *adapted : given; }
};
resolvedComponent resolveComponent(std::string_view style, const engine::Result& r);

bool isSelfHeroResult(const ComponentView* v, int sizeClass, const engine::Result& r);
// The result in the shape of another widget type; nullopt when it cannot be.
std::optional<engine::Result> adaptResultForType(std::string_view target, const engine::Result& r);
std::vector<engine::Progress> extractProgressItems(const engine::Result& r);

// The calendar in the app: today by the app's clock in the local zone, the
// interface language, and the main window's width and height.
// A home card's body: size class 4 mini, 0 small, else the month view.
ui::El calendarHomeCard(app& a, ui::Frame& f, int sizeClass, float scale, float cardHeight, float innerWidth,
                        float headEnd = 0);
// The full page's calendar; sel is the page's selection holder.
ui::El calendarPage(app& a, ui::Frame& f, int* sel, bool compact);
// The editor's preview: the clickable month of the height and the day's detail.
ui::El calendarPreview(app& a, ui::Frame& f, int* sel, float height);

}  // namespace vf
