#pragma once
// Inside the bento board: the panels that the board places.

#include <string_view>

#include "render/bento.h"

namespace vf::render {

// The IP inspector of the selected hero or pill; nothing without a subject.
void bentoIPInspector(ui::Frame& f, std::string_view key, const engine::BentoSpec& spec, bentoViewState& st,
                      const bentoColors& c, const palette& p, bentoOutcome& out);
// The breakdown of the selected probe, or of all.
void bentoProbeBreakdownPanel(ui::Frame& f, const std::vector<engine::BentoProbe>& probes, bentoViewState& st,
                              const bentoColors& c, const palette& p);

}  // namespace vf::render
