/*
 * Compares status words only when no custom colour can be parsed, so an unusable colour string
 * falls back to the status.
 */
#include "render/kv_status.h"

#include "look/theme_adapt.h"

namespace vf::render {

std::optional<ui::Color> kvStatusColor(std::string_view status, std::string_view color, const palette& p) {
  if (auto c = parseCustomColor(color)) return adaptAccentColor(p.dark, *c);
  if (status == "ok") return p.down;
  if (status == "warn") return p.warn;
  if (status == "err") return p.up;
  if (status == "info") return p.accent;
  return std::nullopt;
}

}  // namespace vf::render
