/*
 * Draws a small entry field for a metric and stores what it holds as a new point at the current
 * time. The number being edited lives in the app's card state under card id and metric, so it
 * survives from frame to frame; the store is read only to fill it the first time. Weight may be
 * shown in a unit half the size of the stored one, so it is doubled on the way in and halved on
 * the way out.
 */
#include "home/quick_entry.h"

#include <chrono>

#include "app/app.h"
#include "look/kit.h"
#include "look/palette.h"
#include "look/tr.h"
#include "shell/app_state.h"

namespace vf {

namespace {

bool inJin(app& a, const std::string& metric) { return metric == "weight" && a.store->Settings().WeightUnit == "斤"; }

}  // namespace

Result<void> recordMetric(app& a, const std::string& metric, double value) {
  // A shown 140 斤 is stored as 70, and the field's first fill doubles it back to 140.
  if (inJin(a, metric)) value /= 2;
  const int64_t t =
      std::chrono::duration_cast<std::chrono::milliseconds>(a.clock.Now().time_since_epoch()).count();
  if (auto r = a.store->Append(metric, {.T = t, .V = value}); !r) return r;
  // Reached only after a successful append; a failed one changes no data to refresh.
  a.invalidateMetric(metric);
  return {};
}

void quickEntryWidth(ui::Frame& f, app& a, const std::string& id, float width, const std::string& metric,
                     const std::string& label, const std::string& unit, double step) {
  const std::string key = id + "|" + metric;
  auto cell = a.cardUI.quick.find(key);
  if (cell == a.cardUI.quick.end()) {
    double v = 0;
    const store::Series pts = a.store->Series(metric);
    if (!pts.empty()) v = pts.back().V * (inJin(a, metric) ? 2 : 1);
    cell = a.cardUI.quick.emplace(key, v).first;
  }
  double& value = cell->second;
  const std::string shownUnit = metric == "weight" ? a.store->Settings().WeightUnit : unit;
  if (step <= 0) step = 0.1;
  const palette p = pal(f);
  // Draws the button wherever it is called, so each layout places it inside its own row or column,
  // after the field.
  auto record = [&] {
    ui::Control c = btn(f, "record", tr("记录"));
    c.el.Shrink(0);
    if (!c.clicked) return;
    if (auto r = recordMetric(a, metric, value); !r) {
      a.status = tr("保存失败：") + r.error().Message();
      hapticError(a);
    } else {
      hapticSuccess(a);
    }
  };
  ui::Keyed scope(f, "quick:" + key);
  // A width of 0 or less skips both narrow layouts and gets the full row with its label.
  if (width > 0 && width < 170) {
    // A phone's half-width card: beside the button the field would cut a
    // value such as "643.01", so the button goes under it.
    ui::Column col(f, {.key = "entry", .fillWidth = true, .gap = 6});
    // No label is drawn in the narrow layouts, so it is given to assistive tools here.
    numberInput(f, "value", value, 0, 1000000, step).el.Access(ui::Role::Group, label);
    record();
    return;
  }
  if (width > 0 && width < 210) {
    ui::Row row(f, {.key = "entry", .fillWidth = true, .gap = 6, .align = ui::Align::Center});
    {
      ui::Row field(f, {.minWidth = 0, .grow = 1, .shrink = 1});
      // Width is at least 170 here, so width - 58 is at least 112 and the clamp yields 108.
      ui::Row box(f, {.width = clampF(width - 58, 60, 108)});
      numberInput(f, "value", value, 0, 1000000, step).el.Access(ui::Role::Group, label);
    }
    record();
    return;
  }
  ui::Row row(f, {.key = "entry", .gap = 8, .align = ui::Align::Center});
  {
    ui::Row lbl(f, {.minWidth = 0, .grow = 1, .shrink = 1, .clip = true});
    ui::Text(f, label + tr("（") + shownUnit + tr("）"), {.size = f.Theme().sizeSmall, .color = p.muted, .singleLine = true})
        .MinWidth(0);
  }
  {
    ui::Row box(f, {.width = 112, .shrink = 0});
    numberInput(f, "value", value, 0, 1000000, step).el.Access(ui::Role::Group, label);
  }
  record();
}

}  // namespace vf
