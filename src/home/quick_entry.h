#pragma once
// Quick metric entry: a number field and a record button per manual input a
// script declares, on its card and its full page. The metric "weight" is
// stored in kilograms and shown in the user's weight unit. Interface thread.

#include <string>

#include "internal/base/error.h"
#include "internal/ui/ui.h"

namespace vf {

class app;

// One entry; width 0 (the full page) selects the wide form with the label.
void quickEntryWidth(ui::Frame& f, app& a, const std::string& id, float width, const std::string& metric,
                     const std::string& label, const std::string& unit, double step);
// Appends the value at the app clock's time (halved for "weight" in 斤) and
// runs the scripts that declare the metric again; the store's error as is.
Result<void> recordMetric(app& a, const std::string& metric, double value);

}  // namespace vf
